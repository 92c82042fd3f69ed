#pragma once

#include <QFile>
#include <QImage>
#include <QString>

// Writes an image as PAM (width, height, then RGBA rows as stored: premultiplied where the
// image is), the form the desktop tests read.
inline bool write_pam(const QString& path, const QImage& image) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(QString("P7\nWIDTH %1\nHEIGHT %2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n")
                  .arg(image.width())
                  .arg(image.height())
                  .toLatin1());
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const char px[4] = {char(qRed(row[x])), char(qGreen(row[x])), char(qBlue(row[x])),
                                char(qAlpha(row[x]))};
            out.write(px, 4);
        }
    }
    return true;
}
