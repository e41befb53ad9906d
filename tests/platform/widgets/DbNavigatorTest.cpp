/*
 * Checks DbNavigator, a button bar bound to a data source. Its info panel fills [RecordIndex] and
 * [RecordCount] from the current position, and its buttons enable and disable with the position
 * and the edit state. OnButtonClick can mark a click handled to skip the built-in action. Delete
 * asks through the dialog service unless confirmation is turned off. Custom buttons take indexes
 * from NavigatorButton::FirstCustom upward.
 */
#include "platform/widgets/DbNavigator.h"

#include "platform/core/DialogService.h"
#include "tests/platform/widgets/DbTestFixture.h"

using namespace kestrelon::platform;
using kestrelon::test::DbFixture;

namespace {

class DbNavigatorTest : public DbFixture {};

}  // namespace

TEST_F(DbNavigatorTest, InfoPanelShowsTheRowNumberAndCountAsTheRowsMove) {
    DbNavigator navigator;
    navigator.SetInfoPanelFormat("Scale [RecordIndex] of [RecordCount]");
    navigator.SetInfoPanelVisible(true);
    navigator.SetDataSource(source.get());
    EXPECT_EQ(navigator.InfoPanelText(), "Scale 1 of 3");
    // At the first row Prior is disabled, and at the last row Next is.
    EXPECT_FALSE(navigator.Button(NavigatorButton::Prior)->isEnabled());
    navigator.ClickButton(NavigatorButton::Next);
    EXPECT_EQ(navigator.InfoPanelText(), "Scale 2 of 3");
    navigator.ClickButton(NavigatorButton::Last);
    EXPECT_EQ(navigator.InfoPanelText(), "Scale 3 of 3");
    EXPECT_FALSE(navigator.Button(NavigatorButton::Next)->isEnabled());
    query->Close();
    // A closed data set shows zero for both the index and the count.
    EXPECT_EQ(navigator.InfoPanelText(), "Scale 0 of 0");
}

TEST_F(DbNavigatorTest, HandledClicksSkipTheOwnActionAndCustomButtonsFollowTheStandardOnes) {
    DbNavigator navigator;
    navigator.SetDataSource(source.get());
    const int help = navigator.AddCustomButton(QIcon(), "Help");
    EXPECT_EQ(help, NavigatorButton::FirstCustom);
    std::vector<int> clicks;
    navigator.OnButtonClick = [&](DbNavigator&, int index, bool& handled) {
        clicks.push_back(index);
        // Next is marked handled, so the row stays at 1. Last is not, so it still moves to 3.
        // Every click reaches the handler either way.
        handled = index == NavigatorButton::Next || index == help;
    };
    navigator.ClickButton(NavigatorButton::Next);
    EXPECT_EQ(query->RecNo(), 1);
    navigator.ClickButton(NavigatorButton::Last);
    EXPECT_EQ(query->RecNo(), 3);
    navigator.ClickButton(help);
    EXPECT_EQ(clicks, std::vector<int>({NavigatorButton::Next, NavigatorButton::Last, help}));
}

TEST_F(DbNavigatorTest, HiddenButtonsStayHiddenAndPostAndCancelFollowTheEditState) {
    DbNavigator navigator;
    navigator.SetDataSource(source.get());
    for (int index : {NavigatorButton::PriorPage, NavigatorButton::Append, NavigatorButton::Post})
        navigator.SetButtonVisible(index, false);
    EXPECT_FALSE(navigator.ButtonVisible(NavigatorButton::Post));
    EXPECT_TRUE(navigator.ButtonVisible(NavigatorButton::Insert));
    EXPECT_FALSE(navigator.Button(NavigatorButton::Cancel)->isEnabled());
    query->Edit();
    EXPECT_TRUE(navigator.Button(NavigatorButton::Cancel)->isEnabled());
    navigator.ClickButton(NavigatorButton::Cancel);
    EXPECT_EQ(query->State(), DataSetState::Browse);
}

TEST_F(DbNavigatorTest, DeleteAsksFirstAndKeepsTheRowOnNo) {
    DbNavigator navigator;
    navigator.SetDataSource(source.get());
    {
        // Answering No keeps all three rows. The block ends this answerer before the next click.
        ScopedDialogAnswerer no(DialogButton::No);
        navigator.ClickButton(NavigatorButton::Delete);
        ASSERT_EQ(no.Dialogs().size(), 1u);
        EXPECT_EQ(no.Dialogs()[0].Text, "Delete record?");
    }
    EXPECT_EQ(query->RecordCount(), 3);
    navigator.SetConfirmDelete(false);
    // Without confirmation the current row, B, is deleted with no dialog, so Stored then finds no
    // name for B.
    navigator.ClickButton(NavigatorButton::Delete);
    EXPECT_EQ(query->RecordCount(), 2);
    EXPECT_TRUE(Stored("B", "name").isNull());
}
