#pragma once
// The VST2 audio callback while another thread floods the instance with host
// changes: 64-frame processReplacing calls about a millisecond apart, as a
// host's audio thread makes them, timed one by one. Shared by the native
// benchmark and the program that measures the DLLs under wine; it uses only
// the AEffect, so it measures a loaded DLL as well as an instance made here.

#include "interfaces/vst2/aeffect.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace floodrun {

enum class Flood { sameSampleRate, mainsToggle, sizesAndArrangements };

inline const char* floodName(Flood kind)
{
    switch (kind) {
    case Flood::sameSampleRate:
        return "effSetSampleRate at the same rate";
    case Flood::mainsToggle:
        return "effMainsChanged 0 and 1";
    default:
        return "effSetBlockSize and effSetSpeakerArrangement";
    }
}

struct FloodResult {
    double longestMs = 0.0;
    double medianMs = 0.0;
    int64_t callbacks = 0;
    int64_t changes = 0; // host calls the flooding thread made
};

inline intptr_t dispatch(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

// Runs for `seconds` while a second thread sends `kind` without pause.
inline FloodResult measureFloodedCallbacks(vst2::AEffect* effect, Flood kind, double seconds)
{
    constexpr int32_t kFrames = 64;
    std::vector<float> inL(kFrames, 0.25f), inR(kFrames, -0.25f), outL(kFrames), outR(kFrames);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    effect->processReplacing(effect, ins, outs, kFrames); // the first reset

    std::atomic<bool> stop{false};
    std::atomic<int64_t> changes{0};
    std::thread flood([&] {
        std::vector<char> inStore(8 + 112 * 8), outStore(8 + 112 * 8);
        auto* in = reinterpret_cast<vst2::VstSpeakerArrangement*>(inStore.data());
        auto* out = reinterpret_cast<vst2::VstSpeakerArrangement*>(outStore.data());
        for (int64_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            switch (kind) {
            case Flood::sameSampleRate:
                dispatch(effect, vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
                break;
            case Flood::mainsToggle:
                dispatch(effect, vst2::effMainsChanged, 0, intptr_t(i % 2), nullptr, 0.0f);
                break;
            case Flood::sizesAndArrangements:
                dispatch(effect, vst2::effSetBlockSize, 0, 64, nullptr, 0.0f);
                in->numChannels = 1 + int32_t(i % 2);
                out->numChannels = 2;
                dispatch(effect, vst2::effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(in), out, 0.0f);
                break;
            }
            changes.store(i + 1, std::memory_order_relaxed);
        }
    });
    while (changes.load() == 0)
        std::this_thread::yield();

    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    times.reserve(size_t(seconds * 2000.0) + 16);
    const Clock::time_point until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (Clock::time_point now = Clock::now(); now < until;) {
        effect->processReplacing(effect, ins, outs, kFrames);
        const Clock::time_point after = Clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(after - now).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = Clock::now();
    }
    stop.store(true);
    flood.join();

    FloodResult result;
    result.callbacks = int64_t(times.size());
    result.changes = changes.load();
    if (!times.empty()) {
        result.longestMs = *std::max_element(times.begin(), times.end());
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        result.medianMs = times[times.size() / 2];
    }
    return result;
}

} // namespace floodrun
