/*
 * Runs an ordered list of compositing passes over the tiles of a window frame. composeTiles first
 * clamps each tile to the output with clipTile, then hands the clipped tile to every enabled pass
 * in list order. It does this as one pool task per tile, or in a plain loop on the calling thread
 * when there is no pool. appendPass stamps each pass with the pool's thread count, so a pass can
 * keep per-thread state indexed by threadIndex. setSurfaceSize forwards resizes to every pass, and
 * the destructor destroys the passes it owns.
 */
#include "plugkit/gui/compositor.h"

#include "plugkit/core/thread.h"

namespace plugkit {

IntRect clipTile(const IntRect& tile, int32_t width, int32_t height)
{
    // Example: tile {-5, 10, 300, 20} in a 256-wide output clamps to {0, 10, 256, 20}.
    auto clamp = [](int32_t v, int32_t high) { return v < 0 ? 0 : (v > high ? high : v); };
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    IntRect clipped{clamp(tile.minX, width), clamp(tile.minY, height), clamp(tile.maxX, width),
                    clamp(tile.maxY, height)};
    // Only an inverted input can still be inverted after clamping; it collapses to an empty
    // rectangle at its min corner.
    if (clipped.maxX < clipped.minX)
        clipped.maxX = clipped.minX;
    if (clipped.maxY < clipped.minY)
        clipped.maxY = clipped.minY;
    return clipped;
}

MultipassCompositor::MultipassCompositor(const CompositorSetup& setup) : pool_(setup.pool)
{}

MultipassCompositor::~MultipassCompositor()
{
    for (CompositorPass* pass : passes_)
        destroyObject(pass);
    passes_.release();
}

int32_t MultipassCompositor::poolThreads() const
{
    // No pool, or a pool reporting fewer than one thread, counts as 1, which matches the single
    // threadIndex 0 used by the loop without a pool.
    if (!pool_ || pool_->threadCount() < 1)
        return 1;
    return static_cast<int32_t>(pool_->threadCount());
}

void MultipassCompositor::appendPass(CompositorPass* pass)
{
    if (!pass)
        return;
    pass->numThreads = poolThreads();
    passes_.append(pass);
}

void MultipassCompositor::setSurfaceSize(int32_t width, int32_t height, int32_t maxTileWidth, int32_t maxTileHeight)
{
    for (CompositorPass* pass : passes_)
        pass->onSurfaceResized(width, height, maxTileWidth, maxTileHeight);
}

void MultipassCompositor::composeTiles(const ImageView<ColorRGBA8>& output, const IntRect* tiles, size_t tileCount,
                                       const Mipmap<ColorRGBA8>& diffuse, const Mipmap<ColorRGBA8>& material,
                                       const Mipmap<ColorL16>& depth)
{
    // The count is later cast to int32_t for the task count, so anything above INT32_MAX is
    // refused rather than wrapped.
    if (!tiles || tileCount == 0 || tileCount > 0x7FFFFFFFu)
        return;
    const TileBuffers buffers{output, diffuse, material, depth, nullptr, nullptr};
    // Every task reads the same buffers and tiles by reference, and each writes only its own tile
    // of the output.
    auto task = [&](int32_t taskIndex, int32_t threadIndex) {
        // Passes only ever see the part of a tile inside the output.
        const IntRect tile = clipTile(tiles[taskIndex], output.width, output.height);
        if (tile.isEmpty() || !output.pixels)
            return;
        for (CompositorPass* pass : passes_)
            if (pass->enabled)
                pass->renderTile(threadIndex, tile, buffers);
    };
    if (pool_)
        pool_->runParallel(task, static_cast<int32_t>(tileCount));
    else
        for (int32_t i = 0; i < static_cast<int32_t>(tileCount); ++i)
            task(i, 0);
}

} // namespace plugkit
