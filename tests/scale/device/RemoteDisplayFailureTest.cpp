// A remote display that fails is reported once, until a write to it succeeds again, and the weighing goes on.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "ScaleDeviceTestSupport.h"
#include "platform/core/DialogService.h"

namespace kestrelon::test {
namespace {

class RemoteDisplayFailureTest : public ScaleModuleTest {
protected:
    // The module reads weights from the indicator's pty, linked as COM5.
    void SetUp() override {
        ScaleModuleTest::SetUp();
        indicator = std::make_unique<SerialIndicator>(5, "com5");
        SetPort({{"port_name", "COM5"}});
    }

    void SetDisplay(const Columns& columns) { ScaleDatabase().Update("scale_remote_display_port", scaleName, columns); }

    // The indicator sends one packet with this weight; returns once the module has handled it.
    void Weigh(int weight) {
        // The log gains one item per handled packet, so exactly one more item marks this packet as
        // handled.
        const int before = log.ItemCount();
        indicator->Write("\x02  " + QByteArray::number(weight) + " kg\r\n");
        ASSERT_TRUE(WaitUntil([&] { return log.ItemCount() == before + 1; }));
        EXPECT_EQ(scale->WeightText, QString::number(weight));
    }

    // Several packets a second, as an indicator sends them, with time for the failures to be reported.
    void WeighALot(int first) {
        // Six packets, from first to first + 5, with 150 ms after each.
        for (int weight = first; weight < first + 6; ++weight) {
            Weigh(weight);
            PumpEvents(150ms);
        }
    }

    // Counts every dialog shown and fails on any whose text is not the display failure report.
    int Reports() const {
        int reports = 0;
        for (const platform::DialogRequest& dialog : answerer.Dialogs()) {
            EXPECT_TRUE(dialog.Text.startsWith("The remote display port failed: ")) << dialog.Text.toStdString();
            ++reports;
        }
        return reports;
    }

    platform::ScopedDialogAnswerer answerer;
    std::unique_ptr<SerialIndicator> indicator;
};

TEST_F(RemoteDisplayFailureTest, DisplayPtyWhoseOtherEndClosedIsReportedOnceWhileTheWeighingGoesOn) {
    auto display = std::make_unique<SerialIndicator>(6, "com6");
    SetDisplay({{"port_name", "COM6"}, {"send_raw_string", 0}});
    Connect(&gauge, &log);
    ASSERT_TRUE(scale->PortRemoteDisplay.IsOpen());
    Weigh(1250);
    ASSERT_TRUE(WaitUntil([&] { return display->Received() == "1250"; }));

    // Destroying the display's end removes the far side of its pty, so later writes to COM6 fail.
    display.reset();
    WeighALot(100);
    EXPECT_EQ(Reports(), 1);
    EXPECT_EQ(answerer.Dialogs().front().Text, "The remote display port failed: Serial port COM6 went away.");
    // The last weight, 105, reaching the snapshot shows that the failure did not stop the
    // weighing.
    EXPECT_EQ(scale->GetHttpSnapshot().WeightText, "105");
}

TEST_F(RemoteDisplayFailureTest, DisplayThatWorkedAgainIsReportedAgainWhenItFailsAgain) {
    auto display = std::make_unique<SerialIndicator>(6, "com6");
    // With send_raw_string 1 the display receives the whole packet; with 0 it received only
    // "1250".
    SetDisplay({{"port_name", "COM6"}, {"send_raw_string", 1}});
    Connect(&gauge, &log);
    Weigh(1);
    display.reset();
    WeighALot(10);
    ASSERT_EQ(Reports(), 1);

    display = std::make_unique<SerialIndicator>(6, "com6");
    // Reconnecting reopens the display port on the new pty.
    scale->PortDisconnect->Execute();
    scale->PortConnect->Execute();
    ASSERT_TRUE(scale->PortRemoteDisplay.IsOpen());
    WeighALot(20);
    EXPECT_TRUE(WaitUntil([&] { return display->Received().endsWith("\x02  25 kg\r\n"); }));
    // Successful writes add no report.
    EXPECT_EQ(Reports(), 1);

    display.reset();
    WeighALot(30);
    // Because writes succeeded in between, the new failure is reported again.
    EXPECT_EQ(Reports(), 2);
}

TEST_F(RemoteDisplayFailureTest, TcpDisplayWhosePeerWentAwayIsReportedOnce) {
    QTcpServer displayServer;
    ASSERT_TRUE(displayServer.listen(QHostAddress::LocalHost, 0));
    SetDisplay({{"device_layer", 1},
                {"port_name", "COM1"},
                {"ip_address", "127.0.0.1"},
                {"tcp_port", QString::number(displayServer.serverPort())},
                {"mode", 0},
                {"send_raw_string", 0}});
    Connect(&gauge, &log);
    ASSERT_TRUE(WaitUntil([&] { return displayServer.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> peer(displayServer.nextPendingConnection());
    ASSERT_TRUE(WaitUntil([&] { return scale->PortRemoteDisplay.IsConnected(); }));
    Weigh(1250);
    ASSERT_TRUE(WaitUntil([&] { return peer->readAll() == "1250"; }));

    // Closing the accepted socket makes the module's later writes fail.
    peer->close();
    WeighALot(100);
    EXPECT_EQ(Reports(), 1);
}

// The connect sequence passes over a remote display that cannot be opened, as it always did.
TEST_F(RemoteDisplayFailureTest, TcpDisplayThatIsNotThereAtConnectIsNotReported) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    // The port was just in use and is now closed, so nothing listens on it when the module
    // connects.
    closed.close();
    SetDisplay({{"device_layer", 1}, {"port_name", "COM1"}, {"ip_address", "127.0.0.1"}, {"tcp_port", port}});
    Connect(&gauge, &log);
    WeighALot(100);
    EXPECT_FALSE(scale->PortRemoteDisplay.IsOpen());
    EXPECT_EQ(Reports(), 0);
}

}  // namespace
}  // namespace kestrelon::test
