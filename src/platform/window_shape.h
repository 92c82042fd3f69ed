#pragma once

#include <QRegion>

#include <optional>

class QWidget;

// Where a top-level window shows and where it takes the pointer, set on its native window at
// once: from the Show event on, before the window is first mapped, and whenever either changes.
// Defined by x11/window_shape.cpp (X11, XWayland and native Wayland), or none/window_shape.cpp
// where the window's pixels decide both (Windows' layered windows).
namespace platform {

// Where the window shows, in the window's own coordinates; none: the whole window, its alpha
// blended by a compositor. Only where no compositor blends the alpha does a shape apply.
void set_shown_area(QWidget* window, const std::optional<QRegion>& shown);

// Where the window takes the pointer; a press, a wheel turn or a crossing elsewhere goes to
// the window below. Never empty. `anew` where the native window may have been made again
// since the last call (at a Show, at the first exposure), and must be told even the same area.
void set_pointer_area(QWidget* window, const QRegion& pointer, bool anew = false);

}  // namespace platform
