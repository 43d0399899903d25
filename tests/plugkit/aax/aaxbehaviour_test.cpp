// The host behaviours every adapter shares, driven through the AAX exports'
// procedures and the fake host's slot tables. AAX hosts choose a layout by
// using one of the registered components, so the driver accepts exactly the
// layouts a component was registered for and renders through that
// component's procedure. AAX has no program change of its own: the driver
// changes the program on the client's preset bank, as the chunk then carries.

#include "aaxfixture.h"
#include "plugkit/aax/aaxgui.h"
#include "tests/support/adapterbehaviour.h"
#include "tests/support/testclient.h"

#include <gtest/gtest.h>

using plugkit_test::makePendingClient;
using plugkit_test::pendingOptions;
using plugkit_test::TestClient;
using plugkit_test::TestClientOptions;
using namespace aaxtest;

namespace {

// The product under test: the pending client's factory, the effect-parameters create procedure
// built from it, and the shared GUI create procedure.
const plugkit::AAXProduct kTestProduct{makePendingClient, plugkit::createEffectParameters<makePendingClient>,
                                       plugkit::createEffectGUI};

// The stem format of a channel count as hosts give it (mono, stereo; no stem
// for any other count the test client could ask about).
int32_t stemOf(int32_t channels)
{
    // 1 gives 0x00001 and 2 gives 0x10002. setLayout compares these values with the stems each
    // component registered.
    return channels == 1 ? 0x00001 : channels == 2 ? 0x10002 : int32_t(0xFF9C0000u);
}

// Runs the shared behaviour tests on one instance at a time, driven through slot numbers.
// Registration happens only on the first open on a given host.
class AaxDriver : public plugkit_test::AdapterDriver {
public:
    ~AaxDriver() override
    {
        // Closes an instance that a test left open, so the reference check in close still runs.
        if (instance_ != nullptr)
            close();
    }

    TestClient* open(const TestClientOptions& options) override
    {
        // Set before the instance is created, because that creation is where makePendingClient
        // runs.
        pendingOptions() = options;
        // Registers only once per host; later opens reuse the recorded components. The definition
        // is released at once, since only the host's records are needed.
        if (host_.components.empty()) {
            aax::IACFPluginDefinition* definition = nullptr;
            EXPECT_EQ(plugkit::registerPlugin(asUnknown(host_.unknown), &definition, kTestProduct), 0);
            release(definition);
        }
        instance_ = new Instance(host_, reinterpret_cast<void* (*)()>(kTestProduct.createEffectParameters));
        instance_->controller->latencies.reserve(64);
        // Starts stereo in and stereo out; this needs a component registered with both stereo
        // stems.
        EXPECT_TRUE(setLayout(2, 2));

        // The GUI gets its own controller, pointed at the same effect-parameters object, before
        // the GUI is initialized.
        guiController_ = host_.makeController();
        guiController_->effectParameters = instance_->object;
        gui_ = new Gui();
        EXPECT_EQ(gui_->call(guiInitialize, static_cast<void*>(&guiController_->controller)), 0);

        void* link = nullptr;
        // The client is reached through the plugin-client interface. That reference is released at
        // once, and the client pointer is kept without one.
        queryInterface(instance_->object, kPluginClient, &link);
        TestClient* client = static_cast<TestClient*>(callSlot<plugkit::Client*>(link, clientGetClient));
        release(link);
        client_ = client;
        return client;
    }
    void close() override
    {
        // The GUI is detached and uninitialized before the instance goes. Once both are deleted,
        // every reference the host handed out must be back.
        gui_->call(guiSetViewContainer, static_cast<void*>(nullptr));
        gui_->call(guiUninitialize);
        delete gui_;
        delete instance_;
        gui_ = nullptr;
        instance_ = nullptr;
        EXPECT_EQ(host_.heldReferences(), 0);
    }

    bool hasStateChunk() override { return true; }
    bool getState(std::vector<uint8_t>& bytes) override
    {
        uint32_t size = 0;
        // The size, get and set calls all pass the same chunk id.
        if (instance_->call(epGetChunkSize, uint32_t(0x506B6974), &size) != 0)
            return false;
        std::vector<uint8_t> chunk = makeChunkBuffer(size);
        if (instance_->call(epGetChunk, uint32_t(0x506B6974), static_cast<void*>(chunk.data())) != 0)
            return false;
        // The state starts at offset 56, after the chunk header, and its length is read back from
        // the chunk: a 10-byte state occupies bytes 56 to 65.
        bytes.assign(chunk.begin() + 56, chunk.begin() + 56 + chunkSize(chunk));
        return true;
    }
    bool setState(const std::vector<uint8_t>& bytes) override
    {
        std::vector<uint8_t> chunk = makeChunkBuffer(uint32_t(bytes.size()));
        // The mirror of getState: the header records the state's size and the bytes go in from
        // offset 56.
        setChunkSize(chunk, int32_t(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), chunk.begin() + 56);
        return instance_->call(epSetChunk, uint32_t(0x506B6974), static_cast<const void*>(chunk.data())) == 0;
    }

    // Goes straight to the client's preset bank, with no AAX call involved.
    void setProgram(int32_t index) override { client_->presetBank()->changeCurrentPreset(index); }
    int32_t program() override { return client_->presetBank()->currentPresetIndex(); }
    void setParameter(int32_t index, double normalized) override
    {
        // Parameters are addressed by id strings holding the decimal index, so parameter 3 is "3".
        instance_->call(epSetParameterNormalizedValue, std::to_string(index).c_str(), normalized);
    }
    double parameter(int32_t index) override
    {
        // The value stays -1, outside the normalized range, if the call writes nothing.
        double value = -1.0;
        instance_->call(epGetParameterNormalizedValue, std::to_string(index).c_str(), &value);
        return value;
    }
    std::string parameterText(int32_t index) override
    {
        String text;
        instance_->call(epGetParameterValueString, std::to_string(index).c_str(), static_cast<void*>(&text),
                        int32_t(32));
        return text.str();
    }

    // The host hands over a view container whose window is parent; the GUI
    // object tells whether the editor reported a window for it.
    bool openEditor(void* parent) override
    {
        ViewContainer* view = host_.makeView(parent);
        EXPECT_EQ(gui_->call(guiSetViewContainer, static_cast<void*>(view)), 0);
        // The answer comes from the GUI object's own state, not from the call's return code.
        return guiObject()->viewOpen();
    }
    void closeEditor() override { EXPECT_EQ(gui_->call(guiSetViewContainer, static_cast<void*>(nullptr)), 0); }

    bool setLayout(int32_t inputs, int32_t outputs) override
    {
        // Takes the first component whose process map lists the wanted stems under properties 51
        // (in) and 52 (out). If a property appears more than once, the last occurrence wins.
        for (ComponentDescriptor& c : host_.components) {
            int32_t in = 0;
            int32_t out = 0;
            for (auto& property : c.processMap->properties) {
                in = property.first == 51 ? property.second : in;
                out = property.first == 52 ? property.second : out;
            }
            // A zero or negative count never matches. On a match, the controller reports those
            // stems and process() renders through that component's procedure.
            if (inputs > 0 && outputs > 0 && in == stemOf(inputs) && out == stemOf(outputs)) {
                instance_->controller->inputStem = in;
                instance_->controller->outputStem = out;
                inputs_ = inputs;
                outputs_ = outputs;
                process_ = reinterpret_cast<void (*)(void* const*, const void*)>(c.processProc);
                return true;
            }
        }
        return false;
    }
    bool setBypass(bool on) override
    {
        // Bypass is set through the parameter "MasterBypassID", fully on or fully off.
        return instance_->call(epSetParameterNormalizedValue, "MasterBypassID", on ? 1.0 : 0.0) == 0;
    }
    void process(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs) override
    {
        RenderContext& context = instance_->context;
        context.inputs.clear();
        context.outputs.clear();
        // Only as many channel pointers as both the layout and the caller allow: given two inputs
        // with a mono layout, only the first input is used.
        for (int32_t i = 0; i < inputs_ && size_t(i) < inputs.size(); ++i)
            context.inputs.push_back(inputs[size_t(i)].data());
        for (int32_t i = 0; i < outputs_ && size_t(i) < outputs.size(); ++i)
            context.outputs.push_back(outputs[size_t(i)].data());
        // Frame count comes from the first output channel, and is 0 when there are no outputs.
        context.frames = int32_t(outputs.empty() ? 0 : outputs[0].size());
        context.wire();
        // The procedure takes a begin and end pair over a list of context pointers; here the list
        // holds just this instance's fields.
        void* list[1] = {context.fields};
        process_(list, list + 1);
    }

private:
    plugkit::AAXEffectGUI* guiObject()
    {
        // Casts through the AAX GUI interface to reach the adapter's class.
        return static_cast<plugkit::AAXEffectGUI*>(static_cast<aax::AAX_IACFEffectGUI*>(gui_->object));
    }

    Host host_;
    Instance* instance_ = nullptr;
    Controller* guiController_ = nullptr;
    Gui* gui_ = nullptr;
    TestClient* client_ = nullptr;
    // Stereo by default, matching the layout that open sets.
    int32_t inputs_ = 2;
    int32_t outputs_ = 2;
    void (*process_)(void* const*, const void*) = nullptr;
};

} // namespace

PLUGKIT_ADAPTER_BEHAVIOUR_TESTS(AAXBehaviour, AaxDriver)
