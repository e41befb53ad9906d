/*
 * Checks DbCardView, which shows one card per record with one row per field. The focused card
 * hosts the real editors, while the other cards show each field's value as text, read through
 * CellText(record, row). The fixture's Build binds the view to the shared source, adds four field
 * rows and a category row, and keeps the lookup combo so tests can read what the focused card
 * shows. Other tests check that clicking a card moves the data set and fires
 * OnFocusedRecordChanged, and that OnKeyDown and OnEditKeyDown can swallow Insert and Delete
 * before the view acts on them.
 */
#include "platform/widgets/DbCardView.h"

#include <QLabel>
#include <QTest>

#include "platform/widgets/DbEditors.h"
#include "tests/platform/widgets/DbTestFixture.h"

using namespace kestrelon::platform;
using kestrelon::test::DbFixture;

namespace {

class DbCardViewTest : public DbFixture {
protected:
    void Build(DbCardView& view) {
        view.SetDataSource(source.get());
        auto* name = view.AddRow("Name", "name", new DbTextEdit);
        name->SetDataReadOnly(true);
        // Kept so the tests can read what the lookup editor on the focused card currently shows.
        lookup = new DbLookupComboBox;
        lookup->SetListSource(kindSource.get());
        view.AddRow("Type", "kind", lookup);
        // The category row takes a row index of its own (2), which is why Date is row 3 and Flag
        // row 4.
        view.AddCategoryRow("Certification");
        view.AddRow("Date", "day", new DbDateEdit);
        view.AddRow("Flag", "flag", new DbCheckBox);
    }
    DbLookupComboBox* lookup = nullptr;
};

}  // namespace

TEST_F(DbCardViewTest, TheFocusedCardHoldsTheEditorsAndTheOthersShowTheirValuesAsText) {
    DbCardView view;
    Build(view);
    EXPECT_EQ(view.RowCount(), 5);
    // Five rows counting the category row, and one card for each of the three records.
    EXPECT_EQ(view.CardCount(), 3);
    EXPECT_EQ(view.FocusedRecord(), 1);
    EXPECT_EQ(lookup->currentText(), "One");
    EXPECT_EQ(view.RowCaption(2), "Certification");
    EXPECT_EQ(view.CellText(2, 1), "Two");  // lookup rows show the description
    EXPECT_EQ(view.CellText(2, 4), "No");
    EXPECT_EQ(view.CellText(1, 4), "Yes");
    EXPECT_EQ(view.CellText(2, 3), "");  // no date
    EXPECT_EQ(view.CellText(1, 2), "");  // category rows have no value
}

TEST_F(DbCardViewTest, ClickingAnotherCardFocusesItsRowAndReportsTheChange) {
    DbCardView view;
    Build(view);
    std::vector<std::pair<int, int>> changes;
    view.OnFocusedRecordChanged = [&](DbCardView&, int from, int to) { changes.emplace_back(from, to); };
    view.resize(400, 700);
    view.show();
    QLabel* label = nullptr;
    // Finds the visible label showing "Two", which is record 2's Type cell on a card that is not
    // focused. The view is resized and shown first so that this card is visible.
    for (QLabel* candidate : view.findChildren<QLabel*>())
        if (candidate->text() == "Two" && candidate->isVisible()) label = candidate;
    ASSERT_NE(label, nullptr);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(query->RecNo(), 2);
    EXPECT_EQ(lookup->currentText(), "Two");
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{1, 2}}));
    // A delete that leaves the number as it was still focuses another row.
    query->Delete();
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(DbCardViewTest, InsertKeyAddsARowUnlessTheHandlerSwallowsIt) {
    DbCardView view;
    Build(view);
    view.show();
    bool swallow = true;
    view.OnKeyDown = [&](DbCardView&, QKeyEvent& event, bool& handled) {
        // handled is set only while swallow is on, and only for Insert and Delete, so other keys
        // keep the view's own handling.
        handled = swallow && (event.key() == Qt::Key_Insert || event.key() == Qt::Key_Delete);
    };
    QTest::keyClick(&view, Qt::Key_Insert);
    // Ctrl+Delete is swallowed too, so the record count stays at 3 and the data set stays in
    // Browse.
    QTest::keyClick(&view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(query->State(), DataSetState::Browse);
    EXPECT_EQ(query->RecordCount(), 3);
    swallow = false;
    // With swallow off, the same key puts the data set into Insert.
    QTest::keyClick(&view, Qt::Key_Insert);
    EXPECT_EQ(query->State(), DataSetState::Insert);
}

TEST_F(DbCardViewTest, EditKeysReachTheirOwnHandler) {
    DbCardView view;
    Build(view);
    view.show();
    int editKeys = 0;
    view.OnEditKeyDown = [&](DbCardView&, QKeyEvent& event, bool& handled) {
        if (event.key() == Qt::Key_Insert) {
            ++editKeys;
            handled = true;
        }
    };
    // The key is sent to the row 0 editor rather than the view, so it reaches OnEditKeyDown.
    // Marking it handled keeps the data set in Browse.
    QTest::keyClick(view.RowEditor(0), Qt::Key_Insert);
    EXPECT_EQ(editKeys, 1);
    EXPECT_EQ(query->State(), DataSetState::Browse);
}
