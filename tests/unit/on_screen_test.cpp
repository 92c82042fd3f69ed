#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/placement.h"
#include "fake_tray.h"
#include "fixture.h"

namespace {

// The window on the offscreen platform's one screen, as the pointer and the screens move it.
class OnScreen : public TimerTest {
  protected:
    void SetUp() override {
        TimerTest::SetUp();
        timer->services.tray = &tray;
    }

    static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    static void send_mouse(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                      held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // A press, a motion to `to`, and the release there.
    static void drag(QWidget* w, QPoint from, QPoint to) {
        send_mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
        send_mouse(w, QEvent::MouseMove, to, Qt::LeftButton);
        send_mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    void notch(int delta) {
        const QPoint at(10, 10);
        QWheelEvent e(at, timer->canvas->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(timer->canvas, &e);
    }
    // How much of the window's width and height lies on the screen.
    QSize on_screen() const {
        const QRect shared = root->geometry() & area();
        return shared.isEmpty() ? QSize(0, 0) : shared.size();
    }
    void expect_half_on_screen(const char* after) const {
        EXPECT_GE(2 * on_screen().width(), root->width()) << after;
        EXPECT_GE(2 * on_screen().height(), root->height()) << after;
    }

    FakeTray tray;
};

TEST_F(OnScreen, TheHourFormAndAZoomAtTheRightEdgeStayInside) {
    root->move(area().right() + 1 - root->width(), 100);
    timer->_start(3600);  // "01:00:00" is wider than "00:00"
    EXPECT_EQ(root->geometry().right(), area().right());
    EXPECT_EQ(root->y(), 100);
    const int hour_width = root->width();
    timer->_zoom(4);
    EXPECT_GT(root->width(), hour_width);
    EXPECT_EQ(root->geometry().right(), area().right());
    EXPECT_EQ(root->y(), 100);
    // Away from the edges the corner stays where it is.
    root->move(10, 20);
    timer->_zoom(4);
    EXPECT_EQ(root->pos(), QPoint(10, 20));
}

TEST_F(OnScreen, ADragThatLeavesTooLittleOnScreenEndsWithHalfOfItOn) {
    root->move(100, 100);
    const QPoint grip = timer->canvas->mapToGlobal(QPoint(20, 20));
    drag(timer->canvas, grip, grip + QPoint(-100 - root->width() + 10, -100 - root->height() + 5));
    expect_half_on_screen("a drag past the top-left corner");
    // The least move: exactly half of it on, no more.
    EXPECT_EQ(root->x(), -(root->width() / 2));
    EXPECT_EQ(root->y(), -(root->height() / 2));
    // A drag that keeps half of it on stays where it was dropped.
    root->move(100, 100);
    drag(timer->canvas, grip, grip + QPoint(-140, 0));
    EXPECT_EQ(root->pos(), QPoint(-40, 100));
}

TEST_F(OnScreen, ShrinkingWithTheWheelPastTheCornerEndsWithHalfOfItOn) {
    timer->font_size = 120;
    timer->_redraw();
    root->move(-root->width() / 2, -root->height() / 2);
    for (int i = 0; i < 5; ++i) {
        notch(-120);
        expect_half_on_screen("a notch down");
    }
    EXPECT_LT(timer->font_size, 120);
}

TEST_F(OnScreen, AStripDragEndsWithHalfOfItOn) {
    root->move(-root->width() / 2, -root->height() / 2);
    const QPoint grip = timer->resize_dots->mapToGlobal(QPoint(timer->resize_dots->width() / 2, 7));
    drag(timer->resize_dots, grip, grip + QPoint(0, -30));
    EXPECT_LT(timer->font_size, 52);
    expect_half_on_screen("a strip drag that shrank it");
}

TEST_F(OnScreen, AScreenChangeBringsTheWindowWhollyInside) {
    // Dropped half past the bottom-right corner while a larger screen was there: the offscreen
    // platform's one screen is the smaller one it changed to.
    const QPoint grip = timer->canvas->mapToGlobal(QPoint(20, 20));
    drag(timer->canvas, grip,
         grip + QPoint(area().right() - 20, area().bottom() - 10) - root->pos());
    timer->home_areas = {area().adjusted(0, 0, 640, 480)};
    const QPoint dropped = root->pos();
    timer->_follow_screens();
    EXPECT_TRUE(area().contains(root->geometry()));
    EXPECT_EQ(root->geometry().bottomRight(), area().bottomRight());
    // Where a window manager keeps a corner of it on the new screen, it is no place the user
    // chose: the window comes wholly inside all the same.
    root->move(area().right() - 20, area().bottom() - 12);
    timer->_follow_screens();
    EXPECT_EQ(root->geometry().bottomRight(), area().bottomRight());
    // And it goes back where it was dropped once the larger screen is back.
    EXPECT_EQ(timer->home.topLeft(), dropped);
}

TEST_F(OnScreen, TheTopCentreOfTheStartIsWhereTheScreenRulesStart) {
    // Before anything else moved it: a panel that comes or goes changes the screens' areas.
    const QRect start = root->geometry();
    timer->_follow_screens();
    EXPECT_EQ(root->geometry(), start);
    notch(120);
    notch(-120);
    EXPECT_EQ(root->geometry(), start);
}

TEST_F(OnScreen, OpeningFromTheTrayBringsALostWindowToTheTopCentre) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint top_centre = screen.topLeft() + app::top_centre(screen.size(), root->width());
    timer->_hide_to_tray();
    root->move(5000, 5000);  // where the screens left it while it was hidden
    timer->_show_from_tray();
    scheduler.run_due();
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->pos(), top_centre);
    // A window within reach keeps its place.
    root->move(-root->width() / 2, 40);
    timer->_hide_to_tray();
    timer->_show_from_tray();
    scheduler.run_due();
    EXPECT_EQ(root->pos(), QPoint(-root->width() / 2, 40));
}

TEST_F(OnScreen, ASecondStartShowsTheTimerFromTheTrayAndLeavesTheCountdown) {
    timer->_start(600);
    scheduler.advance(std::chrono::milliseconds(3000));
    timer->_hide_to_tray();
    ASSERT_FALSE(root->isVisible());
    timer->_on_second_start();
    scheduler.run_due();
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(timer->tray_icon, nullptr);
    EXPECT_EQ(tray.live(), 0);
    EXPECT_EQ(timer->remaining, 596);  // ticked at once, then once a second
    EXPECT_TRUE(timer->running);
    // Shown already: it stays shown, where it is.
    const QPoint place = root->pos();
    timer->_on_second_start();
    scheduler.run_due();
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->pos(), place);
}

TEST_F(OnScreen, AfterGrowingTheWindowComesBackToWhereTheUserPutIt) {
    const QSize start_size = root->size();
    const auto by_digits = [this](QPoint corner) {
        const QPoint grip = timer->canvas->mapToGlobal(QPoint(20, 20));
        drag(timer->canvas, grip, grip + corner - root->pos());
    };
    // Wheel notches, or a strip drag down and back up in one press.
    const std::function<QRect()> wheel_there_and_back = [this] {
        for (int i = 0; i < 30; ++i) notch(120);
        const QRect grown = root->geometry();
        for (int i = 0; i < 30; ++i) notch(-120);
        return grown;
    };
    const std::function<QRect()> strip_there_and_back = [this] {
        QWidget* strip = timer->resize_dots;
        const QPoint grip = strip->mapToGlobal(QPoint(strip->width() / 2, 7));
        send_mouse(strip, QEvent::MouseButtonPress, grip, Qt::LeftButton);
        send_mouse(strip, QEvent::MouseMove, grip + QPoint(0, 200), Qt::LeftButton);
        const QRect grown = root->geometry();
        send_mouse(strip, QEvent::MouseMove, grip, Qt::LeftButton);
        send_mouse(strip, QEvent::MouseButtonRelease, grip, Qt::NoButton);
        return grown;
    };
    const QRect a = area();
    struct Case {
        const char* what;
        std::function<void()> put;  // puts the window where the user wants it
    };
    const Case cases[] = {
        {"the top centre of the start", [] {}},
        {"dropped in the bottom-right corner",
         [&] {
             by_digits({a.right() + 1 - start_size.width() - 10,
                        a.bottom() + 1 - start_size.height() - 10});
         }},
        {"dropped past the top-left corner, where the drop left half of it on",
         [&] {
             by_digits({-start_size.width() + 10, -start_size.height() + 5});
         }},
        {"moved near the right edge by the window manager",
         [&] { root->move(a.right() + 1 - start_size.width() - 5, 40); }},
    };
    for (const auto& c : cases) {
        c.put();
        const QPoint corner = root->pos();
        for (const auto& there_and_back : {wheel_there_and_back, strip_there_and_back}) {
            const QRect grown = there_and_back();
            EXPECT_GT(grown.width(), start_size.width()) << c.what;
            EXPECT_EQ(root->size(), start_size) << c.what;
            EXPECT_EQ(root->pos(), corner)
                << c.what << ", grown to " << grown.x() << "," << grown.y() << " " << grown.width();
        }
    }
}

// Whether the window was shown at each raise it heard of.
class Raises : public QObject {
  public:
    explicit Raises(QWidget* window) : window_(window) { window->installEventFilter(this); }
    std::vector<bool> shown_at;

  private:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ZOrderChange) shown_at.push_back(window_->isVisible());
        return false;
    }
    QWidget* window_;
};

TEST_F(OnScreen, ASecondStartRaisesTheWindowOnlyOnceItIsShown) {
    // A raise sent to a hidden window leaves the window system's idea of its place wrong. (On
    // Windows showing a window changes its stacking too.)
    Raises raises(root);
    timer->_hide_to_tray();
    ASSERT_FALSE(root->isVisible());
    timer->_on_second_start();
    scheduler.run_due();
    ASSERT_FALSE(raises.shown_at.empty());
    EXPECT_EQ(std::count(raises.shown_at.begin(), raises.shown_at.end(), false), 0);
    const size_t after_show = raises.shown_at.size();
    timer->_on_second_start();  // shown already: raised again
    scheduler.run_due();
    EXPECT_GT(raises.shown_at.size(), after_show);
}

TEST_F(OnScreen, TheWindowTakesNoFocus) {
    EXPECT_TRUE(root->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(root->testAttribute(Qt::WA_ShowWithoutActivating));
}

}  // namespace
