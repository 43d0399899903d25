#pragma once
// The editor's built-in pictures and font: the bytes of each file as the
// deliverable carries them.
#include <cstddef>
#include <cstdint>

namespace tarrowin {

// The files, by the role they play in the editor.
enum class EditorAsset : int32_t {
    background, // 600 × 300, opaque
    knobLarge,  // 65 frames of 64 × 64, top to bottom
    knobSmall,  // 60 frames of 50 × 50, top to bottom
    switchOn,   // 34 × 14
    switchOff,  // 34 × 14
    labelFont,  // TrueType
};

struct AssetBytes {
    const uint8_t* data = nullptr;
    size_t length = 0;
};

// The embedded bytes of an asset; they live as long as the program.
AssetBytes editorAsset(EditorAsset asset);

} // namespace tarrowin
