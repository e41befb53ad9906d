// The names of the settings tables and their columns, and the values their enumerated columns store: the one
// place the modules, the editors and the tests take them from. A test holds it against the scripts beside it.
#pragma once

#include <array>
#include <span>

namespace kestrelon::schema {

// One table: its name and every column of its script, in script order.
struct TableNames {
    // Points at the Table constant of the table's own namespace, which has static storage, so a
    // TableNames never owns the text it names.
    const char* Table;
    // A view over that namespace's constexpr Columns array, which lives for the whole program, so
    // copies of Tables stay valid. Being in script order, it lets a test match the script's
    // columns position by position.
    std::span<const char* const> Columns;
};

namespace scale_general {
// Each constant's value equals its identifier, so code that names a column through these constants
// gets a compile error for a misspelt identifier. A wrong string inside a value would only show
// when a reader throws for the missing column.
inline constexpr char Table[] = "scale_general";
// The name column ties a scale's rows together: every table listed in ScaleDetailTables has a name
// column as its first entry, like this one.
inline constexpr char name[] = "name";
inline constexpr char type[] = "type";
inline constexpr char description[] = "description";
inline constexpr char measurement_system[] = "measurement_system";
inline constexpr char increment_size[] = "increment_size";
inline constexpr char certification_date[] = "certification_date";
inline constexpr char certification_id[] = "certification_id";
inline constexpr char certified_by[] = "certified_by";
inline constexpr char inspection_date[] = "inspection_date";
inline constexpr char inspection_id[] = "inspection_id";
inline constexpr char inspected_by[] = "inspected_by";
// The declared size must match the initializer list. More names than the size fails to compile,
// but fewer leaves trailing null pointers that a loop over Columns would then meet.
inline constexpr std::array<const char*, 11> Columns{name,
                                                     type,
                                                     description,
                                                     measurement_system,
                                                     increment_size,
                                                     certification_date,
                                                     certification_id,
                                                     certified_by,
                                                     inspection_date,
                                                     inspection_id,
                                                     inspected_by};
}  // namespace scale_general

namespace scale_display {
// Its columns map one-to-one onto TDisplayRow's members, name aside, and a value that cannot be
// read falls back to that struct's defaults.
inline constexpr char Table[] = "scale_display";
inline constexpr char name[] = "name";
inline constexpr char caption_format[] = "caption_format";
inline constexpr char background_color[] = "background_color";
inline constexpr char pixel_color_on[] = "pixel_color_on";
inline constexpr char pixel_color_off[] = "pixel_color_off";
inline constexpr char pixel_color_error[] = "pixel_color_error";
inline constexpr char pixel_color_motion[] = "pixel_color_motion";
inline constexpr char height[] = "height";
inline constexpr char width[] = "width";
// Stores a GaugeKind value. ScaleType below is for scale_general.type, not for this column despite
// the name.
inline constexpr char scale_type[] = "scale_type";
inline constexpr char style_name[] = "style_name";
inline constexpr char display_mode[] = "display_mode";
inline constexpr char background_visible[] = "background_visible";
// Stores a RotationAngle code from 0 to 3, not degrees. The caption table's rotation_angle is a
// different column, read as a double.
inline constexpr char rotation_angle[] = "rotation_angle";
// Fourteen entries, matching the fourteen constants above in the same order.
inline constexpr std::array<const char*, 14> Columns{
    name,   caption_format, background_color, pixel_color_on, pixel_color_off, pixel_color_error,  pixel_color_motion,
    height, width,          scale_type,       style_name,     display_mode,    background_visible, rotation_angle};
}  // namespace scale_display

namespace scale_port {
// Its port columns are also named through ScalePortColumns below, so the reader shared with the
// remote display table never spells them itself.
inline constexpr char Table[] = "scale_port";
inline constexpr char name[] = "name";
inline constexpr char device_layer[] = "device_layer";
inline constexpr char port_name[] = "port_name";
inline constexpr char ip_address[] = "ip_address";
// Held in TPortRow as a QString, not a number. ToPortSettings is what takes the port number from
// it.
inline constexpr char tcp_port[] = "tcp_port";
inline constexpr char mode[] = "mode";
inline constexpr char baud_rate[] = "baud_rate";
inline constexpr char parity[] = "parity";
inline constexpr char data_bits[] = "data_bits";
inline constexpr char stop_bits[] = "stop_bits";
inline constexpr char time_out[] = "time_out";
inline constexpr char delay_after_port_close[] = "delay_after_port_close";
inline constexpr std::array<const char*, 12> Columns{name,      device_layer, port_name, ip_address,
                                                     tcp_port,  mode,         baud_rate, parity,
                                                     data_bits, stop_bits,    time_out,  delay_after_port_close};
}  // namespace scale_port

namespace scale_data_packet {
// TDataPacketRow has a member for each column except name.
inline constexpr char Table[] = "scale_data_packet";
inline constexpr char name[] = "name";
inline constexpr char start_condition[] = "start_condition";
inline constexpr char start_string[] = "start_string";
inline constexpr char end_condition[] = "end_condition";
inline constexpr char end_string[] = "end_string";
inline constexpr char length[] = "length";
// Six entries: name plus the five framing columns.
inline constexpr std::array<const char*, 6> Columns{name,          start_condition, start_string,
                                                    end_condition, end_string,      length};
}  // namespace scale_data_packet

namespace scale_condition {
inline constexpr char Table[] = "scale_condition";
// scale_condition is the one detail table that may hold any number of rows per scale, so row_id is
// what tells them apart. TConditionRow keeps it as a qint64.
inline constexpr char row_id[] = "row_id";
inline constexpr char name[] = "name";
inline constexpr char description[] = "description";
inline constexpr char msg[] = "msg";
inline constexpr char condition_str[] = "condition_str";
// Read as an int into TConditionRow.Pos, default 0.
inline constexpr char pos[] = "pos";
inline constexpr char enabled[] = "enabled";
// Stores a ConditionSeverity value. TConditionRow starts at Information when the row gives none.
inline constexpr char severity[] = "severity";
inline constexpr std::array<const char*, 8> Columns{row_id,        name, description, msg,
                                                    condition_str, pos,  enabled,     severity};
}  // namespace scale_condition

namespace scale_server {
// Read by ReadServerRow, which takes no previous row, so a value that cannot be read is listed in
// Unreadable rather than kept from before.
inline constexpr char Table[] = "scale_server";
inline constexpr char name[] = "name";
inline constexpr char port[] = "port";
inline constexpr char update_interval[] = "update_interval";
inline constexpr std::array<const char*, 3> Columns{name, port, update_interval};
}  // namespace scale_server

namespace scale_udp_client {
// Where raw packets are sent. TUdpClientRow has members only for ip_address, port and enabled.
inline constexpr char Table[] = "scale_udp_client";
inline constexpr char name[] = "name";
inline constexpr char ip_address[] = "ip_address";
// TUdpClientRow.Port starts at kDefaultUdpClientPort, 12000, until a row gives another value.
inline constexpr char port[] = "port";
inline constexpr char enabled[] = "enabled";
inline constexpr char format[] = "format";
inline constexpr char format_string[] = "format_string";
inline constexpr std::array<const char*, 6> Columns{name, ip_address, port, enabled, format, format_string};
}  // namespace scale_udp_client

namespace scale_remote_display_port {
// Its first twelve columns carry the same names as scale_port's. The tables are distinct, so
// RemoteDisplayPortColumns points at this namespace's constants rather than reusing scale_port's.
inline constexpr char Table[] = "scale_remote_display_port";
inline constexpr char name[] = "name";
inline constexpr char device_layer[] = "device_layer";
inline constexpr char port_name[] = "port_name";
inline constexpr char ip_address[] = "ip_address";
inline constexpr char tcp_port[] = "tcp_port";
inline constexpr char mode[] = "mode";
inline constexpr char baud_rate[] = "baud_rate";
inline constexpr char parity[] = "parity";
inline constexpr char data_bits[] = "data_bits";
inline constexpr char stop_bits[] = "stop_bits";
inline constexpr char time_out[] = "time_out";
inline constexpr char delay_after_port_close[] = "delay_after_port_close";
// The one column scale_port lacks, and so the one PortColumns has no member for.
inline constexpr char send_raw_string[] = "send_raw_string";
inline constexpr std::array<const char*, 13> Columns{name,           device_layer, port_name, ip_address,
                                                     tcp_port,       mode,         baud_rate, parity,
                                                     data_bits,      stop_bits,    time_out,  delay_after_port_close,
                                                     send_raw_string};
}  // namespace scale_remote_display_port

// The port columns the two port tables share, in the order of their scripts: the one description of them that
// the row reader and the port forms take. Their names are the same in both tables; the tables are not.
struct PortColumns {
    // Each member points at a column name constant. The two instances below differ only in which
    // namespace those come from and in NewerColumnsMayBeMissing.
    const char* DeviceLayer;
    const char* PortName;
    const char* IpAddress;
    const char* TcpPort;
    const char* Mode;
    const char* BaudRate;
    const char* Parity;
    const char* DataBits;
    const char* StopBits;
    // ReadRemoteDisplayPortRow does not read this column, although the remote display's table has
    // it.
    const char* TimeOut;
    // Named here like the other shared columns, though TPortRow has no member to receive it.
    const char* DelayAfterPortClose;
    // The columns added after the first release (device_layer, ip_address, tcp_port, mode) may be missing
    // from an older file's scale_port; the remote display's table always has them.
    bool NewerColumnsMayBeMissing;
};

// Aggregate initialization follows member order, so swapping two names here still compiles and
// silently reads one column into the other's field. The final true is NewerColumnsMayBeMissing for
// an older file's scale_port.
inline constexpr PortColumns ScalePortColumns{scale_port::device_layer,
                                              scale_port::port_name,
                                              scale_port::ip_address,
                                              scale_port::tcp_port,
                                              scale_port::mode,
                                              scale_port::baud_rate,
                                              scale_port::parity,
                                              scale_port::data_bits,
                                              scale_port::stop_bits,
                                              scale_port::time_out,
                                              scale_port::delay_after_port_close,
                                              true};
// false: this table gets no allowance for missing newer columns, so a missing one is treated like
// any other missing column.
inline constexpr PortColumns RemoteDisplayPortColumns{scale_remote_display_port::device_layer,
                                                      scale_remote_display_port::port_name,
                                                      scale_remote_display_port::ip_address,
                                                      scale_remote_display_port::tcp_port,
                                                      scale_remote_display_port::mode,
                                                      scale_remote_display_port::baud_rate,
                                                      scale_remote_display_port::parity,
                                                      scale_remote_display_port::data_bits,
                                                      scale_remote_display_port::stop_bits,
                                                      scale_remote_display_port::time_out,
                                                      scale_remote_display_port::delay_after_port_close,
                                                      false};

namespace scale_display_scale_animation {
// Defaults as a new row has them: effect 1, mode In, interval 700, enabled.
inline constexpr char Table[] = "scale_display_scale_animation";
inline constexpr char name[] = "name";
inline constexpr char transition_effect[] = "transition_effect";
inline constexpr char transition_effect_mode[] = "transition_effect_mode";
inline constexpr char interval[] = "interval";
inline constexpr char enabled[] = "enabled";
// Five entries.
inline constexpr std::array<const char*, 5> Columns{name, transition_effect, transition_effect_mode, interval, enabled};
}  // namespace scale_display_scale_animation

namespace scale_display_scale_caption {
// Applies to circular or linear gauges.
inline constexpr char Table[] = "scale_display_scale_caption";
inline constexpr char name[] = "name";
inline constexpr char pos_factor_x[] = "pos_factor_x";
inline constexpr char pos_factor_y[] = "pos_factor_y";
inline constexpr char font_color[] = "font_color";
inline constexpr char font_name[] = "font_name";
inline constexpr char font_size[] = "font_size";
// A bit set, so flags combine by adding. For example, bold and underline are stored as 1 + 4 = 5.
inline constexpr char font_style[] = "font_style";
// A double here, unlike scale_display.rotation_angle, which stores a RotationAngle code.
inline constexpr char rotation_angle[] = "rotation_angle";
inline constexpr char use_own_font[] = "use_own_font";
inline constexpr char visible[] = "visible";
inline constexpr std::array<const char*, 10> Columns{name,      pos_factor_x, pos_factor_y,   font_color,   font_name,
                                                     font_size, font_style,   rotation_angle, use_own_font, visible};
}  // namespace scale_display_scale_caption

namespace scale_display_scale_layout {
// Places the gauge's scale. TDisplayLayoutRow starts with a 0.5, 0.5 factor position and a
// PositionType of Factor.
inline constexpr char Table[] = "scale_display_scale_layout";
inline constexpr char name[] = "name";
inline constexpr char pos_factor_x[] = "pos_factor_x";
inline constexpr char pos_factor_y[] = "pos_factor_y";
// Stores a PositionType value: Factor 0 or Pixels 1.
inline constexpr char pos_type[] = "pos_type";
inline constexpr char pos_x[] = "pos_x";
inline constexpr char pos_y[] = "pos_y";
inline constexpr char height[] = "height";
inline constexpr char height_factor[] = "height_factor";
inline constexpr char stretch[] = "stretch";
inline constexpr char width[] = "width";
inline constexpr char width_factor[] = "width_factor";
inline constexpr std::array<const char*, 11> Columns{name,   pos_factor_x,  pos_factor_y, pos_type, pos_x,       pos_y,
                                                     height, height_factor, stretch,      width,    width_factor};
}  // namespace scale_display_scale_layout

namespace app_settings {
// Has no name column to tie a row to a scale, so it appears in Tables but not in
// ScaleDetailTables.
inline constexpr char Table[] = "app_settings";
// group is an SQL keyword, so a statement that names this column must quote it.
inline constexpr char group[] = "group";
inline constexpr char id[] = "id";
inline constexpr char data_type[] = "data_type";
inline constexpr char value[] = "value";
inline constexpr std::array<const char*, 4> Columns{group, id, data_type, value};
}  // namespace app_settings

// Every table, scale_general first, then its detail tables in the order the settings module opens them.
inline constexpr std::array<TableNames, 12> Tables{{
    {scale_general::Table, scale_general::Columns},
    {scale_display::Table, scale_display::Columns},
    {scale_port::Table, scale_port::Columns},
    {scale_data_packet::Table, scale_data_packet::Columns},
    {scale_condition::Table, scale_condition::Columns},
    {scale_server::Table, scale_server::Columns},
    {scale_udp_client::Table, scale_udp_client::Columns},
    {scale_remote_display_port::Table, scale_remote_display_port::Columns},
    {scale_display_scale_animation::Table, scale_display_scale_animation::Columns},
    {scale_display_scale_caption::Table, scale_display_scale_caption::Columns},
    {scale_display_scale_layout::Table, scale_display_scale_layout::Columns},
    {app_settings::Table, app_settings::Columns},
}};

// The tables whose rows belong to a scale by its name, each with one row per scale (scale_condition: any number).
inline constexpr std::array<const char*, 10> ScaleDetailTables{
    scale_display::Table,
    scale_port::Table,
    scale_data_packet::Table,
    scale_condition::Table,
    scale_server::Table,
    scale_udp_client::Table,
    scale_remote_display_port::Table,
    scale_display_scale_animation::Table,
    scale_display_scale_caption::Table,
    scale_display_scale_layout::Table,
};

// --- Values of the enumerated columns ---

// scale_port.device_layer, scale_remote_display_port.device_layer
namespace DeviceLayer {
// These are stored numbers, so renumbering one changes the meaning of every saved row, and a new
// layer must take the next unused value. Udp (2) is the layer whose port row gets kUdpAnyAddress
// and kUdpDefaultPort.
inline constexpr int Serial = 0, Tcp = 1, Udp = 2;
}
// scale_port.mode, scale_remote_display_port.mode: the TCP side the program takes
namespace TcpMode {
// TPortRow starts at Client (0) for a row that does not give a mode.
inline constexpr int Client = 0, Server = 1;
}
// parity columns
namespace Parity {
// Five stored values. TPortRow defaults to None (0).
inline constexpr int None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4;
}
// stop_bits columns
namespace StopBits {
// The stored number is not the count of stop bits: 0 means one and a half, 1 means one, and 2
// means two. TPortRow's default is One, stored as 1.
inline constexpr int OneAndHalf = 0, One = 1, Two = 2;
}
// scale_display.scale_type: the gauge kind
namespace GaugeKind {
// Digital (1), not Circular (0), is TDisplayRow's default, so a stored 0 means a circular gauge
// rather than an unset value.
inline constexpr int Circular = 0, Digital = 1, Linear = 2, CircularHalf = 3, CircularQuarterLeft = 4,
                     CircularQuarterRight = 5, CircularThreeQuarter = 6, CircularWide = 7;
}
// scale_display.display_mode: the digital read-out's segments
namespace DisplayMode {
// TDisplayRow starts at Segment7, stored as 1. A stored 0 selects the 14-segment read-out.
inline constexpr int Segment14 = 0, Segment7 = 1, Matrix5x8Dots = 2, Matrix5x8Squares = 3, Matrix8x14Dots = 4,
                     Matrix8x14Squares = 5;
}
// scale_display.rotation_angle
namespace RotationAngle {
// TDisplayRow's default is Minus90, stored as 2.
inline constexpr int Angle0 = 0, Plus90 = 1, Minus90 = 2, Angle180 = 3;
}
// scale_display_scale_layout.pos_type
namespace PositionType {
inline constexpr int Factor = 0, Pixels = 1;
}
// scale_general.measurement_system
namespace MeasurementSystem {
// TGeneralRow starts at Metric (0).
inline constexpr int Metric = 0, ImperialUS = 1;
}
// scale_condition.severity
namespace ConditionSeverity {
// Four stored values, 0 to 3. TConditionRow defaults to Information (0).
inline constexpr int Information = 0, Warning = 1, Error = 2, Command = 3;
}
// scale_display_scale_animation.transition_effect_mode
namespace TransitionEffectMode {
// TDisplayAnimationRow starts at In (0).
inline constexpr int In = 0, Out = 1, InOut = 2;
}
// scale_general.type: the indicator type that chooses the presets
namespace ScaleType {
// UserDefined is the one stored type named here. TGeneralRow.Type uses -1 when no indicator type
// is set.
inline constexpr int UserDefined = 15;
}

}  // namespace kestrelon::schema
