/*
 * Maps each EditorAsset to the pointer and length of its file's bytes. The arrays and sizes are
 * only declared here, and the build-generated sources define them.
 */
#include "tarrowin/assets.h"

namespace tarrowin {

// Defined by the sources that the build generates from tarrowin/assets/.
extern const unsigned char backgroundPng[];
extern const size_t backgroundPngSize;
extern const unsigned char knobLargePng[];
extern const size_t knobLargePngSize;
extern const unsigned char knobSmallPng[];
extern const size_t knobSmallPngSize;
extern const unsigned char switchOnPng[];
extern const size_t switchOnPngSize;
extern const unsigned char switchOffPng[];
extern const size_t switchOffPngSize;
extern const unsigned char labelFontTtf[];
extern const size_t labelFontTtfSize;

AssetBytes editorAsset(EditorAsset asset)
{
    switch (asset) {
    case EditorAsset::background:
        return {backgroundPng, backgroundPngSize};
    case EditorAsset::knobLarge:
        return {knobLargePng, knobLargePngSize};
    case EditorAsset::knobSmall:
        return {knobSmallPng, knobSmallPngSize};
    case EditorAsset::switchOn:
        return {switchOnPng, switchOnPngSize};
    case EditorAsset::switchOff:
        return {switchOffPng, switchOffPngSize};
    case EditorAsset::labelFont:
        return {labelFontTtf, labelFontTtfSize};
    }
    // Reached only for a value outside the enumerators. It gives a null pointer with length 0, so
    // the caller sees an empty asset.
    return {};
}

} // namespace tarrowin
