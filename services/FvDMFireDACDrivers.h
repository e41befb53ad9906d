// The data layer's set-up for the whole process, made once at start-up before any connection opens.
#pragma once

#include <QObject>
#include <QString>

namespace kestrelon {

// Stands where the driver links, storage formats and data-layer dialogs were set up: here that is the
// SQLite engine itself (the only driver; the JSON storage of memory tables needs no link). It also carries
// the messages of the SQLite backup component, which nothing in the program starts.
class TDMFireDACDrivers : public QObject {
    Q_OBJECT

public:
    // Throws platform::Exception when the SQLite engine cannot be initialised.
    explicit TDMFireDACDrivers(QObject* owner = nullptr);
    ~TDMFireDACDrivers() override;

    // Information message "Backup complete." with an OK button.
    void FDSQLiteBackup1AfterExecute();
    // Error message box with the error's text and an OK button.
    void FDSQLiteBackup1Error(const QString& message);
};

// The process-wide instance while it lives; null before start-up made it and after it is destroyed.
extern TDMFireDACDrivers* DMFireDACDrivers;

}  // namespace kestrelon
