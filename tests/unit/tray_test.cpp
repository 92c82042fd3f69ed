/*
 * Drives hiding to the tray and coming back, with a fake tray in place of the platform's and a
 * scheduler whose clock moves only when a test advances it. Hiding puts an icon with a menu into
 * the fake, which keeps a record of it even after release, so tests can still ask what became of
 * it. A menu entry acts in two steps: triggering it takes the icon out at once, while showing or
 * destroying the window waits in the scheduler for the hand-over. Qt's deferred deletions are a
 * further step, which tests flush themselves.
 */
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "fake_tray.h"
#include "fixture.h"

namespace {

using namespace std::chrono_literals;

// What the user sees of a pixel: every channel within a few steps of the expected colour.
bool looks(QRgb pixel, const char* expected) {
    // The tolerance leaves room for antialiasing and rounding: #1a1a2e is (26, 26, 46), so red
    // passes from 22 to 30, and white passes from 251 up.
    const QColor want(expected);
    return std::abs(qRed(pixel) - want.red()) <= 4 && std::abs(qGreen(pixel) - want.green()) <= 4 &&
           std::abs(qBlue(pixel) - want.blue()) <= 4;
}

class TrayTest : public TimerTest {
  protected:
    void SetUp() override {
        TimerTest::SetUp();
        // The base set-up runs first because this line goes through timer. The timer gets the
        // fake's plain address, so a test can later clear the pointer or put it back.
        timer->services.tray = &tray;
    }

    // Finds an entry by its exact visible text. Null stands both for an icon without a menu and
    // for a menu without that text.
    QAction* entry(const QString& text) {
        if (!tray.last().menu) return nullptr;
        for (QAction* action : tray.last().menu->actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    void pick(const QString& text) {
        QAction* action = entry(text);
        // A failed ASSERT leaves only this helper, not the calling test. It still keeps a missing
        // entry from being dereferenced below, and the test goes on to report its own failures.
        ASSERT_NE(action, nullptr) << text.toStdString();
        action->trigger();
    }
    // Runs what the menu's entries handed over to the event loop.
    void hand_over() { scheduler.run_due(); }
    // What deleteLater() was asked to delete normally goes when control returns to an event loop.
    // These tests run none, so the deletions are forced here, for all receivers, at a moment the
    // test chooses.
    static void release_deferred() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    FakeTray tray;
};

TEST_F(TrayTest, ImageIsTheClockFace) {
    const QImage image = timer->_create_tray_icon();
    ASSERT_EQ(image.size(), QSize(64, 64));
    EXPECT_FALSE(image.hasAlphaChannel());
    struct Spot {
        int x, y;
        const char* color;
        const char* what;
    };
    const char* bg = "#1a1a2e";
    const char* white = "#ffffff";
    // The ring runs from 9 to 55 both ways, which puts the centre at 32 and the outer radius at
    // 23; (16, 16) is about 22.6 from the centre and so on the ring. The slanted hand falls one
    // pixel for every two across: (38, 35), (42, 37) and (48, 40) lie on one line from the centre,
    // and the last being background limits the hand's length. Background spots next to white ones
    // pin the widths.
    const Spot spots[] = {
        {0, 0, bg, "corner"},
        {63, 0, bg, "corner"},
        {0, 63, bg, "corner"},
        {63, 63, bg, "corner"},
        {32, 32, white, "centre, where the hands meet"},
        {32, 9, white, "ring, top"},
        {32, 10, white, "ring, top, 3 pixels wide"},
        {32, 12, bg, "inside the ring, top"},
        {32, 55, white, "ring, bottom"},
        {32, 54, white, "ring, bottom, 3 pixels wide"},
        {9, 32, white, "ring, left"},
        {10, 32, white, "ring, left, 3 pixels wide"},
        {55, 32, white, "ring, right"},
        {54, 32, white, "ring, right, 3 pixels wide"},
        {52, 32, bg, "inside the ring, right"},
        {16, 16, white, "ring, upper left"},
        {48, 48, white, "ring, lower right"},
        {32, 5, bg, "outside the ring"},
        {58, 32, bg, "outside the ring"},
        {32, 13, bg, "between the ring and the upright hand's tip"},
        {20, 44, bg, "inside the ring, away from the hands"},
        {32, 20, white, "upright hand"},
        {31, 25, white, "upright hand, 3 pixels wide"},
        {33, 25, white, "upright hand, 3 pixels wide"},
        {30, 25, bg, "beside the upright hand"},
        {34, 25, bg, "beside the upright hand"},
        {32, 42, bg, "below the centre: no hand points down"},
        {38, 35, white, "slanted hand"},
        {42, 37, white, "slanted hand"},
        {38, 33, bg, "above the slanted hand: 2 pixels wide"},
        {38, 37, bg, "below the slanted hand: 2 pixels wide"},
        {48, 40, bg, "beyond the slanted hand's tip"},
        {26, 29, bg, "no hand towards the upper left"},
    };
    for (const auto& s : spots) {
        const QRgb pixel = image.pixel(s.x, s.y);
        // EXPECT rather than ASSERT, so one wrong spot does not hide the others and the failures
        // together show which part of the drawing moved.
        EXPECT_TRUE(looks(pixel, s.color))
            << s.what << " at (" << s.x << ", " << s.y
            << "): " << QColor(pixel).name().toStdString() << " instead of " << s.color;
    }
}

TEST_F(TrayTest, HidingPutsAFreshIconWithItsMenuIntoTheTray) {
    const QPoint place = root->pos();
    timer->_hide_to_tray();

    EXPECT_FALSE(root->isVisible());
    ASSERT_EQ(tray.icons.size(), 1u);
    FakeTray::Icon& icon = tray.last();
    EXPECT_TRUE(icon.in_tray);
    EXPECT_EQ(icon.shows, 1);
    EXPECT_EQ(icon.name, "타이머");
    EXPECT_EQ(icon.title, "플로팅 타이머");
    // QImage compares size and pixels, not identity, so a newly drawn face equals the one the tray
    // was given.
    EXPECT_EQ(icon.image, timer->_create_tray_icon());
    ASSERT_NE(timer->tray_icon, nullptr);

    ASSERT_TRUE(icon.menu);
    QStringList texts;
    for (QAction* action : icon.menu->actions()) texts << action->text();
    EXPECT_EQ(texts, QStringList({"타이머 열기", "종료"}));
    // Neither entry may be the menu's default action, which styles commonly set apart in bold.
    EXPECT_EQ(icon.menu->defaultAction(), nullptr);

    // Hidden, the window keeps its place for when it comes back.
    EXPECT_EQ(root->pos(), place);
}

TEST_F(TrayTest, OpenTakesTheIconOutBeforeTheWindowIsBack) {
    const QPoint place = root->pos();
    timer->_hide_to_tray();
    pick("타이머 열기");

    // The icon itself is gone by now; this is the fake's record of it, which stays readable after
    // the release.
    FakeTray::Icon& icon = tray.last();
    EXPECT_FALSE(icon.in_tray);
    EXPECT_TRUE(icon.released);
    EXPECT_EQ(timer->tray_icon, nullptr);
    EXPECT_FALSE(root->isVisible()) << "the window is shown only by the hand-over";

    hand_over();
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->pos(), place);
    // The menu's own action started all this, and deleting a menu while its action is still
    // emitting would pull the sender from under the signal. So the menu has to be gone only once
    // deferred deletions have run.
    release_deferred();
    EXPECT_FALSE(icon.menu) << "the menu goes with its icon";
    EXPECT_EQ(tray.live(), 0);
}

TEST_F(TrayTest, QuitTakesTheIconOutThenDestroysTheWindow) {
    bool ran = false;
    scheduler.after(1000ms, [&ran] { ran = true; });  // a tick still pending
    timer->_hide_to_tray();
    pick("종료");

    EXPECT_FALSE(tray.last().in_tray);
    EXPECT_EQ(tray.live(), 0);
    // Flushing before the hand-over proves that picking the entry did not already queue the
    // window's deletion; otherwise root would be null here.
    release_deferred();
    EXPECT_TRUE(root) << "the window is destroyed only by the hand-over";

    hand_over();
    release_deferred();
    EXPECT_FALSE(root);
    // Goes well past the tick's due time of 1000 ms, so a tick that survived the quit would have
    // run.
    scheduler.advance(5000ms);
    EXPECT_FALSE(ran) << "nothing pending runs after the window is gone";
}

TEST_F(TrayTest, EveryHidingMakesFreshObjects) {
    timer->_hide_to_tray();
    // Keeping this copy also keeps the first image's data alive, so its cache key can be compared
    // with the second one's.
    const QImage first_image = tray.last().image;
    const QMenu* first_menu = tray.last().menu;
    const platform::TrayIcon* first_icon = timer->tray_icon.get();
    pick("타이머 열기");
    hand_over();

    timer->_hide_to_tray();
    ASSERT_EQ(tray.icons.size(), 2u);
    EXPECT_TRUE(tray.icons[0]->released);
    EXPECT_TRUE(tray.last().in_tray);
    EXPECT_EQ(tray.live(), 1);
    EXPECT_NE(timer->tray_icon.get(), first_icon);
    EXPECT_NE(tray.last().menu.data(), first_menu);
    // The cache key tells image objects apart and == compares their pixels. Together with the next
    // check this asks for a second drawing that looks the same, not for the first image handed out
    // again.
    EXPECT_NE(tray.last().image.cacheKey(), first_image.cacheKey());
    EXPECT_EQ(tray.last().image, first_image);

    // The fresh menu works as the first one did.
    pick("타이머 열기");
    hand_over();
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(tray.live(), 0);
}

TEST_F(TrayTest, AtMostOneIconIsLive) {
    timer->_hide_to_tray();
    timer->_hide_to_tray();
    // The list keeps released icons too, so a size of one shows that the second hide did not swap
    // the icon for a new one either.
    EXPECT_EQ(tray.icons.size(), 1u);
    EXPECT_EQ(tray.live(), 1);
}

TEST_F(TrayTest, WithoutATrayHidingLeavesTheWindowShown) {
    // With no icon to click, a hidden window could not be brought back from the tray, so the hide
    // must be refused and leave no icon behind.
    tray.go_away();
    timer->_hide_to_tray();
    EXPECT_TRUE(root->isVisible());
    EXPECT_TRUE(tray.icons.empty());
    EXPECT_EQ(timer->tray_icon, nullptr);

    // No tray facility at all is the same as no tray.
    timer->services.tray = nullptr;
    timer->_hide_to_tray();
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(timer->tray_icon, nullptr);

    // Once a tray is there, hiding works.
    timer->services.tray = &tray;
    // The fake was still away while the pointer was null, so both must be restored before hiding
    // can succeed.
    tray.come_back();
    timer->_hide_to_tray();
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(tray.live(), 1);
}

TEST_F(TrayTest, WhenTheTrayGoesAwayTheWindowComesBack) {
    const QPoint place = root->pos();
    timer->_hide_to_tray();
    scheduler.advance(5000ms);
    EXPECT_FALSE(root->isVisible()) << "the window stays hidden while the tray is there";

    tray.go_away();
    // Losing the whole tray must bring the window back within one second, without the five seconds
    // allowed for an icon that is merely not taken.
    scheduler.advance(1000ms);
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->pos(), place);
    EXPECT_EQ(timer->tray_icon, nullptr);
    EXPECT_EQ(tray.live(), 0);

    // A tray that comes back takes the window again.
    tray.come_back();
    timer->_hide_to_tray();
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(tray.live(), 1);
}

// A tray that is there may still not show the icon (a host that fails to read it, a watcher
// that lists it for no host, a host that drops it): the window stays hidden only while the
// icon is taken, with five seconds for a host to take it, or to take it again.
TEST_F(TrayTest, TheWindowStaysHiddenOnlyWhileTheIconIsTaken) {
    struct Change {
        int at_ms;
        bool taken;
    };
    struct Case {
        const char* what;
        bool taken_at_once;
        std::vector<Change> changes;
        int hidden_at_ms;  // still hidden then
        int back_by_ms;    // shown again by then; 0: never, over fifteen seconds
    };
    // Read the third case as: dropped at 5000, still hidden at 9500, shown by 10000, as the five
    // seconds count from the drop and not from the hide. In the fourth the gap is only 1200 ms, so
    // the window never returns.
    const Case cases[] = {
        {"never taken", false, {}, 4500, 5000},
        {"taken four seconds after the hide", false, {{4000, true}}, 10000, 0},
        {"taken, then dropped", true, {{5000, false}}, 9500, 10000},
        {"dropped and taken again, as by a host that restarts",
         true,
         {{5000, false}, {6200, true}},
         10000,
         0},
        {"taken only after the time to take it ran out", false, {{5600, true}}, 4500, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be set before the hide, since it decides whether the new icon starts out taken.
        tray.takes = c.taken_at_once;
        const QPoint place = root->pos();
        const platform::TimePoint hid = scheduler.now();
        timer->_hide_to_tray();
        ASSERT_FALSE(root->isVisible());
        FakeTray::Icon& icon = tray.last();
        std::size_t next = 0;
        const int until = std::max({c.hidden_at_ms, c.back_by_ms, 15000});
        int came_back_at = -1;
        // Changes apply only when their time equals t, so they must be multiples of 100 ms and in
        // ascending order; one that is skipped would also block those after it.
        for (int t = 100; t <= until; t += 100) {
            scheduler.advance(100ms);
            // A change takes effect after the scheduler has run up to that time. An icon no longer
            // in the tray cannot become taken, which covers the last case: the window is back by
            // 5000 and the change at 5600 finds the icon gone.
            for (; next < c.changes.size() && c.changes[next].at_ms == t; ++next)
                icon.taken = icon.in_tray && c.changes[next].taken;
            // Keeps only the first return, measured from the hide and seen in 100 ms steps.
            if (came_back_at < 0 && root->isVisible())
                came_back_at = int((scheduler.now() - hid) / 1ms);
        }
        if (c.back_by_ms == 0) {
            EXPECT_EQ(came_back_at, -1) << "the window came back while the icon was shown";
            EXPECT_TRUE(icon.in_tray);
            // Still hidden here, so the window is opened through the menu; the next case needs it
            // shown and the tray empty.
            pick("타이머 열기");
            hand_over();
        } else {
            EXPECT_GT(came_back_at, c.hidden_at_ms) << "the window came back too soon";
            EXPECT_GE(came_back_at, 0) << "the window never came back";
            EXPECT_LE(came_back_at, c.back_by_ms);
            EXPECT_EQ(root->pos(), place);
            EXPECT_EQ(timer->tray_icon, nullptr);
            EXPECT_TRUE(icon.released) << "an icon left in the tray";
        }
        ASSERT_TRUE(root->isVisible());
        EXPECT_EQ(tray.live(), 0);
    }
}

TEST_F(TrayTest, NoCheckIsLeftBehindOnceShown) {
    // A baseline rather than zero, so work pending before the hide does not count. It is compared
    // after the hand-over, which is itself a scheduled task until it runs.
    const std::size_t before = scheduler.pending();
    timer->_hide_to_tray();
    pick("타이머 열기");
    hand_over();
    EXPECT_EQ(scheduler.pending(), before);
    // A tray gone after the window came back does nothing more to it.
    tray.go_away();
    scheduler.advance(5000ms);
    EXPECT_TRUE(root->isVisible());
}

TEST_F(TrayTest, CountdownGoesOnWhileHidden) {
    timer->remaining = 75;
    timer->total_time = 300;
    timer->running = true;
    timer->_update_display();
    int ticks = 0;
    // Stands in for the countdown's tick and does not schedule itself again, so one second gives
    // exactly one tick: 75 becomes 74, shown as 01:14.
    scheduler.after(1000ms, [&] {
        ++ticks;
        --timer->remaining;
        timer->_update_display();
    });

    timer->_hide_to_tray();
    EXPECT_EQ(timer->remaining, 75);
    EXPECT_EQ(timer->total_time, 300);
    EXPECT_TRUE(timer->running);
    EXPECT_FALSE(timer->paused);

    scheduler.advance(1000ms);
    EXPECT_EQ(ticks, 1) << "hiding kept the pending tick";
    pick("타이머 열기");
    hand_over();
    EXPECT_TRUE(timer->running);
    EXPECT_EQ(timer->remaining, 74);
    EXPECT_EQ(shown_text(), "01:14");
    EXPECT_EQ(shown_color(), "white");
}

}  // namespace
