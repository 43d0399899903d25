#pragma once
// The delay-time label of the product's editor: the time, or the note value
// while tempo sync is on.
#include <string_view>

#include "kvlgui/paramlabel.h"

namespace tarrowin {

// The note texts by note value 0 to 15: value n is (n + 1) sixteenths of a
// whole note.
inline constexpr std::string_view NoteValueTexts[16] = {"1/16", "1/8", "3/16",  "1/4", "5/16",  "3/8", "7/16",  "1/2",
                                                        "9/16", "5/8", "11/16", "3/4", "13/16", "7/8", "15/16", "1"};

// The note text of a note value; any value outside 0 to 15 gives " ".
std::string_view noteValueText(int32_t note);

// A value label for a delay time that shows the note value instead while the
// sync parameter is on. A change of the delay, the note or the sync makes the
// text anew.
class TarrowinParamLabel : public kvlgui::UIParamLabel {
public:
    // Listens to note and sync (in that order) and to the delay, then makes
    // the first text, already in the mode that sync gives. Label colour
    // (220, 220, 220, 255).
    TarrowinParamLabel(plugkit::UIContext* context, const plugkit::IntRect& place, plugkit::FloatParameter* delay,
                       plugkit::IntegerParameter* note, plugkit::Font* font, plugkit::BoolParameter* sync);
    ~TarrowinParamLabel() override;

    std::string_view makeText(char* buffer) override;

private:
    // The second listener face, on the note and the sync parameter.
    class ModeListener : public plugkit::IParameterListener {
    public:
        explicit ModeListener(TarrowinParamLabel& owner) : owner_(owner) {}
        void parameterChanged(plugkit::Parameter*) override { owner_.refreshText(); }
        void parameterEditBegan(plugkit::Parameter*) override {}
        void parameterEditEnded(plugkit::Parameter*) override {}

    private:
        TarrowinParamLabel& owner_;
    };

    plugkit::IntegerParameter* note_;
    plugkit::BoolParameter* sync_;
    ModeListener modeListener_{*this};
};

} // namespace tarrowin
