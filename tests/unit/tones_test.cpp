#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "sound/alarm.h"

namespace {

struct Heard {
    double hz;
    double ms;
};

// Finds the steady tones in a recording by their zero crossings: runs of rising crossings
// whose spacing stays within 5 % of one period. Crossings count only once the signal has
// left a band around zero, so the quiet ends of the fades add no false ones.
std::vector<Heard> tones_heard(const std::vector<std::int16_t>& s, int rate) {
    const double band = 0.02 * 32767;
    std::vector<double> rising;  // sample positions, interpolated between two samples
    bool below = false;
    std::size_t last_up = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] <= 0 && s[i] > 0) last_up = i;
        if (s[i] < -band) below = true;
        if (below && s[i] > band) {
            below = false;
            const double a = s[last_up - 1], b = s[last_up];
            rising.push_back(static_cast<double>(last_up - 1) + (-a) / (b - a));
        }
    }
    std::vector<Heard> heard;
    std::size_t first = 0;
    auto close_run = [&](std::size_t end) {  // crossings first..end, inclusive
        if (end <= first + 4) return;
        const double span = rising[end] - rising[first];
        heard.push_back({static_cast<double>(end - first) * rate / span, span * 1000.0 / rate});
    };
    for (std::size_t i = 2; i < rising.size(); ++i) {
        const double period = rising[i] - rising[i - 1];
        const double run_period = rising[i - 1] - rising[i - 2];
        if (std::abs(period - run_period) > 0.05 * run_period) {
            close_run(i - 1);
            first = i;
        }
    }
    if (!rising.empty()) close_run(rising.size() - 1);
    return heard;
}

TEST(Tones, ThreeTonesAtTheirPitchAndLengthAtEverySampleRate) {
    for (const int rate : {8000, 22050, 44100, 48000}) {
        SCOPED_TRACE(rate);
        const std::vector<std::int16_t> samples = sound::synthesize_tones(rate);
        EXPECT_EQ(samples.size(), static_cast<std::size_t>(rate * 900 / 1000));
        const std::vector<Heard> heard = tones_heard(samples, rate);
        ASSERT_EQ(heard.size(), sound::tones.size());
        for (std::size_t i = 0; i < heard.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(heard[i].hz, sound::tones[i].hz, 0.02 * sound::tones[i].hz);
            EXPECT_NEAR(heard[i].ms, sound::tones[i].ms, 0.02 * sound::tones[i].ms);
        }
    }
}

// A click is a jump from silence to the full level, or a step between two samples that no
// sine at these pitches makes. Every tone rises from silence and falls back to it.
TEST(Tones, FadeInAndOutWithoutClicks) {
    for (const int rate : {8000, 44100, 48000}) {
        SCOPED_TRACE(rate);
        std::vector<std::int16_t> samples = sound::synthesize_tones(rate);
        const double peak = sound::level * 32767;
        const double fade = rate * sound::fade_ms / 1000.0;
        const double steepest =
            peak * (2 * std::numbers::pi * 1100 / rate + std::numbers::pi / fade);
        samples.insert(samples.begin(), 0);  // the silence before and after
        samples.push_back(0);
        int largest = 0;
        for (std::size_t i = 1; i < samples.size(); ++i)
            largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
        EXPECT_LE(largest, steepest);

        auto loudest = [&](std::size_t from, std::size_t count) {
            int most = 0;
            for (std::size_t i = from; i < from + count; ++i)
                most = std::max(most, std::abs(int{samples[i]}));
            return most;
        };
        const std::size_t ms = static_cast<std::size_t>(rate / 1000);
        for (std::size_t t = 0; t < sound::tones.size(); ++t) {
            SCOPED_TRACE(t);
            const std::size_t length = static_cast<std::size_t>(rate * 300 / 1000);
            const std::size_t start = 1 + t * length, end = start + length;
            EXPECT_LT(loudest(start, ms), 0.3 * peak);     // its first millisecond
            EXPECT_LT(loudest(end - ms, ms), 0.3 * peak);  // its last
            EXPECT_GT(loudest(start + 100 * ms, 5 * ms), 0.95 * peak);
            EXPECT_LE(loudest(start, length), peak + 1);  // never louder than the level
        }
    }
}

TEST(Tones, NoSamplesWithoutARate) {
    EXPECT_TRUE(sound::synthesize_tones(0).empty());
    EXPECT_TRUE(sound::synthesize_tones(-44100).empty());
}

}  // namespace
