/*
 * Declares the fixed-size editor, which owns the label font and the four widget pictures. It keeps
 * borrowed pointers to each widget it creates and attaches as a child. The constructor must run
 * fully before the accessors are used, since it sets every resource and widget pointer. Accessors
 * hand out the shared pictures by reference and a few widgets by pointer for callers that inspect
 * them.
 */
#pragma once
// The product's editor: the background picture with the delay lines' knobs,
// the filter, drive and output knobs, the tempo-sync switch and the value
// labels, bound to the client's parameters.
#include <cstdint>

#include "kvlgui/paramlabel.h"
#include "plugkit/flatwidgets/flatbackgroundgui.h"
#include "plugkit/flatwidgets/flatknob.h"
#include "plugkit/flatwidgets/flatswitch.h"
#include "plugkit/graphics/font.h"
#include "tarrowin/tarrowinknob.h"
#include "tarrowin/tarrowinparamlabel.h"

namespace tarrowin {

class Tarrowin;

// The fixed 600 × 300 editor. Its 21 widgets are its children in the order
// of the layout table in gui.cpp; it owns the label font and the widget
// pictures.
class TarrowinGUI : public plugkit::FlatBackgroundGUI {
public:
    // Width and height equal the 600 × 300 background picture drawn behind the widgets.
    static constexpr int32_t editorWidth = 600;
    static constexpr int32_t editorHeight = 300;
    // Equals the widgets the constructor attaches: 6 large knobs, 10 labels, 1 switch and 4 small
    // knobs.
    static constexpr int32_t widgetCount = 21;

    explicit TarrowinGUI(Tarrowin* client);
    ~TarrowinGUI() override;

    Tarrowin* client() const { return client_; }
    plugkit::Font* font() const { return font_; }
    // These dereference the stored pointer. The destructor frees the pictures, so the references
    // must not outlive the editor.
    const plugkit::OwnedImage<plugkit::ColorRGBA8>& knobLargeImage() const { return *knobLargeImage_; }
    const plugkit::OwnedImage<plugkit::ColorRGBA8>& knobSmallImage() const { return *knobSmallImage_; }
    const plugkit::OwnedImage<plugkit::ColorRGBA8>& switchOnImage() const { return *switchOnImage_; }
    const plugkit::OwnedImage<plugkit::ColorRGBA8>& switchOffImage() const { return *switchOffImage_; }

    TarrowinKnob* delayLeftKnob() const { return delayLeftKnob_; }
    TarrowinKnob* delayRightKnob() const { return delayRightKnob_; }
    plugkit::UIFilmstripKnob* mixLeftKnob() const { return mixLeftKnob_; }
    TarrowinParamLabel* delayLeftLabel() const { return delayLeftLabel_; }
    TarrowinParamLabel* delayRightLabel() const { return delayRightLabel_; }
    plugkit::UIImageSwitch* syncSwitch() const { return syncSwitch_; }

private:
    // Borrowed; the destructor does not free the client.
    Tarrowin* client_;
    // Owned by the editor and freed in the destructor, only after the children are destroyed.
    plugkit::Font* font_ = nullptr;
    plugkit::OwnedImage<plugkit::ColorRGBA8>* knobLargeImage_ = nullptr;
    plugkit::OwnedImage<plugkit::ColorRGBA8>* knobSmallImage_ = nullptr;
    plugkit::OwnedImage<plugkit::ColorRGBA8>* switchOnImage_ = nullptr;
    plugkit::OwnedImage<plugkit::ColorRGBA8>* switchOffImage_ = nullptr;

    // Borrowed pointers into the children list. destroyChildren frees the widgets, not these
    // members.
    TarrowinKnob* delayLeftKnob_ = nullptr;
    plugkit::UIFilmstripKnob* feedbackLeftKnob_ = nullptr;
    plugkit::UIFilmstripKnob* mixLeftKnob_ = nullptr;
    TarrowinKnob* delayRightKnob_ = nullptr;
    plugkit::UIFilmstripKnob* feedbackRightKnob_ = nullptr;
    plugkit::UIFilmstripKnob* mixRightKnob_ = nullptr;
    TarrowinParamLabel* delayLeftLabel_ = nullptr;
    TarrowinParamLabel* delayRightLabel_ = nullptr;
    kvlgui::UIParamLabel* feedbackLeftLabel_ = nullptr;
    kvlgui::UIParamLabel* feedbackRightLabel_ = nullptr;
    kvlgui::UIParamLabel* mixLeftLabel_ = nullptr;
    kvlgui::UIParamLabel* mixRightLabel_ = nullptr;
    plugkit::UIImageSwitch* syncSwitch_ = nullptr;
    plugkit::UIFilmstripKnob* highpassKnob_ = nullptr;
    plugkit::UIFilmstripKnob* lowpassKnob_ = nullptr;
    plugkit::UIFilmstripKnob* driveKnob_ = nullptr;
    plugkit::UIFilmstripKnob* gainKnob_ = nullptr;
    kvlgui::UIParamLabel* highpassLabel_ = nullptr;
    kvlgui::UIParamLabel* lowpassLabel_ = nullptr;
    kvlgui::UIParamLabel* driveLabel_ = nullptr;
    kvlgui::UIParamLabel* gainLabel_ = nullptr;
};

} // namespace tarrowin
