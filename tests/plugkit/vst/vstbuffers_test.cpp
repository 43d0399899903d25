// How the VST2 adapter's audio callbacks treat the host's channel buffers when
// they share memory: in place, crossed, overlapping by part of a block, with
// null buffers and with more host channels than the layout uses. The model
// below is what the callbacks promise: the host's calls are taken in pieces of
// at most the block size the host announced (128 here, the size every instance
// starts with); each piece's inputs are read as they are
// when the piece starts, before any output of the piece is written; then its
// outputs are written (or added, or widened). A client of the same kind,
// called directly on private buffers, renders each piece of the model.

#include "plugkit/core/fpcontrol.h"
#include "plugkit/core/memory.h"
#include "plugkit/vst/vstclient.h"
#include "tarrowin/main.h"
#include "tests/support/testclient.h"
#include "tests/support/testsignals.h"
#include "vsthost_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace vst2;
using namespace vsttest;

namespace {

enum class ClientKind {
    product,       // the delay: both inputs reach both outputs, frame by frame
    doubler,       // the test client: output c = 2 x input c, one channel after the other
    narrowDoubler, // the same with only the layouts 2->1 and 1->2: a stereo host gets 2->1
};

enum class Path { replacing, doubleReplacing, accumulating };

plugkit::Client* makeProduct()
{
    return plugkit::createObject<tarrowin::Tarrowin>();
}

plugkit::Client* makeDoubler()
{
    plugkit_test::TestClientOptions options;
    options.doublesInput = true;
    return plugkit::createObject<plugkit_test::TestClient>(options);
}

plugkit::Client* makeNarrowDoubler()
{
    plugkit_test::TestClientOptions options;
    options.doublesInput = true;
    options.layouts = {{2, 1}, {1, 2}};
    return plugkit::createObject<plugkit_test::TestClient>(options);
}

using MakeClient = plugkit::Client* (*)();

MakeClient makerOf(ClientKind kind)
{
    switch (kind) {
    case ClientKind::product:
        return makeProduct;
    case ClientKind::doubler:
        return makeDoubler;
    default:
        return makeNarrowDoubler;
    }
}

constexpr int32_t kNone = -1; // a null channel buffer

// Channel buffers are places in one block of host memory, given in frames.
struct BufferCase {
    const char* name;
    ClientKind client;
    int32_t arrangeIn, arrangeOut; // speaker arrangement asked first; 0, 0 for none
    int32_t hostIn, hostOut;       // channels the adapter takes from the host
    int32_t usedIn, usedOut;       // channels of the chosen layout
    int32_t frames;
    int32_t in[2];
    int32_t out[2];
    bool nullInputList = false;
    bool nullOutputList = false;
};

constexpr int32_t kAnnouncedFrames = 128; // the block size of a new instance
constexpr int32_t F = 300;                // frames of the short calls: a few pieces
constexpr int32_t L = 5000;               // frames of the long calls: several pieces
constexpr int32_t S = 20000;              // room for the long calls' buffers

const BufferCase kCases[] = {
    {"separate", ClientKind::product, 0, 0, 2, 2, 2, 2, F, {0, F}, {2 * F, 3 * F}},
    {"in place", ClientKind::product, 0, 0, 2, 2, 2, 2, F, {0, F}, {0, F}},
    {"crossed in place", ClientKind::product, 0, 0, 2, 2, 2, 2, F, {0, F}, {F, 0}},
    {"outputs 37 frames after their inputs", ClientKind::product, 0, 0, 2, 2, 2, 2, F, {0, 2 * F}, {37, 2 * F + 37}},
    {"outputs 37 frames before their inputs", ClientKind::product, 0, 0, 2, 2, 2, 2, F, {37, 2 * F}, {0, 2 * F - 37}},
    {"output 0 over part of input 1", ClientKind::product, 0, 0, 2, 2, 2, 2, F, {0, F}, {F + 5, 3 * F}},
    {"output 1 over the end of input 0", ClientKind::product, 0, 0, 2, 2, 2, 2, F, {0, 2 * F}, {3 * F, F - 100}},
    {"in place, input 1 null", ClientKind::product, 0, 0, 2, 2, 2, 2, F, {0, kNone}, {0, F}},
    {"in place, output 1 null", ClientKind::product, 0, 0, 2, 2, 2, 2, F, {0, F}, {0, kNone}},
    {"no input list", ClientKind::product, 0, 0, 2, 2, 2, 2, F, {0, F}, {0, F}, true},
    {"no output list", ClientKind::product, 0, 0, 2, 2, 2, 2, F, {0, F}, {0, F}, false, true},
    {"mono in, stereo out, in place", ClientKind::product, 1, 2, 1, 2, 1, 2, F, {0, F}, {0, F}},
    {"stereo in, mono out over input 1", ClientKind::product, 2, 1, 2, 1, 2, 1, F, {0, F}, {F, 2 * F}},
    {"long, in place", ClientKind::product, 0, 0, 2, 2, 2, 2, L, {0, S}, {0, S}},
    {"long, outputs 200 after inputs", ClientKind::product, 0, 0, 2, 2, 2, 2, L, {0, S}, {200, S + 200}},
    {"long, outputs 1500 before inputs", ClientKind::product, 0, 0, 2, 2, 2, 2, L, {1500, S + 1500}, {0, S}},
    {"long, separate", ClientKind::product, 0, 0, 2, 2, 2, 2, L, {0, S}, {2 * S, 3 * S}},
    {"by channel, crossed in place", ClientKind::doubler, 0, 0, 2, 2, 2, 2, F, {0, F}, {F, 0}},
    {"by channel, output 0 on input 1 shifted", ClientKind::doubler, 0, 0, 2, 2, 2, 2, F, {0, F}, {F - 50, 3 * F}},
    {"by channel, long, crossed", ClientKind::doubler, 0, 0, 2, 2, 2, 2, L, {0, S}, {S, 0}},
    {"more host outputs, crossed", ClientKind::narrowDoubler, 0, 0, 2, 2, 2, 1, F, {0, F}, {F, 0}},
    {"more host outputs, unused one on input 0", ClientKind::narrowDoubler, 0, 0, 2, 2, 2, 1, F, {0, F}, {2 * F, 0}},
};

template <class T>
std::vector<T> hostMemory(size_t size)
{
    std::vector<float> values = testsignals::noise(size, 41);
    return std::vector<T>(values.begin(), values.end());
}

size_t memorySize(const BufferCase& c)
{
    int32_t end = 0;
    for (int32_t i = 0; i < 2; ++i) {
        end = std::max(end, c.in[i] + c.frames);
        end = std::max(end, c.out[i] + c.frames);
    }
    return size_t(end);
}

// What the host's memory holds after the call, by the model above.
template <class T>
void modelCall(const BufferCase& c, Path path, std::vector<T>& memory)
{
    plugkit::Client* client = makerOf(c.client)();
    plugkit::HostCallGuard productState;
    client->resetForHost(44100.0, kAnnouncedFrames, c.usedIn, c.usedOut);
    for (int32_t done = 0; done < c.frames; done += kAnnouncedFrames) {
        const int32_t n = std::min(c.frames - done, kAnnouncedFrames);
        std::vector<std::vector<float>> ins(size_t(c.usedIn), std::vector<float>(size_t(n), 0.0f));
        std::vector<std::vector<float>> outs(size_t(c.usedOut), std::vector<float>(size_t(n), 0.0f));
        for (int32_t i = 0; i < c.usedIn; ++i)
            if (!c.nullInputList && i < c.hostIn && c.in[i] != kNone)
                for (int32_t f = 0; f < n; ++f)
                    ins[size_t(i)][size_t(f)] = float(memory[size_t(c.in[i] + done + f)]);
        std::vector<float*> inPointers, outPointers;
        for (auto& v : ins)
            inPointers.push_back(v.data());
        for (auto& v : outs)
            outPointers.push_back(v.data());
        plugkit::TransportInfo transport;
        transport.position = done;
        client->processHostBuffers(inPointers.data(), c.usedIn, outPointers.data(), c.usedOut, n, transport);
        for (int32_t i = 0; i < c.usedOut; ++i) {
            if (c.nullOutputList || i >= c.hostOut || c.out[i] == kNone)
                continue;
            for (int32_t f = 0; f < n; ++f) {
                T& host = memory[size_t(c.out[i] + done + f)];
                if (path == Path::accumulating)
                    host += T(outs[size_t(i)][size_t(f)]);
                else
                    host = T(outs[size_t(i)][size_t(f)]);
            }
        }
    }
    if (path != Path::accumulating && !c.nullOutputList)
        for (int32_t i = c.usedOut; i < c.hostOut; ++i)
            if (c.out[i] != kNone)
                for (int32_t f = 0; f < c.frames; ++f)
                    memory[size_t(c.out[i] + f)] = T(0);
    plugkit::destroyObject(client);
}

// The same call through a new instance's AEffect.
template <class T>
void adapterCall(const BufferCase& c, Path path, std::vector<T>& memory)
{
    FakeHost host;
    AEffect* effect = openEffectWith(host, makerOf(c.client));
    ASSERT_NE(effect, nullptr);
    if (c.arrangeIn != 0 || c.arrangeOut != 0) {
        std::vector<char> inStore(8 + 112 * 4), outStore(8 + 112 * 4);
        auto* in = reinterpret_cast<VstSpeakerArrangement*>(inStore.data());
        auto* out = reinterpret_cast<VstSpeakerArrangement*>(outStore.data());
        in->numChannels = c.arrangeIn;
        out->numChannels = c.arrangeOut;
        ASSERT_EQ(dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(in), out), 1);
    }
    T* ins[2];
    T* outs[2];
    for (int32_t i = 0; i < 2; ++i) {
        ins[i] = c.in[i] == kNone ? nullptr : memory.data() + c.in[i];
        outs[i] = c.out[i] == kNone ? nullptr : memory.data() + c.out[i];
    }
    T** inList = c.nullInputList ? nullptr : ins;
    T** outList = c.nullOutputList ? nullptr : outs;
    if constexpr (sizeof(T) == sizeof(double)) {
        effect->processDoubleReplacing(effect, inList, outList, c.frames);
    } else {
        if (path == Path::accumulating)
            effect->process(effect, inList, outList, c.frames);
        else
            effect->processReplacing(effect, inList, outList, c.frames);
    }
    closeEffect(effect);
}

template <class T>
void expectSameMemory(const BufferCase& c, Path path)
{
    std::vector<T> expected = hostMemory<T>(memorySize(c));
    std::vector<T> actual = expected;
    modelCall(c, path, expected);
    adapterCall(c, path, actual);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(std::memcmp(&actual[i], &expected[i], sizeof(T)), 0)
            << "at " << i << ": " << actual[i] << " instead of " << expected[i];
}

} // namespace

TEST(VSTHostBuffers, SharedAndOverlappingBuffersGiveTheSamplesOfInputsReadBeforeAnyOutput)
{
    for (const BufferCase& c : kCases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("processReplacing");
            expectSameMemory<float>(c, Path::replacing);
        }
        {
            SCOPED_TRACE("processDoubleReplacing");
            expectSameMemory<double>(c, Path::doubleReplacing);
        }
        {
            SCOPED_TRACE("process (accumulating)");
            expectSameMemory<float>(c, Path::accumulating);
        }
    }
}

namespace {

// A client that copies each input to its output and then writes over the
// input it was given, as a client may: its input pointers are writable.
class InputScribbler : public plugkit_test::TestClient {
public:
    using TestClient::TestClient;
    void processFrames(float* const* inputs, int32_t inputCount, float* const* outputs, int32_t outputCount,
                       int32_t frames, plugkit::TransportInfo) override
    {
        for (int32_t c = 0; c < outputCount && c < inputCount; ++c) {
            for (int32_t i = 0; i < frames; ++i) {
                outputs[c][i] = inputs[c][i];
                inputs[c][i] = -7.0f;
            }
        }
    }
};

plugkit::Client* makeInputScribbler()
{
    return plugkit::createObject<InputScribbler>(plugkit_test::TestClientOptions());
}

template <class T>
void expectHostInputsKept(int32_t frames)
{
    FakeHost host;
    AEffect* effect = openEffectWith(host, makeInputScribbler);
    ASSERT_NE(effect, nullptr);
    const std::vector<T> original = hostMemory<T>(size_t(2 * frames));
    std::vector<T> in = original, out(size_t(2 * frames), T(0));
    T* ins[2] = {in.data(), in.data() + frames};
    T* outs[2] = {out.data(), out.data() + frames};
    if constexpr (sizeof(T) == sizeof(double))
        effect->processDoubleReplacing(effect, ins, outs, frames);
    else
        effect->processReplacing(effect, ins, outs, frames);
    closeEffect(effect);
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(in[i], original[i]) << "host input changed at " << i;
        ASSERT_EQ(out[i], T(float(original[i]))) << "at " << i;
    }
}

} // namespace

// The client gets copies of the host's inputs: what it writes into them never
// reaches the host's memory (the deprecated accumulating callback alone hands
// over the host's inputs themselves).
TEST(VSTHostBuffers, AClientThatWritesItsInputsLeavesTheHostsInputsAlone)
{
    for (int32_t frames : {1, 64, 128, 300, 5000}) {
        SCOPED_TRACE(frames);
        {
            SCOPED_TRACE("processReplacing");
            expectHostInputsKept<float>(frames);
        }
        {
            SCOPED_TRACE("processDoubleReplacing");
            expectHostInputsKept<double>(frames);
        }
    }
}
