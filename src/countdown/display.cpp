/*
 * Works out the digits' text and colour from the seconds left and the countdown's total, then
 * hands the text to _draw_text. _update_display sets both; _redraw leaves _current_fg alone, so a
 * colour set elsewhere survives it.
 */
#include "countdown/display.h"

#include "app/timer.h"

namespace countdown {

namespace {
QString two_digits(std::int64_t v) {
    return QString::number(v).rightJustified(2, u'0');
}
}  // namespace

QString display_text(std::int64_t remaining, std::int64_t total_time) {
    const std::int64_t h = remaining / 3600;
    const std::int64_t m = remaining % 3600 / 60;
    const std::int64_t s = remaining % 60;
    // The total decides, not the rest, so an hour's countdown goes from 01:00:00 to 00:59:59
    // without losing its hour field.
    if (total_time >= hour_form_from)
        return two_digits(h) + u':' + two_digits(m) + u':' + two_digits(s);
    return two_digits(m) + u':' + two_digits(s);
}

QString redraw_text(std::int64_t remaining, std::int64_t total_time) {
    if (total_time > 0) return display_text(remaining, total_time);
    return zero_text;
}

QString color_for(std::int64_t remaining, const std::optional<QString>& custom) {
    // The lower bound is tested first, since 10 would also pass the amber test.
    if (remaining <= red_from) return red;
    if (remaining <= amber_from) return amber;
    if (custom) return *custom;
    return default_color;
}

}  // namespace countdown

void FloatingTimer::_update_display() {
    const QString text = countdown::display_text(remaining, total_time);
    _current_fg = countdown::color_for(remaining, _custom_color);
    _draw_text(text);
}

void FloatingTimer::_redraw() {
    _draw_text(countdown::redraw_text(remaining, total_time));
}
