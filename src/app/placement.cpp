#include "app/placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace app {

namespace {

constexpr int top_percent = 15;

// One axis of a rectangle, its far edge exclusive.
struct Span {
    int from, size;
    int to() const { return from + size; }
};

Span across(const QRect& r) {
    return {r.x(), r.width()};
}
Span down(const QRect& r) {
    return {r.y(), r.height()};
}

int overlap(Span a, Span b) {
    return std::max(0, std::min(a.to(), b.to()) - std::max(a.from, b.from));
}

// How far apart two spans are; 0 where they touch or overlap.
int gap(Span a, Span b) {
    return std::max({0, b.from - a.to(), a.from - b.to()});
}

std::int64_t squared(std::int64_t v) {
    return v * v;
}

std::int64_t distance(QPoint a, QPoint b) {
    return squared(a.x() - b.x()) + squared(a.y() - b.y());
}

// The start nearest to `window.from` at which at least `keep` of the window lies on `area`
// (all of the area, where the window cannot keep that much on it).
int reach_along(Span window, Span area, int keep) {
    keep = std::min(keep, area.size);
    const int lowest = area.from - (window.size - keep);
    const int highest = area.to() - keep;
    return std::clamp(window.from, std::min(lowest, highest), std::max(lowest, highest));
}

// The start nearest to `window.from` that puts the window wholly inside `area`, or, where it
// is larger, over all of it.
int inside_along(Span window, Span area) {
    const int a = area.from, b = area.to() - window.size;
    return std::clamp(window.from, std::min(a, b), std::max(a, b));
}

// Of one candidate corner per area, the one nearest to where the window is; the first wins a
// tie, and with no areas the window stays.
template <typename Place>
QPoint nearest(const QRect& window, const std::vector<QRect>& areas, Place place) {
    QPoint best = window.topLeft();
    std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
    for (const QRect& area : areas) {
        const QPoint candidate = place(area);
        const std::int64_t d = distance(candidate, window.topLeft());
        if (d < best_distance) {
            best = candidate;
            best_distance = d;
        }
    }
    return best;
}

// Half of a length, rounded up: what "half of it lies on the screen" needs.
int half(int length) {
    return length - length / 2;
}

}  // namespace

QPoint top_centre(QSize screen, int window_width) {
    const int spare = screen.width() - window_width;
    // Floor division: a window one pixel wider than the screen starts at -1, not 0.
    const int x = spare >= 0 ? spare / 2 : -((-spare + 1) / 2);
    return {x, screen.height() * top_percent / 100};
}

QRect home_area(const QRect& window, const std::vector<QRect>& areas) {
    const QRect* best = &areas.front();
    std::int64_t best_shared = -1;
    std::int64_t best_gap = std::numeric_limits<std::int64_t>::max();
    for (const QRect& area : areas) {
        const std::int64_t shared =
            std::int64_t(overlap(across(window), across(area))) * overlap(down(window), down(area));
        const std::int64_t apart =
            squared(gap(across(window), across(area))) + squared(gap(down(window), down(area)));
        if (shared > best_shared || (shared == 0 && best_shared == 0 && apart < best_gap)) {
            best = &area;
            best_shared = shared;
            best_gap = apart;
        }
    }
    return *best;
}

QPoint grown_to(const QRect& before, QSize size, const QRect& area) {
    const auto along = [](Span was, int length, Span area) {
        // The far edge may reach the area's, or stay where it already was beyond it.
        const int limit = std::max(area.to(), was.to());
        int from = was.from;
        if (from + length > limit) from = limit - length;
        return std::max(from, std::min(was.from, area.from));
    };
    return {along(across(before), size.width(), across(area)),
            along(down(before), size.height(), down(area))};
}

QPoint within_reach(const QRect& window, const std::vector<QRect>& areas) {
    return nearest(window, areas, [&](const QRect& area) {
        return QPoint(reach_along(across(window), across(area), half(window.width())),
                      reach_along(down(window), down(area), half(window.height())));
    });
}

bool out_of_reach(const QRect& window, const std::vector<QRect>& areas) {
    return within_reach(window, areas) != window.topLeft();
}

QPoint on_one_screen(const QRect& window, const std::vector<QRect>& areas) {
    for (const QRect& area : areas)
        if (area.contains(window)) return window.topLeft();
    return nearest(window, areas, [&](const QRect& area) {
        return QPoint(inside_along(across(window), across(area)),
                      inside_along(down(window), down(area)));
    });
}

QPoint from_home(const QRect& home, QSize size, const std::vector<QRect>& home_areas,
                 const std::vector<QRect>& areas) {
    if (areas.empty()) return home.topLeft();
    const QRect grown(grown_to(home, size, home_area(home, areas)), size);
    // The same screens may come listed in another order, as when another one becomes primary.
    const bool same_screens = areas.size() == home_areas.size() &&
                              std::is_permutation(areas.begin(), areas.end(), home_areas.begin());
    return same_screens ? within_reach(grown, areas) : on_one_screen(grown, areas);
}

}  // namespace app
