#pragma once
// The fixture of the lit widget tests that drive parameters: an element
// context and the test client, whose host command records every gesture.
#include <gtest/gtest.h>

#include "plugkit/core/memory.h"
#include "plugkit/gui/element.h"
#include "tests/support/testclient.h"

namespace littest {

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = plugkit::makeUIContext();
        client.setHostCommand(&host);
    }
    void TearDown() override { plugkit::destroyObject(context); }

    plugkit::UIContext* context = nullptr;
    plugkit_test::EventLog log;
    plugkit_test::RecordingHostCommand host{log};
    plugkit_test::TestClient client;
};

} // namespace littest
