/*
 * Implements the cross-feedback delay client. The constructor builds the two echo lines, two wave
 * shapers and a high-pass/low-pass pair per channel, then binds the lines to their parameters.
 * prepare passes the sample rate to the lines and filters, and marks the client ready only if that
 * binding succeeded. Each processFrames call first pushes the current parameter values into the
 * lines, shapers and filters, then picks one of sixteen instantiations of runFrames from the
 * channel layout, the drive state and the filter form. runFrames works on local copies of the
 * lines' cursors and the filter cores, and writes them back at the end of the block; outputs it
 * does not write are zeroed.
 */
#include "tarrowin/main.h"

#include "tarrowin/gui.h"

#include "plugkit/client/params.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tarrowin {

using plugkit::BoolParameter;
using plugkit::IntegerParameter;
using plugkit::LinearFloatParameter;
using plugkit::LogFloatParameter;
using plugkit::Parameter;
using plugkit::ParameterKind;

namespace {

// An input sample that is not finite counts as silence: it would otherwise
// stay in the filters and the lines for good. (One compare and a select.)
inline float finiteOrSilence(float x)
{
    // A NaN fails the comparison and an infinity exceeds the largest float, so both give 0.0f;
    // every finite value, however large, passes through unchanged.
    return std::fabs(x) <= std::numeric_limits<float>::max() ? x : 0.0f;
}

// Returns the parameter cast to P only when it is non-null and reports the given kind, otherwise
// null; a null here makes the line's bindParameters refuse, so bindLines returns false.
template <class P>
P* parameterOfKind(Parameter* parameter, ParameterKind kind)
{
    return parameter && parameter->kind() == kind ? static_cast<P*>(parameter) : nullptr;
}

} // namespace

Tarrowin::Tarrowin()
{
    buildFromHooks();
    leftDelay_ = plugkit::createObject<TarrowinDelay>();
    rightDelay_ = plugkit::createObject<TarrowinDelay>();
    // A reset sets storage aside for the longest delay the knobs reach, so
    // turning a delay knob never allocates on the audio thread.
    leftDelay_->reserveMs(parameter(delayLeftParameter)->asFloat()->maxValue());
    rightDelay_->reserveMs(parameter(delayRightParameter)->asFloat()->maxValue());
    leftShaper_ = plugkit::createObject<WaveShaper>(4, true);
    rightShaper_ = plugkit::createObject<WaveShaper>(4, true);
    // Index 0 of each filter list serves the left channel and index 1 the right; runFrames and
    // processFrames rely on this append order.
    highPassFilters_.append(plugkit::createObject<dspkit::LinkwitzRileyHP<float>>());
    lowPassFilters_.append(plugkit::createObject<dspkit::LinkwitzRileyLP<float>>());
    highPassFilters_.append(plugkit::createObject<dspkit::LinkwitzRileyHP<float>>());
    lowPassFilters_.append(plugkit::createObject<dspkit::LinkwitzRileyLP<float>>());

    driveParameter_ = parameter(driveParameter)->asFloat();
    highpassParameter_ = parameter(highpassParameter)->asFloat();
    lowpassParameter_ = parameter(lowpassParameter)->asFloat();
    gainParameter_ = parameter(gainParameter)->asFloat();
    // The audio thread dereferences these four pointers without checks, so a null result from any
    // lookup stops construction here.
    if (!driveParameter_ || !highpassParameter_ || !lowpassParameter_ || !gainParameter_)
        plugkit::fatalError("parameter table");
    // The lines register as their parameters' listeners here, on the thread
    // that creates the client: registering waits for a notification running
    // on another thread, which the audio thread (where resets run) must never
    // do.
    linesBound_ = bindLines();
}

Tarrowin::~Tarrowin()
{
    // The lines leave their parameters here, before the client's own
    // destructor destroys the parameters.
    plugkit::destroyObject(leftDelay_);
    plugkit::destroyObject(rightDelay_);
    plugkit::destroyObject(leftShaper_);
    plugkit::destroyObject(rightShaper_);
    for (auto* filter : highPassFilters_)
        plugkit::destroyObject(filter);
    for (auto* filter : lowPassFilters_)
        plugkit::destroyObject(filter);
    highPassFilters_.release();
    lowPassFilters_.release();
}

// Fills the product's identity and host flags; each four-character code is copied as exactly four
// bytes, with no terminator written.
plugkit::ProductDescription Tarrowin::makeDescription()
{
    plugkit::ProductDescription d;
    d.vendorName = "Korvelle";
    std::memcpy(d.vendorCode, "Qvmx", 4);
    d.supportEmail = "support@korvelle.com";
    d.productName = "Tarrowin II";
    d.homePage = "https://www.korvelle.com/tarrowin";
    std::memcpy(d.productCode, "TrWn", 4);
    d.versionMajor = 2;
    d.versionMinor = 7;
    d.versionPatch = 7;
    d.hasEditor = true;
    d.isSynth = false;
    d.receivesMidi = false;
    d.fourthFlag = 0;
    d.category = plugkit::productCategoryDelay;
    d.vstBundleIdentifier = "com.kvlaudiotarrowin.vst.Tarrowin-II";
    d.auBundleIdentifier = "com.kvlaudiotarrowin.audiounit.Tarrowin-II";
    d.aaxBundleIdentifier = "com.kvlaudiotarrowin.aax.Tarrowin-II";
    return d;
}

// The four supported layouts, none with more than two channels per side; processFrames covers them
// by duplicating a mono input or averaging into a mono output.
plugkit::Vec<plugkit::ChannelLayout> Tarrowin::makeChannelLayouts()
{
    plugkit::Vec<plugkit::ChannelLayout> layouts;
    layouts.append({1, 1});
    layouts.append({1, 2});
    layouts.append({2, 1});
    layouts.append({2, 2});
    return layouts;
}

// The parameters are appended in the order of their enum indexes, 0 to 13. Among the defaults,
// left note 3 stands for (3 + 1) / 16, a quarter note. Sync Left starts on and Sync Right off, the
// filters start fully open at 20 Hz and 22000 Hz, and drive and gain start at 0%, which gives a
// gain factor of 1.
plugkit::Vec<Parameter*> Tarrowin::makeParameters()
{
    using plugkit::createObject;
    plugkit::Vec<Parameter*> p;
    p.append(createObject<LinearFloatParameter>(delayLeftParameter, "Delay L", "", 0.0f, 2000.0f, 1000.0f));
    p.append(createObject<IntegerParameter>(noteLeftParameter, "Note L", " ", 0, 15, 3));
    p.append(createObject<LinearFloatParameter>(feedbackLeftParameter, "FB L", "%", 0.0f, 100.0f, 30.0f));
    p.append(createObject<LinearFloatParameter>(mixLeftParameter, "Mix L", "%", 0.0f, 100.0f, 50.0f));
    p.append(createObject<LinearFloatParameter>(delayRightParameter, "Delay R", "", 0.0f, 2000.0f, 500.0f));
    p.append(createObject<IntegerParameter>(noteRightParameter, "Note R", " ", 0, 15, 5));
    p.append(createObject<LinearFloatParameter>(feedbackRightParameter, "FB R", "%", 0.0f, 100.0f, 30.0f));
    p.append(createObject<LinearFloatParameter>(mixRightParameter, "Mix R", "%", 0.0f, 100.0f, 50.0f));
    p.append(createObject<BoolParameter>(syncLeftParameter, "Sync Left", "", true));
    p.append(createObject<BoolParameter>(syncRightParameter, "Sync Right", "", false));
    p.append(createObject<LogFloatParameter>(highpassParameter, "Highpass", "Hz", 20.0f, 5000.0f, 20.0f));
    p.append(createObject<LogFloatParameter>(lowpassParameter, "Lowpass", "Hz", 1000.0f, 22000.0f, 22000.0f));
    p.append(createObject<LinearFloatParameter>(driveParameter, "Drive", "%", 0.0f, 100.0f, 0.0f));
    p.append(createObject<LinearFloatParameter>(gainParameter, "Gain", "%", 0.0f, 100.0f, 0.0f));
    return p;
}

plugkit::IGraphics* Tarrowin::makeEditor()
{
    return plugkit::createObject<TarrowinGUI>(this);
}

// The rate is checked both as a double and after the cast, since a finite double beyond float
// range becomes infinite; the negated >= also rejects NaN. A refused rate leaves sampleRate_, the
// filters and prepared_ untouched.
void Tarrowin::prepare(double sampleRate, int32_t maxFrames, int32_t inputs, int32_t outputs)
{
    const float rate = float(sampleRate);
    if (!std::isfinite(sampleRate) || !std::isfinite(rate) || !(rate >= dspkit::DigitalDelay<float>::minSampleRate) ||
        rate > dspkit::DigitalDelay<float>::maxSampleRate)
        return;

    sampleRate_ = rate;
    highPassFilters_[0]->setSampleRate(rate);
    lowPassFilters_[0]->setSampleRate(rate);
    highPassFilters_[1]->setSampleRate(rate);
    lowPassFilters_[1]->setSampleRate(rate);

    leftDelay_->setSampleRate(rate);
    rightDelay_->setSampleRate(rate);
    // runFrames writes the other line's tap into each cursor's external field before stepping it;
    // this switch makes the lines take their feedback from that field.
    leftDelay_->useExternalFeedback(true);
    rightDelay_->useExternalFeedback(true);
    // A client whose lines failed to bind stays unprepared, so processFrames only writes silence.
    prepared_ = linesBound_;
}

// The && stops at the left line: if its binding fails, the right line is not bound at all.
bool Tarrowin::bindLines()
{
    return leftDelay_->bindParameters(
               parameterOfKind<LinearFloatParameter>(parameter(delayLeftParameter), ParameterKind::linearFloat),
               parameterOfKind<LinearFloatParameter>(parameter(feedbackLeftParameter), ParameterKind::linearFloat),
               parameterOfKind<LinearFloatParameter>(parameter(mixLeftParameter), ParameterKind::linearFloat),
               parameterOfKind<IntegerParameter>(parameter(noteLeftParameter), ParameterKind::integer),
               parameterOfKind<BoolParameter>(parameter(syncLeftParameter), ParameterKind::boolean)) &&
           rightDelay_->bindParameters(
               parameterOfKind<LinearFloatParameter>(parameter(delayRightParameter), ParameterKind::linearFloat),
               parameterOfKind<LinearFloatParameter>(parameter(feedbackRightParameter), ParameterKind::linearFloat),
               parameterOfKind<LinearFloatParameter>(parameter(mixRightParameter), ParameterKind::linearFloat),
               parameterOfKind<IntegerParameter>(parameter(noteRightParameter), ParameterKind::integer),
               parameterOfKind<BoolParameter>(parameter(syncLeftParameter), ParameterKind::boolean));
}

// The value is read without the parameter's lock. A NaN, infinite, zero or negative value falls
// back to the parameter's default, e.g. 20 Hz for the high-pass.
float Tarrowin::cutoffFrom(plugkit::FloatParameter* parameter)
{
    float hz = float(parameter->valueUnlocked());
    if (!std::isfinite(hz) || !(hz > 0.0f))
        hz = float(parameter->defaultValue());
    return hz;
}

// Cursors and filter cores are copied into locals so the per-sample loop works on plain values.
// The four template flags remove the layout, drive and filter-form branches from the loop.
template <bool monoIn, bool monoOut, bool drive, bool plainFilters>
void Tarrowin::runFrames(const float* inL, const float* inR, float* outL, float* outR, int32_t frames, float gain)
{
    dspkit::DelayCursor<float> left = leftDelay_->cursor();
    dspkit::DelayCursor<float> right = rightDelay_->cursor();
    dspkit::BiQuadCore<float> highL = highPassFilters_[0]->core();
    dspkit::BiQuadCore<float> lowL = lowPassFilters_[0]->core();
    dspkit::BiQuadCore<float> highR = highPassFilters_[1]->core();
    dspkit::BiQuadCore<float> lowR = lowPassFilters_[1]->core();
    const WaveShaper& shapeL = *leftShaper_;
    const WaveShaper& shapeR = *rightShaper_;

    for (int32_t i = 0; i < frames; ++i) {
        const float xL = finiteOrSilence(inL[i]);
        // With one input, the left sample feeds both lines.
        const float xR = monoIn ? xL : finiteOrSilence(inR[i]);
        // Both taps before either line moves.
        const float tapR = right.tap();
        const float tapL = left.tap();
        float sL = xL;
        float sR = xR;
        if (drive) {
            sR = shapeR.shape(xR);
            sL = shapeL.shape(xL);
        }
        float fR, fL;
        if (plainFilters) {
            fR = lowR.processPlainSections(highR.processPlainSections(sR));
            fL = lowL.processPlainSections(highL.processPlainSections(sL));
        } else {
            fR = lowR.process(highR.process(sR));
            fL = lowL.process(highL.process(sL));
        }
        // Each line's external input is the other line's tap, taken before this frame's steps, so
        // an echo on the left returns on the right and back again.
        left.external = tapR;
        right.external = tapL;
        // step gets the dry input for the mix and the shaped, filtered signal for the line.
        const float yL = left.step(xL, fL);
        const float yR = right.step(xR, fR);
        if (monoOut) {
            // One output carries the mean of both lines, e.g. yL = 0.4, yR = 0.2 and gain 1 give
            // 0.3.
            outL[i] = (yL + yR) * 0.5f * gain;
        } else {
            outL[i] = yL * gain;
            outR[i] = yR * gain;
        }
    }

    // Without these write-backs the block's progress in the lines and the filter memories would be
    // discarded, and the next block would start again from the old state.
    leftDelay_->advanceTo(left);
    rightDelay_->advanceTo(right);
    highPassFilters_[0]->keepState(highL);
    lowPassFilters_[0]->keepState(lowL);
    highPassFilters_[1]->keepState(highR);
    lowPassFilters_[1]->keepState(lowR);
}

// Turns the two runtime flags into compile-time ones; combined with the four layout choices in
// processFrames, this yields sixteen instantiations of runFrames.
template <bool monoIn, bool monoOut>
void Tarrowin::runFramesFor(const float* inL, const float* inR, float* outL, float* outR, int32_t frames, float gain,
                            bool drive, bool plainFilters)
{
    if (drive) {
        if (plainFilters)
            runFrames<monoIn, monoOut, true, true>(inL, inR, outL, outR, frames, gain);
        else
            runFrames<monoIn, monoOut, true, false>(inL, inR, outL, outR, frames, gain);
    } else {
        if (plainFilters)
            runFrames<monoIn, monoOut, false, true>(inL, inR, outL, outR, frames, gain);
        else
            runFrames<monoIn, monoOut, false, false>(inL, inR, outL, outR, frames, gain);
    }
}

void Tarrowin::processFrames(float* const* inputs, int32_t inputCount, float* const* outputs, int32_t outputCount,
                             int32_t frames, plugkit::TransportInfo transport)
{
    // Negative counts or a null array count as no channels, so the loops below never index a null
    // array.
    if (!outputs || outputCount < 0)
        outputCount = 0;
    if (!inputs || inputCount < 0)
        inputCount = 0;
    if (frames < 0)
        frames = 0;
    // Only the first two channels are used. One null pointer among them makes the whole side count
    // as absent, which leaves every output to the zeroing loop.
    int32_t usedIn = inputCount < 2 ? inputCount : 2;
    for (int32_t c = 0; c < usedIn; ++c)
        if (!inputs[c])
            usedIn = 0;
    int32_t usedOut = outputCount < 2 ? outputCount : 2;
    for (int32_t c = 0; c < usedOut; ++c)
        if (!outputs[c])
            usedOut = 0;

    int32_t written = 0;
    // Parameters are applied even for an empty block, so a zero-frame call still updates the
    // lines, shapers and filters.
    if (prepared_) {
        leftDelay_->updateFromParameters(transport);
        rightDelay_->updateFromParameters(transport);

        const float drive = float(driveParameter_->valueUnlocked());
        // The percentage is scaled to 0 to 1, e.g. 50% gives 0.5.
        leftShaper_->setDrive(drive / 100.0f);
        rightShaper_->setDrive(drive / 100.0f);
        // Run the shapers only for a drive they see as positive: a tiny
        // percentage can reach them as 0, where their curve is 0 / 0.
        const bool driveOn = leftShaper_->isActive() && rightShaper_->isActive();

        const float highHz = cutoffFrom(highpassParameter_);
        const float lowHz = cutoffFrom(lowpassParameter_);
        highPassFilters_[0]->setCutoff(highHz);
        lowPassFilters_[0]->setCutoff(lowHz);
        highPassFilters_[1]->setCutoff(highHz);
        lowPassFilters_[1]->setCutoff(lowHz);

        // Gain maps 0% to 1.0, 50% to 2.0 and 100% to 3.0.
        const float gain = float(gainParameter_->valueUnlocked()) / 50.0f + 1.0f;

        if (usedIn > 0 && usedOut > 0 && frames > 0) {
            const float* inL = inputs[0];
            // A mono input reuses the left buffer, and a mono output's outR equals outL; the
            // monoIn and monoOut paths read and write only the left pointers.
            const float* inR = usedIn == 2 ? inputs[1] : inputs[0];
            float* outL = outputs[0];
            float* outR = usedOut == 2 ? outputs[1] : outputs[0];
            // The filters always run as their plain sections here; the general
            // path stays for correctness.
            const bool plain =
                highPassFilters_[0]->core().isPlainSections() && lowPassFilters_[0]->core().isPlainSections() &&
                highPassFilters_[1]->core().isPlainSections() && lowPassFilters_[1]->core().isPlainSections();
            // Two inputs and one output take monoIn false and monoOut true; one input and two
            // outputs take monoIn true and monoOut false.
            if (usedIn == 2 && usedOut == 2)
                runFramesFor<false, false>(inL, inR, outL, outR, frames, gain, driveOn, plain);
            else if (usedIn == 2)
                runFramesFor<false, true>(inL, inR, outL, outR, frames, gain, driveOn, plain);
            else if (usedOut == 2)
                runFramesFor<true, false>(inL, inR, outL, outR, frames, gain, driveOn, plain);
            else
                runFramesFor<true, true>(inL, inR, outL, outR, frames, gain, driveOn, plain);
            // The zeroing loop skips processed outputs. written stays 0 when the client is
            // unprepared, the block is empty or a channel pointer is null.
            written = usedOut;
        }
    }

    // Zeroes every non-null output from written on, including channels past the second. frames is
    // non-negative here, so the size_t cast does not wrap.
    for (int32_t c = written; c < outputCount; ++c)
        if (outputs[c])
            std::memset(outputs[c], 0, size_t(frames) * sizeof(float));

    // The audio thread borrows the editor for a moment and gives it back.
    if (tryBorrowEditor())
        giveBackEditor();
}

} // namespace tarrowin
