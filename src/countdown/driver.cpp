#include <chrono>

#include "app/timer.h"
#include "countdown/display.h"

namespace {

using namespace std::chrono_literals;

constexpr platform::Millis tick_interval = 1000ms;
constexpr platform::Millis flash_interval = 350ms;
constexpr int last_flash_step = 14;  // fifteen drawings, steps 0 to 14

void discard(platform::Scheduler& scheduler, std::optional<platform::TimerId>& pending) {
    if (pending) scheduler.cancel(*pending);
    pending.reset();
}

}  // namespace

void FloatingTimer::_start(std::int64_t seconds) {
    // The seconds count from the moment of the command, not from the end of its drawing.
    next_tick_due = services.scheduler.now();
    remaining = seconds;
    total_time = seconds;
    running = true;
    paused = false;
    // A flash still under way would draw red zeros over the new digits.
    discard(services.scheduler, pending_flash);
    _update_display();
    discard(services.scheduler, pending_tick);
    _tick();
}

void FloatingTimer::_tick() {
    if (!running || paused) return;
    if (remaining <= 0) {
        running = false;
        _current_fg = countdown::red;
        // Always the short form, so the window shrinks back after an hour-long countdown.
        _draw_text(countdown::zero_text);
        _flash(0);
        _play_alarm();
        return;
    }
    --remaining;
    _update_display();
    discard(services.scheduler, pending_tick);
    next_tick_due += tick_interval;
    // Rounded up, so a tick never comes before its second; a late one leaves the next on time.
    const auto wait = std::chrono::ceil<platform::Millis>(next_tick_due - services.scheduler.now());
    pending_tick = services.scheduler.after(wait, [this] {
        pending_tick.reset();
        _tick();
    });
}

void FloatingTimer::_pause() {
    if (!running || paused) return;
    paused = true;
    discard(services.scheduler, pending_tick);
}

void FloatingTimer::_resume() {
    if (!running || !paused) return;
    next_tick_due = services.scheduler.now();
    paused = false;
    running = true;
    discard(services.scheduler, pending_tick);
    _tick();
}

void FloatingTimer::_reset() {
    running = false;
    paused = false;
    remaining = 0;
    total_time = 0;
    discard(services.scheduler, pending_tick);
    discard(services.scheduler, pending_flash);
    _current_fg = _custom_color.value_or(countdown::default_color);
    _draw_text(countdown::zero_text);
}

void FloatingTimer::_flash(int count) {
    const bool last = count >= last_flash_step;
    _current_fg = last || count % 2 == 0 ? QString(countdown::red) : transparent_color;
    _draw_text(countdown::zero_text);
    discard(services.scheduler, pending_flash);
    if (last) return;
    // From when this step ran: whatever holds the event loop pushes the later steps back.
    pending_flash = services.scheduler.after(flash_interval, [this, count] {
        pending_flash.reset();
        _flash(count + 1);
    });
}
