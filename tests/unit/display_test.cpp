/*
 * Checks the rules that turn the seconds left into text and colour, first as plain functions, then
 * through a timer whose fields are set by hand with no time passing. The total length picks the
 * minute or hour form, and the seconds left pick the colour. _update_display works out both anew,
 * while _redraw renews the text and keeps the colour last set.
 */
#include <gtest/gtest.h>

#include "countdown/display.h"
#include "fixture.h"

namespace {

struct TextCase {
    std::int64_t remaining, total_time;
    const char* text;
};

TEST(DisplayText, MinuteAndHourForms) {
    // A length of 3600 or more brings in the hour part and keeps it to the end, so 1 of 3600 reads
    // 00:00:01 while 0 of 3599 reads 00:00.
    const TextCase cases[] = {
        {300, 300, "05:00"},
        {299, 300, "04:59"},
        {3599, 3599, "59:59"},
        {0, 3599, "00:00"},
        {3600, 3600, "01:00:00"},
        {3599, 3600, "00:59:59"},
        {1, 3600, "00:00:01"},
        {0, 3600, "00:00:00"},
        {360000, 360000, "100:00:00"},
        {359999, 360000, "99:59:59"},
        {5, 5, "00:05"},
        {61, 7200, "00:01:01"},
        // Hours are written in full however many digits they take.
        {1'000'000'000'000, 1'000'000'000'000, "277777777:46:40"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countdown::display_text(c.remaining, c.total_time), c.text)
            << c.remaining << " of " << c.total_time;
}

TEST(DisplayText, RedrawWithoutCountdownShowsZero) {
    EXPECT_EQ(countdown::redraw_text(0, 0), "00:00");
    EXPECT_EQ(countdown::redraw_text(0, 3600), "00:00:00");
    EXPECT_EQ(countdown::redraw_text(42, 100), "00:42");
}

TEST(DisplayColor, BordersFirstMatchWins) {
    const std::optional<QString> none;
    const std::optional<QString> green = QString("#00ff88");
    struct Case {
        std::int64_t remaining;
        // Refers to one of the optionals above, which outlive the table.
        const std::optional<QString>& custom;
        const char* color;
    };
    // 10 or less is red and 30 or less amber, whatever the user's colour; above that the user's
    // colour replaces white.
    const Case cases[] = {
        {31, none, "white"},    {31, green, "#00ff88"}, {30, none, "#ffaa00"},
        {30, green, "#ffaa00"}, {11, green, "#ffaa00"}, {10, green, "#ff4444"},
        {1, none, "#ff4444"},   {0, green, "#ff4444"},  {3600, green, "#00ff88"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countdown::color_for(c.remaining, c.custom), c.color) << c.remaining;
}

using DisplayOps = TimerTest;

TEST_F(DisplayOps, UpdateDisplaySetsColourAndDrawsText) {
    timer->remaining = timer->total_time = 300;
    timer->_update_display();
    EXPECT_EQ(shown_text(), "05:00");
    EXPECT_EQ(shown_color(), "white");
    EXPECT_EQ(timer->_current_fg, "white");

    timer->_custom_color = "#66b3ff";
    timer->remaining = 31;
    timer->_update_display();
    EXPECT_EQ(shown_color(), "#66b3ff");
    timer->remaining = 5;
    timer->_update_display();
    EXPECT_EQ(shown_text(), "00:05");
    EXPECT_EQ(shown_color(), "#ff4444");
}

TEST_F(DisplayOps, RedrawKeepsTheColourLastSet) {
    timer->_current_fg = "#ff4444";
    timer->total_time = 3600;
    timer->remaining = 0;
    timer->_redraw();
    EXPECT_EQ(shown_text(), "00:00:00");
    EXPECT_EQ(shown_color(), "#ff4444");

    // Between two flash steps the digits are in the key colour, and a redraw keeps them so.
    timer->_current_fg = timer->transparent_color;
    timer->_redraw();
    // Zero seconds left would give #ff4444 by the colour rule, so black shows that the redraw did
    // not work it out again.
    EXPECT_EQ(shown_color(), "black");
}

}  // namespace
