/*
 * Checks ButtonEdit, a line edit with a row of tool buttons described by ButtonEditProperties. The
 * tests cover how each button shows its glyph or caption, how clicks reach OnButtonClick with the
 * button's index, and how ChangeValue and PostEditValue move text through an optional data binding
 * and the ValuePosted signal. Each editor is built from properties whose handler records into
 * local state, and expectations are compared after the calls. The last test has a handler replace
 * its own editor's buttons, and it pumps events before inspecting the new set.
 */
#include "platform/widgets/ButtonEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include "support/EditorTestSupport.h"
#include "support/TestSupport.h"

using namespace kestrelon::platform;

namespace {

using kestrelon::test::RecordingBinding;

// Builds three buttons: Select with a glyph and the Default role, View without a glyph, and Clear
// with a glyph. The handler appends each clicked index to the caller's vector, which is captured
// by reference and so must outlive the editor.
ButtonEditProperties ThreeButtons(std::vector<int>& clicks) {
    const QIcon glyph = QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
    ButtonEditProperties properties;
    properties.Buttons = {{"Select", glyph, EditButtonRole::Default},
                          {"View", QIcon(), EditButtonRole::Normal},
                          {"Clear", glyph, EditButtonRole::Normal}};
    properties.OnButtonClick = [&clicks](ButtonEdit&, int index) { clicks.push_back(index); };
    return properties;
}

}  // namespace

TEST(ButtonEdit, ShowsGlyphsWithTheCaptionAsTipAndCaptionsWhereThereIsNoGlyph) {
    std::vector<int> clicks;
    ButtonEdit editor(ThreeButtons(clicks));
    // ASSERT rather than EXPECT, because the lines after it dereference Button(0) and Button(1).
    ASSERT_EQ(editor.ButtonCount(), 3);
    EXPECT_FALSE(editor.Button(0)->icon().isNull());
    EXPECT_EQ(editor.Button(0)->toolTip(), "Select");
    EXPECT_EQ(editor.Button(1)->text(), "View");
    EXPECT_EQ(editor.DefaultButtonIndex(), 0);
    // Button returns null for any index outside 0..ButtonCount()-1, whether one past the end or
    // negative.
    EXPECT_EQ(editor.Button(3), nullptr);
    EXPECT_EQ(editor.Button(-1), nullptr);
}

TEST(ButtonEdit, AClickOnAButtonRunsTheHandlerWithItsIndex) {
    std::vector<int> clicks;
    ButtonEdit editor(ThreeButtons(clicks));
    editor.show();
    // Three routes are exercised: a real mouse click, QAbstractButton::click and ClickButton.
    // show() comes first so the mouse click can reach the button.
    QTest::mouseClick(editor.Button(2), Qt::LeftButton);
    editor.Button(1)->click();
    editor.ClickButton(0);
    // Out-of-range ClickButton calls must not reach the handler, so the list holds exactly 2, 1, 0
    // in call order.
    editor.ClickButton(3);
    editor.ClickButton(-1);
    EXPECT_EQ(clicks, std::vector<int>({2, 1, 0}));
}

TEST(ButtonEdit, ChangeValueEditsTheBoundFieldThenPostsTheText) {
    QStringList log;
    ButtonEdit editor;
    // RecordingBinding appends each binding call to log, so the test can check that Edit comes
    // before Post.
    editor.SetDataBinding(std::make_unique<RecordingBinding>(log));
    QStringList posted;
    QObject::connect(&editor, &ButtonEdit::ValuePosted, [&posted](const QString& value) { posted << value; });

    editor.ChangeValue("/new/folder");
    EXPECT_EQ(editor.Text(), "/new/folder");
    // The binding is put in edit state before the text is posted, and after the post the editor no
    // longer reports Modified.
    EXPECT_EQ(log, QStringList({"Edit", "Post:/new/folder"}));
    EXPECT_EQ(posted, QStringList({"/new/folder"}));
    EXPECT_FALSE(editor.Modified());
}

TEST(ButtonEdit, APlainEditorStillReportsThePostedValue) {
    ButtonEdit editor;
    QStringList posted;
    QObject::connect(&editor, &ButtonEdit::ValuePosted, [&posted](const QString& value) { posted << value; });
    // Without a binding ValuePosted still fires, including for an empty string.
    editor.ChangeValue("text");
    editor.ChangeValue("");
    EXPECT_EQ(posted, QStringList({"text", ""}));
}

TEST(ButtonEdit, TypingMarksTheEditorModified) {
    ButtonEdit editor;
    editor.show();
    EXPECT_FALSE(editor.Modified());
    // Text set by code leaves Modified false; only keystrokes into the inner line edit set it, and
    // posting clears it again.
    editor.SetText("set by code");
    EXPECT_FALSE(editor.Modified());
    QTest::keyClicks(editor.LineEdit(), "typed");
    EXPECT_TRUE(editor.Modified());
    editor.PostEditValue();
    EXPECT_FALSE(editor.Modified());
}

TEST(ButtonEdit, AHandlerMayReplaceTheButtonsOfItsOwnEditor) {
    int calls = 0;
    ButtonEditProperties single;
    single.Buttons = {{"Only", QIcon(), EditButtonRole::Normal}};
    single.OnButtonClick = [&calls](ButtonEdit&, int) { ++calls; };
    ButtonEditProperties first;
    first.Buttons = {{"Swap", QIcon(), EditButtonRole::Normal}};
    // This handler replaces the properties of the very editor that is dispatching the click.
    first.OnButtonClick = [&single](ButtonEdit& editor, int) { editor.SetProperties(single); };

    ButtonEdit editor(first);
    editor.show();
    editor.Button(0)->click();
    // The new buttons are checked only after events are pumped, so the test does not require the
    // swap to finish inside the click itself.
    kestrelon::test::PumpEvents(std::chrono::milliseconds(20));
    ASSERT_EQ(editor.ButtonCount(), 1);
    EXPECT_EQ(editor.Button(0)->text(), "Only");
    // The new button reaches the new handler, so calls counts only clicks made after the swap.
    editor.Button(0)->click();
    EXPECT_EQ(calls, 1);
}
