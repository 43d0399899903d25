// Throughput of the product's block processing: a stereo 48 kHz stream in
// 128-frame blocks, in frames per second on one core, against a bare loop that
// does the same arithmetic with everything in local variables.
#include "plugkit/client/params.h"
#include "plugkit/core/fpcontrol.h"
#include "tarrowin/main.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// A 128-frame block at 48 kHz is about 2.67 ms of audio.
constexpr double rate = 48000.0;
constexpr int32_t block = 128;

// Each setup runs on the product and on the bare loop with matching settings.
enum class Setup { defaults, drive50, delays2000, movingCutoff };

// A fixed seed gives both paths the same single block of input, reused every iteration.
std::vector<float> noise(uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(block);
    for (float& x : v)
        x = d(rng);
    return v;
}

// frames/s counts 128 frames per iteration; x realtime divides that by 48000, so 3,750,000
// frames/s reads as 78.1.
void report(benchmark::State& state)
{
    const double frames = double(state.iterations()) * block;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
}

void clientBlocks(benchmark::State& state, Setup setup)
{
    // Held for the whole function, so setup and every processFrames call run under it.
    plugkit::HostCallGuard guard;
    tarrowin::Tarrowin t;
    if (setup == Setup::drive50)
        t.parameter(tarrowin::driveParameter)->asFloat()->setFromEditor(50.0);
    // Left sync off and both delays at 2000 ms, as in the bare loop's delays2000 lines.
    if (setup == Setup::delays2000) {
        t.parameter(tarrowin::syncLeftParameter)->asBool()->setFromEditor(false);
        t.parameter(tarrowin::delayLeftParameter)->asFloat()->setFromEditor(2000.0);
        t.parameter(tarrowin::delayRightParameter)->asFloat()->setFromEditor(2000.0);
    }
    t.resetForHost(rate, block, 2, 2);
    std::vector<float> inL = noise(1), inR = noise(2), outL(block), outR(block);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    plugkit::TransportInfo transport;
    int32_t blocks = 0;
    for (auto _ : state) {
        // A host automating "Lowpass": a new cutoff in every block.
        if (setup == Setup::movingCutoff)
            t.parameter(tarrowin::lowpassParameter)->applyHostValue(double(blocks++ % 64) / 64.0);
        // The same input block and an unchanged transport every call.
        t.processFrames(in, 2, out, 2, block, transport);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

// ---------------------------------------------------------------------------
// The bare loop.

// A Linkwitz-Riley filter as the two first-order sections the product runs.
struct Filter {
    // Coefficients, then the previous input, middle-section and output samples.
    float g0, g1, pole;
    float x1 = 0, m1 = 0, y1 = 0;
    Filter(bool lowPass, float fs, float cutoff) { design(lowPass, fs, cutoff); }
    void design(bool lowPass, float fs, float cutoff)
    {
        // Prewarped bilinear design: for a 22000 Hz cutoff at 48000, wc ≈ 69115, k ≈ 9099, so a
        // low pass has g0 ≈ 0.884 and pole ≈ -0.767; a high pass negates g1.
        const float wc = cutoff * 3.1415927f;
        const float k = wc / std::tan(wc / fs);
        g0 = lowPass ? wc / (k + wc) : k / (k + wc);
        g1 = lowPass ? g0 : -g0;
        pole = (k - wc) / (k + wc);
    }
};

struct Line {
    // The buffer holds one second plus one frame, grown when the delay is longer: 2000 ms is 96000
    // frames, so 96001.
    size_t size, write = 0, read;
    float delay, frac, feedback, mix;
    Line(float fs, float ms, float fb, float m) : size(size_t(fs) + 1), delay(fs / 1000.0f * ms), feedback(fb), mix(m)
    {
        if (delay > float(size))
            size = size_t(delay) + 1;
        frac = delay - float(int32_t(delay));
        // The read index starts the whole-frame part of the delay behind write 0, e.g. 48001 -
        // 24000 = 24001 for 500 ms; a zero delay gives 0.
        read = (size - size_t(delay)) % size;
    }
};

void bareBlocks(benchmark::State& state, Setup setup)
{
    plugkit::HostCallGuard guard;
    const float fs = float(rate);
    const float msL = setup == Setup::delays2000 ? 2000.0f : 500.0f;
    const float msR = setup == Setup::delays2000 ? 2000.0f : 750.0f;
    const float drive = setup == Setup::drive50 ? 0.5f : 0.0f;
    // With drive 0 this is infinite, but shape is called only when drive > 0.
    const double inverseAtanDrive = 1.0 / double(std::atan(drive));
    // Per channel a 20 Hz high pass and a 22000 Hz low pass; delays 500 and 750 ms, feedback 0.3,
    // mix 0.5.
    Filter hpL(false, fs, 20.0f), lpL(true, fs, 22000.0f), hpR(false, fs, 20.0f), lpR(true, fs, 22000.0f);
    Line left(fs, msL, 0.3f, 0.5f), right(fs, msR, 0.3f, 0.5f);
    const float gain = 1.0f;
    std::vector<float> dataL(left.size, 0.0f), dataR(right.size, 0.0f);
    std::vector<float> inL = noise(1), inR = noise(2), outL(block), outR(block);

    // Four rounds of atan(x * drive) scaled by 1 / atan(drive), with alternating negation that
    // cancels over the four rounds, then a clamp to ±1 and NaN replaced by 1.
    auto shape = [&](float x) {
        for (int i = 0; i < 4; ++i) {
            const float g = float(double(std::atan(float(x * drive))) * inverseAtanDrive);
            x = (i & 1) == 0 ? -g : g;
        }
        if (std::fabs(x) > 1.0f)
            x = std::copysign(1.0f, x);
        else if (x != x)
            x = 1.0f;
        return x;
    };
    auto filter = [](Filter& f, float x) {
        // Both sections in one call share the coefficients: m is the first's output and the
        // second's input.
        const float m = f.g0 * x + (f.g1 * f.x1 + f.pole * f.m1);
        const float y = f.g0 * m + (f.g1 * f.m1 + f.pole * f.y1);
        f.x1 = x;
        f.m1 = m;
        f.y1 = y;
        return x * 0.0f + y;
    };
    // Turns ±infinity and NaN (whose comparison fails) into 0.
    auto finite = [](float x) { return std::fabs(x) <= 3.4028235e38f ? x : 0.0f; };
    // Interpolates between the read slot and the one before it by frac, writes the filtered signal
    // plus scaled feedback at write, advances both indices with wrap-around and mixes dry and
    // delayed in double; a delay under one frame with read on write uses the current input for the
    // unwritten slot.
    auto step = [](Line& l, float* line, float x, float s, float fed) {
        float cur = line[l.read];
        if (l.read == l.write && l.delay < 1.0f)
            cur = x;
        const float prev = line[l.read == 0 ? l.size - 1 : l.read - 1];
        const float y = l.delay == 0.0f ? x : (prev - cur) * l.frac + cur;
        line[l.write] = s + fed * l.feedback;
        const float out = float(double(x) * (1.0 - double(l.mix)) + double(y * l.mix));
        if (++l.write == l.size)
            l.write = 0;
        if (++l.read == l.size)
            l.read = 0;
        return out;
    };

    int32_t blocks = 0;
    for (auto _ : state) {
        if (setup == Setup::movingCutoff) {
            // Cutoff 1000 × 22^(n/64): 1000 Hz at n = 0, about 4690 Hz at 32 and 20960 Hz at 63.
            const float hz = float(1000.0 * std::pow(22.0, double(blocks++ % 64) / 64.0));
            lpL.design(true, fs, hz);
            lpR.design(true, fs, hz);
        }
        // Everything the block touches in locals, as a hand-written loop would.
        Filter fhL = hpL, flL = lpL, fhR = hpR, flR = lpR;
        Line l = left, r = right;
        float* lineL = dataL.data();
        float* lineR = dataR.data();
        for (int32_t i = 0; i < block; ++i) {
            const float xL = finite(inL[size_t(i)]), xR = finite(inR[size_t(i)]);
            // Both taps are read before either line is written this frame; each line is fed from
            // the other channel's tap.
            const float tapR = r.feedback * lineR[r.read];
            const float tapL = l.feedback * lineL[l.read];
            float sL = xL, sR = xR;
            if (drive > 0.0f) {
                sR = shape(xR);
                sL = shape(xL);
            }
            const float fR = filter(flR, filter(fhR, sR));
            const float fL = filter(flL, filter(fhL, sL));
            // The dry path is the unshaped input; only the shaped, filtered signal enters the
            // line.
            outL[size_t(i)] = step(l, lineL, xL, fL, tapR) * gain;
            outR[size_t(i)] = step(r, lineR, xR, fR, tapL) * gain;
        }
        hpL = fhL;
        lpL = flL;
        hpR = fhR;
        lpR = flR;
        left.write = l.write;
        left.read = l.read;
        right.write = r.write;
        right.read = r.read;
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

} // namespace

// The product and the bare loop are registered side by side for each setup.
BENCHMARK_CAPTURE(clientBlocks, defaults, Setup::defaults);
BENCHMARK_CAPTURE(bareBlocks, defaults, Setup::defaults);
BENCHMARK_CAPTURE(clientBlocks, drive50, Setup::drive50);
BENCHMARK_CAPTURE(bareBlocks, drive50, Setup::drive50);
BENCHMARK_CAPTURE(clientBlocks, delays2000, Setup::delays2000);
BENCHMARK_CAPTURE(bareBlocks, delays2000, Setup::delays2000);
BENCHMARK_CAPTURE(clientBlocks, movingCutoff, Setup::movingCutoff);
BENCHMARK_CAPTURE(bareBlocks, movingCutoff, Setup::movingCutoff);
