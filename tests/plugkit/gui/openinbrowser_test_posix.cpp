// The link opener hands a zero-terminated copy of the text to the shell (the
// native build records it instead of opening it).
#include <string>

#include <gtest/gtest.h>

#include "plugkit/core/os.h"
#include "plugkit/gui/element.h"

using namespace plugkit;

namespace {

TEST(OpenInBrowser, PassesExactlyTheGivenBytes)
{
    const size_t before = os::shellOpenCount();
    const char text[] = "https://example.org/abcXYZ";
    openInBrowser(text, 19); // only a prefix, no zero of its own
    EXPECT_EQ(os::shellOpenCount(), before + 1);
    EXPECT_EQ(std::string(os::lastShellOpenText()), "https://example.org");
    openInBrowser(nullptr, 0);
    EXPECT_EQ(os::shellOpenCount(), before + 2);
    EXPECT_EQ(std::string(os::lastShellOpenText()), "");
}

} // namespace
