/*
 * Drives the timer's menus and its custom time dialog as a user would, by triggering actions,
 * filling fields and sending key events, then checks the timer's state and what the overlay shows.
 * Both suites build on TimerTest and use its root, timer and scheduler. Menu tests reach entries
 * by position or exact label, while dialog tests find widgets by object name. No event loop runs
 * here, so a test that expects a widget to be destroyed must first flush the deferred deletions by
 * hand.
 */
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

// What a user sees of one menu: each entry's kind and label, in order.
std::vector<std::string> entries(const QMenu* m) {
    std::vector<std::string> out;
    for (QAction* a : m->actions()) {
        // A separator is an action too, so it is sorted out first; otherwise it would be listed by
        // its text like an ordinary entry.
        if (a->isSeparator())
            out.push_back("---");
        else if (a->menu())
            out.push_back("> " + a->text().toStdString());
        else
            out.push_back(a->text().toStdString());
    }
    return out;
}

// Matches the whole label, leading blanks and symbol included, and returns the first hit. On a
// miss the failure is recorded before null comes back, so the log names the label that was not
// found.
QAction* entry(const QMenu* m, const QString& text) {
    for (QAction* a : m->actions())
        if (a->text() == text) return a;
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

using Menu = TimerTest;

TEST_F(Menu, TopMenuEntriesInOrderWithTheirExactSymbols) {
    // Compared byte for byte as UTF-8: the two blanks after each symbol and the variation selector
    // U+FE0F after the pencil are part of the label, and the lookups through entry() depend on
    // them as well.
    const std::vector<std::string> expected = {
        "> \u23F1  빠른 시작",
        "---",
        "\u270F\uFE0F  직접 입력...",
        "---",
        "\u23F8  일시정지",
        "\u25B6  계속",
        "\u27F2  리셋",
        "---",
        "> \U0001F524  폰트 변경",
        "> \u2B55  외곽선 두께",
        "> \U0001F3A8  글자 색상",
        "> \U0001F441  투명도",
        "---",
        "\u2B07  트레이로 숨기기",
        "\u274C  완전 종료",
    };
    EXPECT_EQ(entries(timer->menu), expected);
    // In Qt a parent deletes its children, so these links make the submenus go with the top menu
    // and the top menu go with the root window.
    EXPECT_EQ(timer->preset_menu->parent(), timer->menu);
    EXPECT_EQ(timer->alpha_menu->parent(), timer->menu);
    EXPECT_EQ(timer->menu->parent(), root.data());
}

TEST_F(Menu, SubmenusListTheirChoices) {
    // The order matters beyond looks: the test that triggers every entry picks them by index from
    // tables in this same order, and a separator in a submenu would shift those indexes.
    EXPECT_EQ(entries(timer->preset_menu),
              (std::vector<std::string>{"  1분", "  3분", "  5분", "  10분", "  15분", "  25분",
                                        "  30분", "  45분", "  60분"}));
    EXPECT_EQ(entries(timer->font_menu),
              (std::vector<std::string>{"  Arial Black", "  Impact", "  Consolas",
                                        "  Segoe UI Black", "  Verdana", "  Tahoma",
                                        "  Franklin Gothic Heavy", "  Bahnschrift"}));
    EXPECT_EQ(entries(timer->outline_menu),
              (std::vector<std::string>{"  없음", "  얇게", "  보통", "  굵게", "  매우 굵게"}));
    EXPECT_EQ(
        entries(timer->color_menu),
        (std::vector<std::string>{"  \u26AA 흰색", "  \U0001F518 옅은 회색", "  \U0001FA76 회색",
                                  "  \U0001F7E2 초록", "  \U0001F535 파랑", "  \U0001F7E1 노랑",
                                  "  \U0001F7E0 주황", "  \U0001F534 빨강", "  \U0001F7E3 보라",
                                  "  \U0001FA77 핑크"}));
    EXPECT_EQ(entries(timer->alpha_menu),
              (std::vector<std::string>{"  100%", "  90%", "  80%", "  70%", "  60%", "  50%",
                                        "  40%", "  30%"}));
}

TEST_F(Menu, StyleOfAllSixMenus) {
    for (QMenu* m : {timer->menu, timer->preset_menu, timer->font_menu, timer->outline_menu,
                     timer->color_menu, timer->alpha_menu}) {
        EXPECT_EQ(m->font().family(), "맑은 고딕");
        EXPECT_EQ(m->font().pointSize(), 11);
        EXPECT_FALSE(m->isTearOffEnabled());
        for (const char* c : {"#2a2a2a", "#555", "white"})
            EXPECT_TRUE(m->styleSheet().contains(c)) << c;
    }
    EXPECT_TRUE(timer->menu->styleSheet().contains("border: 0px"));
    // Rules out every property with "border" in its name, not just the zero-width one that the top
    // menu sets.
    EXPECT_FALSE(timer->font_menu->styleSheet().contains("border"));
}

TEST_F(Menu, EveryEntryCallsItsActionWithItsOwnArgument) {
    // In menu order, so index 5 is the 25 minute entry and 25 * 60 = 1500.
    const int preset_seconds[] = {60, 180, 300, 600, 900, 1500, 1800, 2700, 3600};
    // From the second pass on a countdown is already running, so this also shows that a preset
    // replaces the total and the remaining time of the one before.
    for (int i = 0; i < 9; ++i) {
        timer->preset_menu->actions().at(i)->trigger();
        EXPECT_TRUE(timer->running);
        EXPECT_EQ(timer->total_time, preset_seconds[i]);
        EXPECT_EQ(timer->remaining, preset_seconds[i] - 1);  // one second off at once
    }
    for (int i = 0; i < 8; ++i) {
        timer->font_menu->actions().at(i)->trigger();
        EXPECT_EQ(timer->current_font_index, i);
        EXPECT_EQ(timer->current_font, timer->font_list.at(i));
    }
    const int widths[] = {0, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) {
        timer->outline_menu->actions().at(i)->trigger();
        EXPECT_EQ(timer->outline_width, widths[i]);
    }
    const char* colors[] = {"#ffffff", "#c8c8c8", "#999999", "#00ff88", "#66b3ff",
                            "#ffdd57", "#ff9f43", "#ff6b6b", "#c084fc", "#f472b6"};
    // The last preset left 3599 seconds on the clock, far above the point where amber takes over,
    // so each chosen colour must show at once.
    for (int i = 0; i < 10; ++i) {
        timer->color_menu->actions().at(i)->trigger();
        EXPECT_EQ(timer->_custom_color, QString(colors[i]));
        EXPECT_EQ(shown_color(), colors[i]);
    }
    const int percents[] = {100, 90, 80, 70, 60, 50, 40, 30};
    for (int i = 0; i < 8; ++i) {
        timer->alpha_menu->actions().at(i)->trigger();
        // Qt keeps the opacity as a whole number out of 255, so 0.7 becomes 178 and reads back as
        // about 0.698; the tolerance is one such step.
        EXPECT_NEAR(root->windowOpacity(), percents[i] / 100.0, 1.0 / 255);
    }
}

TEST_F(Menu, CountdownCommandsAndQuit) {
    entry(timer->preset_menu, "  1분")->trigger();
    entry(timer->menu, "\u23F8  일시정지")->trigger();
    EXPECT_TRUE(timer->paused);
    entry(timer->menu, "\u25B6  계속")->trigger();
    EXPECT_FALSE(timer->paused);
    // No virtual time passes in this test. Starting one minute takes a second off at once, leaving
    // 59, and continuing after the pause takes off another, leaving 58.
    EXPECT_EQ(shown_text(), "00:58");
    entry(timer->menu, "\u27F2  리셋")->trigger();
    EXPECT_FALSE(timer->running);
    EXPECT_EQ(shown_text(), "00:00");
    entry(timer->menu, "\u270F\uFE0F  직접 입력...")->trigger();
    // The search goes through all descendants, including child windows, so exactly one dialog with
    // its three fields is open.
    EXPECT_EQ(root->findChildren<QLineEdit*>().size(), 3);
    entry(timer->menu, "\u274C  완전 종료")->trigger();
    // Quitting destroys the root by deferred deletion, which waits for an event loop; without this
    // flush the guarded pointer below would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(root.isNull());
}

TEST_F(Menu, AColourChosenBeforeACountdownHoldsUntilAmberAndComesBackAfterAReset) {
    entry(timer->color_menu, "  \U0001F7E2 초록")->trigger();
    entry(timer->preset_menu, "  5분")->trigger();
    EXPECT_EQ(shown_color(), "#00ff88");
    scheduler.advance(platform::Millis(268'000));  // 299 - 268 = 31 left
    EXPECT_EQ(shown_text(), "00:31");
    EXPECT_EQ(shown_color(), "#00ff88");
    // One more second brings the display from 31 to 30, the first value drawn in amber even though
    // a colour was chosen.
    scheduler.advance(platform::Millis(1000));
    EXPECT_EQ(shown_color(), "#ffaa00");
    entry(timer->menu, "\u27F2  리셋")->trigger();
    EXPECT_EQ(shown_text(), "00:00");
    EXPECT_EQ(shown_color(), "#00ff88");
}

// One open custom time dialog, as a user finds it.
struct Dialog {
    // Borrowed from the widget tree, which owns them. They do not turn null when the dialog is
    // destroyed, so tests that look past that moment keep a QPointer to the window.
    QWidget* window = nullptr;
    QLineEdit* h = nullptr;
    QLineEdit* m = nullptr;
    QLineEdit* s = nullptr;
    QPushButton* start = nullptr;

    void fill(const QString& hours, const QString& minutes, const QString& seconds) const {
        h->setText(hours);
        m->setText(minutes);
        s->setText(seconds);
    }
    void press_return(QWidget* where) const { press(Qt::Key_Return, where); }
    // The event is delivered directly and handled before the call returns, so it may live on the
    // stack and needs no focus. Qt passes a key that a widget ignores up to its parent, as far as
    // the window, which lets the dialog react to keys sent to its fields.
    static void press(Qt::Key key, QWidget* where) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(where, &event);
    }
};

class CustomInput : public TimerTest {
  protected:
    // Opens one more dialog and returns its parts. All dialogs carry the same object name, so the
    // new one is recognised as the window that was not in the tree before the call.
    Dialog open() {
        // Closed dialogs may still be listed here, because they stay in the tree until their
        // deferred deletion is carried out.
        const auto before = root->findChildren<QWidget*>("custom_input");
        timer->_open_custom_input();
        Dialog d;
        for (QWidget* w : root->findChildren<QWidget*>("custom_input"))
            if (!before.contains(w)) d.window = w;
        EXPECT_NE(d.window, nullptr);
        d.h = d.window->findChild<QLineEdit*>("e_h");
        d.m = d.window->findChild<QLineEdit*>("e_m");
        d.s = d.window->findChild<QLineEdit*>("e_s");
        d.start = d.window->findChild<QPushButton*>("start");
        return d;
    }
    // Closing hides the window at once and deletion follows later, so this must be asked before
    // the deferred deletions are flushed, while the pointer is still valid.
    static bool gone(QWidget* w) { return !w->isVisible(); }
};

TEST_F(CustomInput, OpensAsAnOrdinaryWindowWithZerosAndNoFocusedField) {
    const Dialog d = open();
    EXPECT_EQ(d.window->windowTitle(), "시간 입력");
    EXPECT_EQ(d.window->size(), QSize(300, 120));
    EXPECT_TRUE(d.window->isWindow());
    // It is a window of its own and still a child of the root, which therefore owns it.
    EXPECT_EQ(d.window->parentWidget(), root.data());
    EXPECT_TRUE(d.window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(d.window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(d.window->windowModality(), Qt::NonModal);
    EXPECT_EQ(d.window->minimumSize(), d.window->maximumSize());  // not resizable
    // So its title bar has no maximize button; the close control stays.
    EXPECT_FALSE(d.window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(d.window->windowFlags() & Qt::WindowCloseButtonHint);
    for (QLineEdit* e : {d.h, d.m, d.s}) {
        EXPECT_EQ(e->text(), "0");
        EXPECT_FALSE(e->hasFocus());
        EXPECT_FALSE(e->hasSelectedText());
        EXPECT_EQ(e->font().family(), "Consolas");
        EXPECT_EQ(e->font().pointSize(), 20);
        // The mask drops the vertical part of the alignment, which this check leaves open.
        EXPECT_EQ(e->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }
    EXPECT_EQ(d.start->text(), "\u25B6");
    EXPECT_EQ(d.start->cursor().shape(), Qt::PointingHandCursor);
    // Keyboard order: hours, minutes, seconds, start.
    QWidget* w = d.h;
    std::vector<QWidget*> order;
    // The focus chain is a ring that also runs through widgets Tab skips, so those are filtered
    // out. The limit of 20 steps ends the walk if fewer than four stops exist.
    for (int i = 0; i < 20 && order.size() < 4; ++i, w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) order.push_back(w);
    EXPECT_EQ(order, (std::vector<QWidget*>{d.h, d.m, d.s, d.start}));
    QStringList labels;
    for (QLabel* l : d.window->findChildren<QLabel*>()) labels << l->text();
    EXPECT_EQ(labels, (QStringList{"시", ":", "분", ":", "초"}));
}

TEST_F(CustomInput, ValidTotalsStartAndCloseAnythingElseLeavesTheDialog) {
    struct Case {
        const char* h;
        const char* m;
        const char* s;
        std::int64_t started;  // 0: nothing happens
    };
    // Only a total above zero starts: -1 h and 61 min give -3600 + 3660 = 60, while 1 h and -60
    // min give 0 and leave the dialog open. An empty field counts as zero, but one unreadable
    // field spoils the whole entry.
    const Case cases[] = {
        {"0", "0", "0", 0},      {"", "", "", 0},
        {" ", "0", "5", 0},      {"1", "0", "0", 3600},
        {"0", "90", "0", 5400},  {"0", "0", "90", 90},
        {"-1", "61", "0", 60},   {"1", "-60", "0", 0},
        {"0", "07", "0", 420},   {"5.5", "0", "0", 0},
        {"0", "1e3", "0", 0},    {"0", "0", "5분", 0},
        {"0", "0", "\uff15", 5}, {"99999999999999999", "0", "0", 0},
    };
    for (const auto& c : cases) {
        // Stops the countdown of the previous case, so that a running timer below can only come
        // from this one.
        timer->_reset();
        const Dialog d = open();
        d.fill(QString::fromUtf8(c.h), QString::fromUtf8(c.m), QString::fromUtf8(c.s));
        d.press_return(d.s);
        if (c.started > 0) {
            EXPECT_TRUE(gone(d.window)) << c.h << "/" << c.m << "/" << c.s;
            EXPECT_EQ(timer->total_time, c.started);
            EXPECT_TRUE(timer->running);
        } else {
            EXPECT_FALSE(gone(d.window)) << c.h << "/" << c.m << "/" << c.s;
            EXPECT_EQ(d.h->text(), QString::fromUtf8(c.h));  // exactly as typed
            EXPECT_EQ(d.s->text(), QString::fromUtf8(c.s));
            EXPECT_FALSE(timer->running);
            d.window->close();
        }
    }
}

TEST_F(CustomInput, ReturnAnywhereAndTheButtonBothStart) {
    for (int where = 0; where < 3; ++where) {
        timer->_reset();
        const Dialog d = open();
        d.fill("0", "0", "42");
        if (where == 0) d.press_return(d.window);
        if (where == 1) d.press_return(d.start);
        if (where == 2) d.start->click();
        EXPECT_TRUE(gone(d.window)) << where;
        EXPECT_EQ(timer->total_time, 42) << where;
    }
}

TEST_F(CustomInput, EscapeAnywhereClosesLikeTheCloseControlAndStartsNothing) {
    for (int where = 0; where < 3; ++where) {
        timer->_reset();
        const Dialog d = open();
        // Taken while the window exists; d.window itself would dangle after the flush at the end
        // of the pass.
        const QPointer<QWidget> dialog(d.window);
        d.fill("0", "0", "42");  // a valid total: Escape must not start it
        // The cast gives the conditional a common type, since a line edit pointer and a button
        // pointer do not convert to each other.
        QWidget* target = where == 0 ? d.window : where == 1 ? static_cast<QWidget*>(d.s) : d.start;
        Dialog::press(Qt::Key_Escape, target);
        EXPECT_TRUE(gone(d.window)) << where;
        EXPECT_FALSE(timer->running) << where;
        EXPECT_EQ(timer->total_time, 0) << where;
        EXPECT_EQ(shown_text(), "00:00") << where;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull()) << where;
    }
}

TEST_F(CustomInput, TwoDialogsEachStartTheirOwnTotal) {
    const Dialog first = open();
    const Dialog second = open();
    first.fill("0", "2", "0");
    second.fill("0", "0", "30");
    first.start->click();
    EXPECT_TRUE(gone(first.window));
    EXPECT_FALSE(gone(second.window));
    EXPECT_EQ(timer->total_time, 120);
    // Starting from the second dialog replaces the countdown of the first: the total goes from 120
    // to 30, and one second comes off at once.
    second.start->click();
    EXPECT_EQ(timer->total_time, 30);
    EXPECT_EQ(shown_text(), "00:29");
}

TEST_F(CustomInput, ADialogIsReleasedWhenItCloses) {
    // Closed by its close control, or by a start: either way nothing of it is left.
    const Dialog closed = open();
    const Dialog started = open();
    const QPointer<QWidget> by_close(closed.window), by_start(started.window);
    EXPECT_TRUE(closed.window->close());
    started.fill("0", "0", "5");
    started.start->click();
    // Both dialogs are only hidden up to here; this flush carries out their deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(by_close.isNull()) << "a closed dialog stays in memory until the program ends";
    EXPECT_TRUE(by_start.isNull());
    EXPECT_TRUE(root->findChildren<QWidget*>("custom_input").isEmpty());
    EXPECT_EQ(timer->total_time, 5);
}

TEST_F(CustomInput, ADialogStaysWhenTheOverlayIsHidden) {
    const Dialog d = open();
    // Qt hides child widgets along with their parent but leaves child windows alone, so the dialog
    // stays usable.
    root->hide();
    EXPECT_TRUE(d.window->isVisible());
    d.fill("0", "1", "0");
    d.start->click();
    EXPECT_EQ(timer->total_time, 60);
}

}  // namespace
