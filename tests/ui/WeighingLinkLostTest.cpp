// The weighing screen when the indicator goes away and comes back: no stale weight is recorded, and the
// ticket printed on a real CUPS queue holds only the axles that were weighed live.
#include <gtest/gtest.h>

#include <QPrinter>
#include <QProcess>
#include <optional>

#include "scale/device/ScaleDeviceTestSupport.h"
#include "support/QStringPrinter.h"
#include "tests/ui/PrivateCups.h"
#include "tests/ui/TicketPrinterTestSupport.h"
#include "ui/FvFrameLayoutMain.h"

namespace kestrelon::test {
namespace {

// Upper bound for every wait in the test: starting and killing a simulator, a weight reaching the
// screen, and the gauges blanking.
constexpr auto kLimit = std::chrono::seconds(30);

// The only queue added to the test's own scheduler; the ticket printer is pointed at it before
// each test runs.
constexpr auto kQueue = "KestrelonTicket";

// Members are destroyed in reverse order: the screen first (by TearDown), then the server, the
// ticket printer, the device and the scheduler.
class WeighingLinkLostTest : public ScaleModuleTest {
protected:
    // The scheduler must be running and the device listening before a queue can print on the
    // device's URI. The server is set before PrintOnQueue so that Qt looks the queue up on this
    // scheduler, and the assert stops the test if Qt does not list it.
    void SetUp() override {
        ScaleModuleTest::SetUp();
        ASSERT_EQ(cups.Start(), "");
        ASSERT_EQ(device.Listen(), "");
        ASSERT_EQ(cups.AddQueue(kQueue, device.Uri()), "");
        server.emplace(cups.Server());
        ticketPrinter.PrintOnQueue(kQueue);
        ASSERT_EQ(ticketPrinter.Printer().printerName(), kQueue) << "Qt does not see the test's queue";
    }

    // The screen and its scale connection go before the base fixture's own teardown.
    void TearDown() override {
        screen.reset();
        ScaleModuleTest::TearDown();
    }

    // Gauge texts as shown; an empty text means the gauge is blanked.
    QString AxleWeight() const { return screen->dxGaugeControlAxleWeightDigitalScale->Value(); }
    QString ScaleWeight() const { return screen->dxGaugeControlScaleWeightDigitalScale->Value(); }

    PrivateCups cups;
    SocketDevice device;
    // Put back after the server, so that a printer of the system's scheduler is found again.
    ScopedTicketPrinter ticketPrinter;
    std::optional<ScopedCupsServer> server;
    std::unique_ptr<TFrameLayoutMain> screen;
};

TEST_F(WeighingLinkLostTest, LostIndicatorRecordsNothingAndTheTicketHoldsOnlyLiveAxles) {
    // Packet options shared by both simulators: the byte 0x02, the weight right-aligned in 6
    // characters ("  5000"), " kg" and CR LF, every 50 ms.
    const QStringList packet{"--start", "\\x02", "--width", "6",          "--suffix",
                             " kg",     "--end", "\\r\\n",  "--interval", "50"};
    QProcess simulator;
    // The returned port is reused for the second simulator, so the screen's unchanged port
    // settings reach it.
    const quint16 port = StartIndicatorServer(simulator, QStringList{"--weights", "5000"} + packet);
    SetPort({{"device_layer", 1},
             {"ip_address", "127.0.0.1"},
             {"tcp_port", QString::number(port)},
             {"mode", 0},
             {"time_out", 1000}});
    SetPacket({{"start_string", "^B"}, {"end_string", "^J"}, {"length", 0}});
    screen = std::make_unique<TFrameLayoutMain>(nullptr);
    TFrameLayoutMain& main = *screen;
    // Pressed before ConnectScale, this must record nothing.
    main.ActionAxle->Execute();
    EXPECT_EQ(main.cxListBoxAxleWeights->count(), 0) << "nothing before the scale is connected";
    main.ConnectScale();
    ASSERT_TRUE(WaitUntil([&] { return AxleWeight() == "5000"; }, kLimit)) << AxleWeight().toStdString();
    // Records 5000 as axle 1.
    main.ActionAxle->Execute();

    simulator.kill();
    simulator.waitForFinished(30000);
    // Measures from the moment the simulator is gone, for the 1500 ms wait below.
    QElapsedTimer lost;
    lost.start();
    ASSERT_TRUE(WaitUntil([&] { return ScaleWeight().isEmpty() && AxleWeight().isEmpty(); }, kLimit))
        << "Scale Weight '" << ScaleWeight().toStdString() << "', Axle Weight '" << AxleWeight().toStdString() << "'";
    // Past the silence time-out as well, so its own blanking has come and gone.
    ASSERT_TRUE(WaitUntil([&] { return lost.elapsed() > 1500; }, kLimit));
    EXPECT_TRUE(AxleWeight().isEmpty());
    // With the gauge blank, pressing Axle must leave the list at one entry.
    main.ActionAxle->Execute();
    EXPECT_EQ(main.cxListBoxAxleWeights->count(), 1) << "the stale 5000 is not recorded again";

    QProcess again;
    // Listens on the same port, so the test relies on the screen's scale reconnecting on its own.
    StartIndicatorServer(again, QStringList{"--tcp-server", QString::number(port), "--weights", "7000"} + packet);
    ASSERT_TRUE(WaitUntil([&] { return AxleWeight() == "7000"; }, kLimit)) << AxleWeight().toStdString();
    EXPECT_EQ(ScaleWeight(), "7000");
    // Records 7000 as axle 2, then prints the ticket with both axles.
    main.ActionAxle->Execute();
    main.ActionPrint->Execute();
    main.DisconnectScale();
    again.kill();
    again.waitForFinished(30000);

    ASSERT_TRUE(device.WaitForJob()) << "the queue's device received no job";
    // pdftotext reads a file, so the received bytes are written out first.
    const QString ticketPdf = TestHome() + "/received.pdf";
    QFile file(ticketPdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(device.Received());
    file.close();
    ASSERT_TRUE(device.Received().startsWith("%PDF")) << "the raw queue passes the document through";
    const QString printed = ToolOutput("pdftotext", {"-layout", ticketPdf, "-"});
    ASSERT_FALSE(printed.isEmpty());
    QStringList weightLines;
    // Only the Axle and Total lines are kept, with runs of blanks collapsed; the total is 5000 +
    // 7000 = 12000.
    for (const QString& line : printed.split('\n')) {
        const QString simple = line.simplified();
        if (simple.startsWith("Axle") || simple.startsWith("Total")) weightLines << simple;
    }
    EXPECT_EQ(weightLines, (QStringList{"Axle 1 5000 kg", "Axle 2 7000 kg", "Total 12000 kg"}));
}

}  // namespace
}  // namespace kestrelon::test
