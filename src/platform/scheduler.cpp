/*
 * Runs delayed callbacks on Qt timers, each kept in a map under an id counted up from 1. A timer
 * leaves the map when it fires or is cancelled, so a late cancel finds nothing. One QObject owns
 * the timers and deletes those left when the scheduler goes.
 */
#include "platform/scheduler.h"

#include <QObject>
#include <QTimer>

namespace platform {

EventLoopScheduler::EventLoopScheduler() : owner_(std::make_unique<QObject>()) {}

EventLoopScheduler::~EventLoopScheduler() = default;

TimerId EventLoopScheduler::after(Millis delay, Callback callback) {
    const TimerId id = next_id_++;
    auto* timer = new QTimer(owner_.get());
    timer->setSingleShot(true);
    // Coarse timers may fire 5 % late, which a countdown would show.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, cb = std::move(callback)] {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        // The entry goes before cb runs, so cb may schedule or cancel freely; deleteLater keeps
        // the timer alive until its signal has returned.
        it->second->deleteLater();
        timers_.erase(it);
        cb();
    });
    timers_.emplace(id, timer);
    // A negative delay becomes 0: -5 ms fires on the event loop's next pass.
    timer->start(static_cast<int>(std::max<Millis::rep>(0, delay.count())));
    return id;
}

void EventLoopScheduler::cancel(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

void EventLoopScheduler::cancel_all() {
    for (auto& [id, timer] : timers_) {
        timer->stop();
        timer->deleteLater();
    }
    timers_.clear();
}

TimePoint EventLoopScheduler::now() const {
    return std::chrono::steady_clock::now().time_since_epoch();
}

}  // namespace platform
