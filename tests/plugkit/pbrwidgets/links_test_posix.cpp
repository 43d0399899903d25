// Clicks on the linking widgets hand their address to the system's opener
// (the native build records it instead of opening it).
#include <string>

#include <gtest/gtest.h>

#include "kvlgui/imagelogo.h"
#include "plugkit/core/os.h"
#include "plugkit/pbrwidgets/label.h"
#include "plugkit/pbrwidgets/logo.h"

using namespace plugkit;

namespace {

// Each click that opens something raises the shell-open count by one and records its text; a click
// that opens nothing leaves both alone.
TEST(WidgetLinks, ClickableLabelLogoAndPictureLinkOpenTheirAddresses)
{
    UIContext* context = makeUIContext();
    MouseInputState none{};
    // Expectations count from the value read here, so opens made before this test do not matter.
    const size_t opened = os::shellOpenCount();
    {
        UIElement root(context, 0);
        root.position = IntRect{0, 0, 100, 30};
        auto* label = createObject<UILabel>(context, IntRect{0, 0, 100, 30}, nullptr);
        root.attachChild(label);
        // The label is not clickable yet and has no link, so routeMouseClick reports the click as
        // unhandled and opens nothing.
        EXPECT_FALSE(root.routeMouseClick(50, 15, PointerButton::left, false, none));
        EXPECT_EQ(os::shellOpenCount(), opened);
        label->clickable = true;
        char url[] = "https://example.org/x";
        // 21 is the character count of the address, without the terminating zero.
        label->setLink(url, 21);
        url[0] = 'X'; // the label keeps its own copy
        EXPECT_TRUE(root.routeMouseClick(50, 15, PointerButton::left, false, none));
        EXPECT_EQ(os::shellOpenCount(), opened + 1);
        EXPECT_EQ(std::string(os::lastShellOpenText()), "https://example.org/x");
    }

    UILogo logo(context, IntRect{0, 0, 8, 8}, nullptr);
    // A right-button press at the logo's corner opens its fixed placeholder link.
    EXPECT_TRUE(logo.mousePressed(0, 0, PointerButton::right, false, none));
    EXPECT_EQ(os::shellOpenCount(), opened + 2);
    EXPECT_EQ(std::string(os::lastShellOpenText()), std::string(kPlaceholderLink));

    const char address[] = "https://example.net/logo";
    // sizeof address - 1 leaves out the terminating zero, so the length covers only the visible
    // text.
    kvlgui::UIImageLogo picture(context, nullptr, address, sizeof address - 1);
    EXPECT_TRUE(picture.mousePressed(1, 1, PointerButton::middle, false, none));
    EXPECT_EQ(os::shellOpenCount(), opened + 3);
    EXPECT_EQ(std::string(os::lastShellOpenText()), address);
    destroyObject(context);
}

} // namespace
