// The platform library loaders against fake libraries (a shared object
// natively, a DLL under wine): their symbol tables, a full bind, a bind from
// a library that misses one name or from no library, the CoreFoundation
// callback records, and the NSString builder on a fake runtime.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platformlib/carbon/audiounit.h"
#include "platformlib/carbon/corefoundation.h"
#include "platformlib/carbon/coreservices.h"
#include "platformlib/cocoa/cocoa.h"
#include "platformlib/cocoa/nsstring.h"
#include "plugkit/core/memory.h"
#include "tests/platformlib/fakelib/fakerecord.h"
#include "tests/support/fakeobjc.h"

using namespace platformlib;
using plugkit::SharedLibLoader;
using plugkit::SymbolTable;

namespace {

// The build hands over Unix paths; under wine the root is drive Z:.
std::string libraryPath(const char* path)
{
    // On other platforms the path comes back exactly as given.
    std::string p = path;
#ifdef _WIN32
    // Only absolute paths are rewritten: "/tmp/x.so" becomes "Z:\tmp\x.so". A relative or empty
    // path passes through unchanged.
    if (!p.empty() && p[0] == '/') {
        p = "Z:" + p;
        for (char& c : p)
            if (c == '/')
                c = '\\';
    }
#endif
    return p;
}

// Names are returned in slot order, so comparing them with a list checks both the set of names and
// their order.
std::vector<std::string> namesOf(SymbolTable table)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < table.count; ++i)
        names.push_back(table.slots[i].name);
    return names;
}

// One loader under test: a factory for a fresh loader, the static accessor of the table that
// loader fills, and the names that table must list in order.
struct LoaderCase {
    const char* name;
    SharedLibLoader* (*make)();
    // A plain function pointer, so symbols is a static member and the table can be read without a
    // loader instance.
    SymbolTable (*table)();
    std::vector<std::string> expected;
};

// Made through plugkit's object factory; every test pairs it with plugkit::destroyObject.
template <class L>
SharedLibLoader* makeLoader()
{
    return plugkit::createObject<L>();
}

const std::vector<LoaderCase>& loaderCases()
{
    // Built once, on first use. The order gives the indices that the missing-name test uses: 0 is
    // Cocoa and 2 is CoreFoundation.
    static const std::vector<LoaderCase> cases = {
        {"Cocoa",
         &makeLoader<CocoaLoader>,
         &CocoaLoader::symbols,
         {"objc_registerClassPair",
          "class_addIvar",
          "class_addMethod",
          "objc_allocateClassPair",
          "objc_disposeClassPair",
          "objc_getClass",
          "objc_lookUpClass",
          "objc_msgSend",
          "objc_msgSendSuper",
          "objc_msgSend_stret",
          "object_getClassName",
          "object_getInstanceVariable",
          "object_setInstanceVariable",
          "sel_registerName",
          "class_getInstanceMethod",
          "method_setImplementation",
          "class_addProtocol",
          "objc_getProtocol",
          "objc_allocateProtocol",
          "objc_registerProtocol",
          "class_conformsToProtocol",
          "protocol_addMethodDescription",
          "NSLog",
          "NSAllocateMemoryPages",
          "NSDeallocateMemoryPages",
          "NSApplicationLoad"}},
        {"CoreServices",
         &makeLoader<CoreServicesLoader>,
         &CoreServicesLoader::symbols,
         {"SetComponentInstanceStorage", "GetComponentInstanceStorage", "GetComponentInfo"}},
        {"CoreFoundation",
         &makeLoader<CoreFoundationLoader>,
         &CoreFoundationLoader::symbols,
         {"CFRetain",
          "CFRelease",
          "CFEqual",
          "CFHash",
          "CFCopyDescription",
          "CFArrayCreateMutable",
          "CFArrayAppendValue",
          "CFAllocatorAllocate",
          "CFAllocatorDeallocate",
          "CFBundleGetMainBundle",
          "CFBundleGetBundleWithIdentifier",
          "CFBundleCopyBundleURL",
          "CFBundleCopyResourcesDirectoryURL",
          "CFURLGetFileSystemRepresentation",
          "CFStringCreateWithCString",
          "CFStringGetLength",
          "CFStringGetCString",
          "CFStringCreateCopy",
          "CFStringCompare",
          "CFStringCreateWithFormat",
          "CFDataCreate",
          "CFDataGetLength",
          "CFDataGetBytePtr",
          "CFDictionaryCreateMutable",
          "CFDictionaryGetValue",
          "CFDictionarySetValue",
          "CFNumberCreate",
          "CFNumberGetValue"}},
        {"AudioUnit",
         &makeLoader<AudioUnitLoader>,
         &AudioUnitLoader::symbols,
         {"AudioUnitGetProperty", "AudioUnitRender"}},
        {"AudioToolbox", &makeLoader<AudioToolboxLoader>, &AudioToolboxLoader::symbols, {"AUEventListenerNotify"}},
    };
    return cases;
}

// True also for a table with no slots.
bool allNull(SymbolTable table)
{
    for (size_t i = 0; i < table.count; ++i)
        if (table.slots[i].load() != nullptr)
            return false;
    return true;
}

// Samples one field from each of the three CoreFoundation callback records. The result is true
// only when all four sampled pointers are null.
bool callbackRecordsEmpty()
{
    return arrayCallBacks.retain == nullptr && arrayCallBacks.equal == nullptr &&
           dictionaryKeyCallBacks.hash == nullptr && dictionaryValueCallBacks.copyDescription == nullptr;
}

} // namespace

TEST(PlatformLoaders, SymbolTablesNameEverySymbolInOrder)
{
    for (const LoaderCase& c : loaderCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(namesOf(c.table()), c.expected);
    }
    // The counts must add up to 60: 26 for Cocoa, 3 for CoreServices, 28 for CoreFoundation, 2 for
    // AudioUnit and 1 for AudioToolbox.
    size_t total = 0;
    for (const LoaderCase& c : loaderCases())
        total += c.table().count;
    EXPECT_EQ(total, 26u + 3u + 28u + 2u + 1u);
}

TEST(PlatformLoaders, BindEverySymbolFromTheLibrary)
{
    const std::string path = libraryPath(TARROWIN_FAKE_PLATFORM);
    // The test opens the library itself to look up each expected address and to reach the record.
    // Because the loaders open the same path, the platform maps the library once, so their
    // addresses match these.
    void* library = plugkit::openSharedLibrary(path.c_str());
    ASSERT_NE(library, nullptr) << path;
    // fake_record is cast to its real signature before it is called.
    auto* record = reinterpret_cast<FakeRecord* (*)()>(plugkit::findSharedLibrarySymbol(library, "fake_record"))();
    ASSERT_NE(record, nullptr);

    for (const LoaderCase& c : loaderCases()) {
        SCOPED_TRACE(c.name);
        SharedLibLoader* loader = c.make();
        ASSERT_TRUE(loader->open(path.c_str()));
        ASSERT_TRUE(loader->bindSymbols());
        SymbolTable table = c.table();
        for (size_t i = 0; i < table.count; ++i) {
            SCOPED_TRACE(table.slots[i].name);
            void* expected = plugkit::findSharedLibrarySymbol(library, table.slots[i].name);
            EXPECT_NE(expected, nullptr);
            // Each slot must hold exactly the library's own address for its name, so a swapped or
            // misnamed slot fails here.
            EXPECT_EQ(table.slots[i].load(), expected);
        }
        // The checks below read values that stay set after the loaders are destroyed.
        plugkit::destroyObject(loader);
    }

    // The Cocoa loader built its run-loop mode string with one message.
    EXPECT_EQ(record->messages, 1);
    EXPECT_STREQ(record->className, "NSString");
    EXPECT_STREQ(record->selector, "stringWithCharacters:length:");
    // 21 is the unit count of "kCFRunLoopCommonModes", and it fits whole in the record's 63-unit
    // copy.
    EXPECT_EQ(record->length, 21u);
    EXPECT_EQ(std::u16string(record->text, 21), u"kCFRunLoopCommonModes");
    // The Cocoa loader keeps the object its message returned, which the fake gives as
    // &record->stringObject.
    EXPECT_EQ(runLoopCommonModes, &record->stringObject);

    // The CoreFoundation callback records.
    EXPECT_EQ(arrayCallBacks.version, 0);
    // Retain and release point at the forwarding callbacks tested below. copyDescription, equal
    // and hash hold the bound CoreFoundation functions directly.
    EXPECT_EQ(arrayCallBacks.retain, &retainCallBack);
    EXPECT_EQ(arrayCallBacks.release, &releaseCallBack);
    EXPECT_EQ(arrayCallBacks.copyDescription, CFCopyDescription);
    EXPECT_EQ(arrayCallBacks.equal, CFEqual);
    EXPECT_EQ(dictionaryKeyCallBacks.version, 0);
    EXPECT_EQ(dictionaryKeyCallBacks.retain, &retainCallBack);
    EXPECT_EQ(dictionaryKeyCallBacks.equal, CFEqual);
    EXPECT_EQ(dictionaryKeyCallBacks.hash, CFHash);
    EXPECT_EQ(dictionaryValueCallBacks.release, &releaseCallBack);
    EXPECT_EQ(dictionaryValueCallBacks.copyDescription, CFCopyDescription);
    // Closed only after the last read of the record.
    plugkit::closeSharedLibrary(library);
}

TEST(PlatformLoaders, ALibraryMissingANameFailsTheBindAndClearsIt)
{
    struct Case {
        const char* missing;
        const char* path;
        // 0 is Cocoa and 2 is CoreFoundation.
        size_t loader; // index in loaderCases
    };
    const Case cases[] = {
        {"objc_msgSend_stret", TARROWIN_FAKE_PLATFORM_NO_objc_msgSend_stret, 0},
        {"NSApplicationLoad", TARROWIN_FAKE_PLATFORM_NO_NSApplicationLoad, 0},
        {"CFNumberGetValue", TARROWIN_FAKE_PLATFORM_NO_CFNumberGetValue, 2},
    };
    const std::string full = libraryPath(TARROWIN_FAKE_PLATFORM);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        const LoaderCase& lc = loaderCases()[c.loader];
        // Bound from the full library first, so that there is something to clear.
        SharedLibLoader* loader = lc.make();
        ASSERT_TRUE(loader->open(full.c_str()));
        ASSERT_TRUE(loader->bindSymbols());
        // A full bind leaves some slot non-null, so finding the table all null after the failing
        // bind shows it was cleared, not merely left untouched.
        EXPECT_FALSE(allNull(lc.table()));
        plugkit::destroyObject(loader);

        loader = lc.make();
        ASSERT_TRUE(loader->open(libraryPath(c.path).c_str()));
        // The open succeeds because the library exists; only the bind fails, on the one missing
        // name.
        EXPECT_FALSE(loader->bindSymbols());
        EXPECT_TRUE(allNull(lc.table()));
        // The Cocoa case also clears the run-loop string it builds. The CoreFoundation case clears
        // the callback records.
        if (c.loader == 0) {
            EXPECT_EQ(runLoopCommonModes, nullptr);
        } else {
            EXPECT_TRUE(callbackRecordsEmpty());
        }
        plugkit::destroyObject(loader);

        // The other loaders still bind from that library.
        for (size_t other = 0; other < loaderCases().size(); ++other) {
            if (other == c.loader)
                continue;
            SharedLibLoader* ok = loaderCases()[other].make();
            ASSERT_TRUE(ok->open(libraryPath(c.path).c_str()));
            EXPECT_TRUE(ok->bindSymbols()) << loaderCases()[other].name;
            plugkit::destroyObject(ok);
        }
    }
}

TEST(PlatformLoaders, WithoutALibraryTheBindFailsAtOnce)
{
    for (const LoaderCase& c : loaderCases()) {
        SCOPED_TRACE(c.name);
        SharedLibLoader* loader = c.make();
        // A fresh loader holds no library before open is called.
        EXPECT_EQ(loader->handle(), nullptr);
        EXPECT_FALSE(loader->open("/no/such/library"));
        EXPECT_FALSE(loader->bindSymbols());
        EXPECT_TRUE(allNull(c.table()));
        plugkit::destroyObject(loader);
    }
}

namespace {

// File-level lists, because these plain functions can't carry any state; each list keeps the
// values in the order of the calls.
std::vector<const void*> retained, released;
// Returns its argument, as CFRetain does, so retainCallBack's result can be compared with its
// input.
CFTypeRef recordingRetain(CFTypeRef value)
{
    retained.push_back(value);
    return value;
}
void recordingRelease(CFTypeRef value)
{
    released.push_back(value);
}

} // namespace

TEST(PlatformLoaders, RetainAndReleaseCallbacksForward)
{
    // Installed into the CoreFoundation function pointers that the callbacks call through. They
    // are reset to null at the end so that no later test calls into these recorders.
    CFRetain = &recordingRetain;
    CFRelease = &recordingRelease;
    int value = 0;
    // Only the second argument reaches CFRetain; the first, null here, isn't passed on.
    EXPECT_EQ(retainCallBack(nullptr, &value), &value);
    releaseCallBack(nullptr, &value);
    EXPECT_EQ(retained, std::vector<const void*>{&value});
    EXPECT_EQ(released, std::vector<const void*>{&value});
    CFRetain = nullptr;
    CFRelease = nullptr;
}

TEST(NSStringBuilder, OneMessageWithThePointerAndLengthGiven)
{
    fakeobjc::Runtime runtime;
    int made = 0;
    // The fake runtime answers that selector with &made, so each call that sends it returns &made.
    runtime.answers["stringWithCharacters:length:"] = &made;
    fakeobjc::install(&runtime);

    // Text followed by something other than a zero: handed over as it is.
    const char16_t units[] = {u'a', u'b', u'c', u'X'};
    // The length bounds the text, so the trailing 'X' isn't counted and no terminator is needed.
    EXPECT_EQ(makeNSStringFromUtf16(3, units), &made);
    ASSERT_EQ(runtime.messages.size(), 1u);
    EXPECT_EQ(runtime.nameOf(runtime.messages[0].receiver), "class NSString");
    EXPECT_EQ(runtime.messages[0].selector, "stringWithCharacters:length:");
    // The caller's pointer is passed on as it is, without being copied.
    EXPECT_EQ(runtime.messages[0].first, reinterpret_cast<uintptr_t>(units));
    EXPECT_EQ(runtime.messages[0].second, 3u);

    // The empty text: a static empty text, length 0.
    runtime.messages.clear();
    // A null pointer with length 0 still sends a message: the builder substitutes a non-null
    // pointer to a zero unit.
    EXPECT_EQ(makeNSStringFromUtf16(0, nullptr), &made);
    ASSERT_EQ(runtime.messages.size(), 1u);
    EXPECT_NE(runtime.messages[0].first, 0u);
    EXPECT_EQ(*reinterpret_cast<const char16_t*>(runtime.messages[0].first), u'\0');
    EXPECT_EQ(runtime.messages[0].second, 0u);

    // No text behind a length: nothing sent.
    runtime.messages.clear();
    // A positive length with no text returns null before any message is sent.
    EXPECT_EQ(makeNSStringFromUtf16(5, nullptr), nullptr);
    EXPECT_TRUE(runtime.messages.empty());
    // Uninstalled before the local runtime goes out of scope.
    fakeobjc::uninstall();
}
