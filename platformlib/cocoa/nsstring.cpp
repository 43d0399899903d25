#include "platformlib/cocoa/nsstring.h"

#include <cstdint>

namespace platformlib {

ObjcId makeNSStringFromUtf16(size_t length, const char16_t* units)
{
    static const char16_t empty[1] = {0};
    if (length == 0)
        units = empty;
    else if (units == nullptr)
        return nullptr;
    // The message takes the units and their count (NSUInteger); nothing past
    // them is read.
    return sendClassMessage("NSString", "stringWithCharacters:length:", units, uintptr_t(length));
}

} // namespace platformlib
