#include "tarrowin/tarrowinknob.h"

using namespace plugkit;

namespace tarrowin {

TarrowinKnob::TarrowinKnob(UIContext* context, const IntRect& place, FloatParameter* delay, IntegerParameter* note,
                           const OwnedImage<ColorRGBA8>* filmstrip, int32_t frameCount, BoolParameter* sync)
    : UIFilmstripKnob(Unregistered{}, context, place, delay, filmstrip, frameCount), note_(note), sync_(sync)
{
    if (note_ != nullptr)
        note_->registerListener(&modeListener_);
    if (sync_ != nullptr)
        sync_->registerListener(&modeListener_);
    listen();
}

TarrowinKnob::~TarrowinKnob()
{
    // Every face leaves before any part of the widget goes.
    unlisten();
    if (note_ != nullptr)
        note_->unregisterListener(&modeListener_);
    if (sync_ != nullptr)
        sync_->unregisterListener(&modeListener_);
}

bool TarrowinKnob::syncOn() const
{
    return sync_ != nullptr && sync_->value();
}

void TarrowinKnob::selectFrame()
{
    if (syncOn() && note_ != nullptr)
        selectFrameFor(note_->normalizedValue());
    else
        UIFilmstripKnob::selectFrame();
}

void TarrowinKnob::dragStarted()
{
    // A host may close the editor from inside either beginEdit (closing ends
    // the drag, at once or when the host closes the editor after destroying
    // its window): a gesture is ended only when it was begun, and the note's
    // is not begun once the editor has closed or the drag has ended.
    const uint32_t closes = context->closeCount;
    if (parameter_ != nullptr) {
        delayGestureOpen_ = true;
        parameter_->beginGesture();
    }
    if (note_ != nullptr && context->dragged == this && context->closeCount == closes) {
        noteGestureOpen_ = true;
        note_->beginGesture();
    }
    markDirtyWhole(DirtyLayer::own);
}

void TarrowinKnob::dragMoved(int32_t, int32_t y, int32_t, int32_t dy, MouseInputState mouseState)
{
    if (draggingBlocked_ || parameter_ == nullptr || note_ == nullptr)
        return;
    const double old =
        syncOn() ? note_->normalizedValue() + static_cast<double>(noteRemainder_) : parameter_->normalizedValue();
    const float p = static_cast<float>(y);
    if (dragStops_.blocks(p))
        return;
    // Alt has no meaning here: the drag goes on as without it.
    mouseState.alt = 0;
    const double next = dragTarget(old, dy, position.height(), dragSensitivity_, mouseState);
    const double m = dragStops_.pin(old, next, p);
    if (m != old) {
        // Sync is read again: the second reading decides what is set.
        if (syncOn())
            note_->setFromEditorNormalized(m);
        else
            parameter_->setFromEditorNormalized(m);
        noteRemainder_ = static_cast<float>(m - note_->normalizedValue());
    }
    markDirtyWhole(DirtyLayer::own);
}

void TarrowinKnob::dragEnded()
{
    if (delayGestureOpen_) {
        delayGestureOpen_ = false;
        parameter_->endGesture();
    }
    if (noteGestureOpen_) {
        noteGestureOpen_ = false;
        note_->endGesture();
    }
    clearDragStops();
    markDirtyWhole(DirtyLayer::own);
    noteRemainder_ = 0.0f;
}

} // namespace tarrowin
