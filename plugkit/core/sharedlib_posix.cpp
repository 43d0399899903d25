/*
 * Opens libraries with dlopen, resolving every symbol at once and keeping them local; a null path,
 * handle or name gives null instead of a call.
 */
#include "plugkit/core/sharedlib.h"

#include <dlfcn.h>

namespace plugkit {

void* openSharedLibrary(const char* path)
{
    return path != nullptr ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
}

void* findSharedLibrarySymbol(void* handle, const char* name)
{
    return handle != nullptr && name != nullptr ? dlsym(handle, name) : nullptr;
}

void closeSharedLibrary(void* handle)
{
    if (handle != nullptr)
        dlclose(handle);
}

} // namespace plugkit
