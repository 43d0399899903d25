// A small AAX host of our own: loads the plug-in DLL named on the command line
// with LoadLibrary, finds its eight exports with GetProcAddress and drives it
// through the fake host's slot tables the way an AAX host does: version,
// registration, startup, an instance with parameters, chunk and rendering, the
// GUI in a real parent window, teardown and the preset records. Prints each
// failed check and exits with 1 when any check failed.

#include "tests/support/fakeaaxhost.h"
#include "tests/support/hostcheck.h"
#include "tests/support/hostwindow_win32.h"

#include <windows.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace fakeaax;

namespace {

using hostcheck::checks;
using hostcheck::failures;

using StartupProc = int32_t (*)(void*);
using RegisterPluginProc = int32_t (*)(void*, void**);
using RegisterComponentProc = int32_t (*)(void*, uint32_t, void**);
using GetClassFactoryProc = int32_t (*)(void*, const Iid*, const Iid*, void**);
using VersionProc = int32_t (*)(uint64_t*);
using PresetCallback = void (*)(const char*, const uint8_t*, uint64_t, void*);
using EnumerateProc = void (*)(PresetCallback, void*);
using CreateProc = void* (*)();
using ProcessProc = void (*)(void* const*, const void*);

// The entry points looked up in the plug-in DLL; each stays null when its export is missing, and
// main returns before calling any of them in that case.
struct Exports {
    StartupProc startup = nullptr;
    StartupProc shutdown = nullptr;
    RegisterPluginProc registerPlugin = nullptr;
    RegisterComponentProc registerComponent = nullptr;
    GetClassFactoryProc getClassFactory = nullptr;
    StartupProc canUnloadNow = nullptr;
    VersionProc sdkVersion = nullptr;
    EnumerateProc enumerate = nullptr;
};

// Looks up one export by name and casts it to the expected pointer type through void*; a missing
// export counts as a failed check and prints its name, so all missing ones are listed in one run.
template <class F>
F find(HMODULE dll, const char* name)
{
    F f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    CHECK(f != nullptr);
    if (f == nullptr)
        std::printf("  missing export %s\n", name);
    return f;
}

// Searches the procedures the plug-in registered with the host, stored as (pointer, id) pairs, for
// the first with the given id; nullptr when none has it, which checkInstance treats as nothing to
// test.
void* procedureOf(const Host& host, int32_t id)
{
    for (const auto& p : host.procedures)
        if (p.second == id)
            return p.first;
    return nullptr;
}

// Calls a slot that takes a parameter id and fills a host String, and returns its text; the slot's
// own return code is ignored here.
std::string stringFrom(void* object, int slot, const char* id)
{
    String s;
    callSlot<int32_t>(object, slot, id, static_cast<void*>(&s));
    return s.str();
}

void checkRegistration(Host& host, const Exports& x)
{
    void* definition = nullptr;
    // Registration must hand back the host's collection object as the definition.
    CHECK(x.registerPlugin(host.unknown, &definition) == 0);
    CHECK(definition == host.collection);
    CHECK(host.components.size() == 4);
    // Native codes of the four components, in the order they are registered: mono to mono, mono to
    // stereo, stereo to mono, stereo to stereo.
    const char* natives[] = {"Tr11", "Tr12", "Tr21", "Tr22"};
    size_t i = 0;
    for (const ComponentDescriptor& c : host.components) {
        CHECK(c.fields.size() == 8);
        CHECK(c.processProc != nullptr);
        CHECK(c.processMap != nullptr && c.processMap->properties.size() == 9);
        // Repeats the condition of the check above because CHECK only counts a failure and goes
        // on; without this guard a short property list would be indexed out of range.
        if (c.processMap != nullptr && c.processMap->properties.size() == 9 && i < 4) {
            const char* n = natives[i];
            // Packs the four characters big-endian into one word, so "Tr11" gives 0x54723131.
            int32_t code = int32_t((uint32_t(uint8_t(n[0])) << 24) | (uint32_t(uint8_t(n[1])) << 16) |
                                   (uint32_t(uint8_t(n[2])) << 8) | uint32_t(uint8_t(n[3])));
            CHECK(c.processMap->properties[6].first == 13 && c.processMap->properties[6].second == code);
            // Property 7 must carry the native code plus 0x10000, e.g. 0x54723131 + 0x10000 =
            // 0x54733131 for the first component.
            CHECK(c.processMap->properties[7].first == 14 && c.processMap->properties[7].second == code + (1 << 16));
        }
        ++i;
    }
    bool sawEffect = false, sawVendor = false, sawVersion = false, sawCategory = false, sawName = false;
    // Each expected registration call is searched for anywhere in the log, so their order does not
    // matter, only that each appears.
    for (const std::string& line : host.log) {
        sawEffect = sawEffect || line == "AddEffect(com.kvlaudiotarrowin.aax.Tarrowin-II)";
        sawVendor = sawVendor || line == "SetManufacturerName(Korvelle)";
        sawVersion = sawVersion || line == "SetPackageVersion(2)";
        sawCategory = sawCategory || line == "AddCategory(0x10)";
        sawName = sawName || line == "AddName(Tarrowin II)";
    }
    CHECK(sawEffect && sawVendor && sawVersion && sawCategory && sawName);
    // The plug-in must register procedures under ids 0 and 1, which checkInstance calls to create
    // the parameters object and the GUI.
    CHECK(procedureOf(host, 0) != nullptr && procedureOf(host, 1) != nullptr);
    CHECK(host.mxcsrSeen == 0x9FFF);
    // Releasing the definition must leave the host holding no references, and with no objects
    // alive the plug-in must then allow unloading.
    if (definition != nullptr)
        release(definition);
    CHECK(host.heldReferences() == 0);
    CHECK(x.canUnloadNow(host.unknown) == 0);

    // Both out-pointers start non-null so the checks can see that the failing calls clear them
    // rather than leave them untouched.
    void* component = &host;
    CHECK(x.registerComponent(host.unknown, 0, &component) == 0 && component == nullptr);
    void* factory = &host;
    CHECK(x.getClassFactory(host.unknown, &kIUnknown, &kIUnknown, &factory) == -20009 && factory == nullptr);
}

// Fills a buffer with repeatable noise from a linear congruential generator. The top 24 bits of
// the seed, minus 2^23 and divided by 2^24, land in [-0.5, 0.5): 0 gives -0.5 and 0xFFFFFF gives
// just under 0.5.
std::vector<float> noise(int frames, uint32_t seed)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (float& v : s) {
        seed = seed * 1664525u + 1013904223u;
        v = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
    }
    return s;
}

// Handles the messages until the window's own timer has ticked the given
// number of times (at once without a window).
void pumpTimerTicks(HWND window, int ticks)
{
    MSG msg;
    // GetMessageA returns 0 on WM_QUIT and -1 on error, so both end the loop; messages for other
    // windows are still dispatched and do not count as ticks.
    while (window != nullptr && ticks > 0 && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == window)
            --ticks;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Every registered component's procedure with block lengths from nothing to
// longer than the instance's own buffers, at three rates: no frames leave the
// outputs as they were, any other count fills every output sample.
void checkBlockLengths(Host& host, Controller* controller, RenderContext& context)
{
    struct Layout {
        int32_t inputs;
        int32_t outputs;
    };
    // The layouts must line up with host.components one to one; only the first four components are
    // visited.
    const Layout layouts[4] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}}; // the registration order
    size_t index = 0;
    for (const ComponentDescriptor& component : host.components) {
        if (index >= 4)
            break;
        const Layout layout = layouts[index++];
        ProcessProc process = reinterpret_cast<ProcessProc>(component.processProc);
        // Sets the controller's stems to match the layout of the component about to render.
        controller->inputStem = layout.inputs == 1 ? 0x00001 : 0x10002;
        controller->outputStem = layout.outputs == 1 ? 0x00001 : 0x10002;
        // Each length runs at each of the three rates, giving 18 renders per component.
        for (int32_t frames : {0, -7, 1, 32, 1024, 5000}) {
            for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
                controller->sampleRate = rate;
                // Counts of 0 and -7 still get 16-sample buffers, so the check below has samples
                // to see left at 7.0.
                const size_t length = size_t(frames > 0 ? frames : 16);
                std::vector<std::vector<float>> in, out;
                context.inputs.clear();
                context.outputs.clear();
                for (int32_t i = 0; i < layout.inputs; ++i) {
                    in.push_back(noise(int(length), uint32_t(40 + i)));
                    context.inputs.push_back(in.back().data());
                }
                for (int32_t o = 0; o < layout.outputs; ++o) {
                    // Outputs start at 7.0 so any sample the procedure writes can be told from one
                    // it left alone.
                    out.emplace_back(length, 7.0f);
                    context.outputs.push_back(out.back().data());
                }
                context.frames = frames;
                context.wire();
                // The procedure is given a one-entry list holding the wired context.
                void* one[1] = {context.fields};
                process(one, one + 1);
                bool right = true;
                for (const std::vector<float>& channel : out)
                    for (float sample : channel)
                        right = right && (frames <= 0 ? sample == 7.0f : sample != 7.0f && std::isfinite(sample));
                if (!right)
                    std::printf("  %d -> %d, %d frames at %.0f Hz\n", layout.inputs, layout.outputs, frames, rate);
                CHECK(right);
            }
        }
    }
    // Leaves the controller stereo to stereo at 48 kHz, the state the rendering that follows in
    // checkEditorWhileRendering uses.
    controller->inputStem = 0x10002;
    controller->outputStem = 0x10002;
    controller->sampleRate = 48000.0f;
}

// Shared between the test and its audio thread: stop is written by the test and read atomically by
// the thread, and blocks counts finished renders so the test can wait for the first.
struct AudioThread {
    ProcessProc process = nullptr;
    void* context = nullptr;
    volatile LONG stop = 0;
    LONG blocks = 0;
};

// Renders the same context over and over until stop becomes nonzero; InterlockedCompareExchange
// with 0, 0 is used as an atomic read that changes nothing.
DWORD WINAPI renderUntilStopped(void* argument)
{
    AudioThread* audio = static_cast<AudioThread*>(argument);
    void* one[1] = {audio->context};
    while (InterlockedCompareExchange(&audio->stop, 0, 0) == 0) {
        audio->process(one, one + 1);
        InterlockedIncrement(&audio->blocks);
    }
    return 0;
}

// The editor while the audio thread renders: moved from one container to
// another, closed twice, its size asked many times, a knob dragged (the
// gesture reaches the host's automation delegate), the GUI released with its
// view open; every host reference comes back.
void checkEditorWhileRendering(Host& host, void* ep, Controller* controller, RenderContext& context, HWND first,
                               HWND second)
{
    CreateProc createGui = reinterpret_cast<CreateProc>(procedureOf(host, 1));
    // A 256-frame stereo context for the last registered component, the stereo to stereo one.
    std::vector<float> left = noise(256, 5), right = noise(256, 6), outLeft(256), outRight(256);
    context.inputs = {left.data(), right.data()};
    context.outputs = {outLeft.data(), outRight.data()};
    context.frames = 256;
    context.wire();
    AudioThread audio;
    audio.process = reinterpret_cast<ProcessProc>(host.components.back().processProc);
    audio.context = context.fields;
    HANDLE thread = CreateThread(nullptr, 0, renderUntilStopped, &audio, 0, nullptr);
    CHECK(thread != nullptr);
    // The editor's work below starts once the audio thread renders.
    while (thread != nullptr && InterlockedCompareExchange(&audio.blocks, 0, 0) == 0)
        SwitchToThread();

    void* gui = nullptr;
    // The GUI gets its own controller whose effect parameters point at the instance under test.
    CHECK(queryInterface(createGui(), kEffectGuiV1, &gui) == 0);
    Controller* guiController = host.makeController();
    guiController->effectParameters = ep;
    CHECK(callSlot<int32_t>(gui, guiInitialize, static_cast<void*>(&guiController->controller)) == 0);
    ViewContainer* a = host.makeView(first);
    ViewContainer* b = host.makeView(second);
    int sized = 0;
    // Each of the three rounds attaches to the first container, moves to the second, then detaches
    // twice; the second detach must also succeed.
    for (int round = 0; round < 3; ++round) {
        CHECK(callSlot<int32_t>(gui, guiSetViewContainer, static_cast<void*>(a)) == 0);
        CHECK(GetWindow(first, GW_CHILD) != nullptr);
        hosttest::pumpQueued();
        for (int i = 0; i < 100; ++i) {
            float point[2] = {-1.0f, -1.0f};
            callSlot<int32_t>(gui, guiGetViewSize, static_cast<void*>(point));
            // Counts only answers of 300 by 600, so any other size leaves the total short.
            sized += point[0] == 300.0f && point[1] == 600.0f ? 1 : 0;
        }
        CHECK(callSlot<int32_t>(gui, guiSetViewContainer, static_cast<void*>(b)) == 0);
        CHECK(GetWindow(first, GW_CHILD) == nullptr && GetWindow(second, GW_CHILD) != nullptr);
        // Moving the view away must drop the first container's reference.
        CHECK(a->refs == 0);
        hosttest::pumpQueued();
        CHECK(callSlot<int32_t>(gui, guiSetViewContainer, static_cast<void*>(nullptr)) == 0);
        CHECK(callSlot<int32_t>(gui, guiSetViewContainer, static_cast<void*>(nullptr)) == 0);
        CHECK(GetWindow(second, GW_CHILD) == nullptr && b->refs == 0);
    }
    // Three rounds of 100 size queries: all 300 must answer 300 by 600.
    CHECK(sized == 300);

    // Dragging the left feedback knob (client parameter 2, at 141..205 × 99..163)
    // upwards: one touch, value requests that rise, one release, and the
    // parameter holds the last requested value.
    CHECK(callSlot<int32_t>(gui, guiSetViewContainer, static_cast<void*>(a)) == 0);
    hosttest::pumpQueued();
    HWND editor = GetWindow(first, GW_CHILD);
    CHECK(editor != nullptr);
    controller->delegateCalls.clear();
    controller->postedValues.clear();
    // The knob's centre is 173, 131, the middle of 141..205 and 99..163; the drag moves up from y
    // = 126 to 96 in steps of 5, seven moves in all.
    SendMessageA(editor, WM_MOUSEMOVE, 0, MAKELPARAM(173, 131));
    SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(173, 131));
    for (int y = 126; y >= 96; y -= 5) {
        SendMessageA(editor, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(173, y));
        hosttest::pumpQueued();
    }
    SendMessageA(editor, WM_LBUTTONUP, 0, MAKELPARAM(173, 96));
    hosttest::pumpQueued();
    const std::vector<std::string>& calls = controller->delegateCalls;
    // A drag must start with one touch, end with one release and have at least one value request
    // between.
    CHECK(calls.size() >= 3 && calls.front() == "Touch(2)" && calls.back() == "Release(2)");
    bool onlyValues = calls.size() >= 3;
    for (size_t i = 1; i + 1 < calls.size(); ++i)
        onlyValues = onlyValues && calls[i] == "SetValue(2)";
    CHECK(onlyValues);
    const std::vector<double>& posted = controller->postedValues;
    // An empty list fails here, as a drag that posted nothing must.
    bool rising = !posted.empty();
    for (size_t i = 1; i < posted.size(); ++i)
        rising = rising && posted[i] > posted[i - 1];
    CHECK(rising);
    double value = -1.0;
    callSlot<int32_t>(ep, epGetParameterNormalizedValue, "2", &value);
    CHECK(!posted.empty() && std::fabs(value - posted.back()) < 1e-6);

    // An Alt-click resets the knob to its default. An AAX host passes no Alt
    // in the mouse messages' state: the plug-in reads the key's asynchronous
    // state. Here only that state has Alt down; the thread's key state (what
    // the other formats read) is set to say it is up.
    double defaultValue = -1.0;
    CHECK(callSlot<int32_t>(ep, epGetParameterDefaultNormalizedValue, "2", &defaultValue) == 0);
    // The value set is at least 0.4 away from the default, so the reset to the default can be
    // seen.
    const double away = defaultValue < 0.5 ? 0.9 : 0.1;
    callSlot<int32_t>(ep, epSetParameterNormalizedValue, "2", away);
    hosttest::pumpQueued();
    // Injects an Alt press, which shows in the asynchronous key state; the thread's copy of Alt
    // and both its sides is then cleared by hand.
    keybd_event(VK_MENU, 0, 0, 0);
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_MENU] = keys[VK_LMENU] = keys[VK_RMENU] = 0;
    SetKeyboardState(keys);
    // Confirms the split before clicking: down to GetAsyncKeyState, up to GetKeyState.
    CHECK((GetAsyncKeyState(VK_MENU) & 0x8000) != 0 && (GetKeyState(VK_MENU) & 0x8000) == 0);
    controller->delegateCalls.clear();
    SendMessageA(editor, WM_MOUSEMOVE, 0, MAKELPARAM(173, 131));
    SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(173, 131));
    // The click is a press and release at the knob's centre without any movement.
    SendMessageA(editor, WM_LBUTTONUP, 0, MAKELPARAM(173, 131));
    // Releases the injected Alt so it is not left down for the rest of the run.
    keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, 0);
    // The Alt key's own messages are taken without being handled (an Alt
    // press and release would enter the host window's menu).
    MSG keyMessage;
    while (PeekMessageA(&keyMessage, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    hosttest::pumpQueued();
    value = -1.0;
    callSlot<int32_t>(ep, epGetParameterNormalizedValue, "2", &value);
    CHECK(std::fabs(value - defaultValue) < 1e-6);
    // calls refers to the controller's delegateCalls, cleared before the click, so it holds only
    // the reset's own touch and release.
    CHECK(!calls.empty() && calls.front() == "Touch(2)" && calls.back() == "Release(2)");

    // Released with its view open and without Uninitialize.
    CHECK(release(gui) == 0);
    // Releasing the GUI with its view open must remove the editor window and drop the container's
    // reference.
    CHECK(GetWindow(first, GW_CHILD) == nullptr && a->refs == 0);
    // The audio thread is stopped only after the GUI is gone, so rendering overlaps the whole
    // editor sequence.
    InterlockedExchange(&audio.stop, 1);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CHECK(audio.blocks > 0);
    // Every reference the GUI took on its controller and transport must have come back.
    CHECK(guiController->controller.refs == 0 && guiController->transport.refs == 0);
}

void checkInstance(Host& host, const Exports& x, HWND parent)
{
    CreateProc createParameters = reinterpret_cast<CreateProc>(procedureOf(host, 0));
    CreateProc createGui = reinterpret_cast<CreateProc>(procedureOf(host, 1));
    if (createParameters == nullptr || createGui == nullptr)
        return;
    void* unknown = createParameters();
    void* ep = nullptr;
    CHECK(queryInterface(unknown, kEffectParametersV3, &ep) == 0);
    void* v4 = &host;
    // The instance must refuse the V4 interface and clear the out-pointer preset to a non-null
    // value.
    CHECK(queryInterface(ep, kEffectParametersV4, &v4) == kNoInterface && v4 == nullptr);
    // With an instance alive, unloading must be refused.
    CHECK(x.canUnloadNow(host.unknown) == 1);

    Controller* controller = host.makeController();
    CHECK(callSlot<int32_t>(ep, epInitialize, static_cast<void*>(&controller->controller)) == 0);
    // Initialization must make 14 delegate calls and report the latency once; teardown later
    // expects 14 calls too.
    CHECK(controller->delegateCalls.size() == 14);
    CHECK(controller->latencies.size() == 1);
    RenderContext context;
    // Each field is reset through the instance with the size of its storage in the render context.
    callSlot<int32_t>(ep, epResetFieldData, int32_t(3), static_cast<void*>(&context.filler3), uint32_t(4));
    callSlot<int32_t>(ep, epResetFieldData, int32_t(4), static_cast<void*>(&context.filler4), uint32_t(4));
    callSlot<int32_t>(ep, epResetFieldData, int32_t(6), static_cast<void*>(context.privateBlock), uint32_t(8));
    callSlot<int32_t>(ep, epResetFieldData, int32_t(7), static_cast<void*>(&context.filler7), uint32_t(4));
    callSlot<int32_t>(ep, epGenerateCoefficients);

    // Parameters and texts.
    int32_t count = 0;
    CHECK(callSlot<int32_t>(ep, epGetNumberOfParameters, &count) == 0 && count == 15);
    String id;
    callSlot<int32_t>(ep, epGetParameterIDFromIndex, int32_t(0), static_cast<void*>(&id));
    CHECK_TEXT(id.str().c_str(), "MasterBypassID");
    callSlot<int32_t>(ep, epGetParameterIDFromIndex, int32_t(14), static_cast<void*>(&id));
    // Index 0 is the master bypass and index 14 has the id "13".
    CHECK_TEXT(id.str().c_str(), "13");
    CHECK_TEXT(stringFrom(ep, epGetParameterName, "0").c_str(), "Delay L");
    CHECK_TEXT(stringFrom(ep, epGetParameterName, "MasterBypassID").c_str(), "Master Bypass");
    String text;
    CHECK(callSlot<int32_t>(ep, epGetParameterStringFromValue, "0", 0.25, static_cast<void*>(&text), int32_t(32)) == 0);
    // Normalized 0.25 on parameter "0" reads "500.00", and "500" must parse back to exactly 0.25.
    CHECK_TEXT(text.str().c_str(), "500.00");
    String in = makeString("500");
    double value = -1.0;
    CHECK(callSlot<int32_t>(ep, epGetParameterValueFromString, "0", &value, static_cast<const void*>(&in)) == 0);
    CHECK(value == 0.25);
    int32_t changesBefore = 0, changesAfter = 0;
    callSlot<int32_t>(ep, epGetNumberOfChanges, &changesBefore);
    CHECK(callSlot<int32_t>(ep, epSetParameterNormalizedValue, "3", 0.75) == 0);
    callSlot<int32_t>(ep, epGetNumberOfChanges, &changesAfter);
    // One set must add exactly one change to the count.
    CHECK(changesAfter == changesBefore + 1);
    CHECK(callSlot<int32_t>(ep, epGetParameterNormalizedValue, "3", &value) == 0 && value == 0.75);
    // "4294967296" is 2^32, one past the 32-bit range, so it must be rejected rather than read as
    // another index.
    CHECK(callSlot<int32_t>(ep, epGetParameterIndex, "4294967296", &count) == -20001);

    // Chunk round trip.
    uint32_t size = 0;
    CHECK(callSlot<int32_t>(ep, epGetChunkSize, uint32_t(0x506B6974), &size) == 0 && size == 80);
    std::vector<uint8_t> chunk = makeChunkBuffer(size);
    CHECK(callSlot<int32_t>(ep, epGetChunk, uint32_t(0x506B6974), static_cast<void*>(chunk.data())) == 0);
    // Bytes 56 and 59 match what the preset record in main checks at the same offsets.
    CHECK(chunk[56] == 0x0B && chunk[57] == 0x20 && chunk[58] == 0xBA && chunk[59] == 0x92);
    // Parameter 3 is moved from 0.75 to 0.1 so that loading the chunk can be seen to bring back
    // 0.75.
    callSlot<int32_t>(ep, epSetParameterNormalizedValue, "3", 0.1);
    CHECK(callSlot<int32_t>(ep, epSetChunk, uint32_t(0x506B6974), static_cast<const void*>(chunk.data())) == 0);
    CHECK(callSlot<int32_t>(ep, epGetParameterNormalizedValue, "3", &value) == 0 && std::fabs(value - 0.75) < 1e-6);
    // The second byte is a marker: the comparison must write only the first.
    uint8_t equal[2] = {0, 0x55};
    CHECK(callSlot<int32_t>(ep, epCompareActiveChunk, static_cast<const void*>(chunk.data()), equal) == 0);
    CHECK(equal[0] == 1 && equal[1] == 0x55);

    // Rendering through the registered procedure of the stereo component.
    ProcessProc process = reinterpret_cast<ProcessProc>(host.components.back().processProc);
    std::vector<float> left = noise(512, 1), right = noise(512, 2);
    std::vector<float> outLeft(512, 7.0f), outRight(512, 7.0f);
    context.inputs = {left.data(), right.data()};
    context.outputs = {outLeft.data(), outRight.data()};
    context.frames = 512;
    context.wire();
    // The procedure gets a three-entry list with a null entry between two copies of the same
    // context.
    void* list[3] = {context.fields, nullptr, context.fields};
    // Runs the procedure with the default MXCSR value and restores the caller's afterwards; the
    // procedure must leave it as it found it.
    unsigned saved = _mm_getcsr();
    _mm_setcsr(0x1F80);
    process(list, list + 3);
    unsigned after = _mm_getcsr();
    _mm_setcsr(saved);
    CHECK(after == 0x1F80);
    // The control word seen inside the procedure, as the controller recorded it, must differ from
    // the caller's 0x1F80.
    CHECK(controller->mxcsrSeen == 0x9FFF);
    // Rendering must report the latency a second time.
    CHECK(controller->latencies.size() == 2);
    bool written = false;
    for (float s : outLeft)
        written = written || s != 7.0f;
    CHECK(written);
    // With the master bypass on, the outputs must equal the inputs exactly.
    callSlot<int32_t>(ep, epSetParameterNormalizedValue, "MasterBypassID", 1.0);
    void* one[1] = {context.fields};
    process(one, one + 1);
    CHECK(outLeft == left && outRight == right);

    // The GUI in a real parent window. Without the product's editor nothing
    // opens; with it, the editor's window is a child of the parent.
    void* guiUnknown = createGui();
    void* gui = nullptr;
    CHECK(queryInterface(guiUnknown, kEffectGuiV1, &gui) == 0);
    // Initialize without a controller must fail with the given code.
    CHECK(callSlot<int32_t>(gui, guiInitialize, static_cast<void*>(nullptr)) == -20011);
    Controller* guiController = host.makeController();
    guiController->effectParameters = ep;
    CHECK(callSlot<int32_t>(gui, guiInitialize, static_cast<void*>(&guiController->controller)) == 0);
    ViewContainer* view = host.makeView(parent);
    CHECK(callSlot<int32_t>(gui, guiSetViewContainer, static_cast<void*>(view)) == 0);
    // The product has an editor: its window must be there.
    CHECK(GetWindow(parent, GW_CHILD) != nullptr);
    float point[2] = {-1.0f, -1.0f};
    CHECK(callSlot<int32_t>(gui, guiGetViewSize, static_cast<void*>(point)) == 0);
    // The size must be 300 by 600, the same the editor check below expects.
    CHECK(point[0] == 300.0f && point[1] == 600.0f);
    // The editor's timer drives its frames for a while.
    pumpTimerTicks(GetWindow(parent, GW_CHILD), 20);
    CHECK(callSlot<int32_t>(gui, guiSetViewContainer, static_cast<void*>(nullptr)) == 0);
    CHECK(GetWindow(parent, GW_CHILD) == nullptr);
    CHECK(callSlot<int32_t>(gui, guiUninitialize) == 0);
    CHECK(release(gui) == 0);

    // Runs after the GUI is gone, reusing the instance's controller and render context.
    checkBlockLengths(host, controller, context);
    // A second parent of the same class, for moving the editor between containers.
    HWND second = CreateWindowA("aaxhostParent", "aaxhost 2", WS_OVERLAPPEDWINDOW, 0, 0, 700, 400, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    CHECK(second != nullptr);
    // Turns the bypass off so the audio thread in the editor check really renders.
    callSlot<int32_t>(ep, epSetParameterNormalizedValue, "MasterBypassID", 0.0);
    checkEditorWhileRendering(host, ep, controller, context, parent, second);
    DestroyWindow(second);
    // Teardown.
    controller->delegateCalls.clear();
    CHECK(callSlot<int32_t>(ep, epUninitialize) == 0);
    CHECK(controller->delegateCalls.size() == 14);
    CHECK(release(ep) == 0);
    // With the instance released, unloading must be allowed again.
    CHECK(x.canUnloadNow(host.unknown) == 0);
}

// What the preset callback saw: how often it ran and a copy of the last name and record.
struct PresetSeen {
    int calls = 0;
    std::string name;
    std::vector<uint8_t> record;
};

// Copies the name and bytes into the PresetSeen passed as user data so they can be checked after
// enumerate returns.
void collect(const char* name, const uint8_t* record, uint64_t length, void* user)
{
    PresetSeen* seen = static_cast<PresetSeen*>(user);
    ++seen->calls;
    seen->name = name;
    seen->record.assign(record, record + length);
}

} // namespace

int main(int argc, char** argv)
{
    endofrun::watch();
    if (argc < 2) {
        std::printf("usage: aaxhost <plug-in dll>\n");
        return 2;
    }
    // A load failure ends the run at once, since no export can be looked up.
    HMODULE dll = LoadLibraryA(argv[1]);
    if (dll == nullptr) {
        std::printf("FAILED: LoadLibrary(%s) error %lu\n", argv[1], GetLastError());
        return 1;
    }
    Exports x;
    x.startup = find<StartupProc>(dll, "ACFStartup");
    x.shutdown = find<StartupProc>(dll, "ACFShutdown");
    x.registerPlugin = find<RegisterPluginProc>(dll, "ACFRegisterPlugin");
    x.registerComponent = find<RegisterComponentProc>(dll, "ACFRegisterComponent");
    x.getClassFactory = find<GetClassFactoryProc>(dll, "ACFGetClassFactory");
    x.canUnloadNow = find<StartupProc>(dll, "ACFCanUnloadNow");
    x.sdkVersion = find<VersionProc>(dll, "ACFGetSDKVersion");
    x.enumerate = find<EnumerateProc>(dll, "PlugkitEnumerateTFX");
    // Any missing export stops the run here, before a null pointer would be called.
    if (failures != 0)
        return 1;

    uint64_t version = 0;
    CHECK(x.sdkVersion(&version) == 0 && version == 0x0000020300BF7318ull);

    Host host;
    // Registration is checked before startup, and startup must then add exactly two log lines.
    checkRegistration(host, x);
    size_t before = host.log.size();
    CHECK(x.startup(host.unknown) == 0);
    CHECK(host.log.size() == before + 2); // host services, both versions

    // A plain window class whose windows only run the default procedure; the instance tests open
    // the editor in windows of it.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "aaxhostParent";
    RegisterClassA(&wc);
    HWND parent = CreateWindowA("aaxhostParent", "aaxhost", WS_OVERLAPPEDWINDOW, 0, 0, 700, 400, nullptr, nullptr,
                                wc.hInstance, nullptr);
    CHECK(parent != nullptr);
    if (parent == nullptr)
        std::printf("  CreateWindow error %lu\n", GetLastError());
    checkInstance(host, x, parent);
    DestroyWindow(parent);

    // After shutdown the host must hold no references and unloading must be allowed.
    CHECK(x.shutdown(host.unknown) == 0);
    CHECK(host.heldReferences() == 0);
    CHECK(x.canUnloadNow(host.unknown) == 0);

    PresetSeen seen;
    // Enumeration must report exactly one preset named "Default" with a 136-byte record.
    x.enumerate(collect, &seen);
    CHECK(seen.calls == 1);
    CHECK_TEXT(seen.name.c_str(), "Default");
    CHECK(seen.record.size() == 136);
    // The header is compared only when the size is right, since memcmp and the indexes would read
    // past a shorter record.
    if (seen.record.size() == 136) {
        const uint8_t header[24] = {0,   0,   0,   136, 0,   0,   0,   0,   'Q', 'v', 'm', 'x',
                                    'T', 'r', 'W', 'n', 'T', 'r', '1', '1', 'P', 'k', 'i', 't'};
        CHECK(std::memcmp(seen.record.data(), header, 24) == 0);
        CHECK(seen.record[56] == 0x0B && seen.record[59] == 0x92);
    }
    // Enumerating with a null callback and null user data must return without calling anything.
    x.enumerate(nullptr, nullptr);

    // The DLL is freed only after every object from it has been released and shutdown has run.
    FreeLibrary(dll);
    return hostcheck::summary();
}
