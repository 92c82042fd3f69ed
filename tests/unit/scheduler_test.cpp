/*
 * Checks two schedulers that share the same calls: a virtual one, whose clock moves only when a
 * test advances it or a callback consumes time, and one driven by Qt's event loop. Virtual times
 * can be compared exactly, while the real ones are only checked for not being early.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <vector>

#include "platform/scheduler.h"
#include "virtual_scheduler.h"

namespace {

using platform::Millis;

TEST(VirtualScheduler, RunsDueCallbacksInOrderAndOnlyWhenDue) {
    platform::VirtualScheduler s;
    std::vector<int> order;
    s.after(Millis(300), [&] { order.push_back(3); });
    s.after(Millis(100), [&] { order.push_back(1); });
    s.after(Millis(100), [&] { order.push_back(2); });  // same time: scheduling order
    const auto dropped = s.after(Millis(200), [&] { order.push_back(99); });
    s.cancel(dropped);
    // Stops one millisecond short, so that the next step shows a callback running at exactly its
    // due time.
    s.advance(Millis(99));
    EXPECT_TRUE(order.empty());
    s.advance(Millis(1));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    s.advance(Millis(1000));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(s.pending(), 0u);
}

TEST(VirtualScheduler, CallbacksSeeTheirOwnTimeAndMayReschedule) {
    platform::VirtualScheduler s;
    std::vector<long> seen;
    // A named std::function, because the callback has to hand itself to the scheduler again. It is
    // captured by reference and must outlive the advance.
    std::function<void()> tick = [&] {
        seen.push_back(std::chrono::duration_cast<Millis>(s.now()).count());
        if (seen.size() < 3) s.after(Millis(1000), tick);
    };
    s.after(Millis(1000), tick);
    // A single advance also runs what is scheduled during it, and each callback sees its own due
    // time rather than the final 10000.
    s.advance(Millis(10000));
    EXPECT_EQ(seen, (std::vector<long>{1000, 2000, 3000}));
}

TEST(VirtualScheduler, ASlowCallbackDelaysTheClock) {
    platform::VirtualScheduler s;
    long late = -1;
    // Moves the clock from 100 to 400 inside the callback, past the moment the next one is due.
    s.after(Millis(100), [&] { s.consume(Millis(300)); });
    s.after(Millis(200), [&] { late = std::chrono::duration_cast<Millis>(s.now()).count(); });
    s.advance(Millis(1000));
    EXPECT_EQ(late, 400);  // it was due at 200 but the loop was busy until 400
}

TEST(EventLoopScheduler, FiresOnTheEventLoopAndCancels) {
    platform::EventLoopScheduler s;
    QEventLoop loop;
    bool cancelled_ran = false;
    const auto start = s.now();
    platform::TimePoint fired{};
    const auto id = s.after(Millis(20), [&] { cancelled_ran = true; });
    s.after(Millis(50), [&] {
        fired = s.now();
        loop.quit();
    });
    s.cancel(id);
    // Cancelling takes effect before the loop has run, leaving only the callback that quits it.
    EXPECT_EQ(s.pending(), 1u);
    loop.exec();
    EXPECT_FALSE(cancelled_ran);
    EXPECT_GE(fired - start, Millis(50));  // never early
    EXPECT_EQ(s.pending(), 0u);
}

TEST(EventLoopScheduler, CancelAllDropsEverything) {
    platform::EventLoopScheduler s;
    bool ran = false;
    s.after(Millis(1), [&] { ran = true; });
    s.after(Millis(2), [&] { ran = true; });
    s.cancel_all();
    // Processes events well past both due times, so a timer that survived the cancelling would
    // have fired.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(ran);
}

}  // namespace
