#include "app/placement.h"

namespace app {

namespace {
constexpr int top_percent = 15;
}  // namespace

QPoint top_centre(QSize screen, int window_width) {
    const int spare = screen.width() - window_width;
    // Floor division: a window one pixel wider than the screen starts at -1, not 0.
    const int x = spare >= 0 ? spare / 2 : -((-spare + 1) / 2);
    return {x, screen.height() * top_percent / 100};
}

}  // namespace app
