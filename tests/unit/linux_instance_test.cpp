/*
 * Checks that a stale socket does not block a start, and which folder the meeting point gets in a
 * given environment. The first test makes the leftover with raw socket calls and hands its paths
 * straight to OneTimer. The folder tests share a fixture that points TMPDIR at a fresh folder;
 * each sets or clears XDG_RUNTIME_DIR itself before asking for the meeting point, then compares
 * the paths or expects none.
 */
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "app/one_timer.h"
#include "platform/instance.h"

// Where a user's timers meet on Linux: a Unix socket in a folder of the user's own.
namespace {

using Start = app::OneTimer::Start;

TEST(OneTimerMeetingOnLinux, ASocketLeftByAKilledTimerDoesNotStopTheNextStart) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const platform::MeetingPoint point{folder.filePath("floating-timer-x11-%3A9.socket"),
                                       folder.filePath("floating-timer-x11-%3A9.lock")};
    // A socket bound and closed without being removed, as a killed timer leaves it.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte short of the array, so the zeroed last byte ends the string. A path too long would
    // be cut, and the check that the file exists would then fail.
    std::strncpy(address.sun_path, QFile::encodeName(point.server).constData(),
                 sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    close(fd);
    ASSERT_TRUE(QFile::exists(point.server));

    // The leftover file alone makes a plain bind to that path fail, so being first and listening
    // shows that the dead socket was cleared away.
    app::OneTimer next(point);
    EXPECT_EQ(next.claim(), Start::first);
    EXPECT_TRUE(next.listening());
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
    // The name carries the numeric user id: user 1000 gets floating-timer-1000.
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
        // Prepares the runtime folder on disk and returns the value for XDG_RUNTIME_DIR.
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
             // An earlier case left this folder at 0755; made private again, it leaves the link as
             // the only reason to refuse.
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
        // lstat does not follow links, so the mode is that of the entry itself.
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
    // The folder is private now, so only length is left to refuse: 120 characters exceed the 108
    // bytes of sun_path on Linux before the folder is even added.
    EXPECT_FALSE(platform::meeting_point("someone", QString(120, 'a')));
}

}  // namespace
