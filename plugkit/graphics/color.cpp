#include "plugkit/graphics/color.h"

namespace plugkit {

// The blend's shift form relies on these sizes: an image row is its pixels
// packed without padding.
static_assert(offsetof(ColorRGBA8, r) == 0 && offsetof(ColorRGBA8, a) == 3);
static_assert(offsetof(ColorRGBAf, a) == 12);
static_assert(sizeof(IntRect) == 16);

} // namespace plugkit
