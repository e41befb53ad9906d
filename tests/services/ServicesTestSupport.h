// Helpers of the services tests: files in the temporary home, a session bus that no notification service
// answers on, and the start-up that a system services module expects.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "services/FvDMFolderUtils.h"
#include "support/DatabaseTestSupport.h"
#include "support/QStringPrinter.h"
#include "support/TestSupport.h"

namespace kestrelon::test {

// Writes the file, making its folder first.
inline void WriteBytes(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

// Points the session bus at nothing, so that no alert of the test reaches a notification service.
inline void UseNoSessionBus() {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrelon-test-bus");
}

// Start-up makes the folder scheme (through the folder module) before any system services module exists.
class SystemServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseNoSessionBus();
        const TDMFolderUtils folders;
        TDMFolderUtils::GetSettingsFolder();
    }
};

}  // namespace kestrelon::test
