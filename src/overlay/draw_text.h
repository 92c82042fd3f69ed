#pragma once

// What _draw_text writes on the digits' canvas, besides the ring (ring.h) and the window's size
// (sizing.h).
namespace overlay {

inline constexpr const char* main_tag = "main_text";
inline constexpr int pad_width = 30;  // room added around the measured text
inline constexpr int pad_height = 20;
// What a screen reader says the digits are; their accessible name is the time they show.
inline constexpr const char* accessible_description = "카운트다운 타이머의 남은 시간";

}  // namespace overlay
