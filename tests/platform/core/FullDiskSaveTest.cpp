// Saves onto a real full file system: the old file stays whole, no temporary file is left, and the failure is
// told once with the file and the reason.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>
#include <ostream>

#include "platform/core/AtomicSave.h"
#include "platform/core/IniFile.h"
#include "platform/core/PropertyStore.h"
#include "support/TestSupport.h"

using namespace kestrelon::platform;
using kestrelon::test::CapturedWarnings;
using kestrelon::test::FullDisk;
using kestrelon::test::ReadBytes;
using kestrelon::test::TestHome;

namespace {

const QByteArray kOld = "[FormMain]\nWidth=800\n";

// A save of a changed content to the file; returns whether it succeeded and, where the unit gives one, why not.
struct SaveCase {
    const char* name;
    std::function<bool(const QString& file, QString& error)> save;
    // Whether the unit itself warns (a property store) rather than handing the reason to its caller.
    bool warns;
};

const SaveCase kCases[] = {
    {"AtomicSave",
     [](const QString& file, QString& error) { return SaveFileAtomically(file, "[FormMain]\nWidth=1024\n", &error); },
     false},
    {"IniFile",
     [](const QString& file, QString& error) {
         IniFile ini(file);
         ini.WriteInteger("FormMain", "Width", 1024);
         return ini.Save(&error);
     },
     false},
    {"PropertyStore",
     [](const QString& file, QString&) {
         PropertyStore store(file);
         store.AddProperty("FormMain", "Width", [] { return QStringLiteral("1024"); }, {});
         store.AddProperty("FormMain", "Height", [] { return QStringLiteral("768"); }, {});
         return store.StoreTo();
     },
     true},
};

// The case by its name in test output.
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class FullDiskSave : public testing::TestWithParam<SaveCase> {};

TEST_P(FullDiskSave, KeepsTheOldFileWholeLeavesNoTemporaryFileAndSaysWhyOnce) {
    if (const auto child = kestrelon::test::RerunUnlessRoot()) {
        EXPECT_TRUE(child->Passed()) << child->output.toStdString();
        return;
    }
    const QString folder = TestHome() + "/full-" + GetParam().name;
    FullDisk disk(folder);
    ASSERT_TRUE(disk.Problem().isEmpty()) << disk.Problem().toStdString();
    const QString file = folder + "/FormMain_settings.ini";
    ASSERT_TRUE(SaveFileAtomically(file, kOld));
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    disk.Fill();

    QString error;
    bool saved = true;
    QStringList warnings;
    {
        const CapturedWarnings captured;
        saved = GetParam().save(file, error);
        warnings = captured.Messages();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(file), kOld);
    QStringList after = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    after.removeAll(".filler");
    EXPECT_EQ(after, before) << "no temporary file is left";
    if (GetParam().warns) {
        ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
        EXPECT_TRUE(warnings[0].contains(QDir::toNativeSeparators(file))) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].contains(disk.Failure())) << warnings[0].toStdString();
    } else {
        EXPECT_TRUE(warnings.isEmpty()) << "the caller reports: " << warnings.join('\n').toStdString();
        EXPECT_EQ(error, disk.Failure());
    }
}

INSTANTIATE_TEST_SUITE_P(Units, FullDiskSave, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

}  // namespace
