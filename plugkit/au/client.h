#pragma once
// AUClient: the Audio Unit adapter's host command, which posts parameter
// gestures and changes as Audio Unit events, and the state the adapter keeps
// for a Client (owned).
#include <cstdint>
#include <limits>

#include "plugkit/client/client.h"
#include "plugkit/core/lockedqueue.h"
#include "plugkit/core/memory.h"
#include "plugkit/core/sync.h"

namespace plugkit {

// An item of the adapter's queue from host threads to rendering.
struct AUMessage {
    int32_t kind = 0;
    int32_t value = 0;
};

class AUClient : public IHostCommand {
public:
    // Nothing attached: no client, no queue, no buffers.
    AUClient() = default;
    // client: owned from here on; audioUnit: the instance that events name.
    AUClient(Client* client, void* audioUnit, DawKind hostKind);
    ~AUClient() override;
    AUClient(const AUClient&) = delete;
    AUClient& operator=(const AUClient&) = delete;

    // Each posts one parameter event through AUEventListenerNotify: begin of a
    // gesture, a value change (without the value), end of the gesture. Nothing
    // is posted while that function is not bound.
    void beginEdit(int32_t parameterIndex) override;
    void automate(int32_t parameterIndex, float normalized) override;
    void endEdit(int32_t parameterIndex) override;
    bool askHostResize(int32_t width, int32_t height) override { return false; }
    DawKind hostKind() override { return hostKind_; }

    void setSecondInstance(void* instance) { secondInstance_ = instance; }
    Client* client() const { return client_; }

private:
    void postParameterEvent(uint32_t eventType, int32_t parameterIndex);

    void* audioUnit_ = nullptr;
    void* secondInstance_ = nullptr;
    Client* client_ = nullptr;
    FastMutex firstLock_;
    BlockingQueue<AUMessage>* messages_ = nullptr;
    int32_t inputBufferCount_ = 0;
    int32_t outputBufferCount_ = 0;
    // Kept for rendering, which is not part of this adapter yet.
    [[maybe_unused]] float sampleRate_ = 44100.0f;
    [[maybe_unused]] int32_t maxFrames_ = 1024;
    [[maybe_unused]] double renderTime_ = std::numeric_limits<double>::quiet_NaN();
    Vec<Vec<float>*> inputScratch_;
    Vec<Vec<float>*> outputScratch_;
    Vec<uint8_t> firstBuffer_{1};
    FastMutex secondLock_;
    Vec<uint8_t> secondBuffer_{1};
    DawKind hostKind_ = DawKind::unknown;
};

} // namespace plugkit
