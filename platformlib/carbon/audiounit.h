#pragma once
// The Audio Unit and Audio Toolbox loaders (AudioUnitLoader, AudioToolboxLoader),
// the functions they bind, and the Audio Unit event records those take,
// declared here with their layouts checked.
#include <cstddef>
#include <cstdint>

#include "plugkit/core/sharedlib.h"

namespace platformlib {

using AudioUnitHandle = void*;

struct AudioUnitParameter {
    AudioUnitHandle mAudioUnit;
    uint32_t mParameterID;
    uint32_t mScope;
    uint32_t mElement;
};

// The event's argument is a parameter for the event types used here (the
// property form of the argument has the same size).
struct AudioUnitEvent {
    uint32_t mEventType;
    AudioUnitParameter mArgument;
};

enum AudioUnitEventType : uint32_t {
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
};

constexpr uint32_t kAudioUnitScope_Global = 0;

#if INTPTR_MAX == INT64_MAX
static_assert(sizeof(AudioUnitParameter) == 24 && offsetof(AudioUnitParameter, mParameterID) == 8 &&
              offsetof(AudioUnitParameter, mScope) == 12 && offsetof(AudioUnitParameter, mElement) == 16);
static_assert(sizeof(AudioUnitEvent) == 32 && offsetof(AudioUnitEvent, mArgument) == 8);
#else
static_assert(sizeof(AudioUnitParameter) == 16 && offsetof(AudioUnitParameter, mParameterID) == 4 &&
              offsetof(AudioUnitParameter, mScope) == 8 && offsetof(AudioUnitParameter, mElement) == 12);
static_assert(sizeof(AudioUnitEvent) == 20 && offsetof(AudioUnitEvent, mArgument) == 4);
#endif

using OSStatus = int32_t;

// Bound by AudioUnitLoader.
extern OSStatus (*AudioUnitGetProperty)(AudioUnitHandle unit, uint32_t propertyId, uint32_t scope, uint32_t element,
                                        void* data, uint32_t* dataSize);
extern OSStatus (*AudioUnitRender)(AudioUnitHandle unit, uint32_t* actionFlags, const void* timeStamp,
                                   uint32_t outputBusNumber, uint32_t frames, void* data);
// Bound by AudioToolboxLoader.
extern OSStatus (*AUEventListenerNotify)(void* sendingListener, void* sendingObject, const AudioUnitEvent* event);

class AudioUnitLoader : public plugkit::SharedLibLoader {
public:
    bool bindSymbols() override { return bindTable(symbols()); }
    static plugkit::SymbolTable symbols();
};

class AudioToolboxLoader : public plugkit::SharedLibLoader {
public:
    bool bindSymbols() override { return bindTable(symbols()); }
    static plugkit::SymbolTable symbols();
};

} // namespace platformlib
