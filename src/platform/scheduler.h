#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QObject;
class QTimer;

namespace platform {

using Millis = std::chrono::milliseconds;
// A point on a monotonic clock, counted from an arbitrary origin.
using TimePoint = std::chrono::steady_clock::duration;
using TimerId = std::uint64_t;
using Callback = std::function<void()>;

// Every delay of the program goes through this, so tests can run hours of countdown in
// microseconds and the real program uses precise single-shot timers.
class Scheduler {
  public:
    virtual ~Scheduler() = default;
    // Runs `callback` once, `delay` from now (a negative delay means as soon as possible).
    virtual TimerId after(Millis delay, Callback callback) = 0;
    // Discards a pending callback; an id that already ran or was cancelled is ignored.
    virtual void cancel(TimerId id) = 0;
    // Discards every pending callback: nothing scheduled runs once the window is gone.
    virtual void cancel_all() = 0;
    virtual TimePoint now() const = 0;
    virtual std::size_t pending() const = 0;
};

// Single-shot Qt::PreciseTimer timers on the calling thread's event loop.
class EventLoopScheduler final : public Scheduler {
  public:
    EventLoopScheduler();
    ~EventLoopScheduler() override;
    TimerId after(Millis delay, Callback callback) override;
    void cancel(TimerId id) override;
    TimePoint now() const override;
    std::size_t pending() const override { return timers_.size(); }
    void cancel_all() override;

  private:
    std::unique_ptr<QObject> owner_;
    std::map<TimerId, QTimer*> timers_;
    TimerId next_id_ = 1;
};

}  // namespace platform
