// Entry points of the VST3 deliverables. Loading the DLL runs nothing: the
// DLL entry and the module functions only report success, and every object is
// made by GetPluginFactory and the factory it returns. The exports take no
// arguments (bundleEntry's is ignored), so the C calling convention is the
// same call as the host's on both architectures; the .def file keeps the
// names undecorated.

#include "interfaces/vst3/base.h"
#include "plugkit/core/memory.h"
#include "plugkit/vst3/pluginfactory.h"
#include "tarrowin/main.h"

#include <windows.h>

namespace {

plugkit::Client* makeTarrowin()
{
    return plugkit::createObject<tarrowin::Tarrowin>();
}

} // namespace

extern "C" vst3::IPluginFactory* GetPluginFactory()
{
    return plugkit::buildPluginFactory(makeTarrowin);
}

extern "C" bool InitDll()
{
    return true;
}

extern "C" bool ExitDll()
{
    return true;
}

extern "C" bool bundleEntry(void*)
{
    return true;
}

extern "C" bool bundleExit()
{
    return true;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
