// The GUI object: initialisation, the view container, the size question, and
// reference balance, with a client that has no editor and with a client whose
// editor is a recording stand-in.

#include "aaxfixture.h"
#include "plugkit/aax/acfunknown.h"
#include "plugkit/client/graphics.h"

#include <gtest/gtest.h>

using namespace aaxtest;

namespace {

// With a client that has no editor, Initialize refuses a null controller but accepts a real one.
// Setting views succeeds yet opens nothing, the size question leaves the point as given, and
// custom labels are unsupported.
TEST(AaxEffectGui, WithoutAnEditorNothingOpens)
{
    int32_t before = plugkit::liveAcfObjectCount();
    Host host;
    {
        Instance instance(host, createWithoutEditor);
        Controller* guiController = host.makeController();
        guiController->effectParameters = instance.object;
        Gui gui;
        // Two live objects: the parameters object and the GUI object.
        EXPECT_EQ(plugkit::liveAcfObjectCount(), before + 2);
        EXPECT_EQ(gui.call(guiInitialize, static_cast<void*>(nullptr)), -20011);
        EXPECT_EQ(gui.call(guiInitialize, static_cast<void*>(&guiController->controller)), 0);
        ViewContainer* view = host.makeView(&host);
        EXPECT_EQ(gui.call(guiSetViewContainer, static_cast<void*>(view)), 0);
        // Sentinel values, so an unwritten result is visible.
        aax::AAX_Point point{-1.0f, -2.0f};
        EXPECT_EQ(gui.call(guiGetViewSize, &point), 0);
        EXPECT_EQ(point.vert, -1.0f);
        EXPECT_EQ(point.horz, -2.0f);
        EXPECT_EQ(gui.call(guiSetViewContainer, static_cast<void*>(nullptr)), 0);
        EXPECT_EQ(gui.call(guiSetViewContainer, static_cast<void*>(nullptr)), 0); // never opened: nothing
        String label;
        EXPECT_EQ(gui.call(guiGetCustomLabel, int32_t(0), static_cast<void*>(&label)), -20004);
        EXPECT_EQ(gui.call(guiUninitialize), 0);
    }
    EXPECT_EQ(host.heldReferences(), 0);
    // Both objects are gone once their scope ends.
    EXPECT_EQ(plugkit::liveAcfObjectCount(), before);
}

TEST(AaxEffectGui, OpensClosesAndReopensTheClientsEditor)
{
    // record is shared across tests, so it is reset first.
    record = EditorRecord{};
    int32_t before = plugkit::liveAcfObjectCount();
    Host host;
    {
        Instance instance(host, createWithEditor);
        Controller* guiController = host.makeController();
        guiController->effectParameters = instance.object;
        Gui gui;
        ASSERT_EQ(gui.call(guiInitialize, static_cast<void*>(&guiController->controller)), 0);

        aax::AAX_Point point{-1.0f, -2.0f};
        EXPECT_EQ(gui.call(guiGetViewSize, &point), 0); // before any view: untouched
        EXPECT_EQ(point.vert, -1.0f);

        ViewContainer* view = host.makeView(&host);
        EXPECT_EQ(gui.call(guiSetViewContainer, static_cast<void*>(view)), 0);
        EXPECT_EQ(record.made, 1);
        EXPECT_EQ(record.opened, 1);
        // The editor is opened with the parent pointer given to makeView.
        EXPECT_EQ(record.parent, static_cast<void*>(&host));
        EXPECT_EQ(record.kind, plugkit::DawKind::protools);
        EXPECT_EQ(gui.call(guiGetViewSize, &point), 0);
        // Once open, the size is the editor's: 300 tall and 600 wide.
        EXPECT_EQ(point.vert, 300.0f);
        EXPECT_EQ(point.horz, 600.0f);

        // A second container closes the first view before opening again.
        ViewContainer* other = host.makeView(nullptr);
        EXPECT_EQ(gui.call(guiSetViewContainer, static_cast<void*>(other)), 0);
        EXPECT_EQ(record.closed, 1);
        EXPECT_EQ(record.opened, 2);
        // Switching containers drops the reference to the first one.
        EXPECT_EQ(view->refs, 0);
        EXPECT_EQ(gui.call(guiSetViewContainer, static_cast<void*>(nullptr)), 0);
        EXPECT_EQ(record.closed, 2);
        EXPECT_EQ(other->refs, 0);

        EXPECT_EQ(gui.call(guiSetViewContainer, static_cast<void*>(view)), 0);
        // Reopening reuses the editor made the first time rather than making another.
        EXPECT_EQ(record.made, 1); // the same editor again
        EXPECT_EQ(record.opened, 3);
        // Released while open and without Uninitialize: the view closes and
        // every host link is let go.
    }
    // Destroying the GUI while it is open closes the editor a third time, with no Uninitialize
    // needed.
    EXPECT_EQ(record.closed, 3);
    EXPECT_EQ(host.heldReferences(), 0);
    EXPECT_EQ(plugkit::liveAcfObjectCount(), before);
}

// When the controller has no parameters object, setting a view succeeds but no editor opens. A
// repeated Initialize is accepted, and teardown still leaves no reference held.
TEST(AaxEffectGui, NoEffectParametersOpensNothing)
{
    record = EditorRecord{};
    Host host;
    Controller* guiController = host.makeController(); // answers no effect parameters
    {
        Gui gui;
        ASSERT_EQ(gui.call(guiInitialize, static_cast<void*>(&guiController->controller)), 0);
        ViewContainer* view = host.makeView(&host);
        EXPECT_EQ(gui.call(guiSetViewContainer, static_cast<void*>(view)), 0);
        EXPECT_EQ(record.opened, 0);
        EXPECT_EQ(gui.call(guiInitialize, static_cast<void*>(&guiController->controller)), 0); // again
    }
    EXPECT_EQ(host.heldReferences(), 0);
}

} // namespace
