#pragma once
// The lit compositor of the editor: eight passes that turn the diffuse, depth
// and material maps into lit pixels. Frame of reference: x to the right, y up
// the screen (image rows grow downward), z toward the viewer; depth values are
// heights toward the viewer, who sits at distance 1 in front of the centre.
#include <cstdint>

#include "plugkit/gui/compositor.h"

namespace plugkit {

// 0: the normal of every pixel from the depth map's Sobel gradients.
class PassComputeNormal : public CompositorPass {
public:
    void renderTile(int32_t threadIndex, const IntRect& tile, const TileBuffers& buffers) override;
};

// 1: ambient light, darkened where the pixel lies below its blurred surroundings.
class PassAmbientOcclusion : public CompositorPass {
public:
    void renderTile(int32_t threadIndex, const IntRect& tile, const TileBuffers& buffers) override;
    float amount = 0.08125f;
};

// 2: light from the upper left and right, blocked by higher depth up to 10 pixels away.
class PassObliqueShadowLight : public CompositorPass {
public:
    void renderTile(int32_t threadIndex, const IntRect& tile, const TileBuffers& buffers) override;
    float colour[3] = {0.325f, 0.325f, 0.325f};
};

// 3: wrapped diffuse light from one direction.
class PassDirectionalLight : public CompositorPass {
public:
    void renderTile(int32_t threadIndex, const IntRect& tile, const TileBuffers& buffers) override;
    float direction[3] = {0.0f, 0.9950372f, 0.09950372f};
    float colour[3] = {0.481f, 0.481f, 0.481f};
};

// 4: the highlight of one light seen from the viewer.
class PassSpecularLight : public CompositorPass {
public:
    PassSpecularLight();
    ~PassSpecularLight() override;
    // Sizes the per-worker scratch for rows of width pixels (0 frees it).
    void onSurfaceResized(int32_t width, int32_t height, int32_t maxTileWidth, int32_t maxTileHeight) override;
    void renderTile(int32_t threadIndex, const IntRect& tile, const TileBuffers& buffers) override;

    float direction[3] = {0.0f, 0.9950372f, 0.09950372f};
    float colour[3] = {0.26f, 0.26f, 0.26f};
    // exp((1 - i / 255) × 5.5) × 0.8: the highlight's exponent by roughness byte.
    float exponentTable[256];

    // Floats each scratch entry holds: the surface width rounded up to whole groups of four.
    int32_t scratchLength() const { return scratchLength_; }

private:
    // One entry per worker each (16-byte aligned blocks of scratchLength_ floats).
    Vec<float*> strengths_;
    Vec<float*> exponents_;
    int32_t scratchLength_ = 0;
    int32_t scratchWorkers_ = 0;
};

// 5: reflections of a skybox image, blurred by curvature and roughness.
class PassSkyboxReflections : public CompositorPass {
public:
    ~PassSkyboxReflections() override;
    void renderTile(int32_t threadIndex, const IntRect& tile, const TileBuffers& buffers) override;
    // Takes image over (null removes the skybox) and builds its mipmap.
    void setSkyboxImage(OwnedImage<ColorRGBA8>* image);

    float amount = 0.52f;
    Mipmap<ColorRGBA8>* skybox = nullptr;
};

// 6: the glow of emissive areas, from the blurred diffuse levels 1 to 5.
class PassEmissiveContribution : public CompositorPass {
public:
    void renderTile(int32_t threadIndex, const IntRect& tile, const TileBuffers& buffers) override;
};

// 7: the sum of the contributions as 8-bit pixels with alpha 255.
class PassClampAndConvertTo8bit : public CompositorPass {
public:
    void renderTile(int32_t threadIndex, const IntRect& tile, const TileBuffers& buffers) override;
};

// The editor's compositor: the eight passes above, in that order, over a
// normal buffer and a float accumulation buffer of the surface's size.
class PBRCompositor : public MultipassCompositor {
public:
    explicit PBRCompositor(const CompositorSetup& setup);
    ~PBRCompositor() override;

    void setSurfaceSize(int32_t width, int32_t height, int32_t maxTileWidth, int32_t maxTileHeight) override;
    void composeTiles(const ImageView<ColorRGBA8>& output, const IntRect* tiles, size_t tileCount,
                      const Mipmap<ColorRGBA8>& diffuse, const Mipmap<ColorRGBA8>& material,
                      const Mipmap<ColorL16>& depth) override;

    virtual void setShadowLightColor(float r, float g, float b);
    virtual void setDirectionalLightDirection(float x, float y, float z);
    virtual void setDirectionalLightColor(float r, float g, float b);
    virtual void setSpecularLightDirection(float x, float y, float z);
    virtual void setSpecularLightColor(float r, float g, float b);
    virtual void setSkyboxAmount(float amount);
    virtual void setAmbientAmount(float amount);

    const OwnedImage<ColorRGBf>& normalBuffer() const { return *normals_; }
    const OwnedImage<ColorRGBAf>& accumulationBuffer() const { return *accumulation_; }

private:
    OwnedImage<ColorRGBf>* normals_;
    OwnedImage<ColorRGBAf>* accumulation_;
};

} // namespace plugkit
