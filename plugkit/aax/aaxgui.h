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

// The ACF side of a GUI object: its one reference count and its GUI face,
// whose first three slots go to that count.
class AAX_IEffectGUI : public CACFUnknown, public aax::AAX_IACFEffectGUI {
public:
    aax::AAX_IACFEffectGUI* guiFace() { return this; }
    void* interfaceFace(const aax::acfIID& iid) override;

    aax::ACFRESULT QueryInterface(const aax::acfIID& iid, void** out) override { return outerQueryInterface(iid, out); }
    uint32_t AddRef() override { return outerAddRef(); }
    uint32_t Release() override { return outerRelease(); }
};

// The GUI operations that answer without doing anything.
class AAX_CEffectGUI : public AAX_IEffectGUI {
public:
    aax::AAX_Result NotificationReceived(uint32_t type, const void* data, uint32_t size) override { return 0; }
    aax::AAX_Result Draw(aax::AAX_Rect* rect) override { return 0; }
    aax::AAX_Result TimerWakeup() override { return 0; }
    aax::AAX_Result ParameterUpdated(aax::AAX_CParamID id) override { return 0; }
    aax::AAX_Result GetCustomLabel(int32_t selector, aax::AAX_IString* label) const override
    {
        return aax::kAaxNullObject;
    }
    aax::AAX_Result SetControlHighlightInfo(aax::AAX_CParamID id, aax::AAX_CBoolean highlighted, int32_t color) override
    {
        return 0;
    }
};

// The GUI object of one instance.
class AAXEffectGUI final : public AAX_CEffectGUI {
public:
    AAXEffectGUI() = default;
    ~AAXEffectGUI() override;

    void deleteThis() override;

    aax::AAX_Result Initialize(aax::IACFUnknown* controller) override;
    aax::AAX_Result Uninitialize() override;
    aax::AAX_Result SetViewContainer(aax::IACFUnknown* viewContainer) override;
    aax::AAX_Result GetViewSize(aax::AAX_Point* size) const override;

    // Run at the end of Initialize (nothing), and to open and close the view.
    virtual void initializationDone() {}
    // Opens the client's editor in the view container (made on first need);
    // true when the editor reported a window.
    virtual bool openView();
    // Closes the editor of the open view and lets go of the client link;
    // nothing without one.
    virtual void closeView();

    // Whether the editor reported a window for the current view.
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
