#include "services/FvDMFireDACDrivers.h"

#include <sqlite3.h>

#include <QApplication>
#include <QBackingStore>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"

namespace kestrelon {

TDMFireDACDrivers* DMFireDACDrivers = nullptr;

namespace {

// Widgets and cursors need a widget application; a console tool runs its commands without them.
bool WidgetApplication() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// How often a shown dialog draws itself again (the window system may have mapped or uncovered it meanwhile).
constexpr int kDialogDrawIntervalMs = 50;

}  // namespace

TFDGUIxAsyncExecuteDialog::TFDGUIxAsyncExecuteDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint), prompt_(new QLabel(this)) {
    setObjectName(QStringLiteral("FDGUIxAsyncExecuteDialog1"));
    setWindowTitle(QStringLiteral("Working..."));
    setWindowModality(Qt::ApplicationModal);
    prompt_->setObjectName(QStringLiteral("LabelPrompt"));
    prompt_->setText(QStringLiteral("Please wait, data is being retrieved..."));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(24, 18, 24, 18);
    box->addWidget(prompt_);
}

QString TFDGUIxAsyncExecuteDialog::Prompt() const {
    return prompt_->text();
}

// The usual way to the screen, an update request and the window system's expose, goes through the event
// loop; this writes the widgets' pixels into the window's backing store and flushes it straight away.
void TFDGUIxAsyncExecuteDialog::DrawNow() {
    QBackingStore* store = backingStore();
    if (store == nullptr || !isVisible()) return;
    const QRect area = rect();
    if (store->size() != area.size()) store->resize(area.size());
    store->beginPaint(area);
    if (QPaintDevice* device = store->paintDevice()) {
        QPainter painter(device);
        render(&painter, QPoint(), QRegion(area), DrawWindowBackground | DrawChildren);
    }
    store->endPaint();
    store->flush(area);
}

TDMFireDACDrivers::TDMFireDACDrivers(QObject* owner) : QObject(owner) {
    setObjectName("DMFireDACDrivers");
    const int result = sqlite3_initialize();
    if (result != SQLITE_OK)
        throw platform::Exception(
            QString("The SQLite engine could not be initialised: %1").arg(QString::fromUtf8(sqlite3_errstr(result))));
    if (DMFireDACDrivers == nullptr) {
        DMFireDACDrivers = this;
        platform::SetCommandObserver(this);
    }
}

TDMFireDACDrivers::~TDMFireDACDrivers() {
    if (DMFireDACDrivers == this) {
        DMFireDACDrivers = nullptr;
        platform::SetCommandObserver(nullptr);
    }
}

TFDGUIxAsyncExecuteDialog* TDMFireDACDrivers::FDGUIxAsyncExecuteDialog1() {
    if (!asyncDialog_ && WidgetApplication()) asyncDialog_ = std::make_unique<TFDGUIxAsyncExecuteDialog>();
    return asyncDialog_.get();
}

void TDMFireDACDrivers::CommandStarted() {
    if (WidgetApplication()) FDGUIxWaitCursor1.emplace();
    running_.start();
}

// The command runs on this thread, inside the engine: nothing else may run until it ends. A turn of the
// event loop would deliver posted calls, timers, window-system events (a close) and sockets, all of which
// may use the database, so the dialog paints itself and everything else waits, in order, for the command's
// end.
void TDMFireDACDrivers::CommandRunning() {
    TFDGUIxAsyncExecuteDialog* dialog = FDGUIxAsyncExecuteDialog1();
    if (dialog == nullptr || running_.elapsed() < dialog->ShowDelay) return;
    if (!dialog->isVisible()) {
        dialog->show();
        lastDraw_.invalidate();
    }
    if (lastDraw_.isValid() && lastDraw_.elapsed() < kDialogDrawIntervalMs) return;
    lastDraw_.start();
    dialog->DrawNow();
}

void TDMFireDACDrivers::CommandFinished() {
    if (asyncDialog_ && asyncDialog_->isVisible()) asyncDialog_->hide();
    FDGUIxWaitCursor1.reset();
}

void TDMFireDACDrivers::FDSQLiteBackup1AfterExecute() {
    platform::MessageDlg("Backup complete.", platform::DialogType::Information, platform::DialogButton::OK);
}

void TDMFireDACDrivers::FDSQLiteBackup1Error(const QString& message) {
    platform::MessageDlg(message, platform::DialogType::Error, platform::DialogButton::OK);
}

}  // namespace kestrelon
