#pragma once
// The VST3 editor view: hosts the client's editor in a window of the host's.
// The view keeps its VST3Client alive while it lives; the editor itself stays
// with the client, and at most one view of a client has its window open.

#include "interfaces/vst3/controller.h"
#include "plugkit/vst3/unknown.h"

#include <atomic>
#include <cstdint>

namespace plugkit {

class VST3Client;

class PlugkitView final : public vst3::IPlugView {
public:
    // Adds a reference to controller; the view's own count starts at 1.
    explicit PlugkitView(VST3Client* controller);
    ~PlugkitView();
    PlugkitView(const PlugkitView&) = delete;
    PlugkitView& operator=(const PlugkitView&) = delete;

    vst3::tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    uint32_t VST3_CALL addRef() override;
    uint32_t VST3_CALL release() override;

    vst3::tresult VST3_CALL isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult VST3_CALL attached(void* parent, vst3::FIDString type) override;
    vst3::tresult VST3_CALL removed() override;
    vst3::tresult VST3_CALL onWheel(float distance) override;
    vst3::tresult VST3_CALL onKeyDown(vst3::char16 key, int16_t keyCode, int16_t modifiers) override;
    vst3::tresult VST3_CALL onKeyUp(vst3::char16 key, int16_t keyCode, int16_t modifiers) override;
    vst3::tresult VST3_CALL getSize(vst3::ViewRect* size) override;
    vst3::tresult VST3_CALL onSize(vst3::ViewRect* newSize) override;
    vst3::tresult VST3_CALL onFocus(vst3::TBool state) override;
    vst3::tresult VST3_CALL setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult VST3_CALL canResize() override;
    vst3::tresult VST3_CALL checkSizeConstraint(vst3::ViewRect* rect) override;

private:
    // Closes the window when this view has it open; the editor lock is held.
    void closeWindow();

    ReferenceCount references_;
    VST3Client* controller_;
    vst3::IPlugFrame* frame_ = nullptr; // kept without a reference, not used
    bool attached_ = false;             // this view has the editor's window open
};

} // namespace plugkit
