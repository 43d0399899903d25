#pragma once
#include "dspkit/filter/highpass.h"
#include "dspkit/filter/lowpass.h"
#include "plugkit/client/client.h"
#include "plugkit/core/memory.h"
#include "tarrowin/tarrowindelay.h"
#include "tarrowin/waveshaper.h"

#include <limits>

namespace tarrowin {

// Host parameter numbers.
enum TarrowinParameterIndex : int32_t {
    delayLeftParameter = 0,
    noteLeftParameter = 1,
    feedbackLeftParameter = 2,
    mixLeftParameter = 3,
    delayRightParameter = 4,
    noteRightParameter = 5,
    feedbackRightParameter = 6,
    mixRightParameter = 7,
    syncLeftParameter = 8,
    syncRightParameter = 9,
    highpassParameter = 10,
    lowpassParameter = 11,
    driveParameter = 12,
    gainParameter = 13,
    tarrowinParameterCount = 14,
};

// The product: a stereo cross-feedback delay. Each input passes an optional
// drive stage, a high-pass and a low-pass filter on its way into its delay
// line; each line is fed back from the other line's delayed signal, so echoes
// alternate between the channels; each output mixes the raw input with its
// line and applies the output gain.
//
// Layouts 1->1, 1->2, 2->1 and 2->2: one input feeds both lines, one output
// carries the mean of the two lines' outputs. Outputs beyond the second are
// zeroed.
class Tarrowin : public plugkit::Client {
public:
    static constexpr int32_t blockFrames = 128;

    Tarrowin();
    ~Tarrowin() override;

    plugkit::IGraphics* makeEditor() override;
    // A sample rate that is not finite, below 1 Hz or above the lines'
    // maximum is refused: the previous state stays (silence before a first
    // good reset).
    void prepare(double sampleRate, int32_t maxFrames, int32_t inputs, int32_t outputs) override;
    int32_t latencyFrames(double sampleRate) override { return 0; }
    float tailSeconds() override { return 0.8f; }
    int32_t maxBlockFrames() override { return blockFrames; }
    void processFrames(float* const* inputs, int32_t inputCount, float* const* outputs, int32_t outputCount,
                       int32_t frames, plugkit::TransportInfo transport) override;
    plugkit::Vec<plugkit::Parameter*> makeParameters() override;
    plugkit::ProductDescription makeDescription() override;
    plugkit::Vec<plugkit::ChannelLayout> makeChannelLayouts() override;

    // Observers.
    float sampleRate() const { return sampleRate_; }
    bool isPrepared() const { return prepared_; }
    const TarrowinDelay& leftDelay() const { return *leftDelay_; }
    const TarrowinDelay& rightDelay() const { return *rightDelay_; }
    const WaveShaper& leftShaper() const { return *leftShaper_; }
    const dspkit::LinkwitzRileyHP<float>& highPass(int32_t channel) const { return *highPassFilters_[size_t(channel)]; }
    const dspkit::LinkwitzRileyLP<float>& lowPass(int32_t channel) const { return *lowPassFilters_[size_t(channel)]; }

private:
    template <bool monoIn, bool monoOut, bool drive, bool plainFilters>
    void runFrames(const float* inL, const float* inR, float* outL, float* outR, int32_t frames, float gain);
    template <bool monoIn, bool monoOut>
    void runFramesFor(const float* inL, const float* inR, float* outL, float* outR, int32_t frames, float gain,
                      bool drive, bool plainFilters);
    float cutoffFrom(plugkit::FloatParameter* parameter);
    // Binds each line to its five parameters (and registers it as their
    // listener); false when the parameter table does not have their kinds.
    bool bindLines();

    float sampleRate_ = std::numeric_limits<float>::quiet_NaN();
    TarrowinDelay* leftDelay_ = nullptr;
    TarrowinDelay* rightDelay_ = nullptr;
    WaveShaper* leftShaper_ = nullptr;
    WaveShaper* rightShaper_ = nullptr;
    plugkit::Vec<dspkit::LinkwitzRileyHP<float>*> highPassFilters_{1};
    plugkit::Vec<dspkit::LinkwitzRileyLP<float>*> lowPassFilters_{1};
    // Read with relaxed loads on the audio thread, without their locks.
    plugkit::FloatParameter* driveParameter_ = nullptr;
    plugkit::FloatParameter* highpassParameter_ = nullptr;
    plugkit::FloatParameter* lowpassParameter_ = nullptr;
    plugkit::FloatParameter* gainParameter_ = nullptr;
    bool linesBound_ = false;
    bool prepared_ = false;
};

} // namespace tarrowin
