// How late a countdown ends on the real event loop: the product's deadline ticks side by
// side with the literal rule "next tick 1000 ms after this tick's redraw", each running a
// 10-second countdown drawn at 300 pt while a second thread keeps a core busy.
//
//   timekeeping_bench [--seconds N] [--rounds N]
#include <QApplication>
#include <QEventLoop>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/timer.h"
#include "countdown/display.h"
#include "overlay/canvas.h"
#include "platform/scheduler.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int font_points = 300;
constexpr int ring_at_300 = 12;  // the size rule's outline at 300 pt
constexpr double target_ms = 5.0;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The event-loop scheduler, noting when each callback begins.
class Noting final : public platform::Scheduler {
  public:
    std::vector<Clock::time_point> began;
    platform::TimerId after(platform::Millis delay, platform::Callback cb) override {
        return inner_.after(delay, [this, cb = std::move(cb)] {
            began.push_back(Clock::now());
            cb();
        });
    }
    void cancel(platform::TimerId id) override { inner_.cancel(id); }
    void cancel_all() override { inner_.cancel_all(); }
    platform::TimePoint now() const override { return inner_.now(); }
    std::size_t pending() const override { return inner_.pending(); }

  private:
    platform::EventLoopScheduler inner_;
};

// The literal rule, for comparison: each tick redraws and then waits a full second.
class LiteralDriver {
  public:
    LiteralDriver(FloatingTimer& timer, platform::Scheduler& scheduler,
                  std::function<void()> on_expiry)
        : t_(timer), s_(scheduler), on_expiry_(std::move(on_expiry)) {}

    void start(std::int64_t seconds) {
        t_.remaining = t_.total_time = seconds;
        t_.running = true;
        t_.paused = false;
        t_._update_display();
        tick();
    }

  private:
    void tick() {
        if (!t_.running || t_.paused) return;
        if (t_.remaining <= 0) {
            t_.running = false;
            t_._current_fg = countdown::red;
            t_._draw_text(countdown::zero_text);
            on_expiry_();
            return;
        }
        --t_.remaining;
        t_._update_display();
        s_.after(1000ms, [this] { tick(); });
    }

    FloatingTimer& t_;
    platform::Scheduler& s_;
    std::function<void()> on_expiry_;
};

struct Run {
    double expiry_late_ms = 0;
    double earliest_tick_ms = 0, latest_tick_ms = 0;  // against each tick's own second
};

Run summarise(Clock::time_point t0, Clock::time_point expiry,
              const std::vector<Clock::time_point>& began, std::size_t ticks) {
    Run r;
    r.expiry_late_ms = ms_between(t0 + std::chrono::seconds(ticks), expiry);
    r.earliest_tick_ms = 1e9;
    r.latest_tick_ms = -1e9;
    for (std::size_t k = 0; k < ticks && k < began.size(); ++k) {
        const double late = ms_between(t0 + std::chrono::seconds(k + 1), began[k]);
        r.earliest_tick_ms = std::min(r.earliest_tick_ms, late);
        r.latest_tick_ms = std::max(r.latest_tick_ms, late);
    }
    return r;
}

// One countdown of `seconds` on a fresh window; `literal` picks the reference driver.
Run run_countdown(std::int64_t seconds, bool literal) {
    Noting scheduler;
    auto* root = new QWidget;
    FloatingTimer timer(root, Services{scheduler});
    timer.font_size = font_points;
    timer.outline_width = ring_at_300;
    root->show();
    timer._draw_text(countdown::zero_text);
    QEventLoop loop;
    QCoreApplication::processEvents();  // the first paint, outside the measurement

    Clock::time_point expiry{};
    auto expired = [&] {
        expiry = Clock::now();
        loop.quit();
    };
    timer.services.alarm = {
        [] { return std::string("Darwin"); }, {}, [&](const std::string&) { expired(); }, {}};
    LiteralDriver reference(timer, scheduler, expired);

    const Clock::time_point t0 = Clock::now();
    if (literal)
        reference.start(seconds);
    else
        timer._start(seconds);
    loop.exec();
    const Run r = summarise(t0, expiry, scheduler.began, static_cast<std::size_t>(seconds));
    scheduler.cancel_all();
    delete root;
    return r;
}

void print(const char* name, const std::vector<Run>& runs) {
    for (const Run& r : runs)
        std::printf(
            "%-34s expiry %+8.2f ms after nominal; ticks %+.2f .. %+.2f ms after their second\n",
            name, r.expiry_late_ms, r.earliest_tick_ms, r.latest_tick_ms);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::int64_t seconds = 10;
    int rounds = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::atoll(argv[i + 1]);
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    }
    QApplication app(argc, argv);

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> spins{0};
    std::thread busy([&] {
        std::uint64_t x = 88172645463325252ull;
        while (!stop.load(std::memory_order_relaxed)) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            spins.fetch_add(x & 1, std::memory_order_relaxed);
        }
    });

    std::printf(
        "timekeeping: %lld s countdown, redraw at %d pt on every tick, busy second thread, "
        "offscreen event loop (%s)\n",
        static_cast<long long>(seconds), font_points, qPrintable(app.platformName()));
    std::vector<Run> product, literal;
    for (int i = 0; i < rounds; ++i) {
        product.push_back(run_countdown(seconds, false));
        literal.push_back(run_countdown(seconds, true));
    }
    stop = true;
    busy.join();

    print("deadline ticks (product):", product);
    print("1000 ms after the redraw (literal):", literal);
    double worst = 0;
    for (const Run& r : product) worst = std::max(worst, r.expiry_late_ms);
    std::printf("target: product expiry <= %.0f ms late: %s (worst %.2f ms)\n", target_ms,
                worst <= target_ms ? "met" : "MISSED", worst);
    return 0;
}
