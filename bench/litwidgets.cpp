// The lit knob while it animates: its drawing into the lighting maps alone,
// and whole frames of an editor holding one knob (the knob drawn, the mip
// levels rebuilt and its area lit and composited) on one worker.
#include <benchmark/benchmark.h>

#include <vector>

#include "plugkit/client/params.h"
#include "plugkit/core/memory.h"
#include "plugkit/gui/guigraphics.h"
#include "plugkit/pbrwidgets/knob.h"

using namespace plugkit;

namespace {

void KnobDrawPBR(benchmark::State& state)
{
    const int32_t side = static_cast<int32_t>(state.range(0));
    UIContext* context = makeUIContext();
    LinearFloatParameter parameter(0, "Amount", "%", 0.0f, 100.0f, 50.0f);
    UIKnob knob(context, IntRect{0, 0, side, side}, &parameter);
    knob.bodyStyle = static_cast<int32_t>(state.range(1));
    std::vector<ColorRGBA8> diffuse(size_t(side * side)), material(size_t(side * side));
    std::vector<ColorL16> depth(size_t(side * side));
    const ImageView<ColorRGBA8> d{side, side, side * 4, diffuse.data()};
    const ImageView<ColorL16> z{side, side, side * 2, depth.data()};
    const ImageView<ColorRGBA8> m{side, side, side * 4, material.data()};
    const IntRect whole{0, 0, side, side};
    Vec<IntRect> drained;
    int32_t n = 0;
    for (auto _ : state) {
        parameter.setFromEditorNormalized(double(n++ % 100) / 100.0);
        knob.drawPBRLayer(d, z, m, &whole, 1);
        benchmark::DoNotOptimize(diffuse.data());
        drained.clear();
        context->dirtyListPBR.drainInto(drained);
    }
    destroyObject(context);
}
BENCHMARK(KnobDrawPBR)->Args({64, 0})->Args({64, 1})->Args({128, 0})->Unit(benchmark::kMicrosecond);

// An editor of one worker with a knob in the middle; every frame moves the
// value and the press animation, as a drag does.
class KnobEditor : public GUIGraphics {
public:
    KnobEditor(int32_t side) : GUIGraphics(side + 64, side + 64, kLayerPBR, 1)
    {
        knob = createObject<UIKnob>(uiContext(), IntRect{32, 32, 32 + side, 32 + side}, &parameter);
        attachChild(knob);
    }
    ~KnobEditor() override { destroyChildren(); }
    void place(const IntRect& rect) override { position = rect; }

    void frame()
    {
        IWindowListener* listener = windowListener();
        listener->tick(0.015, 1.0);
        listener->collectDirtyAreas();
        listener->paint(WindowPixelLayout::bgra);
    }

    LinearFloatParameter parameter{0, "Amount", "%", 0.0f, 100.0f, 50.0f};
    UIKnob* knob = nullptr;
};

void KnobAnimationFrame(benchmark::State& state)
{
    const int32_t side = static_cast<int32_t>(state.range(0));
    KnobEditor editor(side);
    editor.windowListener()->resized(side + 64, side + 64);
    editor.frame(); // first frame: the whole editor
    editor.frame();
    editor.uiContext()->dragged = editor.knob;
    int32_t n = 0;
    for (auto _ : state) {
        editor.parameter.setFromEditorNormalized(double(n % 100) / 100.0);
        // Press and release in turn, so that the animation keeps moving.
        editor.uiContext()->dragged = (n / 20) % 2 ? nullptr : editor.knob;
        ++n;
        editor.frame();
        benchmark::DoNotOptimize(editor.finalImage().pixels);
    }
    editor.uiContext()->dragged = nullptr;
}
BENCHMARK(KnobAnimationFrame)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

} // namespace
