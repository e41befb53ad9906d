// What the module hands on besides the screen: raw packets over UDP, the remote display port, and the HTTP
// weight page.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

#include "ScaleDeviceTestSupport.h"

namespace kestrelon::test {
namespace {

class OutputsTest : public ScaleModuleTest {
protected:
    // A serial scale on COM5 whose packets the test writes as the indicator.
    void ConnectSerialScale() {
        indicator = std::make_unique<SerialIndicator>(5, "com5");
        SetPort({{"port_name", "COM5"}});
        Connect(&gauge, &log);
        ASSERT_TRUE(scale->IsConnected());
    }

    void SendAndWait(const QByteArray& packet) {
        const int before = log.ItemCount();
        indicator->Write(packet);
        ASSERT_TRUE(WaitUntil([&] { return log.ItemCount() == before + 1; }));
    }

    std::unique_ptr<SerialIndicator> indicator;
};

TEST_F(OutputsTest, UdpClientGetsEveryRawPacketOnlyWhileEnabled) {
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    ScaleDatabase().Update("scale_udp_client", scaleName,
                           {{"ip_address", "127.0.0.1"}, {"port", receiver.localPort()}, {"enabled", 1}});
    ConnectSerialScale();
    SendAndWait("\x02  1250 kg\r\n");
    SendAndWait("\n");
    QList<QByteArray> datagrams;
    ASSERT_TRUE(WaitUntil([&] {
        while (receiver.hasPendingDatagrams()) datagrams << receiver.receiveDatagram().data();
        return datagrams.size() == 2;
    }));
    EXPECT_EQ(datagrams, (QList<QByteArray>{"\x02  1250 kg\r\n", "\n"}));

    scale->PortDisconnect->Execute();
    EXPECT_FALSE(scale->UDPClient1.Active());
    platform::Query& udpClient = scale->GetScaleSettings()->QueryScaleUDPClient;
    udpClient.Edit();
    udpClient.FieldByName("enabled").SetAsInteger(0);
    udpClient.Post();
    scale->PortConnect->Execute();
    SendAndWait("\x02  1300 kg\r\n");
    PumpEvents(200ms);
    EXPECT_FALSE(receiver.hasPendingDatagrams());
}

TEST_F(OutputsTest, FailedDatagramDoesNotStopTheWeighing) {
    ScaleDatabase().Update("scale_udp_client", scaleName,
                           {{"ip_address", "no-such-host.invalid"}, {"port", 9}, {"enabled", 1}});
    ConnectSerialScale();
    ASSERT_TRUE(scale->UDPClient1.Active());
    SendAndWait("\x02  1250 kg\r\n");
    EXPECT_EQ(scale->WeightText, "1250");
}

struct RemoteDisplayCase {
    int sendRawString;
    QByteArray expected;
};

void PrintTo(const RemoteDisplayCase& displayCase, std::ostream* out) {
    *out << "send_raw_string " << displayCase.sendRawString;
}

class RemoteDisplayTest : public OutputsTest, public ::testing::WithParamInterface<RemoteDisplayCase> {};

// Packets: one with a weight, one that does not frame, one that frames without a digit, one negative.
TEST_P(RemoteDisplayTest, ReceivesRawPacketsOrTheWeightTextOfFramedOnes) {
    SerialIndicator display(6, "com6");
    ScaleDatabase().Update("scale_remote_display_port", scaleName,
                           {{"port_name", "COM6"}, {"send_raw_string", GetParam().sendRawString}});
    ConnectSerialScale();
    ASSERT_TRUE(scale->PortRemoteDisplay.IsOpen());
    for (const QByteArray& packet : {QByteArray("\x02  1250 kg\r\n"), QByteArray("\n"), QByteArray("\x02 ERR\r\n"),
                                     QByteArray("\x02-  40 kg\r\n")})
        SendAndWait(packet);
    ASSERT_TRUE(WaitUntil([&] { return display.Received().size() >= GetParam().expected.size(); }));
    PumpEvents(100ms);
    EXPECT_EQ(display.Received(), GetParam().expected);

    scale->PortDisconnect->Execute();
    EXPECT_FALSE(scale->PortRemoteDisplay.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(SendRawString, RemoteDisplayTest,
                         ::testing::Values(RemoteDisplayCase{0, "1250-40"},
                                           RemoteDisplayCase{1, "\x02  1250 kg\r\n\n\x02 ERR\r\n\x02-  40 kg\r\n"}),
                         [](const auto& info) { return info.param.sendRawString ? "RawPackets" : "WeightText"; });

TEST_F(OutputsTest, TcpScaleNeverOpensItsRemoteDisplay) {
    SerialIndicator display(6, "com6");
    TcpIndicator tcp;
    ScaleDatabase().Update("scale_remote_display_port", scaleName, {{"port_name", "COM6"}});
    SetPort({{"device_layer", 1}, {"ip_address", "127.0.0.1"}, {"tcp_port", QString::number(tcp.Port())}});
    Connect();
    EXPECT_FALSE(scale->PortRemoteDisplay.IsOpen());
    EXPECT_EQ(scale->PortRemoteDisplay.ComNumber(), 6);
}

TEST_F(OutputsTest, RemoteDisplayLayerChangeClearsItsLinkColumnsOnly) {
    ScaleDatabase().Update("scale_remote_display_port", scaleName,
                           {{"port_name", "COM6"}, {"ip_address", "10.0.0.9"}, {"tcp_port", "4001"}});
    SetPort({{"port_name", "COM5"}});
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
QStringList FetchPage(quint16 port, const QByteArray& request) {
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    if (!client.waitForConnected(3000)) return {"not connected"};
    client.write(request);
    QByteArray answer;
    while (client.state() == QAbstractSocket::ConnectedState && client.waitForReadyRead(3000))
        answer += client.readAll();
    answer += client.readAll();
    QStringList lines = QString::fromUtf8(answer).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

TEST_F(OutputsTest, WeightPageShowsTheSnapshotEscaped) {
    ScaleDatabase().Update("scale_server", scaleName, {{"port", 0}, {"update_interval", 1000}});
    ConnectSerialScale();
    SendAndWait("\x02<b>  -1250 kg\r\n");
    const THttpSnapshot snapshot = scale->GetHttpSnapshot();
    ASSERT_EQ(snapshot.WeightText, "-1250");

    const QStringList page = FetchPage(scale->IdTCPServer1.BoundPort(), "GET /anything HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_EQ(page.size(), 26) << page.join("\n").toStdString();
    EXPECT_EQ(page[0], "HTTP/1.0 200 OK");
    EXPECT_EQ(page[1], "");
    EXPECT_EQ(page[4], "<title>" + scaleName + "</title>");
    EXPECT_EQ(page[13], "<body onload=\"JavaScript:timedRefresh(1000);\">");
    EXPECT_EQ(page[14], "<p style=\"font-size:x-large;font-weight:bold;\">-1250</p>");
    EXPECT_EQ(page[15], "<p>^B'&lt;b&gt;  -1250 kg'^M^J</p>");
    EXPECT_EQ(page[17], "<li>" + scaleName + "</li>");
    EXPECT_EQ(page[19], "<li>" + snapshot.ServerAddress + "</li>");
    EXPECT_TRUE(snapshot.ServerAddress.endsWith(":0"));
    EXPECT_EQ(page[21], "<li>Update interval (ms):&nbsp;1000</li>");
    EXPECT_EQ(page[25], "</html>");
}

TEST_F(OutputsTest, WeightPageWithoutWeightShowsNonBreakingSpaces) {
    Connect();
    const QStringList page = FetchPage(scale->IdTCPServer1.BoundPort(), "\r\n");
    ASSERT_EQ(page.size(), 26);
    EXPECT_EQ(page[14], "<p style=\"font-size:x-large;font-weight:bold;\">&nbsp;</p>");
    EXPECT_EQ(page[15], "<p>&nbsp;</p>");
}

TEST_F(OutputsTest, ClientLeavingBeforeTheEndOfItsRequestGetsNothing) {
    Connect();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, scale->IdTCPServer1.BoundPort());
    ASSERT_TRUE(client.waitForConnected(3000));
    client.write("GET / HTTP/1.0\r\n");
    ASSERT_TRUE(client.waitForBytesWritten(1000));
    ::shutdown(static_cast<int>(client.socketDescriptor()), SHUT_WR);
    QByteArray answer;
    while (client.state() == QAbstractSocket::ConnectedState && client.waitForReadyRead(3000))
        answer += client.readAll();
    EXPECT_EQ(answer, QByteArray());
    const QStringList page = FetchPage(scale->IdTCPServer1.BoundPort(), "\r\n");
    EXPECT_EQ(page.size(), 26);
}

}  // namespace
}  // namespace kestrelon::test
