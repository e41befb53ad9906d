/*
 * Checks DbTableGrid, a QTableView over a DbTableModel built from DbGridColumn descriptions bound
 * to the fixture data set. Build adds a hidden, read-only name column that sorts the rows
 * ascending, a combo column with fixed items, a check column, and a lookup column that shows
 * descriptions from kindSource. The tests cover model rows against data set record numbers, when a
 * cell edit is posted, the editors created for combo and lookup cells, and key swallowing through
 * OnKeyDown. They also cover the exceptions for columns the data set lacks.
 */
#include "platform/widgets/DbTableGrid.h"

#include <QComboBox>
#include <QTest>

#include "platform/core/Exception.h"
#include "platform/widgets/DbNavigator.h"
#include "tests/platform/widgets/DbTestFixture.h"

using namespace kestrelon::platform;
using kestrelon::test::DbFixture;

namespace {

class DbTableGridTest : public DbFixture {
protected:
    void Build(DbTableGrid& grid) {
        grid.SetDataSource(source.get());
        DbGridColumn name{"Name", "name"};
        // The column is hidden and read-only, yet sortAscending on it still orders the model rows
        // by name.
        name.visible = false;
        name.readOnly = true;
        name.sortAscending = true;
        grid.AddColumn(name);
        DbGridColumn note{"Description", "note", DbColumnKind::ComboBox};
        note.items = {"Gross", "Motion"};
        // dropDownRows becomes the combo editor's maxVisibleItems.
        note.dropDownRows = 9;
        grid.AddColumn(note);
        grid.AddColumn({"Enabled", "flag", DbColumnKind::Check});
        DbGridColumn kind{"Type", "kind", DbColumnKind::Lookup};
        kind.listSource = kindSource.get();
        grid.AddColumn(kind);
    }
};

}  // namespace

TEST_F(DbTableGridTest, RowsAreOrderedByTheHiddenSortedColumn) {
    DbTableGrid grid;
    Build(grid);
    DbTableModel& model = *grid.Model();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(grid.View()->isColumnHidden(0));
    // Sorting by name puts A in model row 0 although it is record 2 in the data set, and
    // RecNoOfRow maps a row back to its record.
    EXPECT_EQ(model.index(0, 1).data().toString(), "first");   // A
    EXPECT_EQ(model.index(1, 1).data().toString(), "second");  // B
    EXPECT_EQ(model.index(0, 3).data().toString(), "Two");
    EXPECT_EQ(model.RecNoOfRow(0), 2);
    // Check columns answer through CheckStateRole, and B's flag shows Checked.
    EXPECT_EQ(model.index(1, 2).data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(DbTableGridTest, ACellEditIsPostedWhenAnotherRowIsFocusedAndNotBefore) {
    DbTableGrid grid;
    Build(grid);
    DbTableModel& model = *grid.Model();
    // setData puts the row in Edit without saving it. Only moving to another row (row 2, C) posts
    // A's note and flag.
    grid.FocusRow(0);
    ASSERT_TRUE(model.setData(model.index(0, 1), "Gross", Qt::EditRole));
    ASSERT_TRUE(model.setData(model.index(0, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(query->State(), DataSetState::Edit);
    EXPECT_EQ(Stored("A", "note").toString(), "first");
    grid.View()->clearFocus();  // leaving the grid keeps the row in edit
    EXPECT_EQ(query->State(), DataSetState::Edit);
    grid.View()->setCurrentIndex(model.index(2, 1));
    EXPECT_EQ(query->State(), DataSetState::Browse);
    EXPECT_EQ(Stored("A", "note").toString(), "Gross");
    EXPECT_EQ(Stored("A", "flag").toString(), "1");
    // After the move, C is the current record.
    EXPECT_EQ(query->FieldByName("name").AsString(), "C");
}

TEST_F(DbTableGridTest, ComboAndLookupColumnsEditWithTheirLists) {
    DbTableGrid grid;
    Build(grid);
    grid.resize(500, 300);
    grid.show();
    QTableView* view = grid.View();
    view->setCurrentIndex(grid.Model()->index(1, 1));
    // Starting an edit on the combo column creates a QComboBox child with the column's two items
    // and the current text "second".
    view->edit(grid.Model()->index(1, 1));
    auto* combo = view->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->maxVisibleItems(), 9);
    EXPECT_EQ(combo->currentText(), "second");
    combo->setEditText("Motion");
    view->setCurrentIndex(grid.Model()->index(0, 3));  // commits and moves to A
    EXPECT_EQ(Stored("B", "note").toString(), "Motion");
    // For the lookup column, setData takes the key and the cell shows its description, so 0 gives
    // "Zero".
    ASSERT_TRUE(grid.Model()->setData(grid.Model()->index(0, 3), 0, Qt::EditRole));
    EXPECT_EQ(grid.Model()->index(0, 3).data().toString(), "Zero");
}

TEST_F(DbTableGridTest, InsertKeyAddsARowUnlessTheHandlerSwallowsIt) {
    DbTableGrid grid;
    Build(grid);
    grid.show();
    bool swallow = true;
    grid.OnKeyDown = [&](DbTableGrid&, QKeyEvent& event, bool& handled) {
        // Same swallow rule as the card view. An Insert that is not swallowed also adds a model
        // row, taking the count from 3 to 4.
        handled = swallow && (event.key() == Qt::Key_Insert || event.key() == Qt::Key_Delete);
    };
    QTest::keyClick(grid.View(), Qt::Key_Insert);
    QTest::keyClick(grid.View(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(query->RecordCount(), 3);
    EXPECT_EQ(query->State(), DataSetState::Browse);
    swallow = false;
    QTest::keyClick(grid.View(), Qt::Key_Insert);
    EXPECT_EQ(query->State(), DataSetState::Insert);
    EXPECT_EQ(grid.Model()->rowCount(), 4);
}

TEST_F(DbTableGridTest, AColumnWhoseFieldTheDataSetLacksThrowsWhereTheGridIsBuiltAndNamesIt) {
    // Columns added to a bound grid.
    DbTableGrid bound;
    bound.setObjectName("gridItems");
    bound.SetDataSource(source.get());
    bound.AddColumn({"Note", "note"});
    try {
        // On a bound grid, a column with an unknown field throws at once. The message names the
        // grid's object name, the quoted caption and the quoted field, and the column is not kept,
        // so one column remains.
        bound.AddColumn({"Message", "nots"});
        FAIL() << "a misspelt column was taken";
    } catch (const kestrelon::platform::Exception& error) {
        EXPECT_TRUE(error.Message().contains("gridItems")) << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains("\"Message\"")) << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains("\"nots\"")) << error.Message().toStdString();
    }
    EXPECT_EQ(bound.Model()->ColumnCount(), 1);

    // A grid whose columns come before its data source.
    DbTableGrid unbound;
    unbound.AddColumn({"Note", "note"});
    unbound.AddColumn({"Message", "nots"});
    // Columns added before binding are checked when the data source is set.
    EXPECT_THROW(unbound.SetDataSource(source.get()), kestrelon::platform::Exception);

    // A data set opened after the binding: the open goes on, the column stays blank.
    query->Close();
    DbTableGrid later;
    later.SetDataSource(source.get());
    later.AddColumn({"Message", "nots"});
    // Opening the data set after binding does not throw, and the unknown column shows empty text.
    EXPECT_NO_THROW(query->Open());
    EXPECT_EQ(later.Model()->index(0, 0).data().toString(), "");
}
