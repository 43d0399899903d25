/*
 * Provides the IPlugView through which a VST3 host embeds the client's editor in a Win32 parent
 * window. Each view holds a reference on its VST3Client for its whole life and does its window
 * work under the controller's editor lock. The controller records which view owns the open editor,
 * so only one view at a time has it open. attached opens the window, removed or the destructor
 * closes it, and getSize reports the editor's size; resizing, keyboard and wheel input are
 * declined.
 */
#include "plugkit/vst3/plugkitview.h"

#include "plugkit/client/graphics.h"
#include "plugkit/core/memory.h"
#include "plugkit/vst3/vst3client.h"

#include <cstring>
#include <mutex>

namespace plugkit {

using namespace vst3;

PlugkitView::PlugkitView(VST3Client* controller) : controller_(controller)
{
    // The controller is held through its IEditController face for the view's whole life, so
    // controller_ is still valid in the destructor.
    static_cast<IEditController*>(controller_)->addRef();
}

PlugkitView::~PlugkitView()
{
    // A host that releases an attached view without removed still gets its
    // window closed.
    {
        std::lock_guard<FastMutex> hold(controller_->editorLock());
        closeWindow();
    }
    // Released only after the window is closed, since closeWindow still uses the controller.
    static_cast<IEditController*>(controller_)->release();
}

tresult VST3_CALL PlugkitView::queryInterface(const TUID iid, void** obj)
{
    tresult checked = checkQuery(iid, obj);
    if (checked != kResultOk)
        return checked;
    const bool offered = iidFUnknown.matches(iid) || iidIPlugView.matches(iid);
    return answerQuery(offered ? static_cast<IPlugView*>(this) : nullptr, obj);
}

uint32_t VST3_CALL PlugkitView::addRef()
{
    return references_.add();
}

uint32_t VST3_CALL PlugkitView::release()
{
    uint32_t remaining = references_.drop();
    if (remaining == 0)
        destroyObject(this);
    return remaining;
}

tresult VST3_CALL PlugkitView::isPlatformTypeSupported(FIDString type)
{
    if (type == nullptr)
        return kInvalidArgument;
    // Only a Win32 parent ("HWND") is accepted.
    return std::strcmp(type, "HWND") == 0 ? kResultOk : kResultFalse;
}

void PlugkitView::closeWindow()
{
    // Callers hold the editor lock; a view that never attached closes nothing.
    if (!attached_)
        return;
    if (IGraphics* editor = controller_->client()->editor())
        editor->closeEditor();
    attached_ = false;
    // The owner is cleared only if it is this view, so another view's claim on the editor
    // survives.
    if (controller_->editorOwner() == this)
        controller_->setEditorOwner(nullptr);
}

tresult VST3_CALL PlugkitView::attached(void* parent, FIDString type)
{
    if (parent == nullptr || type == nullptr)
        return kInvalidArgument;
    // A product without an editor, or a parent that is not HWND, is declined before the lock is
    // taken.
    if (!controller_->client()->description().hasEditor || isPlatformTypeSupported(type) != kResultOk)
        return kResultFalse;
    std::lock_guard<FastMutex> hold(controller_->editorLock());
    // One window per editor: not a second one from this view, nor one while
    // another view of the same client has it open.
    if (attached_ || controller_->editorOwner() != nullptr)
        return kResultFalse;
    Client* client = controller_->client();
    IGraphics* editor = client->ensureEditor();
    if (editor == nullptr)
        return kResultFalse;
    // The host's identity comes from hostKind, which calls the host while the editor lock is held.
    void* window =
        editor->openEditor(parent, nullptr, client->hostCommand()->hostKind(), NativeWindowKind::win32Window);
    if (window == nullptr) {
        // Nothing half-made stays behind a refused attach.
        editor->closeEditor();
        return kResultFalse;
    }
    // Both marks are set only once a window exists, under the same lock that closeWindow takes.
    attached_ = true;
    controller_->setEditorOwner(this);
    return kResultOk;
}

tresult VST3_CALL PlugkitView::removed()
{
    // Refused for products without an editor, as attached is.
    if (!controller_->client()->description().hasEditor)
        return kResultFalse;
    std::lock_guard<FastMutex> hold(controller_->editorLock());
    // A view that is not attached has no window to close (another view may
    // have the editor open); removing it still succeeds.
    closeWindow();
    return kResultOk;
}

tresult VST3_CALL PlugkitView::onWheel(float)
{
    // Wheel and key input is left to the host.
    return kResultFalse;
}

tresult VST3_CALL PlugkitView::onKeyDown(char16, int16_t, int16_t)
{
    return kResultFalse;
}

tresult VST3_CALL PlugkitView::onKeyUp(char16, int16_t, int16_t)
{
    return kResultFalse;
}

tresult VST3_CALL PlugkitView::getSize(ViewRect* size)
{
    if (size == nullptr)
        return kInvalidArgument;
    if (!controller_->client()->description().hasEditor)
        return kResultFalse;
    std::lock_guard<FastMutex> hold(controller_->editorLock());
    // The size can be asked before attached, since the editor is obtained here too.
    IGraphics* editor = controller_->client()->ensureEditor();
    if (editor == nullptr)
        return kResultFalse;
    int32_t width = 0, height = 0;
    // The editor's size becomes a rectangle at the origin: 600 by 400 gives left 0, top 0, right
    // 600, bottom 400.
    editor->getEditorSize(width, height);
    size->left = 0;
    size->top = 0;
    size->right = width;
    size->bottom = height;
    return kResultOk;
}

tresult VST3_CALL PlugkitView::onSize(ViewRect* newSize)
{
    // The editor has a fixed size.
    return newSize != nullptr ? kResultOk : kInvalidArgument;
}

tresult VST3_CALL PlugkitView::onFocus(TBool)
{
    // Focus changes are accepted and ignored.
    return kResultOk;
}

tresult VST3_CALL PlugkitView::setFrame(IPlugFrame* frame)
{
    // The frame is kept as given, with no reference taken on it here; a null frame clears it.
    frame_ = frame;
    return kResultOk;
}

tresult VST3_CALL PlugkitView::canResize()
{
    // Matches the fixed size that onSize keeps.
    return kResultFalse;
}

tresult VST3_CALL PlugkitView::checkSizeConstraint(ViewRect* rect)
{
    // The proposed rectangle is left as the host gave it.
    return rect != nullptr ? kResultOk : kInvalidArgument;
}

} // namespace plugkit
