#pragma once

#include <QSize>
#include <QString>

#include "overlay/items.h"

class QWidget;

// How big the digits' surface and the window around it are.
namespace overlay {

// The box that a plain label asks for to show `text` in `font`.
QSize label_measure(const QString& text, const Font& font);

// Lets the window take the size its contents now ask for, at once; its top-left corner stays.
void fit_window(QWidget* changed);

}  // namespace overlay

namespace overlay {

// How far around the strokes of digits of `points` the surface takes the pointer, in pixels:
// enough to bridge the gap between two digits, too little to close the hole of a "0".
int pointer_margin(int points);

}  // namespace overlay
