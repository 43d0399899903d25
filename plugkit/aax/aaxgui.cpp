/*
 * Connects one AAX instance's GUI to its client. Initialize wraps the host controller and asks it
 * for the effect-parameters object. SetViewContainer wraps the host's view container and opens the
 * client's editor in it. GetViewSize reads the editor's size while borrowing the editor from the
 * audio thread. The view is reached only through clientLink_, which is taken from the
 * effect-parameters object, so openView needs Initialize to have run first.
 */
#include "plugkit/aax/aaxgui.h"

#include "plugkit/aax/aaxclient.h"
#include "plugkit/aax/aaxwrappers.h"
#include "plugkit/client/client.h"

#include <thread>

namespace plugkit {

using namespace aax;

AAXEffectGUI::~AAXEffectGUI()
{
    // The editor is closed while the container it was opened in still exists; the container goes
    // next, then the host links.
    closeView();
    destroyObject(viewContainer_);
    viewContainer_ = nullptr;
    releaseHostLinks();
}

void AAXEffectGUI::deleteThis()
{
    destroyObject(this);
}

void* AAX_IEffectGUI::interfaceFace(const acfIID& iid)
{
    return sameUid(iid, IID_IAAXEffectGUIV1) ? guiFace() : nullptr;
}

void AAXEffectGUI::releaseHostLinks()
{
    if (effectParameters_ != nullptr)
        effectParameters_->Release();
    effectParameters_ = nullptr;
    destroyObject(controller_);
    controller_ = nullptr;
    destroyObject(transport_);
    transport_ = nullptr;
}

AAX_Result AAXEffectGUI::Initialize(IACFUnknown* controller)
{
    // A second Initialize first drops the links of the first, so no reference is held twice.
    if (controller_ != nullptr || effectParameters_ != nullptr || transport_ != nullptr)
        Uninitialize();
    controller_ = createObject<AAX_VController>(controller);
    if (controller == nullptr)
        return kAaxNotInitialized;
    void* parameters = nullptr;
    // A failed query leaves effectParameters_ null, and openView then refuses to open anything.
    if (controller->QueryInterface(IID_IAAXEffectParametersV1, &parameters) < 0)
        parameters = nullptr;
    effectParameters_ = static_cast<IACFUnknown*>(parameters);
    transport_ = createObject<AAX_VTransport>(controller);
    initializationDone();
    return kAaxSuccess;
}

AAX_Result AAXEffectGUI::Uninitialize()
{
    releaseHostLinks();
    return kAaxSuccess;
}

AAX_Result AAXEffectGUI::SetViewContainer(IACFUnknown* viewContainer)
{
    // A new container, or none, first closes the view of the old one.
    closeView();
    destroyObject(viewContainer_);
    viewContainer_ = nullptr;
    if (viewContainer != nullptr) {
        viewContainer_ = createObject<AAX_VViewContainer>(viewContainer);
        openView();
    }
    return kAaxSuccess;
}

bool AAXEffectGUI::openView()
{
    // A non-null clientLink_ marks a view already open, so a second open without closeView is
    // refused.
    if (effectParameters_ == nullptr || clientLink_ != nullptr)
        return false;
    void* link = nullptr;
    if (effectParameters_->QueryInterface(IID_IACFAAXClient, &link) < 0 || link == nullptr)
        return false;
    clientLink_ = static_cast<IACFAAXClient*>(link);
    Client* client = clientLink_->getClient();
    IGraphics* editor = client != nullptr ? client->ensureEditor() : nullptr;
    // Without an editor the link is released at once, so clientLink_ stays set only while a view
    // is open.
    if (editor == nullptr) {
        clientLink_->Release();
        clientLink_ = nullptr;
        return false;
    }
    void* parent = viewContainer_ != nullptr ? viewContainer_->GetPtr() : nullptr;
    // Without a host command the DAW kind falls back to DawKind::protools.
    DawKind kind = client->hostCommand() != nullptr ? client->hostCommand()->hostKind() : DawKind::protools;
    viewOpen_ = editor->openEditor(parent, nullptr, kind, NativeWindowKind::platformDefault) != nullptr;
    return viewOpen_;
}

void AAXEffectGUI::closeView()
{
    if (clientLink_ == nullptr)
        return;
    Client* client = clientLink_->getClient();
    if (client != nullptr && client->editor() != nullptr)
        client->editor()->closeEditor();
    viewOpen_ = false;
    clientLink_->Release();
    clientLink_ = nullptr;
}

AAX_Result AAXEffectGUI::GetViewSize(AAX_Point* size) const
{
    Client* client = clientLink_ != nullptr ? clientLink_->getClient() : nullptr;
    // Every path returns success; when the size cannot be read, size keeps whatever the host
    // passed in.
    if (client == nullptr || client->editor() == nullptr || size == nullptr)
        return kAaxSuccess;
    // The audio thread holds the flag only for a moment at the end of a block,
    // but the system may interrupt it within that moment: each failed attempt
    // gives the processor away so that the holder can run and give it back.
    bool borrowed = false;
    // At most a million attempts; if all of them fail, no size is reported.
    for (int attempt = 0; attempt < 1000000 && !borrowed; ++attempt) {
        borrowed = client->tryBorrowEditor();
        if (!borrowed)
            std::this_thread::yield();
    }
    if (!borrowed)
        return kAaxSuccess;
    int32_t width = 0;
    int32_t height = 0;
    client->editor()->getEditorSize(width, height);
    // The editor is given back before the size is written out, which keeps the borrow as short as
    // the read itself.
    client->giveBackEditor();
    size->vert = float(height);
    size->horz = float(width);
    return kAaxSuccess;
}

} // namespace plugkit
