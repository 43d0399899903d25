// The sort is a template over the element type and the comparison; every
// user instantiates it with its own records. This file keeps the header
// compiling on its own.
#include "plugkit/core/sort.h"
