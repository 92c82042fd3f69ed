#pragma once

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"
#include "virtual_scheduler.h"

// Virtual time whose callbacks may take time before they do their work, as a slow drawing
// or a busy event loop would make them; it can also tell when each one ran.
class SlowCallbacks final : public platform::Scheduler {
  public:
    explicit SlowCallbacks(platform::VirtualScheduler& clock) : clock_(clock) {}

    // How long the callback about to run takes before it draws and reads the clock.
    std::function<std::chrono::microseconds()> lag;
    // Runs after every callback.
    std::function<void()> after_each;

    platform::TimerId after(platform::Millis delay, platform::Callback callback) override {
        return clock_.after(delay, [this, cb = std::move(callback)] {
            if (lag) {
                const auto spent = lag();
                const auto whole = std::chrono::floor<platform::Millis>(spent);
                clock_.consume(whole);
                // The virtual clock counts whole milliseconds; the rest is kept here.
                fraction_ += spent - whole;
            }
            cb();
            if (after_each) after_each();
        });
    }
    void cancel(platform::TimerId id) override { clock_.cancel(id); }
    void cancel_all() override { clock_.cancel_all(); }
    platform::TimePoint now() const override { return clock_.now() + fraction_; }
    std::size_t pending() const override { return clock_.pending(); }

  private:
    platform::VirtualScheduler& clock_;
    platform::TimePoint fraction_{};
};

// One drawing as the user saw it: when, which digits, in which colour.
struct Drawn {
    std::int64_t ms;
    QString text;
    QString color;
    bool operator==(const Drawn&) const = default;
};

inline void PrintTo(const Drawn& d, std::ostream* os) {
    *os << d.ms << " ms: " << d.text.toStdString() << " in " << d.color.toStdString();
}

inline constexpr const char* red = "#ff4444";
inline constexpr const char* amber = "#ffaa00";
inline constexpr const char* white = "white";
inline constexpr const char* key = "black";

// A shown timer whose every callback is recorded; the alarm is a fake macOS shell that
// notes when it was asked to sound.
class CountdownTest : public TimerTest {
  protected:
    void SetUp() override {
        root = new QWidget;
        timer = std::make_unique<FloatingTimer>(root.data(), Services{clock});
        root->show();
        timer->services.alarm = {[] { return std::string("Darwin"); },
                                 {},
                                 [this](const std::string&) { alarms.push_back(ms_now()); },
                                 {}};
        clock.after_each = [this] { record(); };
    }

    std::int64_t ms_now() const {
        return std::chrono::floor<platform::Millis>(clock.now()).count();
    }
    void record() {
        drawn.push_back({ms_now(), shown_text(), shown_color()});
        times.push_back(clock.now());
    }
    // Lets virtual time run until `ms` after the test began (callbacks may overshoot it).
    void run_until(std::int64_t ms) {
        const auto now = std::chrono::floor<platform::Millis>(scheduler.now());
        if (platform::Millis(ms) > now) scheduler.advance(platform::Millis(ms) - now);
    }
    // The operations as the menu calls them, each recorded as one drawing.
    void start(std::int64_t seconds) {
        timer->_start(seconds);
        record();
    }
    void act(void (FloatingTimer::*op)()) {
        (timer.get()->*op)();
        record();
    }
    std::vector<Drawn> drawn_since(std::size_t from) const {
        return {drawn.begin() + static_cast<std::ptrdiff_t>(from), drawn.end()};
    }

    SlowCallbacks clock{scheduler};
    std::vector<Drawn> drawn;
    std::vector<platform::TimePoint> times;
    std::vector<std::int64_t> alarms;
};
