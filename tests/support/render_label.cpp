// Paints a line of text in a font as the program's menus would find it, white on the menus'
// grey, and writes the pixels, so a desktop test can look for that glyph on screen.
// Usage: render_label TEXT FAMILIES POINTS OUT.pam, FAMILIES separated by commas, first first.
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

#include "app/fonts.h"
#include "pam.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s TEXT FAMILIES POINTS OUT\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    app::install_font_stand_ins();
    const QString text = QString::fromUtf8(argv[1]);
    QFont font;
    font.setFamilies(QString::fromUtf8(argv[2]).split(','));
    font.setPointSize(std::atoi(argv[3]));
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(text) + 8, metrics.height() + 4);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor("#2a2a2a"));
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QPoint(4, 2 + metrics.ascent()), text);
    }
    if (!write_pam(QString::fromUtf8(argv[4]), image)) return 1;
    return 0;
}
