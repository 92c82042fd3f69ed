/*
 * Turns the items' colour names, fonts and anchors into the toolkit's colours, fonts and boxes.
 */
#include "overlay/items.h"

#include <QFontMetrics>

namespace overlay {

QColor parse_color(const QString& name) {
    // Qt would read eight digits as alpha first, so they are split here: "#ff000080" gives red
    // 255, alpha 128.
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
    // An advance of 101 centred at x = 65 puts the left edge at 65 - 50 = 15.
    const QFontMetrics fm(qfont(item.font));
    const int w = fm.horizontalAdvance(item.text);
    const int h = fm.ascent() + fm.descent();
    // Centre anchor: half the box to each side, halves rounded down as integers.
    return {QRect(item.at.x() - w / 2, item.at.y() - h / 2, w, h), fm.ascent()};
}

}  // namespace overlay
