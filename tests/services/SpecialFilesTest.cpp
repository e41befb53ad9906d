// A FIFO, a link to /dev/zero or a folder in place of each kind of file the services read: nothing blocks, nothing
// is read into memory, the defaults are used, and the file is named in one warning.
#include <gtest/gtest.h>

#include <QDir>
#include <functional>

#include "AppDbTestSupport.h"
#include "ServicesTestSupport.h"
#include "services/DMSystem.h"
#include "services/FDHelpers.h"
#include "services/FvDMFolderUtils.h"

using namespace kestrelon;
using namespace kestrelon::test;

namespace {

const MRURepositoryItem kOperators{"cxEditRepository1MRUOperator", {}};

struct ReadKind {
    const char* name;
    std::function<QString()> path;
    // Reads the file as its module does and checks that the defaults are used.
    std::function<void()> read;
};

const ReadKind kReads[] = {
    {"SystemIni", [] { return TDMFolderUtils::GetSettingsFolder() + "/system.ini"; },
     [] {
         const TDMSystem system;
         EXPECT_FALSE(system.ActionViewFullScreen->Checked());
     }},
    {"MRUList", [] { return TDMFolderUtils::GetMRUFileName(kOperators); },
     [] {
         MRURepositoryItem item{kOperators.Name, {"stale"}};
         TDMFolderUtils::LoadMRUItems(item);
         EXPECT_TRUE(item.LookupItems.isEmpty());
     }},
    {"ProvinceList", [] { return AppDocumentsFolder() + "/country_subdivisions.txt"; },
     [] {
         qputenv("LANG", "en_GB.UTF-8");
         const TDMSystem system;
         EXPECT_TRUE(system.cxEditRepositorySystemComboBoxProvince.Items.isEmpty());
     }},
    {"SchemaScript", [] { return AppDocumentsFolder() + "/SQLite/special.sqlite/Schema/scale_general_Create.sql"; },
     [] {
         const auto connection = OpenDatabase(TestHome() + "/special.sqlite");
         EXPECT_FALSE(CreateTableIfMissing(*connection, "scale_general"));
     }},
};

class SpecialFiles : public SystemServicesTest, public testing::WithParamInterface<SpecialFileCase<ReadKind>> {};

TEST_P(SpecialFiles, AreSkippedWithOneWarningAndTheDefaultsAreUsed) {
    const QString path = GetParam().file.path();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(GetParam().special.make(path));
    const CapturedWarnings warnings;
    GetParam().file.read();
    EXPECT_EQ(warnings.Count({QDir::toNativeSeparators(path), GetParam().special.said}), 1)
        << warnings.Messages().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFiles, testing::ValuesIn(SpecialFileCases(kReads)),
                         SpecialFileCaseName<ReadKind>);

}  // namespace
