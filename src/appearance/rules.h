#pragma once

#include <QPoint>
#include <QRect>

#include <array>

// How the digits' size, the hover dots and the pointer gestures behave: pure rules, tested
// without a window.
namespace appearance {

inline constexpr int zoom_step = 4;           // points per wheel notch
inline constexpr int notch = 120;             // angle delta of one wheel notch, in 1/8 degree
inline constexpr double points_per_px = 0.4;  // resize drag: one point per 2.5 pixels
inline constexpr int outline_per = 25;        // one pixel of ring per 25 points
inline constexpr int least_outline = 2;

inline constexpr int strip_height = 14;  // the resize strip below the digits, in pixels

inline constexpr int dot_count = 5;
inline constexpr int dot_spacing = 12;
inline constexpr int dot_top = 5;  // rows 5 to 9 of the strip
inline constexpr int dot_bottom = 9;
inline constexpr int dot_half_width = 2;
inline constexpr const char* dot_fill = "#ffffff88";  // white at alpha 0x88

// A size and the ring that goes with it.
struct Size {
    int points = 0;
    int outline = 0;
    bool operator==(const Size&) const = default;
};

int clamp_size(int candidate, int min_font, int max_font);
int outline_for(int points);
// The size rule: the candidate clamped to the bounds, with the ring for that size.
Size size_rule(int candidate, int min_font, int max_font);

// The unclamped size that a resize drag `dy` pixels below its press asks for.
int resize_candidate(int start_font, int dy);

// Centre columns of the hover dots on a strip `width` pixels wide, left to right.
std::array<int, dot_count> dot_centres(int width);
// The box of the dot centred on column `x`: from (x - 2, 5) up to (x + 2, 9).
QRect dot_box(int x);

// Size steps for one wheel event. A notched wheel steps once per event whatever its size;
// smaller deltas (touchpads, high-resolution wheels) add up in `rest` until a notch is full.
// An event without delta makes no step.
int wheel_steps(int& rest, int delta, bool smooth);

// Where a window goes when the point pressed at `pressed` inside the digits is now at
// `pointer`, both in the digits' coordinates: the pressed point stays under the pointer.
QPoint dragged_to(QPoint window, QPoint pointer, QPoint pressed);

}  // namespace appearance
