#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "countdown_fixture.h"
#include "fixture.h"
#include "sound/alarm.h"

namespace {

using platform::Millis;

TEST(AlarmFor, ChosenByTheSystemsOwnName) {
    struct Case {
        const char* system;
        sound::Kind kind;
    };
    const Case cases[] = {
        {"Windows", sound::Kind::tones},      {"Darwin", sound::Kind::shell_sound},
        {"Linux", sound::Kind::sound_server}, {"FreeBSD", sound::Kind::silence},
        {"windows", sound::Kind::silence},    {"", sound::Kind::silence},
    };
    for (const auto& c : cases) EXPECT_EQ(sound::alarm_for(c.system), c.kind) << c.system;
}

struct Played {
    std::int64_t at_ms;
    int hz;
    int ms;
    bool operator==(const Played&) const = default;
};

void PrintTo(const Played& p, std::ostream* os) {
    *os << p.hz << " Hz for " << p.ms << " ms at " << p.at_ms;
}

// Fakes for the three seams that note what they were asked and may fail.
class Alarm : public TimerTest {
  protected:
    std::int64_t ms_now() const { return std::chrono::floor<Millis>(scheduler.now()).count(); }
    void use(std::string system) {
        timer->services.alarm = {
            [system] { return system; },
            [this](int hz, int ms) {
                played.push_back({ms_now(), hz, ms});
                if (fail_tone && played.size() == static_cast<std::size_t>(fail_tone))
                    throw std::runtime_error("no sound device");
                scheduler.consume(Millis(ms));  // a tone returns when it has ended
            },
            [this](const std::string& line) {
                shell.push_back(line);
                if (fail_shell) throw std::runtime_error("no shell");
            },
            [this] {
                background.push_back(ms_now());
                if (fail_background) throw std::system_error(EAGAIN, std::generic_category());
            }};
    }
    std::vector<Played> played;
    std::vector<std::string> shell;
    std::vector<std::int64_t> background;  // when the sound server's player was started
    int fail_tone = 0;                     // which tone fails, counting from 1
    bool fail_shell = false;
    bool fail_background = false;
};

const std::vector<Played> three_tones = {{100, 900, 300}, {400, 1100, 300}, {700, 900, 300}};

TEST_F(Alarm, EachSystemsSound) {
    struct Case {
        const char* system;
        std::vector<Played> tones;
        std::vector<std::string> shell;
        std::vector<std::int64_t> background;
    };
    const Case cases[] = {
        {"Windows", three_tones, {}, {}},
        {"Darwin", {}, {"afplay /System/Library/Sounds/Glass.aiff &"}, {}},
        {"Linux", {}, {}, {100}},
        {"FreeBSD", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        played.clear();
        shell.clear();
        background.clear();
        const std::int64_t t0 = ms_now();
        use(c.system);
        timer->_play_alarm();
        // It returns at once: the shell has run, no tone has played yet.
        EXPECT_EQ(ms_now(), t0);
        EXPECT_TRUE(played.empty());
        EXPECT_EQ(shell, c.shell);
        scheduler.advance(Millis(99));
        EXPECT_TRUE(played.empty());
        EXPECT_TRUE(background.empty());
        scheduler.advance(Millis(2000));
        for (auto& p : played) p.at_ms -= t0;
        for (auto& at : background) at -= t0;
        EXPECT_EQ(played, c.tones);
        EXPECT_EQ(shell, c.shell);
        EXPECT_EQ(background, c.background);
        EXPECT_EQ(scheduler.pending(), 0u);
    }
}

// Every failure is dropped where it happens: nothing escapes into the event loop, the
// alarm is silent from there on, and nothing is left pending.
TEST_F(Alarm, FailuresAreDroppedAndEndOnlyTheSound) {
    struct Case {
        const char* name;
        const char* system;
        int fail_tone;
        bool fail_shell;
        bool no_system_name, no_tone_generator;
        std::vector<Played> tones;
        std::size_t shell_calls;
        bool fail_background = false, no_background_player = false;
    };
    const Case cases[] = {
        {"system name fails", "Windows", 0, false, true, false, {}, 0},
        {"no tone generator", "Windows", 0, false, false, true, {}, 0},
        {"first tone fails", "Windows", 1, false, false, false, {{100, 900, 300}}, 0},
        {"second tone fails",
         "Windows",
         2,
         false,
         false,
         false,
         {{100, 900, 300}, {400, 1100, 300}},
         0},
        {"shell fails", "Darwin", 0, true, false, false, {}, 1},
        {"sound server player cannot start", "Linux", 0, false, false, false, {}, 0, true},
        {"no sound server player", "Linux", 0, false, false, false, {}, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        played.clear();
        shell.clear();
        fail_tone = c.fail_tone;
        fail_shell = c.fail_shell;
        fail_background = c.fail_background;
        const std::int64_t t0 = ms_now();
        use(c.system);
        if (c.no_system_name)
            timer->services.alarm.system_name = []() -> std::string {
                throw std::runtime_error("uname failed");
            };
        if (c.no_tone_generator) timer->services.alarm.play_tone = nullptr;
        if (c.no_background_player) timer->services.alarm.play_in_background = nullptr;
        EXPECT_NO_THROW(timer->_play_alarm());
        EXPECT_NO_THROW(scheduler.advance(Millis(2000)));
        for (auto& p : played) p.at_ms -= t0;
        EXPECT_EQ(played, c.tones);
        EXPECT_EQ(shell.size(), c.shell_calls);
        EXPECT_EQ(scheduler.pending(), 0u);
    }
}

TEST_F(Alarm, ANonStandardFailureOfATone) {
    use("Windows");
    timer->services.alarm.play_tone = [](int, int) { throw 42; };
    timer->_play_alarm();
    EXPECT_NO_THROW(scheduler.advance(Millis(200)));
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST(AlarmSeams, TheRealOnesOfThisSystem) {
    const sound::Seams real = sound::system_seams();
#ifdef __linux__
    EXPECT_EQ(real.system_name(), "Linux");
    EXPECT_TRUE(real.play_in_background);
#endif
#ifdef _WIN32
    // Windows sounds its tones on the system's own tone generator.
    EXPECT_EQ(real.system_name(), "Windows");
    EXPECT_EQ(sound::alarm_for(real.system_name()), sound::Kind::tones);
    EXPECT_TRUE(real.play_tone);
#endif
    EXPECT_TRUE(real.run_shell);
    // Every timer gets the real ones unless a test says otherwise.
    platform::VirtualScheduler scheduler;
    EXPECT_TRUE(Services{scheduler}.alarm.system_name);
}

// The alarm within a countdown's expiry, on Windows: the tones hold the event loop, so the
// flash step due meanwhile comes after them and the later steps keep their spacing.
class ExpiryAlarm : public CountdownTest {
  protected:
    void windows_tones(bool failing) {
        timer->services.alarm = {[] { return std::string("Windows"); },
                                 [this, failing](int hz, int ms) {
                                     tones.push_back({ms_now(), hz, ms});
                                     if (failing) throw std::runtime_error("no sound device");
                                     scheduler.consume(Millis(ms));
                                 },
                                 {},
                                 {}};
    }
    std::vector<Played> tones;
};

TEST_F(ExpiryAlarm, TonesPushTheFlashBack) {
    windows_tones(false);
    start(1);
    run_until(8000);
    EXPECT_EQ(tones, (std::vector<Played>{{1100, 900, 300}, {1400, 1100, 300}, {1700, 900, 300}}));
    // The expiry, the tones' callback (nothing drawn), then the fourteen later steps.
    ASSERT_EQ(drawn.size(), 1u + 1 + 1 + 14);
    EXPECT_EQ(drawn[1], (Drawn{1000, "00:00", red}));
    EXPECT_EQ(drawn[3], (Drawn{2000, "00:00", key}));  // due at 1350, after the tones
    EXPECT_EQ(drawn.back(), (Drawn{2000 + 13 * 350, "00:00", red}));
}

TEST_F(ExpiryAlarm, AFailingToneLeavesTheFlashAndTheNextCountdownAlone) {
    windows_tones(true);
    start(1);
    EXPECT_NO_THROW(run_until(8000));
    EXPECT_EQ(tones.size(), 1u);
    ASSERT_EQ(drawn.size(), 1u + 1 + 1 + 14);
    EXPECT_EQ(drawn.back(), (Drawn{1000 + 14 * 350, "00:00", red}));
    start(10);
    run_until(9000);
    EXPECT_EQ(shown_text(), "00:08");
    EXPECT_TRUE(timer->running);
}

}  // namespace

// On Linux the sound plays on a thread of its own: the flash keeps its spacing, and the
// player is started once, 100 ms after the expiry.
TEST_F(ExpiryAlarm, TheSoundServerHoldsNothingBack) {
    std::vector<std::int64_t> started;
    timer->services.alarm = {[] { return std::string("Linux"); },
                             {},
                             {},
                             [this, &started] { started.push_back(ms_now()); }};
    start(1);
    run_until(8000);
    EXPECT_EQ(started, (std::vector<std::int64_t>{1100}));
    ASSERT_EQ(drawn.size(), 1u + 1 + 1 + 14);
    EXPECT_EQ(drawn[1], (Drawn{1000, "00:00", red}));
    EXPECT_EQ(drawn[3], (Drawn{1350, "00:00", key}));
    EXPECT_EQ(drawn.back(), (Drawn{1000 + 14 * 350, "00:00", red}));
}
