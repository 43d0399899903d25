#pragma once
// The builder of NSString objects from UTF-16 text, through the Objective-C
// functions that CocoaLoader binds.
#include <cstddef>

#include "platformlib/cocoa/cocoa.h"

namespace platformlib {

// An autoreleased NSString of the `length` code units at `units`, made with
// one "stringWithCharacters:length:" message to the class NSString; exactly
// those units are handed over (an empty text hands over a static empty text).
// Null, and no message, for a null pointer with a length.
ObjcId makeNSStringFromUtf16(size_t length, const char16_t* units);

} // namespace platformlib
