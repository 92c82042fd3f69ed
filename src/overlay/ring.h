#pragma once

#include <QPoint>

#include <cstddef>
#include <vector>

#include <QString>

#include "overlay/items.h"

namespace overlay {

// The ring is near-black rather than the key colour itself, which would be see-through.
inline constexpr const char* ring_color = "#010101";

// The fill of the ring: it vanishes with the digits when they are drawn in the key colour.
QString ring_fill(const QString& current_fg, const QString& key);

// Where the ring's copies of outlined text stand around the centre copy, in the order they
// are drawn: column by column from the left, each from the top, the centre left out. None
// for a radius of 0 or less.
std::vector<QPoint> ring_offsets(int radius);

// How many items from `first` make outlined text, or 0: copies of one text in one font and
// one colour at ring_offsets(radius) around the copy that follows them, which may have a
// colour of its own. Sets `radius` when they do.
std::size_t outlined_group(const std::vector<CanvasItem>& items, std::size_t first, int& radius);

}  // namespace overlay
