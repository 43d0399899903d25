/*
 * Drives a VST2 plug-in's editor inside a Win32 host window and checks what it paints and what it
 * reports to the host. runEditorChecks loads reference PNGs, opens the plug-in with effOpen, opens
 * the editor into a frame from makeHostWindow, renders frames deterministically with frames(),
 * grabs the client area with capture() and compares regions pixel by pixel against the background
 * and widget pictures. Every result goes through ECHECK into two file-level counters that
 * runEditorChecks resets on entry and hands back on return. takeScreenshot takes the same open
 * path once and writes a single 600x300 frame to a PNG.
 */
#include "tests/vst2host/winhost/editorcheck.h"

#include <windows.h>
#include <tlhelp32.h>

#include <stb_image.h>

#include "tests/plugkit/graphics/pngwriter.h"
#include "tests/support/hostwindow_win32.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace vst2;

namespace editorcheck {

namespace {

// Counted by ECHECK and reset only at the start of runEditorChecks; made is added to the caller's
// checks and failed is returned.
int failed = 0;
int made = 0;

// A failed check prints its condition and goes on, so later steps guard themselves, for example on
// picture sizes, before indexing pixels.
#define ECHECK(cond)                                                                                                   \
    do {                                                                                                               \
        ++made;                                                                                                        \
        if (!(cond)) {                                                                                                 \
            ++failed;                                                                                                  \
            std::printf("FAILED %s:%d: %s\n", __FILE__, __LINE__, #cond);                                              \
        }                                                                                                              \
    } while (0)

// The screen's pixels in a top-down DIB, as R, G, B, 255.
Picture capture(HWND window)
{
    // Returned as default-constructed when the client rectangle cannot be read, so callers check
    // its width and height.
    Picture p;
    RECT r;
    if (!GetClientRect(window, &r))
        return p;
    p.width = r.right - r.left;
    p.height = r.bottom - r.top;
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = p.width;
    // A negative height makes the DIB top-down, so row 0 is the top row, matching pixel()'s y
    // index.
    info.bmiHeader.biHeight = -p.height;
    info.bmiHeader.biPlanes = 1;
    // 32-bit BI_RGB stores each pixel as B, G, R, unused; the loop below swaps to R, G, B and sets
    // alpha to 255.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, p.width, p.height, source, 0, 0, SRCCOPY);
    // Ensures the BitBlt has finished writing into bits before they are read.
    GdiFlush();
    p.rgba.resize(size_t(p.width) * size_t(p.height) * 4);
    const uint8_t* bgra = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < size_t(p.width) * size_t(p.height); ++i) {
        p.rgba[4 * i] = bgra[4 * i + 2];
        p.rgba[4 * i + 1] = bgra[4 * i + 1];
        p.rgba[4 * i + 2] = bgra[4 * i];
        p.rgba[4 * i + 3] = 255;
    }
    // The old bitmap is selected back first so the new one is no longer in the DC when it is
    // deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return p;
}

// The editor's frames, as many as asked, each made deterministically: what is
// queued is handled, then a tick of the editor's timer (144) and the paint it
// asked for.
void frames(HWND editor, int count)
{
    for (int i = 0; i < count; ++i) {
        hosttest::pumpQueued();
        // 144 is the timer id the editor handles; UpdateWindow then sends any pending WM_PAINT
        // synchronously.
        SendMessageA(editor, WM_TIMER, 144, 0);
        UpdateWindow(editor);
    }
    // Handles whatever the last paint queued, so the capture that follows sees a settled window.
    hosttest::pumpQueued();
}

HWND makeHostWindow()
{
    // The class is registered once per process, since the host window is made several times.
    static bool registered = false;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = instance;
        wc.lpszClassName = "TestHostFrame";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassA(&wc);
        registered = true;
    }
    // A 600x300 client area, the editor's size; AdjustWindowRect grows it to the outer window
    // size.
    RECT r{0, 0, 600, 300};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    // In a wine prefix whose desktop is still starting (a program run by hand
    // as the prefix's first) a window may not be made at once: try again
    // until it is; a desktop that never takes one leaves the program to its
    // time limit.
    HWND w = nullptr;
    // told becomes true after the first pass, so the retry message is printed only once.
    for (bool told = false; w == nullptr; told = true) {
        w = CreateWindowExA(0, "TestHostFrame", "test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, instance, nullptr);
        if (w == nullptr) {
            if (!told)
                std::printf("host window not made (error %lu), trying again\n", GetLastError());
            Sleep(100);
        }
    }
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    return w;
}

// Every call passes 0.0f as the dispatcher's float argument.
intptr_t dispatch(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr)
{
    return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
}

int threadCount()
{
    // The snapshot lists the threads of every process; only those owned by this process are
    // counted.
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 t{};
    t.dwSize = sizeof t;
    int n = 0;
    const DWORD self = GetCurrentProcessId();
    if (Thread32First(snap, &t)) {
        do {
            n += t.th32OwnerProcessID == self ? 1 : 0;
        } while (Thread32Next(snap, &t));
    }
    CloseHandle(snap);
    return n;
}

struct Rect {
    int x0, y0, x1, y1;
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Editor client coordinates, end-exclusive: the first six knobs are 64x64 and the last four 50x50.
const Rect knobs[10] = {{41, 99, 105, 163},   {141, 99, 205, 163},  {92, 183, 156, 247},  {397, 99, 461, 163},
                        {497, 99, 561, 163},  {448, 183, 512, 247}, {243, 130, 293, 180}, {308, 130, 358, 180},
                        {243, 222, 293, 272}, {308, 222, 358, 272}};
const Rect labels[10] = {{49, 183, 89, 198},   {405, 183, 445, 198}, {154, 183, 194, 198}, {510, 183, 550, 198},
                         {105, 267, 140, 282}, {461, 267, 501, 282}, {242, 112, 292, 127}, {309, 112, 355, 127},
                         {252, 204, 292, 219}, {317, 204, 357, 219}};
// 34 pixels wide, the switch picture width checked on load.
const Rect syncSwitch{283, 73, 317, 87};

// Marks the areas that backgroundMismatches skips because widgets draw there.
bool inWidget(int x, int y)
{
    for (const Rect& r : knobs)
        if (r.contains(x, y))
            return true;
    for (const Rect& r : labels)
        if (r.contains(x, y))
            return true;
    return syncSwitch.contains(x, y);
}

const uint8_t* pixel(const Picture& p, int x, int y)
{
    // Row-major with 4 bytes per pixel: (2, 1) in a 600-wide picture starts at byte (600 + 2) * 4
    // = 2408.
    return &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
}

bool samePixel(const uint8_t* a, const uint8_t* b)
{
    // Alpha is ignored; capture always sets it to 255.
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Pixels outside every widget that differ from the background.
int backgroundMismatches(const Picture& shown, const Picture& background)
{
    int bad = 0;
    // Scans a fixed 600x300 area, so callers compare only pictures already checked to be that
    // size.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 600; ++x)
            if (!inWidget(x, y) && !samePixel(pixel(shown, x, y), pixel(background, x, y)))
                ++bad;
    return bad;
}

// Pixels of r that differ from picture blended over the background.
int pictureMismatches(const Picture& shown, const Picture& background, const Picture& picture, const Rect& r)
{
    int bad = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            // The widget picture is indexed relative to the rectangle's top-left corner.
            const uint8_t* s = pixel(picture, x - r.x0, y - r.y0);
            const uint8_t* b = pixel(background, x, y);
            uint8_t want[3];
            for (int c = 0; c < 3; ++c)
                want[c] = uint8_t((s[c] * s[3] + b[c] * (255 - s[3])) / 255);
            bad += samePixel(pixel(shown, x, y), want) ? 0 : 1;
        }
    return bad;
}

// Pixels of r that differ from the background.
int changedPixels(const Picture& shown, const Picture& background, const Rect& r)
{
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            n += samePixel(pixel(shown, x, y), pixel(background, x, y)) ? 0 : 1;
    return n;
}

bool samePicture(const Picture& a, const Picture& b)
{
    // Alpha counts here, unlike in samePixel.
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

LPARAM point(int x, int y)
{
    // Mouse messages carry x in the low word and y in the high word.
    return MAKELPARAM(x, y);
}

} // namespace

Picture readPng(const std::string& path)
{
    Picture p;
    // A missing file or undecodable data yields the default Picture, which callers catch through
    // its width.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return p;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    int w = 0, h = 0, comp = 0;
    // Asking for 4 components gives 4 bytes per pixel whatever comp the file has.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &comp, 4);
    if (pixels == nullptr)
        return p;
    p.width = w;
    p.height = h;
    p.rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    return p;
}

bool writePng(const std::string& path, const Picture& picture)
{
    const std::vector<uint8_t> png =
        plugkit::pngtest::encodePng(uint32_t(picture.width), uint32_t(picture.height), 6, picture.rgba);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // Buffered data can fail to reach the file at close, so fclose's result counts too.
    return std::fclose(f) == 0 && ok;
}

bool takeScreenshot(PluginMain pluginMain, audioMasterCallback host, const std::string& pngPath)
{
    HWND frame = makeHostWindow();
    AEffect* e = pluginMain(host);
    if (e == nullptr)
        return false;
    dispatch(e, effOpen);
    bool ok = dispatch(e, effEditOpen, 0, 0, frame) == 1;
    // The editor's window is taken to be the frame's first child.
    HWND child = GetWindow(frame, GW_CHILD);
    ok = ok && child != nullptr;
    if (ok)
        frames(child, 1);
    Picture shot;
    if (ok) {
        shot = capture(child);
        // A shot is written only if it is exactly 600x300.
        ok = shot.width == 600 && shot.height == 300 && writePng(pngPath, shot);
    }
    // The editor and the plug-in are closed whether or not the shot succeeded.
    dispatch(e, effEditClose);
    dispatch(e, effClose);
    DestroyWindow(frame);
    return ok;
}

int runEditorChecks(PluginMain pluginMain, audioMasterCallback host, const std::string& assetDir, int& checks)
{
    failed = 0;
    made = 0;
    const Picture background = readPng(assetDir + "/background.png");
    const Picture switchOn = readPng(assetDir + "/switch-on.png");
    const Picture switchOff = readPng(assetDir + "/switch-off.png");
    ECHECK(background.width == 600 && background.height == 300);
    ECHECK(switchOn.width == 34 && switchOff.width == 34);
    // Stops early because every later comparison indexes pictures of these fixed sizes.
    if (background.width != 600 || switchOn.width != 34 || switchOff.width != 34) {
        checks += made;
        return failed;
    }

    // Taken before the plug-in is made, for comparison once it is closed at the end.
    const int threadsBefore = threadCount();
    HWND frame = makeHostWindow();
    ECHECK(frame != nullptr);
    AEffect* e = pluginMain(host);
    ECHECK(e != nullptr);
    if (e == nullptr) {
        checks += made;
        return failed;
    }
    dispatch(e, effOpen);
    ERect* rect = nullptr;
    // The plug-in fills in a pointer to its own ERect.
    ECHECK(dispatch(e, effEditGetRect, 0, 0, &rect) == 1);
    ECHECK(rect != nullptr && rect->right - rect->left == 600 && rect->bottom - rect->top == 300);

    // Open, a few ticks and paints: the background and every widget show.
    ECHECK(dispatch(e, effEditOpen, 0, 0, frame) == 1);
    HWND child = GetWindow(frame, GW_CHILD);
    ECHECK(child != nullptr);
    frames(child, 1);
    Picture first = capture(child);
    ECHECK(first.width == 600 && first.height == 300);
    if (first.width == 600 && first.height == 300) {
        ECHECK(backgroundMismatches(first, background) == 0);
        for (const Rect& k : knobs)
            ECHECK(changedPixels(first, background, k) > 200);
        for (const Rect& l : labels)
            ECHECK(changedPixels(first, background, l) > 10);
        // The first frame must show the switch's on picture blended exactly over the background.
        ECHECK(pictureMismatches(first, background, switchOn, syncSwitch) == 0);
    }

    // A click on the switch: one gesture for "Sync Left" reaches the host.
    clearRecordedCalls();
    // (300, 80) lies inside syncSwitch, which spans 283 to 317 by 73 to 87.
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, point(300, 80));
    SendMessageA(child, WM_LBUTTONUP, 0, point(300, 80));
    std::vector<RecordedCall> edits;
    // Only the edit-gesture opcodes are kept, since the plug-in may make other host calls too.
    for (const RecordedCall& c : recordedCalls())
        if (c.opcode == audioMasterBeginEdit || c.opcode == audioMasterAutomate || c.opcode == audioMasterEndEdit)
            edits.push_back(c);
    ECHECK(edits.size() == 3);
    if (edits.size() == 3) {
        ECHECK(edits[0].opcode == audioMasterBeginEdit && edits[0].index == 8);
        // Parameter 8 goes to 0.0, off, in a single automate call between begin and end.
        ECHECK(edits[1].opcode == audioMasterAutomate && edits[1].index == 8 && edits[1].opt == 0.0f);
        ECHECK(edits[2].opcode == audioMasterEndEdit && edits[2].index == 8);
    }
    ECHECK(e->getParameter(e, 8) == 0.0f);
    frames(child, 1);
    Picture toggled = capture(child);
    if (toggled.width == 600 && toggled.height == 300) {
        ECHECK(pictureMismatches(toggled, background, switchOff, syncSwitch) == 0);
        ECHECK(!samePicture(first, toggled));
        ECHECK(backgroundMismatches(toggled, background) == 0);
    }

    // Close removes the child; reopening paints everything again.
    ECHECK(dispatch(e, effEditClose) == 1);
    ECHECK(!IsWindow(child));
    ECHECK(GetWindow(frame, GW_CHILD) == nullptr);
    ECHECK(dispatch(e, effEditOpen, 0, 0, frame) == 1);
    child = GetWindow(frame, GW_CHILD);
    ECHECK(child != nullptr);
    frames(child, 1);
    // The reopened editor paints exactly the last frame, so the toggled state outlives the close.
    ECHECK(samePicture(capture(child), toggled));

    // A host thread automates every parameter while the editor paints, while
    // it closes and while it opens again.
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> rounds{0};
    std::thread automation([&] {
        for (uint32_t n = 0; !stop.load(); ++n) {
            for (int32_t i = 0; i < e->numParams; ++i)
                e->setParameter(e, i, float((n * 7 + uint32_t(i) * 13) % 101) / 100.0f);
            rounds.store(n + 1);
        }
    });
    // Waits for a full round so the painting, close and reopen below overlap live automation.
    while (rounds.load() == 0)
        SwitchToThread();
    frames(child, 20);
    ECHECK(dispatch(e, effEditClose) == 1);
    ECHECK(dispatch(e, effEditOpen, 0, 0, frame) == 1);
    child = GetWindow(frame, GW_CHILD);
    ECHECK(child != nullptr);
    if (child != nullptr)
        frames(child, 20);
    stop = true;
    automation.join();

    // A host that opens the editor into a frame it has already destroyed is
    // refused; the editor still opens into a live frame afterwards.
    ECHECK(dispatch(e, effEditClose) == 1);
    HWND gone = makeHostWindow();
    DestroyWindow(gone);
    // A destroyed HWND must make effEditOpen return 0.
    ECHECK(dispatch(e, effEditOpen, 0, 0, gone) == 0);
    ECHECK(dispatch(e, effEditOpen, 0, 0, frame) == 1);
    hosttest::pumpQueued();

    // Closing the plug-in with its editor open leaves no window and no thread.
    child = GetWindow(frame, GW_CHILD);
    ECHECK(child != nullptr);
    // effClose with the editor still open, and no effEditClose before it.
    dispatch(e, effClose);
    ECHECK(!IsWindow(child));
    ECHECK(GetWindow(frame, GW_CHILD) == nullptr);
    DestroyWindow(frame);
    hosttest::pumpQueued();
    // Every thread the plug-in started must have ended by now.
    ECHECK(threadCount() == threadsBefore);

    // The counters are reported the same way on every return path.
    checks += made;
    return failed;
}

} // namespace editorcheck
