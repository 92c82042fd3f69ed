// The fonts of the Windows build: the system's own families, with no look-alike standing in,
// and a font of colour bitmaps only (Noto Color Emoji, which Wine finds through fontconfig;
// on Windows any such font a user installs) loaded by Qt's GDI font engine without a fault.
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

#include "app/fonts.h"
#include "platform/fonts.h"

namespace {

TEST(WindowsFonts, TheSystemsOwnFamiliesWithNoStandIns) {
    ASSERT_TRUE(platform::has_windows_fonts());
    app::install_font_stand_ins();
    for (const auto& entry : app::font_stand_ins()) {
        if (entry.family == QString::fromUtf8("맑은 고딕")) continue;
        EXPECT_TRUE(QFont::substitutes(entry.family).isEmpty()) << entry.family.toStdString();
    }
    // The Korean family's own English name, for a Windows that does not speak Korean.
    // (Qt keeps substitutions in lower case.)
    EXPECT_EQ(QFont::substitutes(QString::fromUtf8("맑은 고딕")), QStringList{"malgun gothic"});
}

TEST(WindowsFonts, AFontOfBitmapsOnlyLoadsAndDraws) {
    // Offscreen, Qt reads fonts of its own folder only; the system's are on the windows
    // platform, where Noto Color Emoji must then be found (setup.sh installs it for Wine).
    if (QGuiApplication::platformName() != "windows")
        GTEST_SKIP() << "the system's fonts are on the windows platform";
    const QString family = "Noto Color Emoji";
    ASSERT_TRUE(QFontDatabase::families().contains(family));
    QFont font(family);
    font.setPointSize(14);
    // Loading the font engine reads the font's metrics: GetOutlineTextMetrics has none for it.
    EXPECT_EQ(QFontInfo(font).family(), family);
    const QRawFont raw = QRawFont::fromFont(font);
    EXPECT_TRUE(raw.isValid());
    EXPECT_GT(raw.unitsPerEm(), 0);
    QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8("❌ ⏸"));
    p.end();
    SUCCEED();
}

}  // namespace
