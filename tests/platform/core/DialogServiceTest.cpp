/*
 * Checks MessageDlg and its helpers through ScopedDialogAnswerer, which records each DialogRequest
 * and answers it without showing a box. The cases cover the caption chosen by type, the rule for
 * picking the default button, nested answerers, and the behaviour with no answerer or off the main
 * thread. An answerer acts for its own scope, and while nested ones live only the innermost one
 * answers and records.
 */
#include "platform/core/DialogService.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/core/Application.h"

using namespace kestrelon::platform;

namespace {

TEST(DialogServiceTest, AnswererRecordsEachDialogAndGivesItsAnswer) {
    // Built with a fixed button, the answerer returns that button for every dialog.
    ScopedDialogAnswerer answerer(DialogButton::No);
    const DialogButton answer =
        MessageDlg("Are you sure you want to exit?", DialogType::Confirmation, DialogButton::Yes | DialogButton::No);
    EXPECT_EQ(answer, DialogButton::No);
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    const DialogRequest& dialog = answerer.Dialogs()[0];
    EXPECT_EQ(dialog.Type, DialogType::Confirmation);
    EXPECT_EQ(dialog.Caption, "Confirm");
    EXPECT_EQ(dialog.Text, "Are you sure you want to exit?");
    EXPECT_EQ(dialog.Buttons, DialogButton::Yes | DialogButton::No);
}

TEST(DialogServiceTest, CaptionFollowsTheType) {
    Application::SetTitle("Kestrelon");
    ScopedDialogAnswerer answerer;
    struct Case {
        DialogType type;
        QString caption;
    } cases[] = {
        {DialogType::Warning, "Warning"},         {DialogType::Error, "Error"},
        {DialogType::Information, "Information"}, {DialogType::Confirmation, "Confirm"},
        {DialogType::Custom, "Kestrelon"},
    };
    for (const Case& c : cases) MessageDlg("text", c.type, DialogButton::OK);
    ASSERT_EQ(answerer.Dialogs().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(answerer.Dialogs()[i].Caption, cases[i].caption);
}

TEST(DialogServiceTest, DefaultButtonIsTheRequestedOneElseOkElseYesElseTheFirst) {
    ScopedDialogAnswerer answerer;
    struct Case {
        DialogButtons buttons;
        DialogButton requested;
        DialogButton expected;
    } cases[] = {
        {DialogButton::Yes | DialogButton::No, DialogButton::No, DialogButton::No},
        {DialogButton::Yes | DialogButton::No, DialogButton::None, DialogButton::Yes},
        {DialogButton::OK | DialogButton::Cancel | DialogButton::Yes, DialogButton::None, DialogButton::OK},
        {DialogButton::Abort | DialogButton::Retry | DialogButton::Ignore, DialogButton::None, DialogButton::Abort},
        {DialogButton::Yes | DialogButton::No, DialogButton::Cancel, DialogButton::Yes},
        {DialogButtons(), DialogButton::None, DialogButton::OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageDlg("?", DialogType::Confirmation, c.buttons, c.requested), c.expected);
        EXPECT_EQ(answerer.Dialogs().back().Default, c.expected);
    }
}

TEST(DialogServiceTest, InnermostAnswererAnswersAndRecords) {
    ScopedDialogAnswerer outer(DialogButton::Yes);
    {
        ScopedDialogAnswerer inner([](const DialogRequest& request) {
            return request.Text.contains("save") ? DialogButton::No : DialogButton::Cancel;
        });
        EXPECT_EQ(MessageDlg("Would you like to save the new layout?", DialogType::Information,
                             DialogButton::Yes | DialogButton::No),
                  DialogButton::No);
        EXPECT_EQ(inner.Dialogs().size(), 1u);
    }
    // Once the inner answerer has gone out of scope, the outer one answers again and has recorded
    // only this dialog.
    EXPECT_EQ(MessageDlg("Again?", DialogType::Confirmation, DialogButton::Yes | DialogButton::No), DialogButton::Yes);
    EXPECT_EQ(outer.Dialogs().size(), 1u);
}

TEST(DialogServiceTest, MessageHelpersUseTheApplicationTitle) {
    Application::SetTitle("Kestrelon");
    ScopedDialogAnswerer answerer;
    // ShowMessage gives a Custom dialog with an OK button, and ShowErrorMessage gives an Error
    // dialog; both take the application title as caption.
    ShowMessage("The contents of the Layout folder have been deleted.");
    ShowErrorMessage("Port COM3 is not available.");
    ASSERT_EQ(answerer.Dialogs().size(), 2u);
    EXPECT_EQ(answerer.Dialogs()[0].Type, DialogType::Custom);
    EXPECT_EQ(answerer.Dialogs()[0].Caption, "Kestrelon");
    EXPECT_EQ(answerer.Dialogs()[0].Buttons, DialogButtons(DialogButton::OK));
    EXPECT_EQ(answerer.Dialogs()[1].Type, DialogType::Error);
    EXPECT_EQ(answerer.Dialogs()[1].Caption, "Kestrelon");
    EXPECT_EQ(answerer.Dialogs()[1].Text, "Port COM3 is not available.");
}

// Runs under the offscreen platform of the test main; a shown box would block the test until its time-out.
TEST(DialogServiceTest, WithoutAnswererOffscreenDialogsTakeTheirDefaultButton) {
    // With no answerer under offscreen, the dialog returns its requested default button without
    // waiting for input.
    EXPECT_EQ(MessageDlg("Are you sure you want to exit?", DialogType::Confirmation,
                         DialogButton::Yes | DialogButton::No, DialogButton::No),
              DialogButton::No);
    ShowErrorMessage("no one is there to press OK");
}

TEST(DialogServiceTest, DialogOffTheMainThreadTakesItsDefaultAndIsNotHandedToTheAnswerer) {
    ScopedDialogAnswerer answerer(DialogButton::No);
    DialogButton answer = DialogButton::None;
    // Off the main thread the dialog takes its default Yes, even though the answerer would have
    // said No, and it records nothing.
    std::thread([&] {
        answer = MessageDlg("?", DialogType::Confirmation, DialogButton::Yes | DialogButton::No);
    }).join();
    EXPECT_EQ(answer, DialogButton::Yes);
    EXPECT_TRUE(answerer.Dialogs().empty());
}

}  // namespace
