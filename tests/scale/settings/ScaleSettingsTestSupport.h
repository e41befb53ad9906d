// Helpers of the scale settings tests: the database file in the temporary home, direct SQLite access, COMn
// links in the ports folder, a process that holds a port's lock, and compiled locales.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/data/Connection.h"

namespace kestrelon::test {

QString AppDocumentsFolder();
QString ScaleDatabasePath();

// A connection of its own to a database file, as another program (or module) would have it.
std::unique_ptr<platform::Connection> OpenDatabase(const QString& path = ScaleDatabasePath());

// Every row of a SELECT, each as its column values in order.
std::vector<QVariantList> Rows(platform::Connection& connection, const QString& sql,
                               const platform::SqlParams& params = {});

// How many rows of the table belong to the scale.
int RowsOfScale(platform::Connection& connection, const QString& table, const QString& scale);

// The eleven tables in table order.
const QStringList& ScaleTables();

// Makes COMn of the ports folder a link to target (replacing an earlier link).
void LinkPort(int portNumber, const QString& target);

// Points every COMn not linked yet at a device that does not exist, so that no serial port of the machine
// running the tests shows up.
void HideMachinePorts();

// Another process that holds an exclusive flock on a device for as long as this object lives.
class LockHolder {
public:
    explicit LockHolder(const QString& device);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    QProcess process_;
};

// Compiles the locale (such as "de_DE") into the test home and makes it the measurement locale of this
// process; false when the machine cannot compile it.
bool UseLocale(const QString& name);

// Runs each test in a current folder of its own (a database file there would be used) with the machine's
// serial ports hidden.
class ScaleSettingsTest : public ::testing::Test {
protected:
    void SetUp() override;
};

}  // namespace kestrelon::test
