// kestrelon: the program. Makes the program a single instance per program file name, creates the
// process-wide modules and the application's modules in their order, runs the message loop, and writes
// every store while Qt and SQLite still live.
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFontInfo>
#include <QLoggingCategory>
#include <QScreen>
#include <exception>
#include <memory>

#include "app/SingleInstance.h"
#include "email/FvFormSendEmail.h"
#include "platform/core/Application.h"
#include "platform/widgets/MainForm.h"
#include "platform/widgets/SkinColorScheme.h"
#include "services/AlertWindowHelpers.h"
#include "services/FvDMAppSettings.h"
#include "services/FvDMFireDACDrivers.h"
#include "services/FvDMLog.h"
#include "services/TImageLists.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFormMain.h"
#include "ui/FvFrameAbout.h"

namespace {

Q_LOGGING_CATEGORY(lcApp, "kestrelon.app")

// Brings the main window, or the modal dialog in front of it, to the front for a later start.
void RestoreAndRaise() {
    QWidget* window = kestrelon::FormMain;
    if (window == nullptr) return;
    if (window->isMinimized()) {
        window->showNormal();
    } else {
        QWidget* popup = QApplication::activeModalWidget();
        if (popup == nullptr || !popup->isVisible() || !popup->isEnabled()) popup = window;
        popup->raise();
        popup->activateWindow();
    }
    QCoreApplication::processEvents();
    const QWidget* active = QApplication::activeWindow();
    qCInfo(lcApp) << "raised for a later start; active window:"
                  << (active != nullptr ? active->objectName() : QString());
}

// Logs the first paint of the weighing screen (of the window while there is none), for start-up timing.
class FirstPaintProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            qCInfo(lcApp) << "first paint of" << watched->objectName();
        }
        return false;
    }
};

// "Segoe UI" only where it is installed; size 10 only at 96 dpi.
void ApplyDefaultFonts() {
    QFont font = QApplication::font();
    // The font actually matched tells whether it is installed, without listing every family.
    const QFontInfo segoe(QFont(QStringLiteral("Segoe UI")));
    if (segoe.family().compare(QStringLiteral("Segoe UI"), Qt::CaseInsensitive) == 0)
        font.setFamily(QStringLiteral("Segoe UI"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr && qRound(screen->logicalDotsPerInch()) == 96) font.setPointSize(10);
    QApplication::setFont(font);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrelon;
    const QString programPath = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QStringLiteral("kestrelon");
    SingleInstance instance(InstanceKeyFor(programPath));
    const bool first = instance.IsFirstInstance();

    platform::Application app(argc, argv);
    platform::Application::SetTitle(QStringLiteral("Kestrelon"));
    QApplication::setWindowIcon(ProgramIcon());
    if (!first) {
        instance.ActivateFirstInstance();
        return 0;
    }
    ApplyProjectLookAndFeel();

    std::unique_ptr<TDMSkinController> skinController;
    std::unique_ptr<ProcessLock> processLock;
    std::unique_ptr<TMenuImages> menuImages;
    std::unique_ptr<TDMFireDACDrivers> drivers;
    std::unique_ptr<TDMLog> log;
    std::unique_ptr<TFormMain> formMain;
    try {
        DMAlertWindowHelpers();
        // The system services module's send-e-mail button reaches the e-mail library through this.
        InstallSendEmailHandler();
        // The desktop's mode is needed at once only for the first run's look; later runs wear the stored one.
        const bool firstRun = !QFileInfo::exists(TDMSkinController::SettingsFile());
        platform::DesktopColorScheme::Instance().Start(firstRun ? platform::DesktopColorScheme::StartMode::Wait
                                                                : platform::DesktopColorScheme::StartMode::Background);
        skinController = std::make_unique<TDMSkinController>();
        ApplyDefaultFonts();
        processLock = std::make_unique<ProcessLock>(QStringLiteral("Kestrelon5.0"));
        menuImages = std::make_unique<TMenuImages>();
        drivers = std::make_unique<TDMFireDACDrivers>();
        log = std::make_unique<TDMLog>();
        formMain = std::make_unique<TFormMain>();
        platform::SetMainForm(formMain.get());
        instance.Listen(RestoreAndRaise);
        FirstPaintProbe firstPaint;
        formMain->installEventFilter(&firstPaint);
        formMain->show();
        if (formMain->FrameLayoutMain != nullptr) {
            formMain->removeEventFilter(&firstPaint);
            formMain->FrameLayoutMain->installEventFilter(&firstPaint);
        }
        app.Run();
        processLock->Release();
    } catch (...) {
        platform::Application::ShowException(std::current_exception());
        return 0;
    }

    // The application's modules go in the reverse of their creation, then the process-wide ones.
    const bool closedByUser = formMain->ClosedByUser();
    formMain.reset();
    log.reset();
    drivers.reset();
    menuImages.reset();
    skinController.reset();
    if (closedByUser) GetAppSettings().Save();
    return 0;
}
