// Entry points of the AAX deliverable. Loading the DLL runs nothing: the DLL
// entry only reports success, and every object is made by a host call.

#include "interfaces/aax/aax.h"
#include "plugkit/aax/aaxplugin.h"
#include "plugkit/core/fpcontrol.h"
#include "plugkit/core/memory.h"
#include "plugkit/window/win32window.h"
#include "tarrowin/main.h"

#include <windows.h>

namespace {

plugkit::Client* makeTarrowin()
{
    return plugkit::createObject<tarrowin::Tarrowin>();
}

aax::IACFUnknown* createTarrowinGUI()
{
    // The AAX host passes no Alt key in the mouse messages' state: the
    // editor's window reads it from the asynchronous key state.
    plugkit::readAltFromAsyncKeyState(true);
    return plugkit::createEffectGUI();
}

const plugkit::AAXProduct product{makeTarrowin, plugkit::createEffectParameters<makeTarrowin>, createTarrowinGUI};

} // namespace

// Exported by the .def file.
extern "C" aax::ACFRESULT ACFStartup(aax::IACFUnknown* hostObject)
{
    plugkit::HostCallGuard guard;
    plugkit::startHostServices(hostObject);
    return 0;
}

extern "C" aax::ACFRESULT ACFShutdown(aax::IACFUnknown*)
{
    plugkit::stopHostServices();
    return 0;
}

extern "C" aax::ACFRESULT ACFRegisterPlugin(aax::IACFUnknown* hostObject, aax::IACFPluginDefinition** out)
{
    plugkit::HostCallGuard guard;
    return plugkit::registerPlugin(hostObject, out, product);
}

extern "C" aax::ACFRESULT ACFRegisterComponent(aax::IACFUnknown* hostObject, uint32_t index,
                                               aax::IACFComponentDefinition** out)
{
    return plugkit::registerComponent(hostObject, index, out);
}

extern "C" aax::ACFRESULT ACFGetClassFactory(aax::IACFUnknown* hostObject, const aax::acfCLSID& classId,
                                             const aax::acfIID& iid, void** out)
{
    return plugkit::getClassFactory(hostObject, &classId, &iid, out);
}

extern "C" aax::ACFRESULT ACFCanUnloadNow(aax::IACFUnknown*)
{
    return plugkit::canUnloadNow();
}

extern "C" aax::ACFRESULT ACFGetSDKVersion(uint64_t* out)
{
    return plugkit::getSdkVersion(out);
}

extern "C" void PlugkitEnumerateTFX(plugkit::PresetBlobCallback callback, void* user)
{
    plugkit::enumeratePresetBlobs(callback, user, makeTarrowin);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
