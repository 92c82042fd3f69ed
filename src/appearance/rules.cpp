/*
 * Plain arithmetic for text size, ring width, dot positions, wheel steps and dragging; it holds no
 * state, so the caller keeps the wheel's remainder and passes it back with each event.
 */
#include "appearance/rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace appearance {

int clamp_size(int candidate, int min_font, int max_font) {
    return std::max(min_font, std::min(max_font, candidate));
}

int outline_for(int points) {
    return std::max(least_outline, points / outline_per);
}

Size size_rule(int candidate, int min_font, int max_font) {
    const int points = clamp_size(candidate, min_font, max_font);
    return {points, outline_for(points)};
}

// The sum is truncated, not the change: from 40, 4 pixels down give 41.6 and so 41, while 4 pixels
// up give 38.4 and so 38.
int resize_candidate(int start_font, int dy) {
    return int(std::trunc(start_font + dy * points_per_px));
}

std::array<int, dot_count> dot_centres(int width) {
    std::array<int, dot_count> centres{};
    for (int i = 0; i < dot_count; ++i)
        centres[std::size_t(i)] = width / 2 + dot_spacing * (i - dot_count / 2);
    return centres;
}

QRect dot_box(int x) {
    return QRect(QPoint(x - dot_half_width, dot_top),
                 QSize(2 * dot_half_width, dot_bottom - dot_top));
}

int wheel_steps(int& rest, int delta, bool smooth) {
    if (delta == 0) return 0;
    if (!smooth && std::abs(delta) >= notch) {
        rest = 0;
        return delta > 0 ? 1 : -1;
    }
    // Three deltas of 50 reach 150: one step, and 30 stays in rest for the next event.
    rest += delta;
    const int steps = rest / notch;  // toward zero, so the rest keeps its sign
    rest -= steps * notch;
    return steps;
}

QPoint dragged_to(QPoint window, QPoint pointer, QPoint pressed) {
    return window + pointer - pressed;
}

}  // namespace appearance
