// Paints a line of text in a font as the program's menus would find it, white on the menus'
// grey, and writes the pixels, so a desktop test can look for that glyph on screen.
// Usage: render_label TEXT FAMILY POINTS OUT.pam
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

#include "app/fonts.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s TEXT FAMILY POINTS OUT\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    app::install_font_stand_ins();
    const QString text = QString::fromUtf8(argv[1]);
    QFont font(QString::fromUtf8(argv[2]));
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
    QFile out(QString::fromUtf8(argv[4]));
    if (!out.open(QIODevice::WriteOnly)) return 1;
    out.write(QString("P7\nWIDTH %1\nHEIGHT %2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n")
                  .arg(image.width())
                  .arg(image.height())
                  .toLatin1());
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const char px[4] = {char(qRed(row[x])), char(qGreen(row[x])), char(qBlue(row[x])),
                                char(255)};
            out.write(px, 4);
        }
    }
    return 0;
}
