/*
 * Gives the delay label its text: the formatted delay time while sync is off or missing, otherwise
 * the note value's fraction from NoteValueTexts. The label listens to note and sync through a
 * second listener face, which the destructor unregisters after unlisten.
 */
#include "tarrowin/tarrowinparamlabel.h"

using namespace plugkit;

namespace tarrowin {

std::string_view noteValueText(int32_t note)
{
    // Guards the 16-entry table, e.g. the -1 passed for a missing note parameter gives " ".
    if (note < 0 || note > 15)
        return " ";
    return NoteValueTexts[note];
}

TarrowinParamLabel::TarrowinParamLabel(UIContext* context, const IntRect& place, FloatParameter* delay,
                                       IntegerParameter* note, Font* font, BoolParameter* sync)
    : UIParamLabel(Unregistered{}, context, place, delay, font, ColorRGBA8{220, 220, 220, 255}), note_(note),
      sync_(sync)
{
    if (note_ != nullptr)
        note_->registerListener(&modeListener_);
    if (sync_ != nullptr)
        sync_->registerListener(&modeListener_);
    listen();
}

TarrowinParamLabel::~TarrowinParamLabel()
{
    // Every face leaves before any part of the widget goes.
    unlisten();
    if (note_ != nullptr)
        note_->unregisterListener(&modeListener_);
    if (sync_ != nullptr)
        sync_->unregisterListener(&modeListener_);
}

std::string_view TarrowinParamLabel::makeText(char* buffer)
{
    if (sync_ == nullptr || !sync_->value())
        return UIParamLabel::makeText(buffer);
    return noteValueText(note_ != nullptr ? note_->value() : -1);
}

} // namespace tarrowin
