/*
 * Declares the processing-side VST 3 interfaces and the records exchanged on each audio block,
 * laid out to match the host binary on x86 and x64. The host configures the component through
 * IComponent and IAudioProcessor (bus arrangements, setupProcessing with a ProcessSetup,
 * setProcessing). It then calls process with a ProcessData that points at the audio buffers, the
 * parameter-change and event lists, and a ProcessContext. Where a size depends on pointer width,
 * kPointers64 picks the expected value, so each such check states both the 32-bit and the 64-bit
 * offset.
 */
#pragma once
// The VST 3 binary interface, processing part: IComponent and IAudioProcessor
// with their records (bus information, process setup, process data, process
// context, events) and the host's parameter-change and event lists. Records
// use the natural Windows alignment (double and int64 fields 8-aligned on
// both targets); every one carries size and offset checks for x86 and x64.

#include "interfaces/vst3/base.h"

namespace vst3 {

enum MediaTypes : int32_t { kAudio = 0, kEvent = 1 };
enum BusDirections : int32_t { kInput = 0, kOutput = 1 };
enum BusTypes : int32_t { kMain = 0, kAux = 1 };
enum BusFlags : uint32_t { kDefaultActive = 1 };
enum IoModes : int32_t { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
enum ProcessModes : int32_t { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
// This selects the member of the AudioBusBuffers union that process reads: kSample32 the float
// buffers, kSample64 the double ones.
enum SymbolicSampleSizes : int32_t { kSample32 = 0, kSample64 = 1 };

// A SpeakerArrangement is a 64-bit mask with one bit per speaker, so the channel count is the
// number of set bits: 0 for empty, 1 for mono, 2 for stereo.
inline constexpr SpeakerArrangement kSpeakerArrEmpty = 0;
inline constexpr SpeakerArrangement kSpeakerArrMono = 0x80000;
inline constexpr SpeakerArrangement kSpeakerArrStereo = 0x3;

// These are returned by getTailSamples: 0 means no tail, and all ones means an endless tail.
inline constexpr uint32_t kNoTail = 0;
inline constexpr uint32_t kInfiniteTail = 0xFFFFFFFFu;

// The record is 276 bytes: three int32_t (12), the 256-byte name, then busType at 268 and flags at
// 272.
struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32_t channelCount;
    String128 name;
    BusType busType;
    uint32_t flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32_t busIndex;
    int32_t channel;
};

// The three int32_t end at 12, and alignas(8) pads sampleRate to 16 on every target, giving 24
// bytes in all.
struct ProcessSetup {
    int32_t processMode;
    int32_t symbolicSampleSize;
    // This is the upper bound for ProcessData::numSamples in later process calls.
    int32_t maxSamplesPerBlock;
    alignas(8) SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32_t numChannels;
    // alignas(8) keeps silenceFlags at 8 and the union at 16 on both targets. On x86 the 4-byte
    // pointer ends at 20 and the record pads to 24, matching x64. Bit i stands for channel i.
    alignas(8) uint64_t silenceFlags;
    // Only the member chosen by ProcessData::symbolicSampleSize is valid; it points to numChannels
    // per-channel sample arrays.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

// The record is 4 bytes with 2-byte alignment, so it fits in ProcessContext at 88 without padding.
struct Chord {
    uint8_t keyNote;
    uint8_t rootNote;
    int16_t chordMask;
};

struct FrameRate {
    uint32_t framesPerSecond;
    uint32_t flags;
};

enum ProcessContextStates : uint32_t {
    // These are bits in ProcessContext::state. A time or musical field is meant to be read only
    // when its Valid bit is set.
    kPlaying = 0x2,
    kCycleActive = 0x4,
    kRecording = 0x8,
    kSystemTimeValid = 0x100,
    kProjectTimeMusicValid = 0x200,
    kTempoValid = 0x400,
    kBarPositionValid = 0x800,
    kCycleValid = 0x1000,
    kTimeSigValid = 0x2000,
    kSmpteValid = 0x4000,
    kClockValid = 0x8000,
    kContTimeValid = 0x20000,
    kChordValid = 0x40000,
};

struct ProcessContext {
    uint32_t state;
    // state takes 4 bytes, so alignas(8) inserts 4 bytes of padding and sampleRate starts at 8.
    // The alignas on each 8-byte field keeps these offsets on x86 ABIs that would align them to 4.
    alignas(8) double sampleRate;
    alignas(8) TSamples projectTimeSamples;
    alignas(8) int64_t systemTime;
    alignas(8) TSamples continousTimeSamples;
    alignas(8) double projectTimeMusic;
    alignas(8) double barPositionMusic;
    alignas(8) double cycleStartMusic;
    alignas(8) double cycleEndMusic;
    alignas(8) double tempo;
    // Nine 8-byte fields from 8 through tempo at 72 end at 80. The smaller fields then run to 108,
    // and the 8-byte alignment pads the record to 112.
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    Chord chord;
    int32_t smpteOffsetSubframes;
    FrameRate frameRate;
    int32_t samplesToNextClock;
};

// A queue holds the sample-offset/value points of one parameter. getPoint takes indices 0 to
// getPointCount() - 1 and returns both parts through its out-pointers.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID VST3_CALL getParameterId() = 0;
    virtual int32_t VST3_CALL getPointCount() = 0;
    virtual tresult VST3_CALL getPoint(int32_t index, int32_t* sampleOffset, ParamValue* value) = 0;
    // The position at which the point was stored comes back through index.
    virtual tresult VST3_CALL addPoint(int32_t sampleOffset, ParamValue value, int32_t* index) = 0;
};

class IParameterChanges : public FUnknown {
public:
    // There is one IParamValueQueue per changed parameter, indexed 0 to getParameterCount() - 1.
    virtual int32_t VST3_CALL getParameterCount() = 0;
    virtual IParamValueQueue* VST3_CALL getParameterData(int32_t index) = 0;
    // id is passed by pointer, and the new queue's position comes back through index.
    virtual IParamValueQueue* VST3_CALL addParameterData(const ParamID* id, int32_t* index) = 0;
};

// Events. The note-expression value event is 4-aligned on x86, which keeps
// the payload union at offset 20 there (24 on x64).
enum EventTypes : uint16_t {
    // Event::type holds one of these values and decides which union member of Event is valid.
    kNoteOnEvent = 0,
    kNoteOffEvent = 1,
    kDataEvent = 2,
    kPolyPressureEvent = 3,
    kNoteExpressionValueEvent = 4,
    kNoteExpressionTextEvent = 5,
    kChordEvent = 6,
    kScaleEvent = 7,
};

// Two int16_t (4 bytes) plus four 4-byte fields make 20 bytes, the largest union member on x86.
struct NoteOnEvent {
    int16_t channel;
    int16_t pitch;
    float tuning;
    float velocity;
    int32_t length;
    int32_t noteId;
};

// The field order differs from NoteOnEvent: velocity is at 4 and tuning last at 12, for 16 bytes.
struct NoteOffEvent {
    int16_t channel;
    int16_t pitch;
    float velocity;
    int32_t noteId;
    float tuning;
};

// size counts the bytes at bytes. The pointer sits at 8, giving 12 bytes on x86 and 16 on x64.
struct DataEvent {
    uint32_t size;
    uint32_t type;
    const uint8_t* bytes;
};

struct PolyPressureEvent {
    int16_t channel;
    int16_t pitch;
    float pressure;
    int32_t noteId;
};

#if defined(_WIN32) && !defined(_WIN64)
#pragma pack(push, 4)
#endif
// The double stays at offset 8 either way. Under pack(4) on x86 Windows the struct's alignment
// drops to 4, which keeps Event's union at 20 there.
struct NoteExpressionValueEvent {
    uint32_t typeId;
    int32_t noteId;
    double value;
};
// On x86, 12 bytes of fields plus a 4-byte pointer make 16. On x64 the pointer is padded to 16,
// giving 24, the largest union member there.
struct NoteExpressionTextEvent {
    uint32_t typeId;
    int32_t noteId;
    uint32_t textLen;
    const char16* text;
};
#if defined(_WIN32) && !defined(_WIN64)
#pragma pack(pop)
#endif

struct ChordEvent {
    int16_t root;
    int16_t bassNote;
    int16_t mask;
    uint16_t textLen;
    const char16* text;
};

// Three int16_t end at 6, so 2 bytes of padding put text at 8, as in ChordEvent.
struct ScaleEvent {
    int16_t root;
    int16_t mask;
    uint16_t textLen;
    const char16* text;
};

// The header is busIndex at 0, sampleOffset at 4, ppqPosition at 8, flags at 16 and type at 18.
// The union starts at 20 on x86, where its members align to 4, and at 24 on x64, where pointers
// need 8. The size is 20 + 20 = 40 on x86 and 24 + 24 = 48 on x64.
struct Event {
    int32_t busIndex;
    int32_t sampleOffset;
    alignas(8) double ppqPosition;
    uint16_t flags;
    uint16_t type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
    };
};

class IEventList : public FUnknown {
public:
    virtual int32_t VST3_CALL getEventCount() = 0;
    // The callee copies the event at index into the caller's Event, with index running from 0 to
    // getEventCount() - 1.
    virtual tresult VST3_CALL getEvent(int32_t index, Event* e) = 0;
    virtual tresult VST3_CALL addEvent(Event* e) = 0;
};

// Five int32_t take 20 bytes. On x86 the seven pointers follow directly (20 + 28 = 48); on x64 the
// first pointer pads to 24 (24 + 56 = 80).
struct ProcessData {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t numSamples;
    // numInputs and numOutputs count the AudioBusBuffers entries that inputs and outputs point to,
    // one per bus.
    int32_t numInputs;
    int32_t numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

// Deriving from IPluginBase puts initialize and terminate before getControllerClassId in the slot
// order.
class IComponent : public IPluginBase {
public:
    // classId decays to char*, and the callee writes the 16-byte class id of the matching edit
    // controller there.
    virtual tresult VST3_CALL getControllerClassId(TUID classId) = 0;
    virtual tresult VST3_CALL setIoMode(IoMode mode) = 0;
    virtual int32_t VST3_CALL getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult VST3_CALL getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo* bus) = 0;
    virtual tresult VST3_CALL getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) = 0;
    virtual tresult VST3_CALL activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) = 0;
    virtual tresult VST3_CALL setActive(TBool state) = 0;
    virtual tresult VST3_CALL setState(IBStream* state) = 0;
    virtual tresult VST3_CALL getState(IBStream* state) = 0;
};

class IAudioProcessor : public FUnknown {
public:
    // inputs and outputs are arrays of numIns and numOuts speaker arrangements, one per bus.
    virtual tresult VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32_t numIns,
                                                 SpeakerArrangement* outputs, int32_t numOuts) = 0;
    virtual tresult VST3_CALL getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement* arr) = 0;
    // symbolicSampleSize takes kSample32 or kSample64; kResultTrue means the component can process
    // that size.
    virtual tresult VST3_CALL canProcessSampleSize(int32_t symbolicSampleSize) = 0;
    virtual uint32_t VST3_CALL getLatencySamples() = 0;
    // The ProcessSetup passed here fixes the mode, sample size, block limit and rate that later
    // ProcessData blocks use.
    virtual tresult VST3_CALL setupProcessing(ProcessSetup* setup) = 0;
    virtual tresult VST3_CALL setProcessing(TBool state) = 0;
    virtual tresult VST3_CALL process(ProcessData* data) = 0;
    // The result is kNoTail, kInfiniteTail, or a count of samples.
    virtual uint32_t VST3_CALL getTailSamples() = 0;
};

// This follows the compile target's pointer size and chooses between the x64 and x86 figures in
// the checks below.
constexpr bool kPointers64 = sizeof(void*) == 8;

static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
static_assert(offsetof(BusInfo, mediaType) == 0 && offsetof(BusInfo, direction) == 4 &&
              offsetof(BusInfo, channelCount) == 8 && offsetof(BusInfo, name) == 12 &&
              offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12 && offsetof(RoutingInfo, busIndex) == 4 && offsetof(RoutingInfo, channel) == 8);
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
static_assert(offsetof(ProcessSetup, processMode) == 0 && offsetof(ProcessSetup, symbolicSampleSize) == 4 &&
              offsetof(ProcessSetup, maxSamplesPerBlock) == 8 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
static_assert(offsetof(AudioBusBuffers, numChannels) == 0 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16 && offsetof(AudioBusBuffers, channelBuffers64) == 16);
static_assert(sizeof(Chord) == 4 && alignof(Chord) == 2 && offsetof(Chord, chordMask) == 2);
static_assert(sizeof(FrameRate) == 8 && offsetof(FrameRate, flags) == 4);
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
static_assert(offsetof(ProcessContext, state) == 0 && offsetof(ProcessContext, sampleRate) == 8 &&
              offsetof(ProcessContext, projectTimeSamples) == 16 && offsetof(ProcessContext, systemTime) == 24 &&
              offsetof(ProcessContext, continousTimeSamples) == 32 &&
              offsetof(ProcessContext, projectTimeMusic) == 40 && offsetof(ProcessContext, barPositionMusic) == 48 &&
              offsetof(ProcessContext, cycleStartMusic) == 56 && offsetof(ProcessContext, cycleEndMusic) == 64 &&
              offsetof(ProcessContext, tempo) == 72 && offsetof(ProcessContext, timeSigNumerator) == 80 &&
              offsetof(ProcessContext, timeSigDenominator) == 84 && offsetof(ProcessContext, chord) == 88 &&
              offsetof(ProcessContext, smpteOffsetSubframes) == 92 && offsetof(ProcessContext, frameRate) == 96 &&
              offsetof(ProcessContext, samplesToNextClock) == 104);
static_assert(sizeof(NoteOnEvent) == 20 && offsetof(NoteOnEvent, pitch) == 2 && offsetof(NoteOnEvent, tuning) == 4 &&
              offsetof(NoteOnEvent, velocity) == 8 && offsetof(NoteOnEvent, length) == 12 &&
              offsetof(NoteOnEvent, noteId) == 16);
static_assert(sizeof(NoteOffEvent) == 16 && offsetof(NoteOffEvent, pitch) == 2 &&
              offsetof(NoteOffEvent, velocity) == 4 && offsetof(NoteOffEvent, noteId) == 8 &&
              offsetof(NoteOffEvent, tuning) == 12);
static_assert(sizeof(DataEvent) == (kPointers64 ? 16 : 12) && offsetof(DataEvent, bytes) == 8);
static_assert(sizeof(PolyPressureEvent) == 12 && offsetof(PolyPressureEvent, noteId) == 8);
static_assert(sizeof(NoteExpressionValueEvent) == 16 && offsetof(NoteExpressionValueEvent, value) == 8);
static_assert(sizeof(NoteExpressionTextEvent) == (kPointers64 ? 24 : 16) &&
              offsetof(NoteExpressionTextEvent, text) == (kPointers64 ? 16 : 12));
static_assert(sizeof(ChordEvent) == (kPointers64 ? 16 : 12) && offsetof(ChordEvent, text) == 8);
static_assert(sizeof(ScaleEvent) == (kPointers64 ? 16 : 12) && offsetof(ScaleEvent, text) == 8);
// The 8-byte alignment comes from ppqPosition, so both sizes are multiples of 8.
static_assert(sizeof(Event) == (kPointers64 ? 48 : 40) && alignof(Event) == 8);
static_assert(offsetof(Event, busIndex) == 0 && offsetof(Event, sampleOffset) == 4 &&
              offsetof(Event, ppqPosition) == 8 && offsetof(Event, flags) == 16 && offsetof(Event, type) == 18 &&
              offsetof(Event, noteOn) == (kPointers64 ? 24 : 20));
static_assert(sizeof(ProcessData) == (kPointers64 ? 80 : 48) && alignof(ProcessData) == (kPointers64 ? 8 : 4));
static_assert(offsetof(ProcessData, processMode) == 0 && offsetof(ProcessData, symbolicSampleSize) == 4 &&
              offsetof(ProcessData, numSamples) == 8 && offsetof(ProcessData, numInputs) == 12 &&
              offsetof(ProcessData, numOutputs) == 16 && offsetof(ProcessData, inputs) == (kPointers64 ? 24 : 20) &&
              offsetof(ProcessData, outputs) == (kPointers64 ? 32 : 24) &&
              offsetof(ProcessData, inputParameterChanges) == (kPointers64 ? 40 : 28) &&
              offsetof(ProcessData, outputParameterChanges) == (kPointers64 ? 48 : 32) &&
              offsetof(ProcessData, inputEvents) == (kPointers64 ? 56 : 36) &&
              offsetof(ProcessData, outputEvents) == (kPointers64 ? 64 : 40) &&
              offsetof(ProcessData, processContext) == (kPointers64 ? 72 : 44));

} // namespace vst3
