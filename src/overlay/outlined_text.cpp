#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "overlay/painters_p.h"
#include "overlay/pixels_p.h"

namespace overlay {

using namespace pixels;

// Ring and centre copy from one rasterisation: the ring's alpha at a pixel is
// 1 - Π(1 - a) over the copies covering it, a box sum of logarithms, separable and
// independent of the radius in cost.
void paint_outlined(QImage& image, const CanvasItem& ring_item, const CanvasItem& centre,
                    int radius, bool paint_ring, bool paint_centre, PaintScratch& scratch) {
    // Text drawn from the raster engine's glyph cache blends its own way over opaque pixels
    // (gamma-corrected, for some fonts), so the copy on top is left to the raster engine.
    if (paint_centre) {
        if (paint_ring) paint_outlined(image, ring_item, centre, radius, true, false, scratch);
        paint_literal(image, centre);
        return;
    }
    const qreal dpr = image.devicePixelRatio();
    const int step = std::max(1, int(std::lround(dpr)));
    const int reach = paint_ring ? radius * step : 0;
    const int w = image.width(), h = image.height();
    const int bw = w + 2 * reach, bh = h + 2 * reach;

    // The coverage of one copy, with room for the copies that reach in from outside the
    // frame. The raster engine is fastest on premultiplied ARGB; the alpha is the coverage.
    QImage& cover = scratch.cover;
    if (cover.width() < bw || cover.height() < bh || cover.width() > 2 * bw ||
        cover.height() > 2 * bh)
        cover = QImage(bw, bh, QImage::Format_ARGB32_Premultiplied);
    cover.fill(0);
    cover.setDevicePixelRatio(dpr);
    {
        QPainter p(&cover);
        p.translate(reach / dpr, reach / dpr);
        const TextBox tb = text_box(centre);
        p.setFont(qfont(centre.font));
        p.setPen(Qt::white);
        p.drawText(QPoint(tb.box.left(), tb.box.top() + tb.ascent), centre.text);
    }

    // The ink's rows and columns in buffer coordinates; nothing outside them is touched.
    int left = 0, top = 0, right = 0, bottom = 0;
    ink_bounds(cover, bw, bh, left, top, right, bottom);
    if (bottom < 0) return;

    const auto& lg = log_table();
    const auto& at = alpha_table();
    const std::uint32_t ring_px = qPremultiply(parse_color(ring_item.fill).rgba());
    const std::uint32_t centre_px = qPremultiply(parse_color(centre.fill).rgba());
    const RingShades ring_of = ring_shades(ring_px);

    // Output pixels that the ring or the copy can reach.
    const int x0 = std::max(0, left - 2 * reach), x1 = std::min(w - 1, right);
    const int y0 = std::max(0, top - 2 * reach), y1 = std::min(h - 1, bottom);
    const int span = x1 - x0 + 1;
    if (span <= 0 || y1 < y0) return;

    // Horizontal box sums of the logarithms for each buffer row, then summed down each
    // column with the same stride, as prefixes. Unsigned wrap-around keeps every
    // difference of two prefixes exact.
    std::vector<std::uint32_t>& sums = scratch.sums;
    if (paint_ring) {
        sums.assign(std::size_t(bh + step) * span, 0);  // the first `step` rows stay zero
        std::vector<std::uint32_t>& logs = scratch.prefix;
        logs.assign(std::size_t(bw) + 1, 0);
        const int i0 = std::max(0, x0 - step), i1 = std::min(bw - 1, x1 + 2 * reach);
        for (int y = top; y <= bottom + 2 * reach && y < bh; ++y) {
            std::uint32_t* row = sums.data() + std::size_t(y + step) * span;
            std::memcpy(row, row - std::size_t(step) * span, sizeof(*row) * span);
            if (y > bottom) continue;
            const auto* c = reinterpret_cast<const std::uint32_t*>(cover.constScanLine(y));
            if (step == 1) {
                for (int i = i0; i <= i1; ++i) logs[i] = lg[c[i] >> 24];
                logs[i1 + 1] = 0;
                std::uint32_t sum = 0;
                for (int i = x0; i <= std::min(x0 + 2 * reach, i1); ++i) sum += logs[i];
                for (int x = x0; x <= x1; ++x) {
                    row[x - x0] += sum;
                    const int next = x + 2 * reach + 1;
                    sum += (next <= i1 ? logs[next] : 0) - logs[x];
                }
            } else {
                // logs[i + 1]: the sum over c[i], c[i - step], c[i - 2 step], ...
                for (int i = i0; i <= i1; ++i)
                    logs[i + 1] = lg[c[i] >> 24] + (i - step >= i0 ? logs[i + 1 - step] : 0);
                for (int x = x0; x <= x1; ++x) {
                    const int hi = std::min(x + 2 * reach, i1), lo = x - step;
                    row[x - x0] += logs[hi + 1] - (lo >= i0 ? logs[lo + 1] : 0);
                }
            }
        }
    }

    for (int y = y0; y <= y1; ++y) {
        auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(y)) + x0;
        const auto* c =
            reinterpret_cast<const std::uint32_t*>(cover.constScanLine(y + reach)) + x0 + reach;
        if (!paint_ring) {
            for (int x = 0; x < span; ++x) dst[x] = blend(centre_px, c[x] >> 24, dst[x]);
            continue;
        }
        const std::uint32_t* below = sums.data() + std::size_t(y + 2 * reach + step) * span;
        const std::uint32_t* above = sums.data() + std::size_t(y) * span;
        for (int x = 0; x < span; ++x) {
            const std::uint32_t a = c[x] >> 24;
            const std::uint32_t ra = at[std::min(below[x] - above[x] - lg[a], full_cover)];
            dst[x] = outlined_pixel(ra, a, dst[x], ring_of, ring_px, centre_px, paint_centre);
        }
    }
}

}  // namespace overlay
