// Every data-aware editor of the pages names a column its data set has, and what it stores reaches the
// database file and comes back: a misspelt column fails here (or already where the page is built).
#include <gtest/gtest.h>

#include <QDate>
#include <map>

#include "tests/ui/SettingsScaleTestSupport.h"

namespace kestrelon::test {
namespace {

// A value of the field's type that differs from the stored one.
QVariant OtherValue(const platform::Field& field) {
    switch (field.DataType()) {
        case platform::FieldType::Integer:
        case platform::FieldType::Boolean:
            return field.AsInteger() == 1 ? 0 : 1;
        case platform::FieldType::Float:
            return field.AsFloat() == 0.25 ? 0.5 : 0.25;
        case platform::FieldType::Date:
        case platform::FieldType::DateTime:
            return QDate(2024, 5, 6);
        default:
            return field.AsString() == "Round trip" ? QString("Round trip 2") : QString("Round trip");
    }
}

TEST_F(SettingsScaleTest, EveryBoundEditorOfTheSettingsPageNamesAnExistingColumnAndRoundTripsAValue) {
    TFrameSettingsScale& page = MakePage();
    TDMScaleSettings& settings = Settings();
    const std::map<const platform::DataSet*, const char*> tables{
        {&settings.QueryScaleGeneral, schema::scale_general::Table},
        {&settings.QueryScaleDisplay, schema::scale_display::Table},
        {&settings.QueryScalePort, schema::scale_port::Table},
        {&settings.QueryScaleDataPacket, schema::scale_data_packet::Table},
        {&settings.QueryScaleServer, schema::scale_server::Table},
        {&settings.QueryScaleUDPClient, schema::scale_udp_client::Table},
        {&settings.QueryScaleRemoteDisplayPort, schema::scale_remote_display_port::Table},
        {&settings.QueryScaleDisplayAnimation, schema::scale_display_scale_animation::Table},
        {&settings.QueryScaleDisplayCaption, schema::scale_display_scale_caption::Table},
        {&settings.QueryScaleDisplayLayout, schema::scale_display_scale_layout::Table},
    };
    const std::unique_ptr<platform::Connection> file = OpenDatabase(ScaleDatabasePath());
    int checked = 0;
    for (QWidget* widget : page.findChildren<QWidget*>()) {
        auto* editor = dynamic_cast<platform::DbDataAware*>(widget);
        if (!editor || !editor->GetDataSource() || editor->DataField().isEmpty()) continue;
        const std::string name = widget->objectName().toStdString() + " (" + editor->DataField().toStdString() + ")";
        platform::Field* field = editor->GetField();
        ASSERT_NE(field, nullptr) << name << " names a column its data set does not have";
        platform::DataSet& dataSet = *editor->GetDataSource()->GetDataSet();
        const auto table = tables.find(&dataSet);
        ASSERT_NE(table, tables.end()) << name << " is bound to a data set of no settings table";

        const QVariant value = OtherValue(*field);
        dataSet.Edit();
        field->SetValue(value);
        dataSet.Post();
        const QString scale = dataSet.FieldByName("name").AsString();
        const QString sql = QString("SELECT %1 FROM %2 WHERE name = :name").arg(editor->DataField(), table->second);
        const auto rows = Rows(*file, sql, {{"name", scale}});
        ASSERT_FALSE(rows.empty()) << name;
        const auto typed = [&](const QVariant& v) { return platform::fieldvalue::ConvertTo(field->DataType(), v); };
        EXPECT_EQ(typed(rows.front().front()), typed(value)) << name;
        EXPECT_EQ(typed(editor->FieldValue()), typed(value)) << name;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace kestrelon::test
