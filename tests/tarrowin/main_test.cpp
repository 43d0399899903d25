/*
 * Checks the Tarrowin delay client against an independent float32 model of its per-frame
 * processing, and requires bit-identical output across sample rates, settings, channel layouts and
 * parameter moves made between blocks. compareWithModel drives both sides block by block with the
 * same settings and host tempo, and applies each scheduled Change before the block it names. The
 * other tests cover the product description, the parameter table and factory preset, listener
 * registration, and how reset handles bad sample rates. They also bound output and line size under
 * extreme tempo, cutoff automation, non-finite input and flushed denormals.
 */
#include "tarrowin/main.h"

#include "plugkit/client/params.h"
#include "plugkit/client/preset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <xmmintrin.h>
#endif

using tarrowin::Tarrowin;
using tarrowin::TarrowinDelay;

namespace {

// ---------------------------------------------------------------------------
// An independent float32 model of the product's block processing, written from
// its formulas: filters, shaper, lines and the per-frame order.

struct Settings {
    // Defaults follow the parameter table's defaults. Delays are in milliseconds; feedback, mix,
    // drive and gain are in percent; the filter cutoffs are in hertz.
    double delayL = 1000, delayR = 500;
    // Note values run 0..15 and pick (note + 1) sixteenths of a whole note when sync is on.
    int32_t noteL = 3, noteR = 5;
    double feedbackL = 30, feedbackR = 30;
    double mixL = 50, mixR = 50;
    // The model's sync sets the timing of both lines. syncRight is sent to the client, but the
    // model never reads it.
    bool sync = true;
    bool syncRight = false;
    double highpass = 20, lowpass = 22000;
    double drive = 0, gain = 0;
    // Beats per minute. The tempo reaches the client through the host transport, not as a
    // parameter.
    double tempo = 120;
};

// A second-order Linkwitz-Riley filter is the square of a first-order
// bilinear section g (1 +/- z^-1) / (1 - p z^-1); the product runs it as two
// such sections in a row, each with its own input and output memory.
struct ModelFilter {
    // Picks the (1 + z^-1) low-pass numerator or the (1 - z^-1) high-pass one.
    bool lowPass;
    float rate = 0;
    // Starts as NaN so the first setCutoff never matches it and always designs. Until then,
    // setRate's design call leaves g and p as NaN.
    float cutoff = std::numeric_limits<float>::quiet_NaN();
    float g = 0, p = 0;
    // in1 is the last input and out1 the last output. mid1 is the last output of the first
    // section, which is also the second section's last input.
    float in1 = 0, mid1 = 0, out1 = 0;

    void design()
    {
        // Clamps the cutoff just below half the rate so wc / rate stays under pi/2 and tan stays
        // finite and positive. At 44 kHz a 22000 Hz cutoff becomes 21995.6 Hz.
        float fc = cutoff;
        if (fc > rate * 0.4999f)
            fc = rate * 0.4999f;
        const float wc = fc * 3.1415927f;
        // Prewarped bilinear constant k = pi fc / tan(pi fc / rate). At fc = rate / 4, tan is 1
        // and k = wc, so the low-pass g is 0.5 and p is 0.
        const float k = wc / std::tan(wc / rate);
        // With these values the low-pass section has gain 1 at DC, since 2g / (1 - p) = 1. The
        // high-pass section has gain 1 at half the rate, since 2g / (1 + p) = 1.
        g = lowPass ? wc / (k + wc) : k / (k + wc);
        p = (k - wc) / (k + wc);
    }
    void setRate(float r)
    {
        rate = r;
        design();
        // Clears the memories, so a rate change starts both sections from silence.
        in1 = mid1 = out1 = 0;
    }
    void setCutoff(float hz)
    {
        // Redesigns only when the cutoff actually changes, so calling setCutoff every block with
        // the same value costs nothing.
        if (hz == cutoff)
            return;
        cutoff = hz;
        design();
    }
    float run(float x)
    {
        // h is the coefficient on the previous input: +g for low-pass, -g for high-pass.
        const float h = lowPass ? g : -g;
        // First section, driven by x.
        const float mid = g * x + (h * in1 + p * mid1);
        // Second section, driven by mid, with mid1 as its previous input.
        const float y = g * mid + (h * mid1 + p * out1);
        // For finite x the added term is a zero, so out has y's value.
        const float out = x * 0.0f + y;
        // Memory updates only after both sections ran, so each section used the previous frame's
        // values.
        in1 = x;
        mid1 = mid;
        out1 = y;
        return out;
    }
};

// Applies the normalized curve s(v) = atan(v drive) / atan(drive) four times; this curve maps 1 to
// 1 and -1 to -1. Because atan is odd, the alternating signs cancel: -s(x), then -s(s(x)), then
// s(s(s(x))), ending with s(s(s(s(x)))).
float modelShape(float x, float drive)
{
    for (int i = 0; i < 4; ++i) {
        // Takes the reciprocal of atan(drive) in double and rounds the product back to float.
        const float g = float(double(std::atan(float(x * drive))) * (1.0 / double(std::atan(drive))));
        x = i % 2 == 0 ? -g : g;
    }
    // A NaN result gives 1.0 and anything beyond ±1 is clipped, so the result always lies in [-1,
    // 1].
    if (std::isnan(x))
        return 1.0f;
    if (std::fabs(x) > 1.0f)
        return x > 0 ? 1.0f : -1.0f;
    return x;
}

// Circular delay buffer with linear interpolation. Each written sample is the filtered signal plus
// the other line's tap times this line's own feedback.
struct ModelLine {
    std::vector<float> line;
    size_t write = 0;
    float rate = 0;
    float delay = 0;
    float feedback = 0, mix = 0;
    // Starts as NaN so the first update always clears the buffer.
    float previousMs = std::numeric_limits<float>::quiet_NaN();
    // The other line's tap for the current frame; Model::block sets it before step.
    float external = 0;

    void setRate(float r)
    {
        rate = r;
        // One second of samples plus one slot: 44100 Hz gives 44101, the size the client is
        // expected to report after reset.
        line.assign(size_t(uint32_t(r)) + 1, 0.0f);
        write = 0;
    }
    void update(float ms, float fb, float mixValue)
    {
        // Delay in samples, for example 500 ms at 44100 Hz gives 22050.
        delay = rate / 1000.0f * ms;
        // The buffer only grows, never shrinks, to the whole samples of the delay plus one.
        // Growing discards its contents; 2000 ms at 44100 Hz makes 88201 slots.
        if (delay > float(line.size())) {
            line.assign(size_t(int32_t(delay)) + 1, 0.0f);
        }
        feedback = fb;
        mix = mixValue;
        // Any change of delay time, and the first call, clears the line. The test is written as
        // !(==) so the NaN start counts as a change.
        if (!(ms == previousMs))
            std::fill(line.begin(), line.end(), 0.0f);
        previousMs = ms;
    }
    size_t readIndex() const
    {
        const size_t n = line.size();
        // Read slot is the whole-sample lag behind the write slot, wrapped. With n = 44101, write
        // 100 and delay 22050, the read slot is 22151.
        return (write + n - size_t(int32_t(delay))) % n;
    }
    // Feedback-scaled sample at the read slot, without interpolation. Model::block takes both taps
    // before either line steps, so each tap sees the other line's previous state.
    float tap() const { return feedback * line[readIndex()]; }
    float step(float x, float s)
    {
        const size_t n = line.size();
        const size_t read = readIndex();
        float cur = line[read];
        // A delay under one sample makes the read slot the one about to be overwritten, so the
        // current input stands in for it.
        if (read == write && delay < 1.0f)
            cur = x;
        // Slot one further back, used for the fractional part.
        const float prev = line[(read + n - 1) % n];
        const float frac = delay - float(int32_t(delay));
        // Interpolates toward the older sample. A delay of 0.441 gives cur = x, so y = x + 0.441
        // (prev - x). A delay of exactly zero passes x through.
        const float y = delay == 0.0f ? x : (prev - cur) * frac + cur;
        // Stores the shaped, filtered signal plus the cross-fed tap times this line's feedback. An
        // echo that crosses from left to right is therefore scaled by feedbackL x feedbackR, which
        // is 0.09 at the 30 % defaults.
        line[write] = s + external * feedback;
        const float wet = y * mix;
        // The dry part uses the raw input, not the shaped one. The mix is computed in double and
        // rounded once to float.
        const float out = float(double(x) * (1.0 - double(mix)) + double(wet));
        write = (write + 1) % n;
        return out;
    }
};

// Holds the settings, two filter pairs and two lines. block reads the settings once per call, so a
// change takes effect at the next block boundary.
struct Model {
    Settings s;
    // The initializer sets lowPass: each side has a high-pass section followed by a low-pass one.
    ModelFilter highL{false}, lowL{true}, highR{false}, lowR{true};
    ModelLine left, right;

    explicit Model(float rate)
    {
        highL.setRate(rate);
        lowL.setRate(rate);
        highR.setRate(rate);
        lowR.setRate(rate);
        left.setRate(rate);
        right.setRate(rate);
    }

    // Converts the settings to milliseconds. A tempo that is not finite, or not above zero, counts
    // as 120.
    static float delayMs(bool sync, double tempo, int32_t note, double ms)
    {
        if (!std::isfinite(tempo) || !(tempo > 0))
            tempo = 120;
        if (!sync)
            return float(ms);
        // factor is (note + 1) sixteenths of a whole note. At 120 bpm a whole note is 60000 x 4 /
        // 120 = 2000 ms, so note 3 gives 4/16 of it, 500 ms, and note 5 gives 750 ms.
        const float factor = (float(note) + 1.0f) * 0.0625f;
        float v = ((1.0f / float(tempo)) * factor) * 60000.0f * 4.0f;
        // Capped at 12000 ms. A tempo so small that float(tempo) is 0 makes v infinite, and the
        // cap catches that too.
        return v > 12000.0f ? 12000.0f : v;
    }

    // inL/inR: the line inputs (the same pointer for a mono input); outR null
    // for a mono output.
    void block(const float* inL, const float* inR, float* outL, float* outR, int frames)
    {
        // Both lines use s.sync. Each update may clear or grow its line before any frame of this
        // block.
        left.update(delayMs(s.sync, s.tempo, s.noteL, s.delayL), float(s.feedbackL / 100.0), float(s.mixL / 100.0));
        right.update(delayMs(s.sync, s.tempo, s.noteR, s.delayR), float(s.feedbackR / 100.0), float(s.mixR / 100.0));
        // Drive goes from percent to a fraction, so 50 % becomes 0.5.
        const float drive = float(s.drive) / 100.0f;
        highL.setCutoff(float(s.highpass));
        lowL.setCutoff(float(s.lowpass));
        highR.setCutoff(float(s.highpass));
        lowR.setCutoff(float(s.lowpass));
        // Gain goes from percent to a linear factor: 0 gives 1 and 100 gives exactly 3.
        const float gain = float(s.gain) / 50.0f + 1.0f;
        for (int i = 0; i < frames; ++i) {
            // Samples that are not finite are taken as silence.
            const float xL = std::isfinite(inL[i]) ? inL[i] : 0.0f;
            const float xR = std::isfinite(inR[i]) ? inR[i] : 0.0f;
            // Both taps are read before either step writes this frame.
            const float tapR = right.tap();
            const float tapL = left.tap();
            float sL = xL, sR = xR;
            // Shapes only when drive is positive; at zero, atan(drive) is 0 and the shaper's scale
            // would be infinite.
            if (drive > 0.0f) {
                sR = modelShape(xR, drive);
                sL = modelShape(xL, drive);
            }
            // High-pass, then low-pass, on the possibly shaped input. Only this filtered signal
            // enters the lines.
            const float fR = lowR.run(highR.run(sR));
            const float fL = lowL.run(highL.run(sL));
            // Cross-feed: each line receives the other line's tap.
            left.external = tapR;
            right.external = tapL;
            const float yL = left.step(xL, fL);
            const float yR = right.step(xR, fR);
            if (outR) {
                outL[i] = yL * gain;
                outR[i] = yR * gain;
            } else {
                // A mono output averages both lines before gain is applied.
                outL[i] = (yL + yR) * 0.5f * gain;
            }
        }
    }
};

// ---------------------------------------------------------------------------

void apply(Tarrowin& t, const Settings& s)
{
    using namespace tarrowin;
    // Pushes every parameter through the editor path in plain units. Tempo is not among them;
    // compareWithModel sends it in the transport.
    t.parameter(delayLeftParameter)->asFloat()->setFromEditor(s.delayL);
    t.parameter(delayRightParameter)->asFloat()->setFromEditor(s.delayR);
    t.parameter(noteLeftParameter)->asInteger()->setFromEditor(s.noteL);
    t.parameter(noteRightParameter)->asInteger()->setFromEditor(s.noteR);
    t.parameter(feedbackLeftParameter)->asFloat()->setFromEditor(s.feedbackL);
    t.parameter(feedbackRightParameter)->asFloat()->setFromEditor(s.feedbackR);
    t.parameter(mixLeftParameter)->asFloat()->setFromEditor(s.mixL);
    t.parameter(mixRightParameter)->asFloat()->setFromEditor(s.mixR);
    t.parameter(syncLeftParameter)->asBool()->setFromEditor(s.sync);
    t.parameter(syncRightParameter)->asBool()->setFromEditor(s.syncRight);
    t.parameter(highpassParameter)->asFloat()->setFromEditor(s.highpass);
    t.parameter(lowpassParameter)->asFloat()->setFromEditor(s.lowpass);
    t.parameter(driveParameter)->asFloat()->setFromEditor(s.drive);
    t.parameter(gainParameter)->asFloat()->setFromEditor(s.gain);
}

// Raw bit pattern, so equality tells +0 from -0 and catches NaN, which float == would not.
uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

enum class Signal { impulse, noise };

// An impulse is 1 at frame 0 and zero elsewhere. Noise is uniform in [-1, 1) from a fixed seed, so
// repeated runs and both sides see the same samples.
std::vector<float> makeSignal(Signal kind, size_t frames, uint32_t seed)
{
    std::vector<float> v(frames, 0.0f);
    if (kind == Signal::impulse) {
        v[0] = 1.0f;
        return v;
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (float& x : v)
        x = noise(rng);
    return v;
}

struct Output {
    std::vector<float> left, right;
};

// A change of settings at a block number.
struct Change {
    // Zero-based block index; edit runs before that block is processed.
    int block;
    // Lambdas without captures convert to this function pointer.
    void (*edit)(Settings&);
};

// Runs the client and the model side by side in blocks of blockSize frames and
// requires bit-identical output. clientRun receives the client's output before
// the comparison, so a caller reads a full run also after a failed check.
void compareWithModel(float rate, const Settings& settings, Signal signal, int inputs, int outputs, size_t frames,
                      int blockSize = 128, const std::vector<Change>& changes = {}, Output* clientRun = nullptr)
{
    Tarrowin t;
    Settings s = settings;
    apply(t, s);
    t.resetForHost(rate, blockSize, inputs, outputs);
    Model m(rate);
    m.s = s;

    const std::vector<float> inL = makeSignal(signal, frames, 1);
    // The left input uses seed 1. The right input is silent for an impulse and is different noise,
    // from seed 2, otherwise.
    const std::vector<float> inR =
        signal == Signal::impulse ? std::vector<float>(frames, 0.0f) : makeSignal(signal, frames, 2);
    Output got, want;
    got.left.assign(frames, 0.0f);
    got.right.assign(frames, 0.0f);
    want = got;
    int block = 0;
    // block counts blockSize chunks, so a Change at block 40 with 128-frame blocks lands at frame
    // 5120.
    for (size_t at = 0; at < frames; at += size_t(blockSize), ++block) {
        for (const Change& c : changes)
            if (c.block == block) {
                // Edits accumulate on s, and both sides get the same result before this block
                // runs.
                c.edit(s);
                apply(t, s);
                m.s = s;
            }
        // The last block may be shorter than blockSize.
        const int n = int(std::min(frames - at, size_t(blockSize)));
        float* in[2] = {const_cast<float*>(inL.data() + at), const_cast<float*>(inR.data() + at)};
        float* out[2] = {got.left.data() + at, got.right.data() + at};
        plugkit::TransportInfo transport;
        transport.tempo = s.tempo;
        // Position in frames from the start. The tempo comes from the current settings, so a tempo
        // Change reaches the client through the transport.
        transport.position = int64_t(at);
        t.processFrames(in, inputs, out, outputs, n, transport);
        // With one input the model feeds the left input to both lines, since the client receives
        // only in[0].
        const float* modelR = inputs == 2 ? inR.data() + at : inL.data() + at;
        // A null right output makes the model write the mono average.
        m.block(inL.data() + at, modelR, want.left.data() + at, outputs == 2 ? want.right.data() + at : nullptr, n);
    }
    if (clientRun)
        *clientRun = got;
    // ASSERT_EQ returns from this helper at the first differing frame, and the calling test
    // continues with its next case.
    for (size_t i = 0; i < frames; ++i) {
        ASSERT_EQ(bitsOf(got.left[i]), bitsOf(want.left[i]))
            << "left output, frame " << i << ": " << got.left[i] << " vs " << want.left[i];
        if (outputs == 2) {
            ASSERT_EQ(bitsOf(got.right[i]), bitsOf(want.right[i]))
                << "right output, frame " << i << ": " << got.right[i] << " vs " << want.right[i];
        }
    }
}

// Defaults with sync off, so the lines run at their plain 1000 ms and 500 ms delays.
Settings syncOff()
{
    Settings s;
    s.sync = false;
    return s;
}

} // namespace

// ---------------------------------------------------------------------------

TEST(TarrowinDescription, ProductAndHooks)
{
    // Fixed metadata, channel layouts, block limits, tail time, and zero latency at each listed
    // rate.
    Tarrowin t;
    const plugkit::ProductDescription& d = t.description();
    EXPECT_EQ(d.vendorName, "Korvelle");
    EXPECT_EQ(std::memcmp(d.vendorCode, "Qvmx", 4), 0);
    EXPECT_EQ(d.productName, "Tarrowin II");
    EXPECT_EQ(std::memcmp(d.productCode, "TrWn", 4), 0);
    EXPECT_EQ(d.versionMajor, 2);
    EXPECT_EQ(d.versionMinor, 7);
    EXPECT_EQ(d.versionPatch, 7);
    EXPECT_TRUE(d.hasEditor);
    EXPECT_FALSE(d.isSynth);
    EXPECT_FALSE(d.receivesMidi);
    EXPECT_EQ(d.fourthFlag, 0);
    EXPECT_EQ(d.category, 1);
    EXPECT_EQ(d.vstBundleIdentifier, "com.kvlaudiotarrowin.vst.Tarrowin-II");
    EXPECT_EQ(d.auBundleIdentifier, "com.kvlaudiotarrowin.audiounit.Tarrowin-II");
    EXPECT_EQ(d.aaxBundleIdentifier, "com.kvlaudiotarrowin.aax.Tarrowin-II");
    EXPECT_FALSE(d.supportEmail.empty());
    EXPECT_FALSE(d.homePage.empty());

    // Layouts in order: mono to mono, mono to stereo, stereo to mono, stereo to stereo.
    ASSERT_EQ(t.channelLayoutCount(), 4);
    const int32_t layouts[4][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t.channelLayouts()[i].inputs, layouts[i][0]);
        EXPECT_EQ(t.channelLayouts()[i].outputs, layouts[i][1]);
    }
    EXPECT_EQ(t.maxInputs(), 2);
    EXPECT_EQ(t.maxOutputs(), 2);
    EXPECT_EQ(t.maxBlockFrames(), 128);
    EXPECT_EQ(t.blockFrameLimit(), 128);
    EXPECT_EQ(t.tailSeconds(), 0.8f);
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0})
        EXPECT_EQ(t.latencyFrames(rate), 0);
    // The editor hook builds the 600 × 300 editor; the caller owns it and
    // releases it through IGraphics, as the client does.
    plugkit::IGraphics* editor = t.makeEditor();
    ASSERT_NE(editor, nullptr);
    int32_t width = 0, height = 0;
    editor->getEditorSize(width, height);
    EXPECT_EQ(width, 600);
    EXPECT_EQ(height, 300);
    delete editor;
}

TEST(TarrowinDescription, FourteenParametersAsTabled)
{
    using plugkit::ParameterKind;
    // One row per parameter in index order: name, kind, range, default and unit label.
    struct Row {
        const char* name;
        ParameterKind kind;
        double min, max, def;
        const char* label;
    };
    const Row rows[] = {
        {"Delay L", ParameterKind::linearFloat, 0, 2000, 1000, ""},
        {"Note L", ParameterKind::integer, 0, 15, 3, " "},
        {"FB L", ParameterKind::linearFloat, 0, 100, 30, "%"},
        {"Mix L", ParameterKind::linearFloat, 0, 100, 50, "%"},
        {"Delay R", ParameterKind::linearFloat, 0, 2000, 500, ""},
        {"Note R", ParameterKind::integer, 0, 15, 5, " "},
        {"FB R", ParameterKind::linearFloat, 0, 100, 30, "%"},
        {"Mix R", ParameterKind::linearFloat, 0, 100, 50, "%"},
        {"Sync Left", ParameterKind::boolean, 0, 1, 1, ""},
        {"Sync Right", ParameterKind::boolean, 0, 1, 0, ""},
        {"Highpass", ParameterKind::logFloat, 20, 5000, 20, "Hz"},
        {"Lowpass", ParameterKind::logFloat, 1000, 22000, 22000, "Hz"},
        {"Drive", ParameterKind::linearFloat, 0, 100, 0, "%"},
        {"Gain", ParameterKind::linearFloat, 0, 100, 0, "%"},
    };
    Tarrowin t;
    ASSERT_EQ(t.parameterCount(), 14);
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(rows[i].name);
        plugkit::Parameter* p = t.parameter(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->index(), i);
        EXPECT_EQ(p->name(), rows[i].name);
        EXPECT_EQ(p->unitLabel(), rows[i].label);
        EXPECT_EQ(p->kind(), rows[i].kind);
        EXPECT_TRUE(p->automationAllowed());
        // The kind decides which accessor answers. Float parameters must also start at their
        // default value.
        if (auto* f = p->asFloat()) {
            EXPECT_EQ(f->minValue(), rows[i].min);
            EXPECT_EQ(f->maxValue(), rows[i].max);
            EXPECT_EQ(f->defaultValue(), rows[i].def);
            EXPECT_EQ(f->value(), rows[i].def);
        } else if (auto* n = p->asInteger()) {
            EXPECT_EQ(n->minValue(), rows[i].min);
            EXPECT_EQ(n->maxValue(), rows[i].max);
            EXPECT_EQ(n->defaultValue(), rows[i].def);
        } else if (auto* b = p->asBool()) {
            EXPECT_EQ(b->defaultValue(), rows[i].def != 0);
        } else {
            ADD_FAILURE() << "unexpected kind";
        }
    }
    // One factory preset, "Default", holding the normalized defaults.
    ASSERT_NE(t.presetBank(), nullptr);
    ASSERT_EQ(t.presetBank()->presetCount(), 1);
    const plugkit::Preset* preset = t.presetBank()->preset(0);
    EXPECT_EQ(preset->name(), "Default");
    ASSERT_EQ(preset->valueCount(), 14);
    EXPECT_EQ(preset->value(0), 0.5f);              // 1000 of 0..2000
    EXPECT_EQ(preset->value(1), float(3.0 / 15.0)); // note 3 of 0..15
    EXPECT_EQ(preset->value(8), 1.0f);              // sync on
    // Sync Right is off by default.
    EXPECT_EQ(preset->value(9), 0.0f);
    EXPECT_EQ(preset->value(11), 1.0f); // 22000 Hz
    // Drive is 0 of 0..100.
    EXPECT_EQ(preset->value(12), 0.0f);
}

TEST(TarrowinLifecycle, NeverResetClientDestroysCleanly)
{
    // Made and destroyed through the factory without any reset, once for the client and once for
    // TarrowinDelay.
    Tarrowin* t = plugkit::createObject<Tarrowin>();
    plugkit::destroyObject(t);
    TarrowinDelay* d = plugkit::createObject<TarrowinDelay>();
    plugkit::destroyObject(d);
    // And an unprepared client only writes silence.
    Tarrowin u;
    std::vector<float> a(64, 0.5f), b(64, 0.5f);
    float* in[2] = {a.data(), b.data()};
    // The outputs alias the inputs, which are filled with 0.5, so every zero found below was
    // written by processFrames.
    float* out[2] = {a.data(), b.data()};
    u.processFrames(in, 2, out, 2, 64, plugkit::TransportInfo{});
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(a[size_t(i)], 0.0f);
        ASSERT_EQ(b[size_t(i)], 0.0f);
    }
}

TEST(TarrowinLifecycle, TwoResetsRegisterEachListenerOnce)
{
    // The lines register when the client is made (not on the audio thread at
    // its first reset); resets add nothing.
    using namespace tarrowin;
    Tarrowin t;
    // The eight per-line parameters must each have exactly one listener.
    const int32_t once[] = {delayLeftParameter,  noteLeftParameter,  feedbackLeftParameter,  mixLeftParameter,
                            delayRightParameter, noteRightParameter, feedbackRightParameter, mixRightParameter};
    for (int resets = 0; resets <= 2; ++resets) {
        SCOPED_TRACE(testing::Message() << resets << " resets");
        // The second reset uses a different rate, to show that a rate change registers nothing new
        // either.
        if (resets > 0)
            t.resetForHost(resets == 1 ? 44100.0 : 48000.0, 512, 2, 2);
        for (int32_t i : once)
            EXPECT_EQ(t.parameter(i)->listenerCount(), 1u) << i;
        EXPECT_EQ(t.parameter(syncLeftParameter)->listenerCount(), 2u); // both lines
        // These five parameters have no listener before or after any reset.
        for (int32_t i : {syncRightParameter, highpassParameter, lowpassParameter, driveParameter, gainParameter})
            EXPECT_EQ(t.parameter(i)->listenerCount(), 0u) << i;
    }
}

TEST(TarrowinLifecycle, ResetSetsRatesAndOneSecondLines)
{
    Tarrowin t;
    t.resetForHost(44100.0, 512, 2, 2);
    EXPECT_EQ(t.sampleRate(), 44100.0f);
    // One second plus one sample, the same size as ModelLine::setRate.
    EXPECT_EQ(t.leftDelay().size(), 44101u);
    EXPECT_EQ(t.rightDelay().size(), 44101u);
    EXPECT_EQ(t.highPass(0).sampleRate(), 44100.0f);
    EXPECT_EQ(t.lowPass(1).sampleRate(), 44100.0f);
    // Feedback and mix read 0 right after reset, before any block has run.
    EXPECT_EQ(t.leftDelay().feedback(), 0.0f);
    EXPECT_EQ(t.leftDelay().mix(), 0.0f);
}

TEST(TarrowinLifecycle, InsaneSampleRatesAreRefused)
{
    // Zero, negative, NaN, infinite, far too high, and vanishingly small rates.
    const double bad[] = {
        0.0,   -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e12,
        1e-30, 1e-300};
    for (double rate : bad) {
        Tarrowin t;
        // A bad first reset leaves the client unprepared.
        t.resetForHost(rate, 128, 2, 2);
        EXPECT_FALSE(t.isPrepared()) << rate;
        t.resetForHost(48000.0, 128, 2, 2);
        // A bad reset after a good one keeps the 48 kHz state and its 48001-sample lines.
        t.resetForHost(rate, 128, 2, 2);
        EXPECT_TRUE(t.isPrepared());
        EXPECT_EQ(t.sampleRate(), 48000.0f);
        EXPECT_EQ(t.leftDelay().size(), 48001u);
    }
    // The lowest rates taken still give finite samples.
    for (double rate : {1.0, 3.5, 8000.0}) {
        Tarrowin t;
        t.resetForHost(rate, 128, 2, 2);
        ASSERT_TRUE(t.isPrepared()) << rate;
        // Constant input. Processing happens in place, so the buffers are refilled after each
        // check.
        std::vector<float> l(128, 0.5f), r(128, -0.25f);
        float* io[2] = {l.data(), r.data()};
        for (int block = 0; block < 20; ++block) {
            t.processFrames(io, 2, io, 2, 128, plugkit::TransportInfo{});
            for (int i = 0; i < 128; ++i) {
                ASSERT_TRUE(std::isfinite(l[size_t(i)]) && std::isfinite(r[size_t(i)])) << rate;
                l[size_t(i)] = 0.5f;
                r[size_t(i)] = -0.25f;
            }
        }
    }
}

TEST(TarrowinLifecycle, ListenerOnlyMarksTheChange)
{
    using namespace tarrowin;
    Tarrowin t;
    // Sync is off, so the Delay L parameter sets the left line's time.
    Settings s = syncOff();
    apply(t, s);
    t.resetForHost(44100.0, 128, 2, 2);
    std::vector<float> a(128, 0.0f), b(128, 0.0f);
    float* io[2] = {a.data(), b.data()};
    // One block takes up the settings, after which nothing is pending.
    t.processFrames(io, 2, io, 2, 128, plugkit::TransportInfo{});
    EXPECT_FALSE(t.leftDelay().changePending());
    const float before = t.leftDelay().delaySamples();
    t.parameter(delayLeftParameter)->applyHostValue(1.0); // 2000 ms
    EXPECT_TRUE(t.leftDelay().changePending());
    // Until the next block, the listener changes neither the delay time nor the line size.
    EXPECT_EQ(t.leftDelay().delaySamples(), before);
    EXPECT_EQ(t.leftDelay().size(), 44101u);
    t.processFrames(io, 2, io, 2, 128, plugkit::TransportInfo{});
    EXPECT_FALSE(t.leftDelay().changePending());
    // 2000 ms x 44.1 samples per ms = 88200, so the line grows to 88201.
    EXPECT_EQ(t.leftDelay().delaySamples(), 88200.0f);
    EXPECT_EQ(t.leftDelay().size(), 88201u);
}

// ---------------------------------------------------------------------------

TEST(TarrowinSound, MatchesTheModel)
{
    struct Case {
        const char* name;
        float rate;
        Settings settings;
    };
    Settings gain100;
    gain100.gain = 100;
    Settings drive50;
    drive50.drive = 50;
    Settings driveSyncOff = syncOff();
    driveSyncOff.drive = 73.5;
    driveSyncOff.feedbackL = 85;
    driveSyncOff.mixR = 100;
    Settings fractional = syncOff();
    // 333.3 ms at 44.1 kHz is about 14698.5 samples, which exercises interpolation.
    fractional.delayL = 333.3;
    // 0.01 ms is 0.441 samples: a delay below one sample, read at the write slot.
    fractional.delayR = 0.01;
    // Full right feedback also feeds everything the right line taps back into the left line.
    fractional.feedbackR = 100;
    Settings filtered;
    filtered.highpass = 400;
    filtered.lowpass = 3000;
    Settings tempo;
    // A non-integer tempo with the shortest and longest notes. At 97.3 bpm note 15 is 240000 /
    // 97.3, about 2466.6 ms, so the right line must grow beyond one second.
    tempo.tempo = 97.3;
    tempo.noteL = 0;
    tempo.noteR = 15;
    // In the last case the rate is twice the default 22000 Hz low-pass, so the cutoff clamp is
    // taken.
    const Case cases[] = {
        {"defaults", 44100.0f, Settings{}},
        {"sync off", 44100.0f, syncOff()},
        {"gain 100", 44100.0f, gain100},
        {"drive 50", 44100.0f, drive50},
        {"drive, sync off", 44100.0f, driveSyncOff},
        {"fractional delays", 44100.0f, fractional},
        {"filters", 44100.0f, filtered},
        {"tempo", 44100.0f, tempo},
        {"48 kHz", 48000.0f, Settings{}},
        {"48 kHz sync off drive", 48000.0f, driveSyncOff},
        {"96 kHz", 96000.0f, filtered},
        {"44 kHz low-pass at half the rate", 44000.0f, Settings{}},
    };
    for (const Case& c : cases) {
        for (Signal signal : {Signal::impulse, Signal::noise}) {
            SCOPED_TRACE(testing::Message() << c.name << (signal == Signal::impulse ? ", impulse" : ", noise"));
            // 1.6 seconds of frames per case, 70560 at 44.1 kHz. This reaches the default and
            // sync-off echoes and their cross-fed copies.
            compareWithModel(c.rate, c.settings, signal, 2, 2, size_t(c.rate * 1.6f));
        }
    }
}

TEST(TarrowinSound, ParametersMovedDuringPlayback)
{
    // Scheduled edits by 128-frame block. They accumulate, so later blocks keep earlier values.
    const std::vector<Change> changes = {
        {40, [](Settings& s) { s.lowpass = 2500; }},
        {41, [](Settings& s) { s.highpass = 900; }},
        {90,
         [](Settings& s) {
             s.lowpass = 12000;
             s.highpass = 35;
         }},
        {120, [](Settings& s) { s.drive = 50; }},
        {150,
         [](Settings& s) {
             s.drive = 0;
             s.gain = 100;
         }},
        {200, [](Settings& s) { s.noteL = 1; }}, // empties the left line
        {260,
         [](Settings& s) {
             // With sync off the left line returns to 1000 ms. The right line goes to 1500.5 ms,
             // about 66172 samples, which grows it past one second.
             s.sync = false;
             s.delayR = 1500.5;
         }},
        {300, [](Settings& s) { s.tempo = 60; }},  // no effect while sync is off
        {330, [](Settings& s) { s.sync = true; }}, // 60 bpm: longer lines
        {400,
         [](Settings& s) {
             // The left output becomes fully dry, while its line still feeds the right line at
             // full feedback.
             s.feedbackL = 100;
             s.mixL = 0;
         }},
    };
    for (Signal signal : {Signal::impulse, Signal::noise}) {
        SCOPED_TRACE(signal == Signal::impulse ? "impulse" : "noise");
        // 520 blocks are 66560 frames, so the last change at block 400 has 120 blocks to play out.
        compareWithModel(44100.0f, Settings{}, signal, 2, 2, 128 * 520, 128, changes);
    }
    // Odd block sizes as well.
    compareWithModel(48000.0f, syncOff(), Signal::noise, 2, 2, 48000, 37, changes);
}

TEST(TarrowinSound, MonoLayouts)
{
    struct Case {
        int inputs, outputs;
    };
    // Every layout except stereo in and stereo out.
    for (Case c : {Case{1, 1}, Case{1, 2}, Case{2, 1}}) {
        for (Signal signal : {Signal::impulse, Signal::noise}) {
            SCOPED_TRACE(testing::Message() << c.inputs << " in, " << c.outputs << " out");
            Settings s = syncOff();
            // Drive 20 so the shaper runs on both sides.
            s.drive = 20;
            // 80000 frames at 44.1 kHz cover the 1000 ms echo and the 1500 ms cross-fed one.
            compareWithModel(44100.0f, s, signal, c.inputs, c.outputs, 80000);
        }
    }
}

TEST(TarrowinSound, DefaultEchoesComeAt500And750ms)
{
    // "Sync Left" is on by default: at 120 beats per minute note 3 is a
    // sixteenth x 4 = 500 ms and note 5 is 750 ms.
    Output run;
    // Keeps the client's output after the bit-exact check, for the timing checks below.
    compareWithModel(44100.0f, Settings{}, Signal::impulse, 2, 2, 90000, 128, {}, &run);
    EXPECT_EQ(run.left[0], 0.5f); // dry half of the impulse
    // Silence until 500 ms, which is 22050 frames.
    for (size_t i = 1; i < 22050; ++i)
        ASSERT_EQ(run.left[i], 0.0f) << i;
    EXPECT_NE(run.left[22050], 0.0f);
    // The left echo crosses into the right line at 0.3 x 0.3 and comes out
    // 750 ms later.
    for (size_t i = 0; i < 22050 + 33075; ++i)
        ASSERT_EQ(run.right[i], 0.0f) << i;
    for (size_t j = 0; j < 200; ++j)
        ASSERT_NEAR(run.right[22050 + 33075 + j], 0.09f * run.left[22050 + j], 1e-6f) << j;
}

TEST(TarrowinSound, SyncOffEchoesAfter1000msAndCrossAt500msMore)
{
    Output run;
    compareWithModel(44100.0f, syncOff(), Signal::impulse, 2, 2, 70000, 128, {}, &run);
    // Silence until 1000 ms, which is 44100 frames.
    for (size_t i = 1; i < 44100; ++i)
        ASSERT_EQ(run.left[i], 0.0f) << i;
    // The filtered impulse at half level (mix 50 %); the filters pass it
    // almost unchanged at 20 Hz and 22 kHz.
    EXPECT_NEAR(run.left[44100], 0.5f * 0.9f, 0.1f);
    // The right side stays silent until 44100 + 22050 = 66150 frames: the left echo plus the right
    // line's 500 ms.
    for (size_t i = 0; i < 66150; ++i)
        ASSERT_EQ(run.right[i], 0.0f) << i;
    for (size_t j = 0; j < 200; ++j)
        ASSERT_NEAR(run.right[66150 + j], 0.09f * run.left[44100 + j], 1e-6f) << j;
}

TEST(TarrowinSound, GainTriplesTheOutput)
{
    Settings loud = syncOff();
    loud.gain = 100;
    Output quiet, tripled;
    // Gain 100 makes the factor exactly 3.0f and gain 0 makes it 1.0f, so the tripled run must
    // equal the quiet run times 3, bit for bit.
    compareWithModel(44100.0f, syncOff(), Signal::noise, 2, 2, 50000, 128, {}, &quiet);
    compareWithModel(44100.0f, loud, Signal::noise, 2, 2, 50000, 128, {}, &tripled);
    for (size_t i = 0; i < 50000; ++i) {
        ASSERT_EQ(tripled.left[i], quiet.left[i] * 3.0f) << i;
        ASSERT_EQ(tripled.right[i], quiet.right[i] * 3.0f) << i;
    }
}

TEST(TarrowinSound, SyncRightChangesNothing)
{
    Settings on;
    on.syncRight = true;
    Settings offSync = syncOff();
    Settings offSyncOn = syncOff();
    offSyncOn.syncRight = true;
    Output a, b, c, d;
    // Defaults against syncRight on, then sync off against sync off with syncRight on. Each pair
    // must match byte for byte.
    compareWithModel(44100.0f, Settings{}, Signal::noise, 2, 2, 60000, 128, {}, &a);
    compareWithModel(44100.0f, on, Signal::noise, 2, 2, 60000, 128, {}, &b);
    compareWithModel(44100.0f, offSync, Signal::noise, 2, 2, 60000, 128, {}, &c);
    compareWithModel(44100.0f, offSyncOn, Signal::noise, 2, 2, 60000, 128, {}, &d);
    EXPECT_EQ(std::memcmp(a.left.data(), b.left.data(), a.left.size() * 4), 0);
    EXPECT_EQ(std::memcmp(a.right.data(), b.right.data(), a.right.size() * 4), 0);
    EXPECT_EQ(std::memcmp(c.left.data(), d.left.data(), c.left.size() * 4), 0);
    EXPECT_EQ(std::memcmp(c.right.data(), d.right.data(), c.right.size() * 4), 0);
}

TEST(TarrowinSound, SilenceStaysSilent)
{
    Tarrowin t;
    t.resetForHost(48000.0, 128, 2, 2);
    std::vector<float> l(128), r(128);
    // 800 blocks, about 2.1 s at 48 kHz, pass through several echo periods, and every sample must
    // stay exactly zero.
    for (int b = 0; b < 800; ++b) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        float* io[2] = {l.data(), r.data()};
        t.processFrames(io, 2, io, 2, 128, plugkit::TransportInfo{});
        for (int i = 0; i < 128; ++i) {
            ASSERT_EQ(l[size_t(i)], 0.0f);
            ASSERT_EQ(r[size_t(i)], 0.0f);
        }
    }
}

TEST(TarrowinSound, ExtraOutputsAreZeroed)
{
    Tarrowin t;
    t.resetForHost(44100.0, 128, 2, 3);
    // The third output starts as NaN, so passing the check shows it was overwritten.
    std::vector<float> a(128, 0.25f), b(128, -0.25f), c(128, std::numeric_limits<float>::quiet_NaN());
    float* in[2] = {a.data(), b.data()};
    float* out[3] = {a.data(), b.data(), c.data()};
    t.processFrames(in, 2, out, 3, 128, plugkit::TransportInfo{});
    // Bit pattern 0 means +0.0, not -0.0.
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(bitsOf(c[size_t(i)]), 0u) << i;
    EXPECT_EQ(a[0], 0.25f * 0.5f + 0.0f); // dry half, nothing delayed yet
}

TEST(TarrowinSound, MonoInputFeedsBothOutputs)
{
    Tarrowin t;
    t.resetForHost(44100.0, 128, 1, 2);
    // Outputs are prefilled with 7, so each checked value was written by the client.
    std::vector<float> in0(128, 0.5f), out0(128, 7.0f), out1(128, 7.0f);
    float* in[1] = {in0.data()};
    float* out[2] = {out0.data(), out1.data()};
    t.processFrames(in, 1, out, 2, 128, plugkit::TransportInfo{});
    for (int i = 0; i < 128; ++i) {
        // 0.5 dry at 50 % mix gives 0.25 on both sides, and no echo arrives within the first 128
        // frames.
        ASSERT_EQ(out0[size_t(i)], 0.25f);
        ASSERT_EQ(out1[size_t(i)], 0.25f);
    }
}

TEST(TarrowinSound, UnusableTempoCountsAs120)
{
    Output reference;
    compareWithModel(44100.0f, Settings{}, Signal::noise, 2, 2, 40000, 128, {}, &reference);
    // Zero, negative, NaN and both infinities. The model maps each one to 120, and the client must
    // match the 120 bpm reference byte for byte.
    for (double tempo : {0.0, -90.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(tempo);
        Settings s;
        s.tempo = tempo;
        Output run;
        compareWithModel(44100.0f, s, Signal::noise, 2, 2, 40000, 128, {}, &run);
        ASSERT_EQ(std::memcmp(run.left.data(), reference.left.data(), 40000 * 4), 0);
        ASSERT_EQ(std::memcmp(run.right.data(), reference.right.data(), 40000 * 4), 0);
    }
}

TEST(TarrowinSound, SlowTempoGrowthIsBounded)
{
    using namespace tarrowin;
    struct Case {
        double tempo;
        int32_t note;
        float expectMs;
    };
    // A whole note at 20 bpm is 12 s; anything slower is cut to it.
    const Case cases[] = {{20.0, 15, 12000.0f},
                          {5.0, 15, 12000.0f},
                          {1e-30, 0, 12000.0f},
                          {4.9e-324, 15, 12000.0f},
                          {30.0, 3, ((1.0f / 30.0f) * 0.25f) * 60000.0f * 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempo);
        Tarrowin t;
        // Only the note is set; sync stays on by default, so the transport tempo decides the time.
        t.parameter(noteLeftParameter)->asInteger()->setFromEditor(c.note);
        t.resetForHost(48000.0, 128, 2, 2);
        std::vector<float> l(128, 0.1f), r(128, 0.1f);
        float* io[2] = {l.data(), r.data()};
        plugkit::TransportInfo transport;
        transport.tempo = c.tempo;
        t.processFrames(io, 2, io, 2, 128, transport);
        EXPECT_EQ(t.leftDelay().previousDelayMs(), c.expectMs);
        // At 48 kHz the line never exceeds 12 s of samples plus one.
        EXPECT_LE(t.leftDelay().size(), size_t(48000 * 12) + 1);
        // The expected size is the larger of the reset size 48001 and 48 samples per ms plus one.
        // 2000 ms gives 96001, and the 12000 ms cap gives 576001.
        EXPECT_EQ(t.leftDelay().size(),
                  size_t(48.0f * c.expectMs) + 1 > 48001 ? size_t(48.0f * c.expectMs) + 1 : 48001u);
    }
}

TEST(TarrowinSound, LowPassAtHalfTheRateStaysFinite)
{
    // At each of these rates the 22000 Hz default low-pass is at or above half the rate, so the
    // clamp is in force.
    for (float rate : {44000.0f, 32000.0f, 22050.0f, 8000.0f}) {
        SCOPED_TRACE(rate);
        Settings s = syncOff();
        // Highpass at its maximum with full feedback on both lines, over four seconds of noise.
        s.highpass = 5000;
        s.feedbackL = 100;
        s.feedbackR = 100;
        Tarrowin t;
        apply(t, s);
        t.resetForHost(rate, 128, 2, 2);
        const std::vector<float> noise = makeSignal(Signal::noise, size_t(rate) * 4, 5);
        std::vector<float> l(128), r(128);
        for (size_t at = 0; at + 128 <= noise.size(); at += 128) {
            std::copy(noise.begin() + long(at), noise.begin() + long(at) + 128, l.begin());
            std::copy(noise.begin() + long(at), noise.begin() + long(at) + 128, r.begin());
            float* io[2] = {l.data(), r.data()};
            t.processFrames(io, 2, io, 2, 128, plugkit::TransportInfo{});
            for (int i = 0; i < 128; ++i) {
                ASSERT_TRUE(std::isfinite(l[size_t(i)])) << at + size_t(i);
                ASSERT_LT(std::fabs(r[size_t(i)]), 100.0f) << at + size_t(i);
            }
        }
    }
}

namespace {

// Runs 2-in 2-out 128-frame blocks of input through a fresh client at rate;
// beforeBlock(t, b) may move parameters before block b.
template <class BeforeBlock>
Output runBlocks(double rate, const std::vector<float>& inL, const std::vector<float>& inR, BeforeBlock beforeBlock)
{
    Tarrowin t;
    t.resetForHost(rate, 128, 2, 2);
    Output out;
    out.left.assign(inL.size(), 0.0f);
    out.right.assign(inR.size(), 0.0f);
    // Every block is 128 frames, so callers pass input lengths that are multiples of 128.
    for (size_t at = 0, b = 0; at < inL.size(); at += 128, ++b) {
        beforeBlock(t, int(b));
        float* in[2] = {const_cast<float*>(inL.data() + at), const_cast<float*>(inR.data() + at)};
        float* o[2] = {out.left.data() + at, out.right.data() + at};
        t.processFrames(in, 2, o, 2, 128, plugkit::TransportInfo{});
    }
    return out;
}

// Unit-amplitude 1 kHz sine at the given rate.
std::vector<float> sine1k(double rate, size_t frames)
{
    std::vector<float> v(frames);
    for (size_t n = 0; n < frames; ++n)
        v[n] = float(std::sin(2.0 * 3.14159265358979323846 * 1000.0 * double(n) / rate));
    return v;
}

// Largest magnitude across both channels.
float peakOf(const Output& o)
{
    float peak = 0;
    for (size_t i = 0; i < o.left.size(); ++i)
        peak = std::fmax(peak, std::fmax(std::fabs(o.left[i]), std::fabs(o.right[i])));
    return peak;
}

} // namespace

TEST(TarrowinSound, CutoffAutomationStaysBounded)
{
    // A host switches "Lowpass" (and "Highpass") between the ends of their
    // ranges at every block; the output stays within a few times the input.
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        for (bool noise : {false, true}) {
            for (bool both : {false, true}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, " << (noise ? "noise" : "sine")
                                                << (both ? ", both filters" : ", low-pass"));
                // 400 blocks of 128 frames.
                const size_t frames = 128 * 400;
                const std::vector<float> inL = noise ? makeSignal(Signal::noise, frames, 3) : sine1k(rate, frames);
                // For the sine, both inputs carry the same signal.
                const std::vector<float> inR = noise ? makeSignal(Signal::noise, frames, 4) : inL;
                const Output out = runBlocks(rate, inL, inR, [&](Tarrowin& t, int b) {
                    // Normalized 1 and 0 put the low-pass at 22000 Hz and 1000 Hz on alternate
                    // blocks.
                    t.hostSetsParameter(tarrowin::lowpassParameter, b % 2 == 0 ? 1.0f : 0.0f);
                    if (both)
                        t.hostSetsParameter(tarrowin::highpassParameter, b % 2 == 0 ? 0.0f : 1.0f);
                });
                EXPECT_LT(peakOf(out), 4.0f);
            }
        }
    }
}

TEST(TarrowinSound, NonFiniteInputCountsAsSilence)
{
    const double rate = 44100.0;
    const size_t frames = 128 * 200;
    std::vector<float> inL = sine1k(rate, frames), inR = inL;
    std::vector<float> quietL = inL, quietR = inR;
    // Three non-finite samples, placed on different channels and frames.
    inL[1000] = std::numeric_limits<float>::quiet_NaN();
    inR[3000] = std::numeric_limits<float>::infinity();
    inL[5000] = -std::numeric_limits<float>::infinity();
    quietL[1000] = 0.0f;
    quietR[3000] = 0.0f;
    quietL[5000] = 0.0f;
    // The low-pass moves between normalized 0.4 and 1, so filter state changes around the replaced
    // samples. Both runs get the same moves.
    auto moving = [](Tarrowin& t, int b) { t.hostSetsParameter(tarrowin::lowpassParameter, b % 3 == 0 ? 0.4f : 1.0f); };
    const Output got = runBlocks(rate, inL, inR, moving);
    const Output want = runBlocks(rate, quietL, quietR, moving);
    for (size_t i = 0; i < frames; ++i) {
        ASSERT_TRUE(std::isfinite(got.left[i]) && std::isfinite(got.right[i])) << i;
        ASSERT_EQ(bitsOf(got.left[i]), bitsOf(want.left[i])) << i;
        ASSERT_EQ(bitsOf(got.right[i]), bitsOf(want.right[i])) << i;
    }
}

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
TEST(TarrowinSound, DriveThatFlushesToZeroDoesNotShape)
{
    // Flush-to-zero and denormals-are-zero, as the host entry guard sets them.
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040u);
    // 1e-37 % is a normal float; divided by 100 it is a denormal, flushed to 0.
    Settings tiny = syncOff();
    tiny.drive = 1e-37;
    Settings none = syncOff();
    Output a, b;
    {
        Tarrowin t;
        apply(t, tiny);
        // Right after apply, before reset or any block, the parameter still holds 1e-37.
        ASSERT_EQ(float(t.parameter(tarrowin::driveParameter)->asFloat()->value()), 1e-37f);
    }
    // Processes 20 blocks of the same noise in place.
    auto runOnce = [](const Settings& s, Output& out) {
        Tarrowin t;
        apply(t, s);
        t.resetForHost(44100.0, 128, 2, 2);
        const std::vector<float> noise = makeSignal(Signal::noise, 128 * 20, 9);
        out.left = noise;
        out.right = noise;
        for (size_t at = 0; at < noise.size(); at += 128) {
            float* io[2] = {out.left.data() + at, out.right.data() + at};
            t.processFrames(io, 2, io, 2, 128, plugkit::TransportInfo{});
        }
    };
    runOnce(tiny, a);
    runOnce(none, b);
    // Restores the saved control register before the comparisons.
    _mm_setcsr(saved);
    // The tiny-drive run must match the zero-drive run byte for byte.
    EXPECT_EQ(std::memcmp(a.left.data(), b.left.data(), a.left.size() * 4), 0);
    EXPECT_EQ(std::memcmp(a.right.data(), b.right.data(), a.right.size() * 4), 0);
    // Before any echo arrives, the output is half of noise in [-1, 1), so it stays below 1.
    EXPECT_LT(std::fabs(a.left[100]), 1.0f);
}
#endif
