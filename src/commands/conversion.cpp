/*
 * Turns typed hours, minutes and seconds into one count of seconds, reporting failure as an empty
 * optional instead of a wrapped number. field_value lets an empty field pass as 0 and hands other
 * text to to_whole_number; total_seconds then combines the three results.
 */
#include "commands/conversion.h"

#include <QChar>
#include <QList>

namespace commands {

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::optional<std::int64_t> to_whole_number(const QString& text) {
    // Code points, not UTF-16 units, so a digit outside the basic plane is one element.
    const QList<uint> cs = text.toUcs4();
    qsizetype i = 0, end = cs.size();
    while (i < end && is_white_space(cs[i])) ++i;
    while (end > i && is_white_space(cs[end - 1])) --end;
    bool negative = false;
    if (i < end && (cs[i] == U'+' || cs[i] == U'-')) negative = cs[i++] == U'-';
    if (i == end) return std::nullopt;

    // The magnitude may reach 2^63 for the most negative value.
    constexpr std::uint64_t limit = std::uint64_t(1) << 63;
    std::uint64_t value = 0;
    bool after_digit = false;
    for (; i < end; ++i) {
        const char32_t c = cs[i];
        if (c == U'_') {
            // Only between two digits: one before it, and a digit must follow.
            if (!after_digit || i + 1 == end) return std::nullopt;
            after_digit = false;
            continue;
        }
        if (QChar::category(c) != QChar::Number_DecimalDigit) return std::nullopt;
        const int d = QChar::digitValue(c);
        // Rearranged from value * 10 + d > limit so that the test itself cannot overflow: after
        // 922337203685477580 an 8 still fits and reaches 2^63, a 9 is refused.
        if (d < 0 || value > (limit - std::uint64_t(d)) / 10) return std::nullopt;
        value = value * 10 + std::uint64_t(d);
        after_digit = true;
    }
    if (!after_digit) return std::nullopt;
    // 2^63 has no positive int64 form, so negating it after the cast would overflow; it is mapped
    // directly.
    if (negative) return value == limit ? INT64_MIN : -std::int64_t(value);
    if (value == limit) return std::nullopt;
    return std::int64_t(value);
}

std::optional<std::int64_t> field_value(const QString& text) {
    // Only a text without characters is 0 here; a field of blanks goes on and is refused.
    if (text.isEmpty()) return 0;
    return to_whole_number(text);
}

std::optional<std::int64_t> total_seconds(std::int64_t hours, std::int64_t minutes,
                                          std::int64_t seconds) {
    std::int64_t h = 0, m = 0, sum = 0;
    if (__builtin_mul_overflow(hours, std::int64_t(3600), &h) ||
        __builtin_mul_overflow(minutes, std::int64_t(60), &m) ||
        __builtin_add_overflow(h, m, &sum) || __builtin_add_overflow(sum, seconds, &sum))
        return std::nullopt;
    return sum;
}

}  // namespace commands
