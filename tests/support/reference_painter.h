#pragma once

#include <QColor>
#include <QImage>

#include <vector>

#include "overlay/canvas.h"

namespace reference {

// The drawing as it is written down: every item painted on its own, in order, with the
// toolkit's painter. Slow by design; the fast painter must give the same pixels.
void paint_items(QImage& image, const std::vector<overlay::CanvasItem>& items, const QColor& key);

// Largest difference of any channel between two images of one size, and how many pixels
// differ at all.
struct Difference {
    int max_channel = 0;
    long differing_pixels = 0;
    long beyond_one_level = 0;  // pixels that differ by more than one level of 255
};
Difference compare(const QImage& a, const QImage& b);

}  // namespace reference
