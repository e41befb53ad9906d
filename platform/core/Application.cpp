/*
 * Wraps QApplication so that an exception thrown while an event is delivered becomes an error box,
 * and keeps process-wide state that other modules read: a terminated flag and a settable title.
 * The flag is cleared on construction and set when Run's loop returns, on Terminate and on
 * destruction. Error boxes are either queued to the main thread's loop or shown at once, depending
 * on that flag or on the calling thread.
 */
#include "platform/core/Application.h"

#include <QMetaObject>
#include <QThread>
#include <atomic>

#include "platform/core/AtomicSave.h"
#include "platform/core/DialogService.h"
#include "platform/core/ErrorText.h"

namespace kestrelon::platform {
namespace {

// Atomic because Terminated may be read from any thread while the main thread sets it.
std::atomic<bool> terminated{false};

QString& TitleText() {
    static QString title;
    return title;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    terminated = false;
    // Done here so it already holds before any module writes a file.
    FailWritesPastFileSizeLimit();
}

Application::~Application() {
    terminated = true;
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        // The event counts as not handled, and the loop goes on.
        return false;
    }
}

int Application::Run() {
    const int result = exec();
    terminated = true;
    return result;
}

bool Application::Terminated() {
    return terminated;
}

void Application::Terminate() {
    terminated = true;
    if (QCoreApplication::instance() != nullptr) QCoreApplication::quit();
}

QString Application::Title() {
    if (!TitleText().isEmpty()) return TitleText();
    return QCoreApplication::instance() != nullptr ? QCoreApplication::applicationName() : QString();
}

void Application::SetTitle(const QString& title) {
    TitleText() = title;
}

QString Application::ExceptionMessage(std::exception_ptr error) {
    QString message;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = ErrorText(e);
    } catch (...) {
    }
    // "Disk full" ends in 'l', which is above '.', so it becomes "Disk full."; "Stop!" ends in
    // '!', which is below '.', so it stays as it is.
    if (!message.isEmpty() && message.back() > QChar('.')) message += '.';
    return message;
}

void Application::ShowErrorWhenRunning(const QString& message) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && !Terminated())
        QMetaObject::invokeMethod(
            app, [message] { ShowErrorMessage(message); }, Qt::QueuedConnection);
    else
        ShowErrorMessage(message);
}

void Application::ShowException(std::exception_ptr error) {
    const QString message = ExceptionMessage(error);
    QCoreApplication* app = QCoreApplication::instance();
    // Events of other threads pass through notify too; their errors are shown by the main thread.
    if (app != nullptr && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [message] { ShowErrorMessage(message); }, Qt::QueuedConnection);
        return;
    }
    try {
        ShowErrorMessage(message);
    } catch (...) {
        qWarning("Unhandled exception: %s", qPrintable(message));
    }
}

}  // namespace kestrelon::platform
