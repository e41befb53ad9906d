// Gauge benchmark: a scale module fed 1,000 packets/s by the indicator simulator over TCP, with a real
// digital gauge (driven by the module) and a real circular gauge (driven from the relayed weight) on
// screen. Measures the gauges' paints per second and how late the main thread's event loop runs a 2 ms
// timer, against a baseline run of the same window with no packets.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/core/MessageWindow.h"
#include "scale/device/DMScaleAP.h"
#include "scale/device/GaugeControlHelpers.h"
#include "scale/device/ScaleModuleViews.h"
#include "scale/settings/DMScaleSettingsAP.h"

using namespace kestrelon;
using namespace kestrelon::platform;

namespace {

// A 2 ms timer, armed again each time it runs; how much later than due it runs is the loop's lateness. Work
// that keeps the loop busy before the timer is due shows up here, which a posted event would not see.
class LatencyProbe : public QObject {
public:
    static constexpr qint64 kIntervalNs = 2'000'000;

    // Keeps a reference to the caller's clock, which must outlive the probe and already be
    // started; main starts it before making the probe.
    explicit LatencyProbe(const QElapsedTimer& clock) : clock_(clock) {
        // A precise timer, so that the timer's own allowed slack is not counted as the loop's
        // lateness.
        timer_.setTimerType(Qt::PreciseTimer);
        // Single shot and re-armed after each run, so each wait is measured from when the previous
        // timeout was served, and one late run does not make the runs after it look late too.
        timer_.setSingleShot(true);
        timer_.setInterval(static_cast<int>(kIntervalNs / 1'000'000));
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Lateness is now minus the due time, clamped at zero for a timeout served early; due
            // at 10.000 ms and served at 10.450 ms gives 450,000 ns.
            samples_.push_back(std::max<qint64>(0, clock_.nsecsElapsed() - dueNs_));
            Arm();
        });
    }
    // Clears the previous run's samples, so each measurement sees only its own.
    void Start() {
        samples_.clear();
        running_ = true;
        Arm();
    }
    void Stop() {
        // Cleared before the stop, so a timeout that is already queued does not re-arm the timer
        // through Arm.
        running_ = false;
        timer_.stop();
    }
    // Returned by value, so Percentile can sort its copy.
    std::vector<qint64> Samples() const { return samples_; }

private:
    void Arm() {
        if (!running_) return;
        // The due time comes from the same clock the timeout reads, just before the timer is
        // started.
        dueNs_ = clock_.nsecsElapsed() + kIntervalNs;
        timer_.start();
    }

    const QElapsedTimer& clock_;
    QTimer timer_;
    std::vector<qint64> samples_;
    qint64 dueNs_ = 0;
    bool running_ = false;
};

// The figures of one measured run; the rates are counts divided by the run's measured seconds.
struct Figures {
    double seconds = 0;
    double packetsPerSecond = 0;
    double digitalPaintsPerSecond = 0;
    double circularPaintsPerSecond = 0;
    // Timer lateness in milliseconds at the 50th and 99th percentiles and at the maximum.
    double p50Ms = 0, p99Ms = 0, maxMs = 0;
};

// Takes the value at index floor(share × count), clamped to the last index; with 1,000 samples,
// 0.99 picks index 990 and 1.0 clamps 1,000 down to 999, the maximum. An empty list gives 0, and
// the result is converted from nanoseconds to milliseconds.
double Percentile(std::vector<qint64> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    return static_cast<double>(values[index]) / 1e6;
}

// Keeps the main thread in the event loop for the given time, handling events for up to 50 ms per
// call, so packets, paints and the probe's timer all run while main stays in control.
void RunFor(double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < static_cast<qint64>(seconds * 1000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Minimum, median and maximum of one figure over the rounds.
struct Spread {
    double min = 0, median = 0, max = 0;
};

// The pointer to member chooses which figure to gather; the median is the upper middle value for
// an even count, for example index 2 of 4 rounds, and no rounds gives all zeros.
Spread SpreadOf(const std::vector<Figures>& rounds, double Figures::*figure) {
    std::vector<double> values;
    for (const Figures& f : rounds) values.push_back(f.*figure);
    std::sort(values.begin(), values.end());
    if (values.empty()) return {};
    return {values.front(), values[values.size() / 2], values.back()};
}

void Print(const char* title, const std::vector<Figures>& rounds) {
    std::printf("%s (%zu rounds; min / median / max over them)\n", title, rounds.size());
    const auto line = [&](const char* name, double Figures::*figure, int decimals) {
        const Spread s = SpreadOf(rounds, figure);
        // The star precision takes the decimals argument before each value.
        std::printf("  %-34s %10.*f %10.*f %10.*f\n", name, decimals, s.min, decimals, s.median, decimals, s.max);
    };
    line("packets relayed/s", &Figures::packetsPerSecond, 1);
    line("digital gauge paints/s", &Figures::digitalPaintsPerSecond, 1);
    line("circular gauge paints/s", &Figures::circularPaintsPerSecond, 1);
    line("2 ms timer lateness p50 (ms)", &Figures::p50Ms, 3);
    line("2 ms timer lateness p99 (ms)", &Figures::p99Ms, 3);
    line("2 ms timer lateness max (ms)", &Figures::maxMs, 3);
}

// The first three fields of /proc/loadavg (the 1-, 5- and 15-minute averages), or "unknown" when
// the file cannot be read.
QString LoadAverage() {
    QFile load("/proc/loadavg");
    if (!load.open(QIODevice::ReadOnly)) return "unknown";
    return QString::fromLatin1(load.readAll()).section(' ', 0, 2);
}

[[noreturn]] void Fail(const QString& message) {
    std::fprintf(stderr, "gauge bench: %s\n", qPrintable(message));
    // Exit code 2 marks a failure to set up, apart from the 1 that main returns when an aim is
    // missed.
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    // A home of its own, so the benchmark's scale database never touches the user's.
    char pattern[] = "/tmp/kestrelon-gauge-bench-XXXXXX";
    // mkdtemp replaces the Xs and creates the folder with owner-only access; when it fails, main
    // gives up with 2 before anything else is touched.
    const char* home = mkdtemp(pattern);
    if (home == nullptr) return 2;
    const QString base = QString::fromLocal8Bit(home);
    QDir().mkpath(base + "/runtime");
    // The runtime folder is made owner-only, as a runtime folder is expected to be.
    QFile::setPermissions(base + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The variables are set before the application object is made, so Qt's standard paths and the
    // scale database resolve inside the temporary home.
    qputenv("HOME", base.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (base + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (base + "/config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (base + "/cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (base + "/runtime").toLocal8Bit());
    // An offscreen platform is used unless the caller chose one, so the benchmark runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Gauge paints and event-loop latency under an indicator flood.");
    parser.addHelpOption();
    const QCommandLineOption secondsOption("seconds", "Length of each run (default 10).", "S", "10");
    const QCommandLineOption intervalOption("interval", "Simulator interval in ms (default 1: 1,000 packets/s).", "MS",
                                            "1");
    const QCommandLineOption roundsOption("rounds", "Runs of each kind (default 3).", "N", "3");
    const QCommandLineOption simOption("sim", "The indicator-sim program.", "PATH", KESTRELON_INDICATOR_SIM);
    parser.addOptions({secondsOption, intervalOption, roundsOption, simOption});
    parser.process(app);
    const double seconds = parser.value(secondsOption).toDouble();
    // At least one round, even when the option is zero or not a number.
    const int rounds = std::max(1, parser.value(roundsOption).toInt());
    // Relative paths also resolve inside the temporary home.
    QDir::setCurrent(base);

    // The simulator, weights changing at every packet so that every packet changes the gauges.
    QStringList weights;
    // 50 weights from 12000 to 12980 in steps of 20, so consecutive packets always differ.
    for (int w = 12000; w < 13000; w += 20) weights << QString::number(w);
    auto startSimulator = [&](QProcess& sim, const QString& interval) {
        // With TCP port 0 the simulator picks a free port and reports it on its first line; the
        // framing here must match the packet settings made below.
        sim.start(parser.value(simOption),
                  {"--tcp-server", "0", "--start", "\\x02+", "--weights", weights.join(','), "--width", "8", "--suffix",
                   " kg", "--end", "\\r\\n", "--interval", interval});
        // Waits up to 30 s each for the process to start and for its first line; either timeout
        // ends the benchmark with code 2.
        if (!sim.waitForStarted(30000) || !sim.waitForReadyRead(30000)) Fail("the simulator did not start");
        const QString ready = QString::fromLatin1(sim.readLine()).trimmed();
        // The line must read "listening host:port"; the captured digits are the port that floodRun
        // writes into the port settings.
        const auto match = QRegularExpression(R"(^listening \S+:(\d+)$)").match(ready);
        if (!match.hasMatch()) Fail("unexpected simulator line: " + ready);
        return match.captured(1);
    };

    // The window: a digital read-out beside a circular dial.
    QWidget window;
    // The layout and controls are parented to the window, which owns and deletes them.
    auto* layout = new QHBoxLayout(&window);
    auto* digitalControl = new GaugeControl;
    auto* circularControl = new GaugeControl;
    digitalControl->setMinimumSize(420, 130);
    circularControl->setMinimumSize(320, 320);
    layout->addWidget(digitalControl);
    layout->addWidget(circularControl);
    // Each AddGaugeScale result is cast to the scale type that the code below drives.
    auto* digital = static_cast<GaugeDigitalScale*>(AddGaugeScale(1, *digitalControl));
    auto* circular = static_cast<GaugeQuantitativeScale*>(AddGaugeScale(0, *circularControl));
    // The page divides each weight by 1000, so the simulator's 12000–12980 lands at 12.0–12.98 on
    // this 0–60 dial.
    circular->SetRange(0, 60);
    GaugeCaption* caption = AddGaugeScaleCaption(*circular);
    window.show();

    // The settings below are edited only after the New and Save actions have run.
    auto module = std::make_unique<TDMScale>(nullptr, nullptr, nullptr);
    module->ScaleNew->Execute();
    module->ScaleSave->Execute();
    TDMScaleSettings& settings = *module->GetScaleSettings();
    // Each record is changed between Edit and Post; the TCP port is left out here because each
    // run's simulator reports a new one.
    settings.QueryScalePort.Edit();
    settings.QueryScalePort.FieldByName("device_layer").SetAsInteger(schema::DeviceLayer::Tcp);
    settings.QueryScalePort.FieldByName("ip_address").SetAsString("127.0.0.1");
    settings.QueryScalePort.FieldByName("mode").SetAsInteger(0);
    settings.QueryScalePort.FieldByName("time_out").SetAsInteger(5000);
    settings.QueryScalePort.Post();
    settings.QueryScaleDataPacket.Edit();
    // In caret notation, ^B and ^J are the STX that starts each simulator packet and the LF that
    // ends its CR LF.
    settings.QueryScaleDataPacket.FieldByName("start_string").SetAsString("^B");
    settings.QueryScaleDataPacket.FieldByName("end_string").SetAsString("^J");
    settings.QueryScaleDataPacket.FieldByName("length").SetAsInteger(0);
    settings.QueryScaleDataPacket.FieldByName("start_condition").SetAsInteger(1);
    settings.QueryScaleDataPacket.FieldByName("end_condition").SetAsInteger(1);
    settings.QueryScaleDataPacket.Post();
    // The module drives the digital gauge through this view; the view must outlive the module,
    // which is why the module is reset before main returns.
    GaugeDigitalScaleView digitalView(*digital);
    module->SetGaugeScale(&digitalView);

    // The page: shows each relayed weight on the dial too.
    qint64 relayed = 0;
    MessageWindow page;
    page.SetOnMessage([&](Message& message) {
        // Only weight messages are counted as relayed packets.
        if (message.Msg != WM_SCALE_WEIGHT) return;
        ++relayed;
        bool ok = false;
        // Parses the module's weight text in the C locale; "12340" puts the dial at 12.34, while a
        // text that fails to parse leaves the dial where it is but still sets the caption.
        const float value = QLocale::c().toFloat(module->WeightText, &ok);
        if (ok) SetScaleValue(*circular, value / 1000.0f);
        caption->SetText(module->WeightText);
    });
    module->NotifyWindow = page.Handle();

    QElapsedTimer clock;
    clock.start();
    LatencyProbe probe(clock);
    // Paints and relayed packets are counted as the difference across the run, and the probe runs
    // for exactly the span of RunFor; the 1.0 share gives the largest lateness.
    auto measure = [&](double runSeconds) {
        const qint64 digitalBefore = digitalControl->PaintCount();
        const qint64 circularBefore = circularControl->PaintCount();
        const qint64 relayedBefore = relayed;
        QElapsedTimer run;
        run.start();
        probe.Start();
        RunFor(runSeconds);
        probe.Stop();
        const double elapsed = static_cast<double>(run.nsecsElapsed()) / 1e9;
        Figures f;
        f.seconds = elapsed;
        f.packetsPerSecond = static_cast<double>(relayed - relayedBefore) / elapsed;
        f.digitalPaintsPerSecond = static_cast<double>(digitalControl->PaintCount() - digitalBefore) / elapsed;
        f.circularPaintsPerSecond = static_cast<double>(circularControl->PaintCount() - circularBefore) / elapsed;
        const auto samples = probe.Samples();
        f.p50Ms = Percentile(samples, 0.50);
        f.p99Ms = Percentile(samples, 0.99);
        f.maxMs = Percentile(samples, 1.0);
        return f;
    };

    // One measured run with a simulator at the interval: connected and flowing before the clock starts.
    auto floodRun = [&](const QString& interval) {
        QProcess sim;
        const QString port = startSimulator(sim, interval);
        settings.QueryScalePort.Edit();
        settings.QueryScalePort.FieldByName("tcp_port").SetAsString(port);
        settings.QueryScalePort.Post();
        module->EnableDataSources();
        module->PortConnect->Execute();
        RunFor(1.0);
        const Figures figures = measure(seconds);
        module->PortDisconnect->Execute();
        sim.kill();
        sim.waitForFinished(30000);
        // Disconnecting and killing the simulator come first, so this second of draining receives
        // no new packets.
        RunFor(1.0);  // weights still queued from the flood are relayed before the next run
        return figures;
    };

    const QString loadBefore = LoadAverage();
    RunFor(1.0);
    // The kinds of run take turns, so that a change in the machine's load falls on all of them alike.
    std::vector<Figures> idle, flood, saturated;
    // Each round runs idle, then flood, then saturated in turn.
    for (int round = 0; round < rounds; ++round) {
        idle.push_back(measure(seconds));
        flood.push_back(floodRun(parser.value(intervalOption)));
        saturated.push_back(floodRun("0"));
    }
    // Reset here rather than at the end of main, so the module goes before the view it points to
    // and while the application object still lives.
    module.reset();

    std::printf("load average before %s, after %s\n", qPrintable(loadBefore), qPrintable(LoadAverage()));
    Print("baseline: the same window, no packets", idle);
    Print("flood: indicator-sim over TCP into the scale module", flood);
    Print("saturating flood (for information): indicator-sim back to back (--interval 0)", saturated);
    const Spread idleP99 = SpreadOf(idle, &Figures::p99Ms);
    const Spread floodP99 = SpreadOf(flood, &Figures::p99Ms);
    const Spread floodPackets = SpreadOf(flood, &Figures::packetsPerSecond);
    const Spread digitalPaints = SpreadOf(flood, &Figures::digitalPaintsPerSecond);
    const Spread circularPaints = SpreadOf(flood, &Figures::circularPaintsPerSecond);
    // A zero baseline prints 0 instead of dividing by zero; the same guard protects the next
    // ratio.
    std::printf("ratio: flood p99 lateness / baseline p99 lateness (medians)  %.2f\n",
                idleP99.median > 0 ? floodP99.median / idleP99.median : 0);
    std::printf("ratio: digital paints per relayed packet (medians)          %.4f\n",
                floodPackets.median > 0 ? digitalPaints.median / floodPackets.median : 0);
    // 62 allows the 60 frames per second plus 2 for paints that fall at the edges of a run.
    const bool paintsOk = digitalPaints.max <= 62 && circularPaints.max <= 62;
    // 16 ms is about one frame at 60 per second.
    const bool latencyOk = floodP99.median < 16;
    // 500 is half the 1,000 packets per second that the default 1 ms interval asks of the
    // simulator.
    const bool fedOk = floodPackets.median > 500;
    std::printf("%s at most one paint per frame (<= 60 paints/s in every round, 2 of slack for the run's edges)\n",
                paintsOk ? "PASS" : "FAIL");
    std::printf("%s 2 ms timer lateness p99 under 16 ms (median of the rounds)\n", latencyOk ? "PASS" : "FAIL");
    std::printf("%s at least 500 packets/s relayed (median of the rounds; the simulator's timer sets the rate)\n",
                fedOk ? "PASS" : "FAIL");
    // The temporary home is removed; main returns 0 only when all three checks pass.
    QDir(base).removeRecursively();
    return paintsOk && latencyOk && fedOk ? 0 : 1;
}
