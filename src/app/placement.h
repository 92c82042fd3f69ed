#pragma once

#include <QPoint>
#include <QSize>

namespace app {

// Where the window goes at start-up: centred across, 15 % down, in screen pixels. The left
// edge rounds down, so a window wider than the screen sits left of it.
QPoint top_centre(QSize screen, int window_width);

}  // namespace app
