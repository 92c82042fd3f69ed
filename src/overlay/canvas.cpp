#include "overlay/canvas.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// Ring and centre copy from one rasterisation: the ring's alpha at a pixel is
// 1 - Π(1 - a) over the copies covering it, a box sum of logarithms, separable and
// independent of the radius in cost.
void paint_outlined(QImage& image, const CanvasItem& ring_item, const CanvasItem& centre,
                    int radius, bool paint_ring, bool paint_centre) {
    const qreal dpr = image.devicePixelRatio();
    const int step = std::max(1, int(std::lround(dpr)));
    const int reach = radius * step;
    const int w = image.width(), h = image.height();
    const int bw = w + 2 * reach, bh = h + 2 * reach;

    QImage cover(bw, bh, QImage::Format_Alpha8);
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

    const auto& lg = log_table();
    const auto& at = alpha_table();
    const std::uint32_t ring_px = qPremultiply(parse_color(ring_item.fill).rgba());
    const std::uint32_t centre_px = qPremultiply(parse_color(centre.fill).rgba());
    const auto line = [&](int y) { return cover.constScanLine(y); };

    // Rows of horizontal box sums, then turned into prefix sums down each column. Unsigned
    // wrap-around keeps every difference of two prefixes exact.
    std::vector<std::uint32_t> sums;
    std::vector<std::uint32_t> prefix(std::size_t(bw) + 1);
    if (paint_ring) {
        sums.assign(std::size_t(bh) * w, 0);
        for (int y = 0; y < bh; ++y) {
            const uchar* c = line(y);
            std::uint32_t* row = sums.data() + std::size_t(y) * w;
            if (y >= step) std::memcpy(row, row - std::size_t(step) * w, sizeof(std::uint32_t) * w);
            if (!std::any_of(c, c + bw, [](uchar v) { return v != 0; })) continue;
            // prefix[i + 1] = Σ lg over c[i], c[i - step], c[i - 2 step], ...
            for (int i = 0; i < bw; ++i)
                prefix[i + 1] = lg[c[i]] + (i >= step ? prefix[i + 1 - step] : 0);
            for (int x = 0; x < w; ++x) {
                const int hi = x + reach + reach;         // buffer index of offset +radius
                const int lo = x + reach - reach - step;  // first index outside the window
                row[x] += prefix[hi + 1] - (lo >= 0 ? prefix[lo + 1] : 0);
            }
        }
    }

    for (int y = 0; y < h; ++y) {
        auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        const uchar* c = line(y + reach) + reach;
        const std::uint32_t* top = nullptr;
        const std::uint32_t* bottom = nullptr;
        if (paint_ring) {
            bottom = sums.data() + std::size_t(y + 2 * reach) * w;
            const int above = y - step;
            top = above >= 0 ? sums.data() + std::size_t(above) * w : nullptr;
        }
        for (int x = 0; x < w; ++x) {
            std::uint32_t px = dst[x];
            if (paint_ring) {
                std::uint32_t s = bottom[x] - (top ? top[x] : 0) - lg[c[x]];
                s = std::min(s, full_cover);
                px = blend(ring_px, at[s], px);
            }
            if (paint_centre) px = blend(centre_px, c[x], px);
            dst[x] = px;
        }
    }
}

}  // namespace

void paint_items(QImage& image, const std::vector<CanvasItem>& items, const QColor& key) {
    const auto is_key = [&](const CanvasItem& item) { return parse_color(item.fill) == key; };
    for (std::size_t i = 0; i < items.size();) {
        int radius = 0;
        const std::size_t group = outlined_group(items, i, radius);
        if (group != 0) {
            const CanvasItem& ring = items[i];
            const CanvasItem& centre = items[i + group - 1];
            const bool ring_on = !is_key(ring), centre_on = !is_key(centre);
            if (ring_on || centre_on)
                paint_outlined(image, ring, centre, radius, ring_on, centre_on);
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
    if (!dirty_ && frame_.size() == device && frame_.devicePixelRatio() == dpr) return frame_;
    if (frame_.size() != device || frame_.isNull())
        frame_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
    frame_.setDevicePixelRatio(dpr);
    frame_.fill(Qt::transparent);
    paint_items(frame_, items_, key_);
    dirty_ = false;
    return frame_;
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

void Canvas::paintEvent(QPaintEvent* event) {
    const QImage& img = frame();
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setClipRegion(event->region());
    p.drawImage(QPoint(0, 0), img);
}

}  // namespace overlay
