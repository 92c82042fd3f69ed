/*
 * Keeps a list of text and oval items, renders them into an image and shows that image on a
 * translucent widget. Edits change the list or a setting and mark the frame dirty; the pixels are
 * made later in frame(), when the widget paints or painted_region asks for the shape. Finished
 * frames are kept with the items, key colour and least alpha they were made from, so a repeated
 * drawing costs a comparison instead of a rendering.
 */
#include "overlay/canvas.h"

#include <QBitmap>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "overlay/paint.h"
#include "platform/hit_test.h"

namespace overlay {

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

void Canvas::set_least_alpha(int alpha) {
    alpha = std::clamp(alpha, 0, 255);
    if (alpha == least_alpha_) return;
    least_alpha_ = alpha;
    changed();
}

// The reference points into painted_ and holds until the next call, which may reorder or replace
// the entries.
const QImage& Canvas::frame() {
    const qreal dpr = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * dpr).toSize();
    auto fits = [&](const Painted& p) {
        return p.image.size() == device && p.image.devicePixelRatio() == dpr && p.key == key_ &&
               p.least_alpha == least_alpha_ && p.items == items_;
    };
    // A new size or pixel ratio does not set dirty_, so both are checked even on this short path;
    // the items, key and least alpha need no check, since their setters call changed().
    if (!dirty_ && !painted_.empty() && painted_.front().image.size() == device &&
        painted_.front().image.devicePixelRatio() == dpr)
        return painted_.front().image;
    // The same drawing again (a flash step, an unchanged redraw) shows the pixels it had.
    auto hit = std::find_if(painted_.begin(), painted_.end(), fits);
    if (hit != painted_.end()) {
        // With A, B, C kept and C matching, the order becomes C, A, B, so the back holds the least
        // recently used frame.
        std::rotate(painted_.begin(), hit, hit + 1);
    } else {
        Painted fresh;
        if (painted_.size() >= kept_frames) {
            // The dropped frame's pixels are reused if the size still fits, which is why the fill
            // below has to clear them.
            fresh.image = std::move(painted_.back().image);
            painted_.pop_back();
        }
        if (fresh.image.size() != device)
            fresh.image = QImage(device, QImage::Format_ARGB32_Premultiplied);
        fresh.image.setDevicePixelRatio(dpr);
        fresh.image.fill(Qt::transparent);
        paint_items(fresh.image, items_, key_, &scratch_);
        if (least_alpha_ > 0) raise_alpha(fresh.image, least_alpha_);
        fresh.items = items_;
        fresh.key = key_;
        fresh.least_alpha = least_alpha_;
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
        // Column 10 sets bit 2 of byte 1, the low-bit-first order of MonoLSB.
        for (int x = 0; x < mask.width(); ++x)
            if (a[x] >= 0x80) b[x >> 3] |= uchar(1u << (x & 7));
    }
    QRegion region(QBitmap::fromImage(bits));
    // The mask is in device pixels but widget regions are in logical ones: at ratio 2, column 200
    // becomes 100.
    if (img.devicePixelRatio() != 1.0) {
        QTransform t;
        t.scale(1.0 / img.devicePixelRatio(), 1.0 / img.devicePixelRatio());
        region = t.map(region);
    }
    return region;
}

void Canvas::set_opacity(double opacity) {
    // Opacity changes no frame pixels, so kept frames stay valid and painted_region gives the same
    // shape at every opacity.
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
        // Source copies alpha as well, so transparent parts of the frame erase what was painted
        // there before.
        p.setCompositionMode(QPainter::CompositionMode_Source);
    }
    p.drawImage(QPoint(0, 0), img);
}

}  // namespace overlay
