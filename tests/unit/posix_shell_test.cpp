// The alarm's real shell runner, with a line for a POSIX shell (the macOS alarm's is one).
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "sound/alarm.h"

namespace {

TEST(AlarmSeams, TheShellHasFinishedTheLineWhenTheRunnerReturns) {
    const sound::Seams real = sound::system_seams();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("ran");
    real.run_shell(("sleep 0.1; echo played > '" + path + "'").toStdString());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "played\n");
}

}  // namespace
