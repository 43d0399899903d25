#pragma once
#include "dspkit/effect/digitaldelay.h"
#include "plugkit/client/client.h"
#include "plugkit/client/params.h"

#include <atomic>
#include <limits>

namespace tarrowin {

// One of the product's two echo lines: a delay line driven by five parameters
// (delay time, feedback, mix, note length, sync) and the host's tempo.
//
// Only the audio thread touches the line. Its parameters are re-read at the
// start of every block (updateFromParameters); a listener call, which comes on
// whichever thread changed a parameter, only marks the change, and the next
// block applies it.
class TarrowinDelay : public dspkit::DigitalDelay<float>, public plugkit::IParameterListener {
public:
    // The tempo used when the host's is not finite or not positive.
    static constexpr double defaultTempo = 120.0;
    // The longest delay a line is ever asked for: the longest synced note (a
    // whole note) at 20 beats per minute, the lowest tempo taken as sane. Any
    // longer time (a synced note at a slower tempo) is cut to it, so a line
    // never grows past rate x 12 s + 1 samples.
    static constexpr float maxDelayMs = 12000.0f;

    TarrowinDelay() = default;
    // Unregisters from the parameters it was bound to, if any.
    ~TarrowinDelay() override;

    // Binds the five parameters and registers this line as their listener;
    // binding the same parameter again does not register twice, and a
    // parameter that is replaced is left. Null parameters are refused (false,
    // nothing changed).
    bool bindParameters(plugkit::LinearFloatParameter* delay, plugkit::LinearFloatParameter* feedback,
                        plugkit::LinearFloatParameter* mix, plugkit::IntegerParameter* note,
                        plugkit::BoolParameter* sync);
    bool isBound() const { return delayParameter_ != nullptr; }

    // Audio thread: delay time (from the delay parameter, or the note at the
    // tempo when sync is on), feedback and mix from the parameters; a delay time
    // that differs from the one applied last empties the line. Does nothing
    // while unbound.
    void updateFromParameters(const plugkit::TransportInfo& transport);

    void parameterChanged(plugkit::Parameter* parameter) override;
    void parameterEditBegan(plugkit::Parameter* parameter) override {}
    void parameterEditEnded(plugkit::Parameter* parameter) override {}

    // True from a listener call until the next updateFromParameters.
    bool changePending() const { return changePending_.load(std::memory_order_acquire); }
    const plugkit::TransportInfo& transport() const { return transport_; }
    float noteFactor() const { return noteFactor_; }
    float previousDelayMs() const { return previousDelayMs_; }

private:
    template <class P>
    void rebind(P*& slot, P* parameter);

    plugkit::LinearFloatParameter* delayParameter_ = nullptr;
    plugkit::LinearFloatParameter* feedbackParameter_ = nullptr;
    plugkit::LinearFloatParameter* mixParameter_ = nullptr;
    plugkit::IntegerParameter* noteParameter_ = nullptr;
    plugkit::BoolParameter* syncParameter_ = nullptr;
    plugkit::TransportInfo transport_{};
    float noteFactor_ = std::numeric_limits<float>::quiet_NaN();
    float previousDelayMs_ = std::numeric_limits<float>::quiet_NaN();
    std::atomic<bool> changePending_{false};
};

} // namespace tarrowin
