// The host behaviours every adapter shares, driven through the VST2 AEffect,
// and where the VST2 adapter keeps a session's state.

#include "interfaces/vst2/aeffect.h"
#include "plugkit/core/memory.h"
#include "plugkit/vst/vstclient.h"
#include "tests/support/adapterbehaviour.h"
#include "tests/support/testclient.h"
#include "vsthost_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace vst2;
using namespace vsttest;
using plugkit_test::makePendingClient;
using plugkit_test::pendingOptions;
using plugkit_test::TestClient;
using plugkit_test::TestClientOptions;

namespace {

class Vst2Driver : public plugkit_test::AdapterDriver {
public:
    ~Vst2Driver() override
    {
        if (effect_ != nullptr)
            close();
    }

    TestClient* open(const TestClientOptions& options) override
    {
        pendingOptions() = options;
        effect_ = openEffectWith(host_, makePendingClient);
        return static_cast<TestClient*>(static_cast<plugkit::VSTClient*>(effect_->object)->client());
    }
    void close() override
    {
        closeEffect(effect_);
        effect_ = nullptr;
    }

    // The state travels as programs and parameters: no chunk is offered.
    bool hasStateChunk() override { return false; }
    bool getState(std::vector<uint8_t>& bytes) override
    {
        void* data = nullptr;
        intptr_t size = dispatch(effect_, effGetChunk, 0, 0, &data);
        if (size <= 0 || data == nullptr)
            return false;
        bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        return true;
    }
    bool setState(const std::vector<uint8_t>& bytes) override
    {
        std::vector<uint8_t> copy = bytes;
        return dispatch(effect_, effSetChunk, 0, intptr_t(copy.size()), copy.empty() ? nullptr : copy.data()) != 0;
    }

    void setProgram(int32_t index) override { dispatch(effect_, effSetProgram, 0, index); }
    int32_t program() override { return int32_t(dispatch(effect_, effGetProgram)); }
    void setParameter(int32_t index, double normalized) override
    {
        effect_->setParameter(effect_, index, float(normalized));
    }
    double parameter(int32_t index) override { return effect_->getParameter(effect_, index); }
    std::string parameterText(int32_t index) override
    {
        // The host's buffer is 8 bytes; the bytes after it must stay as they were.
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        dispatch(effect_, effGetParamDisplay, index, 0, buffer);
        for (size_t i = 8; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], 'x') << "byte " << i << " written";
        buffer[7] = buffer[7] == 'x' ? 0 : buffer[7];
        return std::string(buffer, strnlen(buffer, 8));
    }

    bool openEditor(void* parent) override { return dispatch(effect_, effEditOpen, 0, 0, parent) == 1; }
    void closeEditor() override { dispatch(effect_, effEditClose); }

    bool setLayout(int32_t inputs, int32_t outputs) override
    {
        std::vector<char> inStore(sizeof(VstSpeakerArrangement)), outStore(sizeof(VstSpeakerArrangement));
        auto* in = reinterpret_cast<VstSpeakerArrangement*>(inStore.data());
        auto* out = reinterpret_cast<VstSpeakerArrangement*>(outStore.data());
        in->numChannels = inputs;
        out->numChannels = outputs;
        return dispatch(effect_, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(in), out) == 1;
    }
    // VST2 has no bypass: effSetBypass answers 0.
    bool setBypass(bool on) override { return dispatch(effect_, effSetBypass, 0, on ? 1 : 0) != 0; }
    void process(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs) override
    {
        std::vector<float*> ins, outs;
        for (const auto& v : inputs)
            ins.push_back(const_cast<float*>(v.data()));
        for (auto& v : outputs)
            outs.push_back(v.data());
        EXPECT_EQ(int32_t(ins.size()), effect_->numInputs);
        EXPECT_EQ(int32_t(outs.size()), effect_->numOutputs);
        effect_->processReplacing(effect_, ins.data(), outs.data(), int32_t(outputs.empty() ? 0 : outputs[0].size()));
    }
    AEffect* effect() { return effect_; }

private:
    FakeHost host_;
    AEffect* effect_ = nullptr;
};

} // namespace

PLUGKIT_ADAPTER_BEHAVIOUR_TESTS(VST2Behaviour, Vst2Driver)

// The VST2 adapter offers no chunk: it does not announce program chunks,
// answers effGetChunk with 0 bytes without touching the host's pointer, and
// refuses effSetChunk even for the model's own chunk, which then stays as it
// was. What a host saves is the program number and each parameter's value.
TEST(VST2State, NoChunkOfItsOwnTheSessionIsProgramAndValues)
{
    Vst2Driver driver;
    TestClient* client = driver.open(TestClientOptions());
    AEffect* effect = driver.effect();
    EXPECT_EQ(effect->flags & effFlagsProgramChunks, 0);
    int sentinel = 0;
    void* data = &sentinel;
    EXPECT_EQ(dispatch(effect, effGetChunk, 0, 0, &data), 0);
    EXPECT_EQ(dispatch(effect, effGetChunk, 1, 0, &data), 0);
    EXPECT_EQ(data, &sentinel);

    driver.setProgram(2);
    driver.setParameter(plugkit_test::kCurve, 1.0);
    // The model's chunk of this session, from its byte layout: "Partial" (2)
    // is current with delay 0.75 and cutoff 1.0, the others at their
    // defaults except the curve at 1.0.
    const std::vector<uint8_t> pinned = plugkit_test::expectedStateChunk(
        2, 7, 7, 2, {0.75f, 1.0f, 0.2f, 1.0f, float(std::pow(10.0, -6.0 / 40.0)), 1.0f, 0.5f});
    EXPECT_EQ(plugkit_test::toChunk(client), pinned);
    std::vector<uint8_t> other = plugkit_test::expectedStateChunk(2, 7, 7, 0, std::vector<float>(7, 0.0f));
    EXPECT_EQ(dispatch(effect, effSetChunk, 0, intptr_t(other.size()), other.data()), 0);
    EXPECT_EQ(dispatch(effect, effSetChunk, 1, intptr_t(other.size()), other.data()), 0);
    EXPECT_EQ(plugkit_test::toChunk(client), pinned);

    // What the host keeps: the program number and the values it reads.
    EXPECT_EQ(dispatch(effect, effGetProgram), 2);
    const float values[7] = {0.75f, 1.0f, 0.2f, 1.0f, float(std::pow(10.0, -6.0 / 40.0)), 1.0f, 0.5f};
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(effect->getParameter(effect, i), values[i]) << i;
    driver.close();
}
