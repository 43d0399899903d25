#pragma once
// The GUI object of one AAX instance: finds the instance's client through the
// host controller, opens the client's editor in the host's view container and
// answers the host's size question.

#include "interfaces/aax/aax.h"
#include "plugkit/aax/acfunknown.h"

namespace plugkit {

class AAX_VController;
class AAX_VTransport;
class AAX_VViewContainer;
class IACFAAXClient;

class AAXEffectGUI final : public CACFUnknown, public aax::AAX_IACFEffectGUI {
public:
    AAXEffectGUI() = default;
    ~AAXEffectGUI() override;

    aax::AAX_IACFEffectGUI* guiFace() { return this; }

    // CACFUnknown
    void deleteThis() override;
    void* interfaceFace(const aax::acfIID& iid) override;

    // IACFUnknown
    aax::ACFRESULT QueryInterface(const aax::acfIID& iid, void** out) override { return outerQueryInterface(iid, out); }
    uint32_t AddRef() override { return outerAddRef(); }
    uint32_t Release() override { return outerRelease(); }

    // AAX_IACFEffectGUI
    aax::AAX_Result Initialize(aax::IACFUnknown* controller) override;
    aax::AAX_Result Uninitialize() override;
    aax::AAX_Result NotificationReceived(uint32_t type, const void* data, uint32_t size) override { return 0; }
    aax::AAX_Result SetViewContainer(aax::IACFUnknown* viewContainer) override;
    aax::AAX_Result GetViewSize(aax::AAX_Point* size) const override;
    aax::AAX_Result Draw(aax::AAX_Rect* rect) override { return 0; }
    aax::AAX_Result TimerWakeup() override { return 0; }
    aax::AAX_Result ParameterUpdated(aax::AAX_CParamID id) override { return 0; }
    aax::AAX_Result GetCustomLabel(int32_t selector, aax::AAX_IString* label) const override
    {
        return aax::kAaxNullObject;
    }
    aax::AAX_Result SetControlHighlightInfo(aax::AAX_CParamID id, aax::AAX_CBoolean highlighted,
                                            int32_t color) override
    {
        return 0;
    }

    // Run at the end of Initialize (nothing), and to open and close the view.
    virtual void initializationDone() {}
    // Opens the client's editor in the view container; true when a window opened.
    virtual bool openView();
    // Closes the open view and lets go of the client link; nothing without one.
    virtual void closeView();

    bool viewOpen() const { return viewOpen_; }

private:
    void releaseHostLinks();

    AAX_VController* controller_ = nullptr;
    aax::IACFUnknown* effectParameters_ = nullptr;
    AAX_VViewContainer* viewContainer_ = nullptr;
    AAX_VTransport* transport_ = nullptr;
    IACFAAXClient* clientLink_ = nullptr;
    bool viewOpen_ = false;
};

} // namespace plugkit
