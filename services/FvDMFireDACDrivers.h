// The data layer's set-up for the whole process, made once at start-up before any connection opens.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "platform/core/WaitCursor.h"
#include "platform/data/Connection.h"

class QLabel;

namespace kestrelon {

// The dialog for long database commands: shown, application-modal, once a command has run ShowDelay ms, and
// hidden when it ends.
class TFDGUIxAsyncExecuteDialog : public QDialog {
    Q_OBJECT

public:
    explicit TFDGUIxAsyncExecuteDialog(QWidget* parent = nullptr);

    QString Caption() const { return windowTitle(); }
    QString Prompt() const;
    int ShowDelay = 5000;

    // Paints the shown dialog into its window at once, without a turn of the event loop.
    void DrawNow();

private:
    QLabel* prompt_;
};

// Stands where the driver links, storage formats and data-layer dialogs were set up: here that is the
// SQLite engine itself (the only driver; the JSON storage of memory tables needs no link), the wait cursor
// and the dialog for long commands around every command the data layer runs. It also carries the messages
// of the SQLite backup component, which nothing in the program starts.
class TDMFireDACDrivers : public QObject, private platform::CommandObserver {
    Q_OBJECT

public:
    // Throws platform::Exception when the SQLite engine cannot be initialised.
    explicit TDMFireDACDrivers(QObject* owner = nullptr);
    ~TDMFireDACDrivers() override;

    // Information message "Backup complete." with an OK button.
    void FDSQLiteBackup1AfterExecute();
    // Error message box with the error's text and an OK button.
    void FDSQLiteBackup1Error(const QString& message);

    // Made with the first command that needs it; null without a widget application.
    TFDGUIxAsyncExecuteDialog* FDGUIxAsyncExecuteDialog1();

private:
    void CommandStarted() override;
    void CommandRunning() override;
    void CommandFinished() override;

    // The wait cursor ("Forms" provider): the hourglass while a command runs.
    std::optional<platform::WaitCursor> FDGUIxWaitCursor1;
    QElapsedTimer running_;
    QElapsedTimer lastDraw_;
    std::unique_ptr<TFDGUIxAsyncExecuteDialog> asyncDialog_;
};

// The process-wide instance while it lives; null before start-up made it and after it is destroyed.
extern TDMFireDACDrivers* DMFireDACDrivers;

}  // namespace kestrelon
