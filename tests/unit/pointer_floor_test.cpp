// Where the window system hands the pointer only to pixels of some alpha (Windows' layered
// windows: not to alpha 0), the surfaces paint their see-through parts at that alpha, so that
// the strip, the gaps between the digits and the way down to the dots still take the pointer,
// as the whole window does on a composited X11 desktop.
#include <QImage>
#include <QRect>
#include <QRegion>

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"
#include "platform/hit_test.h"

namespace {

int least_alpha_of(const QImage& image) {
    int least = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) least = std::min(least, qAlpha(image.pixel(x, y)));
    return least;
}

// The colour a pixel shows over an opaque desktop of `desktop`, channel by channel.
QRgb over(QRgb premultiplied, QRgb desktop) {
    const int a = qAlpha(premultiplied);
    const auto mix = [&](int src, int dst) { return src + (dst * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(premultiplied), qRed(desktop)),
                mix(qGreen(premultiplied), qGreen(desktop)),
                mix(qBlue(premultiplied), qBlue(desktop)));
}

class PointerFloor : public TimerTest {
  protected:
    // The timer's two surfaces with the dots showing, as while the pointer is over the window.
    void hover_and_draw(const QString& text) {
        timer->_on_enter(nullptr);
        timer->_draw_text(text);
    }
};

TEST_F(PointerFloor, EverySurfacePaintsAtLeastThePlatformsLeastHitAlpha) {
    hover_and_draw("12:34");
    for (overlay::Canvas* surface : {timer->canvas, timer->resize_dots}) {
        EXPECT_EQ(surface->least_alpha(), platform::least_hit_alpha());
        EXPECT_EQ(least_alpha_of(surface->frame()), platform::least_hit_alpha());
    }
    // Between them the two surfaces cover the whole window: no pixel of it is left unpainted.
    QRegion covered;
    for (overlay::Canvas* surface : {timer->canvas, timer->resize_dots})
        covered += QRect(surface->mapTo(root, QPoint(0, 0)), surface->size());
    EXPECT_EQ(covered, QRegion(root->rect()));
}

TEST_F(PointerFloor, TheFloorChangesNoPixelThatShowsAndNothingOfTheShape) {
    timer->font_size = 80;
    timer->outline_width = 3;
    for (overlay::Canvas* surface : {timer->canvas, timer->resize_dots}) {
        surface->set_least_alpha(0);
        hover_and_draw("1:05:09");
        const QImage plain = surface->frame().copy();
        const QRegion shape = surface->painted_region();
        surface->set_least_alpha(1);
        const QImage floored = surface->frame().copy();
        ASSERT_EQ(floored.size(), plain.size());

        int raised = 0, kept = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb p = plain.pixel(x, y), f = floored.pixel(x, y);
                if (qAlpha(p) == 0) {
                    // See-through: black at alpha 1, which no desktop shows as more than one
                    // step of 255 darker.
                    ++raised;
                    ASSERT_EQ(f, qRgba(0, 0, 0, 1)) << x << "," << y;
                    for (QRgb desktop : {qRgb(255, 255, 255), qRgb(40, 160, 220)}) {
                        const QRgb seen = over(f, desktop);
                        EXPECT_LE(std::abs(qRed(seen) - qRed(desktop)), 1);
                        EXPECT_LE(std::abs(qGreen(seen) - qGreen(desktop)), 1);
                        EXPECT_LE(std::abs(qBlue(seen) - qBlue(desktop)), 1);
                    }
                } else {
                    ++kept;
                    ASSERT_EQ(f, p) << "a painted pixel changed at " << x << "," << y;
                }
            }
        EXPECT_GT(raised, 0);
        EXPECT_GT(kept, 0) << "nothing was painted";
        // A window shaped to its painted pixels (X11 without a compositor) keeps its shape.
        EXPECT_EQ(surface->painted_region(), shape);
        surface->set_least_alpha(platform::least_hit_alpha());
    }
}

TEST_F(PointerFloor, AFlashStepThatPaintsNothingStillTakesThePointer) {
    timer->canvas->set_least_alpha(1);
    // The odd flash steps draw the digits in the key colour: nothing is painted at all.
    timer->_current_fg = timer->transparent_color;
    timer->_draw_text("00:00");
    const QImage& frame = timer->canvas->frame();
    EXPECT_EQ(least_alpha_of(frame), 1);
    EXPECT_EQ(std::count_if(
                  reinterpret_cast<const QRgb*>(frame.constBits()),
                  reinterpret_cast<const QRgb*>(frame.constBits()) + frame.width() * frame.height(),
                  [](QRgb p) { return p != qRgba(0, 0, 0, 1); }),
              0);
}

}  // namespace
