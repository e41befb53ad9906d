#include "ScaleSettingsTestSupport.h"
#include "schema/SchemaNames.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "platform/io/SerialPorts.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "support/TestSupport.h"

namespace kestrelon::test {

QString ScaleDatabasePath() {
    return AppDocumentsFolder() + "/scale-settings.sqlite";
}

std::unique_ptr<platform::Connection> OpenDatabase() {
    return OpenDatabase(ScaleDatabasePath());
}

int RowsOfScale(platform::Connection& connection, const QString& table, const QString& scale) {
    return connection
        .ExecSQLScalar("SELECT COUNT(*) FROM " + platform::QuoteIdentifier(table) + " WHERE name = :name",
                       {{"name", scale}})
        .toInt();
}

const QStringList& ScaleTables() {
    static const QStringList tables = [] {
        QStringList names{schema::scale_general::Table};
        for (const char* table : schema::ScaleDetailTables) names << table;
        return names;
    }();
    return tables;
}

void HideMachinePorts() {
    for (int number = 1; number <= 40; ++number) {
        const QString link = platform::SerialPortsFolder() + "/COM" + QString::number(number);
        if (!QFileInfo(link).isSymLink()) LinkPort(number, TestHome() + "/no-such-device");
    }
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

void ScaleSettingsTablesTest::SetUp() {
    ScaleSettingsTest::SetUp();
    { TDMScaleSettings tablesMade; }
    db_ = OpenDatabase();
}

}  // namespace kestrelon::test
