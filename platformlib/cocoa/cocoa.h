#pragma once
// CocoaLoader: binds the Objective-C runtime and Foundation functions the
// framework keeps, and builds the run-loop mode string; and the message
// helpers that send Objective-C messages through the bound functions.
#include <cstddef>
#include <cstdint>

#include "plugkit/core/sharedlib.h"

namespace platformlib {

using ObjcId = void*;
using ObjcClass = void*;
using ObjcSelector = void*;

// Bound by CocoaLoader. objc_msgSend is called through a cast to the
// signature of each message (see sendMessage); the others that the
// framework calls have their signatures, the rest are kept only.
extern ObjcClass (*objc_getClass)(const char* name);
extern ObjcSelector (*sel_registerName)(const char* name);
extern plugkit::PlatformFunction objc_msgSend;
extern plugkit::PlatformFunction objc_registerClassPair, class_addIvar, class_addMethod, objc_allocateClassPair,
    objc_disposeClassPair, objc_lookUpClass, objc_msgSendSuper, objc_msgSend_stret, object_getClassName,
    object_getInstanceVariable, object_setInstanceVariable, class_getInstanceMethod, method_setImplementation,
    class_addProtocol, objc_getProtocol, objc_allocateProtocol, objc_registerProtocol, class_conformsToProtocol,
    protocol_addMethodDescription, NSLog, NSAllocateMemoryPages, NSDeallocateMemoryPages, NSApplicationLoad;

// The NSString "kCFRunLoopCommonModes", built when CocoaLoader binds.
extern ObjcId runLoopCommonModes;

// Sends `selector` with args to receiver through objc_msgSend, as a function
// answering R.
template <class R = ObjcId, class... A>
R sendMessage(ObjcId receiver, const char* selector, A... args)
{
    auto send = reinterpret_cast<R (*)(ObjcId, ObjcSelector, A...)>(objc_msgSend);
    return send(receiver, sel_registerName(selector), args...);
}

// Sends `selector` to the class named className.
template <class R = ObjcId, class... A>
R sendClassMessage(const char* className, const char* selector, A... args)
{
    return sendMessage<R>(objc_getClass(className), selector, args...);
}

class CocoaLoader : public plugkit::SharedLibLoader {
public:
    // Binds the runtime's symbols, builds runLoopCommonModes, then binds
    // NSApplicationLoad; a failure leaves every pointer and the string null.
    bool bindSymbols() override;
    static plugkit::SymbolTable symbols();
};

} // namespace platformlib
