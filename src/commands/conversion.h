#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// How the custom time dialog reads its fields: pure rules, tested without a window.
namespace commands {

// A whole number as a person may type it: optional white space around it, an optional sign
// directly before the first digit, decimal digits of any script (by their value), single
// underscores between digits. Anything else, and any value beyond 64 bits, is no number.
std::optional<std::int64_t> to_whole_number(const QString& text);

// A field's value: an empty field counts as 0, anything else must be a whole number.
std::optional<std::int64_t> field_value(const QString& text);

// hours x 3600 + minutes x 60 + seconds, or nothing when that does not fit in 64 bits.
std::optional<std::int64_t> total_seconds(std::int64_t hours, std::int64_t minutes,
                                          std::int64_t seconds);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

}  // namespace commands
