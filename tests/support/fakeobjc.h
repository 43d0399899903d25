#pragma once
// A fake Objective-C runtime for tests: classes and selectors are interned
// names, and every message is recorded with its receiver, selector and first
// two arguments. Install it into the process-wide pointers that CocoaLoader
// binds; messages answer from a table of selector results.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platformlib/cocoa/cocoa.h"

namespace fakeobjc {

struct Message {
    void* receiver;
    std::string selector;
    uintptr_t first;
    uintptr_t second;
};

struct Runtime {
    std::set<std::string> names; // interned class and selector names
    std::vector<Message> messages;
    std::map<std::string, void*> answers; // selector -> what a pointer message answers
    double doubleAnswer = 0.0;            // what a double message answers

    // The class named name, as the fake hands it out.
    void* className(const std::string& name) { return const_cast<char*>(names.insert("class " + name).first->c_str()); }
    std::string nameOf(void* p) const { return p == nullptr ? "(null)" : static_cast<const char*>(p); }
};

inline Runtime*& current()
{
    static Runtime* runtime = nullptr;
    return runtime;
}

inline void* getClass(const char* name)
{
    return current()->className(name);
}

inline void* registerName(const char* name)
{
    return const_cast<char*>(current()->names.insert(name).first->c_str());
}

inline void* send(void* receiver, void* selector, uintptr_t first, uintptr_t second)
{
    Runtime* r = current();
    std::string name = static_cast<const char*>(selector);
    r->messages.push_back({receiver, name, first, second});
    auto found = r->answers.find(name);
    return found != r->answers.end() ? found->second : nullptr;
}

inline double sendDouble(void* receiver, void* selector)
{
    Runtime* r = current();
    r->messages.push_back({receiver, static_cast<const char*>(selector), 0, 0});
    return r->doubleAnswer;
}

// Installs runtime for pointer-answering messages (every message's first two
// arguments are pointer-sized integers or pointers).
inline void install(Runtime* runtime)
{
    current() = runtime;
    platformlib::objc_getClass = &getClass;
    platformlib::sel_registerName = &registerName;
    platformlib::objc_msgSend = reinterpret_cast<plugkit::PlatformFunction>(&send);
}

// Messages answering a double go through this one instead.
inline void installDoubleSend()
{
    platformlib::objc_msgSend = reinterpret_cast<plugkit::PlatformFunction>(&sendDouble);
}

inline void uninstall()
{
    current() = nullptr;
    platformlib::objc_getClass = nullptr;
    platformlib::sel_registerName = nullptr;
    platformlib::objc_msgSend = nullptr;
}

} // namespace fakeobjc
