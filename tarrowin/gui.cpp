/*
 * Builds the editor by loading the label font and the four widget pictures from the embedded
 * assets. It then creates each knob, label and the sync switch, binding each to a client parameter
 * looked up by index, and attaches them as children in layout order. The GUI owns the font and
 * pictures, and the widgets share them by pointer. Teardown runs in the opposite dependency order:
 * close the editor, destroy the children, then free the font and pictures the children drew with.
 */
#include "tarrowin/gui.h"

#include "plugkit/core/memory.h"
#include "tarrowin/assets.h"
#include "tarrowin/main.h"

using namespace plugkit;

namespace tarrowin {

namespace {

// These must match the frame counts of the strips: 65 frames for knobLarge and 60 for knobSmall.
constexpr int32_t largeKnobFrames = 65;
constexpr int32_t smallKnobFrames = 60;
// The colour is passed only to the plain value labels; the delay labels are built without one.
constexpr ColorRGBA8 labelColour{220, 220, 220, 255};

// Decodes an asset's embedded bytes into a new image. Its caller owns the result, and the
// destructor frees each one with destroyObject.
OwnedImage<ColorRGBA8>* loadAsset(EditorAsset asset)
{
    const AssetBytes bytes = editorAsset(asset);
    return loadImageRGBA8(bytes.data, bytes.length);
}

// Gives null when the client has no parameter at index, and otherwise whatever asFloat returns.
// The widgets receive the result unchecked, and the integer and bool variants below behave the
// same way.
FloatParameter* floatParameter(Tarrowin* client, int32_t index)
{
    Parameter* p = client->parameter(index);
    return p != nullptr ? p->asFloat() : nullptr;
}

IntegerParameter* integerParameter(Tarrowin* client, int32_t index)
{
    Parameter* p = client->parameter(index);
    return p != nullptr ? p->asInteger() : nullptr;
}

BoolParameter* boolParameter(Tarrowin* client, int32_t index)
{
    Parameter* p = client->parameter(index);
    return p != nullptr ? p->asBool() : nullptr;
}

} // namespace

// The background bytes are fetched twice for the base constructor. Both calls return the same
// program-lifetime array.
TarrowinGUI::TarrowinGUI(Tarrowin* client)
    : FlatBackgroundGUI(editorWidth, editorHeight, editorAsset(EditorAsset::background).data,
                        editorAsset(EditorAsset::background).length),
      client_(client)
{
    const AssetBytes fontBytes = editorAsset(EditorAsset::labelFont);
    font_ = createObject<Font>(fontBytes.data, fontBytes.length);
    knobLargeImage_ = loadAsset(EditorAsset::knobLarge);
    knobSmallImage_ = loadAsset(EditorAsset::knobSmall);
    switchOnImage_ = loadAsset(EditorAsset::switchOn);
    switchOffImage_ = loadAsset(EditorAsset::switchOff);

    UIContext* ui = uiContext();
    // Fetched once and shared by both delay knobs, both delay labels and the switch, so all five
    // follow the same tempo-sync state.
    BoolParameter* sync = boolParameter(client, syncLeftParameter);
    // Each helper creates a widget, attaches it as a child and returns it, so the member keeps a
    // borrowed pointer while the children list owns it.
    auto knob = [&](int32_t index, const OwnedImage<ColorRGBA8>* strip, int32_t frames, IntRect place) {
        UIFilmstripKnob* k = createObject<UIFilmstripKnob>(ui, place, floatParameter(client, index), strip, frames);
        attachChild(k);
        return k;
    };
    auto label = [&](int32_t index, IntRect place) {
        kvlgui::UIParamLabel* l =
            createObject<kvlgui::UIParamLabel>(ui, place, floatParameter(client, index), font_, labelColour);
        attachChild(l);
        return l;
    };
    // A delay knob pairs the float delay parameter with its integer note parameter plus the sync
    // flag, and always draws from the large strip.
    auto delayKnob = [&](int32_t delay, int32_t note, IntRect place) {
        TarrowinKnob* k =
            createObject<TarrowinKnob>(ui, place, floatParameter(client, delay), integerParameter(client, note),
                                       knobLargeImage_, largeKnobFrames, sync);
        attachChild(k);
        return k;
    };
    auto delayLabel = [&](int32_t delay, int32_t note, IntRect place) {
        TarrowinParamLabel* l = createObject<TarrowinParamLabel>(ui, place, floatParameter(client, delay),
                                                                 integerParameter(client, note), font_, sync);
        attachChild(l);
        return l;
    };

    // The layout, in the order of the children list. Every widget takes its
    // place before it listens to its parameters.
    delayLeftKnob_ = delayKnob(delayLeftParameter, noteLeftParameter, {41, 99, 105, 163});
    feedbackLeftKnob_ = knob(feedbackLeftParameter, knobLargeImage_, largeKnobFrames, {141, 99, 205, 163});
    mixLeftKnob_ = knob(mixLeftParameter, knobLargeImage_, largeKnobFrames, {92, 183, 156, 247});
    delayRightKnob_ = delayKnob(delayRightParameter, noteRightParameter, {397, 99, 461, 163});
    feedbackRightKnob_ = knob(feedbackRightParameter, knobLargeImage_, largeKnobFrames, {497, 99, 561, 163});
    mixRightKnob_ = knob(mixRightParameter, knobLargeImage_, largeKnobFrames, {448, 183, 512, 247});
    delayLeftLabel_ = delayLabel(delayLeftParameter, noteLeftParameter, {49, 183, 89, 198});
    delayRightLabel_ = delayLabel(delayRightParameter, noteRightParameter, {405, 183, 445, 198});
    feedbackLeftLabel_ = label(feedbackLeftParameter, {154, 183, 194, 198});
    feedbackRightLabel_ = label(feedbackRightParameter, {510, 183, 550, 198});
    mixLeftLabel_ = label(mixLeftParameter, {105, 267, 140, 282});
    mixRightLabel_ = label(mixRightParameter, {461, 267, 501, 282});
    // The switch rectangle is 317 - 283 = 34 by 87 - 73 = 14, the size of the switch pictures.
    syncSwitch_ = createObject<UIImageSwitch>(ui, IntRect{283, 73, 317, 87}, sync, switchOnImage_, switchOffImage_);
    attachChild(syncSwitch_);
    // Each small-knob rectangle is 50 × 50 (293 - 243, 180 - 130), matching the small strip's
    // frames.
    highpassKnob_ = knob(highpassParameter, knobSmallImage_, smallKnobFrames, {243, 130, 293, 180});
    lowpassKnob_ = knob(lowpassParameter, knobSmallImage_, smallKnobFrames, {308, 130, 358, 180});
    driveKnob_ = knob(driveParameter, knobSmallImage_, smallKnobFrames, {243, 222, 293, 272});
    gainKnob_ = knob(gainParameter, knobSmallImage_, smallKnobFrames, {308, 222, 358, 272});
    highpassLabel_ = label(highpassParameter, {242, 112, 292, 127});
    lowpassLabel_ = label(lowpassParameter, {309, 112, 355, 127});
    driveLabel_ = label(driveParameter, {252, 204, 292, 219});
    gainLabel_ = label(gainParameter, {317, 204, 357, 219});
}

TarrowinGUI::~TarrowinGUI()
{
    // Closing the editor comes before any widget is destroyed.
    closeEditor();
    // The widgets leave their parameters before the font and the pictures
    // they draw go; GUIGraphics frees the context after this.
    destroyChildren();
    // The font and pictures are freed only after destroyChildren, because the widgets hold raw
    // pointers to them.
    destroyObject(font_);
    destroyObject(knobLargeImage_);
    destroyObject(knobSmallImage_);
    destroyObject(switchOnImage_);
    destroyObject(switchOffImage_);
}

} // namespace tarrowin
