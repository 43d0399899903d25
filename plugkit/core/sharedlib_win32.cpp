/*
 * Maps the shared-library calls onto LoadLibraryA, GetProcAddress and FreeLibrary; a null path,
 * handle or name yields null, and closing null does nothing.
 */
#include "plugkit/core/sharedlib.h"

#include <windows.h>

namespace plugkit {

void* openSharedLibrary(const char* path)
{
    return path != nullptr ? static_cast<void*>(LoadLibraryA(path)) : nullptr;
}

void* findSharedLibrarySymbol(void* handle, const char* name)
{
    if (handle == nullptr || name == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void closeSharedLibrary(void* handle)
{
    if (handle != nullptr)
        FreeLibrary(static_cast<HMODULE>(handle));
}

} // namespace plugkit
