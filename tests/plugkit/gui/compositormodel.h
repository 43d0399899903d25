/*
 * Computes the expected colour of each compositor output pixel from diffuse, material and depth
 * mipmaps, to compare with the real compositor. Model holds the maps through MapsRef, together
 * with the lighting parameters. pixel calls accumulate, which derives a Sobel normal from level-0
 * depth and adds each enabled pass in float before converting to bytes. The passes are a
 * depth-based ambient term, shadow, directional, specular, sky reflection and a blur of the
 * diffuse mips. closeToModel then compares a result with one unit of tolerance per colour channel.
 */
#pragma once
// The PBR compositor's independent model, for the compositor's tests and the
// editor's frame tests: every lighting pass straight from its formulas, in
// float, over the editor's three maps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "plugkit/graphics/color.h"
#include "plugkit/graphics/mipmap.h"

namespace compositortest {

using namespace plugkit;

// The three maps the compositor reads: from anything that holds them as
// diffuse, material and depth, or given one by one.
struct MapsRef {
    // Accepts any type whose diffuse, material and depth members bind to these references. The
    // maps are only referenced, so they must outlive the MapsRef and the Model holding it.
    template <class Maps>
    MapsRef(const Maps& maps) : diffuse(maps.diffuse), material(maps.material), depth(maps.depth)
    {}
    MapsRef(const Mipmap<ColorRGBA8>& diffuse, const Mipmap<ColorRGBA8>& material, const Mipmap<ColorL16>& depth)
        : diffuse(diffuse), material(material), depth(depth)
    {}
    const Mipmap<ColorRGBA8>& diffuse;
    const Mipmap<ColorRGBA8>& material;
    const Mipmap<ColorL16>& depth;
};

// The independent model: every pass straight from its formulas, in float, with
// exact square roots and the library's exp, log and pow.

struct Model {
    MapsRef m;
    float ambient = 0.08125f;
    float shadowColour[3] = {0.325f, 0.325f, 0.325f};
    float dirDirection[3] = {0.0f, 0.9950372f, 0.09950372f};
    float dirColour[3] = {0.481f, 0.481f, 0.481f};
    float specDirection[3] = {0.0f, 0.9950372f, 0.09950372f};
    float specColour[3] = {0.26f, 0.26f, 0.26f};
    float skyAmount = 0.52f;
    const Mipmap<ColorRGBA8>* sky = nullptr;
    // accumulate reads entries 1 to 6, one per pass. Setting an entry false drops that pass's term
    // from the sum.
    bool on[8] = {true, true, true, true, true, true, true, true};

    // Reads level-0 depth with coordinates clamped to the edge, so the 3×3 neighbourhoods below
    // repeat border pixels.
    float d(int32_t x, int32_t y) const
    {
        const OwnedImage<ColorL16>& img = m.depth.level(0);
        x = std::clamp(x, 0, img.width - 1);
        y = std::clamp(y, 0, img.height - 1);
        return float(img.row(y)[x].l);
    }

    // Samples level-0 coordinates on a coarser level. The level is clamped to those present, and
    // coordinates are scaled by 2^-k and shifted half a texel. Example: x = 10.5 on level 1 gives
    // px = 4.75, blending texels 4 and 5 with weight 0.75 on texel 5. Clamping to width − 1.001
    // keeps ix + 1 inside, and a one-pixel-wide level reads its only texel.
    template <class T, class Get>
    static float bilinear(const Mipmap<T>& map, int32_t level, float x, float y, Get get)
    {
        const int32_t k = std::clamp(level, 0, map.levelCount() - 1);
        const OwnedImage<T>& img = map.level(k);
        const float scale = std::ldexp(1.0f, -k);
        float px = x * scale - 0.5f, py = y * scale - 0.5f;
        px = std::max(0.0f, std::min(px, float(img.width) - 1.001f));
        py = std::max(0.0f, std::min(py, float(img.height) - 1.001f));
        const int32_t ix = int32_t(px), iy = int32_t(py);
        const int32_t ix1 = std::min(ix + 1, img.width - 1), iy1 = std::min(iy + 1, img.height - 1);
        const float fx = px - float(ix), fy = py - float(iy);
        const float top = get(img.row(iy)[ix]) * (1 - fx) + get(img.row(iy)[ix1]) * fx;
        const float bottom = get(img.row(iy1)[ix]) * (1 - fx) + get(img.row(iy1)[ix1]) * fx;
        return top * (1 - fy) + bottom * fy;
    }

    void normal(int32_t x, int32_t y, float n[3]) const
    {
        // Sobel gradients on raw 16-bit depth: left column minus right, and bottom row minus top,
        // each sum truncated to int. The fixed z component sets how far a slope tilts the normal;
        // flat depth gives (0, 0, 1).
        const int32_t gx = int32_t(d(x - 1, y - 1) + 2 * d(x - 1, y) + d(x - 1, y + 1)) -
                           int32_t(d(x + 1, y - 1) + 2 * d(x + 1, y) + d(x + 1, y + 1));
        const int32_t gy = int32_t(d(x - 1, y + 1) + 2 * d(x, y + 1) + d(x + 1, y + 1)) -
                           int32_t(d(x - 1, y - 1) + 2 * d(x, y - 1) + d(x + 1, y - 1));
        const double len = std::sqrt(double(gx) * gx + double(gy) * gy + 37122.223 * 37122.223);
        n[0] = float(gx / len);
        n[1] = float(gy / len);
        n[2] = float(37122.223 / len);
    }

    void eye(int32_t x, int32_t y, float e[3]) const
    {
        // Points toward a viewer centred over the image, with z = 1 before normalising. x runs
        // from 0.5 at the left edge toward −0.5 at the right, and y from −0.5 at the top.
        const double ex = 0.5 - double(x) / m.diffuse.level(0).width, ey = double(y) / m.diffuse.level(0).height - 0.5;
        const double len = std::sqrt(ex * ex + ey * ey + 1.0);
        e[0] = float(ex / len);
        e[1] = float(ey / len);
        e[2] = float(1.0 / len);
    }

    // The float sums of the passes that are on, before the conversion.
    void accumulate(int32_t x, int32_t y, float acc[4]) const
    {
        const ColorRGBA8 difByte = m.diffuse.level(0).row(y)[x];
        const ColorRGBA8 matByte = m.material.level(0).row(y)[x];
        const float dif[4] = {difByte.r / 255.0f, difByte.g / 255.0f, difByte.b / 255.0f, difByte.a / 255.0f};
        const float mat[4] = {matByte.r / 255.0f, matByte.g / 255.0f, matByte.b / 255.0f, matByte.a / 255.0f};
        float n[3];
        normal(x, y, n);
        for (int32_t c = 0; c < 4; ++c)
            acc[c] = 0;
        if (on[1]) {
            float s = 0;
            for (int32_t k = 1; k <= 4; ++k)
                s += bilinear(m.depth, std::min(k, m.depth.levelCount() - 1), x + 0.5f, y + 0.5f,
                              [](ColorL16 p) { return float(p.l); });
            // Compares depth with the average of levels 1 to 4; levels past the last repeat it.
            // Depth equal to or above the average gives 1, and 23040 below it gives 0. The result
            // scales all four channels, alpha included.
            const float ao = std::clamp((d(x, y) - 0.25f * s + 23040.0f) / 23040.0f, 0.0f, 1.0f);
            for (int32_t c = 0; c < 4; ++c)
                acc[c] += dif[c] * ao * ambient;
        }
        if (on[2]) {
            float sum = 0;
            const int32_t w = m.depth.level(0).width;
            // Looks at ten rows above the pixel, stepping outward. Each step's sample to the right
            // counts 1 and the one to the left 0.7, both falling off as 0.78^(k+1). A sample at
            // most k + 1 above the pixel's depth weighs 1, fading to 0 over a further 15360.
            // Dividing by 1.7 times the sum of all ten falloffs makes an unoccluded pixel exactly
            // 1.
            for (int32_t k = 0; k <= 9; ++k) {
                const int32_t row = std::max(y - 1 - k, 0);
                auto weight = [&](float s) {
                    const float t = d(x, y) + float(k + 1) - s;
                    return t >= 0 ? 1.0f : (t < -15360 ? 0.0f : (t + 15360) / 15360.0f);
                };
                sum += (weight(d(std::min(x + 1 + k, w - 1), row)) + 0.7f * weight(d(std::max(x - 1 - k, 0), row))) *
                       float(std::pow(0.78, k + 1));
            }
            double norm = 0;
            for (int32_t i = 1; i <= 10; ++i)
                norm += std::pow(0.78, i);
            sum = float(sum / (1.7 * norm));
            for (int32_t c = 0; c < 3; ++c)
                acc[c] += dif[c] * shadowColour[c] * sum;
        }
        if (on[3]) {
            // Wrapped half-Lambert term; material red lowers the wrap. v is not clamped, so a
            // light facing away subtracts, and pixel clamps the total at 0. With the flat normal
            // and red 0: dot = 0.0995, so v = (0.5498 − 0.24) / 0.76 ≈ 0.408.
            const float wrap = 0.24f - 0.5f * mat[0];
            const float dot = n[0] * dirDirection[0] + n[1] * dirDirection[1] + n[2] * dirDirection[2];
            const float v = (dot * 0.5f + 0.5f - wrap) / (1 - wrap);
            for (int32_t c = 0; c < 3; ++c)
                acc[c] += dif[c] * dirColour[c] * v;
        }
        if (on[4]) {
            const float v[3] = {-specDirection[0], -specDirection[1], -specDirection[2]};
            const float vn = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
            float e[3];
            eye(x, y, e);
            float s = 0;
            for (int32_t c = 0; c < 3; ++c)
                s += (v[c] - 2 * vn * n[c]) * e[c];
            // The floor keeps pow away from zero and negative bases. The exponent runs from 0.8 at
            // material red 255 to exp(5.5) × 0.8 ≈ 196 at red 0.
            s = std::max(s, 0.001f);
            const double exponent = std::exp((1.0 - matByte.r / 255.0) * 5.5) * 0.8;
            const float power = float(std::pow(double(s), exponent));
            const float f = (1 - 0.5f * mat[1]) * (1 - mat[0]) * 10 * power * mat[2];
            for (int32_t c = 0; c < 3; ++c)
                acc[c] += f * specColour[c] * dif[c];
        }
        if (on[5] && sky) {
            float e[3];
            eye(x, y, e);
            const float i = e[0] * n[0] + e[1] * n[1] + e[2] * n[2];
            const float rx = e[0] - 2 * i * n[0], ry = e[1] - 2 * i * n[1];
            const float sw = float(sky->level(0).width), sh = float(sky->level(0).height);
            // The reflected eye vector's x, mirrored, and its y pick the sky position, mapped onto
            // level-0 texel centres.
            const float sx = (0.5f - 0.5f * rx) * (sw - 1) + 0.5f, sy = (0.5f * ry + 0.5f) * (sh - 1) + 0.5f;
            float o = 0, p = 0;
            for (int32_t k = -1; k <= 1; ++k) {
                o += d(x + k, y - 1) + d(x + k, y + 1) - 2 * d(x + k, y);
                p += d(x - 1, y + k) - 2 * d(x, y + k) + d(x + 1, y + k);
            }
            o /= 256;
            p /= 256;
            // o and p sum second differences of depth, a curvature measure. q is at least 1 and
            // grows with the curvature and with the sky's size.
            const float q = (o * o + p * p) * sw * sh * 1e-5f + 1;
            int32_t exponent;
            const float mantissa = std::frexp(q, &exponent) * 2; // in [1, 2)
            // frexp turns q into a piecewise-linear log2: q = 1 gives level 0, and q = 4 gives
            // exactly 1, half of log2 4. Material red adds up to 6 more levels. The fractional
            // part f blends in the next level.
            const float level = 0.5f * (float(exponent - 1) + mantissa - 1) + matByte.r * 6.0f / 255.0f;
            const int32_t whole = int32_t(level);
            const float f = level - float(whole);
            for (int32_t c = 0; c < 4; ++c) {
                // Reads channel c counting from r, so one lambda serves r, g, b and a.
                auto get = [c](ColorRGBA8 px) { return float((&px.r)[c]); };
                float v = bilinear(*sky, whole, sx, sy, get);
                if (f > 0)
                    v = (1 - f) * v + f * bilinear(*sky, whole + 1, sx, sy, get);
                acc[c] += skyAmount * mat[1] * dif[c] * v / 255;
            }
        }
        if (on[6]) {
            // Adds diffuse levels 1 to 5, sampled at the pixel centre and weighted, to all four
            // channels, without the level-0 diffuse factor.
            const float w[5] = {0.3f, 0.45f, 0.375f, 0.225f, 0.15f};
            for (int32_t c = 0; c < 4; ++c) {
                float sum = 0;
                for (int32_t k = 1; k <= 5; ++k)
                    sum += w[k - 1] / 255.0f *
                           bilinear(m.diffuse, k, x + 0.5f, y + 0.5f, [c](ColorRGBA8 px) { return float((&px.r)[c]); });
                acc[c] += sum;
            }
        }
    }

    ColorRGBA8 pixel(int32_t x, int32_t y) const
    {
        float acc[4];
        accumulate(x, y, acc);
        // Scaling by 255.99 lets 1.0 reach 255, while truncation keeps 0.5 at 127. !(t > 0) also
        // sends NaN to 0. Alpha is always 255.
        auto convert = [](float v) -> uint8_t {
            const float t = v * 255.99f;
            if (!(t > 0))
                return 0;
            return t >= 255 ? 255 : uint8_t(t);
        };
        return ColorRGBA8{convert(acc[0]), convert(acc[1]), convert(acc[2]), 255};
    }
};

// Colour channels within 1 of the model's, alpha 255 as the model has it.
inline bool closeToModel(ColorRGBA8 got, ColorRGBA8 want)
{
    // The byte channels promote to int before subtracting, so a difference can be negative and
    // std::abs applies.
    return std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 && std::abs(got.b - want.b) <= 1 &&
           got.a == want.a;
}

} // namespace compositortest
