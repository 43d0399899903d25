// The editor view and the host command: the view opens the client's editor
// in the host's window at most once, keeps its controller alive, and refuses
// when there is no editor or no window; the editor's gestures reach the
// component handler.

#include "plugkit/vst3/plugkitview.h"

#include "plugkit/client/graphics.h"
#include "plugkit/vst3/vst3client.h"
#include "tests/plugkit/vst3/vst3fakes.h"
#include "tests/plugkit/vst3/vst3test.h"
#include "tests/support/testclient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vst3;
using namespace vst3test;
using plugkit::VST3Client;

namespace {

// Counts and last arguments that the fake editor and the editor-making hook record, so tests can
// tell how often an editor was made, opened and closed, and what the view passed in.
struct EditorLog {
    int opens = 0;
    int closes = 0;
    int made = 0;
    bool windowOpens = true; // openEditor gives a window
    // Every parent window handed to openEditor, in call order; tests read the last one.
    std::vector<void*> parents;
    plugkit::DawKind dawKind = plugkit::DawKind::unknown;
    plugkit::NativeWindowKind windowKind = plugkit::NativeWindowKind::platformDefault;
};

class FakeEditor : public plugkit::IGraphics {
public:
    explicit FakeEditor(EditorLog* log) : log_(log) {}
    // Records the call, then returns the address of its own int as the window handle. It returns
    // null when the log says the window fails, which the view must treat as not attached.
    void* openEditor(void* parent, void*, plugkit::DawKind dawKind, plugkit::NativeWindowKind kind) override
    {
        ++log_->opens;
        log_->parents.push_back(parent);
        log_->dawKind = dawKind;
        log_->windowKind = kind;
        return log_->windowOpens ? &window_ : nullptr;
    }
    void closeEditor() override { ++log_->closes; }
    // A fixed 600 by 300 size, which getSize reports as the rectangle 0, 0, 600, 300.
    void getEditorSize(int32_t& width, int32_t& height) override
    {
        width = 600;
        height = 300;
    }

private:
    EditorLog* log_;
    int window_ = 0;
};

// The product with an editor of the test's.
class TarrowinWithEditor : public tarrowin::Tarrowin {
public:
    explicit TarrowinWithEditor(EditorLog* log) : log_(log) {}
    // Counts each editor made, so tests can check that the view makes one per client and reopens
    // that same editor.
    plugkit::IGraphics* makeEditor() override
    {
        ++log_->made;
        return plugkit::createObject<FakeEditor>(log_);
    }

private:
    EditorLog* log_;
};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host's name "reaper" is what later shows up as DawKind::reaper in the editor's open
        // call and in the host command.
        c = plugkit::createObject<VST3Client>(plugkit::createObject<TarrowinWithEditor>(&log));
        component(c)->initialize(&host);
    }
    void TearDown() override
    {
        // Tests that release the client themselves set c to null, so the fixture neither
        // terminates it nor expects a second last release.
        if (c != nullptr) {
            component(c)->terminate();
            EXPECT_EQ(processor(c)->release(), 0u);
        }
    }
    // Each call makes a new view holding one reference for the caller, who must release it.
    IPlugView* view() { return controller(c)->createView("editor"); }

    EditorLog log;
    HostApplication host{u"reaper"};
    VST3Client* c = nullptr;
    int parentWindow = 0;
    // Any non-null address serves as the host window; the fake only stores it.
    void* parent = &parentWindow;
};

} // namespace

TEST_F(ViewTest, CreateViewOnlyForTheEditor)
{
    EXPECT_EQ(controller(c)->createView("other"), nullptr);
    EXPECT_EQ(controller(c)->createView(nullptr), nullptr);
    IPlugView* v = view();
    ASSERT_NE(v, nullptr);
    // addRef returning 2 shows that a new view starts at one reference.
    EXPECT_EQ(v->addRef(), 2u);
    EXPECT_EQ(v->release(), 1u);
    void* obj = nullptr;
    // A successful query adds a reference, hence the release that returns 1 after it.
    EXPECT_EQ(v->queryInterface(iidIPlugView.tuid(), &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<void*>(v));
    EXPECT_EQ(v->release(), 1u);
    // A refused query writes null and adds no reference, so the next release brings the count to
    // zero.
    EXPECT_EQ(v->queryInterface(iidIEditController.tuid(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(v->release(), 0u);
}

TEST_F(ViewTest, PlatformTypes)
{
    IPlugView* v = view();
    struct Case {
        const char* type;
        tresult result;
    } cases[] = {
        {"HWND", kResultOk}, {"NSView", kResultFalse}, {"X11EmbedWindowID", kResultFalse}, {"hwnd", kResultFalse}};
    // Only the exact string "HWND" is supported and the lower-case spelling is refused; a refused
    // type also makes attached fail without opening anything.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        EXPECT_EQ(v->isPlatformTypeSupported(k.type), k.result);
        if (k.result != kResultOk) {
            EXPECT_EQ(v->attached(parent, k.type), kResultFalse);
        }
    }
    EXPECT_EQ(v->isPlatformTypeSupported(nullptr), kInvalidArgument);
    EXPECT_EQ(v->attached(nullptr, "HWND"), kInvalidArgument);
    EXPECT_EQ(v->attached(parent, nullptr), kInvalidArgument);
    // None of these refusals reached openEditor.
    EXPECT_EQ(log.opens, 0);
    EXPECT_EQ(v->release(), 0u);
}

TEST_F(ViewTest, SizeThenAttachOpensOneEditorOnce)
{
    IPlugView* v = view();
    ViewRect rect{1, 2, 3, 4};
    // getSize alone makes the editor (made is 1) but does not open it; the preset values 1, 2, 3,
    // 4 are all overwritten.
    EXPECT_EQ(v->getSize(&rect), kResultOk);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 600);
    EXPECT_EQ(rect.bottom, 300);
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(v->getSize(nullptr), kInvalidArgument);

    // attached reuses the editor that getSize made and passes on the host window, the host kind
    // and the Win32 window kind.
    EXPECT_EQ(v->attached(parent, "HWND"), kResultOk);
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(log.opens, 1);
    EXPECT_EQ(log.parents.back(), parent);
    EXPECT_EQ(log.dawKind, plugkit::DawKind::reaper);
    EXPECT_EQ(log.windowKind, plugkit::NativeWindowKind::win32Window);
    // A second attached without removed makes no second window.
    EXPECT_EQ(v->attached(parent, "HWND"), kResultFalse);
    EXPECT_EQ(log.opens, 1);
    // A second view of the same client waits its turn; removing it, which
    // succeeds, leaves the first one's window open.
    IPlugView* second = view();
    EXPECT_EQ(second->attached(parent, "HWND"), kResultFalse);
    EXPECT_EQ(second->removed(), kResultOk);
    EXPECT_EQ(log.opens, 1);
    EXPECT_EQ(log.closes, 0);

    EXPECT_EQ(v->removed(), kResultOk);
    EXPECT_EQ(log.closes, 1);
    // Removed twice: succeeds, and there is nothing more to close.
    EXPECT_EQ(v->removed(), kResultOk);
    EXPECT_EQ(log.closes, 1);
    // Once the first view has removed its window, the second view may open the same editor: opens
    // rises to 2 while made stays 1.
    EXPECT_EQ(second->attached(parent, "HWND"), kResultOk);
    EXPECT_EQ(log.opens, 2);
    EXPECT_EQ(log.made, 1);
    // Released while attached: the window still closes.
    EXPECT_EQ(second->release(), 0u);
    EXPECT_EQ(log.closes, 2);
    // Attached again after removed: the same editor reopens.
    EXPECT_EQ(v->attached(parent, "HWND"), kResultOk);
    EXPECT_EQ(v->removed(), kResultOk);
    EXPECT_EQ(log.opens, 3);
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(v->release(), 0u);
}

TEST_F(ViewTest, NoWindowMeansNotAttached)
{
    log.windowOpens = false;
    IPlugView* v = view();
    // The fake gave no window, so attached fails even though one open was counted.
    EXPECT_EQ(v->attached(parent, "HWND"), kResultFalse);
    EXPECT_EQ(log.opens, 1);
    EXPECT_EQ(log.closes, 1); // whatever the failed open left is closed
    EXPECT_EQ(v->removed(), kResultOk);
    EXPECT_EQ(log.closes, 1);
    log.windowOpens = true;
    // After the failure the view can attach again once a window is given; release then closes it.
    EXPECT_EQ(v->attached(parent, "HWND"), kResultOk);
    EXPECT_EQ(v->release(), 0u);
    EXPECT_EQ(log.closes, 2);
}

TEST_F(ViewTest, TheViewKeepsItsControllerAlive)
{
    IPlugView* v = view();
    EXPECT_EQ(v->attached(parent, "HWND"), kResultOk);
    // The component side gives up its reference, but the view's reference keeps the object alive,
    // so release returns 1.
    component(c)->terminate();
    EXPECT_EQ(processor(c)->release(), 1u);
    // Null, so TearDown skips terminate and release.
    c = nullptr;
    ViewRect rect{};
    // getSize still answers through the controller that the view keeps.
    EXPECT_EQ(v->getSize(&rect), kResultOk);
    EXPECT_EQ(v->removed(), kResultOk);
    EXPECT_EQ(v->release(), 0u); // the controller goes with it
    EXPECT_EQ(log.closes, 1);
}

TEST_F(ViewTest, FixedSizeAndIgnoredInput)
{
    IPlugView* v = view();
    ViewRect rect{0, 0, 10, 10};
    // The view refuses resizing yet accepts onSize, and checkSizeConstraint leaves the proposed
    // rectangle as it is, so right stays 10.
    EXPECT_EQ(v->canResize(), kResultFalse);
    EXPECT_EQ(v->onSize(&rect), kResultOk);
    EXPECT_EQ(v->checkSizeConstraint(&rect), kResultOk);
    EXPECT_EQ(rect.right, 10);
    EXPECT_EQ(v->onSize(nullptr), kInvalidArgument);
    EXPECT_EQ(v->checkSizeConstraint(nullptr), kInvalidArgument);
    // Wheel and key input are declined; focus and frame calls are accepted with no effect the test
    // can see.
    EXPECT_EQ(v->onWheel(1.0f), kResultFalse);
    EXPECT_EQ(v->onKeyDown(u'a', 0, 0), kResultFalse);
    EXPECT_EQ(v->onKeyUp(u'a', 0, 0), kResultFalse);
    EXPECT_EQ(v->onFocus(1), kResultOk);
    EXPECT_EQ(v->setFrame(nullptr), kResultOk);
    EXPECT_EQ(v->release(), 0u);
}

TEST(Vst3View, WithoutAnEditorTheViewRefuses)
{
    // A product without an editor, and one whose editor hook gives none:
    // every editor call but removed says so, and nothing is opened.
    for (plugkit_test::EditorMode mode : {plugkit_test::EditorMode::none, plugkit_test::EditorMode::declinesToMake}) {
        SCOPED_TRACE(int(mode));
        plugkit_test::TestClientOptions options;
        options.editor = mode;
        auto* client = plugkit::createObject<plugkit_test::TestClient>(options);
        VST3Client* c = plugkit::createObject<VST3Client>(client);
        // The view is made even without an editor; its calls refuse instead.
        IPlugView* v = controller(c)->createView("editor");
        ASSERT_NE(v, nullptr);
        int window = 0;
        ViewRect rect{};
        EXPECT_EQ(v->getSize(&rect), kResultFalse);
        EXPECT_EQ(v->attached(&window, "HWND"), kResultFalse);
        // A product that has an editor answers removed with success even when
        // it made none; one without an editor refuses.
        EXPECT_EQ(v->removed(), mode == plugkit_test::EditorMode::none ? kResultFalse : kResultOk);
        // Neither mode leaves an editor on the client or records an open.
        EXPECT_EQ(client->editor(), nullptr);
        EXPECT_EQ(client->editorLog.opened, 0);
        EXPECT_EQ(v->release(), 0u);
        // This client was never initialized, so its last reference is given back without a
        // terminate.
        EXPECT_EQ(processor(c)->release(), 0u);
    }
}

TEST_F(ViewTest, EditorGesturesReachTheComponentHandler)
{
    // The client reaches the host through this command object, which the VST3 object provides.
    plugkit::IHostCommand* command = c->client()->hostCommand();
    ASSERT_NE(command, nullptr);
    // Without a handler nothing is sent and nothing fails.
    command->beginEdit(3);
    command->automate(3, 0.25f);
    command->endEdit(3);
    ComponentHandler handler;
    // Once a handler is set, beginEdit, automate and endEdit arrive as begin, perform and end;
    // begin and end carry 0.0 as their value.
    controller(c)->setComponentHandler(&handler);
    command->beginEdit(3);
    command->automate(3, 0.25f);
    command->automate(3, 0.75f);
    command->endEdit(3);
    ASSERT_EQ(handler.calls.size(), 4u);
    const char* expected[] = {"begin", "perform", "perform", "end"};
    const double values[] = {0.0, 0.25, 0.75, 0.0};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(handler.calls[i].what, expected[i]);
        EXPECT_EQ(handler.calls[i].id, 3u);
        EXPECT_EQ(handler.calls[i].value, values[i]);
    }
    // The host command declines resize requests and reports the kind it read from the host name.
    EXPECT_FALSE(command->askHostResize(800, 400));
    EXPECT_EQ(command->hostKind(), plugkit::DawKind::reaper);
    controller(c)->setComponentHandler(nullptr);
    // Clearing the handler gives back the reference that setComponentHandler took, leaving only
    // the handler's own.
    EXPECT_EQ(handler.refs.load(), 1u);
}

TEST_F(ViewTest, MethodsSitInThePublishedSlots)
{
    IPlugView* v = view();
    // callSlot calls the function at that index of the object's virtual table, so each answer
    // shows which method sits there: 3 isPlatformTypeSupported, 4 attached, 5 removed, 6 onWheel,
    // 9 getSize, 13 canResize, 14 checkSizeConstraint.
    EXPECT_EQ(callSlot<tresult>(v, 3, "HWND"), kResultOk);
    EXPECT_EQ(callSlot<tresult>(v, 3, "NSView"), kResultFalse);
    ViewRect rect{};
    EXPECT_EQ(callSlot<tresult>(v, 9, &rect), kResultOk);
    EXPECT_EQ(rect.right, 600);
    EXPECT_EQ(callSlot<tresult>(v, 4, parent, "HWND"), kResultOk);
    EXPECT_EQ(log.opens, 1);
    EXPECT_EQ(callSlot<tresult>(v, 5), kResultOk);
    EXPECT_EQ(log.closes, 1);
    EXPECT_EQ(callSlot<tresult>(v, 6, 1.0f), kResultFalse);
    EXPECT_EQ(callSlot<tresult>(v, 13), kResultFalse);
    EXPECT_EQ(callSlot<tresult>(v, 14, &rect), kResultOk);
    // Slot 2 is release. It returns 0 because the view held only the reference view() gave, which
    // is why no other release follows.
    EXPECT_EQ(callSlot<uint32_t>(v, 2), 0u);
}
