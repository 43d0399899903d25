/*
 * Holds an Audio Unit adapter's state for one owned Client and turns the client's edit gestures
 * into Audio Unit parameter events. Construction registers this object as the client's host
 * command and makes one scratch vector per input and output channel, sized from the client's
 * maximum counts. Destruction frees the client, then the queue, then the scratch vectors.
 */
#include "plugkit/au/client.h"

#include "platformlib/carbon/audiounit.h"

namespace plugkit {

namespace {

constexpr size_t kAUMessageQueueSize = 256;

} // namespace

AUClient::AUClient(Client* client, void* audioUnit, DawKind hostKind)
    : audioUnit_(audioUnit), client_(client), hostKind_(hostKind)
{
    messages_ = createObject<BlockingQueue<AUMessage>>(kAUMessageQueueSize);
    // With a null client the counts stay 0 and no scratch vectors are made, though the queue is
    // still created.
    if (client_ != nullptr) {
        client_->setHostCommand(this);
        inputBufferCount_ = client_->maxInputs();
        outputBufferCount_ = client_->maxOutputs();
        for (int32_t i = 0; i < inputBufferCount_; ++i)
            inputScratch_.append(createObject<Vec<float>>(16));
        for (int32_t i = 0; i < outputBufferCount_; ++i)
            outputScratch_.append(createObject<Vec<float>>(16));
    }
}

AUClient::~AUClient()
{
    destroyObject(client_);
    client_ = nullptr;
    destroyObject(messages_);
    messages_ = nullptr;
    for (Vec<float>* buffer : inputScratch_)
        destroyObject(buffer);
    for (Vec<float>* buffer : outputScratch_)
        destroyObject(buffer);
    inputScratch_.release();
    outputScratch_.release();
}

void AUClient::postParameterEvent(uint32_t eventType, int32_t parameterIndex)
{
    if (platformlib::AUEventListenerNotify == nullptr)
        return;
    platformlib::AudioUnitEvent event{};
    event.mEventType = eventType;
    // An instance set through setSecondInstance is named only when no audio unit was given.
    event.mArgument.mAudioUnit = audioUnit_ != nullptr ? audioUnit_ : secondInstance_;
    // The index is passed unchanged as the parameter ID, so index 3 gives ID 3.
    event.mArgument.mParameterID = uint32_t(parameterIndex);
    event.mArgument.mScope = platformlib::kAudioUnitScope_Global;
    event.mArgument.mElement = 0;
    platformlib::AUEventListenerNotify(nullptr, nullptr, &event);
}

void AUClient::beginEdit(int32_t parameterIndex)
{
    postParameterEvent(platformlib::kAudioUnitEvent_BeginParameterChangeGesture, parameterIndex);
}

void AUClient::automate(int32_t parameterIndex, float)
{
    postParameterEvent(platformlib::kAudioUnitEvent_ParameterValueChange, parameterIndex);
}

void AUClient::endEdit(int32_t parameterIndex)
{
    postParameterEvent(platformlib::kAudioUnitEvent_EndParameterChangeGesture, parameterIndex);
}

} // namespace plugkit
