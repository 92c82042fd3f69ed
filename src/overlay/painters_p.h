#pragma once

// Private to the overlay: the painters that paint_items chooses from.

#include <QImage>

#include "overlay/items.h"
#include "overlay/paint.h"

namespace overlay {

// One item as the toolkit's painter draws it.
void paint_literal(QImage& image, const CanvasItem& item);

// Outlined text, `ring_item` standing for the ring's copies and `centre` for the copy on top,
// from one rasterisation of the whole text. Either part may be left out (the key colour).
void paint_outlined(QImage& image, const CanvasItem& ring_item, const CanvasItem& centre,
                    int radius, bool paint_ring, bool paint_centre, PaintScratch& scratch);

// The same from the outlined tiles of its glyphs, kept in `scratch` from one drawing to the
// next. Returns false, having painted nothing, where the text is not drawn glyph by glyph.
bool paint_outlined_glyphs(QImage& image, const CanvasItem& ring_item, const CanvasItem& centre,
                           int radius, bool paint_ring, bool paint_centre, PaintScratch& scratch);

}  // namespace overlay
