// The product editor without a window, driven through its window listener:
// opening it (decoding every picture and the font, building the 21 widgets and
// rendering the first full frame), a frame after one knob's parameter moved,
// and an idle timer tick with nothing to draw. The editor's heap use is
// reported as a counter of the opening benchmark.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include "plugkit/core/memory.h"
#include "plugkit/gui/guigraphics.h"
#include "tarrowin/gui.h"
#include "tarrowin/main.h"

using namespace plugkit;
using tarrowin::Tarrowin;
using tarrowin::TarrowinGUI;

namespace {

TarrowinGUI* openEditor(Tarrowin& client)
{
    TarrowinGUI* editor = createObject<TarrowinGUI>(&client);
    editor->openEditor(nullptr, nullptr, DawKind::unknown, NativeWindowKind::platformDefault);
    IWindowListener* listener = editor->windowListener();
    listener->resized(600, 300);
    listener->tick(0.015, 0.015);
    listener->collectDirtyAreas();
    listener->paint(WindowPixelLayout::bgra);
    return editor;
}

void BM_OpenEditor(benchmark::State& state)
{
    Tarrowin client;
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        TarrowinGUI* editor = openEditor(client);
        bytes = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(editor);
        state.PauseTiming();
        destroyObject(editor);
        state.ResumeTiming();
    }
    state.counters["editor_bytes"] = double(bytes);
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond);

void BM_OneKnobFrame(benchmark::State& state)
{
    Tarrowin client;
    TarrowinGUI* editor = openEditor(client);
    IWindowListener* listener = editor->windowListener();
    double time = 0.0;
    int32_t n = 0;
    for (auto _ : state) {
        client.hostSetsParameter(tarrowin::mixLeftParameter, float(n++ % 100) / 100.0f);
        time += 0.015;
        listener->tick(0.015, time);
        listener->collectDirtyAreas();
        listener->paint(WindowPixelLayout::bgra);
    }
    destroyObject(editor);
}
BENCHMARK(BM_OneKnobFrame)->Unit(benchmark::kMicrosecond);

void BM_IdleTick(benchmark::State& state)
{
    Tarrowin client;
    TarrowinGUI* editor = openEditor(client);
    IWindowListener* listener = editor->windowListener();
    double time = 0.0;
    for (auto _ : state) {
        time += 0.015;
        listener->tick(0.015, time);
        listener->collectDirtyAreas();
        benchmark::DoNotOptimize(listener->dirtyBounds());
    }
    destroyObject(editor);
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kNanosecond);

} // namespace
