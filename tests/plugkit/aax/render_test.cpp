// Rendering through the registered process procedure with hand-built
// contexts: resets and latency, bypass, a batch with a bad context, transport,
// long blocks, odd channel counts, and the floating-point state.

#include "aaxfixture.h"
#include "plugkit/client/params.h"
#include "plugkit/core/fpcontrol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace aaxtest;

namespace {

// The product's client, counting the resets it receives.
class CountingTarrowin : public tarrowin::Tarrowin {
public:
    // Counts each prepare and records the channel counts it was given before forwarding to the
    // base client. The tests use these to see when the adapter resets the client.
    void prepare(double sampleRate, int32_t maxFrames, int32_t inputs, int32_t outputs) override
    {
        ++prepares;
        lastInputs = inputs;
        lastOutputs = outputs;
        Tarrowin::prepare(sampleRate, maxFrames, inputs, outputs);
    }
    int prepares = 0;
    // Set to -1 so that a client that was never prepared can be told apart from one given zero
    // channels.
    int32_t lastInputs = -1;
    int32_t lastOutputs = -1;
};

plugkit::Client* makeCounting()
{
    return plugkit::createObject<CountingTarrowin>();
}

// The effect-parameters factory instantiated for the counting client, cast to the plain void*()
// type that Instance takes.
void* (*const createCounting)() = reinterpret_cast<void* (*)()>(plugkit::createEffectParameters<makeCounting>);

using ProcessProc = void (*)(void* const*, const void*);

// A test signal: a few decaying bursts so that the delay lines carry something.
std::vector<float> signal(int32_t frames, uint32_t seed)
{
    // One linear congruential step per frame. The top 24 bits of the state, shifted down by 2^23
    // and divided by 2^24, give noise in [-0.5, 0.5). This is multiplied by an envelope that
    // restarts every 700 frames: it is 1 at frame 0 and 700, and about 0.37 at frame 200.
    std::vector<float> s(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s[size_t(i)] = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24) * std::exp(-float(i % 700) / 200.0f);
    }
    return s;
}

// Owns the sample buffers that a RenderContext points into. The Block must outlive every render
// that uses the wired context.
struct Block {
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    void wire(RenderContext& context, int32_t frames)
    {
        // Clears the lists first, so that wiring a context again replaces the old block's pointers
        // instead of adding to them.
        context.inputs.clear();
        context.outputs.clear();
        for (auto& channel : in)
            context.inputs.push_back(channel.data());
        for (auto& channel : out)
            context.outputs.push_back(channel.data());
        context.frames = frames;
        context.wire();
    }
};

// Each input channel uses seed + i, so the channels differ. Outputs are prefilled with fill, so a
// test can tell whether the render wrote them.
Block makeBlock(int32_t inputs, int32_t outputs, int32_t frames, uint32_t seed, float fill = 7.0f)
{
    Block b;
    for (int32_t i = 0; i < inputs; ++i)
        b.in.push_back(signal(frames, seed + uint32_t(i)));
    for (int32_t i = 0; i < outputs; ++i)
        b.out.emplace_back(size_t(frames), fill);
    return b;
}

struct RenderFixture : ::testing::Test {
    Host host;
    ProcessProc process = nullptr;

    void SetUp() override
    {
        // Registers once and keeps only the procedure of the last component. The definition is
        // released at once so that no reference stays held.
        aax::IACFPluginDefinition* definition = nullptr;
        ASSERT_EQ(plugkit::registerPlugin(asUnknown(host.unknown), &definition, kProduct), 0);
        release(definition);
        ASSERT_FALSE(host.components.empty());
        process = reinterpret_cast<ProcessProc>(host.components.back().processProc);
    }

    // Passes each context's field array, or nullptr for a null entry. The procedure takes begin
    // and end pointers over that list.
    void render(std::vector<RenderContext*> contexts)
    {
        std::vector<void*> list;
        for (RenderContext* c : contexts)
            list.push_back(c != nullptr ? static_cast<void*>(c->fields) : nullptr);
        process(list.data(), list.data() + list.size());
    }

    // Reaches the client through the kPluginClient interface and releases that interface again.
    // The returned client stays owned by the instance.
    static CountingTarrowin* clientOf(Instance& instance)
    {
        void* link = nullptr;
        queryInterface(instance.object, kPluginClient, &link);
        plugkit::Client* client = callSlot<plugkit::Client*>(link, clientGetClient);
        release(link);
        return static_cast<CountingTarrowin*>(client);
    }
};

TEST_F(RenderFixture, ResetsAndLatencyFollowCountsAndRate)
{
    Instance instance(host, createCounting);
    CountingTarrowin* client = clientOf(instance);
    // Initialize has already reported the latency once, before any block is rendered.
    EXPECT_EQ(instance.controller->latencies.size(), 1u); // from Initialize
    Block block = makeBlock(2, 2, 256, 1);
    block.wire(instance.context, 256);

    // The first block prepares the client and reports latency again. An identical second block
    // changes neither count.
    render({&instance.context});
    EXPECT_EQ(client->prepares, 1);
    EXPECT_EQ(instance.controller->latencies.size(), 2u);
    render({&instance.context});
    EXPECT_EQ(client->prepares, 1);
    EXPECT_EQ(instance.controller->latencies.size(), 2u);

    // A new host rate on its own forces another prepare and another latency report.
    instance.controller->sampleRate = 44100.0f;
    render({&instance.context});
    EXPECT_EQ(client->prepares, 2);
    EXPECT_EQ(instance.controller->latencies.size(), 3u);
    EXPECT_EQ(client->sampleRate(), 44100.0f);

    Block mono = makeBlock(2, 1, 256, 2);
    mono.wire(instance.context, 256);
    // Switching to a mono output stem prepares the client with one output but brings no further
    // latency report.
    instance.controller->outputStem = 0x00001;
    render({&instance.context});
    EXPECT_EQ(client->prepares, 3);
    EXPECT_EQ(client->lastOutputs, 1);
    EXPECT_EQ(instance.controller->latencies.size(), 3u);

    // A field reset asks for a reset on the next block.
    instance.call(epResetFieldData, int32_t(3), static_cast<void*>(&instance.context.filler3), uint32_t(4));
    // Resetting field 3 makes the next block prepare again, even though the rate and the counts
    // are unchanged.
    render({&instance.context});
    EXPECT_EQ(client->prepares, 4);

    // A failed rate request leaves the host's outputs as they were.
    instance.controller->failSampleRate = true;
    // With the rate request failing, the output keeps its 9.0 fill and the client is not prepared.
    Block untouched = makeBlock(2, 1, 64, 3, 9.0f);
    untouched.wire(instance.context, 64);
    render({&instance.context});
    EXPECT_EQ(untouched.out[0][0], 9.0f);
    EXPECT_EQ(client->prepares, 4);
}

// Under bypass, output o copies input o exactly whenever o is below the input count, and every
// other output is silent. With 1→2 the second output is zero. With 2→1 the second input is
// dropped.
TEST_F(RenderFixture, BypassCopiesInputsAndSilencesTheRest)
{
    struct Case {
        int32_t inputs;
        int32_t outputs;
    };
    for (Case c : {Case{1, 1}, Case{1, 2}, Case{2, 1}, Case{2, 2}}) {
        SCOPED_TRACE(std::to_string(c.inputs) + "->" + std::to_string(c.outputs));
        Instance instance(host, createCounting);
        instance.controller->inputStem = c.inputs == 1 ? 0x00001 : 0x10002;
        instance.controller->outputStem = c.outputs == 1 ? 0x00001 : 0x10002;
        instance.call(epSetParameterNormalizedValue, "MasterBypassID", 1.0);
        Block block = makeBlock(c.inputs, c.outputs, 300, 5);
        block.wire(instance.context, 300);
        render({&instance.context});
        for (int32_t o = 0; o < c.outputs; ++o)
            for (int32_t i = 0; i < 300; ++i)
                ASSERT_EQ(block.out[size_t(o)][size_t(i)], o < c.inputs ? block.in[size_t(o)][size_t(i)] : 0.0f)
                    << o << " " << i;
    }
}

// The adapter's output equals the client's own processing of the same input
// with the same transport, for short and long blocks.
TEST_F(RenderFixture, SamplesMatchTheClientsOwnProcessing)
{
    // 3000 frames is more than the 1024 given to the direct client's reset. The exact comparison
    // therefore covers blocks longer than that maximum as well.
    for (int32_t frames : {128, 1000, 3000}) {
        SCOPED_TRACE(frames);
        Instance instance(host, createCounting);
        instance.controller->tempo = 90.0;
        instance.controller->playing = true;
        instance.controller->samplePosition = 4096;
        Block block = makeBlock(2, 2, frames, 11);
        block.wire(instance.context, frames);
        render({&instance.context});

        plugkit::Client* direct = makeTarrowin();
        // Configured with 48000 Hz and 2 in, 2 out to mirror the instance, so the comparison can
        // be exact.
        direct->resetForHost(48000.0, 1024, 2, 2);
        std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
        float* ins[2] = {block.in[0].data(), block.in[1].data()};
        float* outs[2] = {left.data(), right.data()};
        plugkit::TransportInfo transport;
        transport.tempo = 90.0;
        transport.playing = true;
        transport.position = 4096;
        // The direct call runs under the same guard as a host call, because an exact float
        // comparison follows.
        plugkit::HostCallGuard guard;
        direct->processHostBuffers(ins, 2, outs, 2, frames, transport);
        plugkit::destroyObject(direct);
        EXPECT_EQ(block.out[0], left);
        EXPECT_EQ(block.out[1], right);
    }
}

// Hosts may hand the same buffers as inputs and outputs: the samples equal
// those of separate buffers, for short and long blocks and with the bypass.
TEST_F(RenderFixture, InPlaceBuffersGiveTheSameSamples)
{
    // Two instances with the same bypass get identical inputs, since both blocks use the same
    // seed. Three rounds carry delay state from one block to the next.
    for (bool bypass : {false, true}) {
        for (int32_t frames : {256, 3000}) {
            SCOPED_TRACE(std::to_string(frames) + (bypass ? " bypassed" : ""));
            Instance separate(host, createCounting);
            Instance inPlace(host, createCounting);
            const double bypassValue = bypass ? 1.0 : 0.0;
            separate.call(epSetParameterNormalizedValue, "MasterBypassID", bypassValue);
            inPlace.call(epSetParameterNormalizedValue, "MasterBypassID", bypassValue);
            for (int round = 0; round < 3; ++round) {
                Block block = makeBlock(2, 2, frames, uint32_t(50 + round));
                block.wire(separate.context, frames);
                // This block has no outputs: its input vectors also serve as the output buffers.
                Block shared = makeBlock(2, 0, frames, uint32_t(50 + round));
                inPlace.context.inputs = {shared.in[0].data(), shared.in[1].data()};
                inPlace.context.outputs = {shared.in[0].data(), shared.in[1].data()};
                inPlace.context.frames = frames;
                inPlace.context.wire();
                // Both contexts go through one batch, so the in-place case shares the call with
                // the separate one.
                render({&separate.context, &inPlace.context});
                ASSERT_EQ(shared.in[0], block.out[0]);
                ASSERT_EQ(shared.in[1], block.out[1]);
            }
        }
    }
}

TEST_F(RenderFixture, TempoReachesTheClient)
{
    // The left line is synced by default, so its echo time follows the tempo.
    auto render3s = [&](double tempo) {
        // Only the first of the 40 blocks of 1024 frames carries signal. The rest are zero, so
        // later output is the delay tail alone.
        Instance instance(host, createCounting);
        instance.controller->tempo = tempo;
        std::vector<float> out;
        for (int block = 0; block < 40; ++block) {
            Block b = makeBlock(2, 2, 1024, 21);
            if (block > 0)
                for (auto& ch : b.in)
                    std::fill(ch.begin(), ch.end(), 0.0f);
            b.wire(instance.context, 1024);
            render({&instance.context});
            out.insert(out.end(), b.out[0].begin(), b.out[0].end());
        }
        return out;
    };
    // An echo of a quarter note: 0.5 s at 120, 0.25 s at 240 beats per minute.
    std::vector<float> slow = render3s(120.0);
    std::vector<float> fast = render3s(240.0);
    auto energy = [](const std::vector<float>& s, size_t from, size_t to) {
        double e = 0;
        for (size_t i = from; i < to; ++i)
            e += double(s[i]) * s[i];
        return e;
    };
    // At 48000 Hz a quarter note lasts 12000 frames at 240 beats per minute and 24000 frames at
    // 120. So the fast echo lands in 12000–13024, where the slow run is nearly silent, and the
    // slow echo lands near 24000.
    EXPECT_GT(energy(fast, 12000, 13024), 1e-3);
    EXPECT_LT(energy(slow, 12000, 13024), energy(fast, 12000, 13024) * 1e-3);
    EXPECT_GT(energy(slow, 24000, 25024), 1e-3);
}

TEST_F(RenderFixture, ABadContextLeavesTheOthersRendered)
{
    Instance a(host, createCounting);
    Instance b(host, createCounting);
    // The false argument leaves the instance's private block unreset.
    Instance notReset(host, createCounting, false);
    Block blockA = makeBlock(2, 2, 128, 31);
    Block blockB = makeBlock(2, 2, 128, 32);
    Block blockBad = makeBlock(2, 2, 128, 33, 5.0f);
    blockA.wire(a.context, 128);
    blockB.wire(b.context, 128);
    blockBad.wire(notReset.context, 128); // private block still all zero
    RenderContext noPrivate;
    Block blockNoPrivate = makeBlock(2, 2, 128, 34, 5.0f);
    blockNoPrivate.wire(noPrivate, 128);
    // Slot 6 is cleared on a context that belongs to no instance.
    noPrivate.fields[6] = nullptr;
    // Null and bad entries sit between good ones. The good contexts at both ends still render, and
    // the bad ones keep their 5.0 fill.
    render({&a.context, nullptr, &notReset.context, &noPrivate, &b.context});
    EXPECT_NE(blockA.out[0][0], 7.0f);
    EXPECT_NE(blockB.out[0][0], 7.0f);
    EXPECT_EQ(blockBad.out[0][0], 5.0f);
    EXPECT_EQ(blockNoPrivate.out[0][0], 5.0f);

    // An instance whose private block was written but which has no controller
    // (never initialised) is skipped as well.
    Instance uninitialised(host, createCounting, false);
    // The private block is written, but no controller was ever set up, so this context is skipped
    // too.
    uninitialised.resetFields();
    Block blockU = makeBlock(2, 2, 128, 35, 5.0f);
    blockU.wire(uninitialised.context, 128);
    render({&uninitialised.context});
    EXPECT_EQ(blockU.out[0][0], 5.0f);
}

TEST_F(RenderFixture, FrameAndChannelCountsAreChecked)
{
    Instance instance(host, createCounting);
    CountingTarrowin* client = clientOf(instance);
    // Frame counts of 0 and below leave the outputs at their fill and never prepare the client.
    for (int32_t frames : {0, -5}) {
        SCOPED_TRACE(frames);
        Block block = makeBlock(2, 2, 16, 41, 3.0f);
        block.wire(instance.context, 16);
        instance.context.frames = frames;
        render({&instance.context});
        EXPECT_EQ(block.out[0][0], 3.0f);
        EXPECT_EQ(client->prepares, 0);
    }

    // Three host outputs for a client with two: the third is silent; more host
    // inputs than the client takes are ignored.
    instance.controller->inputStem = 0x20003;
    // With three host channels each way, the client is still prepared with two of each, and the
    // third output is zeroed.
    instance.controller->outputStem = 0x20003;
    Block block = makeBlock(3, 3, 256, 42, 3.0f);
    block.wire(instance.context, 256);
    render({&instance.context});
    EXPECT_EQ(client->lastInputs, 2);
    EXPECT_EQ(client->lastOutputs, 2);
    EXPECT_NE(block.out[0][10], 3.0f);
    for (float s : block.out[2])
        ASSERT_EQ(s, 0.0f);
}

TEST_F(RenderFixture, HostCallsSeeTheGuardedStateAndTheCallersComesBack)
{
    Instance instance(host, createCounting);
    Block block = makeBlock(2, 2, 128, 51);
    block.wire(instance.context, 128);
    // Saves the test thread's register, sets a known value, and restores the saved one after
    // reading.
    uint32_t saved = plugkit::readMxcsr();
    plugkit::writeMxcsr(0x1F80);
    render({&instance.context});
    uint32_t after = plugkit::readMxcsr();
    plugkit::writeMxcsr(saved);
    // Host calls made during the render saw the guarded value 0x9FFF. The caller's 0x1F80 is back
    // once the render returns.
    EXPECT_EQ(instance.controller->mxcsrSeen, 0x9FFFu);
    EXPECT_EQ(after, 0x1F80u);
}

} // namespace

namespace {

// A small client that takes MIDI input: its component declares the input
// node, and the render call reads the node's stream through the node object.
class MidiClient : public plugkit::Client {
public:
    MidiClient() { buildFromHooks(); }
    plugkit::IGraphics* makeEditor() override { return nullptr; }
    void prepare(double, int32_t, int32_t, int32_t) override {}
    int32_t latencyFrames(double) override { return 0; }
    float tailSeconds() override { return 0.0f; }
    int32_t maxBlockFrames() override { return 0; }
    void processFrames(float* const*, int32_t, float* const* outputs, int32_t outputCount, int32_t frames,
                       plugkit::TransportInfo) override
    {
        // Outputs are zeroed so that only the MIDI delivery is under test.
        for (int32_t o = 0; o < outputCount; ++o)
            std::fill(outputs[o], outputs[o] + frames, 0.0f);
    }
    plugkit::Vec<plugkit::Parameter*> makeParameters() override
    {
        plugkit::Vec<plugkit::Parameter*> p;
        p.append(plugkit::createObject<plugkit::BoolParameter>(0, "On", "", true));
        return p;
    }
    plugkit::ProductDescription makeDescription() override
    {
        plugkit::ProductDescription d;
        d.productName = "Midi";
        std::memcpy(d.vendorCode, "Test", 4);
        std::memcpy(d.productCode, "MiDi", 4);
        // receivesMidi makes the component declare the input node that the test expects as its
        // second field.
        d.receivesMidi = true;
        d.category = 1;
        d.aaxBundleIdentifier = "test.midi";
        return d;
    }
    plugkit::Vec<plugkit::ChannelLayout> makeChannelLayouts() override
    {
        plugkit::Vec<plugkit::ChannelLayout> layouts;
        layouts.append({2, 2});
        return layouts;
    }
    // Records every event before passing it on to the base client, so the test can inspect the
    // order and the offsets.
    void queueMidiEvent(plugkit::MidiEvent event) override
    {
        events.push_back(event);
        Client::queueMidiEvent(event);
    }
    std::vector<plugkit::MidiEvent> events;
};

plugkit::Client* makeMidi()
{
    return plugkit::createObject<MidiClient>();
}

TEST(AaxMidiInput, TheNodesStreamReachesTheClient)
{
    const plugkit::AAXProduct product{makeMidi, plugkit::createEffectParameters<makeMidi>, plugkit::createEffectGUI};
    Host host;
    aax::IACFPluginDefinition* definition = nullptr;
    ASSERT_EQ(plugkit::registerPlugin(asUnknown(host.unknown), &definition, product), 0);
    release(definition);
    ASSERT_FALSE(host.components.empty());
    const std::vector<std::string>& fields = host.components.front().fields;
    ASSERT_GE(fields.size(), 2u);
    EXPECT_EQ(fields[1], "AddMIDINode(3,0,InputMIDI,65535)");

    Instance instance(host, reinterpret_cast<void* (*)()>(product.createEffectParameters));
    MidiNode node;
    // Two three-byte packets at frame offsets 5 and 17.
    MidiPacket packets[2] = {{5, 3, {0x90, 60, 100, 0}, 0, {}}, {17, 3, {0x80, 60, 0, 0}, 0, {}}};
    node.stream.count = 2;
    node.stream.packets = packets;
    std::vector<float> left(64, 0.0f), right(64, 0.0f), outLeft(64), outRight(64);
    instance.context.inputs = {left.data(), right.data()};
    instance.context.outputs = {outLeft.data(), outRight.data()};
    instance.context.frames = 64;
    instance.context.wire();
    // The node goes into slot 3, matching the field index 3 in the declared AddMIDINode(3,...).
    instance.context.fields[3] = &node;
    void* list[1] = {instance.context.fields};
    reinterpret_cast<void (*)(void* const*, const void*)>(host.components.back().processProc)(list, list + 1);

    // The node's buffer is read once per render. Both events arrive in order with their offsets
    // kept.
    EXPECT_EQ(node.bufferCalls, 1);
    void* link = nullptr;
    queryInterface(instance.object, kPluginClient, &link);
    MidiClient* client = static_cast<MidiClient*>(callSlot<plugkit::Client*>(link, clientGetClient));
    release(link);
    ASSERT_EQ(client->events.size(), 2u);
    EXPECT_EQ(client->events[0].frameOffset, 5);
    EXPECT_EQ(client->events[0].status, 0x90);
    EXPECT_EQ(client->events[0].data1, 60);
    EXPECT_EQ(client->events[0].data2, 100);
    EXPECT_EQ(client->events[1].frameOffset, 17);
    EXPECT_EQ(client->events[1].status, 0x80);
}

} // namespace
