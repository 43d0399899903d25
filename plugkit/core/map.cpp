#include "plugkit/core/map.h"

namespace plugkit {

// The instances whose orders live here: the owned-wrapper sets (by address),
// the set of allowed property identifiers (signed), and the pointer
// properties keyed by an identifier compared unsigned.
template class RedBlackTree<const void*, LessByAddress>;
template class RedBlackTree<int32_t, std::less<int32_t>>;
template class OrderedMap<uint32_t, void*>;

} // namespace plugkit
