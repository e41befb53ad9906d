// What the module hands on besides the screen: raw packets over UDP, the remote display port, and the HTTP
// weight page.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

#include "ScaleDeviceTestSupport.h"
#include "platform/core/ComputerInfo.h"

namespace kestrelon::test {
namespace {

class OutputsTest : public ScaleModuleTest {
protected:
    // A serial scale on COM5 whose packets the test writes as the indicator.
    void ConnectSerialScale() {
        // The indicator is created before the port record names COM5, so the scale opens a port
        // the test can already write to as the indicator.
        indicator = std::make_unique<SerialIndicator>(5, "com5");
        SetPort({{"port_name", "COM5"}});
        // The gauge and log passed here receive what the scale shows and records; SendAndWait
        // counts items in this log to know that a packet has been handled.
        Connect(&gauge, &log);
        ASSERT_TRUE(scale->IsConnected());
    }

    // Each handled packet adds exactly one log item. With 4 items before the write, this returns
    // once there are 5, so the scale has taken the packet through its queue before the test checks
    // anything.
    void SendAndWait(const QByteArray& packet) {
        const int before = log.ItemCount();
        indicator->Write(packet);
        ASSERT_TRUE(WaitUntil([&] { return log.ItemCount() == before + 1; }));
    }

    // Stays null until ConnectSerialScale runs; tests that use SendAndWait must call that first.
    std::unique_ptr<SerialIndicator> indicator;
};

// Raw bytes go out one datagram per packet, including a bare "\n" that holds no weight. Once the
// record is disabled and the scale reconnected, nothing more is sent.
TEST_F(OutputsTest, UdpClientGetsEveryRawPacketOnlyWhileEnabled) {
    QUdpSocket receiver;
    // Binding to port 0 lets the system pick a free port; localPort() then passes the real number
    // into the UDP client record.
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    // The record is written before connecting, because the client is switched on or off only at
    // connect.
    ScaleDatabase().Update("scale_udp_client", scaleName,
                           {{"ip_address", "127.0.0.1"}, {"port", receiver.localPort()}, {"enabled", 1}});
    ConnectSerialScale();
    SendAndWait("\x02  1250 kg\r\n");
    // This packet does not frame a weight, and it is still forwarded byte for byte.
    SendAndWait("\n");
    QList<QByteArray> datagrams;
    // Each poll drains every pending datagram, since both may already be waiting. Checking for
    // exactly 2 means a third datagram would fail the test.
    ASSERT_TRUE(WaitUntil([&] {
        while (receiver.hasPendingDatagrams()) datagrams << receiver.receiveDatagram().data();
        return datagrams.size() == 2;
    }));
    EXPECT_EQ(datagrams, (QList<QByteArray>{"\x02  1250 kg\r\n", "\n"}));

    // The client is stopped here and re-read only at the next connect, so the flag edited below
    // takes effect on PortConnect.
    scale->PortDisconnect->Execute();
    EXPECT_FALSE(scale->UDPClient1.Active());
    platform::Query& udpClient = scale->GetScaleSettings()->QueryScaleUDPClient;
    // Edit, set and Post write the change through the same settings query the module reads.
    udpClient.Edit();
    udpClient.FieldByName("enabled").SetAsInteger(0);
    udpClient.Post();
    scale->PortConnect->Execute();
    SendAndWait("\x02  1300 kg\r\n");
    // No event marks "nothing arrived", so the test pumps for a fixed time and then checks that
    // the socket is still empty.
    PumpEvents(200ms);
    EXPECT_FALSE(receiver.hasPendingDatagrams());
}

// With manual weight in force, neither output sends anything, even though send_raw_string is 1 and
// the display would otherwise get raw packets.
TEST_F(OutputsTest, ManualWeightInForceSendsNothingToUdpOrTheRemoteDisplay) {
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    ScaleDatabase().Update("scale_udp_client", scaleName,
                           {{"ip_address", "127.0.0.1"}, {"port", receiver.localPort()}, {"enabled", 1}});
    // The display's COM6 peer exists before the record names COM6, so the display port can open at
    // connect.
    SerialIndicator display(6, "com6");
    ScaleDatabase().Update("scale_remote_display_port", scaleName, {{"port_name", "COM6"}, {"send_raw_string", 1}});
    ConnectSerialScale();
    ASSERT_TRUE(scale->PortRemoteDisplay.IsOpen());
    scale->ManualWeightData = std::make_unique<TManualWeightData>(TManualWeightData{"1235", true});
    SendAndWait("\x02  1250 kg\r\n");
    PumpEvents(200ms);
    EXPECT_EQ(scale->WeightText, "1235");
    EXPECT_FALSE(receiver.hasPendingDatagrams());
    // Stays empty although send_raw_string is 1.
    EXPECT_EQ(display.Received(), QByteArray());
}

// A host under the reserved .invalid domain cannot resolve, so each send fails; the weighing must
// still go on.
TEST_F(OutputsTest, FailedDatagramDoesNotStopTheWeighing) {
    ScaleDatabase().Update("scale_udp_client", scaleName,
                           {{"ip_address", "no-such-host.invalid"}, {"port", 9}, {"enabled", 1}});
    ConnectSerialScale();
    // The client is active even though its host cannot be reached.
    ASSERT_TRUE(scale->UDPClient1.Active());
    SendAndWait("\x02  1250 kg\r\n");
    // Leading spaces and the unit are stripped from "  1250 kg", leaving "1250".
    EXPECT_EQ(scale->WeightText, "1250");
}

// sendRawString is the record's send_raw_string column value. expected is the exact byte stream
// the display must receive for the four packets the test sends.
struct RemoteDisplayCase {
    int sendRawString;
    QByteArray expected;
};

// gtest prints parameters with this in failure messages, instead of dumping the raw bytes of
// expected.
void PrintTo(const RemoteDisplayCase& displayCase, std::ostream* out) {
    *out << "send_raw_string " << displayCase.sendRawString;
}

class RemoteDisplayTest : public OutputsTest, public ::testing::WithParamInterface<RemoteDisplayCase> {};

// Packets: one with a weight, one that does not frame, one that frames without a digit, one negative.
TEST_P(RemoteDisplayTest, ReceivesRawPacketsOrTheWeightTextOfFramedOnes) {
    // Created before the record and the connect so COM6 can open.
    SerialIndicator display(6, "com6");
    ScaleDatabase().Update("scale_remote_display_port", scaleName,
                           {{"port_name", "COM6"}, {"send_raw_string", GetParam().sendRawString}});
    ConnectSerialScale();
    ASSERT_TRUE(scale->PortRemoteDisplay.IsOpen());
    for (const QByteArray& packet : {QByteArray("\x02  1250 kg\r\n"), QByteArray("\n"), QByteArray("\x02 ERR\r\n"),
                                     QByteArray("\x02-  40 kg\r\n")})
        SendAndWait(packet);
    // The test first waits until at least the expected number of bytes is in. The extra 100 ms
    // pump then lets any surplus bytes show up in the equality below.
    ASSERT_TRUE(WaitUntil([&] { return display.Received().size() >= GetParam().expected.size(); }));
    PumpEvents(100ms);
    EXPECT_EQ(display.Received(), GetParam().expected);

    // Disconnecting closes the remote display together with the scale port.
    scale->PortDisconnect->Execute();
    EXPECT_FALSE(scale->PortRemoteDisplay.IsOpen());
}

// With 0, only the weight texts of framed packets are sent, with no separator. "1250" comes from
// the first packet, nothing from "\n" or the digitless ERR, and "-40" from the last, giving
// "1250-40". With 1, all four packets arrive byte for byte.
INSTANTIATE_TEST_SUITE_P(SendRawString, RemoteDisplayTest,
                         ::testing::Values(RemoteDisplayCase{0, "1250-40"},
                                           RemoteDisplayCase{1, "\x02  1250 kg\r\n\n\x02 ERR\r\n\x02-  40 kg\r\n"}),
                         [](const auto& info) { return info.param.sendRawString ? "RawPackets" : "WeightText"; });

// device_layer 1 links the scale over TCP to the TcpIndicator. The remote display named COM6 then
// stays closed, though its port number is still read from the record.
TEST_F(OutputsTest, TcpScaleNeverOpensItsRemoteDisplay) {
    SerialIndicator display(6, "com6");
    TcpIndicator tcp;
    ScaleDatabase().Update("scale_remote_display_port", scaleName, {{"port_name", "COM6"}});
    SetPort({{"device_layer", 1}, {"ip_address", "127.0.0.1"}, {"tcp_port", QString::number(tcp.Port())}});
    Connect();
    EXPECT_FALSE(scale->PortRemoteDisplay.IsOpen());
    EXPECT_EQ(scale->PortRemoteDisplay.ComNumber(), 6);
}

// Switching the display record to device_layer 1 while editing resets port_name to "Not connected"
// and empties the address columns. It moves the display to the Winsock layer with port number 0,
// and leaves the scale port and its record as they were.
TEST_F(OutputsTest, RemoteDisplayLayerChangeClearsItsLinkColumnsOnly) {
    ScaleDatabase().Update("scale_remote_display_port", scaleName,
                           {{"port_name", "COM6"}, {"ip_address", "10.0.0.9"}, {"tcp_port", "4001"}});
    SetPort({{"port_name", "COM5"}});
    // Only the data sources are enabled, without connecting, so the field-change handlers run on
    // the edited query alone.
    MakeModule().EnableDataSources();
    platform::Query& display = scale->GetScaleSettings()->QueryScaleRemoteDisplayPort;
    display.Edit();
    display.FieldByName("device_layer").SetAsInteger(1);
    EXPECT_EQ(display.FieldByName("port_name").AsString(), "Not connected");
    EXPECT_EQ(display.FieldByName("ip_address").AsString(), "");
    EXPECT_EQ(display.FieldByName("tcp_port").AsString(), "");
    EXPECT_EQ(scale->PortRemoteDisplay.GetDeviceLayer(), platform::DeviceLayer::Winsock);
    EXPECT_EQ(scale->PortRemoteDisplay.ComNumber(), 0);
    EXPECT_EQ(scale->ApdWinsockPort1.ComNumber(), 5);
    EXPECT_EQ(scale->GetScaleSettings()->QueryScalePort.FieldByName("port_name").AsString(), "COM5");
}

// The whole answer to one request, read until the server closes the connection.
QByteArray Fetch(quint16 port, const QByteArray& request) {
    // Returns the text "not connected" on failure, which no page starts with, so comparisons fail
    // visibly.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    if (!client.waitForConnected(3000)) return "not connected";
    client.write(request);
    QByteArray answer;
    // The loop ends when the server closes the connection or 3 s pass without data. The final
    // readAll picks up bytes that arrived together with the close.
    while (client.state() == QAbstractSocket::ConnectedState && client.waitForReadyRead(3000))
        answer += client.readAll();
    answer += client.readAll();
    return answer;
}

// The answer is split on CRLF, and the empty piece after the last line end is dropped. For
// example, "a\r\nb\r\n" splits into a, b and "" and becomes [a, b], so a 26-line page gives 26
// entries.
QStringList FetchPage(quint16 port, const QByteArray& request) {
    const QByteArray answer = Fetch(port, request);
    QStringList lines = QString::fromUtf8(answer).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

TEST_F(OutputsTest, WeightPageShowsTheSnapshotEscaped) {
    ScaleDatabase().Update("scale_server", scaleName, {{"port", 0}, {"update_interval", 1000}});
    ConnectSerialScale();
    // "<b>" sits between STX and the weight. The weight text is still "-1250", while the raw line
    // shows the markup escaped and the control characters in caret notation.
    SendAndWait("\x02<b>  -1250 kg\r\n");
    const THttpSnapshot snapshot = scale->GetHttpSnapshot();
    ASSERT_EQ(snapshot.WeightText, "-1250");

    const QStringList page = FetchPage(scale->IdTCPServer1.BoundPort(), "GET /anything HTTP/1.1\r\nHost: x\r\n\r\n");
    // On a count mismatch, the message prints the whole page.
    ASSERT_EQ(page.size(), 26) << page.join("\n").toStdString();
    // The status line is followed directly by the empty line, so the answer carries no headers.
    EXPECT_EQ(page[0], "HTTP/1.0 200 OK");
    EXPECT_EQ(page[1], "");
    EXPECT_EQ(page[4], "<title>" + scaleName + "</title>");
    EXPECT_EQ(page[13], "<body onload=\"JavaScript:timedRefresh(1000);\">");
    EXPECT_EQ(page[14], "<p style=\"font-size:x-large;font-weight:bold;\">-1250</p>");
    // Control bytes are shown as ^B and ^M^J, printable runs are wrapped in single quotes, and <
    // and > are HTML-escaped.
    EXPECT_EQ(page[15], "<p>^B'&lt;b&gt;  -1250 kg'^M^J</p>");
    EXPECT_EQ(page[17], "<li>" + scaleName + "</li>");
    EXPECT_EQ(page[19], "<li>" + snapshot.ServerAddress + "</li>");
    EXPECT_TRUE(snapshot.ServerAddress.endsWith(":0"));
    EXPECT_EQ(page[21], "<li>Update interval (ms):&nbsp;1000</li>");
    EXPECT_EQ(page[25], "</html>");
}

// No packet has arrived, so both the weight and the raw line are &nbsp; rather than empty
// paragraphs. A bare "\r\n" request is enough to get the page.
TEST_F(OutputsTest, WeightPageWithoutWeightShowsNonBreakingSpaces) {
    Connect();
    const QStringList page = FetchPage(scale->IdTCPServer1.BoundPort(), "\r\n");
    ASSERT_EQ(page.size(), 26);
    EXPECT_EQ(page[14], "<p style=\"font-size:x-large;font-weight:bold;\">&nbsp;</p>");
    EXPECT_EQ(page[15], "<p>&nbsp;</p>");
}

// The client half-closes after one request line with no blank line, gets nothing, and is closed. A
// later client must still be served.
TEST_F(OutputsTest, ClientLeavingBeforeTheEndOfItsRequestGetsNothing) {
    Connect();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, scale->IdTCPServer1.BoundPort());
    ASSERT_TRUE(client.waitForConnected(3000));
    client.write("GET / HTTP/1.0\r\n");
    ASSERT_TRUE(client.waitForBytesWritten(1000));
    ::shutdown(static_cast<int>(client.socketDescriptor()), SHUT_WR);
    QByteArray answer;
    // Ends when the server closes or 3 s pass with no data.
    while (client.state() == QAbstractSocket::ConnectedState && client.waitForReadyRead(3000))
        answer += client.readAll();
    EXPECT_EQ(answer, QByteArray());
    // A full 26-line page here shows that the early leave did not stop the server.
    const QStringList page = FetchPage(scale->IdTCPServer1.BoundPort(), "\r\n");
    EXPECT_EQ(page.size(), 26);
}

struct RequestCase {
    const char* name;
    QByteArray request;
    int updateInterval;
};

void PrintTo(const RequestCase& requestCase, std::ostream* out) {
    *out << requestCase.name;
}

class WeightPageRequestTest : public OutputsTest, public ::testing::WithParamInterface<RequestCase> {};

// The request is read to its empty line and never interpreted: every one gets the same page.
TEST_P(WeightPageRequestTest, AnyRequestGetsThePage) {
    ScaleDatabase().Update("scale_server", scaleName, {{"port", 0}, {"update_interval", GetParam().updateInterval}});
    ConnectSerialScale();
    // The literal is split because a hex escape takes every following hex digit: "\x0212.5kg"
    // would turn "\x0212" into one character instead of STX followed by "12".
    SendAndWait(QByteArray("\x02") + "12.5kg\r\n");
    const QByteArray interval = QByteArray::number(GetParam().updateInterval);

    const QByteArray answer = Fetch(scale->IdTCPServer1.BoundPort(), GetParam().request);
    // The expected opening of the page: status, empty line, head with the refresh script, and the
    // weight and raw paragraphs.
    const QByteArrayList expectedLines = {
        "HTTP/1.0 200 OK",
        "",
        "<html>",
        "<head>",
        "<title>" + scaleName.toLatin1() + "</title>",
        "<script type=\"text/JavaScript\">",
        "<!--",
        "function timedRefresh(timeoutPeriod) {",
        "setTimeout(\"location.reload(true);\",timeoutPeriod);",
        "}",
        "-->",
        "</script>",
        "</head>",
        "<body onload=\"JavaScript:timedRefresh(" + interval + ");\">",
        "<p style=\"font-size:x-large;font-weight:bold;\">12.5</p>",
        "<p>^B'12.5kg'^M^J</p>",
    };
    // Joining with CRLF plus a final CRLF checks that every one of these lines ends in CRLF.
    const QByteArray expectedStart = expectedLines.join("\r\n") + "\r\n";
    EXPECT_TRUE(answer.startsWith(expectedStart)) << answer.toStdString();
    // Splitting on LF gives 27 parts for 26 CRLF-ended lines; the last part is empty.
    const QList<QByteArray> lines = answer.split('\n');
    ASSERT_EQ(lines.size(), 27) << answer.toStdString();  // 26 lines and what follows the last line end
    for (int i = 0; i < 26; ++i) EXPECT_TRUE(lines[i].endsWith('\r')) << "line " << i + 1;
    // Index 21 is the 22nd line, the one holding the update interval.
    EXPECT_EQ(lines[21], "<li>Update interval (ms):&nbsp;" + interval + "</li>\r");
    EXPECT_EQ(lines[25], "</html>\r");
    EXPECT_EQ(lines[26], "");
}

// Bare-LF line ends, any path or method, an unread 200000-byte body and an empty line alone all
// get the same page. Intervals of 0 and 1 must appear exactly as given.
INSTANTIATE_TEST_SUITE_P(
    Requests, WeightPageRequestTest,
    ::testing::Values(RequestCase{"BrowserGet", "GET / HTTP/1.1\r\nHost: scale\r\nAccept: text/html\r\n\r\n", 1000},
                      RequestCase{"OtherPathAndLineFeedsAlone", "GET /favicon.ico?x=1 HTTP/1.0\n\n", 2500},
                      // The body is not read; the page must still reach the client whole.
                      RequestCase{"PostWithALargeBody",
                                  "POST /form HTTP/1.1\r\nContent-Length: 200000\r\n\r\n" + QByteArray(200000, 'x'),
                                  60000},
                      RequestCase{"UnknownMethod", "BREW /pot HTCPCP/1.0\r\n\r\n", 1},
                      RequestCase{"EmptyLineOnly", "\r\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Ampersands are escaped before the other entities are added, so their own & is not escaped again.
// Characters outside ASCII become decimal references: U+00FC gives &#252;, and U+1F69A gives one
// reference, &#128666; (0x1F69A = 65536 + 63130), not two surrogate halves.
TEST_F(OutputsTest, WeightPageEscapesAmpersandFirstAndWritesOnlyAscii) {
    const QString name = QString::fromUtf8("Waage S\u00fcd & <Nord> \"2\" \U0001F69A");
    // The new name reaches both the title and the scale-name list item.
    ScaleDatabase().Rename(scaleName, name);
    Connect();
    const QByteArray answer = Fetch(scale->IdTCPServer1.BoundPort(), "GET / HTTP/1.0\r\n\r\n");
    const QByteArray escaped = "Waage S&#252;d &amp; &lt;Nord&gt; &quot;2&quot; &#128666;";
    EXPECT_TRUE(answer.contains("<title>" + escaped + "</title>\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("<li>" + escaped + "</li>\r\n"));
    EXPECT_TRUE(std::all_of(answer.cbegin(), answer.cend(), [](char c) { return c > 0; }));
}

TEST_F(OutputsTest, WeightPageOfAScaleWhoseLinkIsDownShowsTheAddressAlone) {
    Connect();  // serial "Not connected": the page is served, the link is not up
    ASSERT_FALSE(scale->IsConnected());
    const QStringList page = FetchPage(scale->IdTCPServer1.BoundPort(), "GET / HTTP/1.0\r\n\r\n");
    ASSERT_EQ(page.size(), 26);
    EXPECT_EQ(page[19], "<li>" + platform::ComputerInfo().IPAddress() + "</li>");
}

TEST_F(OutputsTest, WeightPageShowsTheComputerAndTheTimeOfTheRequest) {
    Connect();
    const QStringList page = FetchPage(scale->IdTCPServer1.BoundPort(), "GET / HTTP/1.0\r\n\r\n");
    ASSERT_EQ(page.size(), 26);
    EXPECT_EQ(page[18], "<li>" + platform::ComputerInfo().ComputerName() + "</li>");

    // The date uses the system locale's short format, so the check works whatever the format is.
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    ASSERT_TRUE(page[20].startsWith("<li>" + today + " ") && page[20].endsWith("</li>")) << page[20].toStdString();
    // mid skips "<li>", the date and one space, and chopped(5) drops "</li>". For a date of 8
    // characters, the time starts at index 13.
    const QString time = page[20].mid(4 + today.size() + 1).chopped(5);
    // The shown time must not carry a time-zone abbreviation.
    EXPECT_FALSE(time.contains(QDateTime::currentDateTime().timeZoneAbbreviation())) << time.toStdString();
    QTime shown = QTime::fromString(time, "HH:mm:ss");
    // The locale may show a 12-hour clock, so that format is tried when the 24-hour one does not
    // parse.
    if (!shown.isValid()) shown = QTime::fromString(time, "h:mm:ss AP");
    ASSERT_TRUE(shown.isValid()) << time.toStdString();
    // Allows 5 s between the server writing the time and this check.
    EXPECT_LE(std::abs(shown.secsTo(QTime::currentTime())), 5);

    EXPECT_TRUE(page[23].startsWith("<p><a href=\"https://")) << page[23].toStdString();
    EXPECT_TRUE(page[23].endsWith(" target=\"_blank\">ASCII control codes</a></p>"));
}

// A request left open must not hold up the disconnect. Afterwards, the server is inactive and its
// port is reset to 0, the waiting client is closed without an answer, and a new connection is
// refused.
TEST_F(OutputsTest, DisconnectClosesOpenRequestsAndThePortRefusesConnections) {
    Connect();
    const quint16 port = scale->IdTCPServer1.BoundPort();
    QTcpSocket waiting;
    waiting.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waiting.waitForConnected(3000));
    waiting.write("GET / HTTP/1.0\r\n");
    ASSERT_TRUE(waiting.waitForBytesWritten(1000));
    // The pump lets the server accept the connection and start reading, so the request is in
    // progress when the disconnect runs.
    PumpEvents(100ms);

    QElapsedTimer clock;
    clock.start();
    scale->PortDisconnect->Execute();
    EXPECT_LT(clock.elapsed(), 5000) << "the open request was not closed by the disconnect";
    EXPECT_FALSE(scale->IdTCPServer1.Active());
    // DefaultPort is reset, so a reconnect takes the port from the record again.
    EXPECT_EQ(scale->IdTCPServer1.DefaultPort(), 0);
    ASSERT_TRUE(WaitUntil([&] { return waiting.state() == QAbstractSocket::UnconnectedState; }, 3s));
    EXPECT_EQ(waiting.readAll(), QByteArray());

    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    // The port saved before the disconnect no longer listens.
    EXPECT_FALSE(late.waitForConnected(3000));
    EXPECT_EQ(late.error(), QAbstractSocket::ConnectionRefusedError);
}

struct OversizeCase {
    const char* name;
    QByteArray request;
    // Whether a page is expected; when false, the answer must be empty.
    bool answered;
};

void PrintTo(const OversizeCase& oversizeCase, std::ostream* out) {
    *out << oversizeCase.name;
}

class WeightPageRequestSizeTest : public OutputsTest, public ::testing::WithParamInterface<OversizeCase> {};

// A request line may hold 8 KiB, a request 64 KiB; a longer one is closed without an answer.
TEST_P(WeightPageRequestSizeTest, RequestsBeyondTheCapsGetNothing) {
    Connect();
    const QByteArray answer = Fetch(scale->IdTCPServer1.BoundPort(), GetParam().request);
    // The failure message shows only the first 100 bytes, since an answer may be large.
    EXPECT_EQ(answer.startsWith("HTTP/1.0 200 OK\r\n"), GetParam().answered) << answer.left(100).toStdString();
    if (!GetParam().answered) {
        EXPECT_EQ(answer, QByteArray());
    }
}

// "GET /" is 5 bytes, so 8192 bytes come before the first CRLF, and one more 'a' makes 8193. Each
// header line is 3 + 1019 + 2 = 1024 bytes. 63 of them plus the final CRLF total 64514, within
// 65536; 65 total 66562, beyond it.
INSTANTIATE_TEST_SUITE_P(
    Caps, WeightPageRequestSizeTest,
    ::testing::Values(
        OversizeCase{"LineOf8KiB", "GET /" + QByteArray(8 * 1024 - 5, 'a') + "\r\n\r\n", true},
        OversizeCase{"LineBeyond8KiB", "GET /" + QByteArray(8 * 1024 - 4, 'a') + "\r\n\r\n", false},
        OversizeCase{"RequestOf64KiB", ("X: " + QByteArray(1024 - 5, 'b') + "\r\n").repeated(63) + "\r\n", true},
        OversizeCase{"RequestBeyond64KiB", ("X: " + QByteArray(1024 - 5, 'b') + "\r\n").repeated(65) + "\r\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The request line is never followed by its empty line, so the server closes the connection after
// its time limit and sends nothing.
TEST_F(OutputsTest, RequestThatDoesNotEndWithinTenSecondsIsClosedWithoutAnAnswer) {
    Connect();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, scale->IdTCPServer1.BoundPort());
    ASSERT_TRUE(client.waitForConnected(3000));
    QElapsedTimer clock;
    clock.start();
    // The clock starts before the write, so the elapsed time covers the whole wait for the request
    // to end.
    client.write("GET / HTTP/1.0\r\n");
    ASSERT_TRUE(WaitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 30s));
    // 9000 rather than 10000 leaves room for timer slack.
    EXPECT_GE(clock.elapsed(), 9000);
    EXPECT_EQ(client.readAll(), QByteArray());
}

// A loopback connection that has sent the given bytes; -1 when it could not connect.
int ConnectSending(quint16 port, const QByteArray& bytes) {
    // ConnectPlain returns a raw descriptor, or a negative value on failure.
    const int client = ConnectPlain(port);
    if (client < 0) return -1;
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. A partial send counts as failure and
    // its descriptor is closed. Empty bytes make send return 0, which equals the size, so silent
    // connections succeed.
    if (::send(client, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size())
        return client;
    ::close(client);
    return -1;
}

// The page served while many other connections are open: they need descriptors beside the server's sockets and
// wait sets, which the soft limit may not allow.
class CrowdedPageTest : public OutputsTest {
protected:
    // Needs four descriptors per allowed connection; a cap of 100 would need 400. The test is
    // skipped when the hard limit is finite and lower. Otherwise only the soft limit is raised,
    // and only when it is below that.
    void SetUp() override {
        OutputsTest::SetUp();
        const rlim_t needed = 4 * static_cast<rlim_t>(limits.maxConnections);
        rlimit files{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
        if (files.rlim_max != RLIM_INFINITY && files.rlim_max < needed) {
            GTEST_SKIP() << "the hard limit on open files is below " << needed;
        }
        if (files.rlim_cur < needed) {
            files.rlim_cur = needed;
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
        }
    }
    void TearDown() override {
        // These raw descriptors belong to no Qt object, so they are closed here.
        for (const int client : crowd) ::close(client);
        OutputsTest::TearDown();
    }
    // Each descriptor is stored before it is checked, so TearDown closes every one opened before a
    // failure; the index appears in the message.
    void Crowd(int count, const QByteArray& bytes) {
        for (int i = 0; i < count; ++i) {
            crowd.push_back(ConnectSending(scale->IdTCPServer1.BoundPort(), bytes));
            ASSERT_GE(crowd.back(), 0) << i;
        }
    }
    // Reads until the server closes, for at most 10 s. The WaitUntil result is ignored because
    // callers check the page's start and end.
    QByteArray FetchWhole() {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, scale->IdTCPServer1.BoundPort());
        if (!client.waitForConnected(3000)) return {};
        client.write("GET / HTTP/1.0\r\n\r\n");
        QByteArray page;
        WaitUntil(
            [&] {
                page += client.readAll();
                return client.state() == QAbstractSocket::UnconnectedState;
            },
            10s);
        return page + client.readAll();
    }

    // Read for maxConnections and stallGraceTime, so the tests follow the server's own caps.
    const platform::TcpServerLimits limits;
    std::vector<int> crowd;
};

// A crowd of unfinished requests at the cap does not hold a whole request back: it gets the page at once. A
// connection that has held its place without finishing its request for the grace time gives it up to a newcomer,
// and that one alone is closed.
TEST_F(CrowdedPageTest, WholeRequestBesideACrowdAtTheCapGetsThePageAndOnlyAStalledOneGivesWay) {
    Connect();
    // Exactly at the cap, each connection holding an unfinished request line.
    Crowd(limits.maxConnections, "GET / HTTP/1.0\r\n");
    const QByteArray page = FetchWhole();
    EXPECT_TRUE(page.startsWith("HTTP/1.0 200 OK\r\n"));
    EXPECT_TRUE(page.endsWith("</html>\r\n"));
    // Nothing was rejected, so the whole request was served without pushing anyone out.
    EXPECT_EQ(scale->IdTCPServer1.RejectedConnections(), 0);

    std::vector<pollfd> waiting;
    // A closed connection makes its socket readable with end of stream, so POLLIN marks each crowd
    // member the server drops.
    for (const int client : crowd) waiting.push_back({client, POLLIN, 0});
    // Past the grace time of every one of the crowd.
    PumpEvents(limits.stallGraceTime + 200ms);
    // The newcomer arrives after every crowd member has passed its grace time.
    Crowd(1, "GET / HTTP/1.0\r\n");
    // With a timeout of 0, poll returns at once with the number of ready descriptors.
    ASSERT_TRUE(WaitUntil([&] { return ::poll(waiting.data(), waiting.size(), 0) > 0; }, 10s));
    // Gives the server time for any further closes, so an extra one would show up in the count
    // below.
    PumpEvents(300ms);
    EXPECT_EQ(::poll(waiting.data(), waiting.size(), 0), 1) << "connections closed besides the one stalled longest";
    EXPECT_EQ(scale->IdTCPServer1.RejectedConnections(), 1);
}

// Clients that connect and say nothing, more of them than the cap, are never handed to the page at all.
TEST_F(CrowdedPageTest, SilentConnectionsBeyondTheCapLeaveThePageToOthers) {
    Connect();
    // Fifty more than the cap, with no bytes sent.
    Crowd(limits.maxConnections + 50, "");
    const QByteArray page = FetchWhole();
    EXPECT_TRUE(page.startsWith("HTTP/1.0 200 OK\r\n"));
    EXPECT_TRUE(page.endsWith("</html>\r\n"));
    EXPECT_EQ(scale->IdTCPServer1.RejectedConnections(), 0);
}

// While the record is being edited, the client's host and port follow its fields and are restored
// by Cancel. Active stays false throughout, because only a connect switches it.
TEST_F(OutputsTest, UdpClientFollowsTheRecordButIsSwitchedOnlyAtConnect) {
    ScaleDatabase().Update("scale_udp_client", scaleName, {{"ip_address", "10.1.2.3"}, {"port", 4000}, {"enabled", 1}});
    // Data sources are enabled without connecting, so the client is configured but not started.
    MakeModule().EnableDataSources();
    EXPECT_EQ(scale->UDPClient1.Host(), "10.1.2.3");
    EXPECT_EQ(scale->UDPClient1.Port(), 4000);
    EXPECT_FALSE(scale->UDPClient1.Active());

    platform::Query& udpClient = scale->GetScaleSettings()->QueryScaleUDPClient;
    udpClient.Edit();
    udpClient.FieldByName("ip_address").SetAsString("127.0.0.1");
    udpClient.FieldByName("port").SetAsInteger(4001);
    // These values follow the unposted edit at once.
    EXPECT_EQ(scale->UDPClient1.Host(), "127.0.0.1");
    EXPECT_EQ(scale->UDPClient1.Port(), 4001);
    udpClient.Cancel();
    EXPECT_EQ(scale->UDPClient1.Host(), "10.1.2.3");
    EXPECT_EQ(scale->UDPClient1.Port(), 4000);
    EXPECT_FALSE(scale->UDPClient1.Active());
}

// Changing the display's port name while connected closes the display and takes the new port
// number. The scale's own port stays open.
TEST_F(OutputsTest, RemoteDisplayPortNameChangeClosesTheOpenDisplay) {
    SerialIndicator display(6, "com6");
    ScaleDatabase().Update("scale_remote_display_port", scaleName, {{"port_name", "COM6"}});
    ConnectSerialScale();
    ASSERT_TRUE(scale->PortRemoteDisplay.IsOpen());
    platform::Query& record = scale->GetScaleSettings()->QueryScaleRemoteDisplayPort;
    record.Edit();
    record.FieldByName("port_name").SetAsString("COM7");
    EXPECT_FALSE(scale->PortRemoteDisplay.IsOpen());
    EXPECT_EQ(scale->PortRemoteDisplay.ComNumber(), 7);
    EXPECT_TRUE(scale->ApdWinsockPort1.IsOpen());
}

// device_layer 1 makes the display connect out to this listening server, and it receives the
// weight texts with no separator.
TEST_F(OutputsTest, RemoteDisplayOverTcpGetsTheWeightText) {
    QTcpServer displayServer;
    ASSERT_TRUE(displayServer.listen(QHostAddress::LocalHost, 0));
    ScaleDatabase().Update("scale_remote_display_port", scaleName,
                           {{"device_layer", 1},
                            {"port_name", "COM1"},
                            {"ip_address", "127.0.0.1"},
                            {"tcp_port", QString::number(displayServer.serverPort())},
                            {"mode", 0},
                            {"send_raw_string", 0}});
    ConnectSerialScale();
    ASSERT_TRUE(WaitUntil([&] { return displayServer.hasPendingConnections(); }));
    // The unique_ptr takes ownership of the accepted socket.
    std::unique_ptr<QTcpSocket> display(displayServer.nextPendingConnection());
    // The packets are sent only once the display link is up, so both weight texts are sent over
    // it.
    ASSERT_TRUE(WaitUntil([&] { return scale->PortRemoteDisplay.IsConnected(); }));
    SendAndWait("\x02  1250 kg\r\n");
    SendAndWait("\x02-  40 kg\r\n");
    QByteArray received;
    // Reads accumulate across polls. The exact comparison fails on missing or extra bytes.
    EXPECT_TRUE(WaitUntil([&] {
        received += display->readAll();
        return received == "1250-40";
    })) << received.toStdString();
}

// The conversation is named after the scale and the item is "ScaleWeight". Both names outlast a
// disconnect.
TEST_F(OutputsTest, DdeItemIsNamedUnderTheProgramsServiceAndKeepsItsNamesAfterDisconnect) {
    Connect();
    EXPECT_EQ(platform::DdeServerConv::ServiceName(), "kestrelon_scale_device_tests");
    EXPECT_EQ(scale->DdeServerConv1->Name(), scaleName);
    EXPECT_EQ(scale->DdeServerItem1->Name(), "ScaleWeight");
    // No packet has arrived, so the item's text is empty.
    EXPECT_EQ(scale->DdeServerItem1->Text(), "");
    scale->PortDisconnect->Execute();
    EXPECT_EQ(scale->DdeServerConv1->Name(), scaleName);
    EXPECT_EQ(scale->DdeServerItem1->Name(), "ScaleWeight");
}

}  // namespace
}  // namespace kestrelon::test
