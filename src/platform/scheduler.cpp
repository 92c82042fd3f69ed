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
        it->second->deleteLater();
        timers_.erase(it);
        cb();
    });
    timers_.emplace(id, timer);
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

TimerId VirtualScheduler::after(Millis delay, Callback callback) {
    const TimerId id = next_id_++;
    const TimePoint due = now_ + std::max(delay, Millis(0));
    queue_.emplace(Key{due, id}, std::move(callback));
    due_of_.emplace(id, due);
    return id;
}

void VirtualScheduler::cancel(TimerId id) {
    auto it = due_of_.find(id);
    if (it == due_of_.end()) return;
    queue_.erase(Key{it->second, id});
    due_of_.erase(it);
}

void VirtualScheduler::advance(Millis span) {
    const TimePoint target = now_ + span;
    while (!queue_.empty() && queue_.begin()->first.due <= target) {
        auto node = queue_.extract(queue_.begin());
        due_of_.erase(node.key().id);
        // A callback that ran late (a slow one before it) sees the late clock, as in reality.
        if (node.key().due > now_) now_ = node.key().due;
        node.mapped()();
    }
    if (target > now_) now_ = target;
}

}  // namespace platform
