/*
 * Drives one timer through a countdown, its expiry and a restart on virtual time, checking after
 * each step that the canvas's accessible name equals the text drawn.
 */
#include <QAccessible>
#include <QAccessibleInterface>
#include <QString>

#include <gtest/gtest.h>

#include <functional>

#include "fixture.h"
#include "overlay/canvas.h"

namespace {

using platform::Millis;

class Accessible : public TimerTest {
  protected:
    // What a screen reader reads from the digits.
    QString read(QAccessible::Text kind = QAccessible::Name) const {
        // Without an interface the text returned matches no expected value, so the test fails
        // instead of dereferencing null.
        QAccessibleInterface* digits = QAccessible::queryAccessibleInterface(timer->canvas);
        return digits ? digits->text(kind) : QString("(no interface)");
    }
};

TEST_F(Accessible, TheNameIsTheTimeShownAtEveryDrawing) {
    EXPECT_EQ(read(), "00:00");
    EXPECT_EQ(read(QAccessible::Description), "카운트다운 타이머의 남은 시간");
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* shown;
    };
    // The steps share one timer, so their order matters. A start draws one second less at once: 61
    // shows 01:00, and 60 s later 00:00. Expiry follows after another 1000 ms and the see-through
    // flash step 350 ms later, hence 1350.
    const Step steps[] = {
        {"hour form", [&] { timer->_start(3725); }, "01:02:04"},
        {"a tick", [&] { scheduler.advance(Millis(1000)); }, "01:02:03"},
        {"a resize", [&] { timer->_zoom(+4); }, "01:02:03"},
        {"a reset", [&] { timer->_reset(); }, "00:00"},
        {"minute form", [&] { timer->_start(61); }, "01:00"},
        {"the last red second", [&] { scheduler.advance(Millis(60000)); }, "00:00"},
        {"the flash's see-through step", [&] { scheduler.advance(Millis(1350)); }, "00:00"},
        {"a new countdown after it", [&] { timer->_start(12); }, "00:11"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(shown_text(), step.shown);
        EXPECT_EQ(read(), step.shown);
    }
    EXPECT_EQ(read(QAccessible::Description), "카운트다운 타이머의 남은 시간");
}

}  // namespace
