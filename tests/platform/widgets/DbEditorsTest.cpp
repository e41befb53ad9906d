/*
 * Exercises the data-aware editors against the shared fixture data set, whose current row starts
 * at B and moves to A on Next(). Each test binds an editor with SetDataSource and SetDataField,
 * changes it by code, key or mouse, and then reads Stored. Stored tells what reached the saved row
 * apart from what only sits in the edit buffer, and query->State() shows whether a change was
 * posted. Covered are check boxes, lookups keyed by ID or by description, integer and real spins
 * with limits and fast buttons, and colour, mask, text, date, font, check-list and combo editors.
 * The number check on leaving a text editor and the exceptions for columns the open data set lacks
 * are tested as well.
 */
#include "platform/widgets/DbEditors.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFormLayout>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "platform/core/DialogService.h"
#include "platform/data/Field.h"
#include "tests/platform/widgets/DbTestFixture.h"

using namespace kestrelon::platform;
using kestrelon::test::DbFixture;

namespace {

class DbEditors : public DbFixture {};

}  // namespace

TEST_F(DbEditors, CheckBoxStoresOneAndZeroAndFollowsTheCurrentRow) {
    DbCheckBox box("Flag");
    box.SetDataSource(source.get());
    box.SetDataField("flag");
    // B's flag is stored true. A click stores "0" and posts at once, leaving the data set in
    // Browse.
    EXPECT_TRUE(box.isChecked());  // B
    box.click();
    EXPECT_EQ(Stored("B", "flag").toString(), "0");
    EXPECT_EQ(query->State(), DataSetState::Browse);
    query->Next();  // A, stored 0
    // Moving the row refreshes the box from A's value with no call on the box itself.
    EXPECT_FALSE(box.isChecked());
    box.click();
    EXPECT_EQ(Stored("A", "flag").toString(), "1");
}

TEST_F(DbEditors, LookupShowsTheDescriptionAndStoresTheKeyOfThePick) {
    DbLookupComboBox lookup;
    lookup.SetListSource(kindSource.get());
    // SetSyncListCursor makes the list data set follow the pick, which the handler below checks
    // through kinds.
    lookup.SetSyncListCursor(true);
    lookup.SetDataSource(source.get());
    lookup.SetDataField("kind");
    EXPECT_EQ(lookup.currentText(), "One");
    int changes = 0;
    // The handler asserts inside the signal, so PropertiesChange must be emitted only after both
    // the list cursor and the bound field hold the pick.
    QObject::connect(&lookup, &DbLookupComboBox::PropertiesChange, [&] {
        ++changes;
        // The list stands on the pick and the field holds it when the change is reported.
        EXPECT_EQ(kinds->FieldByName("ID").AsInteger(), 2);
        EXPECT_EQ(query->FieldByName("kind").AsInteger(), 2);
    });
    lookup.PickIndex(2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Stored("B", "kind").toInt(), 2);
    lookup.PickIndex(2);  // the same entry again is no change
    EXPECT_EQ(changes, 1);
    // DisplayText maps a key to its description, and an unknown key such as 7 gives an empty
    // string.
    EXPECT_EQ(lookup.DisplayText(0), "Zero");
    EXPECT_EQ(lookup.DisplayText(7), "");
}

TEST_F(DbEditors, LookupKeyedByDescriptionKeepsAStoredValueTheListLacks) {
    MemTable ports;
    ports.AddFieldDef("ID", FieldType::Integer);
    ports.AddFieldDef("Description", FieldType::String);
    ports.Open();
    for (const auto& [id, name] : {std::pair{0, "Not connected"}, std::pair{1, "COM1"}}) {
        ports.Append();
        ports.FieldByName("ID").SetValue(id);
        ports.FieldByName("Description").SetValue(QString(name));
        ports.Post();
    }
    DataSource portSource(&ports);
    DbLookupComboBox lookup;
    lookup.SetListSource(&portSource);
    // With Description as the key field, the stored value is the port name itself, so a name
    // missing from the list is still kept as stored.
    lookup.SetKeyField("Description");
    lookup.SetDataSource(source.get());
    lookup.SetDataField("port");
    EXPECT_EQ(lookup.currentText(), "COM1");
    query->Next();  // A: COM5, a port that is gone
    // A stored value that is not in the list leaves no entry selected and is shown as placeholder
    // text, without the stored value being rewritten.
    EXPECT_EQ(lookup.currentIndex(), -1);
    EXPECT_EQ(lookup.placeholderText(), "COM5");
    EXPECT_EQ(Stored("A", "port").toString(), "COM5");
    // The list filled again shows its new rows at once.
    ports.Append();
    ports.FieldByName("ID").SetValue(5);
    ports.FieldByName("Description").SetValue(QString("COM5"));
    ports.Post();
    // Posting a row to the list data set refills the combo at once. The stored COM5 now matches
    // the new entry, which becomes current.
    EXPECT_EQ(lookup.count(), 3);
    EXPECT_EQ(lookup.currentText(), "COM5");
    lookup.PickIndex(0);
    // Picking entry 0 stores its description, not its ID 0.
    EXPECT_EQ(Stored("A", "port").toString(), "Not connected");
}

TEST_F(DbEditors, IntegerSpinKeepsItsLimitsStepsAndLargeSteps) {
    DbSpinEdit spin;
    spin.SetLimits(0, 2000);
    spin.SetIncrement(50);
    spin.SetLargeIncrement(100);
    spin.SetDataSource(source.get());
    spin.SetDataField("amount");
    // B's amount is 100. stepUp adds the increment, 100 + 50 = 150, PageUp adds the large
    // increment, 150 + 100 = 250, and each step is stored at once.
    EXPECT_EQ(spin.value(), 100);
    spin.stepUp();
    EXPECT_EQ(Stored("B", "amount").toInt(), 150);
    QTest::keyClick(&spin, Qt::Key_PageUp);
    EXPECT_EQ(Stored("B", "amount").toInt(), 250);
    // Values outside 0..2000 are clamped to the nearest limit before they are stored: 5000 gives
    // 2000 and -10 gives 0.
    spin.setValue(5000);
    EXPECT_EQ(Stored("B", "amount").toInt(), 2000);
    spin.setValue(-10);
    EXPECT_EQ(Stored("B", "amount").toInt(), 0);
    // No limits: both zero.
    DbSpinEdit free;
    free.SetLimits(0, 0);
    // With both limits zero the spin keeps a large negative value unchanged.
    free.setValue(-123456);
    EXPECT_EQ(free.value(), -123456);
}

TEST_F(DbEditors, RealSpinOnlyTakesNoTypingButSteps) {
    DbRealSpinEdit spin;
    spin.SetLimits(0, 1.5);
    spin.SetIncrement(0.01);
    spin.SetLargeIncrement(1);
    // SpinOnly ignores typed characters, so keying "9" leaves 0.5, while steps still apply.
    spin.SetSpinOnly(true);
    spin.SetDataSource(source.get());
    spin.SetDataField("ratio");
    EXPECT_DOUBLE_EQ(spin.value(), 0.5);
    spin.show();
    QTest::keyClicks(&spin, "9");
    EXPECT_DOUBLE_EQ(spin.value(), 0.5);
    // 0.5 + 0.01 = 0.51, and PageUp then adds 1 for 1.51, which is held at the 1.5 upper limit.
    spin.stepUp();
    EXPECT_NEAR(Stored("B", "ratio").toDouble(), 0.51, 1e-9);
    QTest::keyClick(&spin, Qt::Key_PageUp);
    EXPECT_NEAR(Stored("B", "ratio").toDouble(), 1.5, 1e-9);  // clamped at the limit
}

TEST_F(DbEditors, FastButtonsStepBothSpinsByTheirLargeIncrementBesideTheText) {
    DbSpinEdit integer;
    integer.SetLimits(0, 2000);
    integer.SetLargeIncrement(100);
    integer.SetDataSource(source.get());
    integer.SetDataField("amount");
    DbRealSpinEdit real;
    real.SetLimits(0, 1.5);
    real.SetIncrement(0.01);
    real.SetLargeIncrement(1);
    real.SetDataSource(source.get());
    real.SetDataField("ratio");
    // Each case names the spin, a setter for its fast buttons, its column, and the stored values
    // expected after clicking up, down and down.
    struct Case {
        QAbstractSpinBox* spin;
        std::function<void(bool)> setVisible;
        const char* column;
        std::vector<double> afterUpDownDown;
    };
    // Integer: 100 + 100 = 200, then 100, then 0. Real: 0.5 + 1 = 1.5, then 0.5, then -0.5, which
    // is clamped to 0.
    const std::vector<Case> cases{
        {&integer, [&](bool on) { integer.SetFastButtonsVisible(on); }, "amount", {200, 100, 0}},
        {&real, [&](bool on) { real.SetFastButtonsVisible(on); }, "ratio", {1.5, 0.5, 0}},
    };
    for (const Case& c : cases) {
        // The fast buttons are looked up as children named "FastUp" and "FastDown", and they exist
        // before SetFastButtonsVisible is called.
        auto* up = c.spin->findChild<QToolButton*>("FastUp");
        auto* down = c.spin->findChild<QToolButton*>("FastDown");
        ASSERT_TRUE(up && down) << c.column;
        c.spin->resize(200, 30);
        c.spin->show();
        // The buttons stay hidden while the spin is shown, until SetFastButtonsVisible(true) is
        // called.
        EXPECT_FALSE(up->isVisible()) << "hidden until asked for";
        c.setVisible(true);
        ASSERT_TRUE(up->isVisible() && down->isVisible()) << c.column;
        EXPECT_EQ(up->text(), ">>");
        EXPECT_EQ(down->text(), "<<");
        // The up button must lie inside the spin's rectangle, with the down button to its left.
        EXPECT_TRUE(c.spin->rect().contains(up->geometry())) << c.column;
        EXPECT_LE(down->geometry().right(), up->geometry().left()) << c.column;
        QTest::mouseClick(up, Qt::LeftButton);
        EXPECT_NEAR(Stored("B", c.column).toDouble(), c.afterUpDownDown[0], 1e-9) << c.column;
        QTest::mouseClick(down, Qt::LeftButton);
        EXPECT_NEAR(Stored("B", c.column).toDouble(), c.afterUpDownDown[1], 1e-9) << c.column;
        QTest::mouseClick(down, Qt::LeftButton);
        EXPECT_NEAR(Stored("B", c.column).toDouble(), c.afterUpDownDown[2], 1e-9) << c.column << ", clamped";
        c.setVisible(false);
        EXPECT_FALSE(up->isVisible());
    }
}

TEST_F(DbEditors, ColourEditStoresWindowsColourValuesAndShowsTheDefaultForNull) {
    DbColorEdit colour;
    colour.SetDefaultColor(0x003300);
    colour.SetDataSource(source.get());
    colour.SetDataField("colour");
    // B's colour is 255, a Windows colour value whose low byte is red, hence "Red".
    // ColorFromWindows and WindowsFromColor convert between that byte order and QColor, so blue is
    // 0xFF0000.
    EXPECT_EQ(colour.ColorValue(), 255);
    EXPECT_EQ(colour.currentText(), "Red");
    EXPECT_EQ(ColorFromWindows(255), QColor(255, 0, 0));
    EXPECT_EQ(WindowsFromColor(QColor(0, 0, 255)), 0xFF0000);
    query->Next();  // A: null colour
    // For A's null colour, ColorValue reports the value given to SetDefaultColor.
    EXPECT_EQ(colour.ColorValue(), 0x003300);
    colour.PickColor(0xFF0000);  // blue
    EXPECT_EQ(Stored("A", "colour").toInt(), 0xFF0000);
    colour.PickColor(0x123456);  // off the palette
    EXPECT_EQ(Stored("A", "colour").toInt(), 0x123456);
    // A value that is not on the palette is still stored and reported back as the current value.
    EXPECT_EQ(colour.ColorValue(), 0x123456);
}

TEST_F(DbEditors, ColourEditEntriesShowTheirColourInASwatchWithABlackBorder) {
    DbColorEdit colour;
    colour.PickColor(0x123456);  // off the palette: an entry of its own
    // Checks the first entry, a named palette entry, and the entry added for the off-palette pick.
    for (const int index : {0, colour.findText("Sky Blue"), colour.currentIndex()}) {
        const QIcon icon = colour.itemIcon(index);
        ASSERT_FALSE(icon.isNull()) << index;
        // Swatches are 16x12 even when 16x16 is asked for. The centre pixel carries the entry's
        // colour and the corners are black.
        EXPECT_EQ(icon.actualSize(QSize(16, 16)), QSize(16, 12)) << index;
        const QImage swatch = icon.pixmap(QSize(16, 12)).toImage();
        ASSERT_EQ(swatch.size(), QSize(16, 12)) << index;
        EXPECT_EQ(swatch.pixelColor(8, 6), ColorFromWindows(colour.itemData(index).toInt())) << index;
        EXPECT_EQ(swatch.pixelColor(0, 0), QColor(Qt::black)) << index;
        EXPECT_EQ(swatch.pixelColor(15, 11), QColor(Qt::black)) << index;
    }
}

TEST_F(DbEditors, MaskEditTakesOnlyTextOfItsExpression) {
    DbMaskEdit edit;
    // Keys that would stop the text matching the mask expression are dropped, so of "0a1 00" only
    // the three zeros remain. Immediate post mode stores the text at once.
    edit.SetEditMask("[0]*[0]+?");
    edit.SetPostMode(DbPostMode::Immediate);
    edit.SetDataSource(source.get());
    edit.SetDataField("note");
    // clear() empties the text loaded from B before the typing.
    edit.clear();
    edit.show();
    edit.setFocus();
    QTest::keyClicks(&edit, "0a1 00");
    EXPECT_EQ(edit.text(), "000");
    EXPECT_EQ(Stored("B", "note").toString(), "000");
    DbMaskEdit number;
    number.SetEditMask(R"([-+]?[0-9]*\.?[0-9]+)");
    number.setText("-12.5");
    // IsComplete tells whether the whole text matches the expression, and "-12." is only a prefix
    // of a match.
    EXPECT_TRUE(number.IsComplete());
    number.setText("-12.");
    EXPECT_FALSE(number.IsComplete());
}

TEST_F(DbEditors, ImmediateTextEditPostsEachChangeKeepingCaretAndRecord) {
    DbTextEdit edit;
    edit.SetPostMode(DbPostMode::Immediate);
    edit.SetDataSource(source.get());
    edit.SetDataField("note");
    query->Next();  // A: "first"
    edit.show();
    edit.setFocus();
    // The caret sits at 2 in "first", so typing XY gives "fiXYrst" with the caret at 4. The posts
    // neither move the record nor leave it in Edit.
    edit.setCursorPosition(2);
    QTest::keyClicks(&edit, "XY");
    EXPECT_EQ(edit.text(), "fiXYrst");
    EXPECT_EQ(edit.cursorPosition(), 4);
    EXPECT_EQ(query->RecNo(), 2);
    EXPECT_EQ(query->State(), DataSetState::Browse);
    EXPECT_EQ(Stored("A", "note").toString(), "fiXYrst");
}

TEST_F(DbEditors, OnExitTextEditWritesItsPendingTextWhenAnotherEditorPostsTheRow) {
    DbTextEdit note;
    note.SetDataSource(source.get());
    note.SetDataField("note");
    DbCheckBox flag;
    flag.SetDataSource(source.get());
    flag.SetDataField("flag");
    note.show();
    note.setFocus();
    note.selectAll();
    QTest::keyClicks(&note, "changed");
    // In the default post mode, typing puts the row in Edit but stores nothing yet.
    EXPECT_EQ(query->State(), DataSetState::Edit);
    EXPECT_EQ(Stored("B", "note").toString(), "second");
    flag.click();  // posts the row
    // The check box's post also writes the text editor's pending value, so both columns change in
    // one post.
    EXPECT_EQ(Stored("B", "note").toString(), "changed");
    EXPECT_EQ(Stored("B", "flag").toString(), "0");
}

TEST_F(DbEditors, ModuleHandlersOnTheSourceStillHearWhatEditorsChange) {
    QStringList heard;
    // The handler receives the changed field, or null for a change to the whole record, which is
    // recorded as "*".
    source->OnDataChange = [&](DataSource&, Field* field) { heard << (field ? field->FieldName() : "*"); };
    DbCheckBox first, second;
    first.SetDataSource(source.get());
    first.SetDataField("flag");
    second.SetDataSource(source.get());
    second.SetDataField("flag");
    // Clearing drops what was heard during binding, so only the click is counted.
    heard.clear();
    first.click();
    EXPECT_TRUE(heard.contains("flag"));
    // The second box bound to the same column follows the first one's change.
    EXPECT_EQ(second.isChecked(), first.isChecked());
}

namespace {

// A text editor captioned "Amount:" on a column, and a control after it, in a window of their own.
struct AmountForm {
    // The layout reparents both editors into form. The "Amount:" caption is the text that the
    // refusal message names.
    AmountForm(DataSource& source, const char* column, DbPostMode mode) {
        auto* layout = new QFormLayout(&form);
        layout->addRow("Amount:", edit);
        layout->addRow("Next:", next);
        edit->SetPostMode(mode);
        edit->SetDataSource(&source);
        edit->SetDataField(column);
    }
    // Shows the window with the keyboard.
    bool Activate() {
        form.show();
        form.activateWindow();
        // Returns false if the window never becomes active, so callers ASSERT on the result.
        return QTest::qWaitForWindowActive(&form);
    }
    QWidget form;
    DbTextEdit* edit = new DbTextEdit;
    QLineEdit* next = new QLineEdit;
};

}  // namespace

TEST_F(DbEditors, TextThatIsNotANumberIsNamedByTheCaptionOnLeavingAndKeptSelectedWithTheFocus) {
    // An integer and a real column, each posted as typed and on leaving.
    for (const auto& [column, mode] : {std::pair{"amount", DbPostMode::Immediate}, {"ratio", DbPostMode::OnExit}}) {
        SCOPED_TRACE(column);
        const QString before = Stored("B", column).toString();
        AmountForm amount(*source, column, mode);
        ASSERT_TRUE(amount.Activate());
        DbTextEdit* edit = amount.edit;
        QLineEdit* next = amount.next;
        edit->setFocus();
        edit->selectAll();
        // The answerer records each dialog shown while it lives and answers OK, so the message
        // text can be checked.
        ScopedDialogAnswerer answers(DialogButton::OK);
        QTest::keyClicks(edit, "ten");
        EXPECT_TRUE(answers.Dialogs().empty()) << "nothing is said while typing";
        // Moving focus away triggers the check. The message names the caption, focus returns to
        // the editor with the bad text selected, and nothing is stored.
        next->setFocus();
        ASSERT_EQ(answers.Dialogs().size(), 1u);
        EXPECT_EQ(answers.Dialogs()[0].Text, "Amount: 'ten' is not a valid number");
        EXPECT_EQ(QApplication::focusWidget(), edit);
        EXPECT_EQ(edit->selectedText(), "ten");
        EXPECT_EQ(Stored("B", column).toString(), before);
        // A number typed over it is taken.
        QTest::keyClicks(edit, "12");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(answers.Dialogs().size(), 1u);
        query->CheckBrowseMode();
        EXPECT_EQ(Stored("B", column).toInt(), 12);
    }
}

TEST_F(DbEditors, DateEditStoresIsoDatesAndBlankAsNull) {
    DbDateEdit date;
    date.SetDataSource(source.get());
    date.SetDataField("day");
    // B's day is 2024-03-01, and a date that is set is stored as ISO text.
    EXPECT_EQ(date.date(), QDate(2024, 3, 1));
    date.setDate(QDate(2026, 1, 2));
    EXPECT_EQ(Stored("B", "day").toString(), "2026-01-02");
    query->Next();  // A: no date
    EXPECT_TRUE(date.IsBlank());
    date.setDate(QDate(2020, 5, 6));
    // SetBlank after a date has been set stores null, not the earlier date.
    date.SetBlank();
    EXPECT_TRUE(Stored("A", "day").isNull());
}

TEST_F(DbEditors, FontNameListWithTheFixedPitchFilterListsOnlyFixedPitchFonts) {
    DbFontNameComboBox fonts;
    // The filter is set before the count is read, so every listed item passes
    // QFontDatabase::isFixedPitch.
    fonts.SetFixedPitchOnly(true);
    ASSERT_GT(fonts.count(), 0);
    for (int i = 0; i < fonts.count(); ++i)
        EXPECT_TRUE(QFontDatabase::isFixedPitch(fonts.itemText(i))) << fonts.itemText(i).toStdString();
    fonts.SetDataSource(source.get());
    fonts.SetDataField("font");
    fonts.PickFontName(fonts.itemText(0));
    EXPECT_EQ(Stored("B", "font").toString(), fonts.itemText(0));
    // A name that is not installed is kept and reported back by FontName.
    fonts.SetFontName("No Such Font");
    EXPECT_EQ(fonts.FontName(), "No Such Font");
}

TEST_F(DbEditors, CheckListShowsItsEmptyTextAndStoresTheCheckedItemsAsBits) {
    DbCheckList list;
    list.SetEmptySelectionText("None selected");
    list.SetDataSource(source.get());
    list.SetDataField("style");
    EXPECT_EQ(list.text(), "None selected");
    list.SetItems({"Bold", "Italic"});
    // Checked items are stored as bits by index, so item 1 alone gives 2 and none gives 0. The
    // text lists the checked captions, or the empty-selection text when none is checked.
    list.SetItemChecked(1, true);
    EXPECT_EQ(list.text(), "Italic");
    EXPECT_EQ(Stored("B", "style").toInt(), 2);
    list.SetItemChecked(1, false);
    EXPECT_EQ(list.text(), "None selected");
    EXPECT_EQ(Stored("B", "style").toInt(), 0);
}

TEST_F(DbEditors, ComboEditOffersSuggestionsAndTakesAnyText) {
    DbComboEdit combo;
    // The items are only suggestions, so the bound text "second" is shown though it is not in the
    // list.
    combo.SetItems({"^B", "^M"});
    combo.SetDataSource(source.get());
    combo.SetDataField("note");
    EXPECT_EQ(combo.currentText(), "second");
    combo.setCurrentIndex(1);
    // activated is emitted as a user's pick would emit it. The field changes at once, while saving
    // waits for the Post below.
    emit combo.activated(1);
    // A pick is a finished change: in the row at once, stored with the row.
    EXPECT_EQ(query->FieldByName("note").AsString(), "^M");
    query->Post();
    EXPECT_EQ(Stored("B", "note").toString(), "^M");
}

// A misspelt column fails where the editor is bound, whichever of the two is set last.
TEST_F(DbEditors, BindingToAColumnTheOpenDataSetLacksThrowsUnlessOptional) {
    DbSpinEdit sourceLast;
    sourceLast.setObjectName("sourceLast");
    // The misspelt column is set first, so the throw comes from SetDataSource. Its message names
    // the editor's object name and the quoted column.
    sourceLast.SetDataField("amont");
    try {
        sourceLast.SetDataSource(source.get());
        ADD_FAILURE() << "no exception";
    } catch (const kestrelon::platform::Exception& error) {
        EXPECT_TRUE(error.Message().contains("sourceLast")) << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains("\"amont\"")) << error.Message().toStdString();
    }
    DbTextEdit fieldLast;
    fieldLast.SetDataSource(source.get());
    // When the order is reversed, SetDataField is the call that throws.
    EXPECT_THROW(fieldLast.SetDataField("nots"), kestrelon::platform::Exception);

    DbTextEdit optional;
    optional.SetDataSource(source.get());
    // Optional presence binds to nothing, leaving GetField null.
    EXPECT_NO_THROW(optional.SetDataField("added_later", ColumnPresence::Optional));
    EXPECT_EQ(optional.GetField(), nullptr);
    DbTextEdit closed;
    // While the data set is closed, neither order checks the column, so nothing throws.
    query->Close();
    EXPECT_NO_THROW(closed.SetDataField("nots"));
    EXPECT_NO_THROW(closed.SetDataSource(source.get()));
}

TEST_F(DbEditors, ARefusedTextWaitsWithoutAWordWhileTheKeyboardIsInAnotherWindowAndTeardownDropsIt) {
    const QString before = Stored("B", "amount").toString();
    AmountForm amount(*source, "amount", DbPostMode::OnExit);
    DbTextEdit* edit = amount.edit;
    QLineEdit* next = amount.next;
    // 70000 is above the 0..65535 range, so it is refused like text that is not a number.
    edit->SetNumberRange(0, 65535);
    ASSERT_TRUE(amount.Activate());
    edit->setFocus();
    edit->selectAll();
    ScopedDialogAnswerer answers(DialogButton::OK);
    QTest::keyClicks(edit, "70000");
    // Activating another window takes the keyboard away without a focus move inside the form. No
    // dialog appears, and the text stays.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(answers.Dialogs().empty());
    EXPECT_EQ(edit->text(), "70000");
    ASSERT_TRUE(amount.Activate());
    // Once the form is active again, a focus move to next raises the single message.
    next->setFocus();
    ASSERT_EQ(answers.Dialogs().size(), 1u);
    EXPECT_EQ(answers.Dialogs()[0].Text, "Amount: '70000' is not a valid number");

    // Drop discards the pending refusal without another dialog, and the text stays in the editor.
    // A second PostEditValue finds nothing pending, and the stored amount is unchanged.
    edit->PostEditValue(RefusedEdit::Drop);
    EXPECT_EQ(answers.Dialogs().size(), 1u);
    EXPECT_EQ(edit->text(), "70000") << "the editor goes with its text";
    edit->PostEditValue();
    EXPECT_EQ(answers.Dialogs().size(), 1u) << "nothing pending";
    query->CheckBrowseMode();
    EXPECT_EQ(Stored("B", "amount").toString(), before);
}
