// A first start, so that every table is made from its script, with a FIFO, a link to /dev/zero or a folder in
// place of a table's script: the message names the script and why it was not read, the weighing screen is
// shown without that table's settings, and the file stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

#include "ProgramRun.h"
#include "support/TestSupport.h"

using kestrelon::test::ProgramRun;
using kestrelon::test::SpecialFileCase;
using kestrelon::test::SpecialFileCaseName;
using kestrelon::test::SpecialFileCases;

namespace {

// What lies at the path: its kind, and for a link where it points.
QString Kind(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return "nothing";
    return QString::number(info.st_mode & S_IFMT, 8) + " " + QFileInfo(path).symLinkTarget();
}

struct Script {
    const char* name;
    const char* table;
};

const Script kScripts[] = {
    {"ScalePort", "scale_port"},
    {"ScaleGeneral", "scale_general"},
};

class SpecialSchemaScript : public testing::TestWithParam<SpecialFileCase<Script>> {};

TEST_P(SpecialSchemaScript, IsNamedWithWhyItWasNotReadAndTheWeighingScreenIsShown) {
    ProgramRun run(QString("script-%1-%2").arg(GetParam().file.name, GetParam().special.name));
    const QString table = QString::fromLatin1(GetParam().file.table);
    const QString script = run.Documents() + "/SQLite/scale-settings.sqlite/Schema/" + table + "_Create.sql";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(script).path()));
    ASSERT_TRUE(GetParam().special.make(script));
    const QString made = Kind(script);

    run.Start();
    ASSERT_TRUE(run.Shown()) << run.Errors().toStdString();
    EXPECT_EQ(run.Count({"Dialog", "\"" + table + "\"", script, GetParam().special.said}), 1)
        << run.Errors().toStdString();
    EXPECT_EQ(run.Count({"no such table"}), 0) << run.Errors().toStdString();
    ASSERT_TRUE(run.Terminate()) << run.Errors().toStdString();
    EXPECT_EQ(run.ExitCode(), 0) << run.Errors().toStdString();

    EXPECT_EQ(Kind(script), made);
}

INSTANTIATE_TEST_SUITE_P(Scripts, SpecialSchemaScript, testing::ValuesIn(SpecialFileCases(kScripts)),
                         SpecialFileCaseName<Script>);

}  // namespace
