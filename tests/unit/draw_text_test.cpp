#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "fixture.h"
#include "overlay/draw_text.h"
#include "overlay/sizing.h"

namespace {

using DrawText = TimerTest;

// What a plain label showing `text` in `font` asks for: the window's size has always been this
// plus the padding.
QSize label_hint(const QString& text, const overlay::Font& font) {
    QLabel label(text);
    label.setFont(overlay::qfont(font));
    return label.sizeHint();
}

TEST_F(DrawText, ItemCountFollowsTheRing) {
    for (int ow : {0, 1, 2, 4, 12}) {
        timer->outline_width = ow;
        timer->_draw_text("00:00");
        const auto& items = timer->canvas->items();
        ASSERT_EQ(items.size(), std::size_t((2 * ow + 1) * (2 * ow + 1))) << "ring " << ow;
        // Only the last item, the main copy, carries the tag.
        for (std::size_t i = 0; i + 1 < items.size(); ++i) EXPECT_TRUE(items[i].tags.isEmpty());
        EXPECT_EQ(items.back().tags, QStringList{"main_text"});
    }
}

TEST_F(DrawText, RingCopiesComeColumnByColumnAroundTheCentre) {
    timer->outline_width = 2;
    timer->_draw_text("12:34");
    const auto& items = timer->canvas->items();
    const QPoint centre = items.back().at;
    std::size_t i = 0;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy) {
            if (dx == 0 && dy == 0) continue;
            ASSERT_LT(i, items.size() - 1);
            EXPECT_EQ(items[i].at - centre, QPoint(dx, dy)) << "copy " << i;
            EXPECT_EQ(items[i].text, "12:34");
            EXPECT_EQ(items[i].fill, "#010101");
            EXPECT_EQ(items[i].font, (overlay::Font{"Arial Black", 52, true}));
            ++i;
        }
    EXPECT_EQ(i, items.size() - 1);
    EXPECT_EQ(items.back().fill, "white");
}

TEST_F(DrawText, CentreAndSizeComeFromALabelsMeasure) {
    // Several sizes, so that both even and odd boxes occur and the centre rounds down.
    bool saw_odd = false;
    for (int size : {16, 17, 23, 52, 53, 80, 151, 300}) {
        timer->font_size = size;
        timer->_draw_text("00:00");
        const QSize m = label_hint("00:00", {"Arial Black", size, true});
        const int tw = m.width() + 30, th = m.height() + 20;
        EXPECT_EQ(timer->canvas->requested_size(), QSize(tw, th)) << size;
        EXPECT_EQ(timer->canvas->items().back().at, QPoint(tw / 2, th / 2)) << size;
        saw_odd = saw_odd || tw % 2 == 1 || th % 2 == 1;
    }
    EXPECT_TRUE(saw_odd) << "no odd box among the sizes tried";
}

TEST_F(DrawText, RepeatedDrawingsDoNotAccumulate) {
    timer->_draw_text("00:00");
    const auto once = timer->canvas->items();
    timer->_draw_text("00:00");
    EXPECT_EQ(timer->canvas->items(), once);
}

TEST_F(DrawText, KeyColouredDigitsTakeTheirRingAlong) {
    timer->_current_fg = timer->transparent_color;
    timer->_draw_text("00:00");
    for (const auto& item : timer->canvas->items()) EXPECT_EQ(item.fill, "black");
    // Nothing of the digits is painted then: all is see-through, and lets the pointer through,
    // as the key colour does.
    const QImage& frame = timer->canvas->frame();
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) ASSERT_EQ(qAlpha(frame.pixel(x, y)), 0);
    EXPECT_TRUE(timer->canvas->pointer_region().isEmpty());
}

TEST_F(DrawText, WindowTakesTheNaturalSizeAndKeepsItsCorner) {
    // The first drawing: the digits' box plus the 14-pixel strip, no wider than the box.
    EXPECT_EQ(root->size(), timer->canvas->requested_size() + QSize(0, 14));
    root->move(100, 50);
    const QSize before = root->size();
    timer->total_time = timer->remaining = 7200;
    timer->_redraw();  // the hour form is longer
    EXPECT_GT(root->width(), before.width());
    EXPECT_EQ(root->size(), timer->canvas->requested_size() + QSize(0, 14));
    EXPECT_EQ(root->pos(), QPoint(100, 50));
    // At the right edge of the screen, whatever its size: the largest digits move it left by
    // just enough to stay inside, and never past the screen's left edge.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    root->move(area.x() + area.width() - root->width(), 50);
    timer->font_size = 300;
    timer->_redraw();
    EXPECT_EQ(root->size(), timer->canvas->requested_size() + QSize(0, 14));
    EXPECT_EQ(root->pos(), QPoint(std::max(area.x(), area.x() + area.width() - root->width()), 50));
    EXPECT_EQ(timer->canvas->geometry().size(), timer->canvas->requested_size());
}

// The measure without a label gives a label's size for every family, size and form of the
// display text, measured once or in a row that changes only the text or only the font, so
// that a measure kept from the drawing before is never the wrong one.
TEST_F(DrawText, TheMeasureIsALabelsOverTextsFamiliesAndSizes) {
    const QString texts[] = {"00:00",    "11:11",    "12:34",     "59:59",      "01:00:00",
                             "99:59:59", "10:01:11", "123:45:06", "1000:00:00", "-0:01"};
    const int sizes[] = {16, 23, 52, 151, 300};
    std::vector<std::pair<QString, overlay::Font>> by_font, by_text;
    for (const QString& family : timer->font_list)
        for (const int points : sizes)
            for (const QString& text : texts) by_font.push_back({text, {family, points, true}});
    for (const QString& text : texts)
        for (const int points : sizes)
            for (const QString& family : timer->font_list)
                by_text.push_back({text, {family, points, true}});
    std::set<int> family_widths;
    for (const auto* order : {&by_font, &by_text}) {
        overlay::LabelMeasure kept;
        for (const auto& [text, font] : *order) {
            SCOPED_TRACE(
                QString("%1 in %2 %3").arg(text, font.family).arg(font.points).toStdString());
            const QSize want = label_hint(text, font);
            EXPECT_EQ(overlay::label_measure(text, font), want);
            EXPECT_EQ(kept(text, font), want);
            EXPECT_EQ(kept(text, font), want) << "asked again";
            if (text == "12:34" && font.points == 52) family_widths.insert(want.width());
        }
    }
    // Where the families come as different faces (not under a build with one font only),
    // their widths differ, so a measure that kept the first font would fail.
    std::set<QString> faces;
    for (const QString& family : timer->font_list)
        faces.insert(QFontInfo(overlay::qfont({family, 52, true})).family());
    if (faces.size() > 1) {
        EXPECT_GT(family_widths.size(), 1u);
    }
    // Also a normal weight, which no drawing uses today but the measure takes.
    EXPECT_EQ(overlay::label_measure("12:34", {"Verdana", 40, false}),
              label_hint("12:34", {"Verdana", 40, false}));
}

// The window's size at each drawing of a countdown across the hour form, through the canvas's
// kept measure, is a label's plus the padding.
TEST_F(DrawText, EveryDrawingOfACountdownTakesALabelsSize) {
    timer->_start(3602);
    for (int tick = 0; tick < 4; ++tick) {
        const QString shown = shown_text();
        const QSize m = label_hint(shown, main_item().font);
        EXPECT_EQ(timer->canvas->requested_size(), m + QSize(30, 20)) << shown.toStdString();
        scheduler.advance(platform::Millis(1000));
    }
    timer->_set_font(1);
    const QSize m = label_hint(shown_text(), {"Impact", timer->font_size, true});
    EXPECT_EQ(timer->canvas->requested_size(), m + QSize(30, 20));
}

}  // namespace
