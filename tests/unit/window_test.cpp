/*
 * Checks the timer window from outside: where it is placed, what it shows at the start, how its
 * widgets nest, and how it closes. The placement arithmetic is tested alone as a pure function,
 * and a later test compares the real window's position with that function's result. Most window
 * tests take a ready timer, root and virtual scheduler from the shared fixture. The start-up test
 * builds its own instead, because it has to hook the tray before the constructor runs. Time moves
 * only when a test advances the scheduler, so no test waits on a real clock.
 */
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include "app/placement.h"
#include "fake_tray.h"
#include "fixture.h"
#include "overlay/canvas.h"

namespace {

TEST(Placement, TopCentreOfTheScreen) {
    struct Case {
        QSize screen;
        int width;
        QPoint expected;
    };
    // x is half the spare width rounded down, also below zero: 1920 - 251 = 1669 gives 834, and
    // 1920 - 1923 = -3 gives -2, where plain integer division would give -1. y is 15 % of the
    // screen height, rounded down: 768 gives 115.
    const Case cases[] = {
        {{1920, 1080}, 250, {835, 162}}, {{1920, 1080}, 251, {834, 162}},
        {{1366, 768}, 250, {558, 115}},  {{1920, 1080}, 1920, {0, 162}},
        {{1920, 1080}, 1921, {-1, 162}}, {{1920, 1080}, 1922, {-1, 162}},
        {{1920, 1080}, 1923, {-2, 162}}, {{800, 600}, 2020, {-610, 90}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::top_centre(c.screen, c.width), c.expected) << c.width;
}

using Window = TimerTest;

TEST_F(Window, SetUpAsAnOverlay) {
    EXPECT_EQ(root->windowTitle(), "Timer");
    const Qt::WindowFlags flags = root->windowFlags();
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    // 0.85 * 255 is 216.75, so the nearest bytes, 216 and 217, both lie within one step of 1/255.
    EXPECT_NEAR(root->windowOpacity(), 0.85, 1.0 / 255);  // the window keeps it as a byte
    EXPECT_TRUE(root->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(timer->transparent_color, "black");
    EXPECT_EQ(shown_text(), "00:00");
    EXPECT_EQ(shown_color(), "white");
    EXPECT_EQ(timer->canvas->items().size(), 25u);
}

// The window is shown by the constructor, and what its first frame does not need is there by
// the time the constructor returns, before the event loop can deliver any input: the menus,
// the tray followed once (while the window already shows), and what a screen reader reads.
TEST(WindowStart, TheRestIsReadyBeforeAnyInputOnceTheWindowShows) {
    // Declared before the timer, so the scheduler and the tray outlive it.
    platform::VirtualScheduler scheduler;
    FakeTray tray;
    auto* root = new QWidget;
    bool shown_at_follow = false;
    // Visibility is recorded during the call itself; looked at after the constructor, the window
    // would be visible whichever came first.
    tray.on_follow = [&] { shown_at_follow = root->isVisible(); };
    FloatingTimer timer(root, Services{.scheduler = scheduler, .tray = &tray});
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(tray.follows, 1);
    EXPECT_TRUE(shown_at_follow) << "the tray was followed before the window was shown";
    for (QMenu* m : {timer.menu, timer.preset_menu, timer.font_menu, timer.outline_menu,
                     timer.color_menu, timer.alpha_menu}) {
        // Ends the test on a null menu, before the next line dereferences it.
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(m->actions().isEmpty());
    }
    EXPECT_EQ(timer.canvas->accessibleName(), "00:00");
    EXPECT_EQ(timer.canvas->accessibleDescription(), "카운트다운 타이머의 남은 시간");
    // Without a tray the start is the same, less the tray.
    auto* bare_root = new QWidget;
    FloatingTimer bare(bare_root, Services{scheduler});
    EXPECT_TRUE(bare_root->isVisible());
    EXPECT_EQ(bare.canvas->accessibleName(), "00:00");
    delete bare_root;
    delete root;
}

TEST_F(Window, FieldsStartAsTheTimerExpects) {
    EXPECT_EQ(timer->remaining, 0);
    EXPECT_EQ(timer->total_time, 0);
    EXPECT_FALSE(timer->running);
    EXPECT_FALSE(timer->paused);
    EXPECT_EQ(timer->font_size, 52);
    EXPECT_EQ(timer->min_font, 16);
    EXPECT_EQ(timer->max_font, 300);
    EXPECT_EQ(timer->outline_width, 2);
    EXPECT_FALSE(timer->_custom_color.has_value());
    EXPECT_EQ(timer->current_font, "Arial Black");
    EXPECT_EQ(timer->font_list.size(), 8);
    EXPECT_EQ(timer->font_list.back(), "Bahnschrift");
    // An assertion that stops here, since front() and back() on an empty list are undefined.
    ASSERT_EQ(timer->presets.size(), 9u);
    EXPECT_EQ(timer->presets.front(), std::make_pair(QString("1분"), 60));
    EXPECT_EQ(timer->presets.back(), std::make_pair(QString("60분"), 3600));
}

TEST_F(Window, WidgetTreeAndStrip) {
    EXPECT_EQ(timer->main_frame->parentWidget(), root.data());
    EXPECT_EQ(timer->canvas->parentWidget(), timer->main_frame);
    EXPECT_EQ(timer->resize_bar->parentWidget(), timer->main_frame);
    EXPECT_EQ(timer->resize_dots->parentWidget(), timer->resize_bar);
    EXPECT_EQ(timer->resize_bar->height(), 14);
    EXPECT_EQ(timer->resize_dots->height(), 14);
    // The strip spans the window along its bottom edge.
    EXPECT_EQ(timer->resize_bar->mapTo(root, QPoint(0, 0)), QPoint(0, root->height() - 14));
    EXPECT_EQ(timer->resize_dots->width(), root->width());
    EXPECT_EQ(timer->resize_bar->cursor().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(timer->resize_dots->cursor().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(timer->canvas->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Window, PlacedAtTheTopCentreOnce) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // top_centre knows only the screen's size, so the screen's own origin is added for a primary
    // screen that does not start at 0,0.
    EXPECT_EQ(root->pos(), screen.topLeft() + app::top_centre(screen.size(), root->width()));
    const QPoint placed = root->pos();
    const int width = root->width();
    // A larger text that still fits (each platform's face has its own width) keeps the corner.
    timer->font_size = 80;
    timer->_redraw();
    // Without real growth, the unchanged position below would prove nothing.
    ASSERT_GT(root->width(), width);
    ASSERT_LE(placed.x() + root->width(), screen.x() + screen.width()) << "grown past the edge";
    EXPECT_EQ(root->pos(), placed);
}

TEST_F(Window, QuitDestroysTheWindowAndDropsPendingTimers) {
    bool ran = false;
    scheduler.after(platform::Millis(1000), [&] { ran = true; });
    timer->_quit();
    // No event loop runs here to deliver a deferred delete, so it is sent by hand before root is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(root.isNull());
    // Well past the 1000 ms of the pending callback, which would have run by now had it survived.
    scheduler.advance(platform::Millis(5000));
    EXPECT_FALSE(ran);
}

}  // namespace
