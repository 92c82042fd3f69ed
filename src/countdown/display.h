#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What the digits show for a countdown state: pure rules, tested without a window.
namespace countdown {

inline constexpr const char* red = "#ff4444";
inline constexpr const char* amber = "#ffaa00";
inline constexpr const char* default_color = "white";
inline constexpr int red_from = 10;    // seconds left at which the digits turn red
inline constexpr int amber_from = 30;  // ... and amber
inline constexpr int hour_form_from = 3600;
inline constexpr const char* zero_text = "00:00";

// HH:MM:SS when the countdown was started with an hour or more, else MM:SS; each field has
// at least two digits and hours may have more.
QString display_text(std::int64_t remaining, std::int64_t total_time);
// The text of a redraw: as above while a countdown is set, "00:00" when none is.
QString redraw_text(std::int64_t remaining, std::int64_t total_time);
// Red, then amber near the end; otherwise the user's colour, or white.
QString color_for(std::int64_t remaining, const std::optional<QString>& custom);

}  // namespace countdown
