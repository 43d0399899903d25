/*
 * Holds the CoreFoundation function pointers, all null until CoreFoundationLoader binds them, and
 * the three callback records. bindSymbols empties the records, binds the table and only then fills
 * them, since the records copy pointer values such as CFEqual at that moment. The records' retain
 * and release go through retainCallBack and releaseCallBack, which call the bound CFRetain and
 * CFRelease.
 */
#include "platformlib/carbon/corefoundation.h"

namespace platformlib {

using plugkit::PlatformFunction;
using plugkit::SymbolSlot;

CFTypeRef (*CFRetain)(CFTypeRef) = nullptr;
void (*CFRelease)(CFTypeRef) = nullptr;
CFBoolean (*CFEqual)(CFTypeRef, CFTypeRef) = nullptr;
CFHashCode (*CFHash)(CFTypeRef) = nullptr;
CFStringRef (*CFCopyDescription)(CFTypeRef) = nullptr;
PlatformFunction CFArrayCreateMutable = nullptr, CFArrayAppendValue = nullptr, CFAllocatorAllocate = nullptr,
                 CFAllocatorDeallocate = nullptr, CFBundleGetMainBundle = nullptr,
                 CFBundleGetBundleWithIdentifier = nullptr, CFBundleCopyBundleURL = nullptr,
                 CFBundleCopyResourcesDirectoryURL = nullptr, CFURLGetFileSystemRepresentation = nullptr,
                 CFStringCreateWithCString = nullptr, CFStringGetLength = nullptr, CFStringGetCString = nullptr,
                 CFStringCreateCopy = nullptr, CFStringCompare = nullptr, CFStringCreateWithFormat = nullptr,
                 CFDataCreate = nullptr, CFDataGetLength = nullptr, CFDataGetBytePtr = nullptr,
                 CFDictionaryCreateMutable = nullptr, CFDictionaryGetValue = nullptr, CFDictionarySetValue = nullptr,
                 CFNumberCreate = nullptr, CFNumberGetValue = nullptr;

CFArrayCallBacks arrayCallBacks = {};
CFDictionaryKeyCallBacks dictionaryKeyCallBacks = {};
CFDictionaryValueCallBacks dictionaryValueCallBacks = {};

namespace {

const SymbolSlot coreFoundationSymbols[] = {
    PLUGKIT_SYMBOL_SLOT(CFRetain),
    PLUGKIT_SYMBOL_SLOT(CFRelease),
    PLUGKIT_SYMBOL_SLOT(CFEqual),
    PLUGKIT_SYMBOL_SLOT(CFHash),
    PLUGKIT_SYMBOL_SLOT(CFCopyDescription),
    PLUGKIT_SYMBOL_SLOT(CFArrayCreateMutable),
    PLUGKIT_SYMBOL_SLOT(CFArrayAppendValue),
    PLUGKIT_SYMBOL_SLOT(CFAllocatorAllocate),
    PLUGKIT_SYMBOL_SLOT(CFAllocatorDeallocate),
    PLUGKIT_SYMBOL_SLOT(CFBundleGetMainBundle),
    PLUGKIT_SYMBOL_SLOT(CFBundleGetBundleWithIdentifier),
    PLUGKIT_SYMBOL_SLOT(CFBundleCopyBundleURL),
    PLUGKIT_SYMBOL_SLOT(CFBundleCopyResourcesDirectoryURL),
    PLUGKIT_SYMBOL_SLOT(CFURLGetFileSystemRepresentation),
    PLUGKIT_SYMBOL_SLOT(CFStringCreateWithCString),
    PLUGKIT_SYMBOL_SLOT(CFStringGetLength),
    PLUGKIT_SYMBOL_SLOT(CFStringGetCString),
    PLUGKIT_SYMBOL_SLOT(CFStringCreateCopy),
    PLUGKIT_SYMBOL_SLOT(CFStringCompare),
    PLUGKIT_SYMBOL_SLOT(CFStringCreateWithFormat),
    PLUGKIT_SYMBOL_SLOT(CFDataCreate),
    PLUGKIT_SYMBOL_SLOT(CFDataGetLength),
    PLUGKIT_SYMBOL_SLOT(CFDataGetBytePtr),
    PLUGKIT_SYMBOL_SLOT(CFDictionaryCreateMutable),
    PLUGKIT_SYMBOL_SLOT(CFDictionaryGetValue),
    PLUGKIT_SYMBOL_SLOT(CFDictionarySetValue),
    PLUGKIT_SYMBOL_SLOT(CFNumberCreate),
    PLUGKIT_SYMBOL_SLOT(CFNumberGetValue),
};

} // namespace

// A record's retain answers the value it was given, so this hands it back after CFRetain; CFRetain
// must already be bound.
const void* retainCallBack(CFAllocatorRef, const void* value)
{
    CFRetain(value);
    return value;
}

// Ignores the allocator, as retainCallBack does.
void releaseCallBack(CFAllocatorRef, const void* value)
{
    CFRelease(value);
}

plugkit::SymbolTable CoreFoundationLoader::symbols()
{
    return plugkit::symbolTableOf(coreFoundationSymbols);
}

bool CoreFoundationLoader::bindSymbols()
{
    // Emptying first means a failed bind leaves the records zero rather than holding pointers from
    // an earlier bind.
    arrayCallBacks = {};
    dictionaryKeyCallBacks = {};
    dictionaryValueCallBacks = {};
    if (!bindTable(symbols()))
        return false;
    // Filled only now, because the initializers copy the current values of CFCopyDescription and
    // CFEqual; filled before binding they would keep nulls. Each record's version is 0.
    arrayCallBacks = {0, &retainCallBack, &releaseCallBack, CFCopyDescription, CFEqual};
    // Keys also get CFHash, in the sixth slot, which the layout checks place five pointers in.
    dictionaryKeyCallBacks = {0, &retainCallBack, &releaseCallBack, CFCopyDescription, CFEqual, CFHash};
    dictionaryValueCallBacks = {0, &retainCallBack, &releaseCallBack, CFCopyDescription, CFEqual};
    return true;
}

} // namespace platformlib
