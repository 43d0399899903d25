#pragma once
// The check shared by the widget sets' tests of clicks that change a value in
// a gesture of their own (a reset, a toggle): a host that only listens hears
// begin, value and end and the value changes; a host that closes the editor
// from inside the begin (which moves the context's close count, as the
// editor's close does) hears only the end, and the value stays.
#include "plugkit/client/params.h"
#include "plugkit/core/memory.h"
#include "plugkit/gui/element.h"
#include "tests/support/gesturehost.h"
#include "tests/support/testclient.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace gesturetest {

struct OwnGestureClick {
    const char* name;
    std::function<plugkit::UIElement*(plugkit::UIContext*, plugkit_test::TestClient&)> make;
    bool doubleClick, alt;
    int32_t index;
    double start, afterClick; // normalized
};

inline void checkOwnGestureClicks(const std::vector<OwnGestureClick>& cases)
{
    using namespace plugkit;
    for (const OwnGestureClick& c : cases) {
        for (const bool closes : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << c.name
                         << (closes ? ", the host closes the editor inside the begin" : ", the host listens"));
            ActingHostCommand host;
            plugkit_test::TestClient client;
            client.setHostCommand(&host);
            UIContext* context = makeUIContext();
            UIElement* element = c.make(context, client);
            Parameter* parameter = client.parameter(c.index);
            parameter->applyHostValue(c.start);
            if (closes) {
                host.actAt = 0;
                host.action = [context] { ++context->closeCount; };
            }
            MouseInputState state{};
            state.alt = c.alt ? 1 : 0;
            EXPECT_TRUE(element->mousePressed(32, 32, PointerButton::left, c.doubleClick, state));
            const std::string id = std::to_string(c.index);
            if (closes) {
                EXPECT_EQ(host.events, (std::vector<std::string>{"b" + id, "e" + id}));
                EXPECT_DOUBLE_EQ(parameter->normalizedValue(), c.start);
            } else {
                EXPECT_EQ(host.events, (std::vector<std::string>{"b" + id, "a" + id, "e" + id}));
                EXPECT_DOUBLE_EQ(parameter->normalizedValue(), c.afterClick);
            }
            destroyObject(element);
            destroyObject(context);
        }
    }
}

} // namespace gesturetest
