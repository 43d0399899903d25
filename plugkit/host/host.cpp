#include "plugkit/host/host.h"
// The hosting interface has no code of its own; this unit keeps the module a
// header and source pair.
