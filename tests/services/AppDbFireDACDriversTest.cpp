/*
 * Tests for TDMFireDACDrivers. Building one sets the process-wide DMFireDACDrivers pointer, and
 * destroying it clears that pointer. Its backup handlers raise the expected dialogs. While an
 * instance lives, every SQL command runs under a wait override cursor that is removed when the
 * command ends, even when the command fails. Its async-execute dialog appears only after its show
 * delay. The command tests share a fixture that opens a SQLite database in the test home and
 * registers a probe() SQL function backed by probe_, so each test can look at cursor or dialog
 * state from inside a running statement.
 */
#include "services/FvDMFireDACDrivers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <functional>

#include "AppDbTestSupport.h"
#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "platform/data/Query.h"
#include "support/DatabaseCommandSupport.h"

using namespace kestrelon;
using kestrelon::platform::DialogButton;
using kestrelon::platform::DialogType;
using kestrelon::platform::ScopedDialogAnswerer;
using namespace kestrelon::test;

namespace {

TEST(FireDACDrivers, ProcessWideInstanceLivesWithTheModule) {
    {
        TDMFireDACDrivers drivers;
        // The pointer is checked inside the inner scope, while the instance lives, and again after
        // the scope, when the destructor has run.
        EXPECT_EQ(DMFireDACDrivers, &drivers);
    }
    EXPECT_EQ(DMFireDACDrivers, nullptr);
}

TEST(FireDACDrivers, BackupHandlersShowTheirMessages) {
    TDMFireDACDrivers drivers;
    // The answerer records each dialog instead of showing it, so the order of the two handler
    // calls gives the order of the recorded entries.
    ScopedDialogAnswerer answerer;

    drivers.FDSQLiteBackup1AfterExecute();
    drivers.FDSQLiteBackup1Error("disk I/O error");

    // The size is asserted first, so that indexing [1] never runs on a shorter list.
    ASSERT_EQ(answerer.Dialogs().size(), 2u);
    EXPECT_EQ(answerer.Dialogs()[0].Type, DialogType::Information);
    EXPECT_EQ(answerer.Dialogs()[0].Text, "Backup complete.");
    EXPECT_EQ(answerer.Dialogs()[0].Buttons, DialogButton::OK);
    EXPECT_EQ(answerer.Dialogs()[1].Type, DialogType::Error);
    EXPECT_EQ(answerer.Dialogs()[1].Text, "disk I/O error");
    EXPECT_EQ(answerer.Dialogs()[1].Buttons, DialogButton::OK);
}

class FireDACDriversCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The db folder may not exist yet in a fresh test home, so it is made before the database
        // file is opened.
        QDir().mkpath(TestHome() + "/db");
        connection_ = OpenDatabase(TestHome() + "/db/commands.sqlite");
        // The probe function receives the address of probe_, so the function each test assigns
        // later is the one its statements reach; probe_ must be set before any statement calls
        // probe().
        AddProbe(*connection_, &probe_);
    }

    // Returns nullopt when no override cursor is set, which keeps "no override" apart from an
    // override that happens to be an arrow.
    static std::optional<Qt::CursorShape> Cursor() {
        const QCursor* cursor = QApplication::overrideCursor();
        return cursor == nullptr ? std::nullopt : std::optional(cursor->shape());
    }

    std::unique_ptr<platform::Connection> connection_;
    std::function<int()> probe_;
};

TEST_F(FireDACDriversCommands, EveryCommandRunsUnderTheWaitCursorWhichGoesWhenItEnds) {
    TDMFireDACDrivers drivers;
    std::vector<std::optional<Qt::CursorShape>> seen;
    probe_ = [&seen] {
        seen.push_back(Cursor());
        return 1;
    };
    ASSERT_EQ(Cursor(), std::nullopt);
    connection_->ExecSQL("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (probe())");
    connection_->ExecSQLScalar("SELECT probe()");
    platform::Query query(connection_.get());
    query.SetSQL("SELECT probe() AS p FROM t");
    query.Open();
    // There are three calls: one from the INSERT, one from the scalar SELECT, and one for each row
    // of t, which holds exactly one row.
    EXPECT_EQ(seen, (std::vector<std::optional<Qt::CursorShape>>(3, Qt::WaitCursor)));
    EXPECT_EQ(Cursor(), std::nullopt);

    // A failing command leaves no hourglass behind.
    EXPECT_THROW(connection_->ExecSQL("SELECT * FROM missing"), platform::Exception);
    EXPECT_EQ(Cursor(), std::nullopt);
}

TEST_F(FireDACDriversCommands, WithoutTheModuleCommandsLeaveTheCursorAlone) {
    // The value starts as ArrowCursor, so a probe that never ran fails the nullopt check instead
    // of passing by default.
    std::optional<Qt::CursorShape> seen = Qt::ArrowCursor;
    probe_ = [&seen] {
        seen = Cursor();
        return 1;
    };
    connection_->ExecSQLScalar("SELECT probe()");
    EXPECT_EQ(seen, std::nullopt);
}

TEST_F(FireDACDriversCommands, ACommandThatRunsPastTheDelayShowsTheWorkingDialogUntilItEnds) {
    TDMFireDACDrivers drivers;
    TFDGUIxAsyncExecuteDialog* dialog = drivers.FDGUIxAsyncExecuteDialog1();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->ShowDelay, 5000);
    EXPECT_EQ(dialog->Caption(), "Working...");
    EXPECT_EQ(dialog->Prompt(), "Please wait, data is being retrieved...");
    // The 5000 ms default is cut to 200 ms, so the test waits only briefly for the dialog.
    dialog->ShowDelay = 200;

    // The command goes on, row by row, until the dialog shows (or a generous limit passes).
    bool shownDuringCommand = false;
    QElapsedTimer limit;
    limit.start();
    probe_ = [&] {
        shownDuringCommand = dialog->isVisible();
        // Returning 0 ends the recursion, so the statement keeps running until the dialog is seen
        // or 30 seconds pass.
        return shownDuringCommand || limit.elapsed() > 30000 ? 0 : 1;
    };
    // Each recursive step calls probe() in its WHERE clause, so the count is 1 plus the number of
    // calls that returned 1; a result above 1 shows that the command really ran for a while.
    const QVariant rows = connection_->ExecSQLScalar(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE probe()) SELECT count(*) FROM c");
    EXPECT_TRUE(shownDuringCommand);
    EXPECT_GE(limit.elapsed(), 200) << "not before the delay";
    EXPECT_GT(rows.toLongLong(), 1);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_FALSE(dialog->isVisible()) << "hidden when the command ends";
}

TEST_F(FireDACDriversCommands, ACommandShorterThanTheDelayShowsNoDialog) {
    TDMFireDACDrivers drivers;
    TFDGUIxAsyncExecuteDialog* dialog = drivers.FDGUIxAsyncExecuteDialog1();
    bool shown = false;
    int calls = 0;
    probe_ = [&] {
        shown = shown || dialog->isVisible();
        // Exactly 200000 calls are made before the stop, and this is expected to finish well
        // inside the untouched 5000 ms delay. The shown flag is ORed so that a dialog visible for
        // even one call is not lost.
        return ++calls < 200000 ? 1 : 0;
    };
    connection_->ExecSQLScalar(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE probe()) SELECT count(*) FROM c");
    EXPECT_EQ(calls, 200000);
    EXPECT_FALSE(shown);
}

}  // namespace
