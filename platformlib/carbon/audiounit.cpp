/*
 * Holds the Audio Unit and Audio Toolbox function pointers, null until bound, and the two symbol
 * tables the loaders hand to bindTable; AUEventListenerNotify is in a separate table, bound by
 * AudioToolboxLoader.
 */
#include "platformlib/carbon/audiounit.h"

namespace platformlib {

using plugkit::SymbolSlot;
using plugkit::SymbolTable;

OSStatus (*AudioUnitGetProperty)(AudioUnitHandle, uint32_t, uint32_t, uint32_t, void*, uint32_t*) = nullptr;
OSStatus (*AudioUnitRender)(AudioUnitHandle, uint32_t*, const void*, uint32_t, uint32_t, void*) = nullptr;
OSStatus (*AUEventListenerNotify)(void*, void*, const AudioUnitEvent*) = nullptr;

namespace {

const SymbolSlot audioUnitSymbols[] = {
    PLUGKIT_SYMBOL_SLOT(AudioUnitGetProperty),
    PLUGKIT_SYMBOL_SLOT(AudioUnitRender),
};

const SymbolSlot audioToolboxSymbols[] = {
    PLUGKIT_SYMBOL_SLOT(AUEventListenerNotify),
};

} // namespace

SymbolTable AudioUnitLoader::symbols()
{
    return plugkit::symbolTableOf(audioUnitSymbols);
}

SymbolTable AudioToolboxLoader::symbols()
{
    return plugkit::symbolTableOf(audioToolboxSymbols);
}

} // namespace platformlib
