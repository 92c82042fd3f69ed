/*
 * Runs a FloatingTimer through virtual time and compares its drawings, its alarms and the
 * callbacks it leaves pending with values worked out by hand. A test starts a countdown, moves the
 * clock with run_until, then reads drawn (time, text and colour) and alarms (times). Time only
 * goes forward, so tests that loop over cases note the clock or the list sizes and judge what came
 * after. The first second comes off at the start: n seconds open on n - 1, reach zero after n - 1
 * seconds and expire one second later. The expiry sets off fifteen flash drawings 350 ms apart.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "countdown_fixture.h"

namespace {

using namespace std::chrono_literals;

// Gives the expected text for lengths under an hour: whole minutes, then the seconds left over,
// each padded to two digits, so 59 gives 00:59 and 60 gives 01:00. There is no hour part; 3600
// would give 60:00.
QString minute_form(std::int64_t seconds) {
    return QString("%1:%2")
        .arg(seconds / 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

using Nominal = CountdownTest;

// What is on screen at each second until the expiry, and when the alarm sounds.
TEST_F(Nominal, ShortCountdownsSecondBySecond) {
    struct Case {
        std::int64_t seconds;
        std::vector<Drawn> until_expiry;
    };
    // The rows run up to and including the expiry. For 5 seconds the digits reach 00:00 at 4000
    // ms; the second 00:00, at 5000 ms, is the expiry itself and also the first flash drawing.
    const Case cases[] = {
        {1, {{0, "00:00", red}, {1000, "00:00", red}}},
        {5,
         {{0, "00:04", red},
          {1000, "00:03", red},
          {2000, "00:02", red},
          {3000, "00:01", red},
          {4000, "00:00", red},
          {5000, "00:00", red}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        timer->_reset();
        // The marks are taken after the reset, so what earlier cases left in the lists stays out
        // of the comparison.
        const std::size_t from = drawn.size();
        const auto alarms_before = static_cast<std::ptrdiff_t>(alarms.size());
        const std::int64_t t0 = ms_now();
        start(c.seconds);
        // Stops one millisecond before the last flash step, at 14 x 350 = 4900 ms after the
        // expiry, so that its time is pinned from both sides.
        run_until(t0 + c.seconds * 1000 + 4899);
        std::vector<Drawn> seen = drawn_since(from);
        // The clock is not set back between cases; times relative to the start let the table hold
        // wherever a case begins.
        for (auto& d : seen) d.ms -= t0;
        // Has to hold before the next check, which takes until_expiry.size() elements from the
        // front of seen.
        ASSERT_GE(seen.size(), c.until_expiry.size());
        EXPECT_EQ(std::vector<Drawn>(seen.begin(), seen.begin() + c.until_expiry.size()),
                  c.until_expiry);
        // The tail of alarms must be exactly one entry, so a missing, repeated or early alarm
        // fails alike.
        EXPECT_EQ(std::vector<std::int64_t>(alarms.begin() + alarms_before, alarms.end()),
                  std::vector<std::int64_t>{t0 + c.seconds * 1000});
        EXPECT_FALSE(timer->running);
        // Fourteen of the fifteen flash drawings so far; the last is 4.9 s after the expiry.
        EXPECT_EQ(seen.size(), c.until_expiry.size() + 13);
        run_until(t0 + c.seconds * 1000 + 4900);
        EXPECT_EQ(drawn.back(), (Drawn{t0 + c.seconds * 1000 + 4900, "00:00", red}));
        // The chain ends with the fifteenth drawing: no flash step and no tick may be left to run
        // into the next case.
        EXPECT_EQ(scheduler.pending(), 0u);
    }
}

TEST_F(Nominal, OneMinuteOneDrawingPerSecondThroughAmberAndRed) {
    start(60);
    run_until(60'000);
    ASSERT_GE(drawn.size(), 61u);
    // With one drawing a second from the start on, the index into drawn is also the second. Second
    // 0 shows 59 and second 59 shows 0; index 60, the expiry, is left to the border table.
    for (std::int64_t k = 0; k < 60; ++k) {
        EXPECT_EQ(drawn[k].ms, k * 1000);
        EXPECT_EQ(drawn[k].text, minute_form(59 - k));
    }
    struct Row {
        std::int64_t second;
        const char* text;
        const char* color;
    };
    // The colour goes by the seconds left: 31 is still white, 30 turns amber, 11 is the last amber
    // and 10 the first red. The rows stand on both sides of each border.
    const Row borders[] = {
        {0, "00:59", white}, {28, "00:31", white}, {29, "00:30", amber}, {48, "00:11", amber},
        {49, "00:10", red},  {59, "00:00", red},   {60, "00:00", red},
    };
    for (const auto& r : borders) {
        SCOPED_TRACE(r.second);
        EXPECT_EQ(drawn[r.second], (Drawn{r.second * 1000, r.text, r.color}));
    }
    EXPECT_EQ(alarms, std::vector<std::int64_t>{60'000});
    // The length outlives the expiry although nothing remains; total_time is what tells an expired
    // timer from an idle one in the state check further down.
    EXPECT_EQ(timer->total_time, 60);
    EXPECT_EQ(timer->remaining, 0);
}

TEST_F(Nominal, TheUsersColourUntilAmber) {
    timer->_custom_color = "#66b3ff";
    // 32 seconds open on 31, the last value above the amber border, so the user's colour lasts for
    // one drawing and then gives way.
    start(32);
    run_until(2000);
    EXPECT_EQ(drawn_since(0),
              (std::vector<Drawn>{
                  {0, "00:31", "#66b3ff"}, {1000, "00:30", amber}, {2000, "00:29", amber}}));
}

using Flash = CountdownTest;

TEST_F(Flash, FifteenDrawingsRedAndInvisible) {
    start(1);
    run_until(10'000);
    // One drawing at the start and fifteen of the flash, so step k is at index 1 + k. The last
    // step falls at 1000 + 14 x 350 = 5900 ms, well inside the run.
    ASSERT_EQ(drawn.size(), 16u);
    // Step, its time after the expiry, and whether the digits show.
    for (int step = 0; step <= 14; ++step) {
        SCOPED_TRACE(step);
        // Step 14 is even, so the flash ends with red digits left on the screen.
        const bool shows = step % 2 == 0;
        EXPECT_EQ(drawn[1 + step], (Drawn{1000 + step * 350, "00:00", shows ? red : key}));
    }
    EXPECT_EQ(timer->_current_fg, red);
    EXPECT_EQ(alarms.size(), 1u);
}

TEST_F(Flash, OddStepsPaintNothingEvenARedrawBetweenSteps) {
    start(1);
    run_until(1000);  // the expiry: flash step 0
    EXPECT_FALSE(timer->canvas->painted_region().isEmpty());
    run_until(1350);  // step 1
    EXPECT_TRUE(timer->canvas->painted_region().isEmpty());
    // This lies between step 1 at 1350 and step 2 at 1700. The redraw has to take the colour last
    // set, the key colour, or the digits would appear in the middle of a hidden phase.
    run_until(1500);
    timer->_redraw();  // a font change between two steps
    EXPECT_EQ(shown_text(), "00:00");
    EXPECT_EQ(shown_color(), key);
    EXPECT_TRUE(timer->canvas->painted_region().isEmpty());
    run_until(1700);  // step 2 shows the digits again
    EXPECT_EQ(shown_color(), red);
    EXPECT_FALSE(timer->canvas->painted_region().isEmpty());
}

TEST_F(Flash, HourFormExpiryDrawsFiveCharactersAndTheWindowShrinks) {
    const int zero_width = root->width();  // "00:00" as drawn at start-up
    start(3600);
    // The form follows the length of the countdown and not the time left, so 3599 seconds out of
    // 3600 still get an hour part.
    EXPECT_EQ(shown_text(), "00:59:59");
    run_until(3'599'000);
    EXPECT_EQ(shown_text(), "00:00:00");
    const int hour_width = root->width();
    EXPECT_GT(hour_width, zero_width);

    // The last second has been drawn, so everything from here on is the flash, from the expiry to
    // 4900 ms after it.
    const std::size_t before_expiry = drawn.size();
    run_until(3'600'000 + 4900);
    const std::vector<Drawn> flash = drawn_since(before_expiry);
    ASSERT_EQ(flash.size(), 15u);
    for (const auto& d : flash) EXPECT_EQ(d.text, "00:00") << d.ms;
    EXPECT_EQ(root->width(), zero_width);

    // The length is still known, so a later redraw shows the hour form, in red.
    timer->_redraw();
    EXPECT_EQ(shown_text(), "00:00:00");
    EXPECT_EQ(shown_color(), red);
}

// A start or a reset ends a flash under way: nothing red flashes over what they draw.
TEST_F(Flash, StartOrResetEndsIt) {
    struct Case {
        const char* name;
        std::function<void(FloatingTimer&)> act;
        // The second drawing is timed from the act; a row that leaves it empty expects no further
        // drawing at all.
        Drawn first, a_second_later;
    };
    const Case cases[] = {
        {"start",
         [](FloatingTimer& t) { t._start(120); },
         {0, "01:59", white},
         {1000, "01:58", white}},
        {"reset", [](FloatingTimer& t) { t._reset(); }, {0, "00:00", white}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        timer->_reset();
        start(1);
        const std::int64_t expiry = ms_now() + 1000;
        // Step 3 falls 1050 ms after the expiry and step 4 at 1400 ms, so 1150 ms is in a hidden
        // phase with flash steps still to come.
        run_until(expiry + 3 * 350 + 100);  // the digits are invisible after step 3
        EXPECT_EQ(shown_color(), key);
        const std::int64_t t0 = ms_now();
        c.act(*timer);
        EXPECT_EQ(shown_text(), c.first.text);
        EXPECT_EQ(shown_color(), c.first.color);
        const std::size_t from = drawn.size();
        // Five seconds outlast what was left of the flash, so a surviving step would draw 00:00 in
        // this span; the new 120-second countdown only gets down to 01:54.
        run_until(t0 + 5000);
        for (const auto& d : drawn_since(from)) EXPECT_NE(d.text, "00:00") << d.ms - t0;
        if (c.a_second_later.text.isEmpty()) {
            EXPECT_EQ(drawn.size(), from);
            EXPECT_EQ(shown_color(), white);
        } else {
            ASSERT_GT(drawn.size(), from);
            EXPECT_EQ(drawn[from].ms - t0, c.a_second_later.ms);
            EXPECT_EQ(drawn[from].text, c.a_second_later.text);
        }
    }
}

// The four states, told apart by the fields alone.
enum class State { idle, running, paused, expired, inconsistent };

const char* name_of(State s) {
    switch (s) {
        case State::idle:
            return "Idle";
        case State::running:
            return "Running";
        case State::paused:
            return "Paused";
        case State::expired:
            return "Expired";
        case State::inconsistent:
            return "inconsistent";
    }
    return "?";
}

using Transitions = CountdownTest;

TEST_F(Transitions, EveryEventInEveryState) {
    // Reads the state from the fields so that a half-done transition shows up as inconsistent,
    // such as a paused timer whose tick is still pending. Idle and expired differ only in
    // total_time, which a reset clears and an expiry keeps.
    auto state = [this] {
        const FloatingTimer& t = *timer;
        if (t.running && !t.paused && t.total_time > 0 && t.pending_tick) return State::running;
        if (t.running && t.paused && !t.pending_tick) return State::paused;
        if (!t.running && !t.paused && !t.pending_tick && t.remaining == 0)
            return t.total_time == 0 ? State::idle : State::expired;
        return State::inconsistent;
    };
    // Each state entered the way a user gets there; 90 seconds leave 87 after two.
    auto enter = [this](State s) {
        // The timer still carries the outcome of the row before, so each entry begins with a
        // reset.
        timer->_reset();
        if (s == State::idle) return;
        if (s == State::expired) {
            timer->_start(2);
            run_until(ms_now() + 2000 + 4900);  // expired, flash over
            return;
        }
        timer->_start(90);
        // The start shows 89 and two ticks bring it to 87, which reads 01:27.
        run_until(ms_now() + 2000);
        if (s == State::paused) timer->_pause();
    };
    enum class Event { start, tick, pause, resume, reset };
    auto fire = [this](Event e) {
        switch (e) {
            case Event::start:
                timer->_start(90);
                break;
            case Event::tick:
                // The tick is not called directly: a second passes and the scheduler runs what is
                // due, so with nothing pending the event has no effect.
                run_until(ms_now() + 1000);
                break;
            case Event::pause:
                timer->_pause();
                break;
            case Event::resume:
                timer->_resume();
                break;
            case Event::reset:
                timer->_reset();
                break;
        }
    };
    struct Row {
        State from;
        Event event;
        State to;
        const char* shown;
        const char* color;
        const char* a_second_later;  // what the digits read one second after the event
    };
    // A resume from paused takes a second off at once, 01:27 to 01:26, while on a running
    // countdown it changes nothing. A start gives 01:29 from every state, and pause or resume
    // leave an idle or expired timer as it was.
    const Row rows[] = {
        {State::idle, Event::start, State::running, "01:29", white, "01:28"},
        {State::idle, Event::tick, State::idle, "00:00", white, "00:00"},
        {State::idle, Event::pause, State::idle, "00:00", white, "00:00"},
        {State::idle, Event::resume, State::idle, "00:00", white, "00:00"},
        {State::idle, Event::reset, State::idle, "00:00", white, "00:00"},
        {State::running, Event::start, State::running, "01:29", white, "01:28"},
        {State::running, Event::tick, State::running, "01:26", white, "01:25"},
        {State::running, Event::pause, State::paused, "01:27", white, "01:27"},
        {State::running, Event::resume, State::running, "01:27", white, "01:26"},
        {State::running, Event::reset, State::idle, "00:00", white, "00:00"},
        {State::paused, Event::start, State::running, "01:29", white, "01:28"},
        {State::paused, Event::tick, State::paused, "01:27", white, "01:27"},
        {State::paused, Event::pause, State::paused, "01:27", white, "01:27"},
        {State::paused, Event::resume, State::running, "01:26", white, "01:25"},
        {State::paused, Event::reset, State::idle, "00:00", white, "00:00"},
        {State::expired, Event::start, State::running, "01:29", white, "01:28"},
        {State::expired, Event::tick, State::expired, "00:00", red, "00:00"},
        {State::expired, Event::pause, State::expired, "00:00", red, "00:00"},
        {State::expired, Event::resume, State::expired, "00:00", red, "00:00"},
        {State::expired, Event::reset, State::idle, "00:00", white, "00:00"},
    };
    for (const auto& r : rows) {
        // In the order of the Event enumeration, whose values index this array.
        const char* events[] = {"start", "tick", "pause", "resume", "reset"};
        SCOPED_TRACE(std::string(name_of(r.from)) + ", " + events[static_cast<int>(r.event)]);
        enter(r.from);
        // Settles the starting point first; otherwise a failed setup would look like a wrong
        // result of the event.
        ASSERT_EQ(state(), r.from) << name_of(state());
        const std::size_t alarms_before = alarms.size();
        fire(r.event);
        EXPECT_EQ(state(), r.to) << name_of(state());
        EXPECT_EQ(shown_text(), r.shown);
        EXPECT_EQ(shown_color(), r.color);
        run_until(ms_now() + 1000);
        EXPECT_EQ(shown_text(), r.a_second_later);
        // The mark was taken after the state was entered, so the alarm of an expired row is not
        // counted.
        EXPECT_EQ(alarms.size(), alarms_before);
        // More than one pending callback would mean a second chain of ticks beside the first, and
        // a countdown that loses two seconds in one.
        EXPECT_LE(scheduler.pending(), 1u);
    }
}

TEST_F(Transitions, TheTickThatFindsNoTimeLeftExpires) {
    // The alarm comes last: the countdown has stopped and the flash has begun.
    bool stopped_when_sounding = false, flashing_when_sounding = false;
    // Takes the place of the alarm's shell call and looks at the timer from inside it, where the
    // order of the expiry's steps can be seen. It fills alarms itself, because the checks below
    // still read that list.
    timer->services.alarm.run_shell = [&](const std::string&) {
        alarms.push_back(ms_now());
        stopped_when_sounding = !timer->running;
        flashing_when_sounding =
            timer->pending_flash && shown_text() == "00:00" && shown_color() == red;
    };
    start(3);
    // The digits show 00:02, 00:01 and, at 2000 ms, 00:00. The countdown is still running then and
    // expires on the next tick.
    run_until(2000);
    EXPECT_EQ(shown_text(), "00:00");
    EXPECT_TRUE(timer->running);
    run_until(2999);
    EXPECT_TRUE(alarms.empty());
    run_until(3000);
    EXPECT_FALSE(timer->running);
    EXPECT_FALSE(timer->paused);
    EXPECT_EQ(timer->remaining, 0);
    EXPECT_EQ(timer->total_time, 3);
    EXPECT_EQ(shown_color(), red);
    EXPECT_EQ(alarms, std::vector<std::int64_t>{3000});
    EXPECT_TRUE(stopped_when_sounding);
    EXPECT_TRUE(flashing_when_sounding);
    // Only the flash is left pending: no further tick.
    EXPECT_FALSE(timer->pending_tick);
    EXPECT_EQ(scheduler.pending(), 1u);
}

// Pause and resume act on a running countdown only: after an expiry they cannot bring back
// the flash and the alarm, and in Idle they start nothing.
TEST_F(Transitions, PauseThenResumeWithoutARunningCountdownDoesNothing) {
    for (const bool expired_first : {false, true}) {
        SCOPED_TRACE(expired_first ? "expired" : "idle");
        timer->_reset();
        if (expired_first) {
            start(1);
            // Goes past the last flash step at 1000 + 4900 ms, so the marks below are taken on a
            // timer that has gone quiet.
            run_until(ms_now() + 6000);
        }
        const std::size_t alarms_before = alarms.size(), from = drawn.size();
        const QString color = shown_color();
        timer->_pause();
        // If the pause took hold here, the resume would find a paused timer and could start its
        // ticks again.
        EXPECT_FALSE(timer->paused);
        timer->_resume();
        // Long enough for a revived tick, its alarm and a whole flash to show.
        run_until(ms_now() + 6000);
        EXPECT_EQ(alarms.size(), alarms_before);
        EXPECT_EQ(drawn.size(), from);
        EXPECT_FALSE(timer->running);
        EXPECT_EQ(shown_color(), color);
    }
}

using Driver = CountdownTest;

TEST_F(Driver, PauseAndResumeWithinOneSecond) {
    start(60);
    run_until(300);
    timer->_pause();
    run_until(600);
    EXPECT_EQ(drawn.size(), 1u);  // nothing drawn while paused
    timer->_resume();
    EXPECT_EQ(shown_text(), "00:58");  // one second off at the resume
    record();
    // The seconds are counted anew from the resume at 600 ms, so the next tick falls at 1600 and
    // not at 1000; one millisecond before it the digits are unchanged.
    run_until(1599);
    EXPECT_EQ(shown_text(), "00:58");
    run_until(3600);
    EXPECT_EQ(drawn_since(1), (std::vector<Drawn>{{600, "00:58", white},
                                                  {1600, "00:57", white},
                                                  {2600, "00:56", white},
                                                  {3600, "00:55", white}}));
}

TEST_F(Driver, NothingIsDrawnWhilePaused) {
    start(60);
    run_until(2500);
    // 59, 58 and 57 were drawn at 0, 1000 and 2000 ms. The pause has to drop the pending tick,
    // which is why the scheduler is expected empty below.
    timer->_pause();
    const std::size_t from = drawn.size();
    run_until(20'000);
    EXPECT_EQ(drawn.size(), from);
    EXPECT_EQ(shown_text(), "00:57");
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(Driver, APresetWhileRunningRestartsOnItsOwnSeconds) {
    start(300);
    run_until(10'500);
    EXPECT_EQ(shown_text(), "04:49");
    // Starts over without a pause or a reset. The ticks now fall on the half seconds of this
    // start, so a drawing on a full second would come from the old chain.
    start(60);
    EXPECT_EQ(shown_text(), "00:59");
    EXPECT_EQ(scheduler.pending(), 1u);  // the old chain of ticks is gone
    const std::size_t from = drawn.size();
    run_until(13'500);
    EXPECT_EQ(drawn_since(from),
              (std::vector<Drawn>{
                  {11'500, "00:58", white}, {12'500, "00:57", white}, {13'500, "00:56", white}}));
}

// Every callback takes 300 ms before it draws: the seconds stay on their grid, so the
// countdown ends on time instead of 60 x 300 ms late.
TEST_F(Driver, SlowCallbacksDoNotMakeTheCountdownLate) {
    clock.lag = [] { return std::chrono::microseconds(300ms); };
    start(60);
    run_until(61'000);
    ASSERT_GE(drawn.size(), 61u);
    // Index 0 is the drawing of the start, which no callback delays. A tick stays 300 ms late and
    // no more because it is due one second after the previous due time, not after the previous
    // drawing.
    for (std::int64_t k = 1; k < 60; ++k) {
        EXPECT_EQ(drawn[k].ms, k * 1000 + 300) << k;
        EXPECT_EQ(drawn[k].text, minute_form(59 - k)) << k;
    }
    EXPECT_EQ(alarms, std::vector<std::int64_t>{60'300});
    // The flash keeps its rule: each step 350 ms after the step before it ran.
    run_until(80'000);
    // One drawing at the start, 59 ticks and 15 flash steps make 75. In the flash the delay does
    // add up, 650 ms a step, so the last comes at 60'300 + 9100 = 69'400 ms.
    ASSERT_EQ(drawn.size(), 61u + 14);
    EXPECT_EQ(drawn.back(), (Drawn{60'300 + 14 * (300 + 350), "00:00", red}));
}

// One tick held up by 2.5 s: the ones due meanwhile follow at once, and the next is on time.
TEST_F(Driver, ALateTickDoesNotDelayTheNext) {
    int calls = 0;
    // The third callback, due at 3000, lasts until 5500. The ticks due at 4000 and 5000 then run
    // one after the other, so no second is skipped, and the next falls at 6000.
    clock.lag = [&calls] { return std::chrono::microseconds(++calls == 3 ? 2500ms : 0ms); };
    start(60);
    run_until(8000);
    EXPECT_EQ(drawn_since(1), (std::vector<Drawn>{{1000, "00:58", white},
                                                  {2000, "00:57", white},
                                                  {5500, "00:56", white},
                                                  {5500, "00:55", white},
                                                  {5500, "00:54", white},
                                                  {6000, "00:53", white},
                                                  {7000, "00:52", white},
                                                  {8000, "00:51", white}}));
}

// A callback that reads the clock a fraction of a millisecond into its second must not
// schedule the next tick a fraction early.
TEST_F(Driver, ATickNeverRunsEarly) {
    for (const auto fraction : {100us, 400us, 999us}) {
        SCOPED_TRACE(fraction.count());
        timer->_reset();
        clock.lag = [fraction] { return fraction; };
        const std::size_t from = times.size();
        // Taken at the clock's own precision, since whole milliseconds would hide the fractions
        // under test.
        const platform::TimePoint t0 = clock.now();
        start(30);
        run_until(ms_now() + 31'000);
        ASSERT_GE(times.size() - from, 31u);
        for (std::size_t k = 1; k <= 30; ++k) {
            // The lower bound forbids an early tick. The upper bound is the same for all 30 ticks,
            // so the fractions may not add up either: 30 x 999 us would be nearly 30 ms.
            const auto late = times[from + k] - t0 - std::chrono::seconds(k);
            EXPECT_GE(late, 0ns) << k;
            EXPECT_LT(late, 2ms) << k;
        }
    }
}

TEST_F(Driver, AHugeCountdownDisplaysAndTicks) {
    // Far beyond 32 bits. After the first second 999'999'999'999 remain: 277'777'777 hours take
    // 999'999'997'200 of them, and the other 2799 are 46:39.
    const std::int64_t length = 1'000'000'000'000;
    start(length);
    EXPECT_EQ(shown_text(), "277777777:46:39");
    run_until(2000);
    EXPECT_EQ(shown_text(), "277777777:46:37");
    timer->_pause();
    timer->_resume();
    run_until(3000);
    EXPECT_EQ(timer->remaining, length - 5);  // the resume took one off
    EXPECT_EQ(timer->total_time, length);
}

TEST_F(Driver, ResetWhileRunningOrPausedDrawsZeroInTheUsersColour) {
    for (const bool pause_first : {false, true}) {
        for (const bool custom : {false, true}) {
            SCOPED_TRACE(std::string(pause_first ? "paused" : "running") +
                         (custom ? ", own colour" : ""));
            // The user's colour lasts through a reset, as the checks below require, so each round
            // clears it before setting its own.
            timer->_custom_color.reset();
            if (custom) timer->_custom_color = "#00ff88";
            start(20);  // amber from the start
            run_until(ms_now() + 1500);
            if (pause_first) timer->_pause();
            timer->_reset();
            EXPECT_EQ(shown_text(), "00:00");
            EXPECT_EQ(shown_color(), custom ? "#00ff88" : white);
            const std::size_t from = drawn.size();
            run_until(ms_now() + 3000);
            // A reset has to clear the pause as well as the running state, or this resume would
            // bring the old countdown back.
            timer->_resume();
            EXPECT_EQ(drawn.size(), from);
            EXPECT_EQ(shown_text(), "00:00");
            EXPECT_FALSE(timer->running);
        }
    }
}

}  // namespace
