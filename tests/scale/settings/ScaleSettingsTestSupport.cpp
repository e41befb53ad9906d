#include "ScaleSettingsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "platform/data/Query.h"
#include "platform/io/SerialPorts.h"
#include "support/TestSupport.h"

namespace kestrelon::test {

QString AppDocumentsFolder() {
    return qEnvironmentVariable("XDG_DATA_HOME") + "/Ferrovane/Kestrelon 5.0";
}

QString ScaleDatabasePath() {
    return AppDocumentsFolder() + "/scale-settings.sqlite";
}

std::unique_ptr<platform::Connection> OpenDatabase(const QString& path) {
    auto connection = std::make_unique<platform::Connection>();
    connection->SetParam("DriverID", "SQLite");
    connection->SetParam("Database", path);
    connection->Open();
    return connection;
}

std::vector<QVariantList> Rows(platform::Connection& connection, const QString& sql,
                               const platform::SqlParams& params) {
    platform::Query query(&connection);
    query.SetSQL(sql);
    for (const platform::SqlParam& param : params) query.SetParamValue(param.name, param.value);
    query.Open();
    std::vector<QVariantList> rows;
    for (int recNo = 1; recNo <= query.RecordCount(); ++recNo) {
        QVariantList row;
        for (int i = 0; i < query.FieldCount(); ++i) row << query.RecordValue(recNo, i);
        rows.push_back(row);
    }
    return rows;
}

int RowsOfScale(platform::Connection& connection, const QString& table, const QString& scale) {
    return connection
        .ExecSQLScalar("SELECT COUNT(*) FROM " + platform::QuoteIdentifier(table) + " WHERE name = :name",
                       {{"name", scale}})
        .toInt();
}

const QStringList& ScaleTables() {
    static const QStringList tables{"scale_general",
                                    "scale_display",
                                    "scale_port",
                                    "scale_data_packet",
                                    "scale_condition",
                                    "scale_server",
                                    "scale_udp_client",
                                    "scale_remote_display_port",
                                    "scale_display_scale_animation",
                                    "scale_display_scale_caption",
                                    "scale_display_scale_layout"};
    return tables;
}

void LinkPort(int portNumber, const QString& target) {
    QDir().mkpath(platform::SerialPortsFolder());
    const QString link = platform::SerialPortsFolder() + "/COM" + QString::number(portNumber);
    QFile::remove(link);
    if (!QFile::link(target, link)) throw std::runtime_error("cannot make the port link");
}

void HideMachinePorts() {
    for (int number = 1; number <= 40; ++number) {
        const QString link = platform::SerialPortsFolder() + "/COM" + QString::number(number);
        if (!QFileInfo(link).isSymLink()) LinkPort(number, TestHome() + "/no-such-device");
    }
}

LockHolder::LockHolder(const QString& device) {
    // Opened the way a terminal program would open it, then locked like every port of ours locks.
    const QString script =
        "import fcntl, os, sys, time\n"
        "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)\n"
        "fcntl.flock(fd, fcntl.LOCK_EX)\n"
        "print('locked', flush=True)\n"
        "time.sleep(600)\n";
    process_.start("python3", {"-c", script, device});
    const bool locked =
        process_.waitForStarted(5000) && WaitUntil([&] { return process_.readAllStandardOutput().contains("locked"); });
    if (!locked) throw std::runtime_error("the lock holder did not take the lock");
}

LockHolder::~LockHolder() {
    process_.kill();
    process_.waitForFinished(5000);
}

bool UseLocale(const QString& name) {
    const QString folder = TestHome() + "/locale";
    QDir().mkpath(folder);
    QProcess localedef;
    localedef.start("localedef", {"-i", name, "-f", "UTF-8", folder + "/" + name + ".UTF-8"});
    if (!localedef.waitForFinished(60000) || localedef.exitStatus() != QProcess::NormalExit) return false;
    if (!QFileInfo::exists(folder + "/" + name + ".UTF-8")) return false;
    qputenv("LOCPATH", folder.toLocal8Bit());
    qputenv("LC_ALL", (name + ".UTF-8").toLocal8Bit());
    return true;
}

void ScaleSettingsTest::SetUp() {
    const QString current = TestHome() + "/current";
    QDir().mkpath(current);
    ASSERT_TRUE(QDir::setCurrent(current));
    HideMachinePorts();
}

}  // namespace kestrelon::test
