/*
 * Pins down how the text of a time field becomes a number and how three numbers become a total in
 * seconds, calling the functions directly without a timer or window. Text goes through
 * to_whole_number, field_value adds the rule for an empty field, and total_seconds combines the
 * parts. An empty optional stands for unreadable text or a result that does not fit 64 bits.
 */
#include <gtest/gtest.h>

#include "commands/conversion.h"

namespace {

using commands::field_value;
using commands::to_whole_number;
using commands::total_seconds;

TEST(Conversion, WholeNumbersAsPeopleTypeThem) {
    struct Case {
        const char16_t* text;
        std::int64_t value;
    };
    const Case cases[] = {
        {u"5", 5},
        {u"05", 5},
        {u"+5", 5},
        {u"-5", -5},
        {u" 5 ", 5},
        {u"\t5\n", 5},
        {u"\u00a05\u3000", 5},  // no-break and ideographic spaces
        {u"\u2003\u205f7\u2028", 7},
        {u"1_0", 10},
        {u"1_000_000", 1000000},
        {u"\uff15", 5},  // full-width five
        {u"\uff11\uff10", 10},
        {u"\u0665", 5},         // Arabic-Indic five
        {u"\u096b\u0966", 50},  // Devanagari
        {u"\U0001d7d3", 5},     // mathematical bold five, beyond the BMP
        {u"007", 7},
        {u"0", 0},
        {u"-0", 0},
        {u"9223372036854775807", INT64_MAX},
        {u"-9223372036854775808", INT64_MIN},
        {u"0000000000000000000000009", 9},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const auto v = to_whole_number(text);
        // Has to be fatal, because the next line reads the value.
        ASSERT_TRUE(v.has_value()) << text.toStdString();
        EXPECT_EQ(*v, c.value) << text.toStdString();
    }
}

TEST(Conversion, AnythingElseIsNoNumber) {
    // Underscores count only singly and between digits, and a sign must touch its number. The
    // first two of the three long numbers lie one past either end of the 64-bit range.
    const char16_t* cases[] = {
        u"",
        u" ",
        u"   ",
        u"\u3000",
        u"5.5",
        u"1e3",
        u"0x10",
        u"+ 5",
        u"- 5",
        u"+",
        u"-",
        u"+-5",
        u"--5",
        u"5분",
        u"5 분",
        u"_1",
        u"1_",
        u"1__0",
        u"_",
        u"1 0",
        u"a",
        u"\u00b2",   // superscript two
        u"\u2464",   // circled five
        u"\u00bd",   // one half
        u"\u2167",   // Roman numeral eight
        u"5\u200b",  // zero-width space is not white space
        u"\u001c5",  // nor are the information separators
        u"9223372036854775808",
        u"-9223372036854775809",
        u"99999999999999999999999999",
    };
    for (const char16_t* c : cases) {
        const QString text = QString::fromUtf16(c);
        EXPECT_FALSE(to_whole_number(text).has_value()) << text.toStdString();
    }
}

TEST(Conversion, EmptyFieldCountsAsZeroButSpacesDoNot) {
    EXPECT_EQ(field_value(""), 0);
    EXPECT_FALSE(field_value(" ").has_value());
    EXPECT_EQ(field_value("07"), 7);
}

TEST(Conversion, TotalsAndTheirLimits) {
    struct Case {
        std::int64_t h, m, s;
        std::optional<std::int64_t> total;
    };
    // The parts may be negative or above 59; only the sum counts: 277777777 * 3600 + 46 * 60 + 40
    // is exactly 10^12. Overflow is caught in a product, as with one hour more than INT64_MAX /
    // 3600, and in the sum, as with one minute added to INT64_MAX seconds.
    const Case cases[] = {
        {1, 0, 0, 3600},
        {0, 90, 0, 5400},
        {0, 0, 90, 90},
        {-1, 61, 0, 60},
        {1, -60, 0, 0},
        {277777777, 46, 40, 1'000'000'000'000},
        {INT64_MAX / 3600, 0, 0, INT64_MAX / 3600 * 3600},
        {INT64_MAX / 3600 + 1, 0, 0, std::nullopt},
        {0, INT64_MAX, 0, std::nullopt},
        {0, 0, INT64_MAX, INT64_MAX},
        {0, 1, INT64_MAX, std::nullopt},
        {INT64_MIN, 0, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(total_seconds(c.h, c.m, c.s), c.total) << c.h << " " << c.m << " " << c.s;
}

}  // namespace
