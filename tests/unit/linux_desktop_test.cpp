/*
 * Checks what Qt really draws for the families the timer asks for, and how the Qt platform follows
 * from the session's variables. A font test asks for a family by name and judges the outcome by
 * its reported face, its glyphs, its pixels or the window width it leads to. A flood fill over a
 * drawn "0" helps to tell text fonts from symbol fonts. The platform tests hand ready-made
 * environments to the choosing functions; the last one changes the process's own variables and
 * writes them back.
 */
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QSet>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/fonts.h"
#include "app/timer.h"
#include "fixture.h"
#include "platform/session.h"

namespace {

// "00:00" as the digits' font draws it, in black on white.
QImage zeros_in(const QFont& font) {
    QImage image(400, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignCenter, "00:00");
    return image;
}

// Whether a glyph drawn alone looks like a text font's: "0" has a hole and ":"
// is two dots, one above the other. A dingbat font draws neither.
bool draws_real_digits(const QFont& font) {
    const auto ink = [&](const QString& text) {
        QImage image(200, 200, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(image.rect(), Qt::AlignCenter, text);
        return image;
    };
    const auto dark = [](const QImage& image, int x, int y) {
        return qGray(image.pixel(x, y)) < 128;
    };
    const auto box = [&](const QImage& image) {
        QRect r;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (dark(image, x, y)) r |= QRect(x, y, 1, 1);
        return r;
    };
    // A hole: light pixels that no path of light pixels joins to the image's border.
    const QImage zero = ink("0");
    const int w = zero.width(), h = zero.height();
    // One flag per pixel, row by row: (3, 2) in a 200 wide image is element 403. It holds char
    // because vector<bool> could not give the plain reference taken below.
    std::vector<char> outside(std::size_t(w) * h, 0);
    std::vector<QPoint> todo{{0, 0}};
    outside[0] = 1;
    while (!todo.empty()) {
        const QPoint at = todo.back();
        todo.pop_back();
        // No diagonal steps: a thin slanting stroke whose pixels touch only at their corners still
        // closes a hole.
        for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            const QPoint n = at + step;
            if (n.x() < 0 || n.y() < 0 || n.x() >= w || n.y() >= h) continue;
            char& seen = outside[std::size_t(n.y()) * w + n.x()];
            if (seen || dark(zero, n.x(), n.y())) continue;
            // Marked on being pushed, not on being popped, so a pixel enters the list once at most
            // and the loop ends.
            seen = 1;
            todo.push_back(n);
        }
    }
    int hole = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!outside[std::size_t(y) * w + x] && !dark(zero, x, y)) ++hole;
    // A few light pixels shut in by a rough edge are not a hole, hence a floor of 20 over the
    // whole glyph.
    if (hole < 20) return false;
    const QImage colon = ink(":");
    const QRect c = box(colon);
    if (c.isEmpty()) return false;
    // Counts bands of rows with ink: dark, dark, light, dark gives 2, since a band is counted only
    // on entering it. A solid picture gives 1.
    int runs = 0;
    bool inside = false;
    for (int y = c.top(); y <= c.bottom(); ++y) {
        bool any = false;
        for (int x = c.left(); x <= c.right(); ++x) any = any || dark(colon, x, y);
        if (any && !inside) ++runs;
        inside = any;
    }
    // Two wide bars one above the other, like an equals sign, also make two bands; the height test
    // turns them down.
    return runs == 2 && c.height() > c.width();
}

QFont digit_font(const QString& family) {
    QFont font(family);
    font.setPointSize(52);
    font.setWeight(QFont::Bold);
    return font;
}

using DigitFonts = TimerTest;

TEST_F(DigitFonts, EachDigitFamilyDrawsInADistinctRealFace) {
    app::install_font_stand_ins();
    QSet<QString> faces;
    QList<QImage> drawings;
    for (const QString& family : timer->font_list) {
        const QFont font = digit_font(family);
        // QFontInfo tells the matched face, where the font itself would only repeat the name asked
        // for. With the style in the key, two styles of one family count as two faces.
        const QFontInfo info(font);
        const QString face = info.family() + " / " + info.styleName();
        QStringList wanted{family};
        for (const auto& entry : app::font_stand_ins())
            if (entry.family == family) wanted += entry.stand_ins;
        EXPECT_TRUE(wanted.contains(info.family()))
            << family.toStdString() << " is drawn in " << face.toStdString();
        // A symbol font draws the digits as pictures.
        EXPECT_TRUE(draws_real_digits(font))
            << family.toStdString() << " is drawn in " << face.toStdString();
        faces.insert(face);
        drawings.append(zeros_in(font));
    }
    EXPECT_EQ(faces.size(), 8) << QStringList(faces.values()).join(", ").toStdString();
    // Different names can still hide the same outlines, so each pair of pictures is compared once:
    // 28 pairs for 8 families.
    for (int i = 0; i < drawings.size(); ++i)
        for (int j = i + 1; j < drawings.size(); ++j)
            EXPECT_NE(drawings[i], drawings[j])
                << timer->font_list[i].toStdString() << " looks like "
                << timer->font_list[j].toStdString();
}

TEST_F(DigitFonts, ChosenFamilyKeepsItsOwnName) {
    app::install_font_stand_ins();
    timer->_set_font(1);
    EXPECT_EQ(timer->current_font, "Impact");
    EXPECT_EQ(main_item().font.family, "Impact");
}

TEST_F(DigitFonts, EveryFamilyShowsTheTimeAtOneWidthWhateverItsDigits) {
    // The window takes the width of its text: digits of unequal widths would shake its right
    // edge at every tick.
    app::install_font_stand_ins();
    // Repeated digits multiply a difference in width: a 1 that is one pixel narrower makes 11:11
    // four pixels narrower than 00:00. The mixed texts vary the last digit, whose overhang can
    // widen the window.
    const QStringList minutes = {"00:00", "11:11", "22:22", "33:33", "44:44", "55:55",
                                 "66:66", "77:77", "88:88", "99:99", "10:01", "12:34",
                                 "56:78", "90:19", "47:10", "01:59"};
    const QStringList hours = {"00:00:00", "11:11:11", "88:88:88",
                               "01:23:45", "10:59:17", "99:99:99"};
    for (int index = 0; index < timer->font_list.size(); ++index) {
        timer->_set_font(index);
        // Every size the wheel and the strip can give: an overhanging last digit shows at a
        // few sizes only.
        for (int size = timer->min_font; size <= timer->max_font; ++size) {
            timer->font_size = size;
            for (const QStringList& texts : {minutes, hours}) {
                // Texts grouped by the width they gave, so one key means no shake. Had 11:11 come
                // out at 118 and the rest at 120, there would be two keys, and the message would
                // list both groups.
                std::map<int, QStringList> widths;
                for (const QString& text : texts) {
                    timer->_draw_text(text);
                    widths[root->width()] << text;
                }
                EXPECT_EQ(widths.size(), 1u)
                    << timer->current_font.toStdString() << " at " << size << " pt is " << [&] {
                           QStringList seen;
                           for (const auto& [w, t] : widths)
                               seen << QString("%1 px for %2").arg(w).arg(t.join(" "));
                           return seen.join("; ").toStdString();
                       }();
            }
        }
    }
}

TEST(Fonts, ADingbatFaceIsToldFromDigits) {
    // The check above must be able to fail: this is the face fontconfig picks for "Impact".
    for (const char* family : {"D050000L"}) {
        // Where the face is missing Qt would match another font, and the check would then judge
        // the wrong one, so it is skipped.
        if (QFontDatabase::hasFamily(family)) {
            EXPECT_FALSE(draws_real_digits(digit_font(family))) << family;
        }
    }
    EXPECT_TRUE(draws_real_digits(digit_font("DejaVu Sans")));
}

TEST(Fonts, AnInstalledFamilyIsDrawnInItself) {
    app::install_font_stand_ins();
    // A stand-in is used only where the family it stands for is missing.
    QFont::insertSubstitutions("DejaVu Sans", {"Roboto Black"});
    EXPECT_EQ(QFontInfo(digit_font("DejaVu Sans")).family(), "DejaVu Sans");
    // Substitutions belong to the whole process, so this one must not reach later tests. The
    // expectation above does not abort, so this line runs even when it fails.
    QFont::removeSubstitutions("DejaVu Sans");
}

TEST(Fonts, KoreanTextsAndMenuSymbolsHaveGlyphs) {
    app::install_font_stand_ins();
    const QFont ui("맑은 고딕", 11);
    const QFont field("Consolas", 20, QFont::Bold);
    EXPECT_EQ(QFontInfo(ui).family(), "NanumGothic");
    // Hangul from the Korean face itself, not from a last-resort fallback.
    const QRawFont korean = QRawFont::fromFont(ui);
    for (const char32_t c :
         QStringLiteral("빠른시작직접입력일시정지계속리셋폰트변경외곽선두께글자색상투명도"
                        "트레이로숨기기완전종료없음얇게보통굵게매우흰색옅은회색초록"
                        "파랑노랑주황빨강보라핑크분시간초타이머열기")
             .toUcs4())
        EXPECT_TRUE(korean.supportsCharacter(c)) << std::hex << unsigned(c);
    const char32_t symbols[] = {0x23F1,  0x270F,  0xFE0F,  0x23F8,  0x25B6,  0x27F2,
                                0x1F524, 0x2B55,  0x1F3A8, 0x1F441, 0x2B07,  0x274C,
                                0x26AA,  0x1F518, 0x1FA76, 0x1F7E2, 0x1F535, 0x1F7E1,
                                0x1F7E0, 0x1F534, 0x1F7E3, 0x1FA77};
    // The symbols may come from a fallback font, so they are asked of the metrics, not of the raw
    // face. Several lie above 0xFFFF, such as 0x1F524, and need the 32-bit lookup.
    const QFontMetrics menu_metrics(ui);
    for (const char32_t c : symbols)
        EXPECT_TRUE(menu_metrics.inFontUcs4(c)) << "no glyph for U+" << std::hex << unsigned(c);
    // A code point that no font has, so that the check above can fail.
    EXPECT_FALSE(menu_metrics.inFontUcs4(0x10FFFD));
    for (const char32_t c : QStringLiteral("0123456789:").toUcs4())
        EXPECT_TRUE(QRawFont::fromFont(field).supportsCharacter(c));
}

TEST(PlatformChoice, XWaylandWhereItIsThereUnlessTheUserChose) {
    using Env = platform::SessionEnv;
    using Out = std::optional<std::string>;
    // An environment lists the platform the user asked for, the Wayland display, the session type
    // and the X display; {} means unset. The answer is xcb only when the user asked for nothing, a
    // Wayland display or session type is there, and so is an X display.
    struct Case {
        const char* what;
        Env env;
        Out expected;
    };
    const Case cases[] = {
        {"plain X11", {{}, {}, "x11", ":0"}, {}},
        {"X11 with no session type", {{}, {}, {}, ":0"}, {}},
        {"Wayland with XWayland", {{}, "wayland-0", "wayland", ":0"}, "xcb"},
        {"Wayland display only", {{}, "wayland-0", {}, ":1"}, "xcb"},
        {"Wayland session type only", {{}, {}, "wayland", ":0"}, "xcb"},
        {"Wayland without XWayland", {{}, "wayland-0", "wayland", {}}, {}},
        {"user chose wayland", {"wayland", "wayland-0", "wayland", ":0"}, {}},
        {"user chose xcb", {"xcb", "wayland-0", "wayland", {}}, {}},
        {"user chose offscreen", {"offscreen", {}, {}, {}}, {}},
        {"nothing at all", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::chosen_platform(c.env), c.expected) << c.what;
}

TEST(PlatformChoice, AWaylandSessionWhicheverPlatformTheWindowRunsOn) {
    using Env = platform::SessionEnv;
    // Here the platform asked for and the X display have no say: one sign of Wayland, display or
    // session type, is enough even when the window runs through xcb.
    struct Case {
        const char* what;
        Env env;
        bool wayland;
    };
    const Case cases[] = {
        {"plain X11", {{}, {}, "x11", ":0"}, false},
        {"X11 with no session type", {{}, {}, {}, ":0"}, false},
        {"XWayland route", {{}, "wayland-0", "wayland", ":0"}, true},
        {"Wayland display only", {{}, "wayland-0", {}, ":1"}, true},
        {"session type only", {{}, {}, "wayland", ":0"}, true},
        {"native", {{}, "wayland-0", "wayland", {}}, true},
        {"user chose xcb on Wayland", {"xcb", "wayland-0", "wayland", ":0"}, true},
        {"user chose xcb on X11", {"xcb", {}, "x11", ":0"}, false},
        {"nothing at all", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::wayland_session(c.env), c.wayland) << c.what;
}

TEST(PlatformChoice, EmptyVariablesCountAsUnset) {
    const char* names[] = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DISPLAY"};
    QByteArray saved[4];
    bool had[4];
    for (int i = 0; i < 4; ++i) {
        // qgetenv returns an empty array both for an unset and for an empty variable, so whether
        // it was set is kept on its own.
        had[i] = qEnvironmentVariableIsSet(names[i]);
        saved[i] = qgetenv(names[i]);
    }
    qputenv("QT_QPA_PLATFORM", "");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    qputenv("XDG_SESSION_TYPE", "");
    qputenv("DISPLAY", "");
    const platform::SessionEnv env = platform::read_session_env();
    EXPECT_FALSE(env.qt_qpa_platform);
    EXPECT_EQ(env.wayland_display, "wayland-0");
    EXPECT_FALSE(env.display);
    EXPECT_EQ(platform::chosen_platform(env), std::nullopt);
    // Only DISPLAY changes, and the answer turns from nothing to xcb. So the empty DISPLAY counted
    // as no X display, and the empty QT_QPA_PLATFORM did not count as a wish of the user.
    qputenv("DISPLAY", ":5");
    EXPECT_EQ(platform::chosen_platform(platform::read_session_env()), "xcb");
    for (int i = 0; i < 4; ++i)
        if (had[i])
            qputenv(names[i], saved[i]);
        else
            qunsetenv(names[i]);
}

}  // namespace
