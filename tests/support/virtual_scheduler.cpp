#include "virtual_scheduler.h"

#include <algorithm>

namespace platform {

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
