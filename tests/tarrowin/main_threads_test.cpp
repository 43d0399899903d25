#include "tarrowin/main.h"

#include "plugkit/client/params.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using tarrowin::Tarrowin;

// Hosts set parameters on their own threads while the audio thread runs
// blocks (and now and then a reset): no race on the lines, nothing but finite
// samples.
TEST(TarrowinThreads, AutomationWhileBlocksRun)
{
    Tarrowin t;
    t.resetForHost(44100.0, 512, 2, 2);
    std::atomic<bool> stop{false};

    auto automate = [&](uint32_t seed, bool fromEditor) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int32_t> index(0, tarrowin::tarrowinParameterCount - 1);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        int rounds = 0;
        while (!stop.load() || rounds < 200) {
            const int32_t i = index(rng);
            const float v = value(rng);
            if (fromEditor) {
                plugkit::Parameter* p = t.parameter(i);
                if (auto* f = p->asFloat())
                    f->setFromEditorNormalized(v);
                else if (auto* n = p->asInteger())
                    n->setFromEditorNormalized(v);
                else if (auto* b = p->asBool())
                    b->setFromEditor(v >= 0.5f);
            } else {
                t.hostSetsParameter(i, v);
            }
            ++rounds;
            if (rounds % 64 == 0)
                std::this_thread::yield();
        }
    };
    std::thread host(automate, 1u, false);
    std::thread editor(automate, 2u, true);

    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> l(128), r(128);
    for (int block = 0; block < 3000; ++block) {
        if (block % 1000 == 999)
            t.resetForHost(block % 2000 == 999 ? 48000.0 : 44100.0, 128, 2, 2);
        for (int i = 0; i < 128; ++i) {
            l[size_t(i)] = noise(rng);
            r[size_t(i)] = noise(rng);
        }
        float* io[2] = {l.data(), r.data()};
        plugkit::TransportInfo transport;
        transport.tempo = 60.0 + block % 100;
        t.processFrames(io, 2, io, 2, 128, transport);
        for (int i = 0; i < 128; ++i) {
            ASSERT_TRUE(std::isfinite(l[size_t(i)])) << block;
            ASSERT_TRUE(std::isfinite(r[size_t(i)])) << block;
        }
        ASSERT_LT(t.leftDelay().writeIndex(), t.leftDelay().size());
        ASSERT_LT(t.rightDelay().readIndex(), t.rightDelay().size());
    }
    stop.store(true);
    host.join();
    editor.join();
}

// A host thread's notification of a line's parameter holds the listener list
// while it runs; the audio thread's first reset and blocks must not wait for
// it. The listener below lets go only when the audio thread is done: an audio
// thread that waited for it would never be, and the program would not end.
TEST(TarrowinThreads, FirstResetNeverWaitsForANotification)
{
    struct Holder : plugkit::IParameterListener {
        std::atomic<bool> entered{false};
        std::atomic<bool> audioDone{false};
        void parameterChanged(plugkit::Parameter*) override
        {
            entered.store(true);
            while (!audioDone.load())
                std::this_thread::yield();
        }
        void parameterEditBegan(plugkit::Parameter*) override {}
        void parameterEditEnded(plugkit::Parameter*) override {}
    };
    for (int32_t index : {tarrowin::delayLeftParameter, tarrowin::syncLeftParameter, tarrowin::mixRightParameter}) {
        SCOPED_TRACE(testing::Message() << "parameter " << index);
        Holder holder;
        Tarrowin t;
        t.parameter(index)->registerListener(&holder);
        std::thread host([&] { t.hostSetsParameter(index, 0.7f); });
        while (!holder.entered.load())
            std::this_thread::yield();

        t.resetForHost(44100.0, 128, 2, 2);
        std::vector<float> l(128, 0.25f), r(128, 0.25f);
        float* io[2] = {l.data(), r.data()};
        t.processFrames(io, 2, io, 2, 128, plugkit::TransportInfo{});
        // The block was rendered while the notification still held the list.
        bool finite = true;
        for (size_t i = 0; i < 128; ++i)
            finite = finite && std::isfinite(l[i]) && std::isfinite(r[i]);
        EXPECT_TRUE(finite);
        holder.audioDone.store(true);
        host.join();
        t.parameter(index)->unregisterListener(&holder);
    }
}
