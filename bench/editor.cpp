// A frame of a 600 × 300 editor with lit plates and buffered raw badges: the
// full first frame (every element drawn, every pixel lit and converted) and a
// frame after one 64 × 64 raw badge changed, on one and two workers.
#include <benchmark/benchmark.h>

#include "tests/plugkit/gui/testeditor.h"

using namespace plugkit;

namespace {

void BM_EditorFullFrame(benchmark::State& state)
{
    edtest::TestEditor editor(int32_t(state.range(0)));
    edtest::buildScene(editor);
    editor.windowListener()->resized(600, 300);
    for (auto _ : state) {
        editor.markDirtyWhole(DirtyLayer::pbr);
        editor.frame();
    }
    benchmark::DoNotOptimize(editor.finalImage().pixels[0]);
}
BENCHMARK(BM_EditorFullFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_EditorOneRawBadgeChanged(benchmark::State& state)
{
    edtest::TestEditor editor(int32_t(state.range(0)));
    edtest::buildScene(editor);
    editor.windowListener()->resized(600, 300);
    editor.frame();
    edtest::SolidRaw* badge = editor.badges[1]; // 64 × 64, over the lit background
    uint8_t shade = 0;
    for (auto _ : state) {
        badge->colour.r = shade++;
        badge->markDirtyWhole(DirtyLayer::own);
        editor.frame();
    }
    benchmark::DoNotOptimize(editor.finalImage().pixels[0]);
}
BENCHMARK(BM_EditorOneRawBadgeChanged)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
