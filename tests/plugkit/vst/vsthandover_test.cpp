// The hand-over of host changes and MIDI events to the audio thread: what the
// audio side takes for what host threads did, checked against a small model,
// at the moments where a host thread can be stopped, and with real threads.

#include "plugkit/vst/vstclient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using plugkit::HostMessage;
using plugkit::HostMessageHandover;
using plugkit::kVstMessageQueueSize;
using plugkit::MidiEvent;

namespace {

// Runs a test's action once, the first time the hand-over passes the point.
struct ActingProbe {
    std::function<void()>* betweenSteps;
    std::function<void()>* betweenLooks;
    static void runOnce(std::function<void()>* act)
    {
        if (act != nullptr && *act) {
            std::function<void()> now = std::move(*act);
            *act = nullptr;
            now();
        }
    }
    void betweenResetSteps() { runOnce(betweenSteps); }
    void betweenQueueAndResets() { runOnce(betweenLooks); }
};

HostMessage stateWithRate(float rate)
{
    HostMessage state;
    state.sampleRate = rate;
    state.maxFrames = 128;
    return state;
}

MidiEvent note(int32_t offset)
{
    MidiEvent event{};
    event.frameOffset = offset;
    event.status = 0x90;
    return event;
}

// What the audio side received, in order: "reset <rate>" and "event <offset>".
template <class Handover>
void takeInto(Handover& handover, std::vector<std::string>& received)
{
    static MidiEvent events[kVstMessageQueueSize];
    HostMessage reset;
    size_t count = 0;
    if (handover.take(reset, events, count))
        received.push_back("reset " + std::to_string(int32_t(reset.sampleRate)));
    for (size_t i = 0; i < count; ++i)
        received.push_back("event " + std::to_string(events[i].frameOffset));
}

ptrdiff_t placeOf(const std::vector<std::string>& received, const std::string& what)
{
    for (size_t i = 0; i < received.size(); ++i)
        if (received[i] == what)
            return ptrdiff_t(i);
    return -1;
}

class HandoverTest : public ::testing::Test {
protected:
    std::function<void()> betweenSteps, betweenLooks;
    HostMessageHandover<ActingProbe> handover{ActingProbe{&betweenSteps, &betweenLooks}};
    std::vector<std::string> received;

    void sendNote(int32_t offset) { ASSERT_TRUE(handover.pushMidi(note(offset), handover.latestResetNumber())); }
};

} // namespace

// Random host actions and audio-side takes against a model: a take gives the
// latest reset made since the last take, then the events waiting, less those
// made before the reset in force, in the order sent.
TEST_F(HandoverTest, TakesWhatTheModelSays)
{
    struct Waiting {
        int32_t offset;
        uint32_t reset;
    };
    std::deque<Waiting> queue;
    uint32_t resetsMade = 0, inForce = 0;
    bool newReset = false;
    int32_t latestRate = 0;
    uint32_t random = 2024;
    int32_t nextOffset = 0;
    for (int step = 0; step < 5000; ++step) {
        random = random * 1103515245u + 12345u;
        const uint32_t choice = (random >> 16) % 10;
        if (choice < 2) {
            latestRate = 8000 + step;
            handover.publishReset(stateWithRate(float(latestRate)));
            ++resetsMade;
            newReset = true;
        } else if (choice < 7) {
            if (queue.size() == kVstMessageQueueSize)
                continue;
            sendNote(nextOffset);
            queue.push_back({nextOffset++, resetsMade});
        } else {
            std::vector<std::string> expected;
            if (newReset) {
                expected.push_back("reset " + std::to_string(latestRate));
                inForce = resetsMade;
                newReset = false;
            }
            for (const Waiting& w : queue)
                if (w.reset >= inForce)
                    expected.push_back("event " + std::to_string(w.offset));
            queue.clear();
            received.clear();
            takeInto(handover, received);
            ASSERT_EQ(received, expected) << "step " << step;
        }
    }
}

// A host thread stops inside a reset, after its record is published and
// before its number is stored; meanwhile another sends an event and the audio
// side takes what there is. The event, sent once the reset had begun, never
// reaches the audio side before that reset.
TEST_F(HandoverTest, AnEventSentInsideAResetNeverArrivesBeforeIt)
{
    handover.publishReset(stateWithRate(44100));
    takeInto(handover, received);
    const uint32_t numberBefore = handover.latestResetNumber();
    bool reached = false;
    betweenSteps = [&] {
        reached = true;
        EXPECT_EQ(handover.latestResetNumber(), numberBefore) << "the number is stored last";
        sendNote(7);
        takeInto(handover, received);
    };
    handover.publishReset(stateWithRate(48000));
    takeInto(handover, received);
    sendNote(9);
    takeInto(handover, received);
    ASSERT_TRUE(reached);
    ASSERT_EQ(std::count(received.begin(), received.end(), "reset 48000"), 1);
    const ptrdiff_t reset = placeOf(received, "reset 48000");
    const ptrdiff_t inside = placeOf(received, "event 7");
    EXPECT_TRUE(inside < 0 || inside > reset) << "the event sent inside the reset arrived before it";
    EXPECT_GT(placeOf(received, "event 9"), reset);
}

// The audio side stops between its look at the queue and its look at the
// resets; meanwhile a host thread makes a reset and then sends an event. The
// reset arrives at once, the event (not waiting when the queue was looked at)
// at the next take, after it.
TEST_F(HandoverTest, AResetAndAnEventMadeBetweenTheTwoLooksArriveInTheirOrder)
{
    handover.publishReset(stateWithRate(44100));
    takeInto(handover, received);
    sendNote(3);
    betweenLooks = [&] {
        handover.publishReset(stateWithRate(48000));
        sendNote(7);
    };
    takeInto(handover, received);
    const std::vector<std::string> firstTake = received;
    takeInto(handover, received);
    EXPECT_EQ(firstTake, (std::vector<std::string>{"reset 44100", "reset 48000"}));
    EXPECT_EQ(received, (std::vector<std::string>{"reset 44100", "reset 48000", "event 7"}));
}

// One host thread makes resets while another sends events, each event
// carrying in its offset the number of the latest reset made before it; the
// audio side takes as a callback would. Every event that arrives arrives under
// its own reset: never before it, and never after a later one.
TEST(HandoverThreads, EveryEventArrivesUnderItsOwnReset)
{
#ifdef _WIN32
    constexpr int32_t kEvents = 4000; // each event costs calls into wine's server
#else
    constexpr int32_t kEvents = 40000;
#endif
    HostMessageHandover<> handover;
    handover.publishReset(stateWithRate(44100));
    std::atomic<bool> sent{false};
    std::atomic<int32_t> sentCount{0};
    std::thread resets([&] {
        // Bursts of resets, each burst followed by a few events before the
        // next one.
        for (int32_t i = 0; !sent.load(); ++i) {
            handover.publishReset(stateWithRate(float(8000 + i % 1000)));
            if (i % 16 != 15)
                continue;
            const int32_t next = sentCount.load() + 4;
            while (sentCount.load() < next && !sent.load())
                std::this_thread::yield();
        }
    });
    std::thread events([&] {
        for (int32_t i = 0; i < kEvents; ++i) {
            const uint32_t number = handover.latestResetNumber();
            while (!handover.pushMidi(note(int32_t(number)), number))
                std::this_thread::yield();
            sentCount.store(i + 1);
        }
        sent.store(true);
    });
    static MidiEvent taken[kVstMessageQueueSize];
    uint32_t inForce = 0;
    int64_t arrived = 0, wrong = 0, takes = 0;
    bool last = false;
    while (!last) {
        last = sent.load();
        HostMessage reset;
        size_t count = 0;
        if (handover.take(reset, taken, count)) {
            EXPECT_GT(reset.resetNumber, inForce);
            inForce = reset.resetNumber;
        }
        ++takes;
        for (size_t i = 0; i < count; ++i) {
            ++arrived;
            if (uint32_t(taken[i].frameOffset) != inForce && ++wrong <= 5)
                ADD_FAILURE() << "an event of reset " << taken[i].frameOffset << " arrived under reset " << inForce;
        }
        if (count == 0)
            std::this_thread::yield();
    }
    events.join();
    resets.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(arrived, 0);
    EXPECT_GT(takes, 0);
}
