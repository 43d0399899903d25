// Feeds any bytes to the state chunk reader of the test client (one parameter
// of each kind, three presets). A refused chunk must leave the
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
#include "tests/support/testclient.h"

using namespace plugkit;

namespace {

// The test client with no editor and one stereo layout.
plugkit_test::TestClient* makeFuzzClient()
{
    plugkit_test::TestClientOptions options;
    options.editor = plugkit_test::EditorMode::none;
    options.layouts = {{2, 2}};
    options.productName = "Fuzz";
    options.versionMajor = 1;
    options.versionMinor = 0;
    options.versionPatch = 0;
    return createObject<plugkit_test::TestClient>(options);
}

struct State {
    int32_t presetIndex;
    std::vector<double> values;
    bool operator==(const State& o) const
    {
        return presetIndex == o.presetIndex && values.size() == o.values.size() &&
               std::memcmp(values.data(), o.values.data(), values.size() * sizeof(double)) == 0;
    }
};

State stateOf(Client& client)
{
    State s{client.presetBank()->currentPresetIndex(), {}};
    for (int32_t i = 0; i < client.parameterCount(); ++i)
        s.values.push_back(client.parameter(i)->normalizedValue());
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static plugkit_test::TestClient* client = makeFuzzClient();
    PresetBank* bank = client->presetBank();

    const State before = stateOf(*client);
    // A copy of exactly the given bytes, so that reading past them is caught.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(bytes, data, size);
    StateChunkError error = bank->readStateChunk(bytes, size);
    std::free(bytes);

    if (error != StateChunkError::none) {
        if (stateChunkErrorMessage(error) == nullptr)
            std::abort();
        if (!(stateOf(*client) == before))
            std::abort();
        return 0;
    }
    const State after = stateOf(*client);
    for (double v : after.values)
        if (!(v >= 0.0 && v <= 1.0))
            std::abort();
    if (after.presetIndex < 0 || after.presetIndex >= bank->presetCount())
        std::abort();

    Vec<uint8_t> written = bank->writeStateChunk();
    if (bank->readStateChunk(written.ptr(), written.length()) != StateChunkError::none)
        std::abort();
    // Written values are float32, so the reloaded state matches to float precision.
    const State reloaded = stateOf(*client);
    if (reloaded.presetIndex != after.presetIndex)
        std::abort();
    for (size_t i = 0; i < after.values.size(); ++i)
        if (!(std::fabs(reloaded.values[i] - after.values[i]) <= 1e-6))
            std::abort();
    return 0;
}
