/*
 * Tests how TDMScaleSettings caches the condition and command texts of its current scale from
 * scale_condition rows. Store writes the rows through the fixture's connection before a
 * TDMScaleSettings is built, so its constructor reads them. CacheOf takes the nine texts into a
 * Cache compared by value, and PrintTo lets gtest show a failing cache. The cases cover keyword
 * matching, notation decoding, disabled and repeated rows, moving between scales, quotes in scale
 * names, edits posted later, malformed notation reported through the shared alert manager, and the
 * units default that depends on the locale.
 */
#include <gtest/gtest.h>

#include <QScopeGuard>

#include "ScaleSettingsTestSupport.h"
#include "platform/core/DialogService.h"
#include "platform/data/DataSource.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "services/AlertWindowHelpers.h"
#include "support/TestSupport.h"

namespace kestrelon {
namespace {

const QString STX(QChar(2));
const QString CR(QChar(13));
const QString LF(QChar(10));

// enabled defaults to 1, so a case only gives a fourth value, 0, to disable a row.
struct ConditionRow {
    QString scale;
    QString description;
    QString text;
    int enabled = 1;
};

// The nine cached texts of a module, in a fixed order, for comparing whole caches.
struct Cache {
    // Members left out of a brace initializer stay empty, so Cache{"", "", "-", "kg"} expects all
    // five command texts empty.
    QString gross, motion, negative, units, read, zero, grossNet, tare, unitsCommand;
    // The defaulted equality compares all nine members, so EXPECT_EQ checks a whole cache at once.
    bool operator==(const Cache&) const = default;
};

Cache CacheOf(const TDMScaleSettings& s) {
    return {s.ConditionGross, s.ConditionMotion, s.ConditionNegative, s.ConditionUnits, s.CommandRead,
            s.CommandZero,    s.CommandGrossNet, s.CommandTare,       s.CommandUnits};
}

// gtest finds this by argument-dependent lookup because it sits in the same namespace as Cache.
// Brackets around each text keep empty texts visible as [].
void PrintTo(const Cache& c, std::ostream* os) {
    for (const QString& text :
         {c.gross, c.motion, c.negative, c.units, c.read, c.zero, c.grossNet, c.tare, c.unitsCommand}) {
        *os << '[' << text.toStdString() << ']';
    }
}

class ConditionCache : public test::ScaleSettingsTablesTest {
protected:
    // INSERT OR IGNORE adds a scale's general row only the first time its name occurs, so several
    // condition rows can share one scale. Condition rows are inserted in the order given, which
    // the "last of two rows" cases rely on.
    void Store(const std::vector<ConditionRow>& rows) {
        for (const ConditionRow& row : rows) {
            db_->ExecSQL("INSERT OR IGNORE INTO scale_general (name) VALUES (:scale)", {{"scale", row.scale}});
            db_->ExecSQL(
                "INSERT INTO scale_condition (name, description, condition_str, enabled) VALUES (:scale, "
                ":description, :text, :enabled)",
                {{"scale", row.scale}, {"description", row.description}, {"text", row.text}, {"enabled", row.enabled}});
        }
    }
};

TEST_F(ConditionCache, NewScaleHasTheNegativeHyphenAndTheUnitsDefault) {
    TDMScaleSettings settings;
    settings.AddScale();
    EXPECT_EQ(CacheOf(settings), (Cache{"", "", "-", "kg"}));
}

TEST_F(ConditionCache, IsFilledFromTheCurrentScalesRowsByKeyword) {
    struct Case {
        const char* what;
        std::vector<ConditionRow> rows;
        Cache cache;
    };
    // These cases show the rules. Keywords match regardless of case, but only as the whole
    // description: a leading blank or extra words match nothing. A disabled row counts as empty.
    // When two rows share a keyword, the later one decides even if it is disabled. Rows of another
    // scale are ignored.
    const Case cases[] = {
        {"enabled units, disabled gross", {{"A", "Units", "lb"}, {"A", "Gross", "G", 0}}, {"", "", "", "lb"}},
        {"keyword in capitals", {{"A", "MOTION", "M"}}, {"", "M", "", "kg"}},
        {"leading blank or more words", {{"A", " Motion", "M"}, {"A", "Motion status", "S"}}, {"", "", "", "kg"}},
        {"notation decoded", {{"A", "Gross", "^B"}, {"A", "CmdRead", "#13#10"}}, {STX, "", "", "kg", CR + LF}},
        {"last of two rows wins", {{"A", "Gross", "G"}, {"A", "gross", "GR"}}, {"GR", "", "", "kg"}},
        {"last of two rows disabled", {{"A", "Gross", "G"}, {"A", "Gross", "GR", 0}}, {"", "", "", "kg"}},
        {"disabled malformed row is not decoded", {{"A", "CmdZero", "'ab", 0}}, {"", "", "", "kg"}},
        {"rows of another scale",
         {{"A", "Negative", "N"}, {"B", "CmdTare", "T"}, {"B", "Units", "lb"}},
         {"", "", "N", "kg"}},
        {"every command",
         {{"A", "cmdread", "R"},
          {"A", "CmdZero", "Z"},
          {"A", "CmdGrossNet", "GN"},
          {"A", "CMDTARE", "T"},
          {"A", "CmdUnits", "U"}},
         {"", "", "", "kg", "R", "Z", "GN", "T", "U"}},
    };
    // Both tables are emptied for each case so earlier rows do not carry over. The module is built
    // after Store so its constructor reads the fresh rows. The name check confirms that "A" is the
    // current scale.
    for (const Case& c : cases) {
        db_->ExecSQL("DELETE FROM scale_condition");
        db_->ExecSQL("DELETE FROM scale_general");
        Store(c.rows);
        TDMScaleSettings settings;
        ASSERT_EQ(settings.GetScaleName(), "A");
        EXPECT_EQ(CacheOf(settings), c.cache) << c.what;
    }
}

TEST_F(ConditionCache, MovingToAScaleWithoutUnitsRowReportsTheDefaultToTheDataSources) {
    Store({{"A", "Units", "lb"}, {"B", "Gross", "G"}});
    TDMScaleSettings settings;
    ASSERT_EQ(settings.ConditionUnits, "lb");
    platform::DataSource conditions(&settings.QueryScaleCondition);
    QStringList unitsSeen;
    // Each notification with no field records the units text. The last recorded value must already
    // be "kg", so the cache is updated before the data sources are told about the move.
    conditions.OnDataChange = [&](platform::DataSource&, platform::Field* field) {
        if (field == nullptr) unitsSeen << settings.ConditionUnits;
    };
    settings.QueryScaleGeneral.Next();
    ASSERT_EQ(settings.GetScaleName(), "B");
    ASSERT_FALSE(unitsSeen.isEmpty());
    EXPECT_EQ(unitsSeen.last(), "kg");
    EXPECT_EQ(CacheOf(settings), (Cache{"G", "", "", "kg"}));
}

// The quote in the name is doubled in the filter, so the condition query holds exactly O'Hara's
// two rows and not the row of "Other". Moving away and back rebuilds the same cache.
TEST_F(ConditionCache, ScaleNamedWithAQuoteKeepsItsConditions) {
    Store({{"O'Hara", "Gross", "G"}, {"O'Hara", "Units", "t"}, {"Other", "Gross", "X"}});
    TDMScaleSettings settings;
    ASSERT_EQ(settings.GetScaleName(), "O'Hara");
    EXPECT_EQ(settings.QueryScaleCondition.Filter(), "name = 'O''Hara'");
    EXPECT_EQ(settings.QueryScaleCondition.RecordCount(), 2);
    EXPECT_EQ(CacheOf(settings), (Cache{"G", "", "", "t"}));
    settings.QueryScaleGeneral.Next();
    settings.QueryScaleGeneral.First();
    EXPECT_EQ(CacheOf(settings), (Cache{"G", "", "", "t"}));
}

TEST_F(ConditionCache, EditedRowUpdatesItsTextAtOnce) {
    Store({{"A", "CmdTare", "T"}});
    TDMScaleSettings settings;
    settings.QueryScaleCondition.Edit();
    settings.QueryScaleCondition.FieldByName("condition_str").SetAsString("^T");
    settings.QueryScaleCondition.Post();
    // A caret letter gives the letter's position in the alphabet, so "^T" becomes code 20 as soon
    // as the row is posted.
    EXPECT_EQ(settings.CommandTare, QString(QChar(20)));
}

// "'ab" has no closing quote. The bad CmdRead row counts as empty while the other rows of A are
// still cached.
TEST_F(ConditionCache, MalformedTextIsReportedOnceNamingScaleAndTextAndCountsAsEmpty) {
    Store({{"A", "Gross", "G"}, {"A", "CmdRead", "'ab"}, {"A", "Motion", "M"}, {"B", "Gross", "H"}});
    // The alert manager belongs to the process-wide alert module, so alerts from other tests could
    // remain unless closed. A long display time keeps this alert open while it is checked.
    platform::AlertWindowManager& alerts = DMAlertWindowHelpers().dxAlertWindowManager1;
    alerts.SetDisplayTime(600000);
    // The alert module lives as long as the process: close what it still shows when the test ends.
    const auto closeAlerts = qScopeGuard([&] {
        while (alerts.Count() > 0) alerts.Items(0)->close();
    });
    TDMScaleSettings settings;
    EXPECT_EQ(CacheOf(settings), (Cache{"G", "M", "", "kg"}));
    ASSERT_EQ(alerts.Count(), 1);
    ASSERT_EQ(alerts.Items(0)->MessageCount(), 1);
    const platform::AlertMessage& message = alerts.Items(0)->CurrentMessage();
    EXPECT_EQ(message.Caption, "Error");
    EXPECT_TRUE(message.Text.contains("\"A\"")) << message.Text.toStdString();
    EXPECT_TRUE(message.Text.contains("'ab")) << message.Text.toStdString();
    EXPECT_TRUE(message.Text.contains("Mismatched ' in string")) << message.Text.toStdString();

    // Scale B is cached normally. Returning to A rebuilds A's cache, but still leaves only one
    // alert with one message, so the same error is not reported twice.
    settings.QueryScaleGeneral.Next();
    EXPECT_EQ(settings.ConditionGross, "H");
    settings.QueryScaleGeneral.First();
    EXPECT_EQ(CacheOf(settings), (Cache{"G", "M", "", "kg"}));
    EXPECT_EQ(alerts.Count(), 1);
    EXPECT_EQ(alerts.Items(0)->MessageCount(), 1);
}

// The units default and the new scale's measurement system follow the locale's measurement system.
class LocaleDefaults : public ConditionCache, public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(LocaleDefaults, UnitsAndMeasurementSystemOfANewScale) {
    // en_US expects lb, measurement system 1 and increment 20; de_DE expects kg, 0 and 10. The
    // case is skipped where the locale is not available.
    const auto [locale, imperial] = GetParam();
    if (!test::UseLocale(locale)) GTEST_SKIP() << "the locale " << locale << " cannot be compiled here";
    TDMScaleSettings settings;
    settings.AddScale();
    EXPECT_EQ(settings.ConditionUnits, imperial ? "lb" : "kg");
    EXPECT_EQ(settings.QueryScaleGeneral.FieldByName("measurement_system").AsInteger(), imperial ? 1 : 0);
    EXPECT_EQ(settings.QueryScaleGeneral.FieldByName("increment_size").AsFloat(), imperial ? 20.0 : 10.0);
}

// The name generator turns the locale string into the test's suffix, for example ".../en_US".
INSTANTIATE_TEST_SUITE_P(Locales, LocaleDefaults,
                         ::testing::Values(std::pair<const char*, bool>{"en_US", true},
                                           std::pair<const char*, bool>{"de_DE", false}),
                         [](const auto& info) { return std::string(info.param.first); });

}  // namespace
}  // namespace kestrelon
