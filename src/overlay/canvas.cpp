#include "overlay/canvas.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>

namespace overlay {

QColor parse_color(const QString& name) {
    if (name.size() == 9 && name.startsWith(u'#')) {
        bool ok = false;
        const uint rgba = name.mid(1).toUInt(&ok, 16);
        if (ok)
            return QColor(int(rgba >> 24), int(rgba >> 16) & 0xff, int(rgba >> 8) & 0xff,
                          int(rgba & 0xff));
    }
    return QColor::fromString(name);
}

QFont qfont(const Font& font) {
    QFont f(font.family);
    f.setPointSize(font.points);
    f.setWeight(font.bold ? QFont::Bold : QFont::Normal);
    return f;
}

TextBox text_box(const CanvasItem& item) {
    const QFontMetrics fm(qfont(item.font));
    const int w = fm.horizontalAdvance(item.text);
    const int h = fm.ascent() + fm.descent();
    // Centre anchor: half the box to each side, halves rounded down as integers.
    return {QRect(item.at.x() - w / 2, item.at.y() - h / 2, w, h), fm.ascent()};
}

namespace {

bool same_shape(const CanvasItem& a, const CanvasItem& b) {
    return a.kind == ItemKind::text && b.kind == ItemKind::text && a.text == b.text &&
           a.font == b.font;
}

// A ring of copies of radius r: every offset of the square [-r, r]² but the centre, each once.
bool is_ring(const std::vector<CanvasItem>& items, std::size_t first, std::size_t count,
             QPoint centre, int& radius) {
    const int side = int(std::lround(std::sqrt(double(count + 1))));
    if (side < 3 || side % 2 == 0 || std::size_t(side) * side != count + 1) return false;
    const int r = side / 2;
    std::vector<bool> seen(std::size_t(side) * side, false);
    for (std::size_t i = first; i < first + count; ++i) {
        const QPoint d = items[i].at - centre;
        if (std::abs(d.x()) > r || std::abs(d.y()) > r || d.isNull()) return false;
        const std::size_t slot = std::size_t(d.x() + r) * side + std::size_t(d.y() + r);
        if (seen[slot]) return false;
        seen[slot] = true;
    }
    radius = r;
    return true;
}

// Number of items from `first` that form outlined text (ring, then the centre copy), or 0.
std::size_t outlined_group(const std::vector<CanvasItem>& items, std::size_t first, int& radius) {
    const CanvasItem& head = items[first];
    if (head.kind != ItemKind::text) return 0;
    std::size_t run = 1;
    while (first + run < items.size() && same_shape(items[first + run], head) &&
           items[first + run].fill == head.fill)
        ++run;
    // The centre copy either has its own colour (it ends the run) or shares the ring's.
    for (std::size_t ring : {run, run - 1}) {
        const std::size_t centre = first + ring;
        if (ring < 8 || centre >= items.size() || !same_shape(items[centre], head)) continue;
        if (is_ring(items, first, ring, items[centre].at, radius)) return ring + 1;
    }
    return 0;
}

// -ln(1 - a/255) in 1/4096ths: coverages multiply as (1 - a), so their logarithms add up in
// a box sum. A full coverage gets a value large enough to saturate any sum on its own.
constexpr int log_scale = 4096;
constexpr std::uint32_t full_cover = 32768;

const std::array<std::uint32_t, 256>& log_table() {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (int a = 0; a < 255; ++a)
            t[a] = std::uint32_t(std::lround(-std::log(1.0 - a / 255.0) * log_scale));
        t[255] = full_cover;
        return t;
    }();
    return table;
}

const std::array<std::uint8_t, full_cover + 1>& alpha_table() {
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

void paint_literal(QImage& image, const CanvasItem& item) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = parse_color(item.fill);
    if (item.kind == ItemKind::oval) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(item.box));
        return;
    }
    const TextBox tb = text_box(item);
    p.setFont(qfont(item.font));
    p.setPen(color);
    p.drawText(QPoint(tb.box.left(), tb.box.top() + tb.ascent), item.text);
}

// The inclusive box of the non-empty pixels in the top-left w x h of a premultiplied image;
// right and bottom are -1 when there are none.
void ink_bounds(const QImage& image, int w, int h, int& left, int& top, int& right, int& bottom) {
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
    std::array<std::uint32_t, 256> ring_of{};
    for (std::uint32_t a = 0; a < 256; ++a) ring_of[a] = byte_mul(ring_px, a);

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
            std::uint32_t px = dst[x];
            // Most pixels are either untouched, wholly ring or wholly digit.
            if (ra == 255)
                px = ring_px;
            else if (ra != 0)
                px = ring_of[ra] + (px ? byte_mul(px, 255 - ra) : 0);
            if (paint_centre && a != 0) px = a == 255 ? centre_px : blend(centre_px, a, px);
            dst[x] = px;
        }
    }
}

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

// A second glyph reaching into the same pixel: coverages join as the raster engine blends
// one glyph over another, and the ring's logarithms add.
inline std::uint32_t join_cover(std::uint32_t a, std::uint32_t b) {
    return a + ((b * (255 - a) + 127) / 255);
}

inline std::uint32_t outlined_pixel(std::uint32_t ra, std::uint32_t a, std::uint32_t dst,
                                    const std::array<std::uint32_t, 256>& ring_of,
                                    std::uint32_t ring_px, std::uint32_t centre_px,
                                    bool centre_on) {
    std::uint32_t px = dst;
    if (ra == 255)
        px = ring_px;
    else if (ra != 0)
        px = ring_of[ra] + (px ? byte_mul(px, 255 - ra) : 0);
    if (centre_on && a != 0) px = a == 255 ? centre_px : blend(centre_px, a, px);
    return px;
}

}  // namespace

struct GlyphTiles {
    Font font;
    int reach = -1;
    qreal dpr = 0;
    std::map<std::tuple<quint32, int, int>, GlyphTile> tiles;
};

namespace {

constexpr qreal outlined_glyphs_from_pixels = 68;

// Subpixel offsets are kept to 1/64 of a pixel, the text engine's own unit.
constexpr int subpixel = 64;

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
                bool centre_on, const std::array<std::uint32_t, 256>& ring_of) {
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

// Outlined text from the outlined tiles of its glyphs, each tile made once per font, ring
// and subpixel offset. Returns false where the text cannot be laid out glyph by glyph.
bool paint_outlined_glyphs(QImage& image, const CanvasItem& ring_item, const CanvasItem& centre,
                           int radius, bool paint_ring, bool paint_centre, PaintScratch& scratch) {
    const qreal dpr = image.devicePixelRatio();
    // Below 64 pixels the raster engine draws text from its own glyph cache, placed by its
    // own rules; those sizes are cheap to draw whole. A little margin keeps clear of the edge.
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
    std::array<std::uint32_t, 256> ring_of{};
    for (std::uint32_t a = 0; a < 256; ++a) ring_of[a] = byte_mul(ring_px, a);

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
            // Where the rings of neighbouring glyphs meet.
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

}  // namespace

void paint_items(QImage& image, const std::vector<CanvasItem>& items, const QColor& key,
                 PaintScratch* scratch) {
    PaintScratch local;
    PaintScratch& work = scratch ? *scratch : local;
    const auto is_key = [&](const CanvasItem& item) { return parse_color(item.fill) == key; };
    for (std::size_t i = 0; i < items.size();) {
        int radius = 0;
        const std::size_t group = outlined_group(items, i, radius);
        if (group != 0) {
            const CanvasItem& ring = items[i];
            const CanvasItem& centre = items[i + group - 1];
            const bool ring_on = !is_key(ring), centre_on = !is_key(centre);
            if ((ring_on || centre_on) &&
                !paint_outlined_glyphs(image, ring, centre, radius, ring_on, centre_on, work))
                paint_outlined(image, ring, centre, radius, ring_on, centre_on, work);
            i += group;
            continue;
        }
        if (!is_key(items[i])) paint_literal(image, items[i]);
        ++i;
    }
}

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::changed() {
    dirty_ = true;
    update();
}

void Canvas::delete_all() {
    if (items_.empty()) return;
    items_.clear();
    changed();
}

void Canvas::create_text(QPoint at, const QString& text, const Font& font, const QString& fill,
                         const QStringList& tags) {
    CanvasItem item;
    item.kind = ItemKind::text;
    item.at = at;
    item.text = text;
    item.font = font;
    item.fill = fill;
    item.tags = tags;
    items_.push_back(std::move(item));
    changed();
}

void Canvas::create_oval(QRect box, const QString& fill) {
    CanvasItem item;
    item.kind = ItemKind::oval;
    item.box = box;
    item.fill = fill;
    items_.push_back(std::move(item));
    changed();
}

void Canvas::set_requested_size(QSize size) {
    if (size == requested_) return;
    requested_ = size;
    updateGeometry();
    changed();
}

void Canvas::set_key_color(const QColor& key) {
    key_ = key;
    changed();
}

const QImage& Canvas::frame() {
    const qreal dpr = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * dpr).toSize();
    auto fits = [&](const Painted& p) {
        return p.image.size() == device && p.image.devicePixelRatio() == dpr && p.key == key_ &&
               p.items == items_;
    };
    if (!dirty_ && !painted_.empty() && painted_.front().image.size() == device &&
        painted_.front().image.devicePixelRatio() == dpr)
        return painted_.front().image;
    // The same drawing again (a flash step, an unchanged redraw) shows the pixels it had.
    auto hit = std::find_if(painted_.begin(), painted_.end(), fits);
    if (hit != painted_.end()) {
        std::rotate(painted_.begin(), hit, hit + 1);
    } else {
        Painted fresh;
        if (painted_.size() >= kept_frames) {
            fresh.image = std::move(painted_.back().image);
            painted_.pop_back();
        }
        if (fresh.image.size() != device)
            fresh.image = QImage(device, QImage::Format_ARGB32_Premultiplied);
        fresh.image.setDevicePixelRatio(dpr);
        fresh.image.fill(Qt::transparent);
        paint_items(fresh.image, items_, key_, &scratch_);
        fresh.items = items_;
        fresh.key = key_;
        painted_.insert(painted_.begin(), std::move(fresh));
    }
    dirty_ = false;
    return painted_.front().image;
}

QRegion Canvas::painted_region() {
    const QImage& img = frame();
    if (img.isNull()) return {};
    // Half-covered edge pixels count as painted, so the outline's soft edge stays whole.
    QImage mask = img.convertToFormat(QImage::Format_Alpha8);
    QImage bits(mask.size(), QImage::Format_MonoLSB);
    // Index 1 is black, the colour that a bitmap counts as set.
    bits.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    bits.fill(0);
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* a = mask.constScanLine(y);
        uchar* b = bits.scanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            if (a[x] >= 0x80) b[x >> 3] |= uchar(1u << (x & 7));
    }
    QRegion region(QBitmap::fromImage(bits));
    if (img.devicePixelRatio() != 1.0) {
        QTransform t;
        t.scale(1.0 / img.devicePixelRatio(), 1.0 / img.devicePixelRatio());
        region = t.map(region);
    }
    return region;
}

void Canvas::set_opacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void Canvas::paintEvent(QPaintEvent* event) {
    const QImage& img = frame();
    QPainter p(this);
    p.setClipRegion(event->region());
    if (opacity_ < 1.0) {
        // Blended, the frame must land on cleared pixels, never on the last painting's.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(event->rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setOpacity(opacity_);
    } else {
        p.setCompositionMode(QPainter::CompositionMode_Source);
    }
    p.drawImage(QPoint(0, 0), img);
}

}  // namespace overlay
