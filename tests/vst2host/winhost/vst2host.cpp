// A small VST2 host of our own: loads the plug-in DLL named on the command
// line with LoadLibrary, calls its real export with a recording audioMaster and
// drives it the way hosts do. Prints each failed check and exits with 1 when
// any check failed.

#include "interfaces/vst2/aeffect.h"
#include "tests/support/echomodel.h"
#include "tests/support/hostcheck.h"
#include "tests/vst2host/winhost/editorcheck.h"

#include <windows.h>

#include <xmmintrin.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace vst2;
using echomodel::close;
using echomodel::highpassFirstSample;
using echomodel::lowpassFirstSample;

namespace {

// ---------------------------------------------------------------------------
// The recording audioMaster.

struct HostCall {
    // One entry per audioMaster call; ptr is not kept, so recordedCalls can hand back only the
    // scalar arguments.
    AEffect* effect;
    int32_t opcode;
    int32_t index;
    intptr_t value;
    float opt;
};

// Guards hostCalls, which the automation and instance threads append to through recordingHost
// while the main thread reads it; main initializes it before the plug-in is loaded.
CRITICAL_SECTION logLock;
std::vector<HostCall> hostCalls;
// Zeroed in main and filled only by testHostTimeAndRate; the plug-in sees it only while giveTime
// is set.
VstTimeInfo timeInfo;
// Read by recordingHost on every audioMasterGetTime, so switching it off after a test makes later
// instances run without time information.
std::atomic<bool> giveTime{false};

// Logs the call before answering, so countCalls sees unknown opcodes too; it answers version 2400,
// the time block or 0, and the product string, and every other opcode gets 0.
intptr_t VST2_CALL recordingHost(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    EnterCriticalSection(&logLock);
    hostCalls.push_back({effect, opcode, index, value, opt});
    LeaveCriticalSection(&logLock);
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetTime:
        return giveTime.load() ? reinterpret_cast<intptr_t>(&timeInfo) : 0;
    case audioMasterGetProductString:
        // The name is copied only when a buffer is given, but 1 is returned either way.
        if (ptr != nullptr)
            std::strcpy(static_cast<char*>(ptr), "test host");
        return 1;
    default:
        return 0;
    }
}

// Counts over the whole log, not per instance: calls from every instance created so far, or since
// clearRecordedCalls, are included.
int countCalls(int32_t opcode)
{
    EnterCriticalSection(&logLock);
    int n = 0;
    for (const HostCall& c : hostCalls)
        n += c.opcode == opcode ? 1 : 0;
    LeaveCriticalSection(&logLock);
    return n;
}

using MainProc = AEffect*(VST2_CALL*)(audioMasterCallback);
MainProc pluginMain = nullptr;

intptr_t dispatch(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                  float opt = 0.0f)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// The buffer is filled with 'x' and terminated at 255, so a plug-in that writes nothing yields 255
// x's. A check expecting "" therefore passes only when the plug-in really writes an empty string.
std::string text(AEffect* e, int32_t opcode, int32_t index = 0)
{
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    buffer[255] = 0;
    dispatch(e, opcode, index, 0, buffer);
    return buffer;
}

// Renders `frames` frames of a left impulse in blocks of `block` frames.
template <class T>
void renderImpulse(AEffect* e, int frames, int block, std::vector<T>& left, std::vector<T>& right, bool useDouble)
{
    // Both outputs are sized to the whole run up front; each block then writes into its own slice
    // of them.
    left.assign(frames, T(0));
    right.assign(frames, T(0));
    std::vector<T> inL(block), inR(block);
    for (int at = 0; at < frames; at += block) {
        // The last block may be short. For example, 55325 frames in blocks of 128 give 432 full
        // blocks (55296 frames) and a final block of 29.
        int n = frames - at < block ? frames - at : block;
        // The inputs are cleared every block, so the single 1 at frame 0 of the first block is the
        // only input sample.
        std::fill(inL.begin(), inL.end(), T(0));
        std::fill(inR.begin(), inR.end(), T(0));
        if (at == 0)
            inL[0] = T(1);
        T* ins[2] = {inL.data(), inR.data()};
        // The output pointers are offsets into left and right, so the plug-in writes the result in
        // place and nothing is copied afterwards.
        T* outs[2] = {left.data() + at, right.data() + at};
        if constexpr (sizeof(T) == 8)
            e->processDoubleReplacing(e, ins, outs, n);
        else
            e->processReplacing(e, ins, outs, n);
        (void)useDouble;
    }
}

// ---------------------------------------------------------------------------

void testEntry()
{
    // An entry point called with no audioMaster must refuse to make an instance.
    CHECK(pluginMain(nullptr) == nullptr);
}

void testDescription(AEffect* e)
{
    CHECK(e->magic == kEffectMagic);
    CHECK(e->numInputs == 2);
    CHECK(e->numOutputs == 2);
    CHECK(e->numParams == 14);
    CHECK(e->numPrograms == 1);
    CHECK(e->flags == 0x1011);
    CHECK(e->uniqueID == 0x5472576E); // 'TrWn'
    CHECK(e->version == 2770);
    CHECK(e->initialDelay == 0);
    CHECK(e->ioRatio == 1.0f);
    CHECK(e->object != nullptr);
    CHECK(e->dispatcher != nullptr && e->process != nullptr && e->processReplacing != nullptr &&
          e->processDoubleReplacing != nullptr && e->setParameter != nullptr && e->getParameter != nullptr);
    CHECK_TEXT(text(e, effGetVendorString).c_str(), "Korvelle");
    CHECK_TEXT(text(e, effGetProductString).c_str(), "Korvelle Tarrowin II");
    CHECK_TEXT(text(e, effGetEffectName).c_str(), "Tarrowin II");
    CHECK(dispatch(e, effGetVstVersion) == 2400);
    CHECK(dispatch(e, effGetPlugCategory) == kPlugCategEffect);
    CHECK(dispatch(e, effIdentify) == 0x4E764566);
    // The strings are copied into arrays because a string literal cannot be passed as the void*
    // that dispatch takes.
    char timeInfoCap[] = "receiveVstTimeInfo";
    char eventsCap[] = "receiveVstEvents";
    CHECK(dispatch(e, effCanDo, 0, 0, timeInfoCap) == 1);
    CHECK(dispatch(e, effCanDo, 0, 0, eventsCap) == 0);
    VstPinProperties pin;
    // The properties are zeroed first, so any field the plug-in leaves unwritten reads as empty or
    // 0.
    std::memset(&pin, 0, sizeof pin);
    CHECK(dispatch(e, effGetInputProperties, 0, 0, &pin) == 1);
    CHECK_TEXT(pin.label, "Input 0");
    CHECK(pin.flags == 3);
    CHECK(dispatch(e, effGetOutputProperties, 1, 0, &pin) == 1);
    CHECK_TEXT(pin.label, "Output 1");
    CHECK(pin.flags == 1);
    // With two outputs, index 2 is out of range and must be refused.
    CHECK(dispatch(e, effGetOutputProperties, 2, 0, &pin) == 0);
    // No audioMasterWantMidi for a product without MIDI input.
    CHECK(countCalls(audioMasterWantMidi) == 0);
}

void testParameters(AEffect* e)
{
    static const char* const names[14] = {"Delay L",  "Note L",  "FB L",  "Mix L",     "Delay R",
                                          "Note R",   "FB R",    "Mix R", "Sync Left", "Sync Right",
                                          "Highpass", "Lowpass", "Drive", "Gain"};
    for (int i = 0; i < 14; ++i) {
        CHECK_TEXT(text(e, effGetParamName, i).c_str(), names[i]);
        CHECK(dispatch(e, effCanBeAutomated, i) == 1);
    }
    // Indices past the end and negative indices must write an empty name. Because text() pre-fills
    // its buffer, the plug-in has to write the terminator itself.
    CHECK_TEXT(text(e, effGetParamName, 14).c_str(), "");
    CHECK_TEXT(text(e, effGetParamName, -1).c_str(), "");
    CHECK_TEXT(text(e, effGetParamLabel, 2).c_str(), "%");
    CHECK_TEXT(text(e, effGetParamLabel, 10).c_str(), "Hz");
    // The default of parameter 0 is 0.5 and shows as 1000.00; after setting it to 0.25 it shows as
    // 500.00.
    CHECK(e->getParameter(e, 0) == 0.5f);
    CHECK_TEXT(text(e, effGetParamDisplay, 0).c_str(), "1000.00");
    e->setParameter(e, 0, 0.25f);
    CHECK(e->getParameter(e, 0) == 0.25f);
    CHECK_TEXT(text(e, effGetParamDisplay, 0).c_str(), "500.00");
    char value[] = "0.75";
    CHECK(dispatch(e, effString2Parameter, 0, 0, value) == 1);
    CHECK(e->getParameter(e, 0) == 0.75f);
    // NaN must be ignored, so the value stays 0.75. Values outside 0..1 are clamped: 1.5 becomes 1
    // and -3 becomes 0.
    e->setParameter(e, 0, std::nanf(""));
    CHECK(e->getParameter(e, 0) == 0.75f);
    e->setParameter(e, 0, 1.5f);
    CHECK(e->getParameter(e, 0) == 1.0f);
    e->setParameter(e, 0, -3.0f);
    CHECK(e->getParameter(e, 0) == 0.0f);
    // A write to an unknown index is ignored, and reads of unknown indices (99 and -1) return 0.
    e->setParameter(e, 99, 0.5f);
    CHECK(e->getParameter(e, 99) == 0.0f);
    CHECK(e->getParameter(e, -1) == 0.0f);
    // Puts parameter 0 back to its default for the checks that follow on this instance.
    e->setParameter(e, 0, 0.5f);
}

void testPrograms(AEffect* e)
{
    CHECK_TEXT(text(e, effGetProgramName).c_str(), "Default");
    CHECK(dispatch(e, effGetProgram) == 0);
    char name[128];
    // With one program, index 0 names it and index 1 must be refused.
    CHECK(dispatch(e, effGetProgramNameIndexed, 0, -1, name) == 1);
    CHECK_TEXT(name, "Default");
    CHECK(dispatch(e, effGetProgramNameIndexed, 1, -1, name) == 0);
    char longName[] = "A program name much longer than the limit";
    dispatch(e, effSetProgramName, 0, 0, longName);
    // The stored name keeps at most 23 characters of a longer one.
    CHECK_TEXT(text(e, effGetProgramName).c_str(), "A program name much lon"); // 23 characters
    char shortName[] = "Echoes";
    dispatch(e, effSetProgramName, 0, 0, shortName);
    CHECK_TEXT(text(e, effGetProgramName).c_str(), "Echoes");
    // A program change stores the current values into the program and re-applies them.
    e->setParameter(e, 2, 0.8f);
    // Selecting program 0 while a value is changed keeps that value instead of resetting it.
    CHECK(dispatch(e, effSetProgram, 0, 0) == 0);
    CHECK(e->getParameter(e, 2) == 0.8f);
    // A program number of 5 is out of range; the call returns 0 and program 0 stays current.
    CHECK(dispatch(e, effSetProgram, 0, 5) == 0);
    CHECK(dispatch(e, effGetProgram) == 0);
    e->setParameter(e, 2, 0.3f);
}

void testEditorWithoutEditor(AEffect* e)
{
    ERect* rect = nullptr;
    intptr_t got = dispatch(e, effEditGetRect, 0, 0, &rect);
    // Either the plug-in offers no rectangle, or it returns 1 together with a non-null one.
    CHECK(got == 0 || (got == 1 && rect != nullptr));
    // No editor opens in a console host without a window: failure, not success.
    CHECK(dispatch(e, effEditOpen, 0, 0, nullptr) == 0);
    dispatch(e, effEditClose);
    // Idle after a failed open must report nothing done.
    CHECK(dispatch(e, effEditIdle) == 0);
}

void testImpulse(audioMasterCallback host)
{
    // f0 is the model's first-sample gain through the highpass at 20 Hz and the lowpass at 22000
    // Hz at 44100 Hz, which each echo must carry.
    const float f0 = highpassFirstSample(20.0f, 44100.0f) * lowpassFirstSample(22000.0f, 44100.0f);
    // Sync is on by default: without time information the tempo is 120, so
    // the left line is 500 ms (22050 frames) and the right one 750 ms (33075).
    const int leftEcho = 22050, rightEcho = 22050 + 33075;
    // 200 frames past the right echo, so that echo's sample lies inside the render.
    const int frames = rightEcho + 200;

    AEffect* e = pluginMain(host);
    CHECK(e != nullptr);
    if (e == nullptr)
        return;
    // No sample rate is sent, so the plug-in's own rate is used; the frame counts above assume
    // 44100 Hz.
    dispatch(e, effMainsChanged, 0, 1);
    std::vector<float> l, r;
    renderImpulse<float>(e, frames, 128, l, r, false);
    // The impulse of 1 appears at once as half its size: the dry part.
    CHECK(l[0] == 0.5f);
    bool quiet = true;
    for (int i = 1; i < leftEcho; ++i)
        quiet = quiet && l[i] == 0.0f;
    for (int i = 0; i < rightEcho; ++i)
        quiet = quiet && r[i] == 0.0f;
    CHECK(quiet);
    // The echo values are compared with the model through close, not exactly, since the filters
    // round.
    CHECK(close(l[leftEcho], 0.5f * f0));
    CHECK(close(r[rightEcho], 0.5f * (0.09f * f0)));
    // Processing must have asked the host for time; here it got 0 back, which gives the 120 tempo.
    CHECK(countCalls(audioMasterGetTime) > 0);
    dispatch(e, effClose);

    // The double path gives the same samples, widened.
    AEffect* d = pluginMain(host);
    std::vector<double> dl, dr;
    // A fresh instance, with no effMainsChanged, run through processDoubleReplacing; every sample
    // must equal the float run exactly.
    renderImpulse<double>(d, frames, 128, dl, dr, true);
    bool same = true;
    for (int i = 0; i < frames; ++i)
        same = same && dl[i] == double(l[i]) && dr[i] == double(r[i]);
    CHECK(same);
    dispatch(d, effClose);

    // Host blocks of 1000 frames after announcing 512: the same output.
    AEffect* b = pluginMain(host);
    // 512 is announced, then 1000-frame blocks are sent; larger blocks must not change a single
    // sample.
    dispatch(b, effSetBlockSize, 0, 512);
    std::vector<float> bl, br;
    renderImpulse<float>(b, frames, 1000, bl, br, false);
    same = true;
    for (int i = 0; i < frames; ++i)
        same = same && bl[i] == l[i] && br[i] == r[i];
    CHECK(same);
    dispatch(b, effClose);
}

// The host's tempo and a new sample rate move the echo: at 60 beats per
// minute and 48000 Hz the synced left line is 1000 ms, 48000 frames.
void testHostTimeAndRate(audioMasterCallback host)
{
    AEffect* e = pluginMain(host);
    // Mains go off before the rate and block size change and on again afterwards, the order hosts
    // use.
    dispatch(e, effMainsChanged, 0, 0);
    CHECK(dispatch(e, effSetSampleRate, 0, 0, nullptr, 48000.0f) == 0);
    CHECK(dispatch(e, effSetBlockSize, 0, 512) == 0);
    dispatch(e, effMainsChanged, 0, 1);
    // The time block is filled before giveTime is set, so the plug-in never reads a half-written
    // one.
    timeInfo.sampleRate = 48000.0;
    timeInfo.tempo = 60.0;
    timeInfo.flags = kVstTempoValid | kVstTransportPlaying;
    giveTime.store(true);
    std::vector<float> l, r;
    // 48512 frames, so the echo expected at frame 48000 lies inside the render.
    renderImpulse<float>(e, 48000 + 512, 512, l, r, false);
    giveTime.store(false);
    bool quiet = true;
    for (int i = 1; i < 48000; ++i)
        quiet = quiet && l[i] == 0.0f;
    CHECK(quiet);
    // Only the presence of the echo at frame 48000 is checked, not its size.
    CHECK(l[48000] != 0.0f);
    dispatch(e, effClose);
}

void testRatesAndLayouts(audioMasterCallback host)
{
    AEffect* e = pluginMain(host);
    CHECK(dispatch(e, effSetSampleRate, 0, 0, nullptr, 48000.0f) == 0);
    CHECK(dispatch(e, effSetBlockSize, 0, 512) == 0);
    // A negative block size is answered with 1 here, unlike the valid 512.
    CHECK(dispatch(e, effSetBlockSize, 0, -5) == 1);
    // The NaN and negative rates are sent without checking the answer; the processing below must
    // still give the expected output.
    dispatch(e, effSetSampleRate, 0, 0, nullptr, std::nanf(""));
    dispatch(e, effSetSampleRate, 0, 0, nullptr, -1.0f);
    dispatch(e, effMainsChanged, 0, 0);
    dispatch(e, effMainsChanged, 0, 1);

    // Mono in, stereo out.
    std::vector<char> inArr(8 + 112 * 1), outArr(8 + 112 * 2);
    auto* in = reinterpret_cast<VstSpeakerArrangement*>(inArr.data());
    auto* out = reinterpret_cast<VstSpeakerArrangement*>(outArr.data());
    in->type = kSpeakerArrMono;
    in->numChannels = 1;
    out->type = kSpeakerArrStereo;
    out->numChannels = 2;
    CHECK(dispatch(e, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(in), out) == 1);
    // A null input arrangement must be refused.
    CHECK(dispatch(e, effSetSpeakerArrangement, 0, 0, out) == 0);

    // The outputs start at 7, so any sample the plug-in does not write stands out.
    std::vector<float> x(512, 0.25f), y0(512, 7.0f), y1(512, 7.0f);
    float* ins[1] = {x.data()};
    float* outs[2] = {y0.data(), y1.data()};
    e->processReplacing(e, ins, outs, 512);
    // The 1->2 layout feeds both lines from the one input: half of it dry on each side.
    CHECK(y0[0] == 0.125f && y1[0] == 0.125f && y1[511] == 0.125f);
    // Zero and negative frame counts do nothing.
    y1.assign(512, 7.0f);
    // After these calls y1 must still hold the 7 it was reset to.
    e->processReplacing(e, ins, outs, 0);
    e->processReplacing(e, ins, outs, -64);
    CHECK(y1[0] == 7.0f);

    // Back to stereo; the accumulating callback adds to what the buffers held.
    in->type = kSpeakerArrStereo;
    in->numChannels = 2;
    CHECK(dispatch(e, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(in), out) == 1);
    std::vector<float> silent(256, 0.0f), acc0(256, 1.0f), acc1(256, 2.0f);
    float* sins[2] = {silent.data(), silent.data()};
    float* aouts[2] = {acc0.data(), acc1.data()};
    e->process(e, sins, aouts, 256);
    // The input is silent, so the buffers keeping 1 and 2 shows that process added its output to
    // them rather than overwriting them.
    CHECK(acc0[100] == 1.0f && acc1[200] == 2.0f);
    dispatch(e, effClose);
}

// stop and writes are atomics because the automation thread and the main thread both touch them.
struct AutomationJob {
    AEffect* effect;
    std::atomic<bool> stop{false};
    std::atomic<long> writes{0};
};

DWORD WINAPI automate(LPVOID arg)
{
    auto* job = static_cast<AutomationJob*>(arg);
    unsigned seed = 12345;
    while (!job->stop.load()) {
        // A linear congruential step with a fixed seed, so every run automates the same sequence;
        // index covers all 14 parameters and value spans 0..1 in 65536 steps.
        seed = seed * 1103515245u + 12345u;
        int32_t index = int32_t((seed >> 16) % 14);
        float value = float((seed >> 8) & 0xFFFF) / 65535.0f;
        job->effect->setParameter(job->effect, index, value);
        (void)job->effect->getParameter(job->effect, index);
        ++job->writes;
    }
    return 0;
}

void testAutomationWhileProcessing(audioMasterCallback host)
{
    AEffect* e = pluginMain(host);
    AutomationJob job;
    job.effect = e;
    HANDLE thread = CreateThread(nullptr, 0, automate, &job, 0, nullptr);
    CHECK(thread != nullptr);
    // The blocks start once the automation runs.
    while (thread != nullptr && job.writes.load() == 0)
        SwitchToThread();
    std::vector<float> inL(256), inR(256), outL(256), outR(256);
    bool finite = true;
    // 2000 blocks of 256 frames of a sine, with the right input inverted; every output sample must
    // stay finite while the parameters change underneath.
    for (int block = 0; block < 2000; ++block) {
        for (int i = 0; i < 256; ++i) {
            inL[i] = float(std::sin(0.01 * (block * 256 + i)));
            inR[i] = -inL[i];
        }
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        e->processReplacing(e, ins, outs, 256);
        for (int i = 0; i < 256; ++i)
            finite = finite && std::isfinite(outL[i]) && std::isfinite(outR[i]);
    }
    // The thread is stopped and joined before effClose, so no setParameter can reach a closed
    // instance.
    job.stop.store(true);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CHECK(finite);
    CHECK(job.writes > 0);
    dispatch(e, effClose);
}

void testOpenCloseWithoutAudio(audioMasterCallback host)
{
    bool all = true;
    // Fifty instances are opened and closed with no mains, block size or processing in between.
    for (int i = 0; i < 50; ++i) {
        AEffect* e = pluginMain(host);
        all = all && e != nullptr;
        if (e == nullptr)
            break;
        dispatch(e, effOpen);
        dispatch(e, effClose);
    }
    CHECK(all);
}

void testSeveralInstances(audioMasterCallback host)
{
    AEffect* effects[6];
    for (AEffect*& e : effects)
        e = pluginMain(host);
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j)
            CHECK(effects[i]->object != effects[j]->object);
    for (int i = 0; i < 6; ++i)
        effects[i]->setParameter(effects[i], 3, float(i) / 10.0f);
    std::vector<float> in(128, 0.1f), out0(128), out1(128);
    for (AEffect* e : effects) {
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {out0.data(), out1.data()};
        e->processReplacing(e, ins, outs, 128);
    }
    for (int i = 0; i < 6; ++i)
        CHECK(effects[i]->getParameter(effects[i], 3) == float(i) / 10.0f);
    for (AEffect* e : effects)
        dispatch(e, effClose);
}

// matches is written only by the instance's thread and read only after that thread has ended.
struct InstanceJob {
    AEffect* effect;
    float level;
    bool matches = false;
};

// Each thread runs its own instance on a constant input; with sync on and no
// time information nothing echoes within 500 blocks of 32 frames, so every
// output sample is the dry half of the input.
DWORD WINAPI runInstance(LPVOID arg)
{
    auto* job = static_cast<InstanceJob*>(arg);
    std::vector<float> in(32, job->level), out0(32), out1(32);
    bool matches = true;
    for (int block = 0; block < 500; ++block) {
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {out0.data(), out1.data()};
        job->effect->processReplacing(job->effect, ins, outs, 32);
        for (int i = 0; i < 32; ++i)
            matches = matches && out0[i] == job->level * 0.5f && out1[i] == job->level * 0.5f;
    }
    job->matches = matches;
    return 0;
}

void testInstancesOnThreads(audioMasterCallback host)
{
    InstanceJob jobs[4];
    HANDLE threads[4];
    for (int i = 0; i < 4; ++i) {
        jobs[i].effect = pluginMain(host);
        // The levels are 0.125, 0.25, 0.375 and 0.5, one per thread.
        jobs[i].level = 0.125f * float(i + 1);
        threads[i] = CreateThread(nullptr, 0, runInstance, &jobs[i], 0, nullptr);
    }
    // TRUE waits for all four threads, so every job's matches is final before it is read.
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (int i = 0; i < 4; ++i) {
        CloseHandle(threads[i]);
        CHECK(jobs[i].matches);
        dispatch(jobs[i].effect, effClose);
    }
}

void testFloatingPointStateKept(audioMasterCallback host)
{
    // The host's control state is saved so it can be restored at the end, whatever the checks
    // find.
    unsigned before = _mm_getcsr();
    _mm_setcsr((before & ~0xE040u) | 0x6000u); // round toward zero, no flush-to-zero
    unsigned hostState = _mm_getcsr();
    AEffect* e = pluginMain(host);
    std::vector<float> in(128, 0.1f), out0(128), out1(128);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out0.data(), out1.data()};
    e->processReplacing(e, ins, outs, 128);
    // Sent with a null buffer; only the control state afterwards is checked, not the answer.
    dispatch(e, effGetParamName, 0, 0, nullptr);
    (void)e->getParameter(e, 0);
    // Processing, dispatch and getParameter must leave the control word exactly as the host set
    // it; so must effClose, checked next.
    CHECK(_mm_getcsr() == hostState);
    dispatch(e, effClose);
    CHECK(_mm_getcsr() == hostState);
    _mm_setcsr(before);
}

// The build passes Unix paths; wine maps the root to drive Z:.
std::string windowsPath(std::string path)
{
    // Only absolute paths change: "/tmp/a.dll" becomes "Z:\tmp\a.dll", while relative paths pass
    // through as given.
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
        for (char& c : path)
            if (c == '/')
                c = '\\';
    }
    return path;
}

} // namespace

// Copies the log under the lock and drops effect and value from each entry.
std::vector<editorcheck::RecordedCall> editorcheck::recordedCalls()
{
    EnterCriticalSection(&logLock);
    std::vector<RecordedCall> calls;
    for (const HostCall& c : hostCalls)
        calls.push_back({c.opcode, c.index, c.opt});
    LeaveCriticalSection(&logLock);
    return calls;
}

void editorcheck::clearRecordedCalls()
{
    EnterCriticalSection(&logLock);
    hostCalls.clear();
    LeaveCriticalSection(&logLock);
}

// The screenshot against the stored picture of the editor: every channel of
// every pixel within a small tolerance (the software renderer's rounding may
// differ by a step between builds; a changed widget, label or layout differs
// by far more). Prints the differences and answers whether there were none.
namespace {
bool matchesReference(const editorcheck::Picture& shot, const std::string& referencePath)
{
    // An unreadable reference comes back as 0×0, which fails the size check against any non-empty
    // shot.
    const editorcheck::Picture reference = editorcheck::readPng(referencePath);
    if (reference.width != shot.width || reference.height != shot.height) {
        std::printf("FAILED: the reference %s is %dx%d, the editor %dx%d\n", referencePath.c_str(),
                    int(reference.width), int(reference.height), int(shot.width), int(shot.height));
        return false;
    }
    constexpr int kTolerance = 2;
    int differing = 0, largest = 0;
    // The bounding box starts inverted, so the first differing pixel sets all four edges.
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int32_t y = 0; y < shot.height; ++y)
        for (int32_t x = 0; x < shot.width; ++x) {
            // Four bytes per pixel, row by row: in a 400-wide picture, x 3 and y 2 start at
            // (2·400+3)·4 = 3212.
            const size_t at = (size_t(y) * size_t(shot.width) + size_t(x)) * 4;
            int worst = 0;
            for (int c = 0; c < 4; ++c) {
                // Alpha is compared along with colour; a pixel's difference is its largest channel
                // difference.
                const int d = std::abs(int(shot.rgba[at + c]) - int(reference.rgba[at + c]));
                worst = d > worst ? d : worst;
            }
            largest = worst > largest ? worst : largest;
            // A pixel off by exactly 2 in its worst channel still passes.
            if (worst > kTolerance) {
                ++differing;
                left = x < left ? x : left;
                right = x > right ? x : right;
                top = y < top ? y : top;
                bottom = y > bottom ? y : bottom;
            }
        }
    if (differing > 0)
        std::printf("FAILED: %d pixels differ from the reference %s by more than %d (at most %d) within x %d..%d, "
                    "y %d..%d\n",
                    differing, referencePath.c_str(), kTolerance, largest, left, right, top, bottom);
    return differing == 0;
}
} // namespace

// vst2host <plug-in dll> [<folder of the editor's pictures>]
// vst2host --screenshot <png file> <plug-in dll> [<reference png>]
int main(int argc, char** argv)
{
    endofrun::watch();
    std::string screenshot;
    // The flag needs a png path and a dll. Shifting argv by two leaves the dll in argv[1] and the
    // optional third argument in argv[2], as in the plain form.
    if (argc >= 4 && std::strcmp(argv[1], "--screenshot") == 0) {
        screenshot = windowsPath(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc < 2) {
        std::printf(
            "usage: vst2host <plug-in dll> [<asset folder>] | --screenshot <png> <plug-in dll> [<reference png>]\n");
        // Returns 2 for wrong usage, kept apart from 1 for failed checks.
        return 2;
    }
    const std::string path = windowsPath(argv[1]);
    // In the plain form this is the folder of the editor's pictures; in screenshot mode it is the
    // reference png.
    const std::string assetDir = argc >= 3 ? windowsPath(argv[2]) : std::string();
    // The lock must exist before the plug-in can call recordingHost.
    InitializeCriticalSection(&logLock);
    std::memset(&timeInfo, 0, sizeof timeInfo);

    HMODULE dll = LoadLibraryA(path.c_str());
    if (dll == nullptr) {
        std::printf("FAILED: LoadLibrary(%s) error %lu\n", path.c_str(), GetLastError());
        return 1;
    }
    // GetProcAddress's function pointer goes through void* to become the entry type.
    pluginMain = reinterpret_cast<MainProc>(reinterpret_cast<void*>(GetProcAddress(dll, "VSTPluginMain")));
    CHECK(pluginMain != nullptr);
    if (pluginMain == nullptr)
        return 1;
    // The entry under the old name "main" must be absent on 64-bit and must be the same function
    // on 32-bit.
    auto legacyMain = reinterpret_cast<MainProc>(reinterpret_cast<void*>(GetProcAddress(dll, "main")));
#ifdef _WIN64
    CHECK(legacyMain == nullptr);
#else
    CHECK(legacyMain == pluginMain);
#endif

    if (!screenshot.empty()) {
        // The picture written is read back for the comparison, so that the
        // file itself is what is checked.
        bool ok = editorcheck::takeScreenshot(pluginMain, recordingHost, screenshot);
        std::printf(ok ? "wrote %s\n" : "FAILED: no screenshot %s\n", screenshot.c_str());
        const std::string& reference = assetDir; // in this mode the third argument
        if (ok && !reference.empty()) {
            // The file just written is decoded again, so the comparison checks the PNG on disk
            // rather than the pixels in memory.
            ok = matchesReference(editorcheck::readPng(screenshot), reference);
            if (!ok)
                std::printf("(when the editor was changed on purpose, the new picture is %s)\n", screenshot.c_str());
        }
        FreeLibrary(dll);
        return endofrun::finish(ok ? 0 : 1, ok ? "screenshot=matches" : "screenshot=failed");
    }

    testEntry();
    // One instance serves the description, parameter, program and editor checks in that order,
    // each leaving state the next relies on; it is closed before the fresh instances below.
    AEffect* e = pluginMain(recordingHost);
    CHECK(e != nullptr);
    if (e != nullptr) {
        testDescription(e);
        testParameters(e);
        testPrograms(e);
        testEditorWithoutEditor(e);
        dispatch(e, effClose);
    }
    testImpulse(recordingHost);
    testHostTimeAndRate(recordingHost);
    testRatesAndLayouts(recordingHost);
    testAutomationWhileProcessing(recordingHost);
    testOpenCloseWithoutAudio(recordingHost);
    testSeveralInstances(recordingHost);
    testInstancesOnThreads(recordingHost);
    testFloatingPointStateKept(recordingHost);
    // The editor checks run only when a picture folder was given, and their counts are added to
    // the shared totals before the summary.
    if (!assetDir.empty())
        hostcheck::failures += editorcheck::runEditorChecks(pluginMain, recordingHost, assetDir, hostcheck::checks);

    FreeLibrary(dll);
    return hostcheck::summary();
}
