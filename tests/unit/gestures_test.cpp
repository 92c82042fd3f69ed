/*
 * Sends made-up mouse, wheel, enter and leave events to the timer's widgets and checks the font
 * size, outline, window position and hover dots that result. The first tests take the rules alone:
 * how a drag changes the size, where the dots lie and how wheel deltas become steps. The rest use
 * the Gestures helpers, which deliver an event before they return, so a check may follow at once.
 * A drag begins with a press, since its motions are measured from there; no release is sent, and
 * the next press starts afresh.
 */
#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

#include "app/bindings.h"
#include "appearance/rules.h"
#include "fixture.h"
#include "platform/hit_test.h"

namespace {

TEST(ResizeRule, OnePointPerTwoAndAHalfPixels) {
    struct Case {
        int start, dy, candidate;
    };
    // The result is start + dy / 2.5 with the fraction cut off towards zero: 52 - 0.4 gives 51, 52
    // + 0.8 gives 52 and 52 - 52.4 gives 0. No limits apply at this level, which is why 416 and -2
    // appear.
    const Case cases[] = {
        {52, -1, 51},   {52, 0, 52},    {52, 1, 52},     {52, 2, 52},    {52, 3, 53},
        {52, 5, 54},    {52, 10, 56},   {52, 620, 300},  {52, -100, 12}, {52, -131, 0},
        {52, -133, -1}, {52, -135, -2}, {16, 1000, 416}, {300, -1, 299},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appearance::resize_candidate(c.start, c.dy), c.candidate)
            << c.start << " moved " << c.dy;
}

TEST(DotRule, FiveCentresTwelveApartAroundTheMiddle) {
    using Centres = std::array<int, 5>;
    // The middle is half the width rounded down, so 200 and 201 give the same centres.
    EXPECT_EQ(appearance::dot_centres(200), (Centres{76, 88, 100, 112, 124}));
    EXPECT_EQ(appearance::dot_centres(201), (Centres{76, 88, 100, 112, 124}));
    EXPECT_EQ(appearance::dot_centres(61), (Centres{6, 18, 30, 42, 54}));
    EXPECT_EQ(appearance::dot_box(100), QRect(98, 5, 4, 4));
}

TEST(WheelRule, NotchesAndPartialDeltas) {
    struct Case {
        const char* what;
        std::vector<int> deltas;
        bool smooth;
        int steps;
    };
    // A step takes 120 units, and smaller deltas are added up. Without smooth an event gives at
    // most one step, so 480 counts once; with smooth 240 gives two.
    const Case cases[] = {
        {"notch up", {120}, false, 1},
        {"notch down", {-120}, false, -1},
        {"no delta", {0}, false, 0},
        {"one big event is one step", {480}, false, 1},
        {"empty events around a notch", {0, 120, 0}, false, 1},
        {"high-resolution wheel", {15, 15, 15, 15, 15, 15, 15, 15}, false, 1},
        {"touchpad, short of a notch", {30, 30, 30}, true, 0},
        {"touchpad, a notch", {30, 30, 30, 30}, true, 1},
        {"touchpad, two notches", {60, 60, 60, 60}, true, 2},
        {"touchpad, one event of two notches", {240}, true, 2},
        {"touchpad down", {-40, -40, -40}, true, -1},
        {"touchpad back and forth", {100, -100, 100}, true, 0},
    };
    for (const auto& c : cases) {
        // rest carries over from one event to the next, so it lives outside the inner loop and
        // begins at zero for each row.
        int rest = 0, steps = 0;
        for (int d : c.deltas) steps += appearance::wheel_steps(rest, d, c.smooth);
        EXPECT_EQ(steps, c.steps) << c.what;
    }
}

class Gestures : public TimerTest {
  protected:
    // The position is given on the screen and mapped into the widget as it lies now, so a widget
    // that has moved during a drag still gets the right local point.
    static void send_mouse(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button,
                           Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static void press(QWidget* w, QPoint global) {
        send_mouse(w, QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
    }
    static void motion(QWidget* w, QPoint global) {
        send_mouse(w, QEvent::MouseMove, global, Qt::NoButton, Qt::LeftButton);
    }
    static void wheel(QWidget* w, QPoint delta,
                      const QPointingDevice* device = QPointingDevice::primaryPointingDevice()) {
        const QPoint at(10, 10);
        // The empty point is the pixel delta; only the angle delta is filled, with 120 units to a
        // notch.
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, device);
        QApplication::sendEvent(w, &e);
    }
    void enter() {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), root->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(root, &e);
    }
    void leave() {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(root, &e);
    }
    QPoint on_strip(QWidget* strip, int dy = 0) const {
        // Half the width and 7 pixels down is the middle of the 14-pixel strip.
        return strip->mapToGlobal(QPoint(strip->width() / 2, 7)) + QPoint(0, dy);
    }
};

TEST_F(Gestures, StripDragResizesFromThePress) {
    struct Step {
        int dy, points, outline;
        bool drawn;
    };
    // One drag from 52 points; each motion is measured from the press.
    const Step steps[] = {
        {1, 52, 2, false},   {2, 52, 2, false}, {3, 53, 2, true},
        {5, 54, 2, true},    {10, 56, 2, true}, {620, 300, 12, true},
        {-100, 16, 2, true}, {-1, 51, 2, true}, {0, 52, 2, true},
    };
    for (QWidget* strip : {static_cast<QWidget*>(timer->resize_dots), timer->resize_bar}) {
        // Back to the opening size before the strip's position is read, since the strip lies below
        // the digits and moves with them.
        timer->font_size = 52;
        timer->outline_width = 2;
        timer->_redraw();
        const QPoint start = on_strip(strip);
        press(strip, start);
        int fresh = 0;
        for (const auto& s : steps) {
            // A colour that only a new drawing would show tells whether the motion drew.
            timer->_current_fg = QString("#0000%1").arg(++fresh, 2, 16, QChar(u'0'));
            // The 3 pixels sideways must make no difference.
            motion(strip, start + QPoint(3, s.dy));
            EXPECT_EQ(timer->font_size, s.points) << s.dy;
            EXPECT_EQ(timer->outline_width, s.outline) << s.dy;
            EXPECT_EQ(main_item().font.points, s.points) << s.dy;
            EXPECT_EQ(shown_color() == timer->_current_fg, s.drawn) << s.dy;
        }
    }
}

TEST_F(Gestures, StripMotionKeepsAChosenOutlineUntilTheSizeChanges) {
    const QPoint start = on_strip(timer->resize_dots);
    press(timer->resize_dots, start);
    // An outline of 4 means 9 x 9 = 81 items and one of 2 means 5 x 5 = 25. Two pixels leave the
    // size at 52 and the outline alone; the third brings 53 and the outline that belongs to that
    // size.
    timer->_set_outline(4);
    motion(timer->resize_dots, start + QPoint(0, 2));
    EXPECT_EQ(timer->outline_width, 4);
    EXPECT_EQ(timer->canvas->items().size(), 81u);
    motion(timer->resize_dots, start + QPoint(0, 3));
    EXPECT_EQ(timer->font_size, 53);
    EXPECT_EQ(timer->outline_width, 2);
    EXPECT_EQ(timer->canvas->items().size(), 25u);
}

TEST_F(Gestures, StripResizeAsTheWindowGrowsUnderThePointer) {
    // The strip moves down as the digits grow; the size follows the pointer on the screen.
    const QPoint start = on_strip(timer->resize_dots);
    press(timer->resize_dots, start);
    // 250 pixels are 100 points, which gives 152. The way back must end on 52 exactly, with no
    // rounding gathered from the steps between.
    for (int dy = 0; dy <= 250; dy += 10) motion(timer->resize_dots, start + QPoint(0, dy));
    EXPECT_EQ(timer->font_size, 152);
    for (int dy = 250; dy >= 0; dy -= 10) motion(timer->resize_dots, start + QPoint(0, dy));
    EXPECT_EQ(timer->font_size, 52);
}

TEST_F(Gestures, APressOnTheDotsIsNotAlsoAPressOnTheBarBeneath) {
    int bar_presses = 0;
    // Qt hands a press that a widget leaves unaccepted on to its parent, so the count tells
    // whether the dots keep theirs. The later press on the bar shows that the binding does count.
    timer->bindings->bind(timer->resize_bar, app::Trigger::left_press,
                          [&](QEvent*) { ++bar_presses; });
    press(timer->resize_dots, on_strip(timer->resize_dots));
    EXPECT_EQ(bar_presses, 0);
    press(timer->resize_bar, on_strip(timer->resize_bar));
    EXPECT_EQ(bar_presses, 1);
}

TEST_F(Gestures, TheSecondPressOfADoubleClickIsAPressToo) {
    // Qt sends it as a double click; the user pressed all the same.
    const QPoint on_digits = timer->canvas->mapToGlobal(QPoint(20, 20));
    send_mouse(timer->canvas, QEvent::MouseButtonPress, on_digits, Qt::RightButton,
               Qt::RightButton);
    ASSERT_TRUE(timer->menu->isVisible());
    // Closed by hand, so that a visible menu below can only come from the second press.
    timer->menu->hide();
    send_mouse(timer->canvas, QEvent::MouseButtonDblClick, on_digits, Qt::RightButton,
               Qt::RightButton);
    EXPECT_TRUE(timer->menu->isVisible()) << "a second right click opened no menu";
    timer->menu->hide();

    // A resize is measured from the second press, not from the first.
    const QPoint first = on_strip(timer->resize_dots);
    press(timer->resize_dots, first);
    send_mouse(timer->resize_dots, QEvent::MouseButtonDblClick, first + QPoint(0, 3),
               Qt::LeftButton, Qt::LeftButton);
    // This is 13 pixels from the first press but 10 from the second: 10 / 2.5 gives 56, while 13
    // would give 57.
    motion(timer->resize_dots, first + QPoint(0, 13));
    EXPECT_EQ(timer->font_size, 56);

    // And a drag keeps the point of the second press under the pointer.
    root->move(100, 50);
    const QPoint origin = timer->canvas->mapToGlobal(QPoint(0, 0));
    press(timer->canvas, origin + QPoint(10, 20));
    send_mouse(timer->canvas, QEvent::MouseButtonDblClick, origin + QPoint(12, 22), Qt::LeftButton,
               Qt::LeftButton);
    // The pointer is where the second press was, so the window must not move; measured from the
    // first press it would go to 102, 52.
    motion(timer->canvas, origin + QPoint(12, 22));
    EXPECT_EQ(root->pos(), QPoint(100, 50));
}

TEST_F(Gestures, DragOnTheDigitsKeepsThePressedPointUnderThePointer) {
    struct Case {
        QPoint window, pressed;
        std::vector<QPoint> pointer;  // in the digits, as the window stood at the press
        QPoint lands;
    };
    // The window lands at its old place plus the pointer minus the pressed point: 100 + 15 - 10 =
    // 105 and 50 + 18 - 20 = 48. Only the last pointer position counts, and negative results are
    // kept.
    const Case cases[] = {
        {{100, 50}, {10, 20}, {{15, 18}}, {105, 48}},
        {{100, 50}, {10, 20}, {{15, 18}, {25, 28}, {12, 22}}, {102, 52}},
        {{5, 5}, {10, 20}, {{-30, -40}}, {-35, -55}},
        {{0, 0}, {40, 40}, {{40 + 3000, 40 + 2000}}, {3000, 2000}},
    };
    for (const auto& c : cases) {
        root->move(c.window);
        ASSERT_EQ(root->pos(), c.window);
        // Read once, before the press: the window moves with the motions, and a fresh origin would
        // shift the later pointer positions.
        const QPoint origin = timer->canvas->mapToGlobal(QPoint(0, 0));
        press(timer->canvas, origin + c.pressed);
        for (const QPoint& p : c.pointer) motion(timer->canvas, origin + p);
        EXPECT_EQ(root->pos(), c.lands) << c.window.x() << "," << c.window.y();
    }
    EXPECT_EQ(timer->font_size, 52);  // a move never resizes
}

TEST_F(Gestures, WheelOverTheDigitsStepsOncePerNotch) {
    QPointingDevice touchpad(
        "touchpad", 7001, QInputDevice::DeviceType::TouchPad, QPointingDevice::PointerType::Finger,
        QInputDevice::Capability::Position | QInputDevice::Capability::Scroll, 2, 0);
    struct Case {
        const char* what;
        std::vector<QPoint> deltas;
        const QPointingDevice* device;
        int points;
    };
    const QPointingDevice* mouse = QPointingDevice::primaryPointingDevice();
    // A step is 4 points. The mouse gets one step from an event however large, the touchpad one
    // for each full 120 units, so -240 gives 44.
    const Case cases[] = {
        {"up", {{0, 120}}, mouse, 56},
        {"down", {{0, -120}}, mouse, 48},
        {"no delta", {{0, 0}}, mouse, 52},
        {"one event of four notches", {{0, 480}}, mouse, 56},
        {"three notches", {{0, 120}, {0, 120}, {0, 120}}, mouse, 64},
        {"sideways only", {{120, 0}}, mouse, 52},
        {"touchpad, a notch in pieces", {{0, 40}, {0, 40}, {0, 40}}, &touchpad, 56},
        {"touchpad, short of a notch", {{0, 40}, {0, 40}}, &touchpad, 52},
        {"touchpad, two notches at once", {{0, -240}}, &touchpad, 44},
    };
    for (const auto& c : cases) {
        timer->font_size = 52;
        // The row that stops short of a notch leaves 80 units behind, which would otherwise run
        // into the next row.
        timer->wheel_rest = 0;
        timer->_redraw();
        for (const QPoint& d : c.deltas) wheel(timer->canvas, d, c.device);
        EXPECT_EQ(timer->font_size, c.points) << c.what;
        EXPECT_EQ(main_item().font.points, c.points) << c.what;
    }
    // The strip takes no wheel.
    timer->font_size = 52;
    wheel(timer->resize_dots, {0, 120});
    wheel(timer->resize_bar, {0, 120});
    EXPECT_EQ(timer->font_size, 52);
}

TEST_F(Gestures, HoverDotsWhileThePointerIsOverTheWindow) {
    // A reference to the live list, so the later checks see its changes without fetching it again.
    const auto& dots = timer->resize_dots->items();
    EXPECT_TRUE(dots.empty());
    enter();
    enter();  // a second enter redraws, it does not add
    ASSERT_EQ(dots.size(), 5u);
    const int width = timer->resize_dots->width();
    const auto centres = appearance::dot_centres(width);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(dots[i].kind, overlay::ItemKind::oval);
        EXPECT_EQ(dots[i].box, appearance::dot_box(centres[i]));
        EXPECT_EQ(dots[i].fill, "#ffffff88");
    }
    // Painted translucent white: the alpha byte is honoured.
    const QImage& frame = timer->resize_dots->frame();
    const QRgb middle = frame.pixel(width / 2, 7);
    EXPECT_NEAR(qAlpha(middle), 0x88, 12);
    // The frame holds premultiplied colours, and turning them back can lose a little to rounding,
    // hence the looser second condition.
    EXPECT_TRUE(qUnpremultiply(middle) == qRgba(255, 255, 255, qAlpha(middle)) ||
                qRed(qUnpremultiply(middle)) >= 250);
    // Between two dots: see-through (at the least alpha that still takes the pointer).
    EXPECT_EQ(qAlpha(frame.pixel(width / 2 + 6, 7)), platform::least_hit_alpha());

    leave();
    EXPECT_TRUE(dots.empty());
    leave();
    EXPECT_TRUE(dots.empty());
}

TEST_F(Gestures, DotsStayWhereTheLastEnterPutThem) {
    enter();
    // A copy, unlike the reference in the test above, because it has to keep the old places.
    const auto placed = timer->resize_dots->items();
    timer->_zoom(+40);  // the window widens under the pointer
    // Makes sure the widening is large enough to tell. In a 200-pixel strip the middle box spans
    // 98 to 101 and center() gives 99, so the width has to pass 210, which puts the new middle at
    // 105 or beyond.
    ASSERT_GT(timer->resize_dots->width(), placed[2].box.center().x() * 2 + 12);
    EXPECT_EQ(timer->resize_dots->items(), placed);
    enter();
    EXPECT_EQ(timer->resize_dots->items()[2].box,
              appearance::dot_box(timer->resize_dots->width() / 2));
}

}  // namespace
