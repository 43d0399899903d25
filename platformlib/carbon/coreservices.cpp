/*
 * Defines the three Component Manager function pointers, null until bound, and lists them in one
 * slot table that CoreServicesLoader::symbols hands to bindTable.
 */
#include "platformlib/carbon/coreservices.h"

namespace platformlib {

using plugkit::PlatformFunction;
using plugkit::SymbolSlot;

// Each stays null until CoreServicesLoader binds it.
PlatformFunction SetComponentInstanceStorage = nullptr;
PlatformFunction GetComponentInstanceStorage = nullptr;
PlatformFunction GetComponentInfo = nullptr;

namespace {

const SymbolSlot coreServicesSymbols[] = {
    PLUGKIT_SYMBOL_SLOT(SetComponentInstanceStorage),
    PLUGKIT_SYMBOL_SLOT(GetComponentInstanceStorage),
    PLUGKIT_SYMBOL_SLOT(GetComponentInfo),
};

} // namespace

plugkit::SymbolTable CoreServicesLoader::symbols()
{
    return plugkit::symbolTableOf(coreServicesSymbols);
}

} // namespace platformlib
