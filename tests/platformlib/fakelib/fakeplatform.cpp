// A fake platform library for the loaders' tests: it exports every name the
// five loaders bind (a build may rename one away to make a library that
// misses it). The Objective-C functions work well enough for the Cocoa
// loader's string: fake_record() tells what was sent.
#include <cstdint>

#include "fakerecord.h"

#ifdef _WIN32
// On Windows each function is exported from the DLL with C linkage, so the loaders find it under
// its plain name with no C++ mangling.
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
// Elsewhere, default visibility keeps each function in the shared object's dynamic symbol table,
// even when the build hides symbols by default.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
// Each stub takes nothing and does nothing. The loaders' test only compares the addresses a loader
// binds with those it finds in the library itself, so a stub just has to exist under its name.
#define FAKE_FUNCTION(name)                                                                                            \
    FAKE_EXPORT void name()                                                                                            \
    {}

namespace {
// One record for the whole library, written by the Objective-C fakes. Being in an anonymous
// namespace keeps the record from being exported; it is reached only through fake_record(). As a
// static object it starts zeroed: no messages, null pointers and an all-zero text.
FakeRecord record;
}

// Lets a test that opened the same library read the very record the fakes below write.
FAKE_EXPORT FakeRecord* fake_record()
{
    return &record;
}

// Every class name resolves to the record's address, which then becomes the receiver of the next
// message. The name is kept as a pointer, not copied, so the caller's string must outlive the
// test's check.
FAKE_EXPORT void* objc_getClass(const char* name)
{
    record.className = name;
    return &record;
}

// The selector is the name's own pointer, which objc_msgSend reads back as a C string.
FAKE_EXPORT void* sel_registerName(const char* name)
{
    return const_cast<char*>(name);
}

// Fakes only the call shape stringWithCharacters:length: needs: the UTF-16 pointer and the unit
// count come third and fourth, and the receiver is ignored.
FAKE_EXPORT void* objc_msgSend(void*, void* selector, const char16_t* units, uintptr_t length)
{
    // Counted, so the test can tell that exactly one message went out.
    ++record.messages;
    record.selector = static_cast<const char*>(selector);
    record.units = units;
    record.length = length;
    // Copies at most 63 units into the 64-unit text, so longer strings are cut. The 21-unit name
    // the Cocoa loader sends fits whole.
    for (uintptr_t i = 0; i < length && i < 63; ++i)
        record.text[i] = units[i];
    // Stands for the made string; the test compares the loader's kept result with this address.
    return &record.stringObject;
}

// The remaining stubs follow the order of the loaders' tables: Cocoa, CoreServices,
// CoreFoundation, then AudioUnit and AudioToolbox.
FAKE_FUNCTION(objc_registerClassPair)
FAKE_FUNCTION(class_addIvar)
FAKE_FUNCTION(class_addMethod)
FAKE_FUNCTION(objc_allocateClassPair)
FAKE_FUNCTION(objc_disposeClassPair)
FAKE_FUNCTION(objc_lookUpClass)
FAKE_FUNCTION(objc_msgSendSuper)
FAKE_FUNCTION(objc_msgSend_stret)
FAKE_FUNCTION(object_getClassName)
FAKE_FUNCTION(object_getInstanceVariable)
FAKE_FUNCTION(object_setInstanceVariable)
FAKE_FUNCTION(class_getInstanceMethod)
FAKE_FUNCTION(method_setImplementation)
FAKE_FUNCTION(class_addProtocol)
FAKE_FUNCTION(objc_getProtocol)
FAKE_FUNCTION(objc_allocateProtocol)
FAKE_FUNCTION(objc_registerProtocol)
FAKE_FUNCTION(class_conformsToProtocol)
FAKE_FUNCTION(protocol_addMethodDescription)
FAKE_FUNCTION(NSLog)
FAKE_FUNCTION(NSAllocateMemoryPages)
FAKE_FUNCTION(NSDeallocateMemoryPages)
FAKE_FUNCTION(NSApplicationLoad)

FAKE_FUNCTION(SetComponentInstanceStorage)
FAKE_FUNCTION(GetComponentInstanceStorage)
FAKE_FUNCTION(GetComponentInfo)

FAKE_FUNCTION(CFRetain)
FAKE_FUNCTION(CFRelease)
FAKE_FUNCTION(CFEqual)
FAKE_FUNCTION(CFHash)
FAKE_FUNCTION(CFCopyDescription)
FAKE_FUNCTION(CFArrayCreateMutable)
FAKE_FUNCTION(CFArrayAppendValue)
FAKE_FUNCTION(CFAllocatorAllocate)
FAKE_FUNCTION(CFAllocatorDeallocate)
FAKE_FUNCTION(CFBundleGetMainBundle)
FAKE_FUNCTION(CFBundleGetBundleWithIdentifier)
FAKE_FUNCTION(CFBundleCopyBundleURL)
FAKE_FUNCTION(CFBundleCopyResourcesDirectoryURL)
FAKE_FUNCTION(CFURLGetFileSystemRepresentation)
FAKE_FUNCTION(CFStringCreateWithCString)
FAKE_FUNCTION(CFStringGetLength)
FAKE_FUNCTION(CFStringGetCString)
FAKE_FUNCTION(CFStringCreateCopy)
FAKE_FUNCTION(CFStringCompare)
FAKE_FUNCTION(CFStringCreateWithFormat)
FAKE_FUNCTION(CFDataCreate)
FAKE_FUNCTION(CFDataGetLength)
FAKE_FUNCTION(CFDataGetBytePtr)
FAKE_FUNCTION(CFDictionaryCreateMutable)
FAKE_FUNCTION(CFDictionaryGetValue)
FAKE_FUNCTION(CFDictionarySetValue)
FAKE_FUNCTION(CFNumberCreate)
FAKE_FUNCTION(CFNumberGetValue)

FAKE_FUNCTION(AudioUnitGetProperty)
FAKE_FUNCTION(AudioUnitRender)
FAKE_FUNCTION(AUEventListenerNotify)
