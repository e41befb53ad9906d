// The scale probe as tests and demos run it: a scale module without a window, with indicator-sim as the
// indicator, over serial, TCP and UDP.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <random>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QUdpSocket>

#include "ScaleDeviceTestSupport.h"
#include "schema/SchemaNames.h"
#include "services/DMSystem.h"

namespace kestrelon::test {
namespace {

const QRegularExpression kConnectedWithPort(R"(^connected\t\d+\.\d+\.\d+\.\d+:0$)");

// A whole session: timeout (connect clears the weight), connected, weights only, then disconnected.
void ExpectSession(Tool& probe, const QStringList& expectedWeights) {
    // The probe must end by itself within the wait. On failure, the lines it printed so far go
    // into the message.
    ASSERT_TRUE(probe.WaitForExit()) << probe.Lines().join("\n").toStdString();
    EXPECT_EQ(probe.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.Process().exitCode(), 0) << probe.Errors().toStdString();
    const QStringList& lines = probe.Lines();
    // Four lines are the least a session can have: timeout, connected, one weight and
    // disconnected.
    ASSERT_GE(lines.size(), 4) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.first(), "timeout");
    EXPECT_TRUE(kConnectedWithPort.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(lines.last(), "disconnected");
    QSet<QString> seen;
    // Everything between the connected line and the final disconnected line must be a weight line.
    // With 6 lines, mid(2, 3) takes indices 2 to 4.
    for (const QString& line : lines.mid(2, lines.size() - 3)) {
        EXPECT_TRUE(expectedWeights.contains(line)) << line.toStdString();
        seen.insert(line);
    }
    // The set drops repeats, so a weight may come any number of times. Each expected weight must
    // still come at least once, and no other may come.
    EXPECT_EQ(seen, QSet<QString>(expectedWeights.begin(), expectedWeights.end()));
}

TEST_F(ScaleModuleTest, ProbeSessionOverSerial) {
    // Whatever the scale module writes to COM5 reaches com5A through the link, and the indicator
    // on com5B is its other end.
    PtyPair pair(TestHome(), "com5A", "com5B");
    LinkPort(5, pair.LinkA());
    SetPort({{"port_name", "COM5"}});
    Tool indicator("indicator-sim", {"--serial", pair.LinkB(), "--start", "\\x02", "--weights", "1250,-40", "--width",
                                     "6", "--suffix", " kg", "--interval", "100"});
    // The probe starts only once the indicator is ready, so no packet is sent before anyone
    // listens.
    ASSERT_TRUE(indicator.WaitForLine("ready serial"));
    // With --seconds 2 the probe ends its session by itself, which lets ExpectSession wait for its
    // exit.
    Tool probe("scale-probe", {"--seconds", "2"});
    ExpectSession(probe, {"weight\t1250\t0x60", "weight\t-40\t0x70"});
}

TEST_F(ScaleModuleTest, ProbeSessionOverTcpWithPolling) {
    // Port 0 lets the system pick a free port. The indicator then reports the real one in its
    // "listening" line.
    Tool indicator("indicator-sim", {"--tcp-server", "0", "--poll", "R\\r", "--start", "\\x02", "--weights", "12.5,300",
                                     "--suffix", "kg", "--end", "\\n"});
    const std::optional<QString> listening = indicator.WaitForLine("listening");
    ASSERT_TRUE(listening);
    // The port is the text after the last colon of the listening line.
    SetPort({{"device_layer", 1}, {"ip_address", "127.0.0.1"}, {"tcp_port", listening->section(':', -1)}});
    // The indicator-sim here is given --poll R\r. This condition gives the scale the command it
    // sends, 'R' then ^M.
    AddCondition("CmdRead", "'R'^M");
    Tool probe("scale-probe", {"--seconds", "2"});
    ExpectSession(probe, {"weight\t12.5\t0x60", "weight\t300\t0x60"});
}

// Reading the computer's address for the connected line and the weight page writes no settings file.
TEST_F(ScaleModuleTest, ProbeSessionLeavesTheSystemSettingsFileUntouched) {
    { TDMSystem system; }
    // stat must find the file here. The TDMSystem built and dropped just above runs before this.
    const QByteArray file = QFile::encodeName(TDMSystem::GetSettingsFolder() + "/system.ini");
    struct stat before {};
    ASSERT_EQ(::stat(file.constData(), &before), 0) << file.toStdString();
    Tool indicator("indicator-sim",
                   {"--tcp-server", "0", "--start", "\\x02", "--weights", "800", "--suffix", "kg", "--interval", "50"});
    const std::optional<QString> listening = indicator.WaitForLine("listening");
    ASSERT_TRUE(listening);
    SetPort({{"device_layer", 1}, {"ip_address", "127.0.0.1"}, {"tcp_port", listening->section(':', -1)}});
    Tool probe("scale-probe", {"--seconds", "2"});
    ExpectSession(probe, {"weight\t800\t0x60"});
    struct stat after {};
    ASSERT_EQ(::stat(file.constData(), &after), 0);
    // A changed inode catches a file replaced by a new one. The modification time, to the
    // nanosecond, catches a write in place.
    EXPECT_EQ(after.st_ino, before.st_ino) << "system.ini was replaced";
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "system.ini was written";
}

TEST_F(ScaleModuleTest, ProbeSessionOverUdp) {
    // Binding to port 0 and closing again yields a free port number that the probe can then take
    // for itself.
    QUdpSocket probePort;
    ASSERT_TRUE(probePort.bind(QHostAddress::LocalHost, 0));
    const QString port = QString::number(probePort.localPort());
    probePort.close();
    SetPort({{"device_layer", 2}, {"ip_address", "127.0.0.1"}, {"tcp_port", port}});
    Tool probe("scale-probe", {"--seconds", "3"});
    // UDP keeps nothing for a socket that is not bound yet. The probe must be listening before the
    // indicator sends its first datagram.
    ASSERT_TRUE(probe.WaitForLine("connected"));
    Tool indicator("indicator-sim", {"--udp", "127.0.0.1:" + port, "--start", "\\x02", "--weights", "500", "--suffix",
                                     "lb", "--interval", "100"});
    ExpectSession(probe, {"weight\t500\t0x20"});
}

TEST_F(ScaleModuleTest, ProbeNewStoresAScaleWithItsRowsAndPrintsItsName) {
    // The fixture's database already holds one scale, so the new one is Scale2.
    Tool probe("scale-probe", {"--new"});
    ASSERT_TRUE(probe.WaitForExit());
    EXPECT_EQ(probe.Process().exitCode(), 0);
    EXPECT_EQ(probe.Lines(), QStringList{"Scale2"});
    // A fresh module reads the settings the probe's process stored, from the database.
    TDMScale module(nullptr, nullptr, nullptr);
    platform::Query& port = module.GetScaleSettings()->QueryScalePort;
    ASSERT_TRUE(module.GetScaleSettings()->QueryScaleGeneral.Locate("name", "Scale2"));
    ASSERT_EQ(port.RecordCount(), 1);
    // The new scale gets exactly one port row, and that row starts as "Not connected".
    EXPECT_EQ(port.FieldByName("port_name").AsString(), "Not connected");
}

TEST_F(ScaleModuleTest, ProbeUsesTheDatabaseOfTheSettingsFolderSwitch) {
    const QString folder = TestHome() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(ScaleDatabasePath(), folder + "/scale-settings.sqlite"));
    // Both spellings are tried: the single-dash switch with its value apart, and the joined
    // --settings-folder=value form. Both write into the copy, so that copy gets Scale2 and then
    // Scale3. The run without the switch still finds Scale2 free in the default database.
    Tool probe("scale-probe", {"-settings-folder", folder, "--new"});
    ASSERT_TRUE(probe.WaitForExit());
    EXPECT_EQ(probe.Lines(), QStringList{"Scale2"});
    Tool joined("scale-probe", {"--settings-folder=" + folder, "--new"});
    ASSERT_TRUE(joined.WaitForExit());
    EXPECT_EQ(joined.Lines(), QStringList{"Scale3"});
    Tool again("scale-probe", {"--new"});
    ASSERT_TRUE(again.WaitForExit());
    EXPECT_EQ(again.Lines(), QStringList{"Scale2"});
    // The joined form must not be taken as a folder whose name starts with "=".
    EXPECT_FALSE(QDir(TestHome() + "/=" + folder).exists());
}

// Killed at random moments of its save, 50 times on one database: every scale that is stored is stored whole.
TEST_F(ScaleModuleTest, ProbeNewKilledAtAnyMomentLeavesEveryScaleWithOneRowPerTable) {
    QElapsedTimer clock;
    clock.start();
    {
        Tool whole("scale-probe", {"--new"});
        ASSERT_TRUE(whole.WaitForExit(30s));
    }
    // A whole run's length bounds the kill moments, with 50 ms as the least. If a whole run takes
    // 400 ms, each kill falls somewhere from 0 to 400 ms. The fixed seed makes every test run kill
    // at the same moments.
    const int wholeRun = std::max<int>(50, static_cast<int>(clock.elapsed()));
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> moment(0, wholeRun);
    for (int run = 0; run < 50; ++run) {
        Tool probe("scale-probe", {"--new"});
        probe.Process().waitForFinished(moment(random));
        // A probe that finished within its moment is left alone. Only one still running is killed.
        if (probe.Process().state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(probe.Process().processId()), SIGKILL);
            // Each killed probe must be gone before the next one starts, so no two runs share the
            // database at once.
            ASSERT_TRUE(probe.WaitForExit(30s));
        }
    }
    auto db = OpenDatabase(ScaleDatabasePath());
    EXPECT_EQ(db->ExecSQLScalar("PRAGMA integrity_check").toString(), "ok");
    const int scales = db->ExecSQLScalar("SELECT count(*) FROM scale_general").toInt();
    // At least the fixture's scale and the whole run's scale are stored.
    EXPECT_GE(scales, 2);
    for (const char* table : schema::ScaleDetailTables) {
        // This counts the scales whose row count in this detail table is not exactly one. Zero
        // means none is missing a row and none has two.
        const QString sql = QString(
                                "SELECT count(*) FROM scale_general g WHERE (SELECT count(*) FROM %1 d WHERE d.name = "
                                "g.name) <> 1")
                                .arg(table);
        EXPECT_EQ(db->ExecSQLScalar(sql).toInt(), 0) << table;
    }
    // What a kill left behind without its scale goes at the next start.
    { TDMScaleSettings settings; }
    // The TDMScaleSettings built just above must have removed detail rows whose scale was never
    // stored.
    for (const char* table : schema::ScaleDetailTables) {
        const QString sql =
            QString("SELECT count(*) FROM %1 WHERE name NOT IN (SELECT name FROM scale_general)").arg(table);
        EXPECT_EQ(db->ExecSQLScalar(sql).toInt(), 0) << table;
    }
}

// A database file that takes no write: read-only for an ordinary user, immutable for root.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path) : path_(path) {
        // For an ordinary user, dropping every write bit is enough. Root ignores these bits, so
        // for root the file is also made immutable.
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (::geteuid() == 0) immutable_ = QProcess::execute("chattr", {"+i", path_}) == 0;
    }
    ~ReadOnlyFile() {
        // The immutable flag goes first, because an immutable file takes no permission change. The
        // owner then gets read and write back.
        if (immutable_) QProcess::execute("chattr", {"-i", path_});
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    }
    // For root the file holds only if chattr succeeded; for anyone else the permissions alone
    // suffice.
    bool Holds() const { return ::geteuid() != 0 || immutable_; }

private:
    QString path_;
    // This records whether chattr succeeded, so the destructor undoes only what was done.
    bool immutable_ = false;
};

TEST_F(ScaleModuleTest, ProbeNewOnAReadOnlyDatabaseFailsSayingTheDatabaseIsReadOnly) {
    const ReadOnlyFile readOnly(ScaleDatabasePath());
    if (!readOnly.Holds()) GTEST_SKIP() << "chattr +i is not available to make the file read-only for root";
    Tool probe("scale-probe", {"--new"});
    ASSERT_TRUE(probe.WaitForExit(30s));
    EXPECT_EQ(probe.Process().exitStatus(), QProcess::NormalExit);
    // Exit code 1 stands for the failed save here. Nothing may go to standard output, and the
    // reason goes to standard error.
    EXPECT_EQ(probe.Process().exitCode(), 1);
    EXPECT_TRUE(probe.Lines().isEmpty()) << probe.Lines().join("\n").toStdString();
    EXPECT_TRUE(probe.Errors().contains("the settings database is read-only")) << probe.Errors().toStdString();
}

// One way of ending a running probe, named so the test's name and its printout show which one.
struct EndCase {
    const char* name;
    std::function<void(QProcess&)> end;
};

// Google Test calls this to print the parameter in failure messages, so the case name shows
// instead of raw bytes.
void PrintTo(const EndCase& endCase, std::ostream* out) {
    *out << endCase.name;
}

class ProbeEndTest : public ScaleModuleTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProbeEndTest, ProbeDisconnectsAndExitsCleanly) {
    // Without --seconds the probe keeps its session until it is ended from outside, in one of
    // three ways.
    Tool probe("scale-probe", {});
    ASSERT_TRUE(probe.WaitForLine("connected"));
    GetParam().end(probe.Process());
    ASSERT_TRUE(probe.WaitForExit());
    EXPECT_EQ(probe.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.Process().exitCode(), 0);
    // Each way of ending still lets the probe disconnect, and print that, before a normal exit
    // with code 0.
    EXPECT_EQ(probe.Lines().last(), "disconnected");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ProbeEndTest,
    ::testing::Values(EndCase{"StandardInputCloses", [](QProcess& process) { process.closeWriteChannel(); }},
                      EndCase{"Terminated", [](QProcess& process) { process.terminate(); }},
                      EndCase{"Interrupted", [](QProcess& process) { ::kill(process.processId(), SIGINT); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScaleModuleTest, ProbeRefusesAScaleThatDoesNotExist) {
    Tool probe("scale-probe", {"--scale", "Nowhere", "--seconds", "1"});
    ASSERT_TRUE(probe.WaitForExit());
    // An unknown scale gives exit code 2, apart from the 1 of a failed save. The error names the
    // scale.
    EXPECT_EQ(probe.Process().exitCode(), 2);
    EXPECT_TRUE(probe.Lines().isEmpty());
    EXPECT_TRUE(probe.Errors().contains("Nowhere"));
}

TEST_F(ScaleModuleTest, ProbeConnectsTheNamedScale) {
    const QString second = CreateScale();
    QUdpSocket probePort;
    ASSERT_TRUE(probePort.bind(QHostAddress::LocalHost, 0));
    const QString port = QString::number(probePort.localPort());
    probePort.close();
    // Only the second scale gets a UDP port. A connected line carrying an address therefore shows
    // that --scale chose it.
    ScaleDatabase().Update("scale_port", second,
                           {{"device_layer", 2}, {"ip_address", "127.0.0.1"}, {"tcp_port", port}});
    Tool probe("scale-probe", {"--scale", second, "--seconds", "1"});
    const std::optional<QString> connected = probe.WaitForLine("connected");
    ASSERT_TRUE(connected);
    EXPECT_TRUE(kConnectedWithPort.match(*connected).hasMatch());
    ASSERT_TRUE(probe.WaitForExit());
}

// scale-probe in an empty home of its own under strace, and the data syncs it made, by the file's name.
struct TracedProbe {
    // The value stays -1 when strace did not finish within the minute.
    int exitCode = -1;
    QString output;
    // Counts of fsync and fdatasync calls, keyed by the synced file's or folder's base name.
    QMap<QString, int> syncs;
};

// HOME and the XDG folders all point into the given home, so everything the probe makes lands
// beneath it, its data under home/data.
TracedProbe RunTracedProbe(const QString& home, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_DATA_HOME", home + "/data");
    environment.insert("XDG_CONFIG_HOME", home + "/config");
    environment.insert("XDG_CACHE_HOME", home + "/cache");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home);
    const QString trace = home + "/syncs.trace";
    QFile::remove(trace);
    // -f follows the probe's threads and children, and -y prints each descriptor's path inside
    // angle brackets. Only fdatasync and fsync are traced, into the trace file.
    process.start(
        "strace",
        QStringList{"-f", "-y", "-e", "trace=fdatasync,fsync", "-o", trace, ToolPath("scale-probe")} + arguments);
    TracedProbe run;
    if (!process.waitForFinished(60000)) return run;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    QFile file(trace);
    if (!file.open(QIODevice::ReadOnly)) return run;
    // This matches, for example, fsync(5</x/data/.../scale-settings.sqlite>) and captures the
    // path. A synced folder is counted under its own name.
    const QRegularExpression sync(R"(f(?:data)?sync\(\d+<([^>]*)>)");
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QRegularExpressionMatch match = sync.match(QString::fromUtf8(line));
        if (match.hasMatch()) ++run.syncs[QFileInfo(match.captured(1)).fileName()];
    }
    return run;
}

// All folders below the root, as relative paths and sorted, so the comparison does not depend on
// the order of the walk.
QStringList FoldersBelow(const QString& root) {
    QStringList folders;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) folders << QDir(root).relativeFilePath(it.next());
    folders.sort();
    return folders;
}

TEST(ProbeFirstStart, WritesTheNewDatabaseOnceForItsTablesAndOnceForTheScaleAndMakesOnlyTheSchemesFolders) {
    const QString home = TestHome() + "/first-start";
    // Anything from an earlier run is removed, so that this really is a first start.
    QDir(home).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(home));

    const TracedProbe first = RunTracedProbe(home, {"--new"});
    ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
    // The output holds standard error as well, so only its start is checked.
    EXPECT_TRUE(first.output.startsWith("Scale1")) << first.output.toStdString();
    // One commit for the eleven tables, one for the new scale's rows.
    EXPECT_EQ(first.syncs.value("scale-settings.sqlite"), 2) << first.output.toStdString();
    // The schema scripts are placed without a sync each: the database file, its journal and its folder are
    // all that is synced.
    int total = 0;
    for (const int count : first.syncs) total += count;
    // The sum must equal the syncs of the database, its journal and the application folder, so no
    // other file was synced.
    EXPECT_EQ(total, first.syncs.value("scale-settings.sqlite") + first.syncs.value("scale-settings.sqlite-journal") +
                         first.syncs.value("Kestrelon 5.0"))
        << QStringList(first.syncs.keys()).join(' ').toStdString();
    EXPECT_LE(total, 8);

    const QString app = "Ferrovane/Kestrelon 5.0";
    // Among the expected folders is one named after the database file, with Schema below it.
    const QStringList folders{"Ferrovane",
                              app,
                              app + "/SQLite",
                              app + "/SQLite/scale-settings.sqlite",
                              app + "/SQLite/scale-settings.sqlite/Schema",
                              app + "/Settings"};
    EXPECT_EQ(FoldersBelow(home + "/data").join('\n').toStdString(), folders.join('\n').toStdString());

    // With --seconds 0, a second start on the existing database must sync neither the database nor
    // its journal.
    const TracedProbe returning = RunTracedProbe(home, {"--seconds", "0"});
    ASSERT_EQ(returning.exitCode, 0) << returning.output.toStdString();
    EXPECT_EQ(returning.syncs.value("scale-settings.sqlite"), 0);
    EXPECT_EQ(returning.syncs.value("scale-settings.sqlite-journal"), 0);
}

}  // namespace
}  // namespace kestrelon::test
