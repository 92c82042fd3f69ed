#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

// Where the window goes: at start-up, as it grows, after a drag or a zoom, and when the screens
// change. `areas` are the screens' available areas, in screen pixels.
namespace app {

// Where the window goes at start-up: centred across, 15 % down, in screen pixels. The left
// edge rounds down, so a window wider than the screen sits left of it.
QPoint top_centre(QSize screen, int window_width);

// The area holding the largest part of `window`; where none holds any of it, the nearest one.
// `areas` must not be empty.
QRect home_area(const QRect& window, const std::vector<QRect>& areas);

// The top-left corner for a window that takes `size` on its `area`: where it is, unless that
// carries its right or bottom edge past the area's (or, for a window already past that edge,
// further past it); then left or up by just enough, never past the left or top edge.
QPoint grown_to(const QRect& before, QSize size, const QRect& area);

// The nearest top-left corner at which half of the window's width and half of its height lie
// on one area: where it is, when they already do. A window more than twice as large as an
// area covers that area instead.
QPoint within_reach(const QRect& window, const std::vector<QRect>& areas);

// Whether less than half of the window's width or height lies on every area.
bool out_of_reach(const QRect& window, const std::vector<QRect>& areas);

// The top-left corner for a window after the screens changed: where it is, when it lies wholly
// on one area; else the nearest place on one area, wholly inside where it fits (a window larger
// than the area covers it).
QPoint on_one_screen(const QRect& window, const std::vector<QRect>& areas);

// Where a window of `size` goes that the user put at `home` (its corner, and the size it had
// there) while the screens' areas were `home_areas`: at that corner, moved away from it only as
// far as the screens of now need. Its right and bottom edges stay on the area it is on, or no
// further past it than they were at home (growth, as `grown_to`); then half of it stays on one
// area while the screens are those of home (`within_reach`), and all of it once they changed
// (`on_one_screen`). Back at its home size on the same screens, it is back at the corner.
QPoint from_home(const QRect& home, QSize size, const std::vector<QRect>& home_areas,
                 const std::vector<QRect>& areas);

}  // namespace app
