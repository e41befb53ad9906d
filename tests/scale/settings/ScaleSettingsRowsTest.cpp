// The typed rows: each reader takes every column of its table from a real database file into its member, a
// column the data set lacks fails the reader by name, and a stored value that cannot be read is listed.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "ScaleSettingsTestSupport.h"
#include "platform/core/Exception.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "scale/settings/ScaleSettingsRows.h"
#include "schema/SchemaNames.h"

namespace kestrelon {
namespace {

using Values = std::vector<std::pair<const char*, QVariant>>;

struct RowCase {
    const char* name;
    const char* table;
    Values values;
    std::function<void(const TDMScaleSettings&)> check;
};

void PrintTo(const RowCase& rowCase, std::ostream* out) {
    *out << rowCase.name;
}

class ScaleSettingsRows : public test::ScaleSettingsTablesTest {
protected:
    void SetUp() override {
        ScaleSettingsTablesTest::SetUp();
        TDMScaleSettings settings;
        settings.AddScale();
        ASSERT_EQ(settings.GetScaleName(), "Scale1");
    }

    void Store(const char* table, const Values& values) {
        for (const auto& [column, value] : values) {
            db_->ExecSQL(QString("UPDATE %1 SET %2 = :value WHERE name = 'Scale1'")
                             .arg(platform::QuoteIdentifier(table), platform::QuoteIdentifier(column)),
                         {{"value", value}});
        }
    }

    // Every column of the table but the scale's name (and the condition's own key).
    static QStringList ValueColumns(const char* table) {
        for (const schema::TableNames& names : schema::Tables) {
            if (QLatin1String(names.Table) != QLatin1String(table)) continue;
            QStringList columns;
            for (const char* column : names.Columns) columns << column;
            columns.removeAll(schema::scale_general::name);
            columns.removeAll(schema::scale_condition::row_id);
            return columns;
        }
        return {};
    }
};

class EveryColumnRoundTrips : public ScaleSettingsRows, public ::testing::WithParamInterface<RowCase> {};

TEST_P(EveryColumnRoundTrips, ThroughTheDatabaseFileIntoItsMember) {
    const RowCase& rowCase = GetParam();
    QStringList stored;
    for (const auto& [column, value] : rowCase.values) stored << column;
    QStringList expected = ValueColumns(rowCase.table);
    // The UDP client's two format columns are fetched and used by nothing.
    if (QLatin1String(rowCase.table) == schema::scale_udp_client::Table)
        expected.removeIf([](const QString& c) { return c.startsWith(schema::scale_udp_client::format); });
    // Neither port table's delay is used; the remote display's time-out is not either.
    expected.removeAll(schema::scale_port::delay_after_port_close);
    if (QLatin1String(rowCase.table) == schema::scale_remote_display_port::Table)
        expected.removeAll(schema::scale_remote_display_port::time_out);
    // Whether the remote display gets raw packets is read per packet, not with the port.
    expected.removeAll(schema::scale_remote_display_port::send_raw_string);
    stored.sort();
    expected.sort();
    ASSERT_EQ(stored, expected) << "every column the reader takes gets a value of its own";

    Store(rowCase.table, rowCase.values);
    const TDMScaleSettings settings;
    rowCase.check(settings);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, EveryColumnRoundTrips,
    ::testing::Values(
        RowCase{"Display",
                schema::scale_display::Table,
                {{"caption_format", "0000.00"},
                 {"background_color", 0x112233},
                 {"pixel_color_on", 0x010203},
                 {"pixel_color_off", 0x040506},
                 {"pixel_color_error", 0x070809},
                 {"pixel_color_motion", 0x0A0B0C},
                 {"height", 41},
                 {"width", 152},
                 {"scale_type", schema::GaugeKind::Linear},
                 {"style_name", "Retro"},
                 {"display_mode", schema::DisplayMode::Matrix8x14Dots},
                 {"background_visible", 0},
                 {"rotation_angle", schema::RotationAngle::Angle180}},
                [](const TDMScaleSettings& settings) {
                    const TDisplayRow row = ReadDisplayRow(settings);
                    EXPECT_EQ(row, (TDisplayRow{.CaptionFormat = "0000.00",
                                                .BackgroundColor = 0x112233,
                                                .PixelColorOn = 0x010203,
                                                .PixelColorOff = 0x040506,
                                                .PixelColorError = 0x070809,
                                                .PixelColorMotion = 0x0A0B0C,
                                                .Height = 41,
                                                .Width = 152,
                                                .ScaleType = schema::GaugeKind::Linear,
                                                .StyleName = "Retro",
                                                .DisplayMode = schema::DisplayMode::Matrix8x14Dots,
                                                .BackgroundVisible = false,
                                                .RotationAngle = schema::RotationAngle::Angle180}));
                    EXPECT_EQ(row.DigitCount(), 6);
                }},
        RowCase{"Animation",
                schema::scale_display_scale_animation::Table,
                {{"transition_effect", 5}, {"transition_effect_mode", 2}, {"interval", 1200}, {"enabled", 0}},
                [](const TDMScaleSettings& settings) {
                    EXPECT_EQ(ReadDisplayAnimationRow(settings),
                              (TDisplayAnimationRow{.TransitionEffect = 5,
                                                    .TransitionEffectMode = schema::TransitionEffectMode::InOut,
                                                    .Interval = 1200,
                                                    .Enabled = false}));
                }},
        RowCase{"Caption",
                schema::scale_display_scale_caption::Table,
                {{"pos_factor_x", 0.25},
                 {"pos_factor_y", 0.75},
                 {"font_color", 0x445566},
                 {"font_name", "Liberation Mono"},
                 {"font_size", 14},
                 {"font_style", 3},
                 {"rotation_angle", 45.5},
                 {"use_own_font", 1},
                 {"visible", 0}},
                [](const TDMScaleSettings& settings) {
                    EXPECT_EQ(ReadDisplayCaptionRow(settings), (TDisplayCaptionRow{.PosFactorX = 0.25,
                                                                                   .PosFactorY = 0.75,
                                                                                   .FontColor = 0x445566,
                                                                                   .FontName = "Liberation Mono",
                                                                                   .FontSize = 14,
                                                                                   .FontStyle = 3,
                                                                                   .RotationAngle = 45.5,
                                                                                   .UseOwnFont = true,
                                                                                   .Visible = false}));
                }},
        RowCase{"Layout",
                schema::scale_display_scale_layout::Table,
                {{"pos_factor_x", 0.3},
                 {"pos_factor_y", 0.6},
                 {"pos_type", 1},
                 {"pos_x", 12},
                 {"pos_y", 34},
                 {"height", 56},
                 {"height_factor", 0.8},
                 {"stretch", 1},
                 {"width", 78},
                 {"width_factor", 0.9}},
                [](const TDMScaleSettings& settings) {
                    EXPECT_EQ(ReadDisplayLayoutRow(settings),
                              (TDisplayLayoutRow{.PosFactorX = 0.3,
                                                 .PosFactorY = 0.6,
                                                 .PosType = schema::PositionType::Pixels,
                                                 .PosX = 12,
                                                 .PosY = 34,
                                                 .Height = 56,
                                                 .HeightFactor = 0.8,
                                                 .Stretch = true,
                                                 .Width = 78,
                                                 .WidthFactor = 0.9}));
                }},
        RowCase{"General",
                schema::scale_general::Table,
                {{"type", 9},
                 {"description", "Inbound"},
                 {"measurement_system", 1},
                 {"increment_size", 20.5},
                 {"certification_date", QDate(2024, 3, 1)},
                 {"certification_id", "C-7"},
                 {"certified_by", "Ada"},
                 {"inspection_date", QDate(2025, 4, 2)},
                 {"inspection_id", "I-8"},
                 {"inspected_by", "Bob"}},
                [](const TDMScaleSettings& settings) {
                    EXPECT_EQ(ReadGeneralRow(settings),
                              (TGeneralRow{.Name = "Scale1",
                                           .Type = 9,
                                           .Description = "Inbound",
                                           .MeasurementSystem = schema::MeasurementSystem::ImperialUS,
                                           .IncrementSize = 20.5,
                                           .CertificationDate = QDate(2024, 3, 1),
                                           .CertificationId = "C-7",
                                           .CertifiedBy = "Ada",
                                           .InspectionDate = QDate(2025, 4, 2),
                                           .InspectionId = "I-8",
                                           .InspectedBy = "Bob"}));
                }},
        RowCase{"Condition",
                schema::scale_condition::Table,
                {{"description", "Units"},
                 {"msg", "Pounds"},
                 {"condition_str", "'lb'"},
                 {"pos", 3},
                 {"enabled", 1},
                 {"severity", schema::ConditionSeverity::Command}},
                [](const TDMScaleSettings& settings) {
                    const TConditionRow row = ReadConditionRow(settings, settings.QueryScaleCondition);
                    EXPECT_GT(row.RowId, 0);
                    EXPECT_EQ(row, (TConditionRow{.RowId = row.RowId,
                                                  .Name = "Scale1",
                                                  .Description = "Units",
                                                  .Msg = "Pounds",
                                                  .ConditionStr = "'lb'",
                                                  .Pos = 3,
                                                  .Enabled = true,
                                                  .Severity = schema::ConditionSeverity::Command}));
                    EXPECT_EQ(ReadConditionTexts(settings), (TConditionTexts{.Units = "lb"}));
                }},
        RowCase{"Port",
                schema::scale_port::Table,
                {{"device_layer", schema::DeviceLayer::Tcp},
                 {"port_name", "COM3"},
                 {"ip_address", "127.0.0.1"},
                 {"tcp_port", "7001"},
                 {"mode", schema::TcpMode::Server},
                 {"baud_rate", 19200},
                 {"parity", schema::Parity::Even},
                 {"data_bits", 7},
                 {"stop_bits", schema::StopBits::Two},
                 {"time_out", 2500}},
                [](const TDMScaleSettings& settings) {
                    EXPECT_EQ(ReadScalePortRow(settings, {}), (TPortRow{.DeviceLayer = schema::DeviceLayer::Tcp,
                                                                        .PortName = "COM3",
                                                                        .IpAddress = "127.0.0.1",
                                                                        .TcpPort = "7001",
                                                                        .Mode = schema::TcpMode::Server,
                                                                        .BaudRate = 19200,
                                                                        .Parity = schema::Parity::Even,
                                                                        .DataBits = 7,
                                                                        .StopBits = schema::StopBits::Two,
                                                                        .TimeOut = 2500}));
                }},
        RowCase{"RemoteDisplayPort",
                schema::scale_remote_display_port::Table,
                {{"device_layer", schema::DeviceLayer::Tcp},
                 {"port_name", "COM4"},
                 {"ip_address", "127.0.0.1"},
                 {"tcp_port", "7002"},
                 {"mode", schema::TcpMode::Server},
                 {"baud_rate", 4800},
                 {"parity", schema::Parity::Odd},
                 {"data_bits", 6},
                 {"stop_bits", schema::StopBits::OneAndHalf}},
                [](const TDMScaleSettings& settings) {
                    EXPECT_EQ(ReadRemoteDisplayPortRow(settings, {}),
                              (TPortRow{.DeviceLayer = schema::DeviceLayer::Tcp,
                                        .PortName = "COM4",
                                        .IpAddress = "127.0.0.1",
                                        .TcpPort = "7002",
                                        .Mode = schema::TcpMode::Server,
                                        .BaudRate = 4800,
                                        .Parity = schema::Parity::Odd,
                                        .DataBits = 6,
                                        .StopBits = schema::StopBits::OneAndHalf}));
                }},
        RowCase{"DataPacket",
                schema::scale_data_packet::Table,
                {{"start_condition", 3},
                 {"start_string", "^B"},
                 {"end_condition", 9},
                 {"end_string", "^M^J"},
                 {"length", 12}},
                [](const TDMScaleSettings& settings) {
                    EXPECT_EQ(ReadDataPacketRow(settings, {}), (TDataPacketRow{.StartString = "^B",
                                                                               .EndString = "^M^J",
                                                                               .Length = 12,
                                                                               .StartCondition = 3,
                                                                               .EndCondition = 9}));
                }},
        RowCase{"UdpClient",
                schema::scale_udp_client::Table,
                {{"ip_address", "127.0.0.1"}, {"port", 12001}, {"enabled", 1}},
                [](const TDMScaleSettings& settings) {
                    EXPECT_EQ(ReadUdpClientRow(settings, {}),
                              (TUdpClientRow{.IpAddress = "127.0.0.1", .Port = 12001, .Enabled = true}));
                }},
        RowCase{"Server",
                schema::scale_server::Table,
                {{"port", 8081}, {"update_interval", 3000}},
                [](const TDMScaleSettings& settings) {
                    EXPECT_EQ(ReadServerRow(settings), (TServerRow{.Port = 8081, .UpdateInterval = 3000}));
                }}),
    [](const auto& info) { return std::string(info.param.name); });

// A name the data set does not have, as a misspelt one in a reader would be: the tables read with all their
// columns open without it, and the reader fails naming it.
struct MissingColumnCase {
    const char* table;
    const char* column;
    std::function<void(const TDMScaleSettings&)> read;
};

void PrintTo(const MissingColumnCase& c, std::ostream* out) {
    *out << c.table << "." << c.column;
}

class MissingColumn : public ScaleSettingsRows, public ::testing::WithParamInterface<MissingColumnCase> {};

TEST_P(MissingColumn, FailsTheReaderNamingTheColumn) {
    const MissingColumnCase& c = GetParam();
    db_->ExecSQL(QString("ALTER TABLE %1 RENAME COLUMN %2 TO misspelt").arg(c.table, c.column));
    const TDMScaleSettings settings;
    try {
        c.read(settings);
        FAIL() << "read without " << c.column;
    } catch (const platform::Exception& error) {
        EXPECT_TRUE(error.Message().contains(QLatin1String(c.column))) << error.Message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, MissingColumn,
    ::testing::Values(
        MissingColumnCase{schema::scale_display_scale_caption::Table, schema::scale_display_scale_caption::font_name,
                          [](const TDMScaleSettings& s) { ReadDisplayCaptionRow(s); }},
        MissingColumnCase{schema::scale_display_scale_caption::Table, schema::scale_display_scale_caption::visible,
                          [](const TDMScaleSettings& s) { ReadDisplayCaptionRow(s); }},
        MissingColumnCase{schema::scale_display_scale_layout::Table, schema::scale_display_scale_layout::width_factor,
                          [](const TDMScaleSettings& s) { ReadDisplayLayoutRow(s); }},
        MissingColumnCase{schema::scale_display_scale_animation::Table, schema::scale_display_scale_animation::interval,
                          [](const TDMScaleSettings& s) { ReadDisplayAnimationRow(s); }},
        MissingColumnCase{schema::scale_port::Table, schema::scale_port::baud_rate,
                          [](const TDMScaleSettings& s) { ReadScalePortRow(s, {}); }},
        MissingColumnCase{schema::scale_port::Table, schema::scale_port::time_out,
                          [](const TDMScaleSettings& s) { ReadScalePortRow(s, {}); }}),
    [](const auto& info) { return std::string(info.param.table) + "_" + info.param.column; });

TEST_F(ScaleSettingsRows, PortFileOfAnOlderVersionWithoutItsNewerColumnsReadsAsSerial) {
    Store(schema::scale_port::Table, {{"device_layer", schema::DeviceLayer::Tcp}, {"port_name", "COM2"}});
    for (const char* column : {schema::scale_port::device_layer, schema::scale_port::ip_address,
                               schema::scale_port::tcp_port, schema::scale_port::mode})
        db_->ExecSQL(QString("ALTER TABLE scale_port DROP COLUMN %1").arg(column));
    const TDMScaleSettings settings;
    const TPortRow row = ReadScalePortRow(settings, {});
    EXPECT_EQ(row.DeviceLayer, schema::DeviceLayer::Serial);
    EXPECT_EQ(row.PortName, "COM2");
    EXPECT_TRUE(row.Unreadable.isEmpty());
}

TEST_F(ScaleSettingsRows, ValueThatCannotBeReadIsListedAndGivesTheDefault) {
    Store(schema::scale_display_scale_caption::Table, {{"pos_factor_x", "left"}, {"font_size", "big"}});
    Store(schema::scale_display_scale_animation::Table, {{"enabled", "yes"}});
    Store(schema::scale_general::Table, {{"certification_date", "someday"}});
    Store(schema::scale_display::Table, {{"display_mode", "dots"}, {"background_visible", "shown"}});
    const TDMScaleSettings settings;

    const TDisplayCaptionRow caption = ReadDisplayCaptionRow(settings);
    EXPECT_EQ(caption.Unreadable, (QSet<QString>{"pos_factor_x", "font_size"}));
    EXPECT_EQ(caption.PosFactorX, TDisplayCaptionRow{}.PosFactorX);
    EXPECT_EQ(caption.FontSize, TDisplayCaptionRow{}.FontSize);
    const TDisplayAnimationRow animation = ReadDisplayAnimationRow(settings);
    EXPECT_EQ(animation.Unreadable, QSet<QString>{"enabled"});
    EXPECT_FALSE(animation.Enabled) << "a switch that cannot be read is off";
    const TGeneralRow general = ReadGeneralRow(settings);
    EXPECT_EQ(general.Unreadable, QSet<QString>{"certification_date"});
    EXPECT_FALSE(general.CertificationDate.isValid());
    const TDisplayRow display = ReadDisplayRow(settings);
    EXPECT_EQ(display.Unreadable, (QSet<QString>{"display_mode", "background_visible"}));
    EXPECT_EQ(display.DisplayMode, settings.GetDisplayMode()) << "as the accessor reads it";
    EXPECT_EQ(display.BackgroundVisible, settings.GetBackgroundVisible() != 0);
}

TEST_F(ScaleSettingsRows, DisplayRowOfANewScaleReadsAsTheDefaultRow) {
    const TDMScaleSettings settings;
    TDisplayRow expected;
    EXPECT_EQ(ReadDisplayRow(settings), expected);
}

}  // namespace
}  // namespace kestrelon
