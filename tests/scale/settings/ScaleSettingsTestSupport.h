// Helpers of the scale settings tests: the database file in the temporary home, direct SQLite access, the
// machine's serial ports hidden, and compiled locales.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/data/Connection.h"
#include "support/DatabaseTestSupport.h"
#include "support/SerialTestSupport.h"

namespace kestrelon::test {

QString ScaleDatabasePath();

// A connection of its own to the scale settings database, as another program (or module) would have it.
std::unique_ptr<platform::Connection> OpenDatabase();

// How many rows of the table belong to the scale.
int RowsOfScale(platform::Connection& connection, const QString& table, const QString& scale);

// The eleven tables in table order.
const QStringList& ScaleTables();

// Points every COMn not linked yet at a device that does not exist, so that no serial port of the machine
// running the tests shows up.
void HideMachinePorts();

// Compiles the locale (such as "de_DE") into the test home and makes it the measurement locale of this
// process; false when the machine cannot compile it.
bool UseLocale(const QString& name);

// Runs each test in a current folder of its own (a database file there would be used) with the machine's
// serial ports hidden.
class ScaleSettingsTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// As ScaleSettingsTest, with the eleven tables made by a module that is gone again and a connection of the
// test's own to the database.
class ScaleSettingsTablesTest : public ScaleSettingsTest {
protected:
    void SetUp() override;

    std::unique_ptr<platform::Connection> db_;
};

}  // namespace kestrelon::test
