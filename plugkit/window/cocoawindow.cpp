/*
 * Wraps a window or view handed over as raw Objective-C objects, sending it messages through
 * platformlib. The topLevel flag picks the branch in the destructor, pumpOneMessage and
 * nativeHandle, while the timer is stopped on both branches.
 */
#include "plugkit/window/cocoawindow.h"

#include <cmath>

#include "platformlib/cocoa/cocoa.h"

namespace plugkit {

using platformlib::sendClassMessage;
using platformlib::sendMessage;

CocoaWindow::CocoaWindow(void* nsWindow, void* nsApplication, void* nsView, void* timer, bool topLevel)
    : nsWindow_(nsWindow), nsApplication_(nsApplication), nsView_(nsView), timer_(timer), topLevel_(topLevel ? 1 : 0)
{}

CocoaWindow::~CocoaWindow()
{
    if (topLevel_) {
        stopTimer();
        nsWindow_ = nullptr;
        return;
    }
    terminated_ = 1;
    stopTimer();
    if (nsView_ != nullptr) {
        sendMessage<void>(nsView_, "removeFromSuperview");
        sendMessage<void>(nsView_, "release");
    }
    nsView_ = nullptr;
    nsWindow_ = nullptr;
    nsApplication_ = nullptr;
}

void CocoaWindow::stopTimer()
{
    // Clearing timer_ after invalidating keeps a second call from messaging an invalidated timer.
    if (timer_ != nullptr) {
        sendMessage<void>(timer_, "invalidate");
        timer_ = nullptr;
    }
}

void CocoaWindow::pumpOneMessage()
{
    if (!topLevel_ || nsWindow_ == nullptr)
        return;
    // The all-ones mask matches every event type.
    void* event = sendMessage(nsWindow_, "nextEventMatchingMask:", ~uintptr_t(0));
    sendMessage<void>(nsApplication_, "sendEvent:", event);
}

int64_t wrappedMilliseconds(double seconds)
{
    // Example: -1.5 s gives -1500 ms, fmod keeps -1500, and adding 2^32 returns 4294965796.
    const double milliseconds = std::trunc(seconds * 1000.0);
    if (std::isnan(milliseconds))
        return 0;
    // fmod is exact; an infinity has no remainder and counts as 0.
    double wrapped = std::isinf(milliseconds) ? 0.0 : std::fmod(milliseconds, 4294967296.0);
    if (wrapped < 0.0)
        wrapped += 4294967296.0;
    return int64_t(wrapped);
}

int64_t CocoaWindow::clockMilliseconds()
{
    return wrappedMilliseconds(sendClassMessage<double>("NSDate", "timeIntervalSinceReferenceDate"));
}

void* CocoaWindow::nativeHandle()
{
    // The content view is asked for on each call rather than stored.
    if (topLevel_)
        return nsWindow_ != nullptr ? sendMessage(nsWindow_, "contentView") : nullptr;
    return nsView_;
}

} // namespace plugkit
