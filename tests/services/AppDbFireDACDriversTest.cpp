#include "services/FvDMFireDACDrivers.h"

#include <gtest/gtest.h>

#include "platform/core/DialogService.h"

using namespace kestrelon;
using kestrelon::platform::DialogButton;
using kestrelon::platform::DialogType;
using kestrelon::platform::ScopedDialogAnswerer;

namespace {

TEST(FireDACDrivers, ProcessWideInstanceLivesWithTheModule) {
    {
        TDMFireDACDrivers drivers;
        EXPECT_EQ(DMFireDACDrivers, &drivers);
    }
    EXPECT_EQ(DMFireDACDrivers, nullptr);
}

TEST(FireDACDrivers, BackupHandlersShowTheirMessages) {
    TDMFireDACDrivers drivers;
    ScopedDialogAnswerer answerer;

    drivers.FDSQLiteBackup1AfterExecute();
    drivers.FDSQLiteBackup1Error("disk I/O error");

    ASSERT_EQ(answerer.Dialogs().size(), 2u);
    EXPECT_EQ(answerer.Dialogs()[0].Type, DialogType::Information);
    EXPECT_EQ(answerer.Dialogs()[0].Text, "Backup complete.");
    EXPECT_EQ(answerer.Dialogs()[0].Buttons, DialogButton::OK);
    EXPECT_EQ(answerer.Dialogs()[1].Type, DialogType::Error);
    EXPECT_EQ(answerer.Dialogs()[1].Text, "disk I/O error");
    EXPECT_EQ(answerer.Dialogs()[1].Buttons, DialogButton::OK);
}

}  // namespace
