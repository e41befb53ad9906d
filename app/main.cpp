// kestrelon: the program. Makes the program a single instance per program file name, creates the
// process-wide modules and the application's modules in their order, runs the message loop, and writes
// every store while Qt and SQLite still live.
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScreen>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "app/EmailModule.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "platform/core/Application.h"
#include "platform/core/FontSubstitutes.h"
#include "platform/core/LoadableModule.h"
#include "platform/widgets/MainForm.h"
#include "platform/widgets/SkinColorScheme.h"
#include "services/AlertWindowHelpers.h"
#include "services/DMSystem.h"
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

// The steps of a start, for bench/startup: when main began on the monotonic clock (what comes before is the
// dynamic loader's), and how long each step after it took.
class StartupSteps {
public:
    using Clock = std::chrono::steady_clock;

    StartupSteps() : began_(Clock::now()), last_(began_) {}

    void Done(const char* step) {
        const Clock::time_point now = Clock::now();
        steps_.emplace_back(step, Milliseconds(now - last_));
        last_ = now;
    }

    QString Text() const {
        QString text =
            QStringLiteral("start-up steps: main at %1 ms").arg(Milliseconds(began_.time_since_epoch()), 0, 'f', 1);
        for (const auto& [step, ms] : steps_)
            text += QStringLiteral(", %1 %2 ms").arg(QLatin1String(step)).arg(ms, 0, 'f', 1);
        return text + QStringLiteral(", paint %1 ms after main").arg(Milliseconds(Clock::now() - began_), 0, 'f', 1);
    }

private:
    static double Milliseconds(Clock::duration duration) {
        return std::chrono::duration<double, std::milli>(duration).count();
    }

    Clock::time_point began_;
    Clock::time_point last_;
    std::vector<std::pair<const char*, double>> steps_;
};

// Logs the first paint of the weighing screen (of the window while there is none), for start-up timing.
class FirstPaintProbe : public QObject {
public:
    explicit FirstPaintProbe(const StartupSteps& steps) : steps_(steps) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            qCInfo(lcApp) << "first paint of" << watched->objectName();
            qCInfo(lcApp).noquote() << steps_.Text();
        }
        return false;
    }

private:
    const StartupSteps& steps_;
};

// "Segoe UI" only where it is installed; size 10 only at 96 dpi.
void ApplyDefaultFonts() {
    QFont font = QApplication::font();
    if (kestrelon::platform::FontFamilyInstalled(QStringLiteral("Segoe UI")))
        font.setFamily(QStringLiteral("Segoe UI"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr && qRound(screen->logicalDotsPerInch()) == 96) font.setPointSize(10);
    QApplication::setFont(font);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrelon;
    StartupSteps steps;
    const QString programPath = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QStringLiteral("kestrelon");
    SingleInstance instance(InstanceKeyFor(programPath));
    const bool first = instance.IsFirstInstance();

    // Made inside the handler but held outside it, so that the handler shows its error while the application
    // object still lives. At the end the modules go in the reverse of this order, the application object last.
    std::unique_ptr<platform::Application> app;
    std::unique_ptr<TDMSkinController> skinController;
    std::unique_ptr<ProcessLock> processLock;
    std::unique_ptr<TMenuImages> menuImages;
    std::unique_ptr<TDMFireDACDrivers> drivers;
    std::unique_ptr<TDMLog> log;
    std::unique_ptr<TFormMain> formMain;
    try {
        app = std::make_unique<platform::Application>(argc, argv);
        platform::Application::SetTitle(QStringLiteral("Kestrelon"));
        QApplication::setWindowIcon(ProgramIcon());
        if (!first) {
            instance.ActivateFirstInstance();
            return 0;
        }
        ApplyProjectLookAndFeel();
        steps.Done("application");

        // The desktop's mode is needed at once only for the first run's look, and gsettings is asked for it
        // while the font list is read; later runs wear the stored look and ask once the window is up.
        const bool firstRun = !QFileInfo::exists(TDMSkinController::SettingsFile());
        if (firstRun) platform::DesktopColorScheme::Instance().Prepare();
        platform::InstallFontSubstitutes();
        steps.Done("fontlist");
        DMAlertWindowHelpers();
        // The system services module's send-e-mail button reaches e-mail through its module, mapped in at the
        // first send.
        TDMSystem::SetSendEmailHandler([](const QString& address) {
            platform::LoadableModule::Get(QString::fromLatin1(kEmailModule))
                .Entry<SendEmailEntry>(kSendEmailEntry)(address);
        });
        if (firstRun) platform::DesktopColorScheme::Instance().Start(platform::DesktopColorScheme::StartMode::Wait);
        skinController = std::make_unique<TDMSkinController>();
        steps.Done("skin");
        ApplyDefaultFonts();
        steps.Done("fonts");
        processLock = std::make_unique<ProcessLock>(instance.Folder(), QStringLiteral("Kestrelon5.0"));
        menuImages = std::make_unique<TMenuImages>();
        steps.Done("icons");
        drivers = std::make_unique<TDMFireDACDrivers>();
        log = std::make_unique<TDMLog>();
        steps.Done("log");
        formMain = std::make_unique<TFormMain>();
        QObject::connect(formMain.get(), &TFormMain::FirstShowFinished, [firstRun] {
            qCInfo(lcApp) << "first show finished: every page made";
            if (!firstRun)
                platform::DesktopColorScheme::Instance().Start(platform::DesktopColorScheme::StartMode::Background);
        });
        platform::SetMainForm(formMain.get());
        instance.Listen(RestoreAndRaise);
        // A logout, SIGTERM or the session manager's end goes through the same teardown as a close; one that
        // comes during the teardown lets it finish.
        const TerminationSignals endSignals;
        QObject::connect(app.get(), &QGuiApplication::commitDataRequest, formMain.get(), [&formMain] {
            formMain->dxFormClose();
            GetAppSettings().Save();
        });
        steps.Done("window");
        FirstPaintProbe firstPaint(steps);
        formMain->installEventFilter(&firstPaint);
        formMain->show();
        steps.Done("pages");
        if (formMain->FrameLayoutMain != nullptr) {
            formMain->removeEventFilter(&firstPaint);
            formMain->FrameLayoutMain->installEventFilter(&firstPaint);
        }
        app->Run();
        processLock->Release();

        // However the loop ended (a close, a signal, the session's end), the window hands over its state and
        // place as at a close. The application's modules go in the reverse of their creation, then the
        // process-wide ones; the application settings are saved last.
        if (!formMain->ClosedByUser()) formMain->dxFormClose();
        formMain.reset();
        log.reset();
        drivers.reset();
        menuImages.reset();
        skinController.reset();
        GetAppSettings().Save();
    } catch (...) {
        platform::Application::ShowException(std::current_exception());
    }
    return 0;
}
