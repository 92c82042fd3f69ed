/*
 * Keeps a list of text and oval items and turns it into a premultiplied ARGB frame, from which it
 * derives two regions: where the painting shows and where the pointer is taken. Setters that alter
 * the frame's pixels or its pointer area mark it dirty and schedule a repaint, so rendering waits
 * until frame() is called from paintEvent or a region query. frame() keeps a short list of recent
 * drawings and moves the current one to its front, and the region methods and paintEvent rely on
 * that. The helpers work on byte masks of one entry per device pixel and convert to widget
 * coordinates last.
 */
#include "overlay/canvas.h"

#include <QBitmap>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "overlay/paint.h"
#include "platform/hit_test.h"

namespace overlay {

namespace {

// One byte per pixel of `image` (premultiplied ARGB): 1 where its alpha is at least `least`.
std::vector<std::uint8_t> alpha_at_least(const QImage& image, int least) {
    const int w = image.width(), h = image.height();
    std::vector<std::uint8_t> on(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        // Rows are fetched one at a time since an image's scan lines may be padded, while the mask
        // is packed with no gaps.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* row = on.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) row[x] = qAlpha(line[x]) >= least ? 1 : 0;
    }
    return on;
}

// Grows the set pixels of `on` (w by h) by `by` pixels each way, to a square around each: a
// sliding count along the rows, then down the columns, so the cost does not grow with `by`.
void grow(std::vector<std::uint8_t>& on, int w, int h, int by) {
    if (by <= 0 || w == 0 || h == 0) return;
    // The pass writes over the row it reads, so the counts must come from this copy; otherwise
    // pixels already grown would grow again.
    std::vector<std::uint8_t> line(std::size_t(std::max(w, h)));
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = on.data() + std::size_t(y) * std::size_t(w);
        std::copy(row, row + w, line.begin());
        int count = 0;
        // Starts with pixels 0 to by - 1; the loop below then adds x + by and drops x - by - 1, so
        // count covers x - by to x + by, cut off at the ends. With by = 2, a lone set pixel at 4
        // sets 2 to 6.
        for (int x = 0; x < std::min(by, w); ++x) count += line[std::size_t(x)];
        for (int x = 0; x < w; ++x) {
            if (x + by < w) count += line[std::size_t(x + by)];
            if (x - by - 1 >= 0) count -= line[std::size_t(x - by - 1)];
            row[x] = count > 0 ? 1 : 0;
        }
    }
    // One running count per column lets the downward pass still walk memory row by row. It reads
    // the result of the row pass, which is what makes the grown shape a square.
    std::vector<int> counts(std::size_t(w), 0);
    std::vector<std::uint8_t> before(on);
    const auto at = [&](int x, int y) {
        return before[std::size_t(y) * std::size_t(w) + std::size_t(x)];
    };
    for (int y = 0; y < std::min(by, h); ++y)
        for (int x = 0; x < w; ++x) counts[std::size_t(x)] += at(x, y);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = on.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            int& count = counts[std::size_t(x)];
            if (y + by < h) count += at(x, y + by);
            if (y - by - 1 >= 0) count -= at(x, y - by - 1);
            row[x] = count > 0 ? 1 : 0;
        }
    }
}

// The set pixels of `on` (the frame's size) as a region in widget coordinates.
QRegion region_of(const std::vector<std::uint8_t>& on, QSize size, qreal dpr) {
    if (size.isEmpty()) return {};
    QImage bits(size, QImage::Format_MonoLSB);
    // Index 1 is black, the colour that a bitmap counts as set.
    bits.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // A new QImage has undefined contents, and the loop below only sets bits.
    bits.fill(0);
    for (int y = 0; y < size.height(); ++y) {
        const std::uint8_t* a = on.data() + std::size_t(y) * std::size_t(size.width());
        uchar* b = bits.scanLine(y);
        // Eight pixels share a byte, lowest bit first: x = 10 goes to byte 1, bit 2.
        for (int x = 0; x < size.width(); ++x)
            if (a[x]) b[x >> 3] |= uchar(1u << (x & 7));
    }
    QRegion region(QBitmap::fromImage(bits));
    // The mask is in device pixels: at a ratio of 2, device column 10 becomes widget column 5.
    if (dpr != 1.0) {
        QTransform t;
        t.scale(1.0 / dpr, 1.0 / dpr);
        region = t.map(region);
    }
    return region;
}

// The pixels where a surface of this margin takes the pointer: any painted one, and around it.
std::vector<std::uint8_t> pointer_pixels(const QImage& image, int margin) {
    std::vector<std::uint8_t> on = alpha_at_least(image, 1);
    // The margin is given in widget pixels and rounded up to device pixels: 3 at a ratio of 1.5
    // gives 4.5, so 5.
    grow(on, image.width(), image.height(), int(std::ceil(margin * image.devicePixelRatio())));
    return on;
}

}  // namespace

Canvas::Canvas(QWidget* parent) : QWidget(parent), least_alpha_(platform::least_hit_alpha()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::changed() {
    dirty_ = true;
    update();
}

void Canvas::delete_all() {
    // An already empty list leaves the frame valid, so no repaint is asked for.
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
    // The size hints return requested_, so the layout has to be told that they changed.
    updateGeometry();
    changed();
}

void Canvas::set_key_color(const QColor& key) {
    key_ = key;
    changed();
}

void Canvas::set_least_alpha(int alpha) {
    // At 0, frame() leaves the alphas as painted and the regions are worked out only on request.
    alpha = std::clamp(alpha, 0, 255);
    if (alpha == least_alpha_) return;
    least_alpha_ = alpha;
    changed();
}

void Canvas::set_pointer_margin(int margin) {
    // Anything below whole_surface (-1) is taken as whole_surface.
    margin = std::max(margin, whole_surface);
    if (margin == pointer_margin_) return;
    pointer_margin_ = margin;
    changed();
}

void Canvas::set_least_shown(int alpha) {
    // At least 1, since with 0 fully transparent pixels would count as painted.
    alpha = std::clamp(alpha, 1, 255);
    if (alpha == least_shown_) return;
    least_shown_ = alpha;
    for (Painted& p : painted_) p.painted.reset();
}

// Returns the front entry of painted_, rendering only if no kept drawing matches. The reference
// points into that list, so it must not be held across a later call, which may reorder or replace
// the entries.
const QImage& Canvas::frame() {
    const qreal dpr = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * dpr).toSize();
    auto fits = [&](const Painted& p) {
        return p.image.size() == device && p.image.devicePixelRatio() == dpr && p.key == key_ &&
               p.least_alpha == least_alpha_ && p.pointer_margin == pointer_margin_ &&
               p.items == items_;
    };
    // Size and pixel ratio are checked even when nothing is dirty, because the widget can be
    // resized or change screens without changed() being called.
    if (!dirty_ && !painted_.empty() && painted_.front().image.size() == device &&
        painted_.front().image.devicePixelRatio() == dpr)
        return painted_.front().image;
    // The same drawing again (a flash step, an unchanged redraw) shows the pixels it had.
    auto hit = std::find_if(painted_.begin(), painted_.end(), fits);
    if (hit != painted_.end()) {
        // Brings the match to the front and shifts the newer ones back by one, so the list stays
        // newest first.
        std::rotate(painted_.begin(), hit, hit + 1);
    } else {
        Painted fresh;
        // The oldest drawing gives up its place, and its pixel buffer is reused when the size
        // still fits.
        if (painted_.size() >= kept_frames) {
            fresh.image = std::move(painted_.back().image);
            painted_.pop_back();
        }
        if (fresh.image.size() != device)
            fresh.image = QImage(device, QImage::Format_ARGB32_Premultiplied);
        fresh.image.setDevicePixelRatio(dpr);
        // A reused buffer still holds the old drawing.
        fresh.image.fill(Qt::transparent);
        paint_items(fresh.image, items_, key_, &scratch_);
        fresh.painted.reset();
        fresh.pointer.reset();
        if (least_alpha_ > 0) {
            // Raised, the see-through pixels no longer tell where the painting is.
            const qreal image_dpr = fresh.image.devicePixelRatio();
            fresh.painted =
                region_of(alpha_at_least(fresh.image, least_shown_), fresh.image.size(), image_dpr);
            if (pointer_margin_ == whole_surface) {
                raise_alpha(fresh.image, least_alpha_);
            } else {
                const std::vector<std::uint8_t> on = pointer_pixels(fresh.image, pointer_margin_);
                // Alpha is the top byte of a pixel, so a least alpha of 1 gives 0x01000000.
                const auto floor = QRgb(least_alpha_) << 24;
                for (int y = 0; y < fresh.image.height(); ++y) {
                    auto* line = reinterpret_cast<QRgb*>(fresh.image.scanLine(y));
                    const std::uint8_t* takes =
                        on.data() + std::size_t(y) * std::size_t(fresh.image.width());
                    // Only the alpha is raised and the colour bits stay. They were no greater than
                    // the old, lower alpha, so the pixel remains valid premultiplied colour; a
                    // clear pixel becomes 0x01000000 for a least alpha of 1.
                    for (int x = 0; x < fresh.image.width(); ++x)
                        if (takes[x] && qAlpha(line[x]) < least_alpha_)
                            line[x] = (line[x] & 0x00ffffffu) | floor;
                }
                fresh.pointer = region_of(on, fresh.image.size(), image_dpr);
            }
        }
        // These copies are what fits compares later, so a new setting that affects the pixels must
        // be stored here and compared there too.
        fresh.items = items_;
        fresh.key = key_;
        fresh.least_alpha = least_alpha_;
        fresh.pointer_margin = pointer_margin_;
        painted_.insert(painted_.begin(), std::move(fresh));
    }
    dirty_ = false;
    return painted_.front().image;
}

QRegion Canvas::painted_region() {
    const QImage& img = frame();
    // Valid only after frame(), which guarantees that the list is not empty and that its front is
    // the current drawing.
    Painted& now = painted_.front();
    if (!now.painted)
        now.painted =
            region_of(alpha_at_least(img, least_shown_), img.size(), img.devicePixelRatio());
    return *now.painted;
}

QRegion Canvas::pointer_region() {
    // The whole widget needs no mask, and this also keeps the -1 out of the margin arithmetic.
    if (pointer_margin_ == whole_surface) return rect();
    const QImage& img = frame();
    Painted& now = painted_.front();
    if (!now.pointer)
        now.pointer =
            region_of(pointer_pixels(img, pointer_margin_), img.size(), img.devicePixelRatio());
    return *now.pointer;
}

void Canvas::set_opacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    // Opacity is applied in paintEvent, so the kept frames stay valid and only a repaint is
    // needed.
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
        // Clear mode would go on erasing, so normal blending must be back before the image is
        // drawn.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setOpacity(opacity_);
    } else {
        // Source mode replaces the old pixels, alpha included, so no clearing is needed first.
        p.setCompositionMode(QPainter::CompositionMode_Source);
    }
    p.drawImage(QPoint(0, 0), img);
}

}  // namespace overlay
