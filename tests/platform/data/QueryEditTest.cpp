/*
 * Tests editing through a Query over SQLite. Append, insert, edit, delete and cancel either write
 * straight to the table or, with cached updates, wait until ApplyUpdates. kEditCases lists
 * operation sequences with their expected rows, and two tests run each sequence on a freshly
 * rebuilt table in both modes. They compare the stored rows read through kStored with the rows
 * VisibleRows shows. Other tests cover defaults read back after insert, text with quotes stored
 * verbatim, refused posts and applies, locks between connections, Refresh, read-only joins and
 * aggregates, quoted keyword columns, and parameters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/Exception.h"
#include "platform/data/DataTestSupport.h"
#include "platform/data/Query.h"

namespace kestrelon::test {
namespace {

using platform::Connection;
using platform::DataSet;
using platform::DataSetState;
using platform::Exception;
using platform::Query;

// qty defaults to 7 and name must be unique; the tests below rely on both, for default read-back
// and for refused writes.
const char* const kSchema =
    "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, qty INTEGER DEFAULT 7, note TEXT);"
    "INSERT INTO t (name, qty) VALUES ('a', 1);"
    "INSERT INTO t (name, qty) VALUES ('b', 2);"
    "INSERT INTO t (name, qty) VALUES ('c', 3);";
// Stored rows in id order, which is insertion order, in the same name|qty form as the expected
// lists.
const char* const kStored = "SELECT name, qty FROM t ORDER BY id";

class QueryEdit : public ::testing::Test {
protected:
    void SetUp() override {
        db = OpenConnection(DatabasePath());
        db->ExecSQL(kSchema);
        query = std::make_unique<Query>(db.get());
        query->SetSQL("SELECT id, name, qty, note FROM t ORDER BY id");
    }

    QStringList Shown() const { return VisibleRows(*query, {"name", "qty"}); }

    // Rows in name order, so that a row inserted in the middle compares with the stored order.
    static QStringList Sorted(QStringList rows) {
        rows.sort();
        return rows;
    }

    std::unique_ptr<Connection> db;
    std::unique_ptr<Query> query;
};

struct EditCase {
    const char* name;
    std::function<void(Query&)> operations;
    QStringList expected;  // stored rows and shown rows once everything is applied
};

// Expected lists are in shown order; Insert puts x before b in the dataset while the table gives
// it the highest id, which is why stored rows are compared sorted.
const EditCase kEditCases[] = {
    {"AppendAndPostStoresTheRowWithTheTableDefault",
     [](Query& q) {
         q.Append();
         q.FieldByName("name").SetAsString("d");
         // d gets qty 7 from the table default, and the shown row says 7 as well, so the stored
         // row is read back after Post.
         q.Post();
     },
     {"a|1", "b|2", "c|3", "d|7"}},
    {"AppendAndCancelStoresNothing",
     [](Query& q) {
         q.Append();
         q.FieldByName("name").SetAsString("d");
         // Cancel discards the new row before anything is written.
         q.Cancel();
     },
     {"a|1", "b|2", "c|3"}},
    {"InsertBeforeTheCurrentRowStoresIt",
     [](Query& q) {
         q.Next();
         // Insert places the new row before the current row, b.
         q.Insert();
         q.FieldByName("name").SetAsString("x");
         q.FieldByName("qty").SetAsInteger(9);
         q.Post();
     },
     {"a|1", "x|9", "b|2", "c|3"}},
    {"EditAndPostStoresTheChange",
     [](Query& q) {
         q.Next();
         q.Edit();
         q.FieldByName("qty").SetAsInteger(20);
         q.Post();
     },
     {"a|1", "b|20", "c|3"}},
    {"EditAndCancelRestoresTheRow",
     [](Query& q) {
         // Edit applies to the first row, a, where Open left the cursor.
         q.Edit();
         q.FieldByName("qty").SetAsInteger(20);
         q.Cancel();
     },
     {"a|1", "b|2", "c|3"}},
    {"DeleteRemovesTheCurrentRow",
     [](Query& q) {
         q.Last();
         q.Delete();
     },
     {"a|1", "b|2"}},
    {"MovingOffAModifiedRowPostsIt",
     [](Query& q) {
         q.Edit();
         // qty is set from text, which is converted into the integer field.
         q.FieldByName("qty").SetAsString("11");
         // Next posts the edited row before moving on.
         q.Next();
     },
     {"a|11", "b|2", "c|3"}},
    {"MovingOffAnUntouchedNewRowDropsIt",
     [](Query& q) {
         q.Append();
         // An appended row with no value set is dropped when the cursor moves away, not posted.
         q.First();
     },
     {"a|1", "b|2", "c|3"}},
    {"EditDeleteAndAppendTogetherAreAllStored",
     [](Query& q) {
         // The rename of a, the deletion of b and the append of e all combine; e gets the highest
         // id, so it comes last in both orders.
         q.Edit();
         q.FieldByName("name").SetAsString("A");
         q.Post();
         q.Next();
         q.Delete();
         q.Append();
         q.FieldByName("name").SetAsString("e");
         q.FieldByName("qty").SetAsInteger(5);
         q.Post();
     },
     {"A|1", "c|3", "e|5"}},
};

TEST_F(QueryEdit, EveryOperationWritesThroughAtOnceWithoutCachedUpdates) {
    // Each case rebuilds the table and reopens the query, so earlier cases leave no trace.
    for (const EditCase& editCase : kEditCases) {
        SCOPED_TRACE(editCase.name);
        db->ExecSQL("DROP TABLE t");
        db->ExecSQL(kSchema);
        query->Close();
        query->Open();
        editCase.operations(*query);
        // Every sequence must end in Browse, with the table already changed and nothing pending.
        EXPECT_EQ(query->State(), DataSetState::Browse);
        EXPECT_EQ(Sorted(StoredRows(*db, kStored)), Sorted(editCase.expected));
        EXPECT_EQ(Shown(), editCase.expected);
        EXPECT_FALSE(query->UpdatesPending());
    }
}

TEST_F(QueryEdit, CachedUpdatesStayInMemoryUntilApplied) {
    const QStringList initial{"a|1", "b|2", "c|3"};
    for (const EditCase& editCase : kEditCases) {
        SCOPED_TRACE(editCase.name);
        db->ExecSQL("DROP TABLE t");
        db->ExecSQL(kSchema);
        query->Close();
        // Cached updates are switched on while the query is closed, before Open.
        query->SetCachedUpdates(true);
        query->Open();
        editCase.operations(*query);
        // Until the changes are applied the table keeps its initial rows; UpdatesPending is true
        // only for cases whose expected rows differ from them.
        EXPECT_EQ(StoredRows(*db, kStored), initial);
        EXPECT_EQ(query->UpdatesPending(), editCase.expected != initial);
        // ApplyUpdates reports refused changes, none here; CommitUpdates then clears the change
        // log, so ChangeCount drops to 0.
        EXPECT_EQ(query->ApplyUpdates(0), 0);
        query->CommitUpdates();
        EXPECT_EQ(Sorted(StoredRows(*db, kStored)), Sorted(editCase.expected));
        EXPECT_EQ(Shown(), editCase.expected);
        EXPECT_EQ(query->ChangeCount(), 0);
    }
}

TEST_F(QueryEdit, CancelUpdatesBringsBackTheStoredRows) {
    query->SetCachedUpdates(true);
    query->Open();
    query->Edit();
    query->FieldByName("qty").SetAsInteger(50);
    query->Post();
    query->Last();
    query->Delete();
    query->Append();
    query->FieldByName("name").SetAsString("z");
    query->Post();
    // Three changes are logged: one edit, one delete and one insert.
    ASSERT_EQ(query->ChangeCount(), 3);
    // CancelUpdates drops all three, so the stored rows show again, including the deleted c.
    query->CancelUpdates();
    EXPECT_EQ(query->ChangeCount(), 0);
    EXPECT_EQ(Shown(), (QStringList{"a|1", "b|2", "c|3"}));
}

TEST_F(QueryEdit, AnInsertNamesOnlyAssignedColumnsAndReadsBackTheStoredRow) {
    db->ExecSQL(
        "CREATE TABLE s (id INTEGER PRIMARY KEY, name TEXT, kind INTEGER DEFAULT 15, "
        "stamp TEXT DEFAULT 'new', flag INTEGER NOT NULL DEFAULT 1)");
    Query defaults(db.get());
    defaults.SetSQL("SELECT id, name, kind, stamp, flag FROM s");
    defaults.Open();
    defaults.Append();
    defaults.FieldByName("name").SetAsString("Scale1");
    defaults.FieldByName("stamp").Clear();  // assigned null: named, so the default does not apply
    defaults.Post();
    // After Post the row is read back: kind and flag show their defaults and id its assigned key,
    // while stamp stays null because it was named.
    EXPECT_EQ(defaults.FieldByName("kind").AsInteger(), 15);
    EXPECT_TRUE(defaults.FieldByName("stamp").IsNull());
    EXPECT_EQ(defaults.FieldByName("flag").AsInteger(), 1);
    EXPECT_EQ(defaults.FieldByName("id").AsInteger(), 1);
    // StoredRows writes null as <null>.
    EXPECT_EQ(StoredRows(*db, "SELECT name, kind, stamp, flag FROM s"), (QStringList{"Scale1|15|<null>|1"}));
}

TEST_F(QueryEdit, HostileTextIsStoredVerbatim) {
    // Each text holds quotes, statement separators or a named-parameter marker, and must land in
    // the table exactly as written.
    const QStringList hostile{"O'Hara", "x'); DROP TABLE t; --", "\"quoted\"", "semi;colon", ":name"};
    query->Open();
    for (const QString& text : hostile) {
        query->Append();
        query->FieldByName("name").SetAsString(text);
        query->FieldByName("note").SetAsString(text);
        query->Post();
    }
    query->First();
    query->Edit();
    query->FieldByName("note").SetAsString("x'); DELETE FROM t; --");
    query->Post();

    // Ids above 3 belong to the five appended rows, in the order they were added.
    const QStringList stored = StoredRows(*db, "SELECT name, note FROM t WHERE id > 3 ORDER BY id");
    ASSERT_EQ(stored.size(), hostile.size());
    for (qsizetype i = 0; i < hostile.size(); ++i) EXPECT_EQ(stored[i], hostile[i] + "|" + hostile[i]);
    // The edit of row a is stored as plain text too, and the other rows still exist.
    EXPECT_EQ(db->ExecSQLScalar("SELECT note FROM t WHERE name = 'a'").toString(), "x'); DELETE FROM t; --");
    // ExecSQLScalar binds named parameters from a map whose keys have no colon.
    EXPECT_EQ(db->ExecSQLScalar("SELECT count(*) FROM t WHERE name = :n", {{"n", "O'Hara"}}).toInt(), 1);
}

TEST_F(QueryEdit, ARefusedPostThrowsAndKeepsTheRowInEdit) {
    query->Open();
    query->Append();
    query->FieldByName("name").SetAsString("a");
    try {
        // Name 'a' already exists, so the UNIQUE rule refuses the insert.
        query->Post();
        FAIL() << "the duplicate name was accepted";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().contains("UNIQUE constraint failed")) << error.Message().toStdString();
    }
    // The refused row stays in Insert with its values, so it can be corrected and posted again.
    EXPECT_EQ(query->State(), DataSetState::Insert);
    EXPECT_EQ(query->FieldByName("name").AsString(), "a");
    query->FieldByName("name").SetAsString("d");
    query->Post();
    EXPECT_EQ(StoredRows(*db, kStored), (QStringList{"a|1", "b|2", "c|3", "d|7"}));
}

TEST_F(QueryEdit, RefusedChangesStayPendingAndAreCountedUntilMended) {
    query->SetCachedUpdates(true);
    query->Open();
    std::vector<QString> reconciled;
    // Reconcile hands each refused change to this handler.
    query->OnReconcileError = [&](DataSet&, const platform::UpdateError& error) {
        reconciled.push_back(error.message);
    };

    query->Append();
    query->FieldByName("name").SetAsString("b");  // duplicate
    // With cached updates, Post accepts the duplicate; the refusal comes only when the changes are
    // applied.
    query->Post();
    query->Append();
    query->FieldByName("name").SetAsString("d");
    query->Post();
    query->Append();
    query->FieldByName("name").SetAsString("c");  // duplicate
    query->Post();

    // With 0, ApplyUpdates stops at the first refusal (b) and reports 1; d is not tried, so all
    // three changes stay and the table is unchanged.
    EXPECT_EQ(query->ApplyUpdates(0), 1);  // stops at the first refusal
    EXPECT_EQ(query->ChangeCount(), 3);
    EXPECT_EQ(StoredRows(*db, kStored), (QStringList{"a|1", "b|2", "c|3"}));

    // With -1 every change is tried: d is written while b and c are refused, giving 2 refusals and
    // 2 changes left.
    EXPECT_EQ(query->ApplyUpdates(-1), 2);
    EXPECT_EQ(query->ChangeCount(), 2);
    query->Reconcile();
    ASSERT_EQ(reconciled.size(), 2u);
    EXPECT_TRUE(reconciled[0].contains("UNIQUE"));
    EXPECT_EQ(StoredRows(*db, kStored), (QStringList{"a|1", "b|2", "c|3", "d|7"}));

    // The pending b has no qty read back, so it is found by a null qty; it is row 4, after the
    // three loaded rows, while the loaded b has qty 2.
    ASSERT_TRUE(query->Locate("name;qty", {"b", QVariant()}));  // the pending copy: no default read back yet
    ASSERT_EQ(query->RecNo(), 4);
    query->Edit();
    query->FieldByName("name").SetAsString("b2");
    query->Post();
    query->Last();
    query->Edit();
    query->FieldByName("name").SetAsString("c2");
    query->Post();
    // Once renamed, both rows apply cleanly and get the default qty 7.
    EXPECT_EQ(query->ApplyUpdates(0), 0);
    EXPECT_EQ(query->ChangeCount(), 0);
    EXPECT_EQ(StoredRows(*db, kStored), (QStringList{"a|1", "b|2", "c|3", "d|7", "b2|7", "c2|7"}));
}

TEST_F(QueryEdit, AChangeRefusedByALockedDatabaseIsAppliedOnceTheLockIsGone) {
    // slow is opened with a busy-wait argument of 100 and other with none; other then holds a
    // write lock through BEGIN IMMEDIATE, so the apply is refused and the change stays pending.
    auto slow = OpenConnection(DatabasePath(), "100");
    auto other = OpenConnection(DatabasePath());
    Query cached(slow.get());
    cached.SetSQL("SELECT id, name, qty FROM t ORDER BY id");
    cached.SetCachedUpdates(true);
    cached.Open();
    cached.Edit();
    cached.FieldByName("qty").SetAsInteger(100);
    cached.Post();

    other->ExecSQL("BEGIN IMMEDIATE; UPDATE t SET note = 'busy'");
    EXPECT_EQ(cached.ApplyUpdates(0), 1);
    EXPECT_TRUE(cached.UpdatesPending());
    // After the commit the lock is gone, and the same pending change now applies.
    other->ExecSQL("COMMIT");
    EXPECT_EQ(cached.ApplyUpdates(0), 0);
    EXPECT_EQ(StoredRows(*db, kStored), (QStringList{"a|100", "b|2", "c|3"}));
}

TEST_F(QueryEdit, AnUpdateOfARowDeletedElsewhereIsRefused) {
    query->SetCachedUpdates(true);
    query->Open();
    query->Edit();
    query->FieldByName("qty").SetAsInteger(5);
    query->Post();
    // The update finds no row to change, so it is counted as refused and stays pending.
    db->ExecSQL("DELETE FROM t WHERE name = 'a'");
    EXPECT_EQ(query->ApplyUpdates(-1), 1);
    EXPECT_TRUE(query->UpdatesPending());
}

TEST_F(QueryEdit, TwoConnectionsWriteTheSameFileWithoutWaitingOnEachOther) {
    // No busy wait at all: a statement left open by either side would make the other's write fail.
    auto first = OpenConnection(DatabasePath(), "0");
    auto second = OpenConnection(DatabasePath(), "0");
    Query one(first.get());
    Query two(second.get());
    one.SetSQL("SELECT id, name, qty FROM t ORDER BY name");
    two.SetSQL("SELECT id, name, qty FROM t ORDER BY name");
    one.Open();
    two.Open();

    // The insert by one and the edit by two must each finish their statements, or the other
    // connection's write fails.
    one.Append();
    one.FieldByName("name").SetAsString("from one");
    one.Post();
    two.Last();
    two.Edit();
    two.FieldByName("qty").SetAsInteger(33);
    two.Post();

    // two shows only its own three rows until Refresh; after it, both queries see both changes,
    // ordered by name.
    EXPECT_EQ(two.RecordCount(), 3);
    two.Refresh();
    EXPECT_EQ(VisibleRows(two, {"name", "qty"}), (QStringList{"a|1", "b|2", "c|33", "from one|7"}));
    one.Refresh();
    EXPECT_EQ(VisibleRows(one, {"name", "qty"}), (QStringList{"a|1", "b|2", "c|33", "from one|7"}));
}

TEST_F(QueryEdit, RefreshKeepsTheSameRowOrElseThePosition) {
    query->SetSQL("SELECT id, name, qty FROM t ORDER BY name");
    query->Open();
    // Locate puts the cursor on c, which is row 3.
    query->Locate("name", "c");
    ASSERT_EQ(query->RecNo(), 3);
    db->ExecSQL("INSERT INTO t (name) VALUES ('aa')");
    // Refresh finds c again, now row 4 because aa sorts ahead of it.
    query->Refresh();
    EXPECT_EQ(query->FieldByName("name").AsString(), "c");
    EXPECT_EQ(query->RecNo(), 4);

    query->Locate("name", "b");
    db->ExecSQL("DELETE FROM t WHERE name = 'b'");
    // With the current row b gone, Refresh keeps the position, row 3, which now holds c.
    query->Refresh();
    EXPECT_EQ(query->RecNo(), 3);
    EXPECT_EQ(query->FieldByName("name").AsString(), "c");
}

TEST_F(QueryEdit, RefreshIsRefusedWhileChangesArePending) {
    query->SetCachedUpdates(true);
    query->Open();
    query->Delete();
    // Refresh throws while a delete is pending, and the dataset still shows two rows.
    EXPECT_THROW(query->Refresh(), Exception);
    EXPECT_EQ(query->RecordCount(), 2);
}

TEST_F(QueryEdit, AJoinCanBeReadButNotWritten) {
    db->ExecSQL("CREATE TABLE u (name TEXT, extra TEXT); INSERT INTO u VALUES ('a', 'x')");
    Query join(db.get());
    join.SetSQL("SELECT t.name, u.extra FROM t JOIN u ON u.name = t.name");
    join.Open();
    EXPECT_EQ(VisibleRows(join, {"name", "extra"}), (QStringList{"a|x"}));
    // A join has no single update table, so Post throws; after Cancel and Refresh the join is
    // still readable.
    EXPECT_TRUE(join.UpdateTableName().isEmpty());
    join.Edit();
    join.FieldByName("extra").SetAsString("y");
    EXPECT_THROW(join.Post(), Exception);
    join.Cancel();
    join.Refresh();
    EXPECT_EQ(join.RecordCount(), 1);
}

TEST_F(QueryEdit, AnAggregateWithoutGroupingCanBeReadButNotWritten) {
    Query count(db.get());
    count.SetSQL("SELECT COUNT(*) AS n FROM t");
    count.Open();
    EXPECT_EQ(VisibleRows(count, {"n"}), (QStringList{"3"}));
    // An aggregate likewise yields no update table, so the appended row cannot be posted and the
    // table is unchanged.
    EXPECT_TRUE(count.UpdateTableName().isEmpty());
    count.Append();
    EXPECT_THROW(count.Post(), Exception);
    count.Cancel();
    EXPECT_EQ(StoredRows(*db, kStored), (QStringList{"a|1", "b|2", "c|3"}));
}

TEST_F(QueryEdit, AnExplicitRowidAndQuotedKeywordColumnsAreWritten) {
    db->ExecSQL("CREATE TABLE app_settings (\"group\" TEXT, id TEXT, data_type INTEGER, value TEXT)");
    Query settings(db.get());
    // rowid is selected explicitly and group is a quoted keyword column; the update table is still
    // found.
    settings.SetSQL("SELECT rowid, \"group\", id, data_type, value FROM app_settings");
    settings.Open();
    EXPECT_EQ(settings.UpdateTableName(), "app_settings");
    settings.Append();
    settings.FieldByName("group").SetAsString("App");
    settings.FieldByName("id").SetAsString("ShowToolTips");
    settings.FieldByName("value").SetAsString("True");
    settings.Post();
    // The inserted row's rowid is read back, and the Edit after it updates that same stored row.
    EXPECT_EQ(settings.FieldByName("rowid").AsInteger(), 1);
    settings.Edit();
    settings.FieldByName("value").SetAsString("0");
    settings.Post();
    EXPECT_EQ(StoredRows(*db, "SELECT \"group\", id, value FROM app_settings"), (QStringList{"App|ShowToolTips|0"}));
}

TEST_F(QueryEdit, ParametersAreBoundAndTheirValuesKept) {
    query->SetSQL("SELECT name FROM t WHERE qty >= :low AND name <> :skip ORDER BY name");
    // A parameter name works with or without the leading colon, and ParamValue still returns the
    // value after Open.
    query->SetParamValue("low", 2);
    query->SetParamValue(":skip", "c");
    query->Open();
    EXPECT_EQ(VisibleRows(*query, {"name"}), (QStringList{"b"}));
    EXPECT_EQ(query->ParamValue("skip").toString(), "c");
}

TEST_F(QueryEdit, WritingOutsideEditIsRefusedWithTheDataSetsMessage) {
    query->Open();
    try {
        // Setting a field in Browse throws with exactly this message.
        query->FieldByName("name").SetAsString("z");
        FAIL();
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Dataset not in edit or insert mode");
    }
    query->Edit();
    // In Edit, text that is not a number is refused, and qty keeps its value of 1.
    EXPECT_THROW(query->FieldByName("qty").SetAsString("many"), Exception);
    EXPECT_EQ(query->FieldByName("qty").AsInteger(), 1);
}

}  // namespace
}  // namespace kestrelon::test
