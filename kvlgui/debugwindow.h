#pragma once
// The maker's parameter console: a panel listing watched parameters with
// their values, collapsible to a small box in its top-right corner.
#include <cstddef>
#include <cstdint>

#include "plugkit/client/params.h"
#include "plugkit/core/memory.h"
#include "plugkit/graphics/font.h"
#include "plugkit/gui/element.h"

namespace kvlgui {

// A raw-layer console: a translucent panel with a title and one row per
// watched parameter (its name and its value with unit), redrawn when any of
// them changes. A click on the box in the top-right corner collapses it to
// that box and back. Without a font only the panel and the box are drawn. It
// draws inside its dirty rectangles only (all of it when given none).
class DebugWindow : public plugkit::UIElement, public plugkit::IParameterListener {
public:
    // The font is not owned.
    DebugWindow(plugkit::UIContext* context, const plugkit::IntRect& place, plugkit::Font* font);
    // Stops listening to every watched parameter.
    ~DebugWindow() override;

    bool mousePressed(int32_t x, int32_t y, plugkit::PointerButton button, bool isDoubleClick,
                      plugkit::MouseInputState mouseState) override;
    void drawRawLayer(const plugkit::ImageView<plugkit::ColorRGBA8>& rawImage, const plugkit::IntRect* dirtyRects,
                      size_t rectCount) override;

    // The parameter's value text (at most 128 bytes), a space and its unit, in
    // the window's 256-byte buffer; returns its length.
    virtual size_t valueText(plugkit::Parameter* parameter);
    // Listens to parameter and adds a row for it under a copy of name.
    virtual void watch(plugkit::Parameter* parameter, const char* name, size_t length);
    virtual void drawCollapseBox(const plugkit::ImageView<plugkit::ColorRGBA8>& view);
    void parameterChanged(plugkit::Parameter* parameter) override;
    void parameterEditBegan(plugkit::Parameter*) override {}
    void parameterEditEnded(plugkit::Parameter*) override {}

    bool collapsed() const { return collapsed_; }
    size_t watchedCount() const { return watched_.length(); }
    const char* textBuffer() const { return textBuffer_; }

    uint8_t backgroundAlpha = 130;
    int32_t rowHeight = 15;
    // The strength of the panel and box fills: the background alpha's share
    // of 255 (about a half), so the panel lets what lies beneath show through.
    float fillAlpha = 130.0f / 255.0f;

private:
    // The box, only inside r (view coordinates).
    void drawCollapseBoxIn(const plugkit::ImageView<plugkit::ColorRGBA8>& view, const plugkit::IntRect& r);

    struct NameRef {
        size_t offset;
        size_t length;
    };
    plugkit::Vec<plugkit::Parameter*> watched_;
    plugkit::Vec<NameRef> names_;
    plugkit::Vec<char> nameText_;
    plugkit::Font* font_;
    char textBuffer_[256] = {};
    bool collapsed_ = false;
};

} // namespace kvlgui
