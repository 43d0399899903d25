// The native build has no window system: even the Windows kinds open nothing.
#include <gtest/gtest.h>

#include "plugkit/window/window.h"

using namespace plugkit;

namespace {

TEST(NativeBuild, OpensNoWindow)
{
    EXPECT_EQ(openNativeWindow(nullptr, nullptr, 600, 300, NativeWindowKind::platformDefault), nullptr);
    EXPECT_EQ(openNativeWindow(nullptr, nullptr, 600, 300, NativeWindowKind::win32Window), nullptr);
}

} // namespace
