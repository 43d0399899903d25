#pragma once
// The delay-time knob of the product's editor: the time, or the note value
// while tempo sync is on.
#include "plugkit/flatwidgets/flatknob.h"

namespace tarrowin {

// A filmstrip knob for a delay time that, while the sync parameter is on,
// shows and drags the note instead. The mode is read from sync at every draw
// and every drag step. A drag opens and closes gestures on both the delay and
// the note; in note mode the part of the dragged position that the note's
// rounding drops is carried from one step to the next, so slow drags add up.
class TarrowinKnob : public plugkit::UIFilmstripKnob {
public:
    // Listens to note and sync (in that order) and to the delay once its
    // place is set.
    TarrowinKnob(plugkit::UIContext* context, const plugkit::IntRect& place, plugkit::FloatParameter* delay,
                 plugkit::IntegerParameter* note, const plugkit::OwnedImage<plugkit::ColorRGBA8>* filmstrip,
                 int32_t frameCount, plugkit::BoolParameter* sync);
    ~TarrowinKnob() override;

    void dragStarted() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, plugkit::MouseInputState mouseState) override;
    void dragEnded() override;
    void selectFrame() override;

    float noteRemainder() const { return noteRemainder_; }

private:
    class ModeListener : public plugkit::IParameterListener {
    public:
        explicit ModeListener(TarrowinKnob& owner) : owner_(owner) {}
        void parameterChanged(plugkit::Parameter*) override { owner_.markDirtyWhole(plugkit::DirtyLayer::own); }
        void parameterEditBegan(plugkit::Parameter*) override {}
        void parameterEditEnded(plugkit::Parameter*) override {}

    private:
        TarrowinKnob& owner_;
    };

    bool syncOn() const;

    plugkit::IntegerParameter* note_;
    plugkit::BoolParameter* sync_;
    float noteRemainder_ = 0.0f;
    bool delayGestureOpen_ = false; // begun by dragStarted, not yet ended
    bool noteGestureOpen_ = false;
    ModeListener modeListener_{*this};
};

} // namespace tarrowin
