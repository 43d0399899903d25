/*
 * Defines the Objective-C runtime and Foundation function pointers, all null until
 * CocoaLoader::bindSymbols fills them, and the run-loop mode NSString. Binding runs in two stages.
 * First every slot except the last is bound. Then runLoopCommonModes is built through
 * makeNSStringFromUtf16, whose message goes through objc_getClass, sel_registerName and
 * objc_msgSend, so those must already be bound. Only then is NSApplicationLoad bound on its own. A
 * failure in either stage clears the whole table.
 */
#include "platformlib/cocoa/cocoa.h"

#include "platformlib/cocoa/nsstring.h"

namespace platformlib {

using plugkit::PlatformFunction;
using plugkit::SymbolSlot;
using plugkit::SymbolTable;

ObjcClass (*objc_getClass)(const char*) = nullptr;
ObjcSelector (*sel_registerName)(const char*) = nullptr;
PlatformFunction objc_msgSend = nullptr;
PlatformFunction objc_registerClassPair = nullptr, class_addIvar = nullptr, class_addMethod = nullptr,
                 objc_allocateClassPair = nullptr, objc_disposeClassPair = nullptr, objc_lookUpClass = nullptr,
                 objc_msgSendSuper = nullptr, objc_msgSend_stret = nullptr, object_getClassName = nullptr,
                 object_getInstanceVariable = nullptr, object_setInstanceVariable = nullptr,
                 class_getInstanceMethod = nullptr, method_setImplementation = nullptr, class_addProtocol = nullptr,
                 objc_getProtocol = nullptr, objc_allocateProtocol = nullptr, objc_registerProtocol = nullptr,
                 class_conformsToProtocol = nullptr, protocol_addMethodDescription = nullptr, NSLog = nullptr,
                 NSAllocateMemoryPages = nullptr, NSDeallocateMemoryPages = nullptr, NSApplicationLoad = nullptr;

ObjcId runLoopCommonModes = nullptr;

namespace {

const SymbolSlot cocoaSymbols[] = {
    PLUGKIT_SYMBOL_SLOT(objc_registerClassPair),
    PLUGKIT_SYMBOL_SLOT(class_addIvar),
    PLUGKIT_SYMBOL_SLOT(class_addMethod),
    PLUGKIT_SYMBOL_SLOT(objc_allocateClassPair),
    PLUGKIT_SYMBOL_SLOT(objc_disposeClassPair),
    PLUGKIT_SYMBOL_SLOT(objc_getClass),
    PLUGKIT_SYMBOL_SLOT(objc_lookUpClass),
    PLUGKIT_SYMBOL_SLOT(objc_msgSend),
    PLUGKIT_SYMBOL_SLOT(objc_msgSendSuper),
    PLUGKIT_SYMBOL_SLOT(objc_msgSend_stret),
    PLUGKIT_SYMBOL_SLOT(object_getClassName),
    PLUGKIT_SYMBOL_SLOT(object_getInstanceVariable),
    PLUGKIT_SYMBOL_SLOT(object_setInstanceVariable),
    PLUGKIT_SYMBOL_SLOT(sel_registerName),
    PLUGKIT_SYMBOL_SLOT(class_getInstanceMethod),
    PLUGKIT_SYMBOL_SLOT(method_setImplementation),
    PLUGKIT_SYMBOL_SLOT(class_addProtocol),
    PLUGKIT_SYMBOL_SLOT(objc_getProtocol),
    PLUGKIT_SYMBOL_SLOT(objc_allocateProtocol),
    PLUGKIT_SYMBOL_SLOT(objc_registerProtocol),
    PLUGKIT_SYMBOL_SLOT(class_conformsToProtocol),
    PLUGKIT_SYMBOL_SLOT(protocol_addMethodDescription),
    PLUGKIT_SYMBOL_SLOT(NSLog),
    PLUGKIT_SYMBOL_SLOT(NSAllocateMemoryPages),
    PLUGKIT_SYMBOL_SLOT(NSDeallocateMemoryPages),
    // Bound after the run-loop mode string is built.
    PLUGKIT_SYMBOL_SLOT(NSApplicationLoad),
};

// Slots in the first stage: all but the final NSApplicationLoad slot, which must stay last in the
// array for this split to hold.
constexpr size_t kRuntimeSymbols = sizeof cocoaSymbols / sizeof cocoaSymbols[0] - 1;

} // namespace

SymbolTable CocoaLoader::symbols()
{
    return plugkit::symbolTableOf(cocoaSymbols);
}

bool CocoaLoader::bindSymbols()
{
    // Reset first, so a failed first stage leaves the string null.
    runLoopCommonModes = nullptr;
    if (!bindTable(SymbolTable{cocoaSymbols, kRuntimeSymbols})) {
        // Clears the full table, not just the first stage, so a partial bind leaves no pointer
        // set.
        clearTable(symbols());
        return false;
    }
    static const char16_t modes[] = u"kCFRunLoopCommonModes";
    // The length is the array size minus the terminating zero: 21 code units for
    // "kCFRunLoopCommonModes".
    runLoopCommonModes = makeNSStringFromUtf16(sizeof modes / sizeof modes[0] - 1, modes);
    if (!bindTable(SymbolTable{cocoaSymbols + kRuntimeSymbols, 1})) {
        clearTable(symbols());
        runLoopCommonModes = nullptr;
        return false;
    }
    return true;
}

} // namespace platformlib
