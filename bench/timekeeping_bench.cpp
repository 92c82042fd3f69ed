// How late a countdown ends on the real event loop: the product's deadline ticks side by
// side with the literal rule "next tick 1000 ms after this tick's redraw", each running a
// 10-second countdown drawn at the largest size while a second thread keeps a core busy.
//
//   timekeeping_bench [--seconds N] [--rounds N] [--json]
//
// Prints lines for a reader, or with --json one JSON object (bench/table.py reads that).
#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

#include "app/fonts.h"
#include "app/timer.h"
#include "appearance/rules.h"
#include "countdown/display.h"
#include "drawn_face.h"
#include "overlay/canvas.h"
#include "platform/scheduler.h"
#include "sound/alarm.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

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
    appearance::Size size;  // what the digits were drawn at
    QString face;           // and with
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
    // The largest size, where a drawing costs the most, with the ring the size rule gives it.
    const appearance::Size size =
        appearance::size_rule(timer.max_font, timer.min_font, timer.max_font);
    timer._apply_size(size);
    root->show();
    timer._draw_text(countdown::zero_text);
    QEventLoop loop;
    QCoreApplication::processEvents();  // the first paint, outside the measurement

    Clock::time_point expiry{};
    auto expired = [&] {
        expiry = Clock::now();
        loop.quit();
    };
    // A system whose alarm is one shell line, run at once: the product's expiry is noted when
    // it plays, with no delay before the sound.
    timer.services.alarm = {
        [] { return std::string(sound::macos); }, {}, [&](const std::string&) { expired(); }, {}};
    LiteralDriver reference(timer, scheduler, expired);

    const Clock::time_point t0 = Clock::now();
    if (literal)
        reference.start(seconds);
    else
        timer._start(seconds);
    loop.exec();
    Run r = summarise(t0, expiry, scheduler.began, static_cast<std::size_t>(seconds));
    r.size = size;
    r.face = drawn_face(timer);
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

QJsonArray json_runs(const std::vector<Run>& runs) {
    QJsonArray out;
    for (const Run& r : runs)
        out.append(QJsonObject{{"expiry_late_ms", r.expiry_late_ms},
                               {"earliest_tick_late_ms", r.earliest_tick_ms},
                               {"latest_tick_late_ms", r.latest_tick_ms}});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::int64_t seconds = 10;
    int rounds = 1;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (!std::strcmp(argv[i], "--json"))
            json = true;
        else if (!std::strcmp(argv[i], "--seconds") && has_value)
            seconds = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && has_value)
            rounds = std::atoi(argv[++i]);
    }
    if (seconds < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: %s [--seconds N] [--rounds N] [--json], N >= 1\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    // The face the program draws, whose glyphs cost what a tick's redraw costs.
    app::install_font_stand_ins();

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

    std::vector<Run> product, literal;
    for (int i = 0; i < rounds; ++i) {
        product.push_back(run_countdown(seconds, false));
        literal.push_back(run_countdown(seconds, true));
    }
    stop = true;
    busy.join();

    double worst = 0;
    for (const Run& r : product) worst = std::max(worst, r.expiry_late_ms);
    const appearance::Size size = product.front().size;
    if (json) {
        const QJsonObject out{
            {"seconds", qint64(seconds)},
            {"points", size.points},
            {"ring", size.outline},
            {"face", product.front().face},
            {"platform", app.platformName()},
            {"product", json_runs(product)},
            {"literal", json_runs(literal)},
            {"target_expiry_late_ms", target_ms},
            {"worst_product_expiry_late_ms", worst},
            {"met", worst <= target_ms},
        };
        std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
        return 0;
    }
    std::printf(
        "timekeeping: %lld s countdown, redraw at %d pt (ring %d) in %s on every tick, busy "
        "second thread, offscreen event loop (%s)\n",
        static_cast<long long>(seconds), size.points, size.outline,
        qPrintable(product.front().face), qPrintable(app.platformName()));
    print("deadline ticks (product):", product);
    print("1000 ms after the redraw (literal):", literal);
    std::printf("target: product expiry <= %.0f ms late: %s (worst %.2f ms)\n", target_ms,
                worst <= target_ms ? "met" : "MISSED", worst);
    return 0;
}
