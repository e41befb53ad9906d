// The program under a file-size limit (RLIMIT_FSIZE, as quotas and service managers set): a save past it fails as
// on a full disk, the old file kept and told once, and the program runs on and ends on SIGTERM.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QRegularExpression>
#include <csignal>
#include <cstring>

#include "ProgramRun.h"
#include "support/TestSupport.h"

using kestrelon::test::ProgramRun;
using kestrelon::test::ReadBytes;

namespace {

TEST(FileSizeLimit, TheSettingsSaveAtStartFailsWithTheOldFileKeptAndTheProgramRunsOn) {
    ProgramRun run("file-size-limit");
    // A first run writes every file it keeps, so that the limited run changes only the one below.
    run.Start();
    ASSERT_TRUE(run.Shown()) << run.Errors().toStdString();
    ASSERT_TRUE(run.Terminate()) << run.Errors().toStdString();
    ASSERT_EQ(run.ExitCode(), 0) << run.Errors().toStdString();

    // An older system.ini lacks most of what the start stores in it.
    const QString systemIni = run.Settings() + "/system.ini";
    const QByteArray old = "[ActionViewFullScreen]\nChecked=False\n";
    {
        QFile file(systemIni);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(old), old.size());
    }
    const QStringList before = QDir(run.Settings()).entryList(QDir::Files | QDir::Hidden);

    // Nothing of this process's own signal handling reaches the program: SIGXFSZ starts at its default action,
    // which ends a process at its first write past the limit.
    run.Start([] {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    ASSERT_TRUE(run.Shown()) << run.Errors().toStdString();
    ASSERT_TRUE(run.Terminate()) << run.Errors().toStdString();
    EXPECT_EQ(run.ExitCode(), 0) << run.Errors().toStdString();
    EXPECT_EQ(ReadBytes(systemIni), old);
    EXPECT_EQ(run.Count({systemIni, "could not be written", QString::fromLocal8Bit(std::strerror(EFBIG))}), 1)
        << run.Errors().toStdString();
    EXPECT_EQ(QDir(run.Settings()).entryList(QDir::Files | QDir::Hidden), before) << "no temporary file is left";
}

}  // namespace
