#pragma once
// Helpers shared by the VST3 adapter tests: the product instance in a
// VST3Client, calls through raw vtable slots, UTF-16 texts, the expected
// state of a fresh instance computed from the product's parameter table.

#include "interfaces/vst3/controller.h"
#include "interfaces/vst3/processor.h"
#include "plugkit/core/memory.h"
#include "plugkit/vst3/vst3client.h"
#include "tarrowin/main.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vst3test {

// Calls method `slot` of the interface at `object` the way a host does: the
// function pointer read from the object's vtable, the object as first argument.
template <class R, class... A>
R callSlot(void* object, int slot, A... args)
{
    using Function = R(VST3_CALL*)(void*, A...);
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Function>(table[slot])(object, args...);
}

inline std::u16string wide(const vst3::char16* text)
{
    std::u16string s;
    for (size_t i = 0; i < 128 && text[i] != 0; ++i)
        s.push_back(text[i]);
    return s;
}

inline std::u16string wide(const char* text)
{
    std::u16string s;
    for (; *text != 0; ++text)
        s.push_back(char16_t(uint8_t(*text)));
    return s;
}

inline plugkit::VST3Client* makeProductInstance()
{
    return plugkit::createObject<plugkit::VST3Client>(plugkit::createObject<tarrowin::Tarrowin>());
}

inline vst3::IComponent* component(plugkit::VST3Client* c)
{
    return static_cast<vst3::IComponent*>(c);
}
inline vst3::IAudioProcessor* processor(plugkit::VST3Client* c)
{
    return static_cast<vst3::IAudioProcessor*>(c);
}
inline vst3::IEditController* controller(plugkit::VST3Client* c)
{
    return static_cast<vst3::IEditController*>(c);
}

// The product instance as a host has it before its first block: initialized,
// arranged, set up, active and processing.
inline plugkit::VST3Client* preparedInstance(int32_t maxBlock, double rate = 44100.0,
                                             vst3::SpeakerArrangement in = vst3::kSpeakerArrStereo,
                                             vst3::SpeakerArrangement out = vst3::kSpeakerArrStereo)
{
    plugkit::VST3Client* c = makeProductInstance();
    component(c)->initialize(nullptr);
    EXPECT_EQ(processor(c)->setBusArrangements(&in, 1, &out, 1), vst3::kResultOk);
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, maxBlock, rate};
    EXPECT_EQ(processor(c)->setupProcessing(&setup), vst3::kResultOk);
    component(c)->setActive(1);
    processor(c)->setProcessing(1);
    return c;
}

// The host's way out: processing off, inactive, terminated, the last reference
// released.
inline void finishInstance(plugkit::VST3Client* c)
{
    processor(c)->setProcessing(0);
    component(c)->setActive(0);
    component(c)->terminate();
    EXPECT_EQ(processor(c)->release(), 0u);
}

// One host block: channel buffers (inputs silent, outputs 7.0 so that an
// untouched output shows), the two buses and the ProcessData.
struct Block {
    Block(int32_t inputs, int32_t outputs, int32_t frames)
        : ins(size_t(inputs), std::vector<float>(size_t(frames), 0.0f)),
          outs(size_t(outputs), std::vector<float>(size_t(frames), 7.0f))
    {
        for (auto& channel : ins)
            inPointers.push_back(channel.data());
        for (auto& channel : outs)
            outPointers.push_back(channel.data());
        inBus.numChannels = inputs;
        inBus.channelBuffers32 = inPointers.data();
        outBus.numChannels = outputs;
        outBus.channelBuffers32 = outPointers.data();
        data.processMode = vst3::kRealtime;
        data.symbolicSampleSize = vst3::kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }
    std::vector<std::vector<float>> ins, outs;
    std::vector<float*> inPointers, outPointers;
    vst3::AudioBusBuffers inBus{}, outBus{};
    vst3::ProcessData data{};
};

inline void appendLE(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

inline void appendFloatLE(std::vector<uint8_t>& bytes, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    appendLE(bytes, bits);
}

// The product's 14 normalized values at their defaults: delay 1000 of 2000
// ms, note 3 of 0..15, feedback 30 %, mix 50 %, delay 500, note 5, feedback
// and mix again, sync left on, sync right off, high-pass at its 20 Hz minimum,
// low-pass at its 22 kHz maximum, drive and gain 0.
inline std::vector<float> productDefaults()
{
    return {float(1000.0 / 2000.0),
            float(3.0 / 15.0),
            float(30.0 / 100.0),
            float(50.0 / 100.0),
            float(500.0 / 2000.0),
            float(5.0 / 15.0),
            float(30.0 / 100.0),
            float(50.0 / 100.0),
            1.0f,
            0.0f,
            0.0f,
            1.0f,
            0.0f,
            0.0f};
}

// A component state: version 0, the bypass byte, then the state chunk of
// version 2.7.7 with preset index 0 and the given values.
inline std::vector<uint8_t> stateBytes(uint8_t bypass, const std::vector<float>& values, int32_t presetIndex = 0)
{
    std::vector<uint8_t> bytes = {0x00, bypass, 0x0B, 0x20, 0xBA, 0x92};
    appendLE(bytes, 0);
    appendLE(bytes, 0);
    appendLE(bytes, (2u << 16) | (7u << 8) | 7u);
    appendLE(bytes, uint32_t(presetIndex));
    appendLE(bytes, uint32_t(values.size()));
    for (float v : values)
        appendFloatLE(bytes, v);
    return bytes;
}

} // namespace vst3test
