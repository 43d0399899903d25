#pragma once
// Compositing of the editor's lighting maps into window pixels: the compositor
// interface, the pass base class, and the compositor that runs a list of
// passes over tiles on the editor's thread pool.
#include <cstddef>
#include <cstdint>

#include "plugkit/core/memory.h"
#include "plugkit/graphics/color.h"
#include "plugkit/graphics/drawex.h"
#include "plugkit/graphics/mipmap.h"

namespace plugkit {

class ThreadPool;

// What the compositor is built with.
struct CompositorSetup {
    ThreadPool* pool = nullptr; // the pool to run on; not owned
};

// What every pass receives for a tile. A plain MultipassCompositor passes no
// normal and no accumulation buffer (both null).
struct TileBuffers {
    const ImageView<ColorRGBA8>& output;
    const Mipmap<ColorRGBA8>& diffuse;
    const Mipmap<ColorRGBA8>& material;
    const Mipmap<ColorL16>& depth;
    OwnedImage<ColorRGBf>* normals;
    OwnedImage<ColorRGBAf>* accumulation;
};

class ICompositor {
public:
    virtual ~ICompositor() = default;
    // The window size and the largest tile the compositor will be handed.
    virtual void setSurfaceSize(int32_t width, int32_t height, int32_t maxTileWidth, int32_t maxTileHeight) = 0;
    // Composites every tile (window coordinates, each clipped to the surfaces)
    // into output, one pool task per tile; returns when all are done.
    virtual void composeTiles(const ImageView<ColorRGBA8>& output, const IntRect* tiles, size_t tileCount,
                              const Mipmap<ColorRGBA8>& diffuse, const Mipmap<ColorRGBA8>& material,
                              const Mipmap<ColorL16>& depth) = 0;
};

// One step of the compositing of a tile.
class CompositorPass {
public:
    virtual ~CompositorPass() = default;
    virtual void onSurfaceResized(int32_t width, int32_t height, int32_t maxTileWidth, int32_t maxTileHeight) {}
    // Adds the pass's contribution over tile (never empty, inside every
    // buffer). threadIndex is the pool worker running the task, 0 … numThreads - 1.
    virtual void renderTile(int32_t threadIndex, const IntRect& tile, const TileBuffers& buffers) = 0;

    int32_t numThreads = 0; // the pool's thread count, set by the compositor
    bool enabled = true;
};

// The largest rectangle of tile that lies inside (0, 0)-(width, height).
IntRect clipTile(const IntRect& tile, int32_t width, int32_t height);

// Runs its passes, in list order, over each tile.
class MultipassCompositor : public ICompositor {
public:
    explicit MultipassCompositor(const CompositorSetup& setup);
    ~MultipassCompositor() override;
    MultipassCompositor(const MultipassCompositor&) = delete;
    MultipassCompositor& operator=(const MultipassCompositor&) = delete;

    // The compositor owns pass from now on; its numThreads becomes the pool's thread count.
    virtual void appendPass(CompositorPass* pass);
    void setSurfaceSize(int32_t width, int32_t height, int32_t maxTileWidth, int32_t maxTileHeight) override;
    void composeTiles(const ImageView<ColorRGBA8>& output, const IntRect* tiles, size_t tileCount,
                      const Mipmap<ColorRGBA8>& diffuse, const Mipmap<ColorRGBA8>& material,
                      const Mipmap<ColorL16>& depth) override;
    virtual ThreadPool* workerPool() const { return pool_; }

    size_t passCount() const { return passes_.length(); }
    CompositorPass* pass(size_t index) const { return passes_[index]; }

protected:
    // The pool's thread count (at least 1).
    int32_t poolThreads() const;

    ThreadPool* pool_;
    Vec<CompositorPass*> passes_;
};

// A compositor for raw layers; adds nothing to MultipassCompositor.
class SimpleRawCompositor : public MultipassCompositor {
public:
    using MultipassCompositor::MultipassCompositor;
};

} // namespace plugkit
