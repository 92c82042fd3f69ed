/*
 * Checks the arithmetic that decides where a window's top-left corner goes when its size or the
 * set of screens changes. Each test walks a table of cases, hands plain rectangles to a function
 * of `app` and compares the position or screen it returns, so no real window or monitor is
 * involved. The first four tests take one rule each: growing on a screen, choosing the screen a
 * window belongs to, keeping half of it reachable, and bringing it wholly onto one screen. The
 * last runs sequences of sizes and screens from one remembered home rectangle.
 */
#include <QRect>

#include <gtest/gtest.h>

#include <vector>

#include "app/placement.h"

namespace {

using Areas = std::vector<QRect>;

// Rectangles are x, y, width, height, so the first column or row beyond one is x + width or y +
// height: 1920 and 1080 here. The expected positions below are worked out from those sums.
const QRect full_hd{0, 0, 1920, 1080};
const Areas one_screen{full_hd};
// The two screens touch at x = 1920 without a gap, so a window can lie across the seam and still
// be wholly visible.
const Areas side_by_side{{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
const Areas stacked{{0, 0, 1920, 1080}, {0, 1080, 1920, 1080}};
// A smaller monitor on the right, level with the top: below it is no screen.
const Areas uneven{{0, 0, 1920, 1080}, {1920, 0, 1280, 720}};

// The top-left corner stays put unless the new size would cross the right or bottom edge; then the
// window moves back just far enough, but not beyond the area's left or top edge. A window already
// past an edge may stay as far past it, but growth must not push it further.
TEST(Placement, GrowthStaysOnItsScreen) {
    struct Case {
        const char* what;
        QRect before;
        QSize size;
        QRect area;
        QPoint expected;
    };
    const QRect right_monitor{1920, 0, 1920, 1080};
    const QRect below_a_panel{0, 32, 1920, 1048};
    // At the right edge, 1670 + 420 passes 1920, so x becomes 1920 - 420 = 1500. The window
    // already past it ends at 1800 + 250 = 2050, and that end is kept: 2050 - 300 = 1750. Under a
    // panel the top limit is 32, not 0.
    const Case cases[] = {
        {"room to grow", {100, 100, 250, 107}, {330, 140}, full_hd, {100, 100}},
        {"at the right edge", {1670, 162, 250, 107}, {420, 107}, full_hd, {1500, 162}},
        {"at the bottom edge", {100, 1000, 250, 80}, {250, 120}, full_hd, {100, 960}},
        {"in the corner", {1670, 1000, 250, 80}, {300, 100}, full_hd, {1620, 980}},
        {"wider than the screen", {835, 162, 250, 107}, {2020, 485}, full_hd, {0, 162}},
        {"taller than the screen", {100, 500, 250, 107}, {250, 1200}, full_hd, {100, 0}},
        {"already past the right edge: no further",
         {1800, 162, 250, 107},
         {300, 107},
         full_hd,
         {1750, 162}},
        {"already past the left edge", {-100, 162, 250, 107}, {300, 107}, full_hd, {-100, 162}},
        {"past the left edge, wider than the screen",
         {-100, 0, 1900, 100},
         {2100, 100},
         full_hd,
         {-100, 0}},
        {"shrinking at the edge", {1670, 162, 420, 107}, {250, 107}, full_hd, {1670, 162}},
        {"on the right monitor", {3600, 100, 200, 100}, {300, 100}, right_monitor, {3540, 100}},
        {"under a panel", {100, 1000, 250, 80}, {250, 120}, below_a_panel, {100, 960}},
        {"taller than the area under a panel",
         {100, 500, 250, 107},
         {250, 1100},
         below_a_panel,
         {100, 32}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::grown_to(c.before, c.size, c.area), c.expected) << c.what;
}

// The largest overlap wins; with no overlap at all, the nearest area does.
TEST(Placement, HomeAreaHoldsMostOfTheWindowOrIsNearest) {
    struct Case {
        const char* what;
        QRect window;
        Areas areas;
        QRect expected;
    };
    // From 1800, a width of 260 puts 120 columns on the left screen and 140 on the right; from
    // 1700 it is 220 against 40. The window at (2100, 760) touches neither uneven screen, but is
    // 40 rows below the small one and 180 columns right of the large one.
    const Case cases[] = {
        {"inside the first", {100, 100, 250, 107}, side_by_side, side_by_side[0]},
        {"more on the right one", {1800, 100, 260, 110}, side_by_side, side_by_side[1]},
        {"more on the left one", {1700, 100, 260, 110}, side_by_side, side_by_side[0]},
        {"off the right of both", {4000, 100, 260, 110}, side_by_side, side_by_side[1]},
        {"below the lower one", {100, 2300, 260, 110}, stacked, stacked[1]},
        {"below the smaller one", {2100, 760, 260, 110}, uneven, uneven[1]},
    };
    for (const auto& c : cases) EXPECT_EQ(app::home_area(c.window, c.areas), c.expected) << c.what;
}

// A window may hang over an edge as long as half its width and half its height stay on a screen.
// Without any screens its position is returned unchanged.
TEST(Placement, HalfOfTheWindowStaysWithinReach) {
    struct Case {
        const char* what;
        QRect window;
        Areas areas;
        QPoint expected;
    };
    // For a width of 260 the rightmost x is 1920 - 130 = 1790; for 261 it is 1789, which leaves
    // 131 columns on. A 2020 wide window cannot have half of itself on an 800 wide screen, so it
    // has to cover the screen instead: its right end is brought to 800, giving x = 800 - 2020 =
    // -1220.
    const Case cases[] = {
        {"inside", {100, 100, 260, 110}, one_screen, {100, 100}},
        {"past the top-left corner", {-146, -68, 260, 110}, one_screen, {-130, -55}},
        {"past the right edge", {1800, 500, 260, 110}, one_screen, {1790, 500}},
        {"exactly half on", {1790, 500, 260, 110}, one_screen, {1790, 500}},
        {"odd width: the larger half on", {1790, 500, 261, 110}, one_screen, {1789, 500}},
        {"far away", {5000, 5000, 260, 110}, one_screen, {1790, 1025}},
        {"more than twice the screen covers it",
         {-1500, 0, 2020, 485},
         {{0, 0, 800, 600}},
         {-1220, 0}},
        {"across two monitors", {1800, 100, 260, 110}, side_by_side, {1800, 100}},
        {"off the right monitor", {3800, 100, 260, 110}, side_by_side, {3710, 100}},
        {"above the seam: the nearer monitor", {1850, -100, 260, 110}, side_by_side, {1850, -55}},
        {"below the lower monitor", {100, 2200, 260, 110}, stacked, {100, 2105}},
        {"across stacked monitors", {100, 1030, 260, 110}, stacked, {100, 1030}},
        {"where no monitor is", {2000, 800, 260, 110}, uneven, {2000, 665}},
        {"no screens", {5000, 5000, 260, 110}, {}, {5000, 5000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::within_reach(c.window, c.areas), c.expected) << c.what;
        // The yes-or-no answer must agree with the move: true exactly when the corrected position
        // differs from the present one.
        EXPECT_EQ(app::out_of_reach(c.window, c.areas), c.expected != c.window.topLeft()) << c.what;
    }
}

// Stricter than keeping half within reach: the whole window must fit on one screen, and one too
// large for it starts at the screen's left or top edge.
TEST(Placement, AfterAScreenChangeOntoTheNearestScreen) {
    struct Case {
        const char* what;
        QRect window;
        Areas areas;
        QPoint expected;
    };
    const Areas smaller{{0, 0, 1280, 720}};
    const Areas right_only{{1920, 0, 1920, 1080}};
    // The corner case gives 1280 - 260 = 1020 and 720 - 110 = 610. Across the seam, 140 of 260
    // columns are on the right screen, so the window moves there entirely, to x = 1920.
    const Case cases[] = {
        {"still inside", {100, 100, 260, 110}, smaller, {100, 100}},
        {"near the old bottom-right corner", {1694, 902, 260, 110}, smaller, {1020, 610}},
        {"partly past the edge", {1200, 100, 260, 110}, smaller, {1020, 100}},
        {"larger than the screen covers it", {100, 100, 2020, 485}, smaller, {0, 100}},
        {"its monitor removed", {300, 300, 260, 110}, right_only, {1920, 300}},
        {"across two monitors: onto the nearer", {1800, 100, 260, 110}, side_by_side, {1920, 100}},
        {"on the smaller monitor", {3000, 100, 260, 110}, uneven, {2940, 100}},
        {"no screens", {5000, 5000, 260, 110}, {}, {5000, 5000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::on_one_screen(c.window, c.areas), c.expected) << c.what;
}

// Every position is computed from the home rectangle, not from the previous step, so shifts don't
// add up and returning to the home size on the home screens gives back the exact home position.
TEST(Placement, FromItsCornerOnlyAsFarAsTheScreensNeedAndBack) {
    // One size after another, each from the same home; the last step is back at the home size.
    struct Step {
        Areas areas;
        QSize size;
        QPoint expected;
    };
    struct Case {
        const char* what;
        QRect home;
        // The screens as they were when the home was set. While they are the same, in whatever
        // order, a home hanging over an edge is respected; once they differ, the window is brought
        // wholly onto a screen.
        Areas home_areas;
        std::vector<Step> steps;
    };
    const QSize small{211, 125};  // "00:00" at 52 points
    const Areas smaller{{0, 0, 1280, 720}};
    const Areas right_only{{1920, 0, 1920, 1080}};
    const Areas below_a_panel{{0, 32, 1920, 1048}};
    // The home at 1814 ends at 2025, so a width of 330 gives 2025 - 330 = 1695 on the same screen.
    // When a panel changes the area, that allowance goes and x is 1920 - 211 = 1709. Shrinking to
    // 100 by 60 past the top-left corner moves the window to (-50, -30), so that half of the
    // smaller size stays on.
    const Case cases[] = {
        {"the top centre, to 300 points and back",
         {854, 162, 211, 125},
         one_screen,
         {{one_screen, {1078, 562}, {842, 162}}, {one_screen, small, {854, 162}}}},
        {"the bottom-right corner, to 92 points and back",
         {1690, 930, 211, 125},
         one_screen,
         {{one_screen, {353, 197}, {1567, 883}},
          {one_screen, {290, 160}, {1630, 920}},
          {one_screen, small, {1690, 930}}}},
        {"wider than the screen",
         {854, 162, 211, 125},
         one_screen,
         {{one_screen, {2020, 485}, {0, 162}}, {one_screen, small, {854, 162}}}},
        {"dropped half past the right edge: no further past it",
         {1814, 162, 211, 125},
         one_screen,
         {{one_screen, {330, 180}, {1695, 162}}, {one_screen, small, {1814, 162}}}},
        {"dropped half past the top-left corner, then smaller",
         {-105, -62, 211, 125},
         one_screen,
         {{one_screen, {100, 60}, {-50, -30}}, {one_screen, small, {-105, -62}}}},
        {"at the right edge of the right monitor",
         {3600, 100, 211, 125},
         side_by_side,
         {{side_by_side, {353, 197}, {3487, 100}}, {side_by_side, small, {3600, 100}}}},
        {"half past the right monitor's edge, then another monitor primary",
         {3734, 100, 211, 125},
         side_by_side,
         {{{side_by_side[1], side_by_side[0]}, small, {3734, 100}}}},
        {"across the seam, mostly on the left monitor",
         {1800, 100, 211, 125},
         side_by_side,
         {{side_by_side, {353, 197}, {1658, 100}}, {side_by_side, small, {1800, 100}}}},
        {"a smaller screen in between, grown there",
         {1694, 902, 211, 125},
         one_screen,
         {{smaller, small, {1069, 595}},
          {smaller, {353, 197}, {927, 523}},
          {one_screen, {353, 197}, {1567, 883}},
          {one_screen, small, {1694, 902}}}},
        {"its monitor removed in between",
         {300, 300, 211, 125},
         side_by_side,
         {{right_only, small, {1920, 300}}, {side_by_side, small, {300, 300}}}},
        {"a panel appears under a window half past the edge: all of it on, then back",
         {1814, 162, 211, 125},
         one_screen,
         {{below_a_panel, small, {1709, 162}}, {one_screen, small, {1814, 162}}}},
        {"no screens", {1690, 930, 211, 125}, one_screen, {{{}, {353, 197}, {1690, 930}}}},
    };
    for (const auto& c : cases)
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            EXPECT_EQ(app::from_home(c.home, step.size, c.home_areas, step.areas), step.expected)
                << c.what << ", step " << i;
        }
}

}  // namespace
