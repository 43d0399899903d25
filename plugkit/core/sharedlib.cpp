/*
 * Holds one shared-library handle, either opened here and owned, or borrowed through useHandle.
 * open and useHandle each close an owned handle first, and the destructor closes only an owned
 * one. bindTable resolves every slot's name in table order, storing each address; with no library
 * or any missing symbol it nulls every slot, so a table is bound fully or not at all.
 */
#include "plugkit/core/sharedlib.h"

namespace plugkit {

SharedLibLoader::~SharedLibLoader()
{
    if (ownsHandle_)
        closeSharedLibrary(handle_);
}

bool SharedLibLoader::open(const char* path)
{
    if (ownsHandle_)
        closeSharedLibrary(handle_);
    handle_ = openSharedLibrary(path);
    ownsHandle_ = handle_ != nullptr;
    return handle_ != nullptr;
}

void SharedLibLoader::useHandle(void* handle)
{
    if (ownsHandle_)
        closeSharedLibrary(handle_);
    handle_ = handle;
    ownsHandle_ = false;
}

bool SharedLibLoader::bindTable(SymbolTable table)
{
    if (handle_ == nullptr) {
        clearTable(table);
        return false;
    }
    for (size_t i = 0; i < table.count; ++i) {
        void* address = findSharedLibrarySymbol(handle_, table.slots[i].name);
        if (address == nullptr) {
            clearTable(table);
            return false;
        }
        table.slots[i].store(address);
    }
    return true;
}

void SharedLibLoader::clearTable(SymbolTable table)
{
    for (size_t i = 0; i < table.count; ++i)
        table.slots[i].store(nullptr);
}

} // namespace plugkit
