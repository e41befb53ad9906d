// The program with hostile files where its settings, lists and layouts live: a FIFO, a link to /dev/zero, a
// folder, a file far above the settings limit, a full disk. It starts, says once what it skipped or could not
// write, and ends on SIGTERM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <ostream>

#include "ProgramRun.h"
#include "support/TestSupport.h"

using kestrelon::test::FullDisk;
using kestrelon::test::kCloseLimit;
using kestrelon::test::ProgramRun;
using kestrelon::test::ReadBytes;
using kestrelon::test::SpecialFileCase;
using kestrelon::test::SpecialFileCaseName;
using kestrelon::test::SpecialFileCases;
using kestrelon::test::TestHome;
using kestrelon::test::WaitUntil;

namespace {

// The program takes some 150 MB; a file read without bound takes gigabytes within seconds.
constexpr qint64 kMemoryLimitKb = 600 * 1024;

struct SettingsFile {
    const char* name;
    // The path below the application documents folder.
    QString relative;
};

const SettingsFile kFiles[] = {
    {"SystemIni", "Settings/system.ini"},
    {"MainWindowSettings", "Settings/FormMain_settings.ini"},
    {"SkinSettings", "Settings/skin_controller.ini"},
    {"MRUList", "Settings/cxEditRepository1MRUOperator.txt"},
    {"WeighingScreenLayout", "Layout/FrameLayoutMain/FrameLayoutMain_layout.ini"},
    {"WeighingScreenUiState", "Layout/FrameLayoutMain/FrameLayoutMain_ui.ini"},
    {"ProvinceList", "country_subdivisions.txt"},
    {"DayLog", "Log/" + QDate::currentDate().toString("yyyy-MM-dd") + ".json"},
    {"SchemaScript", "SQLite/scale-settings.sqlite/Schema/scale_condition_Create.sql"},
};

class SpecialSettingsFile : public testing::TestWithParam<SpecialFileCase<SettingsFile>> {};

TEST_P(SpecialSettingsFile, IsSkippedWithOneWarningWhileTheProgramStartsAndEndsOnSigterm) {
    ProgramRun run(QString("special-%1-%2").arg(GetParam().file.name, GetParam().special.name));
    const QString path = run.Documents() + "/" + GetParam().file.relative;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(GetParam().special.make(path));
    // LANG picks the province list the case names.
    qputenv("LANG", "en_GB.UTF-8");
    run.Start();
    ASSERT_TRUE(run.Painted()) << run.Errors().toStdString();
    EXPECT_LT(run.PeakMemoryKb(), kMemoryLimitKb);
    ASSERT_TRUE(run.Terminate()) << "still running " << kCloseLimit.count() << " s after SIGTERM\n"
                                 << run.Errors().toStdString();
    EXPECT_EQ(run.ExitCode(), 0) << run.Errors().toStdString();
    EXPECT_EQ(run.Count({path, "is not read", GetParam().special.said}), 1) << run.Errors().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, SpecialSettingsFile, testing::ValuesIn(SpecialFileCases(kFiles)),
                         SpecialFileCaseName<SettingsFile>);

// A file of these kinds takes a few kilobytes; one above the limit would cost seconds and hundreds of megabytes.
struct OversizeCase {
    const char* name;
    QString relative;
    // What the file says before its padding; the run must not act on it.
    QByteArray content;
    // What the file holds after the run, written from the defaults.
    const char* stored;
};

const OversizeCase kOversize[] = {
    // Restored, a checked full screen would refuse the close.
    {"SystemIni", "Settings/system.ini", "[ActionViewFullScreen]\nChecked=True\n",
     "[ActionViewFullScreen]\nChecked=False"},
    {"MainWindowSettings", "Settings/FormMain_settings.ini", "[FormMain]\nWindowState=wsMaximized\n",
     "WindowState=wsNormal"},
    {"WeighingScreenUiState", "Layout/FrameLayoutMain/FrameLayoutMain_ui.ini",
     "[dxOpenFileDialogLayout]\nFilter=Restored from the padded file\n", "[dxOpenFileDialogLayout]"},
};

// The case by its name in test output.
void PrintTo(const OversizeCase& c, std::ostream* os) {
    *os << c.name;
}

class OversizeSettingsFile : public testing::TestWithParam<OversizeCase> {};

TEST_P(OversizeSettingsFile, IsSkippedWithOneWarningAndTheDefaultsAreUsed) {
    ProgramRun run(QString("oversize-%1").arg(GetParam().name));
    const QString path = run.Documents() + "/" + GetParam().relative;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QByteArray content = GetParam().content;
    while (content.size() <= 256 * 1024) content += "; " + QByteArray(1000, 'x') + "\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }
    run.Start();
    ASSERT_TRUE(run.Shown()) << run.Errors().toStdString();
    ASSERT_TRUE(run.Terminate()) << run.Errors().toStdString();
    EXPECT_EQ(run.ExitCode(), 0) << run.Errors().toStdString();
    EXPECT_EQ(run.Count({path, "is not read", "above the limit of 262144"}), 1) << run.Errors().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_LT(stored.size(), 64 * 1024);
    EXPECT_TRUE(stored.contains(GetParam().stored)) << stored.toStdString();
    EXPECT_FALSE(stored.contains(GetParam().content)) << stored.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, OversizeSettingsFile, testing::ValuesIn(kOversize),
                         [](const testing::TestParamInfo<OversizeCase>& info) { return std::string(info.param.name); });

// The main window's settings are stored at the end of a run; on a full disk the stored ones stay whole.
TEST(SettingsOnAFullDisk, TheMainWindowSettingsKeepTheirOldContentWhenTheProgramEnds) {
    if (::geteuid() != 0) GTEST_SKIP() << "the program's own full disk needs root for a tmpfs";
    ProgramRun run("full-disk");
    FullDisk disk(run.Settings());
    ASSERT_TRUE(disk.Problem().isEmpty()) << disk.Problem().toStdString();
    const QString settings = run.Settings() + "/FormMain_settings.ini";
    // A stored size far beyond the screen: the window is fitted to it, so the end of the run stores another.
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[FormMain]\nHeight=20000\nWidth=30000\nWindowState=wsNormal\n");
    }
    const QByteArray old = ReadBytes(settings);
    const QStringList before = QDir(run.Settings()).entryList(QDir::Files | QDir::Hidden);
    disk.Fill();

    run.Start();
    ASSERT_TRUE(run.Shown()) << run.Errors().toStdString();
    ASSERT_TRUE(run.Terminate()) << run.Errors().toStdString();
    EXPECT_EQ(run.ExitCode(), 0) << run.Errors().toStdString();
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), old);
    EXPECT_EQ(run.Count({settings, "could not be written", disk.Failure()}), 1) << run.Errors().toStdString();
    QStringList after = QDir(run.Settings()).entryList(QDir::Files | QDir::Hidden);
    after.removeAll(".filler");
    for (const QString& name : after)
        EXPECT_FALSE(QRegularExpression(R"(\.[A-Za-z0-9]{6}$)").match(name).hasMatch() && !before.contains(name))
            << "left over: " << name.toStdString();
}

}  // namespace
