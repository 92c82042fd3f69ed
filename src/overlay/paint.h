#pragma once

#include <QColor>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "overlay/items.h"

namespace overlay {

struct GlyphTiles;

// Buffers that one painting needs, kept from one drawing to the next, and the outlined
// glyphs of the last font drawn, so that a new text of the same font costs no rasterising.
struct PaintScratch {
    QImage cover;
    std::vector<std::uint32_t> sums;
    std::vector<std::uint32_t> prefix;
    std::shared_ptr<GlyphTiles> glyphs;
};

// Paints `items` in order onto `image`, which holds premultiplied ARGB; items in `key`
// colour are see-through, so they are not painted. Outlined text (a square ring of copies
// in ring_offsets order followed by the centre copy) costs one rasterisation whatever the
// ring's radius. Returns how many items were painted one at a time, as written, rather
// than as part of outlined text.
std::size_t paint_items(QImage& image, const std::vector<CanvasItem>& items, const QColor& key,
                        PaintScratch* scratch = nullptr);

// Raises every pixel of `image` (premultiplied ARGB) whose alpha is below `alpha` to that
// alpha, keeping its colour: a see-through pixel becomes black at `alpha`, which shows as
// nothing but may still take the pointer.
void raise_alpha(QImage& image, int alpha);

}  // namespace overlay
