#pragma once

#include <map>

#include "platform/scheduler.h"

// The scheduler's double: beside the seam it replaces, for the tests and benchmarks only.
namespace platform {

// Virtual time for tests: nothing runs until the test advances the clock, and then every
// due callback runs in due order (ties in the order they were scheduled).
class VirtualScheduler final : public Scheduler {
  public:
    TimerId after(Millis delay, Callback callback) override;
    void cancel(TimerId id) override;
    void cancel_all() override {
        queue_.clear();
        due_of_.clear();
    }
    TimePoint now() const override { return now_; }
    std::size_t pending() const override { return queue_.size(); }

    // Moves the clock forward by `span`, running what falls due on the way.
    void advance(Millis span);
    // Runs everything due now without moving the clock.
    void run_due() { advance(Millis(0)); }
    // Lets a callback pretend to take time, as a slow redraw would.
    void consume(Millis span) { now_ += span; }

  private:
    struct Key {
        TimePoint due;
        TimerId id;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
    };
    std::map<Key, Callback> queue_;
    std::map<TimerId, TimePoint> due_of_;
    TimePoint now_{};
    TimerId next_id_ = 1;
};

}  // namespace platform
