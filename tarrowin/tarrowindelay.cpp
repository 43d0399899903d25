/*
 * Connects an echo line to its five parameters and turns their values into delay time, feedback
 * and mix once per block. Binding registers the line as a listener on each parameter, and the
 * destructor unregisters from the ones that were bound. Listener calls only raise a pending flag.
 * updateFromParameters clears that flag, replaces an unusable tempo, derives the delay time, and
 * empties the line whenever the time changes.
 */
#include "tarrowin/tarrowindelay.h"

#include <cmath>

namespace tarrowin {

TarrowinDelay::~TarrowinDelay()
{
    // A line that was never bound (a client destroyed before its first
    // reset) has nothing to leave.
    if (delayParameter_)
        delayParameter_->unregisterListener(this);
    if (feedbackParameter_)
        feedbackParameter_->unregisterListener(this);
    if (mixParameter_)
        mixParameter_->unregisterListener(this);
    if (noteParameter_)
        noteParameter_->unregisterListener(this);
    if (syncParameter_)
        syncParameter_->unregisterListener(this);
}

// Re-binding the same parameter returns at once, so there is no second registration, and a
// replaced parameter is unregistered first. bindParameters has already refused nulls, so slot is
// non-null at the register call.
template <class P>
void TarrowinDelay::rebind(P*& slot, P* parameter)
{
    if (slot == parameter)
        return;
    if (slot)
        slot->unregisterListener(this);
    slot = parameter;
    slot->registerListener(this);
}

bool TarrowinDelay::bindParameters(plugkit::LinearFloatParameter* delay, plugkit::LinearFloatParameter* feedback,
                                   plugkit::LinearFloatParameter* mix, plugkit::IntegerParameter* note,
                                   plugkit::BoolParameter* sync)
{
    if (!delay || !feedback || !mix || !note || !sync)
        return false;
    rebind(delayParameter_, delay);
    rebind(feedbackParameter_, feedback);
    rebind(mixParameter_, mix);
    rebind(noteParameter_, note);
    rebind(syncParameter_, sync);
    return true;
}

void TarrowinDelay::updateFromParameters(const plugkit::TransportInfo& transport)
{
    if (!isBound())
        return;
    // The flag is cleared before the reads, so a change that lands during them stays marked for
    // the next block.
    changePending_.store(false, std::memory_order_release);
    transport_ = transport;
    if (!std::isfinite(transport_.tempo) || !(transport_.tempo > 0.0))
        transport_.tempo = defaultTempo;

    const int32_t note = noteParameter_->value();
    noteFactor_ = (float(note) + 1.0f) * 0.0625f;
    const bool sync = syncParameter_->value();
    float ms;
    // Example: tempo 120 and note 3 give a factor of 0.25 and (1 / 120) × 0.25 × 60000 × 4 = 500
    // ms.
    if (sync)
        ms = ((1.0f / float(transport_.tempo)) * noteFactor_) * 60000.0f * 4.0f;
    else
        ms = float(delayParameter_->value());
    if (ms > maxDelayMs)
        ms = maxDelayMs; // also a tempo too small for float32 (1 / 0)
    if (!(ms >= 0.0f))
        ms = 0.0f;

    const float fb = float(feedbackParameter_->normalizedValue());
    const float mix = float(mixParameter_->normalizedValue());
    setDelayMs(ms);
    setFeedback(fb);
    setMix(mix);

    // previousDelayMs_ starts as NaN, which compares unequal to everything, so the first update
    // clears the line whatever the time.
    if (!(ms == previousDelayMs_))
        clearLine(); // allocates first when the line had to grow
    previousDelayMs_ = ms;
}

void TarrowinDelay::parameterChanged(plugkit::Parameter*)
{
    changePending_.store(true, std::memory_order_release);
}

} // namespace tarrowin
