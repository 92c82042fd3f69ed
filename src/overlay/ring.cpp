/*
 * Builds the square of positions around a centre point and uses it to recognise outlined text in a
 * list of items. outlined_group counts a run of like text items, then is_ring compares their
 * positions one by one with ring_offsets, so a change to the order there also changes which groups
 * are recognised.
 */
#include "overlay/ring.h"

#include <cmath>

namespace overlay {

std::vector<QPoint> ring_offsets(int radius) {
    std::vector<QPoint> offsets;
    if (radius <= 0) return offsets;
    // A full square less its centre: radius 1 gives 3 * 3 - 1 = 8 offsets.
    offsets.reserve(std::size_t(2 * radius + 1) * (2 * radius + 1) - 1);
    for (int dx = -radius; dx <= radius; ++dx)
        for (int dy = -radius; dy <= radius; ++dy)
            if (dx != 0 || dy != 0) offsets.emplace_back(dx, dy);
    return offsets;
}

namespace {

bool same_shape(const CanvasItem& a, const CanvasItem& b) {
    return a.kind == ItemKind::text && b.kind == ItemKind::text && a.text == b.text &&
           a.font == b.font;
}

// `count` items from `first` standing at ring_offsets around `centre`, in that order.
bool is_ring(const std::vector<CanvasItem>& items, std::size_t first, std::size_t count,
             QPoint centre, int& radius) {
    // With its centre, a ring fills an odd square: 24 copies give side 5 and radius 2, while 10
    // round to side 3 and fail, since 9 is not 11.
    const int side = int(std::lround(std::sqrt(double(count + 1))));
    if (side < 3 || side % 2 == 0 || std::size_t(side) * side != count + 1) return false;
    const std::vector<QPoint> offsets = ring_offsets(side / 2);
    for (std::size_t k = 0; k < count; ++k)
        if (items[first + k].at - centre != offsets[k]) return false;
    radius = side / 2;
    return true;
}

}  // namespace

std::size_t outlined_group(const std::vector<CanvasItem>& items, std::size_t first, int& radius) {
    const CanvasItem& head = items[first];
    if (head.kind != ItemKind::text) return 0;
    std::size_t run = 1;
    while (first + run < items.size() && same_shape(items[first + run], head) &&
           items[first + run].fill == head.fill)
        ++run;
    // The centre copy either has its own colour (it ends the run) or shares the ring's.
    for (std::size_t ring : {run, run - 1}) {
        // Eight copies around a differently coloured centre give a run of 8; in one shared colour
        // the run is 9, and the second pass takes its last item as the centre.
        const std::size_t centre = first + ring;
        if (ring < 8 || centre >= items.size() || !same_shape(items[centre], head)) continue;
        if (is_ring(items, first, ring, items[centre].at, radius)) return ring + 1;
    }
    return 0;
}

QString ring_fill(const QString& current_fg, const QString& key) {
    return parse_color(current_fg) == parse_color(key) ? key : QString(ring_color);
}

}  // namespace overlay
