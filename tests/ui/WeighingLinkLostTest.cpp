// The weighing screen when the indicator goes away and comes back: no stale weight is recorded, and the
// ticket printed on a real CUPS queue holds only the axles that were weighed live.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <optional>

#include "scale/device/ScaleDeviceTestSupport.h"
#include "tests/ui/TicketPrinterTestSupport.h"
#include "ui/FvFrameLayoutMain.h"

namespace kestrelon::test {
namespace {

constexpr auto kLimit = std::chrono::seconds(30);

// A CUPS scheduler of the test's own (its own folders and socket, nothing of the system's) with one raw
// queue whose device is a socket on 127.0.0.1 that the test reads.
class PrivateCups {
public:
    static constexpr auto kQueue = "KestrelonTicket";

    // Empty when it is running with the queue; otherwise why not.
    QString Start() {
        const QString cupsd = QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/usr/local/sbin"});
        if (cupsd.isEmpty()) return "cupsd is not installed (scripts/install-deps installs cups)";
        if (!folder_.isValid()) return "no temporary folder";
        const QString root = folder_.path();
        for (const char* sub : {"spool", "cache", "state", "tmp", "log"}) QDir(root).mkpath(sub);
        socket_ = root + "/cups.sock";
        WriteFile(root + "/cupsd.conf", "Listen " + socket_ +
                                            "\nLogLevel warn\n<Location />\n  Order allow,deny\n  Allow all\n"
                                            "</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n"
                                            "</Location>\n");
        WriteFile(root + "/cups-files.conf", "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nCacheDir " +
                                                 root + "/cache\nStateDir " + root + "/state\nTempDir " + root +
                                                 "/tmp\nErrorLog " + root + "/log/error_log\nAccessLog " + root +
                                                 "/log/access_log\nPageLog " + root +
                                                 "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
        scheduler_.setProcessChannelMode(QProcess::MergedChannels);
        scheduler_.start(cupsd, {"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
        if (!scheduler_.waitForStarted(30000)) return "cupsd did not start";
        const bool running = WaitUntil(
            [&] { return scheduler_.state() == QProcess::Running && Run("lpstat", {"-r"}).contains("is running"); },
            kLimit);
        if (!running) return "cupsd is not answering: " + QString::fromLocal8Bit(scheduler_.readAll());
        if (!device_.listen(QHostAddress::LocalHost, 0)) return "cannot listen for the queue's device";
        QObject::connect(&device_, &QTcpServer::newConnection, [this] {
            QTcpSocket* job = device_.nextPendingConnection();
            QObject::connect(job, &QTcpSocket::readyRead, [this, job] { received_ += job->readAll(); });
            QObject::connect(job, &QTcpSocket::disconnected, [this, job] {
                received_ += job->readAll();
                ++jobsReceived_;
            });
        });
        const QString added =
            Run("lpadmin", {"-p", kQueue, "-E", "-v", "socket://127.0.0.1:" + QString::number(device_.serverPort())});
        if (!Run("lpstat", {"-p", kQueue}).contains(kQueue)) return "lpadmin did not add the queue: " + added;
        return {};
    }

    ~PrivateCups() {
        if (scheduler_.state() == QProcess::NotRunning) return;
        scheduler_.terminate();
        if (!scheduler_.waitForFinished(10000)) scheduler_.kill();
        scheduler_.waitForFinished(5000);
    }

    QString Server() const { return socket_; }
    bool WaitForJob() {
        return WaitUntil([&] { return jobsReceived_ > 0; }, std::chrono::seconds(60));
    }
    QByteArray Received() const { return received_; }

private:
    static void WriteFile(const QString& path, const QString& text) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
    }

    QString Run(const QString& program, const QStringList& arguments) const {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("CUPS_SERVER", socket_);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(30000)) return {};
        return QString::fromLocal8Bit(process.readAll());
    }

    QTemporaryDir folder_{"/tmp/kestrelon-cups-XXXXXX"};
    QString socket_;
    QProcess scheduler_;
    QTcpServer device_;
    QByteArray received_;
    int jobsReceived_ = 0;
};

// This process's CUPS client asks the scheduler at the socket, then the one it asked before. The client
// reads CUPS_SERVER once, at its first request, so the variable alone would not reach a process whose
// earlier tests already asked the system's scheduler.
class ScopedCupsServer {
public:
    explicit ScopedCupsServer(const QString& socket) : saved_(qEnvironmentVariable("CUPS_SERVER")) {
        hadVariable_ = qEnvironmentVariableIsSet("CUPS_SERVER");
        qputenv("CUPS_SERVER", socket.toLocal8Bit());
        cupsSetServer(socket.toLocal8Bit().constData());
    }

    ~ScopedCupsServer() {
        if (hadVariable_)
            qputenv("CUPS_SERVER", saved_.toLocal8Bit());
        else
            qunsetenv("CUPS_SERVER");
        // Back to the default: the next request reads the variable again.
        cupsSetServer(nullptr);
    }

    ScopedCupsServer(const ScopedCupsServer&) = delete;
    ScopedCupsServer& operator=(const ScopedCupsServer&) = delete;

private:
    QString saved_;
    bool hadVariable_ = false;
};

class WeighingLinkLostTest : public ScaleModuleTest {
protected:
    void SetUp() override {
        ScaleModuleTest::SetUp();
        if (const QString why = cups.Start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
        server.emplace(cups.Server());
        ticketPrinter.PrintOnQueue(PrivateCups::kQueue);
        ASSERT_EQ(ticketPrinter.Printer().printerName(), PrivateCups::kQueue) << "Qt does not see the test's queue";
    }

    void TearDown() override {
        screen.reset();
        ScaleModuleTest::TearDown();
    }

    QString AxleWeight() const { return screen->dxGaugeControlAxleWeightDigitalScale->Value(); }
    QString ScaleWeight() const { return screen->dxGaugeControlScaleWeightDigitalScale->Value(); }

    PrivateCups cups;
    // Put back after the server, so that a printer of the system's scheduler is found again.
    ScopedTicketPrinter ticketPrinter;
    std::optional<ScopedCupsServer> server;
    std::unique_ptr<TFrameLayoutMain> screen;
};

TEST_F(WeighingLinkLostTest, LostIndicatorRecordsNothingAndTheTicketHoldsOnlyLiveAxles) {
    const QStringList packet{"--start", "\\x02", "--width", "6",          "--suffix",
                             " kg",     "--end", "\\r\\n",  "--interval", "50"};
    QProcess simulator;
    const quint16 port = StartIndicatorServer(simulator, QStringList{"--weights", "5000"} + packet);
    SetPort({{"device_layer", 1},
             {"ip_address", "127.0.0.1"},
             {"tcp_port", QString::number(port)},
             {"mode", 0},
             {"time_out", 1000}});
    SetPacket({{"start_string", "^B"}, {"end_string", "^J"}, {"length", 0}});
    screen = std::make_unique<TFrameLayoutMain>(nullptr);
    TFrameLayoutMain& main = *screen;
    main.ActionAxle->Execute();
    EXPECT_EQ(main.cxListBoxAxleWeights->count(), 0) << "nothing before the scale is connected";
    main.ConnectScale();
    ASSERT_TRUE(WaitUntil([&] { return AxleWeight() == "5000"; }, kLimit)) << AxleWeight().toStdString();
    main.ActionAxle->Execute();

    simulator.kill();
    simulator.waitForFinished(30000);
    QElapsedTimer lost;
    lost.start();
    ASSERT_TRUE(WaitUntil([&] { return ScaleWeight().isEmpty() && AxleWeight().isEmpty(); }, kLimit))
        << "Scale Weight '" << ScaleWeight().toStdString() << "', Axle Weight '" << AxleWeight().toStdString() << "'";
    // Past the silence time-out as well, so its own blanking has come and gone.
    ASSERT_TRUE(WaitUntil([&] { return lost.elapsed() > 1500; }, kLimit));
    EXPECT_TRUE(AxleWeight().isEmpty());
    main.ActionAxle->Execute();
    EXPECT_EQ(main.cxListBoxAxleWeights->count(), 1) << "the stale 5000 is not recorded again";

    QProcess again;
    StartIndicatorServer(again, QStringList{"--tcp-server", QString::number(port), "--weights", "7000"} + packet);
    ASSERT_TRUE(WaitUntil([&] { return AxleWeight() == "7000"; }, kLimit)) << AxleWeight().toStdString();
    EXPECT_EQ(ScaleWeight(), "7000");
    main.ActionAxle->Execute();
    main.ActionPrint->Execute();
    main.DisconnectScale();
    again.kill();
    again.waitForFinished(30000);

    ASSERT_TRUE(cups.WaitForJob()) << "the queue's device received no job";
    const QString ticketPdf = TestHome() + "/received.pdf";
    QFile file(ticketPdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cups.Received());
    file.close();
    ASSERT_TRUE(cups.Received().startsWith("%PDF")) << "the raw queue passes the document through";
    const QString printed = ToolOutput("pdftotext", {"-layout", ticketPdf, "-"});
    ASSERT_FALSE(printed.isEmpty());
    QStringList weightLines;
    for (const QString& line : printed.split('\n')) {
        const QString simple = line.simplified();
        if (simple.startsWith("Axle") || simple.startsWith("Total")) weightLines << simple;
    }
    EXPECT_EQ(weightLines, (QStringList{"Axle 1 5000 kg", "Axle 2 7000 kg", "Total 12000 kg"}));
}

}  // namespace
}  // namespace kestrelon::test
