#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "app/one_timer.h"
#include "platform/instance.h"

namespace {

using Start = app::OneTimer::Start;

TEST(OneTimerNames, EnvironmentTextBecomesASafeNamePart) {
    struct Case {
        QString text, part;
    };
    // Escapes are percent codes of the UTF-8 bytes, so three Korean syllables become nine of them.
    // Dots and hyphens pass unchanged, but a slash never does: "../.." turns into the single name
    // "..%2F..". Empty text gets a word, so the part is not empty.
    const Case cases[] = {
        {"wayland-0", "wayland-0"},
        {":0", "%3A0"},
        {"/run/user/1000/wayland-1", "%2Frun%2Fuser%2F1000%2Fwayland-1"},
        {"../..", "..%2F.."},
        {"a b", "a%20b"},
        {"사용자", "%EC%82%AC%EC%9A%A9%EC%9E%90"},
        {"", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::name_part(c.text), c.part) << c.text.toStdString();
    // A long text is its hash: short enough for a socket's path, and still its own.
    const QString a = app::name_part(QString(200, 'a')), b = app::name_part(QString(201, 'a'));
    EXPECT_EQ(a.size(), 33);
    // The two texts differ only in length, so a part made by cutting the text short would come out
    // equal here.
    EXPECT_NE(a, b);
    EXPECT_FALSE(app::name_part(QString(200, '/')).contains('/'));
}

TEST(OneTimerNames, ThePlaceIsTheDisplayOrTheSession) {
    struct Case {
        const char* what;
        QStringList variables;  // NAME=value
        QString place;
    };
    const Case cases[] = {
        {"X11", {"DISPLAY=:0"}, "x11-%3A0"},
        {"a screen of the same display", {"DISPLAY=:0.1"}, "x11-%3A0"},
        {"a forwarded display", {"DISPLAY=localhost:10.0"}, "x11-localhost%3A10"},
        {"a host with dots", {"DISPLAY=host.example:0"}, "x11-host.example%3A0"},
        {"a host with dots, a screen", {"DISPLAY=10.0.0.2:3.12"}, "x11-10.0.0.2%3A3"},
        {"a dot and no screen number", {"DISPLAY=:0."}, "x11-%3A0."},
        {"a screen name that is not a number", {"DISPLAY=:0.a1"}, "x11-%3A0.a1"},
        {"Wayland, XWayland too", {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:1"}, "wayland-wayland-0"},
        {"Windows", {"SESSIONNAME=Console"}, "session-Console"},
        {"nothing known", {}, "default"},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env;
        for (const QString& v : c.variables) env.insert(v.section('=', 0, 0), v.section('=', 1));
        EXPECT_EQ(app::session_place(env), c.place) << c.what;
    }
}

// Runs `claim` as a second start would, on a thread of its own, while this thread's event
// loop lets the timer answer; returns what the start decided.
Start second_start(const platform::MeetingPoint& point, std::unique_ptr<app::OneTimer>* kept) {
    std::atomic<int> result{-1};
    // The lambda uses this function's locals by reference, which holds because the function does
    // not return before the thread has ended.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        auto later = std::make_unique<app::OneTimer>(point);
        result = int(later->claim());
        // Without a taker the new timer is destroyed here, at the end of its thread, and its claim
        // ends with it.
        if (kept) *kept = std::move(later);
    }));
    // Each wait gives up after 5 ms so that events can run in between. One unlimited wait would
    // block the very thread that has to answer the claim.
    thread->start();
    while (!thread->wait(5)) QCoreApplication::processEvents();
    return Start(result.load());
}

// Serves `timer`, counting the shows and the quits asked of it; a show is answered at once.
void serve_counting(app::OneTimer& timer, int& shows, int& quits) {
    timer.serve(
        [&shows](std::function<void()> answer) {
            ++shows;
            answer();
        },
        [&quits] { ++quits; });
}

class OneTimerMeeting : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        point = {folder.filePath("floating-timer-x11-%3A9.socket"),
                 folder.filePath("floating-timer-x11-%3A9.lock")};
    }

    // Deleted with its contents only after the test body's own timers are gone, since the fixture
    // outlives them.
    QTemporaryDir folder;
    platform::MeetingPoint point;
};

TEST_F(OneTimerMeeting, ASecondStartHandsOverAndTheTimerShowsOnce) {
    app::OneTimer first(point);
    ASSERT_EQ(first.claim(), Start::first);
    EXPECT_TRUE(first.listening());
    int shows = 0;
    first.serve(
        [&](std::function<void()> answer) {
            ++shows;
            answer();
        },
        [] { FAIL() << "a start asked the timer to end"; });
    EXPECT_EQ(second_start(point, nullptr), Start::handed_over);
    EXPECT_EQ(second_start(point, nullptr), Start::handed_over);
    EXPECT_EQ(shows, 2);
}

TEST_F(OneTimerMeeting, AStartWhileTheTimerEndsBecomesTheTimer) {
    auto first = std::make_unique<app::OneTimer>(point);
    ASSERT_EQ(first->claim(), Start::first);
    // The timer is quitting: it never answers, and stops listening.
    first->serve([&](std::function<void()>) { QTimer::singleShot(0, [&] { first->stop(); }); },
                 [] {});
    std::unique_ptr<app::OneTimer> second;
    EXPECT_EQ(second_start(point, &second), Start::first);
    EXPECT_TRUE(second->listening());
    // And a later start still reaches it: the ending timer took away only its own socket.
    QLocalSocket probe;
    probe.connectToServer(point.server);
    EXPECT_TRUE(probe.waitForConnected(2000));
    probe.abort();
    second.reset();
    app::OneTimer third(point);
    EXPECT_EQ(third.claim(), Start::first);
}

// Sends `request` as an installer would, on a thread of its own, and reads until the timer
// answers a line or closes; `before` is set when the answer came before `ended` was.
struct Asker {
    Asker(const platform::MeetingPoint& point, QByteArray request, const std::atomic<bool>& ended)
        : thread(QThread::create([&, point, request] {
              QLocalSocket peer;
              peer.connectToServer(point.server);
              if (!peer.waitForConnected(2000)) return;
              connected = true;
              peer.write(request);
              peer.waitForBytesWritten(2000);
              // Short waits until a deadline: Qt's Windows pipes may end a long wait early.
              QElapsedTimer waiting;
              waiting.start();
              while (!peer.canReadLine() && peer.state() == QLocalSocket::ConnectedState &&
                     waiting.elapsed() < 15000)
                  peer.waitForReadyRead(200);
              before = !ended;
              answer = QString::fromLatin1(peer.readLine());
              closed = peer.state() != QLocalSocket::ConnectedState || !peer.waitForReadyRead(2000);
          })) {
        thread->start();
    }
    void finish() {
        while (!thread->wait(5)) QCoreApplication::processEvents();
    }
    std::atomic<bool> connected{false}, before{false}, closed{false};
    QString answer;
    std::unique_ptr<QThread> thread;
};

TEST_F(OneTimerMeeting, TheTimerIgnoresAnythingButItsRequests) {
    const char* lines[] = {
        "please show yourself at once\n",
        "QUIT\n",
        "quit now\n",
        "show quit\n",
        "ended\n",
        "quit",  // never a whole line
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        app::OneTimer first(point);
        ASSERT_EQ(first.claim(), Start::first);
        int shows = 0, quits = 0;
        serve_counting(first, shows, quits);
        std::atomic<bool> ended{false};
        Asker asker(point, line, ended);
        asker.finish();
        EXPECT_TRUE(asker.connected);
        EXPECT_EQ(asker.answer, "");
        EXPECT_TRUE(asker.closed);
        EXPECT_EQ(shows, 0);
        EXPECT_EQ(quits, 0);
    }
}

TEST_F(OneTimerMeeting, ARequestToEndIsAnsweredOnceTheTimerHasEnded) {
    auto first = std::make_unique<app::OneTimer>(point);
    ASSERT_EQ(first->claim(), Start::first);
    int quits = 0;
    // As the program does: the request ends the timer, which stops listening.
    first->serve([](std::function<void()>) { FAIL() << "asked to show"; },
                 [&] {
                     ++quits;
                     QTimer::singleShot(0, [&] { first->stop(); });
                 });
    std::atomic<bool> ended{false};
    Asker asker(point, "quit\n", ended);
    // Longer than a quiet peer is let wait: the asker is still answered.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 6000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(first->listening());
    // A start meanwhile finds no timer and would become the timer itself.
    QLocalSocket probe;
    probe.connectToServer(point.server);
    EXPECT_FALSE(probe.waitForConnected(500));
    ended = true;
    first.reset();
    asker.finish();
    EXPECT_EQ(asker.answer, "ended\n");
    EXPECT_FALSE(asker.before) << "answered before the timer had ended";
    EXPECT_TRUE(asker.closed);
}

TEST_F(OneTimerMeeting, ARequestWhoseAskerHasGoneIsNotActedOn) {
    // An installer that gave up waiting (the timer was frozen) said it could not end the timer:
    // the timer must not end later on that request.
    app::OneTimer first(point);
    ASSERT_EQ(first.claim(), Start::first);
    int shows = 0, quits = 0;
    serve_counting(first, shows, quits);
    // Sent and closed while the timer's event loop does not run.
    std::unique_ptr<QThread> gone(QThread::create([&] {
        QLocalSocket peer;
        peer.connectToServer(point.server);
        if (!peer.waitForConnected(2000)) return;
        peer.write("quit\n");
        peer.waitForBytesWritten(2000);
        peer.disconnectFromServer();
    }));
    gone->start();
    gone->wait();
    // A start that waits is still answered, after the request that nobody waits for.
    EXPECT_EQ(second_start(point, nullptr), Start::handed_over);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(quits, 0);
}

TEST(OneTimerMeetingPoint, NowhereToMeetMakesATimerOfItsOwn) {
    // With no meeting point there is nobody to ask, so the claim succeeds at once but nothing
    // listens for later starts.
    app::OneTimer alone(std::nullopt);
    EXPECT_EQ(alone.claim(), Start::first);
    EXPECT_FALSE(alone.listening());
}

}  // namespace
