// The Cocoa window on a fake Objective-C runtime: the messages it sends for
// its handle, events and clock, and in order when it is destroyed.
#include "plugkit/window/cocoawindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plugkit/core/memory.h"
#include "tests/support/fakeobjc.h"

using namespace plugkit;

namespace {

// Each test gets a fresh fake runtime through which every message a CocoaWindow sends is logged,
// and sent() turns that log into readable lines for exact comparisons.
class Cocoa : public ::testing::Test {
protected:
    void SetUp() override { fakeobjc::install(&runtime_); }
    // Uninstalling after each test means the next test starts with no runtime, messages or answers
    // left over.
    void TearDown() override { fakeobjc::uninstall(); }

    // "selector -> receiver" for each message sent.
    std::vector<std::string> sent() const
    {
        std::vector<std::string> lines;
        for (const fakeobjc::Message& m : runtime_.messages)
            lines.push_back(m.selector + " -> " + name(m.receiver));
        return lines;
    }
    // Maps the fixture's placeholder addresses to role names; any other pointer takes the
    // runtime's own name, such as "class NSDate".
    std::string name(void* p) const
    {
        if (p == &window_)
            return "window";
        if (p == &application_)
            return "application";
        if (p == &view_)
            return "view";
        if (p == &timer_)
            return "timer";
        return runtime_.nameOf(p);
    }

    fakeobjc::Runtime runtime_;
    // Only the addresses of these ints matter; they stand in for Objective-C objects and their
    // values are never read.
    int window_ = 0, application_ = 0, view_ = 0, timer_ = 0, content_ = 0, event_ = 0;
};

} // namespace

TEST_F(Cocoa, AViewReportsItselfAndIsReleasedLast)
{
    auto* window = createObject<CocoaWindow>(nullptr, &application_, &view_, &timer_, false);
    EXPECT_EQ(window->nativeHandle(), &view_);
    EXPECT_FALSE(window->isClosed());
    // A view has no event loop of its own.
    window->pumpOneMessage();
    EXPECT_TRUE(runtime_.messages.empty());

    // The window is already closed when its view is released.
    bool closedAtRelease = false;
    // Statics, because the lambda must stay captureless to convert to a plain function pointer; it
    // reaches the window and the flag through them.
    static CocoaWindow* probed;
    static bool* seen;
    probed = window;
    seen = &closedAtRelease;
    // Wraps the send function: at each "release" it records whether the window already reports
    // closed, then forwards to fakeobjc::send so the message is still logged.
    platformlib::objc_msgSend = reinterpret_cast<PlatformFunction>(
        +[](void* receiver, void* selector, uintptr_t first, uintptr_t second) -> void* {
            if (std::string(static_cast<const char*>(selector)) == "release")
                *seen = probed->isClosed();
            return fakeobjc::send(receiver, selector, first, second);
        });
    destroyObject(window);
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"invalidate -> timer", "removeFromSuperview -> view", "release -> view"}));
    EXPECT_TRUE(closedAtRelease);
}

TEST_F(Cocoa, AViewWithoutTimer)
{
    auto* window = createObject<CocoaWindow>(nullptr, nullptr, &view_, nullptr, false);
    destroyObject(window);
    EXPECT_EQ(sent(), (std::vector<std::string>{"removeFromSuperview -> view", "release -> view"}));
}

TEST_F(Cocoa, ATopLevelWindowPumpsEventsAndStopsItsTimer)
{
    // Canned replies: contentView yields content_ as the handle, and the event fetch yields
    // event_, which must then be delivered.
    runtime_.answers["contentView"] = &content_;
    runtime_.answers["nextEventMatchingMask:"] = &event_;
    auto* window = createObject<CocoaWindow>(&window_, &application_, &view_, &timer_, true);
    EXPECT_EQ(window->nativeHandle(), &content_);
    window->pumpOneMessage();
    // messages[0] is the contentView asked for by nativeHandle; the pump adds the fetch with an
    // all-ones mask and sendEvent: carrying event_.
    ASSERT_EQ(runtime_.messages.size(), 3u);
    EXPECT_EQ(runtime_.messages[1].first, ~uintptr_t(0)); // every kind of event
    EXPECT_EQ(runtime_.messages[2].first, reinterpret_cast<uintptr_t>(&event_));
    runtime_.messages.clear();
    destroyObject(window);
    // The view belongs to the NSWindow: only the timer is stopped.
    EXPECT_EQ(sent(), (std::vector<std::string>{"invalidate -> timer"}));

    runtime_.messages.clear();
    // This window's handle is never asked for, so no contentView is sent and the pump alone gives
    // exactly two messages.
    auto* again = createObject<CocoaWindow>(&window_, &application_, &view_, &timer_, true);
    again->pumpOneMessage();
    EXPECT_EQ(sent(), (std::vector<std::string>{"nextEventMatchingMask: -> window", "sendEvent: -> application"}));
    destroyObject(again);
}

TEST_F(Cocoa, ClockFromTheDateWrapsModulo2To32)
{
    fakeobjc::installDoubleSend();
    CocoaWindow window(nullptr, nullptr, nullptr, nullptr, false);
    const int64_t wrap = int64_t(1) << 32;
    // The model: whole milliseconds, reduced into [0, 2^32).
    auto model = [&](int64_t milliseconds) { return ((milliseconds % wrap) + wrap) % wrap; };
    // Milliseconds are truncated toward zero: 0.0015 s gives 1 and -0.0015 s gives -1, which wraps
    // to 4294967295; values out of range, NaN and infinities give 0.
    const struct {
        double seconds;
        int64_t expected;
    } cases[] = {
        {0.0, 0},
        {1.5, 1500},
        {4294967.0, 4294967000},
        {4294968.0, model(4294968000)},
        {800000000.0, model(800000000000)},
        {-1.0, model(-1000)},
        {0.0015, 1},
        {-0.0015, model(-1)},
        {1e300, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        runtime_.messages.clear();
        runtime_.doubleAnswer = c.seconds;
        // Each read sends exactly one message to the NSDate class, so no value is cached between
        // calls.
        EXPECT_EQ(window.clockMilliseconds(), c.expected);
        ASSERT_EQ(runtime_.messages.size(), 1u);
        EXPECT_EQ(runtime_.messages[0].selector, "timeIntervalSinceReferenceDate");
        EXPECT_EQ(runtime_.nameOf(runtime_.messages[0].receiver), "class NSDate");
    }
    // Checks the model itself: 4294968000 minus 2^32 (4294967296) is 704.
    EXPECT_EQ(model(4294968000), 704);
}
