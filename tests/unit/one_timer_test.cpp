#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "app/one_timer.h"
#include "platform/instance.h"

namespace {

using Start = app::OneTimer::Start;

TEST(OneTimerNames, EnvironmentTextBecomesASafeNamePart) {
    struct Case {
        QString text, part;
    };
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
    std::unique_ptr<QThread> thread(QThread::create([&] {
        auto later = std::make_unique<app::OneTimer>(point);
        result = int(later->claim());
        if (kept) *kept = std::move(later);
    }));
    thread->start();
    while (!thread->wait(5)) QCoreApplication::processEvents();
    return Start(result.load());
}

class OneTimerMeeting : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        point = {folder.filePath("floating-timer-x11-%3A9.socket"),
                 folder.filePath("floating-timer-x11-%3A9.lock")};
    }

    QTemporaryDir folder;
    platform::MeetingPoint point;
};

TEST_F(OneTimerMeeting, ASecondStartHandsOverAndTheTimerShowsOnce) {
    app::OneTimer first(point);
    ASSERT_EQ(first.claim(), Start::first);
    EXPECT_TRUE(first.listening());
    int shows = 0;
    first.serve([&](std::function<void()> answer) {
        ++shows;
        answer();
    });
    EXPECT_EQ(second_start(point, nullptr), Start::handed_over);
    EXPECT_EQ(second_start(point, nullptr), Start::handed_over);
    EXPECT_EQ(shows, 2);
}

TEST_F(OneTimerMeeting, ASocketLeftByAKilledTimerDoesNotStopTheNextStart) {
    // A socket bound and closed without being removed, as a killed timer leaves it.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(point.server).constData(),
                 sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    close(fd);
    ASSERT_TRUE(QFile::exists(point.server));

    app::OneTimer next(point);
    EXPECT_EQ(next.claim(), Start::first);
    EXPECT_TRUE(next.listening());
}

TEST_F(OneTimerMeeting, AStartWhileTheTimerEndsBecomesTheTimer) {
    auto first = std::make_unique<app::OneTimer>(point);
    ASSERT_EQ(first->claim(), Start::first);
    // The timer is quitting: it never answers, and stops listening.
    first->serve([&](std::function<void()>) { QTimer::singleShot(0, [&] { first->stop(); }); });
    std::unique_ptr<app::OneTimer> second;
    EXPECT_EQ(second_start(point, &second), Start::first);
    EXPECT_TRUE(second->listening());
    // And the socket that it listens on is still there: the ending timer removed only its own.
    EXPECT_TRUE(QFile::exists(point.server));
    second.reset();
    app::OneTimer third(point);
    EXPECT_EQ(third.claim(), Start::first);
}

TEST_F(OneTimerMeeting, TheTimerIgnoresAnythingButItsRequest) {
    app::OneTimer first(point);
    ASSERT_EQ(first.claim(), Start::first);
    int shows = 0;
    first.serve([&](std::function<void()> answer) {
        ++shows;
        answer();
    });
    std::atomic<bool> closed{false};
    std::unique_ptr<QThread> thread(QThread::create([&] {
        QLocalSocket peer;
        peer.connectToServer(point.server);
        if (!peer.waitForConnected(2000)) return;
        peer.write("please show yourself at once\n");
        peer.waitForBytesWritten(2000);
        closed = !peer.waitForReadyRead(5000) && peer.state() != QLocalSocket::ConnectedState;
    }));
    thread->start();
    while (!thread->wait(5)) QCoreApplication::processEvents();
    EXPECT_TRUE(closed);
    EXPECT_EQ(shows, 0);
}

TEST(OneTimerMeetingPoint, NowhereToMeetMakesATimerOfItsOwn) {
    app::OneTimer alone(std::nullopt);
    EXPECT_EQ(alone.claim(), Start::first);
    EXPECT_FALSE(alone.listening());
}

// The folder that the Linux meeting point uses, as the environment and the file system give it.
class MeetingFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid() && temporary.isValid());
        saved_runtime = qgetenv("XDG_RUNTIME_DIR");
        saved_tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    }
    void TearDown() override {
        qputenv("XDG_RUNTIME_DIR", saved_runtime);
        if (saved_tmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved_tmp);
    }
    QString own_folder() const {
        return temporary.path() + "/floating-timer-" + QString::number(getuid());
    }

    QTemporaryDir runtime, temporary;
    QByteArray saved_runtime, saved_tmp;
};

TEST_F(MeetingFolder, TheUsersRuntimeFolderWhenItIsTheirsAlone) {
    ASSERT_EQ(chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto point = platform::meeting_point("someone", "x11-%3A0");
    ASSERT_TRUE(point);
    EXPECT_EQ(point->server, runtime.path() + "/floating-timer-x11-%3A0.socket");
    EXPECT_EQ(point->lock, runtime.path() + "/floating-timer-x11-%3A0.lock");
}

TEST_F(MeetingFolder, ElseAFolderOfTheirOwnInTheTemporaryFolder) {
    struct Case {
        const char* what;
        std::function<QByteArray(const QString&)> runtime_dir;
    };
    const Case cases[] = {
        {"no runtime folder", [](const QString&) { return QByteArray(); }},
        {"a runtime folder that others can enter",
         [](const QString& path) {
             chmod(QFile::encodeName(path).constData(), 0755);
             return QFile::encodeName(path);
         }},
        {"a relative path", [](const QString&) { return QByteArray("run/user"); }},
        {"a link to a private folder",
         [this](const QString& path) {
             chmod(QFile::encodeName(path).constData(), 0700);
             const QString link = temporary.path() + "/link";
             QFile::link(path, link);
             return QFile::encodeName(link);
         }},
    };
    for (const auto& c : cases) {
        qputenv("XDG_RUNTIME_DIR", c.runtime_dir(runtime.path()));
        const auto point = platform::meeting_point("someone", "x11-%3A0");
        ASSERT_TRUE(point) << c.what;
        EXPECT_EQ(point->server, own_folder() + "/floating-timer-x11-%3A0.socket") << c.what;
        struct stat st {};
        ASSERT_EQ(lstat(QFile::encodeName(own_folder()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
    }
}

TEST_F(MeetingFolder, NoneWhereTheOwnFolderIsNotPrivate) {
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(mkdir(QFile::encodeName(own_folder()).constData(), 0755), 0);
    EXPECT_FALSE(platform::meeting_point("someone", "x11-%3A0"));
    // Nor where a socket's path would be too long for the system.
    ASSERT_EQ(chmod(QFile::encodeName(own_folder()).constData(), 0700), 0);
    EXPECT_FALSE(platform::meeting_point("someone", QString(120, 'a')));
}

}  // namespace
