/*
 * Implements a test client whose hooks record what the plug-in model asks of them. The constructor
 * stores the options and then calls buildFromHooks. The hooks read those options to decide which
 * editor, presets, editor flag and channel layouts to give. Most hooks append their own name to
 * hookOrder, so tests can check the order of calls. prepare and processFrames record their
 * arguments for later checks.
 */
#include "testclient.h"

namespace plugkit_test {

namespace {
// Three names, matching the count of 3 passed with them to the Mode parameter.
const std::string_view modeNames[] = {"Off", "Slow", "Fast"};
} // namespace

// options_ is set in the initializer list, so it is filled before buildFromHooks runs the hooks
// that read it.
TestClient::TestClient(TestClientOptions options) : options_(options) { buildFromHooks(); }

TestClient::~TestClient() = default;

IGraphics* TestClient::makeEditor() {
    // Counted before the null check, so a null editor still counts as made.
    ++editorsMade;
    if (options_.editorIsNull) return nullptr;
    if (options_.alignedEditor) return createObject<AlignedEditor>(options_.editorsDestroyed);
    return createObject<FakeEditor>(options_.editorsDestroyed);
}

void TestClient::prepare(double sampleRate, int32_t maxFrames, int32_t, int32_t) {
    preparedRate = sampleRate;
    preparedFrames = maxFrames;
}

int32_t TestClient::maxBlockFrames() {
    hookOrder.push_back("maxBlockFrames");
    return options_.blockLimit;
}

void TestClient::processFrames(float* const* inputs, int32_t inputCount, float* const* outputs,
                               int32_t outputCount, int32_t frames, TransportInfo transport) {
    // Only the first input and output pointers are kept; a count of zero records nullptr instead
    // of reading the array.
    blocks.push_back({frames, transport.position, inputCount > 0 ? inputs[0] : nullptr,
                      outputCount > 0 ? outputs[0] : nullptr});
}

Vec<Parameter*> TestClient::makeParameters() {
    hookOrder.push_back("makeParameters");
    Vec<Parameter*> p;
    p.append(createObject<LinearFloatParameter>(kDelay, "Delay", "ms", 0.0f, 2000.0f, 1000.0f));
    p.append(createObject<LogFloatParameter>(kCutoff, "Cutoff", "Hz", 20.0f, 5000.0f, 20.0f));
    p.append(createObject<IntegerParameter>(kNote, "Note", " ", 0, 15, 3));
    p.append(createObject<BoolParameter>(kSync, "Sync", "", true));
    p.append(createObject<GainParameter>(kLevel, "Level", "dB", -60.0f, 6.0f, 0.0f, 2.0));
    p.append(createObject<PowFloatParameter>(kCurve, "Curve", "%", 0.0f, 100.0f, 25.0f, 2.0));
    p.append(createObject<EnumParameter>(kMode, "Mode", "", modeNames, 3, 1));
    return p;
}

Vec<Preset*> TestClient::makeFactoryPresets() {
    hookOrder.push_back("makeFactoryPresets");
    // A presetCount of 0 or 1 leaves the presets to the base class.
    if (options_.presetCount <= 1) return Client::makeFactoryPresets();
    Vec<Preset*> presets;
    presets.append(buildDefaultPreset(*this));
    // One value per parameter, in TestParameterIndex order.
    const float shortValues[kParameterCount] = {0.25f, 0.5f, 0.2f, 0.0f, 0.5f, 1.0f, 0.0f};
    presets.append(createObject<Preset>(std::string_view("Short"), shortValues, int32_t(kParameterCount)));
    // A presetCount of 2 stops at Default and Short; 3 or more also adds Partial.
    if (options_.presetCount >= 3) {
        // Only the first two values: the others fall back to their defaults.
        const float partial[2] = {0.75f, 1.0f};
        presets.append(createObject<Preset>(std::string_view("Partial"), partial, 2));
    }
    return presets;
}

ProductDescription TestClient::makeDescription() {
    hookOrder.push_back("makeDescription");
    ProductDescription d;
    d.vendorName = "Test Vendor";
    d.productName = "Test Product";
    d.versionMajor = 2;
    d.versionMinor = 7;
    d.versionPatch = 7;
    d.hasEditor = options_.hasEditor;
    d.category = productCategoryDelay;
    return d;
}

Vec<ChannelLayout> TestClient::makeChannelLayouts() {
    hookOrder.push_back("makeChannelLayouts");
    Vec<ChannelLayout> layouts;
    for (const ChannelLayout& layout : options_.layouts) layouts.append(layout);
    return layouts;
}

std::vector<double> normalizedValues(Client& client) {
    std::vector<double> values;
    // Values are listed by parameter index, from 0 up to parameterCount() - 1.
    for (int32_t i = 0; i < client.parameterCount(); ++i) values.push_back(client.parameter(i)->normalizedValue());
    return values;
}

} // namespace plugkit_test
