// Feeds any bytes to the state chunk reader of a small client with one
// parameter of each kind and two presets. A refused chunk must leave the
// client exactly as it was; an accepted one must leave every value inside its
// range, and the chunk the client then writes must load back to that state.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugkit/client/client.h"
#include "plugkit/client/params.h"
#include "plugkit/client/preset.h"

using namespace plugkit;

namespace {

const std::string_view modeNames[] = {"Off", "Slow", "Fast"};

class FuzzClient : public Client {
public:
    FuzzClient() { buildFromHooks(); }
    IGraphics* makeEditor() override { return nullptr; }
    void prepare(double, int32_t, int32_t, int32_t) override {}
    int32_t latencyFrames(double) override { return 0; }
    float tailSeconds() override { return 0.0f; }
    int32_t maxBlockFrames() override { return 128; }
    void processFrames(float* const*, int32_t, float* const*, int32_t, int32_t, TransportInfo) override {}
    Vec<Parameter*> makeParameters() override {
        Vec<Parameter*> p;
        p.append(createObject<LinearFloatParameter>(0, "Delay", "", 0.0f, 2000.0f, 1000.0f));
        p.append(createObject<LogFloatParameter>(1, "Cutoff", "Hz", 20.0f, 5000.0f, 20.0f));
        p.append(createObject<IntegerParameter>(2, "Note", " ", 0, 15, 3));
        p.append(createObject<BoolParameter>(3, "Sync", "", true));
        p.append(createObject<GainParameter>(4, "Level", "dB", -60.0f, 6.0f, 0.0f, 2.0));
        p.append(createObject<PowFloatParameter>(5, "Curve", "%", 0.0f, 100.0f, 25.0f, 2.0));
        p.append(createObject<EnumParameter>(6, "Mode", "", modeNames, 3, 1));
        return p;
    }
    Vec<Preset*> makeFactoryPresets() override {
        Vec<Preset*> presets = Client::makeFactoryPresets();
        const float values[2] = {0.25f, 1.0f};
        presets.append(createObject<Preset>(std::string_view("Second"), values, 2));
        return presets;
    }
    ProductDescription makeDescription() override {
        ProductDescription d;
        d.productName = "Fuzz";
        d.versionMajor = 1;
        return d;
    }
    Vec<ChannelLayout> makeChannelLayouts() override {
        Vec<ChannelLayout> layouts;
        layouts.append({2, 2});
        return layouts;
    }
};

struct State {
    int32_t presetIndex;
    std::vector<double> values;
    bool operator==(const State& o) const {
        return presetIndex == o.presetIndex && values.size() == o.values.size() &&
               std::memcmp(values.data(), o.values.data(), values.size() * sizeof(double)) == 0;
    }
};

State stateOf(Client& client) {
    State s{client.presetBank()->currentPresetIndex(), {}};
    for (int32_t i = 0; i < client.parameterCount(); ++i) s.values.push_back(client.parameter(i)->normalizedValue());
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzClient* client = createObject<FuzzClient>();
    PresetBank* bank = client->presetBank();

    const State before = stateOf(*client);
    // A copy of exactly the given bytes, so that reading past them is caught.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(bytes, data, size);
    StateChunkError error = bank->readStateChunk(bytes, size);
    std::free(bytes);

    if (error != StateChunkError::none) {
        if (stateChunkErrorMessage(error) == nullptr) std::abort();
        if (!(stateOf(*client) == before)) std::abort();
        return 0;
    }
    const State after = stateOf(*client);
    for (double v : after.values)
        if (!(v >= 0.0 && v <= 1.0)) std::abort();
    if (after.presetIndex < 0 || after.presetIndex >= bank->presetCount()) std::abort();

    Vec<uint8_t> written = bank->writeStateChunk();
    if (bank->readStateChunk(written.ptr(), written.length()) != StateChunkError::none) std::abort();
    // Written values are float32, so the reloaded state matches to float precision.
    const State reloaded = stateOf(*client);
    if (reloaded.presetIndex != after.presetIndex) std::abort();
    for (size_t i = 0; i < after.values.size(); ++i)
        if (!(std::fabs(reloaded.values[i] - after.values[i]) <= 1e-6)) std::abort();
    return 0;
}
