// The current scale's settings rows as typed values: one struct per table, each read in one function by the
// names of schema/SchemaNames.h. The stored encodings are unchanged. A reader throws platform::Exception
// naming the column when the data set lacks one it needs, so that a misspelt name fails where it is read.
#pragma once

#include <QDate>
#include <QSet>
#include <QString>
#include <optional>

#include "platform/data/DataSet.h"
#include "platform/io/Transport.h"
#include "schema/SchemaNames.h"

namespace kestrelon {

class TDMScaleSettings;

// Where raw packets go before a scale_udp_client row says otherwise.
inline constexpr int kDefaultUdpClientPort = 12000;
// What a port row gets when its device layer becomes UDP: every local address, and this port.
inline constexpr char kUdpAnyAddress[] = "0.0.0.0";
inline constexpr char kUdpDefaultPort[] = "7777";

// scale_port, and the same columns of scale_remote_display_port. A column the table lacks (an older
// database) reads as its default; a column whose value is not a whole number keeps the previous value
// and is listed in Unreadable, so that what needs it stays off until it is corrected.
struct TPortRow {
    int DeviceLayer = schema::DeviceLayer::Serial;
    QString PortName;
    QString IpAddress;
    QString TcpPort;
    int Mode = schema::TcpMode::Client;
    int BaudRate = 9600;
    int Parity = schema::Parity::None;
    int DataBits = 8;
    int StopBits = schema::StopBits::One;
    int TimeOut = 1000;
    QSet<QString> Unreadable;

    bool operator==(const TPortRow&) const = default;
    bool KnownDeviceLayer() const;
    // What the port is built from: the port number of the name, the transport of the layer and mode.
    platform::PortSettings ToPortSettings() const;
};

TPortRow ReadScalePortRow(const TDMScaleSettings& settings, const TPortRow& previous);
// Its TimeOut is not read: the remote display has no silence to watch.
TPortRow ReadRemoteDisplayPortRow(const TDMScaleSettings& settings, const TPortRow& previous);

// scale_data_packet: the framing, the two strings in their stored notation.
struct TDataPacketRow {
    QString StartString;
    QString EndString;
    int Length = 0;
    int StartCondition = 0;
    int EndCondition = 0;
    QSet<QString> Unreadable;

    bool operator==(const TDataPacketRow&) const = default;
};

TDataPacketRow ReadDataPacketRow(const TDMScaleSettings& settings, const TDataPacketRow& previous);

// scale_udp_client: where raw packets are sent, and whether that is switched on at connect (a value that
// cannot be read is off).
struct TUdpClientRow {
    QString IpAddress;
    int Port = kDefaultUdpClientPort;
    bool Enabled = false;
    QSet<QString> Unreadable;

    bool operator==(const TUdpClientRow&) const = default;
};

TUdpClientRow ReadUdpClientRow(const TDMScaleSettings& settings, const TUdpClientRow& previous);

// scale_server: the weight page's port and refresh interval.
struct TServerRow {
    int Port = 0;
    int UpdateInterval = 0;
    QSet<QString> Unreadable;

    bool operator==(const TServerRow&) const = default;
};

TServerRow ReadServerRow(const TDMScaleSettings& settings);

// scale_display: the gauge that shows the weight. Each member starts as a new display row has it, and a
// value that cannot be read gives that default (listed in Unreadable).
struct TDisplayRow {
    QString CaptionFormat = QStringLiteral("000000");
    int BackgroundColor = 0x000000;
    int PixelColorOn = 0x00FF00;
    int PixelColorOff = 0x003300;
    int PixelColorError = 0x0000FF;
    int PixelColorMotion = 0xFFFFFF;
    int Height = 38;
    int Width = 150;
    int ScaleType = schema::GaugeKind::Digital;
    QString StyleName = QStringLiteral("Classic");
    int DisplayMode = schema::DisplayMode::Segment7;
    bool BackgroundVisible = true;
    int RotationAngle = schema::RotationAngle::Minus90;
    QSet<QString> Unreadable;

    bool operator==(const TDisplayRow&) const = default;
    // The digits of the read-out: the format's length, a "." not counted.
    int DigitCount() const;
};

TDisplayRow ReadDisplayRow(const TDMScaleSettings& settings);

// scale_display_scale_animation. Defaults as a new row has them.
struct TDisplayAnimationRow {
    int TransitionEffect = 1;
    int TransitionEffectMode = schema::TransitionEffectMode::In;
    int Interval = 700;
    bool Enabled = true;
    QSet<QString> Unreadable;

    bool operator==(const TDisplayAnimationRow&) const = default;
};

TDisplayAnimationRow ReadDisplayAnimationRow(const TDMScaleSettings& settings);

// scale_display_scale_caption: the caption of a circular or linear gauge. Defaults as the table's script has
// them (a new row takes its font from the application).
struct TDisplayCaptionRow {
    double PosFactorX = 0.5;
    double PosFactorY = 0.5;
    int FontColor = 0;
    QString FontName;
    int FontSize = 10;
    int FontStyle = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
    double RotationAngle = 0.0;
    bool UseOwnFont = false;
    bool Visible = true;
    QSet<QString> Unreadable;

    bool operator==(const TDisplayCaptionRow&) const = default;
};

TDisplayCaptionRow ReadDisplayCaptionRow(const TDMScaleSettings& settings);

// scale_display_scale_layout: where the gauge's scale stands. Defaults as a new row has them.
struct TDisplayLayoutRow {
    double PosFactorX = 0.5;
    double PosFactorY = 0.5;
    int PosType = schema::PositionType::Factor;
    int PosX = 0;
    int PosY = 0;
    int Height = 0;
    double HeightFactor = 1.0;
    bool Stretch = false;
    int Width = 1;
    double WidthFactor = 1.0;
    QSet<QString> Unreadable;

    bool operator==(const TDisplayLayoutRow&) const = default;
};

TDisplayLayoutRow ReadDisplayLayoutRow(const TDMScaleSettings& settings);

// scale_general: the current scale. The dates are null when not given.
struct TGeneralRow {
    QString Name;
    int Type = -1;  // no indicator type
    QString Description;
    int MeasurementSystem = schema::MeasurementSystem::Metric;
    double IncrementSize = 0.0;
    QDate CertificationDate;
    QString CertificationId;
    QString CertifiedBy;
    QDate InspectionDate;
    QString InspectionId;
    QString InspectedBy;
    QSet<QString> Unreadable;

    bool operator==(const TGeneralRow&) const = default;
};

TGeneralRow ReadGeneralRow(const TDMScaleSettings& settings);

// One scale_condition row: a status text looked for in packets, or a command, by its description. A row
// whose enabled flag cannot be read counts as disabled.
struct TConditionRow {
    qint64 RowId = 0;
    QString Name;
    QString Description;
    QString Msg;
    QString ConditionStr;  // in control-character notation
    int Pos = 0;
    bool Enabled = false;
    int Severity = schema::ConditionSeverity::Information;
    QSet<QString> Unreadable;

    bool operator==(const TConditionRow&) const = default;
};

// The current row of a data set on scale_condition (the settings' own condition query, or one row it is
// filtering).
TConditionRow ReadConditionRow(const TDMScaleSettings& settings, const platform::DataSet& row);

// The current scale's status texts and commands in raw characters, as the settings module keeps them from
// its condition rows; "" when not configured.
struct TConditionTexts {
    QString Gross;
    QString Motion;
    QString Negative;
    QString Units;
    QString CommandRead;
    QString CommandZero;
    QString CommandGrossNet;
    QString CommandTare;
    QString CommandUnits;

    bool operator==(const TConditionTexts&) const = default;
};

TConditionTexts ReadConditionTexts(const TDMScaleSettings& settings);

// Which members of a row differ from the row applied before it; all of them when none was.
template <typename Row>
class RowChanges {
public:
    RowChanges(const Row& row, const Row* previous) : row_(row), previous_(previous) {}
    RowChanges(const Row& row, const std::optional<Row>& previous) : RowChanges(row, previous ? &*previous : nullptr) {}
    template <typename Member>
    bool operator()(Member Row::*member) const {
        return previous_ == nullptr || row_.*member != previous_->*member;
    }

private:
    const Row& row_;
    const Row* previous_;
};

}  // namespace kestrelon
