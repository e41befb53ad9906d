#include "services/FvDMFireDACDrivers.h"

#include <sqlite3.h>

#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"

namespace kestrelon {

TDMFireDACDrivers* DMFireDACDrivers = nullptr;

TDMFireDACDrivers::TDMFireDACDrivers(QObject* owner) : QObject(owner) {
    setObjectName("DMFireDACDrivers");
    const int result = sqlite3_initialize();
    if (result != SQLITE_OK)
        throw platform::Exception(
            QString("The SQLite engine could not be initialised: %1").arg(QString::fromUtf8(sqlite3_errstr(result))));
    if (DMFireDACDrivers == nullptr) DMFireDACDrivers = this;
}

TDMFireDACDrivers::~TDMFireDACDrivers() {
    if (DMFireDACDrivers == this) DMFireDACDrivers = nullptr;
}

void TDMFireDACDrivers::FDSQLiteBackup1AfterExecute() {
    platform::MessageDlg("Backup complete.", platform::DialogType::Information, platform::DialogButton::OK);
}

void TDMFireDACDrivers::FDSQLiteBackup1Error(const QString& message) {
    platform::MessageDlg(message, platform::DialogType::Error, platform::DialogButton::OK);
}

}  // namespace kestrelon
