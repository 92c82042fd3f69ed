#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture.h"
#include "overlay/paint.h"
#include "reference_painter.h"

namespace {

// The fast painter composes the ring in one pass; the reference blends every copy on its
// own, rounding to 8 bits each time. They part by that rounding at the soft edges only:
// 2 of 255 measured here at every size; 3 leaves room for another font's edges.
constexpr int channel_tolerance = 3;

struct PaintCase {
    int size;
    int ring;
    const char* text;
    const char* color;
};

class FastPainter : public TimerTest, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(FastPainter, MatchesPaintingEveryItemInOrder) {
    const PaintCase c = GetParam();
    timer->font_size = c.size;
    timer->outline_width = c.ring;
    timer->_current_fg = c.color;
    timer->_draw_text(c.text);
    const QImage& fast = timer->canvas->frame();
    QImage slow(fast.size(), QImage::Format_ARGB32_Premultiplied);
    slow.setDevicePixelRatio(fast.devicePixelRatio());
    slow.fill(Qt::transparent);
    reference::paint_items(slow, timer->canvas->items(), QColor("black"));

    const reference::Difference d = reference::compare(fast, slow);
    EXPECT_LE(d.max_channel, channel_tolerance) << d.differing_pixels << " pixels differ";
    // Rounding shows at a sliver of the edge pixels, never across the digits.
    EXPECT_LT(d.beyond_one_level, long(fast.width()) * fast.height() / 50);

    // And the drawing is really there: a main colour inside, a dark ring around it.
    long main_px = 0, ring_px = 0;
    const QColor main(c.color);
    for (int y = 0; y < fast.height(); ++y)
        for (int x = 0; x < fast.width(); ++x) {
            const QRgb p = fast.pixel(x, y);
            if (qAlpha(p) != 255) continue;
            if (QColor(p) == main) ++main_px;
            if (qRed(p) <= 2 && qGreen(p) <= 2 && qBlue(p) <= 2) ++ring_px;
        }
    EXPECT_GT(main_px, 0);
    if (c.ring > 0) {
        EXPECT_GT(ring_px, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(SizesAndRings, FastPainter,
                         ::testing::Values(PaintCase{16, 2, "00:00", "white"},
                                           PaintCase{52, 2, "00:00", "white"},
                                           PaintCase{52, 0, "05:00", "white"},
                                           PaintCase{52, 1, "04:59", "#ffaa00"},
                                           PaintCase{52, 4, "00:09", "#ff4444"},
                                           PaintCase{150, 6, "00:00:00", "#00ff88"},
                                           PaintCase{300, 12, "00:00", "white"},
                                           PaintCase{300, 12, "00:00:00", "white"}),
                         [](const ::testing::TestParamInfo<PaintCase>& info) {
                             return "size" + std::to_string(info.param.size) + "_ring" +
                                    std::to_string(info.param.ring) + "_" +
                                    std::to_string(std::strlen(info.param.text)) + "chars_" +
                                    std::to_string(info.index);
                         });

using PaintedFrames = TimerTest;

// The canvas's items painted by a painter that has never drawn anything before.
QImage fresh_paint(overlay::Canvas& canvas) {
    const QImage& f = canvas.frame();
    QImage image(f.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(f.devicePixelRatio());
    image.fill(Qt::transparent);
    overlay::paint_items(image, canvas.items(), QColor("black"));
    // As the surface paints it where the window system hit-tests the pixels (Windows): the
    // see-through pixels where it takes the pointer at the least alpha, the others at 0.
    if (canvas.least_alpha() > 0) {
        const QRegion takes = canvas.pointer_region();
        const auto floor = QRgb(canvas.least_alpha()) << 24;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) < canvas.least_alpha() && takes.contains(QPoint(x, y)))
                    image.setPixel(x, y, (p & 0x00ffffffu) | floor);
            }
    }
    return image;
}

TEST_F(PaintedFrames, ADrawingThatComesBackShowsWhatAFreshPaintShows) {
    const auto fresh = [&] { return fresh_paint(*timer->canvas); };
    timer->_current_fg = "#ff4444";
    timer->_draw_text("00:00");
    const QImage red = timer->canvas->frame().copy();
    // The flash alternates two drawings; a third one in between, then back to the first.
    for (const char* fg : {"black", "#00ff88", "#ff4444"}) {
        timer->_current_fg = fg;
        timer->_draw_text("00:00");
        EXPECT_EQ(reference::compare(timer->canvas->frame(), fresh()).differing_pixels, 0) << fg;
    }
    EXPECT_EQ(timer->canvas->frame(), red);
    timer->font_size = 60;
    timer->_draw_text("00:00");
    EXPECT_EQ(reference::compare(timer->canvas->frame(), fresh()).differing_pixels, 0);
}

// Glyphs outlined for earlier drawings are reused; what shows must be what a painter that
// has never drawn anything paints, to the bit, through ticks, colour changes and sizes.
TEST_F(PaintedFrames, GlyphsOutlinedBeforeShowWhatAFirstDrawingShows) {
    const auto first_drawing = [&] { return fresh_paint(*timer->canvas); };
    struct Step {
        int size;
        const char* text;
        const char* fg;
    };
    const Step steps[] = {
        {150, "00:12", "white"},   {150, "00:11", "white"},    {150, "00:10", "#ff4444"},
        {150, "00:09", "#ff4444"}, {150, "01:00:00", "white"}, {150, "00:58:41", "#00ff88"},
        {300, "10:07", "white"},   {300, "10:06", "white"},    {150, "00:12", "white"}};
    for (const Step& s : steps) {
        timer->font_size = s.size;
        timer->outline_width = s.size / 25;
        timer->_current_fg = s.fg;
        timer->_draw_text(s.text);
        const reference::Difference d = reference::compare(timer->canvas->frame(), first_drawing());
        EXPECT_EQ(d.differing_pixels, 0) << s.text << " at " << s.size << " in " << s.fg;
    }
}

// Outlined text over pixels painted before it blends with them as the copies would.
TEST_F(PaintedFrames, OutlinedTextOverPaintedPixelsBlendsWithThem) {
    timer->font_size = 52;
    timer->outline_width = 3;
    timer->_draw_text("12:34");
    const QImage& f = timer->canvas->frame();
    QImage fast(f.size(), QImage::Format_ARGB32_Premultiplied);
    fast.fill(qRgba(40, 60, 200, 255));
    QImage slow = fast;
    overlay::paint_items(fast, timer->canvas->items(), QColor("black"));
    reference::paint_items(slow, timer->canvas->items(), QColor("black"));
    const reference::Difference d = reference::compare(fast, slow);
    EXPECT_LE(d.max_channel, channel_tolerance);
    // Untouched where nothing reaches, and the digits with their ring where they are.
    EXPECT_EQ(fast.pixel(0, 0), qRgba(40, 60, 200, 255));
    long white = 0, dark = 0;
    for (int y = 0; y < fast.height(); ++y)
        for (int x = 0; x < fast.width(); ++x) {
            const QRgb p = fast.pixel(x, y);
            white += p == qRgb(255, 255, 255);
            dark += p == qRgb(1, 1, 1);
        }
    EXPECT_GT(white, 0);
    EXPECT_GT(dark, 0);
}

TEST(Painter, OvalsAndTranslucentFillsAsTheToolkitPaintsThem) {
    std::vector<overlay::CanvasItem> items;
    for (int i = -2; i <= 2; ++i) {
        overlay::CanvasItem dot;
        dot.kind = overlay::ItemKind::oval;
        const int x = 100 + 12 * i;
        dot.box = QRect(QPoint(x - 2, 5), QPoint(x + 2, 9));
        dot.fill = "#ffffff88";
        items.push_back(dot);
    }
    QImage fast(200, 14, QImage::Format_ARGB32_Premultiplied), slow = fast;
    fast.fill(Qt::transparent);
    slow.fill(Qt::transparent);
    overlay::paint_items(fast, items, QColor("black"));
    reference::paint_items(slow, items, QColor("black"));
    EXPECT_EQ(reference::compare(fast, slow).differing_pixels, 0);
    // The fill's last byte is its alpha.
    EXPECT_EQ(overlay::parse_color("#ffffff88"), QColor(255, 255, 255, 0x88));
    int max_alpha = 0;
    for (int x = 0; x < 200; ++x) max_alpha = std::max(max_alpha, qAlpha(fast.pixel(x, 7)));
    EXPECT_EQ(max_alpha, 0x88);
}

}  // namespace
