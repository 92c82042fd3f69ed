/*
 * Walks the items in order, painting each run of outlined text as one group and everything else
 * singly, so later items land on top. For a group the glyph tiles are tried first and the
 * whole-text painter is the fallback; both reuse the caller's scratch buffers. A separate pass can
 * then lift the alpha of the finished pixels.
 */
#include "overlay/paint.h"

#include <QPainter>

#include "overlay/items.h"
#include "overlay/painters_p.h"
#include "overlay/ring.h"

namespace overlay {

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
    // drawText places the baseline, not the top of the box, hence the added ascent.
    p.drawText(QPoint(tb.box.left(), tb.box.top() + tb.ascent), item.text);
}

std::size_t paint_items(QImage& image, const std::vector<CanvasItem>& items, const QColor& key,
                        PaintScratch* scratch) {
    PaintScratch local;
    PaintScratch& work = scratch ? *scratch : local;
    // Parsed colours are compared, so "#000" and "black" both match a black key, while "#00000080"
    // differs in alpha and is painted.
    const auto is_key = [&](const CanvasItem& item) { return parse_color(item.fill) == key; };
    std::size_t literal = 0;
    for (std::size_t i = 0; i < items.size();) {
        int radius = 0;
        const std::size_t group = outlined_group(items, i, radius);
        if (group != 0) {
            const CanvasItem& ring = items[i];
            const CanvasItem& centre = items[i + group - 1];
            const bool ring_on = !is_key(ring), centre_on = !is_key(centre);
            // A group wholly in the key colour paints nothing, yet is still stepped over whole
            // below.
            if ((ring_on || centre_on) &&
                !paint_outlined_glyphs(image, ring, centre, radius, ring_on, centre_on, work))
                paint_outlined(image, ring, centre, radius, ring_on, centre_on, work);
            i += group;
            continue;
        }
        if (!is_key(items[i])) {
            paint_literal(image, items[i]);
            ++literal;
        }
        ++i;
    }
    return literal;
}

// Premultiplied, a pixel's colour never exceeds its alpha, so raising the alpha alone keeps it
// valid, and a see-through pixel becomes black at that alpha.
void raise_alpha(QImage& image, int alpha) {
    if (alpha <= 0) return;
    // The alpha sits in the top byte: 1 becomes 0x01000000, so `alpha` must not exceed 255.
    const auto floor = QRgb(alpha) << 24;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) < alpha) line[x] = (line[x] & 0x00ffffffu) | floor;
    }
}

}  // namespace overlay
