#pragma once

// Private to the painters, which alone include it: the pixel arithmetic of outlined text.
// Pixels are premultiplied ARGB in 32 bits; coverages are 8-bit alphas.

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace overlay::pixels {

// -ln(1 - a/255) in 1/4096ths: coverages multiply as (1 - a), so their logarithms add up in
// a box sum. A full coverage gets a value large enough to saturate any sum on its own.
inline constexpr int log_scale = 4096;
inline constexpr std::uint32_t full_cover = 32768;

inline const std::array<std::uint32_t, 256>& log_table() {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (int a = 0; a < 255; ++a)
            t[a] = std::uint32_t(std::lround(-std::log(1.0 - a / 255.0) * log_scale));
        t[255] = full_cover;
        return t;
    }();
    return table;
}

// Back from a sum of logarithms (saturated at full_cover) to the alpha it stands for.
inline const std::array<std::uint8_t, full_cover + 1>& alpha_table() {
    static const auto table = [] {
        std::array<std::uint8_t, full_cover + 1> t{};
        for (std::uint32_t s = 0; s <= full_cover; ++s)
            t[s] = std::uint8_t(std::lround(255.0 * (1.0 - std::exp(-double(s) / log_scale))));
        return t;
    }();
    return table;
}

// The raster engine's blend of a premultiplied source with coverage over the destination.
inline std::uint32_t byte_mul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

inline std::uint32_t blend(std::uint32_t src, std::uint32_t cover, std::uint32_t dst) {
    if (cover == 0) return dst;
    return byte_mul(src, cover) + byte_mul(dst, 255 - cover);
}

// A second glyph reaching into the same pixel: coverages join as the raster engine blends
// one glyph over another.
inline std::uint32_t join_cover(std::uint32_t a, std::uint32_t b) {
    return a + ((b * (255 - a) + 127) / 255);
}

// The ring's colour at every alpha, so that the ring's soft edge costs one lookup.
using RingShades = std::array<std::uint32_t, 256>;

inline RingShades ring_shades(std::uint32_t ring_px) {
    RingShades shades{};
    for (std::uint32_t a = 0; a < 256; ++a) shades[a] = byte_mul(ring_px, a);
    return shades;
}

// One pixel of outlined text over `dst`: the ring at alpha `ra` (the copy itself left out),
// then the copy at coverage `a` on top of it when the copy is painted.
inline std::uint32_t outlined_pixel(std::uint32_t ra, std::uint32_t a, std::uint32_t dst,
                                    const RingShades& ring_of, std::uint32_t ring_px,
                                    std::uint32_t centre_px, bool centre_on) {
    std::uint32_t px = dst;
    // Most pixels are either untouched, wholly ring or wholly digit.
    if (ra == 255)
        px = ring_px;
    else if (ra != 0)
        px = ring_of[ra] + (px ? byte_mul(px, 255 - ra) : 0);
    if (centre_on && a != 0) px = a == 255 ? centre_px : blend(centre_px, a, px);
    return px;
}

// The inclusive box of the non-empty pixels in the top-left w x h of a premultiplied image;
// right and bottom are -1 when there are none.
inline void ink_bounds(const QImage& image, int w, int h, int& left, int& top, int& right,
                       int& bottom) {
    left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        int first = 0;
        while (first < w && row[first] == 0) ++first;
        if (first == w) continue;
        int last = w - 1;
        while (row[last] == 0) --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
}

}  // namespace overlay::pixels
