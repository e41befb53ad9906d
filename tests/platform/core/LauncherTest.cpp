/*
 * Tests StartDetached, which starts a program with an argument list and an optional working
 * directory and returns whether it started, without waiting for it. While a ScopedLaunchRecorder
 * is alive, each call is recorded and answered with the recorder's result. The last two tests use
 * no recorder, so they start real processes and need the named programs to be installed.
 */
#include "platform/core/Launcher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/TestSupport.h"

using namespace kestrelon::platform;

namespace {

TEST(LauncherTest, RecorderKeepsProgramAndArgumentListAsGiven) {
    ScopedLaunchRecorder recorder;
    // The semicolon and tilde are kept verbatim in the recorded list, so arguments are stored as
    // given rather than as one command line.
    EXPECT_TRUE(StartDetached("xdg-open", {"/home/user/My Documents; rm -rf ~"}));
    EXPECT_TRUE(StartDetached("xdg-email", {"--subject", "Ticket 12", "--attach", "/tmp/a b.pdf"}, "/tmp"));
    ASSERT_EQ(recorder.Launches().size(), 2u);
    EXPECT_EQ(recorder.Launches()[0].Program, "xdg-open");
    EXPECT_EQ(recorder.Launches()[0].Arguments, QStringList{"/home/user/My Documents; rm -rf ~"});
    EXPECT_EQ(recorder.Launches()[1].Arguments, (QStringList{"--subject", "Ticket 12", "--attach", "/tmp/a b.pdf"}));
    EXPECT_EQ(recorder.Launches()[1].WorkingDirectory, "/tmp");
}

TEST(LauncherTest, RecorderAnswersWithItsResultAndTheInnermostRecords) {
    ScopedLaunchRecorder outer;
    {
        // Recorders nest: the inner one, built to answer false, takes the call, and the outer
        // records nothing until the inner is gone.
        ScopedLaunchRecorder inner(false);
        EXPECT_FALSE(StartDetached("devmgmt"));
        EXPECT_EQ(inner.Launches().size(), 1u);
    }
    EXPECT_TRUE(StartDetached("devmgmt"));
    EXPECT_EQ(outer.Launches().size(), 1u);
}

TEST(LauncherTest, MissingProgramDoesNotStart) {
    // Without a recorder the real launcher runs; an unknown path and an empty program name both
    // report failure.
    EXPECT_FALSE(StartDetached("/nonexistent/kestrelon-no-such-program"));
    EXPECT_FALSE(StartDetached(""));
}

TEST(LauncherTest, ArgumentsReachTheProgramWithoutAShell) {
    QTemporaryDir folder(kestrelon::test::TestHome() + "/launch-XXXXXX");
    // In a shell the semicolon would split the command; here touch gets one argument, so it
    // creates one file with that whole name and no file named injected.
    ASSERT_TRUE(StartDetached("touch", {"a b; touch injected"}, folder.path()));
    // StartDetached does not wait for the process, so the file is polled for.
    EXPECT_TRUE(kestrelon::test::WaitUntil([&] { return QFile::exists(folder.filePath("a b; touch injected")); }));
    EXPECT_FALSE(QFile::exists(folder.filePath("injected")));
}

}  // namespace
