#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "overlay/painters_p.h"
#include "overlay/pixels_p.h"

namespace overlay {

using namespace pixels;

namespace {

// Below 64 pixels the raster engine draws text from its own glyph cache, placed by its own
// rules; those sizes are cheap to draw whole. A little margin keeps clear of the edge.
constexpr qreal outlined_glyphs_from_pixels = 68;

// Subpixel offsets are kept to 1/64 of a pixel, the text engine's own unit.
constexpr int subpixel = 64;

// One glyph at one subpixel offset, outlined: its own coverage, the ring that its copies
// make, and both painted over nothing in the colours last asked for. Coordinates are the
// tile's, whose top-left corner lies (left, top) from the glyph's whole-pixel pen position.
struct GlyphTile {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> cover;
    std::vector<std::uint8_t> ring;   // the ring's alpha, the copy itself left out
    std::vector<std::uint16_t> logs;  // the ring's sum of logarithms, saturated, for overlaps
    std::vector<std::uint32_t> pixels;
    std::uint32_t ring_px = 0, centre_px = 0;
    bool ring_on = false, centre_on = false, painted = false;
};

void build_tile(GlyphTile& t, const QRawFont& raw, quint32 glyph, QPointF frac, int reach,
                qreal dpr) {
    // The font's bounds of a glyph are not always its ink's, so the glyph is drawn with a
    // margin, wider until no ink touches the edge, and the tile then fits the ink.
    const QRectF bounds = raw.boundingRect(glyph).translated(frac);
    QImage img;
    int il = 0, it = 0, x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    for (int margin = 4 + int(bounds.height() / 8);; margin *= 2) {
        il = int(std::floor(bounds.left())) - margin;
        it = int(std::floor(bounds.top())) - margin;
        const int iw = int(std::ceil(bounds.right())) + margin - il;
        const int ih = int(std::ceil(bounds.bottom())) + margin - it;
        img = QImage(iw, ih, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(0);
        {
            QPainter p(&img);
            p.setPen(Qt::white);
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes({glyph});
            run.setPositions({frac - QPointF(il, it)});
            p.drawGlyphRun(QPointF(0, 0), run);
        }
        ink_bounds(img, iw, ih, x0, y0, x1, y1);
        const bool touches = x1 >= 0 && (x0 == 0 || y0 == 0 || x1 == iw - 1 || y1 == ih - 1);
        if (!touches || margin > 4096) break;
    }
    if (x1 < 0) x0 = y0 = x1 = y1 = 0;  // no ink at all: one empty pixel
    t.left = il + x0 - reach;
    t.top = it + y0 - reach;
    t.width = x1 - x0 + 1 + 2 * reach;
    t.height = y1 - y0 + 1 + 2 * reach;
    const int w = t.width, h = t.height;
    t.cover.assign(std::size_t(w) * h, 0);
    for (int y = y0; y <= y1; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
        std::uint8_t* c = t.cover.data() + std::size_t(y - y0 + reach) * w + reach;
        for (int x = x0; x <= x1; ++x) c[x - x0] = std::uint8_t(row[x] >> 24);
    }

    // Box sums of the logarithms over the ring's square, across then down.
    const auto& lg = log_table();
    const auto& at = alpha_table();
    std::vector<std::uint32_t> across(std::size_t(w) * h, 0);
    std::vector<std::uint32_t> logs(std::size_t(w) + 1);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* c = t.cover.data() + std::size_t(y) * w;
        logs[0] = 0;
        for (int x = 0; x < w; ++x) logs[x + 1] = logs[x] + lg[c[x]];
        std::uint32_t* out = across.data() + std::size_t(y) * w;
        // The square clipped at the tile's two ends, whole in between.
        const int lead = std::min(w, reach), tail = std::max(lead, w - reach - 1);
        for (int x = 0; x < lead; ++x) out[x] = logs[std::min(w, x + reach + 1)];
        for (int x = lead; x < tail; ++x) out[x] = logs[x + reach + 1] - logs[x - reach];
        for (int x = tail; x < w; ++x)
            out[x] = logs[std::min(w, x + reach + 1)] - logs[std::max(0, x - reach)];
    }
    t.ring.assign(std::size_t(w) * h, 0);
    t.logs.assign(std::size_t(w) * h, 0);
    std::vector<std::uint32_t> column(std::size_t(w), 0);
    // Running sums down each column: add the row entering the square, drop the one leaving.
    for (int y = -reach; y < h + reach; ++y) {
        const int enter = y + reach, leave = y - reach - 1;
        if (enter < h) {
            const std::uint32_t* in = across.data() + std::size_t(enter) * w;
            for (int x = 0; x < w; ++x) column[x] += in[x];
        }
        if (leave >= 0) {
            const std::uint32_t* out = across.data() + std::size_t(leave) * w;
            for (int x = 0; x < w; ++x) column[x] -= out[x];
        }
        if (y < 0 || y >= h) continue;
        const std::size_t base = std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t sum = column[x];
            t.logs[base + x] = std::uint16_t(std::min<std::uint32_t>(sum, 0xffff));
            t.ring[base + x] = at[std::min(sum - lg[t.cover[base + x]], full_cover)];
        }
    }
    t.painted = false;
}

void paint_tile(GlyphTile& t, std::uint32_t ring_px, std::uint32_t centre_px, bool ring_on,
                bool centre_on, const RingShades& ring_of) {
    if (t.painted && t.ring_px == ring_px && t.centre_px == centre_px && t.ring_on == ring_on &&
        t.centre_on == centre_on)
        return;
    t.pixels.resize(t.cover.size());
    for (std::size_t i = 0; i < t.cover.size(); ++i)
        t.pixels[i] = outlined_pixel(ring_on ? t.ring[i] : 0, t.cover[i], 0, ring_of, ring_px,
                                     centre_px, centre_on);
    t.ring_px = ring_px;
    t.centre_px = centre_px;
    t.ring_on = ring_on;
    t.centre_on = centre_on;
    t.painted = true;
}

}  // namespace

// The tiles of the last font drawn, for one ring and one device pixel ratio.
struct GlyphTiles {
    Font font;
    int reach = -1;
    qreal dpr = 0;
    std::map<std::tuple<quint32, int, int>, GlyphTile> tiles;
};

// Outlined text from the outlined tiles of its glyphs, each tile made once per font, ring
// and subpixel offset. Returns false where the text cannot be laid out glyph by glyph.
bool paint_outlined_glyphs(QImage& image, const CanvasItem& ring_item, const CanvasItem& centre,
                           int radius, bool paint_ring, bool paint_centre, PaintScratch& scratch) {
    const qreal dpr = image.devicePixelRatio();
    const qreal pixels = centre.font.points * image.logicalDpiY() / 72.0;
    if (dpr != 1.0 || pixels < outlined_glyphs_from_pixels) return false;
    const int reach = paint_ring ? radius : 0;
    if (!scratch.glyphs) scratch.glyphs = std::make_shared<GlyphTiles>();
    GlyphTiles& cache = *scratch.glyphs;
    if (!(cache.font == centre.font) || cache.reach != reach || cache.dpr != dpr) {
        cache.tiles.clear();
        cache.font = centre.font;
        cache.reach = reach;
        cache.dpr = dpr;
    }

    // The glyphs where drawing the text at its baseline would put them.
    QTextLayout layout(centre.text, qfont(centre.font), &image);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return false;
    }
    line.setLeadingIncluded(false);
    layout.endLayout();
    const TextBox tb = text_box(centre);
    const QPointF pen(tb.box.left(), tb.box.top() + tb.ascent - line.ascent());

    const std::uint32_t ring_px = qPremultiply(parse_color(ring_item.fill).rgba());
    const std::uint32_t centre_px = qPremultiply(parse_color(centre.fill).rgba());
    const RingShades ring_of = ring_shades(ring_px);

    struct Placed {
        GlyphTile* tile;
        int x, y;  // the tile's top-left corner in the image
    };
    std::vector<Placed> placed;
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QPointF at = pen + positions[i];
            const int fx = int(std::lround(at.x() * subpixel)),
                      fy = int(std::lround(at.y() * subpixel));
            const int wx = fx >= 0 ? fx / subpixel : -((-fx + subpixel - 1) / subpixel);
            const int wy = fy >= 0 ? fy / subpixel : -((-fy + subpixel - 1) / subpixel);
            const int sx = fx - wx * subpixel, sy = fy - wy * subpixel;
            auto [it, fresh] = cache.tiles.try_emplace({glyphs[i], sx, sy});
            if (fresh)
                build_tile(it->second, raw, glyphs[i],
                           QPointF(qreal(sx) / subpixel, qreal(sy) / subpixel), reach, dpr);
            paint_tile(it->second, ring_px, centre_px, paint_ring, paint_centre, ring_of);
            placed.push_back({&it->second, wx + it->second.left, wy + it->second.top});
        }
    }

    const int w = image.width(), h = image.height();
    std::vector<const Placed*> active;
    std::vector<int> cuts;
    for (int y = 0; y < h; ++y) {
        active.clear();
        cuts.clear();
        for (const Placed& p : placed) {
            if (y < p.y || y >= p.y + p.tile->height) continue;
            const int x0 = std::max(0, p.x), x1 = std::min(w, p.x + p.tile->width);
            if (x0 >= x1) continue;
            active.push_back(&p);
            cuts.push_back(x0);
            cuts.push_back(x1);
        }
        if (active.empty()) continue;
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            const int a = cuts[k], b = cuts[k + 1];
            const Placed* only = nullptr;
            int count = 0;
            for (const Placed* p : active)
                if (p->x <= a && p->x + p->tile->width >= b) {
                    only = p;
                    ++count;
                }
            if (count == 0) continue;
            if (count == 1) {
                const GlyphTile& t = *only->tile;
                const std::size_t base = std::size_t(y - only->y) * t.width + (a - only->x);
                std::uint32_t painted = 0;
                for (int x = a; x < b; ++x) painted |= dst[x];
                if (painted == 0) {
                    std::memcpy(dst + a, t.pixels.data() + base, sizeof(*dst) * (b - a));
                    continue;
                }
                for (int x = a; x < b; ++x)
                    dst[x] =
                        outlined_pixel(paint_ring ? t.ring[base + x - a] : 0, t.cover[base + x - a],
                                       dst[x], ring_of, ring_px, centre_px, paint_centre);
                continue;
            }
            // Where the rings of neighbouring glyphs meet: the coverages join, the ring's
            // logarithms add.
            const auto& lg = log_table();
            const auto& at = alpha_table();
            for (int x = a; x < b; ++x) {
                std::uint32_t cover = 0, ring = 0;
                for (const Placed* p : active) {
                    if (x < p->x || x >= p->x + p->tile->width) continue;
                    const std::size_t i = std::size_t(y - p->y) * p->tile->width + (x - p->x);
                    const std::uint32_t c = p->tile->cover[i];
                    cover = join_cover(cover, c);
                    ring += p->tile->logs[i] - std::min<std::uint32_t>(p->tile->logs[i], lg[c]);
                }
                const std::uint32_t ra = paint_ring ? at[std::min(ring, full_cover)] : 0;
                dst[x] =
                    outlined_pixel(ra, cover, dst[x], ring_of, ring_px, centre_px, paint_centre);
            }
        }
    }
    return true;
}

}  // namespace overlay
