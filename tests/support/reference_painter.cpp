/*
 * Paints canvas items one by one with QPainter and measures how far two images lie apart, pixel by
 * pixel and channel by channel.
 */
#include "reference_painter.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace reference {

void paint_items(QImage& image, const std::vector<overlay::CanvasItem>& items, const QColor& key) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (const overlay::CanvasItem& item : items) {
        const QColor color = overlay::parse_color(item.fill);
        // An item in the key colour is skipped, so what earlier items painted beneath it stays as
        // it was.
        if (color == key) continue;
        if (item.kind == overlay::ItemKind::oval) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(item.box));
            continue;
        }
        const overlay::TextBox tb = overlay::text_box(item);
        p.setFont(overlay::qfont(item.font));
        p.setPen(color);
        // drawText takes the baseline, hence the ascent added to the box's top.
        p.drawText(QPoint(tb.box.left(), tb.box.top() + tb.ascent), item.text);
    }
}

Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    // One pixel layout for both sides makes the QRgb casts valid; channels are compared
    // premultiplied.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Covers only the area both images share, so a difference in size adds nothing to the counts.
    for (int row = 0; row < std::min(x.height(), y.height()); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < std::min(x.width(), y.width()); ++col) {
            if (p[col] == q[col]) continue;
            ++d.differing_pixels;
            const int m = std::max({std::abs(qRed(p[col]) - qRed(q[col])),
                                    std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col])),
                                    std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            d.max_channel = std::max(d.max_channel, m);
            // Alpha 200 against 201 gives m = 1 and counts only as differing; 200 against 202
            // counts here too.
            if (m > 1) ++d.beyond_one_level;
        }
    }
    return d;
}

}  // namespace reference
