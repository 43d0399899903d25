#include "plugkit/client/graphics.h"
// The editor interface has no code of its own; this unit keeps the module a
// header and source pair.
