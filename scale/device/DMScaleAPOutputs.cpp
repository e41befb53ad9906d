// The weight outputs besides the screen: the UDP client, the remote display port and the HTTP weight page.
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <exception>
#include <limits>
#include <utility>

#include "platform/core/Application.h"
#include "platform/core/ComputerInfo.h"
#include "platform/core/WaitCursor.h"
#include "scale/device/DMScaleAP.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "scale/settings/Packethelpers.h"
#include "scale/settings/ScaleSettingsRows.h"
#include "scale/settings/SettingsApply.h"
#include "schema/SchemaNames.h"

namespace kestrelon {

using platform::DataSetState;
using platform::DataSource;
using platform::Field;

namespace {

quint16 UdpPort(int port) {
    return port >= 0 && port <= 65535 ? static_cast<quint16>(port) : 0;
}

// The page declares no encoding, so it is written in ASCII, which every browser reads alike: characters
// beyond it go as numeric character references.
QByteArray HtmlEscaped(const QString& text) {
    QByteArray escaped;
    escaped.reserve(text.size());
    for (const char32_t code : text.toUcs4()) {
        switch (code) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                if (code < 128) {
                    escaped += static_cast<char>(code);
                } else {
                    escaped += "&#" + QByteArray::number(static_cast<uint>(code)) + ";";
                }
        }
    }
    return escaped;
}

// The locale's long time format as Windows has it: hours, minutes and seconds, without the time zone that
// Qt's long format adds.
QString LongTimeFormat(const QLocale& locale) {
    // Kept per thread: compiling the pattern for every request cost a good share of the request.
    thread_local const QRegularExpression timeZone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.replace(timeZone, QStringLiteral(" "));
    return format.trimmed();
}

// The host name and the local date and time as the page shows them (escaped), read from the system once a
// second per connection thread: asking for them on every request cost more than the rest of the page, and
// the line shows whole seconds.
struct PageClock {
    qint64 second = std::numeric_limits<qint64>::min();
    QByteArray computerName;
    QByteArray date;
    QByteArray time;
    bool midnight = false;

    // At exactly midnight the date stands alone.
    QByteArray DateTimeAt(qint64 msecsSinceEpoch) const {
        return midnight && msecsSinceEpoch == second * 1000 ? date : date + " " + time;
    }
};

const PageClock& CurrentPageClock(qint64 msecsSinceEpoch) {
    thread_local PageClock clock;
    const qint64 second = msecsSinceEpoch / 1000;
    if (second != clock.second) {
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(second * 1000);
        const QLocale locale = QLocale::system();
        clock.second = second;
        clock.computerName = HtmlEscaped(platform::ComputerInfo().ComputerName());
        clock.date = HtmlEscaped(locale.toString(start.date(), QLocale::ShortFormat));
        clock.time = HtmlEscaped(locale.toString(start.time(), LongTimeFormat(locale)));
        clock.midnight = start.time() == QTime(0, 0);
    }
    return clock;
}

}  // namespace

void TDMScale::DataSourceScaleUDPClientDataChange(DataSource& sender, Field* field) {
    if (!SettingsApply(sender.State())) return;
    if (field == nullptr && sender.State() == DataSetState::Edit) return;
    const TUdpClientRow row = ReadUdpClientRow(*ScaleSettings, udpClientRow_);
    const TUdpClientRow previous = std::exchange(udpClientRow_, row);
    const bool all = field == nullptr;
    if (all || row.IpAddress != previous.IpAddress) UDPClient1.SetHost(row.IpAddress);
    if (all || row.Port != previous.Port) UDPClient1.SetPort(UdpPort(row.Port));
}

void TDMScale::DataSourceScaleRemoteDisplayPortDataChange(DataSource& sender, Field* field) {
    namespace columns = schema::scale_remote_display_port;
    if (!SettingsApply(sender.State())) return;
    platform::DataSet& dataSet = *sender.GetDataSet();
    if (field == nullptr) {
        if (sender.State() == DataSetState::Edit) return;
        RemoteDisplayPortDisconnect->Execute();
        ApplyRemoteDisplayRow();
        return;
    }
    const QString column = field->FieldName().toLower();
    if (column == columns::port_name) RemoteDisplayPortDisconnect->Execute();
    ApplyRemoteDisplayRow();
    if (column != columns::device_layer) return;
    dataSet.FieldByName(columns::port_name).SetAsString(kNotConnected);
    dataSet.FieldByName(columns::ip_address).SetAsString(QString());
    dataSet.FieldByName(columns::tcp_port).SetAsString(QString());
    if (Field* mode = dataSet.FindField(columns::mode)) mode->SetAsInteger(schema::TcpMode::Client);
}

void TDMScale::ApplyRemoteDisplayRow() {
    remoteDisplayRow_ = ReadRemoteDisplayPortRow(*ScaleSettings, remoteDisplayRow_);
    PortRemoteDisplay.SetSettings(
        CheckedPortSettings(remoteDisplayRow_, PortRemoteDisplay, schema::scale_remote_display_port::Table));
}

void TDMScale::RemoteDisplayPortConnectExecute() {
    const platform::WaitCursor hourglass;
    remoteDisplayInUse_ = false;
    if (!remoteDisplayRow_.Unreadable.isEmpty() || !remoteDisplayRow_.KnownDeviceLayer()) return;
    if (DeviceLayer != schema::DeviceLayer::Tcp && PortRemoteDisplay.ComNumber() != 0) PortRemoteDisplay.Open();
}

void TDMScale::RemoteDisplayPortDisconnectExecute() {
    remoteDisplayInUse_ = false;
    PortRemoteDisplay.Close();
}

// A TCP display that has no peer yet cannot take a write; it gets the packets once it is there.
bool TDMScale::RemoteDisplayPortOpen() const {
    return PortRemoteDisplay.IsConnected();
}

// The port writes in the background and tells of a failure later, so a write counts as done once the next
// write finds no failure reported in between.
void TDMScale::WriteRemoteDisplay(const QString& text) {
    try {
        PortRemoteDisplay.WriteText(text);
    } catch (const platform::Exception& failure) {
        RemoteDisplayFailed(failure.Message());
        return;
    }
    if (!remoteDisplayFailedSinceWrite_) remoteDisplayFailureShown_ = false;
    remoteDisplayFailedSinceWrite_ = false;
    remoteDisplayInUse_ = true;
}

// Errors of a link that has taken no write yet are failed opens, which connect passes over.
void TDMScale::PortRemoteDisplayError(const QString& message) {
    if (remoteDisplayInUse_) RemoteDisplayFailed(message);
}

// A port that fails closes first and then says why; the reason is preferred to this plain loss.
void TDMScale::PortRemoteDisplayLinkLost() {
    if (!remoteDisplayInUse_) return;
    QMetaObject::invokeMethod(
        this, [this] { RemoteDisplayFailed(QStringLiteral("the connection was closed")); }, Qt::QueuedConnection);
}

// Shown once until a write succeeds again, and after the packet's handling, so that the weighing goes on.
void TDMScale::RemoteDisplayFailed(const QString& reason) {
    remoteDisplayFailedSinceWrite_ = true;
    if (std::exchange(remoteDisplayFailureShown_, true)) return;
    const platform::Exception failure(QString("The remote display port failed: %1").arg(reason));
    QMetaObject::invokeMethod(
        this, [failure] { platform::Application::ShowException(std::make_exception_ptr(failure)); },
        Qt::QueuedConnection);
}

// Runs on the server's connection thread: it reads only its copy of the snapshot, the host name and the clock.
void TDMScale::IdTCPServer1Execute(platform::TcpConnection& connection) {
    for (;;) {
        const std::optional<QByteArray> line = connection.ReadLn();
        if (!line) return;
        if (line->isEmpty()) break;
    }
    const THttpSnapshot snapshot = GetHttpSnapshot();
    WriteHttpHeader(connection, snapshot);
    connection.WriteLn(snapshot.WeightText.isEmpty()
                           ? QByteArray("<p style=\"font-size:x-large;font-weight:bold;\">&nbsp;</p>")
                           : "<p style=\"font-size:x-large;font-weight:bold;\">" + HtmlEscaped(snapshot.WeightText) +
                                 "</p>");
    connection.WriteLn(snapshot.LastPacket.isEmpty() ? QByteArray("<p>&nbsp;</p>")
                                                     : "<p>" + HtmlEscaped(StrToCtrlStr(snapshot.LastPacket)) + "</p>");
    WriteHttpFooter(connection, snapshot);
}

// Runs on the server's thread when the page has stopped by itself; shown on the main thread as the link's other
// failures are.
void TDMScale::IdTCPServer1Stopped(const QString& reason) {
    QMetaObject::invokeMethod(
        this, [this, reason] { ReportLinkError(QString("%1: the weight page stopped: %2").arg(ScaleName, reason)); },
        Qt::QueuedConnection);
}

void TDMScale::WriteHttpHeader(platform::TcpConnection& connection, const THttpSnapshot& snapshot) {
    connection.WriteLn("HTTP/1.0 200 OK");
    connection.WriteLn("");
    connection.WriteLn("<html>");
    connection.WriteLn("<head>");
    connection.WriteLn("<title>" + HtmlEscaped(snapshot.ScaleName) + "</title>");
    connection.WriteLn("<script type=\"text/JavaScript\">");
    connection.WriteLn("<!--");
    connection.WriteLn("function timedRefresh(timeoutPeriod) {");
    connection.WriteLn("setTimeout(\"location.reload(true);\",timeoutPeriod);");
    connection.WriteLn("}");
    connection.WriteLn("-->");
    connection.WriteLn("</script>");
    connection.WriteLn("</head>");
    connection.WriteLn("<body onload=\"JavaScript:timedRefresh(" + QByteArray::number(snapshot.UpdateInterval) +
                       ");\">");
}

void TDMScale::WriteHttpFooter(platform::TcpConnection& connection, const THttpSnapshot& snapshot) {
    connection.WriteLn("<ul style=\"list-style:none;padding:0;\">");
    connection.WriteLn("<li>" + HtmlEscaped(snapshot.ScaleName) + "</li>");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const PageClock& clock = CurrentPageClock(now);
    connection.WriteLn("<li>" + clock.computerName + "</li>");
    connection.WriteLn("<li>" + HtmlEscaped(snapshot.ServerAddress) + "</li>");
    connection.WriteLn("<li>" + clock.DateTimeAt(now) + "</li>");
    connection.WriteLn("<li>Update interval (ms):&nbsp;" + QByteArray::number(snapshot.UpdateInterval) + "</li>");
    connection.WriteLn("</ul>");
    connection.WriteLn(
        "<p><a href=\"https://en.wikipedia.org/wiki/ASCII#Control_characters\" target=\"_blank\">ASCII control "
        "codes</a></p>");
    connection.WriteLn("</body>");
    connection.WriteLn("</html>");
}

}  // namespace kestrelon
