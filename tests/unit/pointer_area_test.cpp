// Only the digits, with a small margin round their strokes, and the whole resize strip take
// the pointer; the see-through parts between them let it through to the window below.
#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QRegion>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "appearance/rules.h"
#include "fixture.h"
#include "overlay/see_through.h"
#include "overlay/sizing.h"
#include "platform/hit_test.h"

namespace {

// The box of the pixels of `frame` with any alpha at all.
QRect painted_box(const QImage& frame) {
    QRect box;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (qAlpha(frame.pixel(x, y)) > 0) box |= QRect(x, y, 1, 1);
    return box;
}

// The middle of the first "0"'s hole: along the digits' middle row, the first run of
// see-through pixels after the first painted one.
std::optional<QPoint> first_hole(const QImage& frame) {
    const QRect box = painted_box(frame);
    const int y = box.center().y();
    int x = box.left();
    while (x <= box.right() && qAlpha(frame.pixel(x, y)) > 0) ++x;
    const int start = x;
    while (x <= box.right() && qAlpha(frame.pixel(x, y)) == 0) ++x;
    if (x > box.right() || x == start) return std::nullopt;
    return QPoint((start + x - 1) / 2, y);
}

// Whether two regions cover the same pixels, however their rectangles fall.
bool same(const QRegion& a, const QRegion& b) {
    return a.xored(b).isEmpty();
}

class PointerArea : public TimerTest {
  protected:
    void draw_at(int points, const QString& text = "00:00") {
        timer->font_size = points;
        timer->outline_width = std::max(2, points / 25);
        timer->_draw_text(text);
        // The window settles its areas just before it repaints.
        QCoreApplication::processEvents();
    }
    QRect strip_on_window() const {
        return {timer->resize_dots->mapTo(root, QPoint(0, 0)), timer->resize_dots->size()};
    }
};

TEST_F(PointerArea, StrokesTakeThePointerAndGapsBetweenDigitsDoButHolesAndMarginsDoNot) {
    // Where the pointer is taken, not how it is (the least alpha has a test of its own).
    timer->canvas->set_least_alpha(0);
    for (int points : {16, 30, 52, 80, 150, 300}) {
        draw_at(points);
        overlay::Canvas* digits = timer->canvas;
        const QImage& frame = digits->frame();
        const QRegion takes = digits->pointer_region();
        const QRect box = painted_box(frame);
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                if (qAlpha(frame.pixel(x, y)) > 0) {
                    ASSERT_TRUE(takes.contains(QPoint(x, y))) << points << ": " << x << "," << y;
                }
            }
        // Sliding along the digits never drops the pointer between two of them: no column
        // across the text is wholly let through.
        for (int x = box.left(); x <= box.right(); ++x)
            ASSERT_FALSE(takes.intersected(QRect(x, 0, 1, frame.height())).isEmpty())
                << points << ": column " << x;
        // Beyond the margin, above the digits and left of them, the window below gets it.
        const int margin = overlay::pointer_margin(points);
        if (box.top() > margin) {
            EXPECT_FALSE(takes.contains(QPoint(box.center().x(), (box.top() - margin - 1) / 2)))
                << points;
        }
        if (box.left() > margin) {
            EXPECT_FALSE(takes.contains(QPoint((box.left() - margin - 1) / 2, box.center().y())))
                << points;
        }
        // The hole of a "0" too, from the size at which a hand can aim at it.
        if (points >= 52) {
            const std::optional<QPoint> hole = first_hole(frame);
            ASSERT_TRUE(hole) << points;
            EXPECT_FALSE(takes.contains(*hole)) << points << ": " << hole->x() << "," << hole->y();
        }
    }
}

TEST_F(PointerArea, TheWindowTakesThePointerOnTheDigitsAndAlongTheWholeStripAtEverySize) {
    for (int points : {16, 52, 300, 52}) {
        draw_at(points);
        const QRegion takes = timer->see_through->pointer();
        const QRect strip = strip_on_window();
        EXPECT_EQ(strip.bottom(), root->height() - 1);
        EXPECT_EQ(strip.width(), root->width()) << points;
        EXPECT_TRUE(same(takes.intersected(strip), strip)) << points;
        const QPoint digits_at = timer->canvas->mapTo(root, QPoint(0, 0));
        EXPECT_TRUE(same(takes.subtracted(strip),
                         timer->canvas->pointer_region().translated(digits_at).subtracted(strip)))
            << points;
    }
}

TEST_F(PointerArea, WhereOnlyPaintedPixelsTakeThePointerTheMarginAndStripAreRaisedToTheLeast) {
    // Windows' layered windows hand the pointer only to pixels of alpha 1 or more.
    draw_at(80, "1:05:09");
    timer->_on_enter(nullptr);
    for (overlay::Canvas* surface : {timer->canvas, timer->resize_dots}) {
        surface->set_least_alpha(0);
        const QImage plain = surface->frame().copy();
        const QRegion shape = surface->painted_region();
        surface->set_least_alpha(1);
        const QImage floored = surface->frame().copy();
        const QRegion takes = surface->pointer_region();
        ASSERT_EQ(floored.size(), plain.size());
        int raised = 0, passed = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb p = plain.pixel(x, y), f = floored.pixel(x, y);
                if (qAlpha(p) > 0) {
                    ASSERT_EQ(f, p) << "a painted pixel changed at " << x << "," << y;
                } else if (takes.contains(QPoint(x, y))) {
                    // Black at alpha 1: no desktop shows it as more than one step darker.
                    ++raised;
                    ASSERT_EQ(f, qRgba(0, 0, 0, 1)) << x << "," << y;
                } else {
                    ++passed;
                    ASSERT_EQ(f, qRgba(0, 0, 0, 0)) << "the pointer is taken at " << x << "," << y;
                }
            }
        EXPECT_GT(raised, 0);
        if (surface == timer->canvas)
            EXPECT_GT(passed, 0) << "the digits' surface takes the pointer everywhere";
        else
            EXPECT_EQ(passed, 0) << "part of the strip lets the pointer through";
        // A window shaped to its painted pixels keeps its shape.
        EXPECT_EQ(surface->painted_region(), shape);
        surface->set_least_alpha(platform::least_hit_alpha());
    }
}

TEST_F(PointerArea, AFlashStepThatPaintsNoDigitsLetsThePointerThroughThemButNotTheStrip) {
    timer->canvas->set_least_alpha(1);
    timer->resize_dots->set_least_alpha(1);
    // The odd flash steps draw the digits in the key colour: nothing of them is painted.
    timer->_current_fg = timer->transparent_color;
    draw_at(52);
    EXPECT_TRUE(timer->canvas->pointer_region().isEmpty());
    const QImage& frame = timer->canvas->frame();
    EXPECT_TRUE(painted_box(frame).isNull());
    EXPECT_TRUE(same(timer->see_through->pointer(), strip_on_window()));
}

TEST_F(PointerArea, DotsAreShapedWhole) {
    timer->_on_enter(nullptr);
    overlay::Canvas* strip = timer->resize_dots;
    const QImage& frame = strip->frame();
    const QRegion shape = strip->painted_region();
    for (int x : appearance::dot_centres(strip->width())) {
        const QRect box = appearance::dot_box(x);
        const QRegion dot = shape.intersected(box);
        // Every pixel of the oval that is painted at all shows, its soft edge too.
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int px = box.left(); px <= box.right(); ++px)
                EXPECT_EQ(dot.contains(QPoint(px, y)), qAlpha(frame.pixel(px, y)) > 0)
                    << px << "," << y;
        EXPECT_EQ(dot.boundingRect(), box);
    }
    // Nothing but the dots.
    QRegion dots;
    for (int x : appearance::dot_centres(strip->width())) dots += appearance::dot_box(x);
    EXPECT_TRUE(shape.subtracted(dots).isEmpty());
}

}  // namespace
