#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// The drawing items as plain data, below the painters and the canvas that show them.
namespace overlay {

// Family, size in points and weight: the font of a text item.
struct Font {
    QString family;
    int points = 0;
    bool bold = false;
    bool operator==(const Font&) const = default;
};

enum class ItemKind { text, oval };

// One drawing item, kept as data so that a drawing can be read back and painted anew.
struct CanvasItem {
    ItemKind kind = ItemKind::text;
    QPoint at;  // text: the anchor point, which is the centre of the text's box
    QRect box;  // oval: bounding box from (x0, y0) to (x1, y1), x1 and y1 exclusive
    QString text;
    Font font;
    QString fill;  // the colour as the program names it: "#rgb", "#rrggbb", "#rrggbbaa", a name
    QStringList tags;
    bool operator==(const CanvasItem&) const = default;
};

// Reads the colour names the program uses; eight hex digits are red, green, blue, alpha.
QColor parse_color(const QString& name);
QFont qfont(const Font& font);

// The top-left corner of a text item's box when its centre is at `at` (integer halves, as the
// anchor rounds down), and the baseline offset below that corner.
struct TextBox {
    QRect box;
    int ascent = 0;
};
TextBox text_box(const CanvasItem& item);

}  // namespace overlay
