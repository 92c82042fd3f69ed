// The fonts of the Windows build: the system's own families, with a face of Windows' own standing
// in only for a family that not every Windows has, and a font of colour bitmaps only (Noto Color
// Emoji, which Wine finds through fontconfig; on Windows any such font a user installs) loaded by
// Qt's GDI font engine without a fault.
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

#include <iterator>
#include <map>

#include "app/fonts.h"
#include "commands/menu_table.h"
#include "platform/fonts.h"

namespace {

TEST(WindowsFonts, TheSystemsOwnFamiliesWithNoFreeLookAlikes) {
    ASSERT_TRUE(platform::has_windows_fonts());
    app::install_font_stand_ins();
    // (Qt keeps substitutions in lower case.)
    const std::map<QString, QStringList> windows_own = {
        // Office's face, for a Windows without Office: the same family's Medium.
        {"Franklin Gothic Heavy", {"franklin gothic medium"}},
        // The Korean family's own English name, for a Windows that does not speak Korean.
        {QString::fromUtf8("맑은 고딕"), {"malgun gothic"}},
    };
    for (const auto& entry : app::font_stand_ins()) {
        const auto own = windows_own.find(entry.family);
        EXPECT_EQ(QFont::substitutes(entry.family),
                  own == windows_own.end() ? QStringList{} : own->second)
            << entry.family.toStdString();
    }
}

TEST(WindowsFonts, AWindowsWithoutOfficeDrawsFranklinGothicHeavyWithItsMedium) {
    // The test prefix plays a Windows 10 without Office: Franklin Gothic Medium, no Heavy.
    if (QGuiApplication::platformName() != "windows")
        GTEST_SKIP() << "the system's fonts are on the windows platform";
    app::install_font_stand_ins();
    ASSERT_FALSE(QFontDatabase::families().contains("Franklin Gothic Heavy"));
    ASSERT_TRUE(QFontDatabase::families().contains("Franklin Gothic Medium"));
    QFont heavy("Franklin Gothic Heavy");
    heavy.setPointSize(40);
    heavy.setWeight(QFont::Bold);
    EXPECT_EQ(QFontInfo(heavy).family(), "Franklin Gothic Medium");
    // Drawn by that face, not by whatever GDI would pick for an unknown name.
    QFont medium("Franklin Gothic Medium");
    medium.setPointSize(40);
    medium.setWeight(QFont::Bold);
    EXPECT_EQ(QFontMetrics(heavy).horizontalAdvance("12:34"),
              QFontMetrics(medium).horizontalAdvance("12:34"));
}

TEST(WindowsFonts, TheMenusLatinTextAndDigitsAreDrawnByTheKoreanFace) {
    // The test prefix plays an English Windows, which knows the Korean face by its English name
    // only; the emoji face after it in the list must draw only what the Korean face lacks.
    if (QGuiApplication::platformName() != "windows")
        GTEST_SKIP() << "the system's fonts are on the windows platform";
    app::install_font_stand_ins();
    ASSERT_FALSE(QFontDatabase::families().contains(QString::fromUtf8("맑은 고딕")));
    namespace t = commands::menu_table;
    QFont menu;
    menu.setFamilies({std::begin(t::font_families), std::end(t::font_families)});
    menu.setPointSize(t::font_points);
    EXPECT_EQ(QFontInfo(menu).family().toStdString(), "Malgun Gothic");
    const QFont korean("Malgun Gothic", t::font_points);
    for (const char* text : {"  Franklin Gothic Heavy", "  100%", "1\uBD84"})
        EXPECT_EQ(QFontMetrics(menu).horizontalAdvance(QString::fromUtf8(text)),
                  QFontMetrics(korean).horizontalAdvance(QString::fromUtf8(text)))
            << text;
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
