/*
 * Tests filter expressions, the OnFilterRecord callback, and Locate and Lookup on a MemTable of
 * four rows. The names differ in case and quoting, and two rows have a null note. A row must pass
 * the expression before the callback is asked about it. Locate searches only the filtered view and
 * moves the cursor only when it finds a row. Names dumps the visible rows, so each check reads
 * exactly what the filter leaves.
 */
#include <gtest/gtest.h>

#include "platform/core/Exception.h"
#include "platform/data/DataTestSupport.h"
#include "platform/data/MemTable.h"

namespace kestrelon::test {
namespace {

using platform::DataSet;
using platform::Exception;
using platform::FieldType;
using platform::LocateOption;
using platform::LocateOptions;
using platform::MemTable;

class FilterLocate : public ::testing::Test {
protected:
    void SetUp() override {
        table.AddFieldDef("name", FieldType::String, 20);
        table.AddFieldDef("qty", FieldType::Integer);
        table.AddFieldDef("note", FieldType::String, 20);
        table.Open();
        const struct {
            const char* name;
            int qty;
            const char* note;
        } rows[] = {{"Scale1", 1, nullptr}, {"scale2", 2, "x"}, {"O'Hara", 3, nullptr}, {"Scale10", 4, "y"}};
        for (const auto& row : rows) {
            table.Append();
            table.FieldByName("name").SetAsString(row.name);
            table.FieldByName("qty").SetAsInteger(row.qty);
            if (row.note) table.FieldByName("note").SetAsString(row.note);
            table.Post();
        }
        table.First();
    }

    QStringList Names() const { return VisibleRows(table, {"name"}); }

    MemTable table;
};

TEST_F(FilterLocate, FilterExpressionsSelectTheMatchingRows) {
    // Values compare case-sensitively but field names and keywords do not, and a doubled quote
    // stands for one. Brackets or double quotes may wrap a field name. '2' compares as a number
    // against qty, and name > 'S' drops only O'Hara, since 'O' sorts before 'S'.
    const struct {
        const char* expression;
        QStringList names;
    } cases[] = {
        {"name = 'Scale1'", {"Scale1"}},
        {"name = 'scale1'", {}},
        {"NAME = 'scale2'", {"scale2"}},
        {"name = 'O''Hara'", {"O'Hara"}},
        {"qty > 1 AND qty <= 3", {"scale2", "O'Hara"}},
        {"qty = '2'", {"scale2"}},
        {"qty >= 2.5", {"O'Hara", "Scale10"}},
        {"name = 'Scale1' OR name = 'Scale10'", {"Scale1", "Scale10"}},
        {"NOT (name = 'Scale1' OR qty > 2)", {"scale2"}},
        {"note IS NULL", {"Scale1", "O'Hara"}},
        {"note is not null and qty <> 4", {"scale2"}},
        {"note = 'x'", {"scale2"}},
        {"[name] != 'Scale1' AND \"qty\" < 4", {"scale2", "O'Hara"}},
        {"name > 'S'", {"Scale1", "scale2", "Scale10"}},
        {"qty = -1 OR TRUE = TRUE", {"Scale1", "scale2", "O'Hara", "Scale10"}},
    };
    // Filtering is already on, so each SetFilter reapplies the view at once.
    table.SetFiltered(true);
    for (const auto& filterCase : cases) {
        SCOPED_TRACE(filterCase.expression);
        table.SetFilter(filterCase.expression);
        EXPECT_EQ(Names(), filterCase.names);
    }
    table.SetFiltered(false);
    // Turning filtering off shows all four rows again.
    EXPECT_EQ(table.RecordCount(), 4);
}

TEST_F(FilterLocate, MalformedExpressionsAreRefusedAndLeaveTheFilterAsItWas) {
    table.SetFilter("qty = 1");
    table.SetFiltered(true);
    // Each of these is malformed and must raise an error whose message starts with "Invalid
    // filter".
    for (const char* bad : {"name =", "name = 'open", "(qty = 1", "qty == 1", "qty = 1 AND", "= 3", "qty = 1 qty",
                            "name = [open", "qty IS 3"}) {
        SCOPED_TRACE(bad);
        try {
            table.SetFilter(bad);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& error) {
            EXPECT_TRUE(error.Message().startsWith("Invalid filter")) << error.Message().toStdString();
        }
    }
    // A refused expression leaves both the filter text and the view as they were.
    EXPECT_EQ(table.Filter(), "qty = 1");
    EXPECT_EQ(Names(), (QStringList{"Scale1"}));
    // A well-formed expression naming an unknown field is refused too, and the view stays
    // unchanged.
    EXPECT_THROW(table.SetFilter("nosuch = 1"), Exception);
    EXPECT_EQ(Names(), (QStringList{"Scale1"}));
}

TEST_F(FilterLocate, TheRowCallbackJudgesOnlyRowsThatPassTheExpressionAndReadsTheJudgedRow) {
    QStringList judged;
    table.OnFilterRecord = [&](DataSet& dataSet) {
        judged << dataSet.FieldByName("name").AsString();
        return dataSet.FieldByName("qty").AsInteger() != 4;
    };
    table.SetFilter("name > 'S'");
    table.SetFiltered(true);
    // O'Hara fails name > 'S' and is never judged. The callback then drops Scale10 because its qty
    // is 4, and afterwards the cursor sits on the first visible row.
    EXPECT_EQ(judged, (QStringList{"Scale1", "scale2", "Scale10"}));
    EXPECT_EQ(Names(), (QStringList{"Scale1", "scale2"}));
    EXPECT_EQ(table.FieldByName("name").AsString(), "Scale1");
}

TEST_F(FilterLocate, APostedRowIsJudgedAloneAndLeavesTheViewWhenItNoLongerPasses) {
    QStringList judged;
    table.OnFilterRecord = [&](DataSet& dataSet) {
        judged << dataSet.FieldByName("name").AsString();
        return true;
    };
    table.SetFilter("qty < 3");
    table.SetFiltered(true);
    judged.clear();
    // The first visible row is Scale1 with qty 1; posting qty 8 takes it out of the view, leaving
    // scale2.
    table.Edit();
    table.FieldByName("qty").SetAsInteger(8);
    table.Post();
    EXPECT_TRUE(judged.isEmpty());  // qty 8 fails the expression, so the callback is not asked
    EXPECT_EQ(Names(), (QStringList{"scale2"}));
    // The cursor is now on scale2, which still passes qty < 3, so the callback is asked about this
    // row and no other.
    table.Edit();
    table.FieldByName("note").SetAsString("z");
    table.Post();
    EXPECT_EQ(judged, (QStringList{"scale2"}));
}

TEST_F(FilterLocate, ErrorsOfTheRowCallbackReachTheCaller) {
    table.OnFilterRecord = [](DataSet& dataSet) -> bool {
        if (dataSet.FieldByName("qty").AsInteger() == 3) throw Exception("Mismatched ' in string");
        return true;
    };
    // The callback's exception reaches the caller of SetFiltered, and the table stays open.
    EXPECT_THROW(table.SetFiltered(true), Exception);
    EXPECT_TRUE(table.Active());
}

TEST_F(FilterLocate, LocateFindsRowsByOneOrTwoFieldsWithTheGivenOptions) {
    const struct {
        const char* fields;
        QVariantList values;
        LocateOptions options;
        const char* found;  // nullptr: not found
    } cases[] = {
        {"name", {"scale2"}, {}, "scale2"},
        {"name", {"SCALE2"}, {}, nullptr},
        {"name", {"SCALE2"}, LocateOption::CaseInsensitive, "scale2"},
        {"name;qty", {"Scale10", 4}, {}, "Scale10"},
        {"name;qty", {"Scale10", 3}, {}, nullptr},
        {"NAME; Qty", {"o'hara", "3"}, LocateOption::CaseInsensitive, "O'Hara"},
        {"qty", {"2"}, {}, "scale2"},
        {"qty", {2.0}, {}, "scale2"},
        {"note", {QVariant()}, {}, "Scale1"},
        {"name", {"scale1"}, LocateOption::CaseInsensitive | LocateOption::PartialKey, "Scale1"},
        {"name", {"Scale1"}, LocateOption::PartialKey, "Scale1"},
        {"name", {"O'"}, LocateOption::PartialKey, "O'Hara"},
        {"name", {"Scale1 "}, {}, nullptr},
    };
    for (const auto& locateCase : cases) {
        SCOPED_TRACE(locateCase.fields);
        // Every search starts from the last row, so a failed Locate shows up as the cursor staying
        // on Scale10. A partial "Scale1" finding Scale1 rather than Scale10 shows that the search
        // runs from the first row.
        table.Last();
        const bool found = table.Locate(locateCase.fields, locateCase.values, locateCase.options);
        EXPECT_EQ(found, locateCase.found != nullptr);
        EXPECT_EQ(table.FieldByName("name").AsString(), locateCase.found ? locateCase.found : "Scale10");
    }
}

TEST_F(FilterLocate, LocateScrollsOnlyWhenItFindsAnotherRowAndLookupNeverMoves) {
    int scrolls = 0;
    table.AfterScroll = [&](DataSet&) { ++scrolls; };
    // A failed Locate does not move the cursor, so AfterScroll does not fire; finding qty 3 moves
    // it once.
    EXPECT_FALSE(table.Locate("name", "none"));
    EXPECT_EQ(scrolls, 0);
    EXPECT_TRUE(table.Locate("qty", 3));
    EXPECT_EQ(scrolls, 1);
    // Lookup returns the named field of the matching row, or null when no row matches, and leaves
    // the cursor on row 3.
    EXPECT_EQ(table.Lookup("qty", {4}, "name").toString(), "Scale10");
    EXPECT_TRUE(platform::fieldvalue::IsNull(table.Lookup("qty", {99}, "name")));
    EXPECT_EQ(table.RecNo(), 3);
    // An unknown field throws rather than making Locate return false.
    EXPECT_THROW(table.Locate("nosuch", 1), Exception);
}

TEST_F(FilterLocate, LocateLooksOnlyAtTheFilteredRows) {
    table.SetFilter("qty > 2");
    table.SetFiltered(true);
    // Scale1 has qty 1, so it is filtered out and Locate cannot find it.
    EXPECT_FALSE(table.Locate("name", "Scale1"));
    EXPECT_TRUE(table.Locate("name", "Scale10"));
}

}  // namespace
}  // namespace kestrelon::test
