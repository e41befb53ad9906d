/*
 * Copies the current rows of the scale settings queries into typed row structs. Each Read…Row
 * function starts from a default row, or from the caller's previous row for the port, data-packet
 * and UDP client tables. A RowReader then fills the row member by member, sending numbers through
 * TDMScaleSettings::StoredInteger and StoredReal, which report bad values. Every column that
 * cannot be read goes into the row's Unreadable set, so the caller can leave off just what depends
 * on it. The scale port and the remote display port share one reader, and ReadConditionTexts
 * copies the module's condition and command cache.
 */
#include "scale/settings/ScaleSettingsRows.h"

#include <QDateTime>
#include <optional>

#include "scale/settings/DMScaleSettingsAP.h"
#include "scale/settings/PortHelpers.h"

namespace kestrelon {
namespace {

// Whether a column may be missing from the data set: only the newer columns of the port tables may (a file
// of an older version); a reader that names any other column the data set lacks throws.
enum class Presence { Required, Optional };

// Reads the columns of one row into typed members: a missing optional column leaves the member as it is, a
// value that cannot be read as well, and lists the column.
class RowReader {
public:
    RowReader(const TDMScaleSettings& settings, const platform::DataSet& row, QSet<QString>& unreadable)
        : settings_(settings), row_(row), unreadable_(unreadable) {
        // Clearing the set at the start means it lists only the columns that this read failed on.
        unreadable_.clear();
    }

    // A required column that the data set lacks throws in Present. A value that is not a whole
    // number leaves the member as it was and lists the column.
    void Integer(const char* column, int& member, Presence presence = Presence::Required) {
        if (!Present(column, presence)) return;
        Take(column, settings_.StoredInteger(row_, column), member);
    }

    // Real makes no presence check and hands the column straight to StoredReal.
    void Real(const char* column, double& member) { Take(column, settings_.StoredReal(row_, column), member); }

    // A switch that cannot be read is off, or keeps the member's value.
    enum class WhenUnreadable { Off, Keep };
    void Flag(const char* column, bool& member, WhenUnreadable whenUnreadable) {
        // The member's current value goes in as the fallback, because Integer does not touch the
        // value on failure.
        int value = member ? 1 : 0;
        Integer(column, value);
        // The set is checked here because the value alone cannot show a failure. Any non-zero
        // number is on, so a stored 2 reads as true.
        if (!unreadable_.contains(QLatin1String(column))) {
            member = value != 0;
        } else if (whenUnreadable == WhenUnreadable::Off) {
            member = false;
        }
    }

    void Text(const char* column, QString& member, Presence presence = Presence::Required) {
        if (Present(column, presence)) member = row_.FieldByName(column).AsString();
    }

    // Stored as ISO text; empty is no date.
    void Date(const char* column, QDate& member) {
        // Date makes no presence check; surrounding blanks are trimmed before parsing.
        const QString text = row_.FieldByName(column).AsString().trimmed();
        if (text.isEmpty()) {
            member = QDate();
            return;
        }
        QDate date = QDate::fromString(text, Qt::ISODate);
        // A plain ISO date is tried first, then an ISO date with a time, whose date part is kept.
        if (!date.isValid()) date = QDateTime::fromString(text, Qt::ISODate).date();
        if (date.isValid()) {
            member = date;
        } else {
            // An unparsable date leaves the member unchanged and lists the column.
            unreadable_.insert(QLatin1String(column));
        }
    }

private:
    bool Present(const char* column, Presence presence) const {
        // An optional column counts as present only when FindField finds it, so an older file's
        // missing column is skipped quietly.
        if (presence == Presence::Optional) return row_.FindField(column) != nullptr;
        // FieldByName is called only so that a missing required column throws.
        row_.FieldByName(column);
        return true;
    }

    template <typename T, typename Member>
    void Take(const char* column, const std::optional<T>& value, Member& member) {
        if (value) {
            member = *value;
        } else {
            unreadable_.insert(QLatin1String(column));
        }
    }

    const TDMScaleSettings& settings_;
    const platform::DataSet& row_;
    QSet<QString>& unreadable_;
};

// The remote display's time-out is not used: it has no silence to watch.
enum class PortTimeOut { Read, Ignored };

// The newer columns are read as optional in both tables, so that a row of either reads as far as it can.
TPortRow ReadPortRow(const TDMScaleSettings& settings, const platform::DataSet& dataSet,
                     const schema::PortColumns& names, PortTimeOut timeOut, const TPortRow& previous) {
    // Starting from the previous row keeps its values for optional columns that the file lacks and
    // for columns that cannot be read.
    TPortRow row = previous;
    RowReader read(settings, dataSet, row.Unreadable);
    // Without a device_layer column the row is set to serial, whatever the previous row held.
    if (!dataSet.FindField(names.DeviceLayer)) row.DeviceLayer = schema::DeviceLayer::Serial;
    read.Integer(names.DeviceLayer, row.DeviceLayer, Presence::Optional);
    read.Text(names.PortName, row.PortName);
    read.Text(names.IpAddress, row.IpAddress, Presence::Optional);
    read.Text(names.TcpPort, row.TcpPort, Presence::Optional);
    read.Integer(names.Mode, row.Mode, Presence::Optional);
    read.Integer(names.BaudRate, row.BaudRate);
    read.Integer(names.Parity, row.Parity);
    read.Integer(names.DataBits, row.DataBits);
    read.Integer(names.StopBits, row.StopBits);
    // The remote display keeps the time-out of the previous row, or of the default row when none
    // is passed in.
    if (timeOut == PortTimeOut::Read) read.Integer(names.TimeOut, row.TimeOut);
    return row;
}

}  // namespace

bool TPortRow::KnownDeviceLayer() const {
    return DeviceLayer == schema::DeviceLayer::Serial || DeviceLayer == schema::DeviceLayer::Tcp ||
           DeviceLayer == schema::DeviceLayer::Udp;
}

platform::PortSettings TPortRow::ToPortSettings() const {
    platform::PortSettings settings;
    // An unknown layer number is mapped to serial here; KnownDeviceLayer lets the caller tell it
    // apart first.
    settings.Layer = DeviceLayer == schema::DeviceLayer::Tcp   ? platform::DeviceLayer::Winsock
                     : DeviceLayer == schema::DeviceLayer::Udp ? platform::DeviceLayer::Udp
                                                               : platform::DeviceLayer::Serial;
    // "COM3" gives 3. A name without a trailing number, such as "Not connected", gives 0.
    settings.ComNumber = PortNumberFromName(PortName);
    settings.BaudRate = BaudRate;
    settings.Parity = Parity;
    settings.DataBits = DataBits;
    settings.StopBits = StopBits;
    settings.Address = IpAddress;
    settings.Port = TcpPort;
    // Any mode other than server, unknown numbers included, gives a client.
    settings.Mode = Mode == schema::TcpMode::Server ? platform::WsMode::Server : platform::WsMode::Client;
    return settings;
}

TPortRow ReadScalePortRow(const TDMScaleSettings& settings, const TPortRow& previous) {
    return ReadPortRow(settings, settings.QueryScalePort, schema::ScalePortColumns, PortTimeOut::Read, previous);
}

TPortRow ReadRemoteDisplayPortRow(const TDMScaleSettings& settings, const TPortRow& previous) {
    return ReadPortRow(settings, settings.QueryScaleRemoteDisplayPort, schema::RemoteDisplayPortColumns,
                       PortTimeOut::Ignored, previous);
}

TDataPacketRow ReadDataPacketRow(const TDMScaleSettings& settings, const TDataPacketRow& previous) {
    namespace packet = schema::scale_data_packet;
    // The previous row keeps the last readable packet settings when a column now fails.
    TDataPacketRow row = previous;
    RowReader read(settings, settings.QueryScaleDataPacket, row.Unreadable);
    read.Text(packet::start_string, row.StartString);
    read.Text(packet::end_string, row.EndString);
    read.Integer(packet::length, row.Length);
    read.Integer(packet::start_condition, row.StartCondition);
    read.Integer(packet::end_condition, row.EndCondition);
    return row;
}

TUdpClientRow ReadUdpClientRow(const TDMScaleSettings& settings, const TUdpClientRow& previous) {
    namespace client = schema::scale_udp_client;
    TUdpClientRow row = previous;
    RowReader read(settings, settings.QueryScaleUDPClient, row.Unreadable);
    read.Text(client::ip_address, row.IpAddress);
    read.Integer(client::port, row.Port);
    // A UDP client whose enabled flag cannot be read stays off.
    read.Flag(client::enabled, row.Enabled, RowReader::WhenUnreadable::Off);
    return row;
}

TServerRow ReadServerRow(const TDMScaleSettings& settings) {
    namespace server = schema::scale_server;
    // The server, display and condition rows start from the struct's defaults, not from a previous
    // row.
    TServerRow row;
    RowReader read(settings, settings.QueryScaleServer, row.Unreadable);
    read.Integer(server::port, row.Port);
    read.Integer(server::update_interval, row.UpdateInterval);
    return row;
}

int TDisplayRow::DigitCount() const {
    // A decimal point is not a digit: "0000.0" gives 6 - 1 = 5. The point is subtracted once
    // however many there are.
    return static_cast<int>(CaptionFormat.size()) - (CaptionFormat.contains('.') ? 1 : 0);
}

TDisplayRow ReadDisplayRow(const TDMScaleSettings& settings) {
    namespace display = schema::scale_display;
    TDisplayRow row;
    RowReader read(settings, settings.QueryScaleDisplay, row.Unreadable);
    read.Text(display::caption_format, row.CaptionFormat);
    read.Integer(display::background_color, row.BackgroundColor);
    read.Integer(display::pixel_color_on, row.PixelColorOn);
    read.Integer(display::pixel_color_off, row.PixelColorOff);
    read.Integer(display::pixel_color_error, row.PixelColorError);
    read.Integer(display::pixel_color_motion, row.PixelColorMotion);
    read.Integer(display::height, row.Height);
    read.Integer(display::width, row.Width);
    read.Integer(display::scale_type, row.ScaleType);
    read.Text(display::style_name, row.StyleName);
    read.Integer(display::display_mode, row.DisplayMode);
    // An unreadable background_visible keeps the default that TDisplayRow gives.
    read.Flag(display::background_visible, row.BackgroundVisible, RowReader::WhenUnreadable::Keep);
    read.Integer(display::rotation_angle, row.RotationAngle);
    return row;
}

TDisplayAnimationRow ReadDisplayAnimationRow(const TDMScaleSettings& settings) {
    namespace animation = schema::scale_display_scale_animation;
    TDisplayAnimationRow row;
    RowReader read(settings, settings.QueryScaleDisplayAnimation, row.Unreadable);
    read.Integer(animation::transition_effect, row.TransitionEffect);
    read.Integer(animation::transition_effect_mode, row.TransitionEffectMode);
    read.Integer(animation::interval, row.Interval);
    // An animation whose enabled flag cannot be read does not run.
    read.Flag(animation::enabled, row.Enabled, RowReader::WhenUnreadable::Off);
    return row;
}

TDisplayCaptionRow ReadDisplayCaptionRow(const TDMScaleSettings& settings) {
    namespace caption = schema::scale_display_scale_caption;
    TDisplayCaptionRow row;
    RowReader read(settings, settings.QueryScaleDisplayCaption, row.Unreadable);
    read.Real(caption::pos_factor_x, row.PosFactorX);
    read.Real(caption::pos_factor_y, row.PosFactorY);
    read.Integer(caption::font_color, row.FontColor);
    read.Text(caption::font_name, row.FontName);
    read.Integer(caption::font_size, row.FontSize);
    read.Integer(caption::font_style, row.FontStyle);
    read.Real(caption::rotation_angle, row.RotationAngle);
    // The caption's own-font and visible switches keep their defaults when unreadable, unlike the
    // enabled flags, which turn off.
    read.Flag(caption::use_own_font, row.UseOwnFont, RowReader::WhenUnreadable::Keep);
    read.Flag(caption::visible, row.Visible, RowReader::WhenUnreadable::Keep);
    return row;
}

TDisplayLayoutRow ReadDisplayLayoutRow(const TDMScaleSettings& settings) {
    namespace layout = schema::scale_display_scale_layout;
    TDisplayLayoutRow row;
    RowReader read(settings, settings.QueryScaleDisplayLayout, row.Unreadable);
    read.Real(layout::pos_factor_x, row.PosFactorX);
    read.Real(layout::pos_factor_y, row.PosFactorY);
    read.Integer(layout::pos_type, row.PosType);
    read.Integer(layout::pos_x, row.PosX);
    read.Integer(layout::pos_y, row.PosY);
    read.Integer(layout::height, row.Height);
    read.Real(layout::height_factor, row.HeightFactor);
    // Stretch keeps its default when it cannot be read.
    read.Flag(layout::stretch, row.Stretch, RowReader::WhenUnreadable::Keep);
    read.Integer(layout::width, row.Width);
    read.Real(layout::width_factor, row.WidthFactor);
    return row;
}

TGeneralRow ReadGeneralRow(const TDMScaleSettings& settings) {
    namespace general = schema::scale_general;
    TGeneralRow row;
    RowReader read(settings, settings.QueryScaleGeneral, row.Unreadable);
    read.Text(general::name, row.Name);
    read.Integer(general::type, row.Type);
    read.Text(general::description, row.Description);
    read.Integer(general::measurement_system, row.MeasurementSystem);
    read.Real(general::increment_size, row.IncrementSize);
    // The certification and inspection dates read as no date when the text is empty, and keep
    // their defaults when it is malformed.
    read.Date(general::certification_date, row.CertificationDate);
    read.Text(general::certification_id, row.CertificationId);
    read.Text(general::certified_by, row.CertifiedBy);
    read.Date(general::inspection_date, row.InspectionDate);
    read.Text(general::inspection_id, row.InspectionId);
    read.Text(general::inspected_by, row.InspectedBy);
    return row;
}

TConditionRow ReadConditionRow(const TDMScaleSettings& settings, const platform::DataSet& dataSet) {
    namespace condition = schema::scale_condition;
    TConditionRow row;
    RowReader read(settings, dataSet, row.Unreadable);
    // The database assigns the key, always a whole number.
    row.RowId = dataSet.FieldByName(condition::row_id).AsLargeInt();
    read.Text(condition::name, row.Name);
    read.Text(condition::description, row.Description);
    read.Text(condition::msg, row.Msg);
    read.Text(condition::condition_str, row.ConditionStr);
    read.Integer(condition::pos, row.Pos);
    // A condition whose enabled flag cannot be read is treated as off.
    read.Flag(condition::enabled, row.Enabled, RowReader::WhenUnreadable::Off);
    read.Integer(condition::severity, row.Severity);
    return row;
}

TConditionTexts ReadConditionTexts(const TDMScaleSettings& settings) {
    // The nine cached texts are taken conditions first, then commands; this order must match the
    // brace initialization of TConditionTexts.
    return {settings.ConditionGross,  settings.ConditionMotion, settings.ConditionNegative,
            settings.ConditionUnits,  settings.CommandRead,     settings.CommandZero,
            settings.CommandGrossNet, settings.CommandTare,     settings.CommandUnits};
}

}  // namespace kestrelon
