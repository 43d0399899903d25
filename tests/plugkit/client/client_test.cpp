/*
 * Exercises the client base through TestClient: the hooks that build it, host-side parameter
 * setting, splitting host buffers into blocks, the MIDI input heap, and publishing the editor
 * across threads. TestClient records what the base calls on it: hook order, each block, the
 * prepared rate and frames, and the editors made and destroyed. Its options pick the block limit,
 * layouts, preset count and editor mode. Tests that publish an editor make the client with
 * createObject and end it with destroyObject, which waits until any borrowed editor is given back.
 */
#include "plugkit/client/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "tests/support/testclient.h"

using namespace plugkit;
using namespace plugkit_test;

TEST(Client, BuildsFromItsHooksInOrder)
{
    TestClient client;
    // The base calls the product's hooks in this order while the object is constructed.
    EXPECT_EQ(client.hookOrder, (std::vector<std::string>{"makeDescription", "makeChannelLayouts", "makeParameters",
                                                          "makeFactoryPresets", "maxBlockFrames"}));
    EXPECT_EQ(client.description().productName, "Test Product");
    ASSERT_EQ(client.parameterCount(), int32_t(kParameterCount));
    for (int32_t i = 0; i < client.parameterCount(); ++i) {
        EXPECT_EQ(client.parameter(i)->client(), &client);
        EXPECT_EQ(client.parameter(i)->index(), i);
    }
    // Indices outside 0..count-1 give nullptr rather than an element.
    EXPECT_EQ(client.parameter(-1), nullptr);
    EXPECT_EQ(client.parameter(kParameterCount), nullptr);
    ASSERT_EQ(client.channelLayoutCount(), 4);
    EXPECT_EQ(client.channelLayouts()[1].inputs, 1);
    EXPECT_EQ(client.channelLayouts()[1].outputs, 2);
    EXPECT_EQ(client.maxInputs(), 2);
    EXPECT_EQ(client.maxOutputs(), 2);
    EXPECT_EQ(client.blockFrameLimit(), 128);
    EXPECT_EQ(client.midiFrameBase(), 0);
    EXPECT_EQ(client.midiInputHeap().count, 0);
    // No host command is bound and no editor made until an adapter such as AUClient binds one or
    // ensureEditor is called.
    EXPECT_EQ(client.hostCommand(), nullptr);
    EXPECT_EQ(client.editor(), nullptr);
    ASSERT_NE(client.presetBank(), nullptr);
    EXPECT_EQ(client.presetBank()->presetCount(), 3);
    EXPECT_EQ(client.presetBank()->currentPresetIndex(), 0);
}

TEST(Client, DefaultFactoryPresetHoldsTheNormalizedDefaults)
{
    TestClientOptions options;
    // A single preset, so preset 0 is the one built from each parameter's default.
    options.presetCount = 1;
    TestClient client(options);
    ASSERT_EQ(client.presetBank()->presetCount(), 1);
    Preset* preset = client.presetBank()->preset(0);
    EXPECT_EQ(preset->name(), "Default");
    ASSERT_EQ(preset->valueCount(), int32_t(kParameterCount));
    // Linear 1000 of 0..2000, log at its minimum, integer 3 of 0..15, bool on,
    // gain 0 dB of -60..6 with shape 2, power 25 of 0..100 with shape 2, enum 1 of 0..2.
    const float expected[kParameterCount] = {0.5f, 0.0f, 0.2f, 1.0f, float(std::pow(10.0, -6.0 / 40.0)), 0.5f, 0.5f};
    for (int32_t i = 0; i < kParameterCount; ++i)
        EXPECT_FLOAT_EQ(preset->value(i), expected[i]) << i;
}

TEST(Client, HostSetsParameterThroughTheCheckedEntry)
{
    TestClient client;
    // 0.25 of the delay's 0..2000 range gives 500.
    client.hostSetsParameter(kDelay, 0.25f);
    EXPECT_EQ(client.delay()->value(), 500.0);
    // A normalized 3.0 is clamped, leaving the cutoff at its top of 5000.
    client.hostSetsParameter(kCutoff, 3.0f);
    const double top = client.cutoff()->value();
    EXPECT_DOUBLE_EQ(top, 5000.0);
    // NaN leaves the value as it was, while negative infinity clamps to the minimum of 20.
    client.hostSetsParameter(kCutoff, std::nanf(""));
    EXPECT_EQ(client.cutoff()->value(), top);
    client.hostSetsParameter(kCutoff, -INFINITY);
    EXPECT_EQ(client.cutoff()->value(), 20.0);
    const std::vector<double> before = normalizedValues(client);
    // Indices -1 and kParameterCount are ignored, and no normalized value changes.
    client.hostSetsParameter(-1, 0.5f);
    client.hostSetsParameter(kParameterCount, 0.5f);
    EXPECT_EQ(normalizedValues(client), before);
}

TEST(Client, IntegerParameterValue)
{
    TestClient client;
    // Note and mode read their defaults 3 and 1; delay, the linear parameter, reads 0 rather than
    // its value, just as an out-of-range index does.
    EXPECT_EQ(client.integerParameterValue(kNote), 3);
    EXPECT_EQ(client.integerParameterValue(kMode), 1);
    EXPECT_EQ(client.integerParameterValue(kDelay), 0);
    EXPECT_EQ(client.integerParameterValue(-1), 0);
    EXPECT_EQ(client.integerParameterValue(99), 0);
}

// ---------------------------------------------------------------------------
// Block splitting

TEST(ClientBlocks, SplitsHostBuffersIntoBlocks)
{
    // One split: the block limit and host frame count go in, and each expected processFrames size
    // and the expected advance come out.
    struct Case {
        int32_t limit;
        int32_t frames;
        std::vector<int32_t> blocks; // frames of each processFrames call
        int32_t advance;             // how far the caller's pointers and position move
    };
    // 300 frames with limit 128 split as 128 + 128 + 44 and advance 300. A limit of 0 means one
    // unsplit call that leaves pointers and position where they were, even for 0 frames. With a
    // limit, 0 frames make no call, and negative frames make no call with any limit.
    const Case cases[] = {
        {128, 300, {128, 128, 44}, 300},
        {128, 128, {128}, 128},
        {128, 1, {1}, 1},
        {128, 0, {}, 0},
        {128, -5, {}, 0},
        {0, 300, {300}, 0},
        {0, 0, {0}, 0},
        {0, -5, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", frames " << c.frames);
        TestClientOptions options;
        options.blockLimit = c.limit;
        TestClient client(options);
        std::vector<float> in0(400), in1(400), out0(400), out1(400);
        float* inputs[2] = {in0.data(), in1.data()};
        float* outputs[2] = {out0.data(), out1.data()};
        const int64_t p = 4410;
        TransportInfo transport;
        transport.position = p;
        transport.tempo = 90.0;
        // processHostBuffers moves the caller's channel pointers and transport position in place,
        // block by block.
        client.processHostBuffers(inputs, 2, outputs, 2, c.frames, transport);

        ASSERT_EQ(client.blocks.size(), c.blocks.size());
        int32_t offset = 0;
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            EXPECT_EQ(client.blocks[i].frames, c.blocks[i]);
            // Each block starts at p plus the frames of the blocks before it, e.g. 4410, 4538 and
            // 4666 in the 300-frame case.
            EXPECT_EQ(client.blocks[i].position, p + offset);
            EXPECT_EQ(client.blocks[i].firstInput, in0.data() + offset);
            EXPECT_EQ(client.blocks[i].firstOutput, out0.data() + offset);
            offset += c.blocks[i];
        }
        EXPECT_EQ(transport.position, p + c.advance);
        // Only the position moves; the tempo passes through as given.
        EXPECT_EQ(transport.tempo, 90.0);
        EXPECT_EQ(inputs[0], in0.data() + c.advance);
        EXPECT_EQ(inputs[1], in1.data() + c.advance);
        EXPECT_EQ(outputs[0], out0.data() + c.advance);
        EXPECT_EQ(outputs[1], out1.data() + c.advance);
    }
}

TEST(ClientBlocks, ResetPassesTheBlockSizeTheProductSees)
{
    struct Case {
        int32_t limit, maxFrames, prepared;
    } cases[] = {{128, 1024, 128}, {128, 128, 128}, {128, 64, 64}, {0, 1024, 1024}};
    for (const Case& c : cases) {
        TestClientOptions options;
        options.blockLimit = c.limit;
        TestClient client(options);
        client.resetForHost(48000.0, c.maxFrames, 2, 2);
        EXPECT_EQ(client.preparedFrames, c.prepared) << c.limit << " " << c.maxFrames;
        EXPECT_EQ(client.preparedRate, 48000.0);
    }
}

// ---------------------------------------------------------------------------
// MIDI heap

namespace {
// A note-on with fixed bytes, so only the frame offset tells the events apart.
MidiEvent midiAt(int32_t offset)
{
    MidiEvent e;
    e.frameOffset = offset;
    e.status = 0x90;
    e.data1 = 60;
    e.data2 = 100;
    return e;
}

// The heap is 1-based, and slot i's parent is slot i / 2; this checks that every parent is no
// later than its child.
void expectHeapOrder(const MidiInputHeap& heap, int32_t events)
{
    for (int32_t i = 2; i <= events; ++i)
        EXPECT_LE(heap.slots[i / 2].frameOffset, heap.slots[i].frameOffset) << "slot " << i;
}
} // namespace

TEST(ClientMidi, KeepsTheEarliestEventAtTheRoot)
{
    TestClient client;
    // Inserted as 5, 3, 9, 1: the 1 lands in slot 4, swaps past 5 in slot 2 and then past 3 at the
    // root, leaving 1, 3, 9, 5.
    for (int32_t offset : {5, 3, 9, 1})
        client.queueMidiEvent(midiAt(offset));
    const MidiInputHeap& heap = client.midiInputHeap();
    EXPECT_EQ(heap.count, 4);
    EXPECT_EQ(heap.slots[1].frameOffset, 1);
    EXPECT_EQ(heap.slots[2].frameOffset, 3);
    // The root's status shows that whole events move, not only their offsets.
    EXPECT_EQ(heap.slots[1].status, 0x90);
    expectHeapOrder(heap, 4);
}

TEST(ClientMidi, DropsEventsBeyondTheHeapUntilReset)
{
    TestClient client;
    for (int32_t i = 0; i < 511; ++i)
        client.queueMidiEvent(midiAt((i * 7919) % 1000));
    const MidiInputHeap& heap = client.midiInputHeap();
    EXPECT_EQ(heap.count, 511);
    expectHeapOrder(heap, 511);
    const MidiEvent root = heap.slots[1];

    // The 512th and every later one are dropped; the count does not keep rising.
    for (int32_t i = 0; i < 5000; ++i)
        client.queueMidiEvent(midiAt(-100 - i));
    // Every later event is earlier than the root, yet the root keeps its offset, so none entered
    // the heap and the count stops at 512.
    EXPECT_EQ(heap.count, 512);
    EXPECT_EQ(heap.slots[1].frameOffset, root.frameOffset);

    // resetForHost empties the heap, and queuing starts again from slot 1.
    client.resetForHost(44100.0, 512, 2, 2);
    EXPECT_EQ(heap.count, 0);
    client.queueMidiEvent(midiAt(7));
    EXPECT_EQ(heap.count, 1);
    EXPECT_EQ(heap.slots[1].frameOffset, 7);
}

// ---------------------------------------------------------------------------
// Editor

TEST(ClientEditor, PublishesTheEditorOnce)
{
    TestClient* client = createObject<TestClient>();
    // Nothing is published before ensureEditor, so borrowing fails.
    EXPECT_FALSE(client->tryBorrowEditor());
    IGraphics* editor = client->ensureEditor();
    ASSERT_NE(editor, nullptr);
    // The second call returns the same editor without making another.
    EXPECT_EQ(client->ensureEditor(), editor);
    EXPECT_EQ(client->editorsMade, 1);
    int32_t w = 0, h = 0;
    editor->getEditorSize(w, h);
    EXPECT_EQ(w, 600);

    // Borrowing is exclusive: a second borrow fails until giveBackEditor is called.
    EXPECT_TRUE(client->tryBorrowEditor());
    EXPECT_FALSE(client->tryBorrowEditor());
    client->giveBackEditor();
    EXPECT_TRUE(client->tryBorrowEditor());
    client->giveBackEditor();
    destroyObject(client); // flag is 1: returns at once
}

TEST(ClientEditor, ANullEditorIsNeverPublished)
{
    TestClientOptions options;
    options.editor = EditorMode::declinesToMake;
    TestClient* client = createObject<TestClient>(options);
    // The product declines, so nothing is published and each later call asks it again, as
    // editorsMade reaching 2 shows.
    EXPECT_EQ(client->ensureEditor(), nullptr);
    EXPECT_EQ(client->editor(), nullptr);
    EXPECT_FALSE(client->tryBorrowEditor());
    // Asked again, the product may still have none.
    EXPECT_EQ(client->ensureEditor(), nullptr);
    EXPECT_EQ(client->editorsMade, 2);
    destroyObject(client); // must not wait for a flag nobody will set
}

TEST(ClientEditor, NoEditorWithoutOneInTheDescription)
{
    TestClientOptions options;
    options.editor = EditorMode::none;
    TestClient client(options);
    // With no editor in the description, the make hook is not called at all.
    EXPECT_EQ(client.ensureEditor(), nullptr);
    EXPECT_EQ(client.editorsMade, 0);
    EXPECT_FALSE(client.tryBorrowEditor());
}

namespace {
TestClient* countingClient(int* destroyed)
{
    TestClientOptions options;
    // The client increments *destroyed when it destroys its editor.
    options.editorsDestroyed = destroyed;
    return createObject<TestClient>(options);
}
} // namespace

TEST(ClientEditor, DestructionDestroysThePublishedEditor)
{
    int destroyed = 0;
    TestClient* client = countingClient(&destroyed);
    ASSERT_NE(client->ensureEditor(), nullptr);
    destroyObject(client);
    // Destroying the client destroyed the editor it had published, exactly once.
    EXPECT_EQ(destroyed, 1);
}

// The editor is released as createObject made it, whatever its alignment and
// wherever the editor interface sits in it.
TEST(ClientEditor, DestructionReleasesAnAlignedEditor)
{
    int destroyed = 0;
    TestClientOptions options;
    options.editorsDestroyed = &destroyed;
    options.alignedEditor = true;
    TestClient* client = createObject<TestClient>(options);
    IGraphics* editor = client->ensureEditor();
    ASSERT_NE(editor, nullptr);
    int32_t w = 0, h = 0;
    editor->getEditorSize(w, h);
    EXPECT_EQ(w, 600);
    destroyObject(client);
    EXPECT_EQ(destroyed, 1);
}

TEST(ClientEditorThreads, DestructionWaitsForTheBorrower)
{
    int destroyed = 0;
    TestClient* client = countingClient(&destroyed);
    ASSERT_NE(client->ensureEditor(), nullptr);
    ASSERT_TRUE(client->tryBorrowEditor());

    std::atomic<bool> givenBack{false};
    // Gives the editor back only after 50 ms and sets givenBack first, so the check below fails if
    // destroyObject returns before the give-back.
    std::thread audio([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        givenBack = true;
        client->giveBackEditor();
    });
    destroyObject(client);
    EXPECT_TRUE(givenBack.load());
    EXPECT_EQ(destroyed, 1);
    audio.join();
}

TEST(ClientEditorThreads, AudioThreadBorrowsWhileTheEditorIsCreated)
{
    int destroyed = 0;
    TestClient* client = countingClient(&destroyed);
    std::atomic<bool> stop{false};
    std::atomic<int> attempts{0};
    std::atomic<int> borrowed{0};
    std::thread audio([&] {
        // Keeps borrowing and giving back until stopped, and counts a borrow only when the editor
        // it sees reports a width of 600.
        while (!stop.load()) {
            attempts.fetch_add(1);
            if (client->tryBorrowEditor()) {
                int32_t w = 0, h = 0;
                client->editor()->getEditorSize(w, h);
                if (w == 600)
                    borrowed.fetch_add(1);
                client->giveBackEditor();
            }
        }
    });
    // The audio thread is already asking when the editor is created.
    while (attempts.load() == 0)
        std::this_thread::yield();
    // Published while the audio thread is already trying; the loop below waits until one borrow
    // has seen the editor report a width of 600.
    client->ensureEditor();
    while (borrowed.load() == 0)
        std::this_thread::yield();
    stop = true;
    // The audio thread is joined before destroyObject, so no borrow is in flight while the client
    // is destroyed.
    audio.join();
    destroyObject(client);
    EXPECT_EQ(destroyed, 1);
}
