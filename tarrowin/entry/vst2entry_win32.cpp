// Entry points of the VST2 deliverables. Loading the DLL runs nothing: the
// DLL entry only reports success, and every object is made by VSTPluginMain.

#include "interfaces/vst2/aeffect.h"
#include "plugkit/core/memory.h"
#include "plugkit/vst/vstclient.h"
#include "tarrowin/main.h"

#include <windows.h>

namespace {

plugkit::Client* makeTarrowin()
{
    return plugkit::createObject<tarrowin::Tarrowin>();
}

} // namespace

// Exported by the .def file (the 32-bit build also as "main").
extern "C" vst2::AEffect* VST2_CALL VSTPluginMain(vst2::audioMasterCallback hostCallback)
{
    return plugkit::createVSTEffect(hostCallback, makeTarrowin);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
