#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "fixture.h"
#include "overlay/paint.h"

namespace {

// How many of `items` the painter paints one copy at a time, as the toolkit draws them,
// rather than as outlined text from one rasterisation; on a canvas-sized image.
std::size_t painted_one_at_a_time(overlay::Canvas& canvas,
                                  const std::vector<overlay::CanvasItem>& items) {
    const QImage& frame = canvas.frame();
    QImage image(frame.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(frame.devicePixelRatio());
    image.fill(Qt::transparent);
    return overlay::paint_items(image, items, QColor("black"));
}

using OutlineFastPath = TimerTest;

// Painting a ring copy by copy costs one rasterisation per copy: several hundred for the
// widest ring. Every ring the user can get must be painted as outlined text.
TEST_F(OutlineFastPath, EveryRingTheUserCanChooseIsPaintedWhole) {
    struct Drawing {
        int points;
        int ring;
        std::size_t one_at_a_time;  // the lone copy of a drawing without a ring
    };
    const Drawing drawings[] = {
        // The outline menu's widths, at the first size and at one drawn from glyph tiles.
        {52, 0, 1},
        {52, 1, 0},
        {52, 2, 0},
        {52, 3, 0},
        {52, 4, 0},
        {150, 0, 1},
        {150, 1, 0},
        {150, 2, 0},
        {150, 3, 0},
        {150, 4, 0},
        // The size rule's rings, 16 to 300 points: one pixel per 25 points, at least 2.
        {16, 2, 0},
        {74, 2, 0},
        {75, 3, 0},
        {100, 4, 0},
        {125, 5, 0},
        {150, 6, 0},
        {175, 7, 0},
        {200, 8, 0},
        {225, 9, 0},
        {250, 10, 0},
        {275, 11, 0},
        {299, 11, 0},
        {300, 12, 0},
    };
    for (const Drawing& d : drawings) {
        timer->font_size = d.points;
        timer->outline_width = d.ring;
        timer->_draw_text("00:00");
        EXPECT_EQ(painted_one_at_a_time(*timer->canvas, timer->canvas->items()), d.one_at_a_time)
            << "ring " << d.ring << " at " << d.points << " pt";
    }
}

// The painter knows a ring only in the order the drawing writes it; anything else is painted
// as written, every copy on its own.
TEST_F(OutlineFastPath, ARingOutOfOrderOrIncompleteIsPaintedCopyByCopy) {
    timer->outline_width = 2;
    timer->_draw_text("12:34");
    const std::vector<overlay::CanvasItem> drawn = timer->canvas->items();
    ASSERT_EQ(drawn.size(), 25u);
    ASSERT_EQ(painted_one_at_a_time(*timer->canvas, drawn), 0u);

    struct Change {
        const char* what;
        void (*apply)(std::vector<overlay::CanvasItem>&);
        std::size_t one_at_a_time;
    };
    const Change changes[] = {
        {"two copies swapped", [](auto& items) { std::swap(items[3], items[4]); }, 25},
        {"row by row",
         [](auto& items) {
             // The same offsets, dy outer and dx inner.
             const QPoint centre = items.back().at;
             std::size_t i = 0;
             for (int dy = -2; dy <= 2; ++dy)
                 for (int dx = -2; dx <= 2; ++dx)
                     if (dx != 0 || dy != 0) items[i++].at = centre + QPoint(dx, dy);
         },
         25},
        {"a copy missing", [](auto& items) { items.erase(items.begin() + 7); }, 24},
        {"a copy one pixel out", [](auto& items) { items[0].at += QPoint(0, -1); }, 25},
    };
    for (const Change& c : changes) {
        std::vector<overlay::CanvasItem> items = drawn;
        c.apply(items);
        EXPECT_EQ(painted_one_at_a_time(*timer->canvas, items), c.one_at_a_time) << c.what;
    }
}

}  // namespace
