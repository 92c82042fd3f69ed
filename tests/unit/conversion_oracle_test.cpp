// The dialog's field rule checked against the one it follows, Python's int(), on a million
// generated strings at once (fewer in the sanitizer build). Another count or seed:
//   FT_ORACLE_COUNT=10000000 FT_ORACLE_SEED=7 ./build/release/tests/unit_tests
//       --gtest_filter='ConversionOracle.*'
#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "commands/conversion.h"

namespace {

// Reads hex-encoded UTF-8 lines, so that no character of the test can split a line, and answers
// each with two results: int() as Python has it, and int() with Python's extra white space
// (U+001C..U+001F, which Unicode does not count as white space) made into a plain letter.
// Python's str.isspace() takes those four; its int() of 3.11 happens not to strip them.
constexpr const char* oracle_script = R"(
import sys
sys.set_int_max_str_digits(0)
not_space = str.maketrans({c: "x" for c in "\x1c\x1d\x1e\x1f"})
def py_int(s):
    try:
        return str(int(s))
    except ValueError:
        return "-"
out = sys.stdout
for line in sys.stdin:
    s = bytes.fromhex(line.strip()).decode("utf-8")
    out.write(py_int(s) + " " + py_int(s.translate(not_space)) + "\n")
)";

// Pieces the strings are made of, by kind; the generator picks kinds by weight.
const std::vector<char32_t> ascii_digits = {U'0', U'1', U'2', U'3', U'4',
                                            U'5', U'6', U'7', U'8', U'9'};
// The zero of a run of ten decimal digits in several scripts, beyond the BMP too.
const std::vector<char32_t> digit_zeros = {
    0x0660,  0x06F0,  0x07C0,  0x0966,  0x09E6,  0x0A66,  0x0BE6,  0x0E50,  0x0ED0,
    0x0F20,  0x1040,  0x17E0,  0x1810,  0xA8D0,  0xFF10,  0x104A0, 0x11066, 0x16A60,
    0x1D7CE, 0x1D7D8, 0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E950, 0x1FBF0};
// Numbers that are not decimal digits: superscripts, subscripts, circled, Roman, fractions.
const std::vector<char32_t> other_numbers = {
    0x00B2, 0x00B3, 0x00B9, 0x2070, 0x2074, 0x2079, 0x2080, 0x2089,  0x2460,  0x2464, 0x2469,
    0x2160, 0x2167, 0x00BD, 0x2153, 0x3007, 0x4E00, 0x1369, 0x10107, 0x1F100, 0x0F2A, 0x19DA};
// Every Unicode white space, Python's extra four, and look-alikes that are no space at all.
const std::vector<char32_t> spaces = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001,
    0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029,
    0x202F, 0x205F, 0x3000, 0x001C, 0x001D, 0x001E, 0x001F, 0x200B, 0xFEFF, 0x180E, 0x0000};
const std::vector<char32_t> signs = {U'+', U'-', 0x2212, 0xFF0B, 0xFF0D, 0x00B1};
const std::vector<char32_t> marks = {
    U'_',   U'.',  U',', U'e', U'E', U'x', U'X', U'a', U'z', U'#', 0xBD84 /* 분 */, 0xCD08 /* 초 */,
    0x00E9, 0x0301};

class Generator {
  public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    QString next() {
        std::vector<char32_t> cs;
        switch (pick(4)) {
            case 0:
            case 1:
                well_formed(cs);
                break;
            case 2:
                well_formed(cs);
                mutate(cs);
                break;
            default:
                scramble(cs);
                break;
        }
        return QString::fromUcs4(cs.data(), qsizetype(cs.size()));
    }

  private:
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }
    template <class T>
    const T& one_of(const std::vector<T>& v) {
        return v[pick(v.size())];
    }

    char32_t digit(int value) {
        // Mostly ASCII, so that values near the 64-bit limit come up often enough.
        if (pick(3) != 0) return U'0' + char32_t(value);
        return one_of(digit_zeros) + char32_t(value);
    }

    char32_t any_piece() {
        switch (pick(8)) {
            case 0:
            case 1:
                return one_of(ascii_digits);
            case 2:
                return one_of(digit_zeros) + char32_t(pick(10));
            case 3:
                return one_of(other_numbers);
            case 4:
                return one_of(spaces);
            case 5:
                return one_of(signs);
            case 6:
                return one_of(marks);
            default:
                return random_code_point();
        }
    }

    char32_t random_code_point() {
        for (;;) {
            const char32_t c = char32_t(pick(pick(4) == 0 ? 0x110000 : 0x10000));
            if (c < 0xD800 || c > 0xDFFF) return c;  // a lone surrogate is no text
        }
    }

    void spaces_into(std::vector<char32_t>& cs) {
        for (std::size_t n = pick(4) == 0 ? pick(3) + 1 : 0; n > 0; --n)
            cs.push_back(one_of(spaces));
    }

    // White space, a sign, digits with single underscores, white space: mostly numbers.
    void well_formed(std::vector<char32_t>& cs) {
        spaces_into(cs);
        if (pick(3) == 0) cs.push_back(pick(2) ? U'-' : U'+');
        std::string decimal;
        switch (pick(4)) {
            case 0:  // around the 64-bit limit, where one digit more or less matters
                decimal = std::to_string(std::uint64_t(INT64_MAX) - 3 + pick(8));
                if (pick(4) == 0) decimal += char('0' + pick(10));
                break;
            case 1:
                decimal = std::to_string(rng_());
                break;
            default:
                decimal = std::to_string(pick(100000));
                break;
        }
        if (pick(4) == 0) decimal.insert(0, pick(4), '0');
        for (std::size_t i = 0; i < decimal.size(); ++i) {
            if (i > 0 && pick(8) == 0) cs.push_back(U'_');
            cs.push_back(digit(decimal[i] - '0'));
        }
        spaces_into(cs);
    }

    // One to three changes: a piece put in, taken out or replaced.
    void mutate(std::vector<char32_t>& cs) {
        for (std::size_t n = pick(3) + 1; n > 0; --n) {
            const std::size_t at = pick(cs.size() + 1);
            switch (pick(3)) {
                case 0:
                    cs.insert(cs.begin() + std::ptrdiff_t(at), any_piece());
                    break;
                case 1:
                    if (at < cs.size()) cs.erase(cs.begin() + std::ptrdiff_t(at));
                    break;
                default:
                    if (at < cs.size()) cs[at] = any_piece();
                    break;
            }
        }
    }

    void scramble(std::vector<char32_t>& cs) {
        for (std::size_t n = pick(9); n > 0; --n) cs.push_back(any_piece());
    }

    std::mt19937_64 rng_;
};

std::string code_points(const QString& s) {
    std::string out;
    for (const uint c : s.toUcs4()) {
        std::array<char, 12> buf{};
        std::snprintf(buf.data(), buf.size(), "U+%04X ", c);
        out += buf.data();
    }
    return out.empty() ? "(empty)" : out;
}

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    bool ok = false;
    const std::uint64_t v = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? v : fallback;
}

TEST(ConversionOracle, AgreesWithPythonIntOnGeneratedStrings) {
    const std::uint64_t count = env_number("FT_ORACLE_COUNT", 1000000);
    const std::uint64_t seed = env_number("FT_ORACLE_SEED", 20261221);
    Generator generate(seed);
    std::vector<QString> texts;
    texts.reserve(count);
    QTemporaryFile input;
    ASSERT_TRUE(input.open());
    for (std::uint64_t i = 0; i < count; ++i) {
        texts.push_back(generate.next());
        input.write(texts.back().toUtf8().toHex());
        input.write("\n");
    }
    input.close();

    QProcess python;
    python.setStandardInputFile(input.fileName());
    python.start(qEnvironmentVariable("FT_PYTHON3", "/usr/bin/python3"), {"-c", oracle_script});
    ASSERT_TRUE(python.waitForStarted()) << "python3 is needed for this test";
    ASSERT_TRUE(python.waitForFinished(-1));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QList<QByteArray> answers = python.readAllStandardOutput().split('\n');
    ASSERT_GE(std::uint64_t(answers.size()), count);

    // What the run saw, so that a generator gone blind shows up as a failure.
    std::uint64_t numbers = 0, failures = 0, beyond_64_bits = 0, with_python_space = 0;
    std::uint64_t python_space_differs = 0;
    std::vector<std::string> disagreements;
    for (std::uint64_t i = 0; i < count; ++i) {
        const QList<QByteArray> both = answers[qsizetype(i)].split(' ');
        ASSERT_EQ(both.size(), 2) << answers[qsizetype(i)].toStdString();
        // Allowed difference 1: Python also strips U+001C..U+001F; we hold to Unicode's
        // White_Space, so the answer to compare with is the one where they are no space.
        if (std::any_of(texts[i].begin(), texts[i].end(),
                        [](QChar c) { return c.unicode() >= 0x1C && c.unicode() <= 0x1F; }))
            ++with_python_space;
        if (both[0] != both[1]) ++python_space_differs;
        const QByteArray& want = both[1];
        const std::optional<std::int64_t> ours = commands::to_whole_number(texts[i]);

        std::optional<std::int64_t> expected;
        if (want != "-") {
            std::int64_t v = 0;
            const auto [end, error] = std::from_chars(want.data(), want.data() + want.size(), v);
            // Allowed difference 2: our fields hold 64 bits; a larger value is no number.
            if (error == std::errc::result_out_of_range)
                ++beyond_64_bits;
            else if (error == std::errc() && end == want.data() + want.size())
                expected = v;
            else
                FAIL() << "unreadable answer " << want.toStdString();
        }
        if (expected)
            ++numbers;
        else
            ++failures;
        if (ours != expected && disagreements.size() < 20)
            disagreements.push_back(code_points(texts[i]) + "-> ours " +
                                    (ours ? std::to_string(*ours) : "none") + ", Python " +
                                    want.toStdString());
    }
    std::string listed;
    for (const auto& d : disagreements) listed += "\n  " + d;
    EXPECT_TRUE(disagreements.empty()) << "seed " << seed << ":" << listed;

    // Both outcomes and both allowed differences were really put to the test.
    EXPECT_GT(numbers, count / 4);
    EXPECT_GT(failures, count / 4);
    EXPECT_GT(beyond_64_bits, count / 1000);
    EXPECT_GT(with_python_space, count / 1000);
    std::printf(
        "%llu numbers, %llu failures, %llu beyond 64 bits, %llu where Python's extra "
        "white space changed int()\n",
        (unsigned long long)numbers, (unsigned long long)failures,
        (unsigned long long)beyond_64_bits, (unsigned long long)python_space_differs);
}

}  // namespace
