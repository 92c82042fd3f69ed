#pragma once

#include <QSize>
#include <QString>

class QWidget;

#include "overlay/canvas.h"

namespace overlay {

// The ring is near-black rather than the key colour itself, which would be see-through.
inline constexpr const char* ring_color = "#010101";
inline constexpr const char* main_tag = "main_text";
inline constexpr int pad_width = 30;  // room added around the measured text
inline constexpr int pad_height = 20;
// What a screen reader says the digits are; their accessible name is the time they show.
inline constexpr const char* accessible_description = "카운트다운 타이머의 남은 시간";

// The box that a plain label asks for to show `text` in `font`.
QSize label_measure(const QString& text, const Font& font);

// Lets the window take the size its contents now ask for, at once; its top-left corner stays.
void fit_window(QWidget* changed);

// The fill of the ring: it vanishes with the digits when they are drawn in the key colour.
QString ring_fill(const QString& current_fg, const QString& key);

}  // namespace overlay
