// Each kind of file the services write, saved onto a real full file system: the old files stay whole, no
// temporary file is left, and each failed file is told once, with its name and the reason.
#include <gtest/gtest.h>

#include <QDir>
#include <functional>
#include <ostream>

#include "ServicesTestSupport.h"
#include "platform/core/Exception.h"
#include "services/DMSystem.h"
#include "services/FvDMFolderUtils.h"
#include "services/FvDMLog.h"

using namespace kestrelon;
using namespace kestrelon::test;

namespace {

struct FileKind {
    const char* name;
    std::function<QString()> folder;
    // Writes the old files (the disk still has room) and returns them.
    std::function<QStringList()> writeOld;
    // Saves changed content onto the full disk; returns the messages of failures it throws (warnings are
    // captured besides).
    std::function<QStringList()> saveChanged;
};

QString SettingsFolder() {
    return AppDocumentsFolder() + "/Settings";
}

const MRURepositoryItem kOperators{"cxEditRepository1MRUOperator", {"Officer Old"}};

const FileKind kKinds[] = {
    {"MRUList", SettingsFolder,
     [] {
         TDMFolderUtils::SaveMRUItems(kOperators);
         return QStringList{TDMFolderUtils::GetMRUFileName(kOperators)};
     },
     [] {
         MRURepositoryItem item = kOperators;
         TDMFolderUtils::AddMRUItem(item, "Officer New", MRUDuplicates::NotAllowed);
         try {
             TDMFolderUtils::SaveMRUItems(item);
         } catch (const platform::Exception& error) {
             return QStringList{error.Message()};
         }
         return QStringList();
     }},
    {"SystemIni", SettingsFolder,
     [] {
         { const TDMSystem system; }
         return QStringList{SettingsFolder() + "/system.ini"};
     },
     [] {
         const TDMSystem system;
         system.ActionViewStayOnTop->SetChecked(true);
         return QStringList();
     }},
    {"DayLog", [] { return AppDocumentsFolder() + "/Log"; },
     [] {
         QStringList files;
         {
             TDMLog log;
             log.AddLogEntry("Email", "Send", "old", "", "");
             files << log.LogFileName() << log.ExportFileName();
         }
         return files;
     },
     [] {
         TDMLog log;
         log.AddLogEntry("Email", "Send", "new", "", "");
         return QStringList();
     }},
};

// The case by its name in test output.
void PrintTo(const FileKind& c, std::ostream* os) {
    *os << c.name;
}

class FullDiskServices : public SystemServicesTest, public testing::WithParamInterface<FileKind> {};

TEST_P(FullDiskServices, KeepsTheOldFilesWholeLeavesNoTemporaryFileAndTellsEachFailureOnce) {
    if (const auto child = RerunUnlessRoot()) {
        EXPECT_TRUE(child->Passed()) << child->output.toStdString();
        return;
    }
    const QString folder = GetParam().folder();
    FullDisk disk(folder);
    ASSERT_TRUE(disk.Problem().isEmpty()) << disk.Problem().toStdString();
    const QStringList files = GetParam().writeOld();
    std::map<QString, QByteArray> old;
    for (const QString& file : files) {
        old[file] = ReadBytes(file);
        ASSERT_FALSE(old[file].isEmpty()) << file.toStdString();
    }
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    disk.Fill();

    QStringList messages;
    {
        const CapturedWarnings warnings;
        messages = GetParam().saveChanged();
        messages += warnings.Messages();
    }
    for (const QString& file : files) {
        EXPECT_EQ(ReadBytes(file), old[file]) << file.toStdString();
        int naming = 0;
        for (const QString& message : messages)
            if (message.contains(QDir::toNativeSeparators(file)) && message.contains(disk.Failure())) ++naming;
        EXPECT_EQ(naming, 1) << file.toStdString() << "\n" << messages.join('\n').toStdString();
    }
    EXPECT_EQ(messages.size(), files.size()) << messages.join('\n').toStdString();
    QStringList after = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    after.removeAll(".filler");
    EXPECT_EQ(after, before) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Kinds, FullDiskServices, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<FileKind>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A day without entries leaves no day file; on a full disk it has nothing to write, so nothing fails and nothing
// is told.
TEST_F(SystemServicesTest, ADayLogWithoutEntriesEndsOnAFullDiskWithoutAWarningOrAFile) {
    if (const auto child = RerunUnlessRoot()) {
        EXPECT_TRUE(child->Passed()) << child->output.toStdString();
        return;
    }
    const QString folder = AppDocumentsFolder() + "/Log";
    FullDisk disk(folder);
    ASSERT_TRUE(disk.Problem().isEmpty()) << disk.Problem().toStdString();
    disk.Fill();

    QStringList warnings;
    {
        const CapturedWarnings captured;
        { const TDMLog log; }
        warnings = captured.Messages();
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    QStringList after = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    after.removeAll(".filler");
    EXPECT_TRUE(after.isEmpty()) << after.join(' ').toStdString();
}

}  // namespace
