#pragma once
// CoreFoundationLoader: binds the CoreFoundation functions the framework
// keeps, and fills the three process-wide callback records (arrays,
// dictionary keys, dictionary values) from them. The records are declared
// here with their layouts checked.
#include <cstddef>
#include <cstdint>

#include "plugkit/core/sharedlib.h"

namespace platformlib {

using CFTypeRef = const void*;
using CFAllocatorRef = const void*;
using CFStringRef = const void*;
using CFIndex = intptr_t; // pointer-sized, as on the platform
using CFHashCode = uintptr_t;
using CFBoolean = uint8_t;

using CFRetainCallBack = const void* (*)(CFAllocatorRef allocator, const void* value);
using CFReleaseCallBack = void (*)(CFAllocatorRef allocator, const void* value);
using CFCopyDescriptionCallBack = CFStringRef (*)(const void* value);
using CFEqualCallBack = CFBoolean (*)(const void* value1, const void* value2);
using CFHashCallBack = CFHashCode (*)(const void* value);

struct CFArrayCallBacks {
    CFIndex version;
    CFRetainCallBack retain;
    CFReleaseCallBack release;
    CFCopyDescriptionCallBack copyDescription;
    CFEqualCallBack equal;
};

struct CFDictionaryKeyCallBacks {
    CFIndex version;
    CFRetainCallBack retain;
    CFReleaseCallBack release;
    CFCopyDescriptionCallBack copyDescription;
    CFEqualCallBack equal;
    CFHashCallBack hash;
};

struct CFDictionaryValueCallBacks {
    CFIndex version;
    CFRetainCallBack retain;
    CFReleaseCallBack release;
    CFCopyDescriptionCallBack copyDescription;
    CFEqualCallBack equal;
};

constexpr size_t kPointerBytes = sizeof(void*);
static_assert(sizeof(CFIndex) == kPointerBytes);
static_assert(sizeof(CFArrayCallBacks) == 5 * kPointerBytes && offsetof(CFArrayCallBacks, retain) == kPointerBytes &&
              offsetof(CFArrayCallBacks, equal) == 4 * kPointerBytes);
static_assert(sizeof(CFDictionaryKeyCallBacks) == 6 * kPointerBytes &&
              offsetof(CFDictionaryKeyCallBacks, hash) == 5 * kPointerBytes);
static_assert(sizeof(CFDictionaryValueCallBacks) == 5 * kPointerBytes &&
              offsetof(CFDictionaryValueCallBacks, equal) == 4 * kPointerBytes);

// Bound by CoreFoundationLoader. The ones the framework calls have their
// signatures; the others are kept only.
extern CFTypeRef (*CFRetain)(CFTypeRef value);
extern void (*CFRelease)(CFTypeRef value);
extern CFBoolean (*CFEqual)(CFTypeRef value1, CFTypeRef value2);
extern CFHashCode (*CFHash)(CFTypeRef value);
extern CFStringRef (*CFCopyDescription)(CFTypeRef value);
extern plugkit::PlatformFunction CFArrayCreateMutable, CFArrayAppendValue, CFAllocatorAllocate, CFAllocatorDeallocate,
    CFBundleGetMainBundle, CFBundleGetBundleWithIdentifier, CFBundleCopyBundleURL, CFBundleCopyResourcesDirectoryURL,
    CFURLGetFileSystemRepresentation, CFStringCreateWithCString, CFStringGetLength, CFStringGetCString,
    CFStringCreateCopy, CFStringCompare, CFStringCreateWithFormat, CFDataCreate, CFDataGetLength, CFDataGetBytePtr,
    CFDictionaryCreateMutable, CFDictionaryGetValue, CFDictionarySetValue, CFNumberCreate, CFNumberGetValue;

// Filled after a successful bind, emptied by a failed one.
extern CFArrayCallBacks arrayCallBacks;
extern CFDictionaryKeyCallBacks dictionaryKeyCallBacks;
extern CFDictionaryValueCallBacks dictionaryValueCallBacks;

// The records' retain and release: CFRetain (answering the value) and CFRelease.
const void* retainCallBack(CFAllocatorRef allocator, const void* value);
void releaseCallBack(CFAllocatorRef allocator, const void* value);

class CoreFoundationLoader : public plugkit::SharedLibLoader {
public:
    bool bindSymbols() override;
    static plugkit::SymbolTable symbols();
};

} // namespace platformlib
