#pragma once
// SharedLibLoader: binds the functions of a loaded shared library by name into
// process-wide function pointers, through a table of symbol slots; and the
// platform's opening, symbol lookup and closing of a shared library.
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace plugkit {

// The platform layer (sharedlib_win32.cpp: LoadLibrary, GetProcAddress,
// FreeLibrary; sharedlib_posix.cpp: dlopen, dlsym, dlclose).
// Null when the library cannot be opened.
void* openSharedLibrary(const char* path);
// Null when the handle or the name is null or the library has no such symbol.
void* findSharedLibrarySymbol(void* handle, const char* name);
// Null does nothing.
void closeSharedLibrary(void* handle);

// One bound function: its name in the library and the accessors of the
// process-wide pointer that holds it.
struct SymbolSlot {
    const char* name;
    void (*store)(void* address);
    void* (*load)();
};

// The slot of a process-wide function pointer: SymbolSlot{"name", storeSymbol<pointer>, loadSymbol<pointer>}.
template <auto& Pointer>
void storeSymbol(void* address)
{
    Pointer = reinterpret_cast<std::remove_reference_t<decltype(Pointer)>>(address);
}
template <auto& Pointer>
void* loadSymbol()
{
    return reinterpret_cast<void*>(Pointer);
}

// The slot of the process-wide function pointer `pointer`, named as the pointer.
#define PLUGKIT_SYMBOL_SLOT(pointer)                                                                                   \
    ::plugkit::SymbolSlot                                                                                              \
    {                                                                                                                  \
#pointer, &::plugkit::storeSymbol < pointer>, &::plugkit::loadSymbol < pointer>                                \
    }

// A loader's slots, in binding order.
struct SymbolTable {
    const SymbolSlot* slots;
    size_t count;
};

template <size_t N>
constexpr SymbolTable symbolTableOf(const SymbolSlot (&slots)[N])
{
    return SymbolTable{slots, N};
}

// A function bound only to be kept, whatever its signature.
using PlatformFunction = void (*)();

class SharedLibLoader {
public:
    // Library names empty, no library.
    SharedLibLoader() = default;
    // Closes the library when this loader opened it.
    virtual ~SharedLibLoader();
    SharedLibLoader(const SharedLibLoader&) = delete;
    SharedLibLoader& operator=(const SharedLibLoader&) = delete;

    // Looks up every symbol of this loader in the library, in order, and
    // stores each in its pointer. False when there is no library or a symbol
    // is missing: every pointer of the loader is then null again.
    virtual bool bindSymbols() = 0;

    // Opens the library at path (closing one opened before); false when it
    // cannot be opened.
    bool open(const char* path);
    // Uses a library someone else opened and keeps it open.
    void useHandle(void* handle);
    void* handle() const { return handle_; }

protected:
    // The bind of a table of slots, as bindSymbols describes it.
    bool bindTable(SymbolTable table);
    static void clearTable(SymbolTable table);

    std::string_view libraryNames_;
    std::string_view libraryName_;
    void* handle_ = nullptr;

private:
    bool ownsHandle_ = false;
};

} // namespace plugkit
