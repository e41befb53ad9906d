// scale-probe: does with a scale module what the weighing screen does, without a window, and prints the
// module's messages, so that tests and demos can watch a scale link from the outside.
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

#include <QSet>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <exception>
#include <optional>

#include "platform/core/Application.h"
#include "platform/core/DialogService.h"
#include "platform/core/MessageWindow.h"
#include "scale/device/DMScaleAP.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "schema/SchemaNames.h"

namespace platform = kestrelon::platform;

namespace {

using kestrelon::TDMScale;

const char* const kUsage =
    "usage: scale-probe [-settings-folder DIR] [--new] [--scale NAME] [--seconds S]\n"
    "\n"
    "  --new          add a scale with its default rows, save it, print its name and exit\n"
    "  --scale NAME   the scale to connect (default: the first in name order)\n"
    "  --seconds S    disconnect after S seconds (default: when standard input closes, or on SIGINT/SIGTERM)\n"
    "\n"
    "While connected it prints one line per message of the scale module:\n"
    "  connected<TAB><server address> | weight<TAB><weight text><TAB>0x<status> | timeout\n"
    "and \"disconnected\" at the end. Exit status: 0 done, 1 the new scale could not be stored, 2 bad arguments\n"
    "or no such scale.\n";

// An empty scaleName keeps the settings query's current row. An empty seconds runs until standard
// input closes or a signal arrives.
struct Options {
    bool addScale = false;
    std::optional<QString> scaleName;
    std::optional<int> seconds;
};

// Flushing after every line lets a reader on a pipe see each message as it happens, not when the
// buffer fills.
void Say(const QString& line) {
    std::fputs(qPrintable(line + "\n"), stdout);
    std::fflush(stdout);
}

// Exits at once without unwinding, so the scale object is never destroyed on this path. Status 2
// is the default; AddScale passes 1.
[[noreturn]] void Quit(const QString& message, int status = 2) {
    std::fputs(qPrintable("scale-probe: " + message + "\n"), stderr);
    std::exit(status);
}

// The last error the module showed, as the reason when a step it reported did not happen.
QString lastError;

// The settings-folder switch is read by the settings module itself; here it is only stepped over.
bool IsSettingsFolderSwitch(const QString& argument, bool& valueFollows) {
    // Accepts a "--", "-" or "/" prefix and ignores case. valueFollows is true only when nothing
    // follows the name. For example, "/Settings-Folder" gives a 15-character name, so the value is
    // the next argument; "--settings-folder=DIR" is longer, so its value travels with it.
    QString name = argument;
    if (name.startsWith("--")) {
        name = name.mid(2);
    } else if (name.startsWith('-') || name.startsWith('/')) {
        name = name.mid(1);
    } else {
        return false;
    }
    if (!name.startsWith("settings-folder", Qt::CaseInsensitive)) return false;
    valueFollows = name.size() == QStringLiteral("settings-folder").size();
    return true;
}

Options ParseOptions(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Advances the loop's own index, so the consumed value is not parsed again as an argument.
        // If no value follows, it quits with the usage text.
        auto value = [&]() -> QString {
            if (++i >= arguments.size()) Quit(argument + " needs a value\n" + kUsage);
            return arguments[i];
        };
        bool valueFollows = false;
        if (IsSettingsFolderSwitch(argument, valueFollows)) {
            // The next argument is skipped as the folder only if it exists and does not start with
            // '-'. So "-settings-folder --scale A" still parses --scale.
            if (valueFollows && i + 1 < arguments.size() && !arguments[i + 1].startsWith('-')) ++i;
        } else if (argument == "--new") {
            options.addScale = true;
        } else if (argument == "--scale") {
            options.scaleName = value();
        } else if (argument == "--seconds") {
            bool ok = false;
            const int seconds = value().toInt(&ok);
            // toInt fails on text that is not a whole number. Zero is accepted and makes the timer
            // finish at the first turn of the event loop.
            if (!ok || seconds < 0) Quit("bad number for --seconds");
            options.seconds = seconds;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else {
            Quit("unknown argument " + argument + "\n" + kUsage);
        }
    }
    return options;
}

// The names in the database itself, not in the module's cache, which keeps a change that was not stored.
QSet<QString> StoredScaleNames(kestrelon::TDMScaleSettings& settings) {
    // Reads straight from the module's connection. Rows are counted from 1 here, and column 0
    // holds the name.
    platform::Query scales(&settings.FDConnection1);
    scales.SetSQL(QString("SELECT name FROM ") + kestrelon::schema::scale_general::Table);
    scales.Open();
    QSet<QString> names;
    for (int row = 1; row <= scales.RecordCount(); ++row) names.insert(scales.RecordValue(row, 0).toString());
    return names;
}

int AddScale(TDMScale& scale) {
    kestrelon::TDMScaleSettings& settings = *scale.GetScaleSettings();
    const QSet<QString> before = StoredScaleNames(settings);
    // Cleared so that only an error shown during New and Save becomes the reason.
    lastError.clear();
    scale.ScaleNew->Execute();
    scale.ScaleSave->Execute();
    // The set difference holds exactly the names that Save stored. When it is empty, the probe
    // exits with status 1 and the last error, or a generic message if there was none.
    const QSet<QString> added = StoredScaleNames(settings) - before;
    if (added.isEmpty()) Quit(lastError.isEmpty() ? QStringLiteral("no scale was added") : lastError, 1);
    Say(*added.begin());
    return 0;
}

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    // Only one byte is written to the socket pair, because a signal handler may call little more
    // than write. The event loop then sees the read end become readable and runs finish in normal
    // context.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the probe run with no display; a platform already set in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    // The first entry is the program's own path, so parsing starts at the first real argument. An
    // argument error quits with status 2.
    const Options options = ParseOptions(QCoreApplication::arguments().mid(1));

    // The weighing screen's dialogs have no one to answer them here: they are printed and get their default.
    const platform::ScopedDialogAnswerer answerer([](const platform::DialogRequest& request) {
        std::fputs(qPrintable("scale-probe: " + request.Caption + ": " + request.Text + "\n"), stderr);
        if (request.Type == platform::DialogType::Error) lastError = request.Text;
        return request.Default;
    });

    std::unique_ptr<TDMScale> scale;
    try {
        // A failure to construct the module is printed as a message and exits with status 2.
        scale = std::make_unique<TDMScale>(nullptr, nullptr, nullptr);
    } catch (const std::exception&) {
        Quit(platform::Application::ExceptionMessage(std::current_exception()));
    }
    if (options.addScale) return AddScale(*scale);

    platform::Query& scales = scale->GetScaleSettings()->QueryScaleGeneral;
    if (scales.IsEmpty()) Quit("there is no scale");
    // Locate moves the settings query's current row onto the named scale; that row is the scale
    // that PortConnect uses.
    if (options.scaleName && !scales.Locate(kestrelon::schema::scale_general::name, *options.scaleName))
        Quit("no scale named " + *options.scaleName);

    // Set once "disconnected" is printed: messages still queued then are not reported after it.
    bool finished = false;
    platform::MessageWindow window;
    window.SetOnMessage([&scale, &finished](platform::Message& message) {
        if (finished) return;
        switch (message.Msg) {
            case kestrelon::WM_SCALE_CONNECTED:
                Say("connected\t" + scale->GetServerAddress());
                break;
            case kestrelon::WM_SCALE_WEIGHT:
                // Only the low byte of the status is printed, as two lower-case hex digits: a
                // status of 5 prints "0x05" and 0x1A3 prints "0xa3".
                Say(QString("weight\t%1\t0x%2")
                        .arg(scale->WeightText)
                        .arg(scale->WeightStatus & 0xFF, 2, 16, QChar('0')));
                break;
            case kestrelon::WM_SCALE_TIMEOUT:
                Say("timeout");
                break;
            default:
                break;
        }
    });

    try {
        // A failure here is only reported; the connect is still attempted.
        scale->EnableDataSources();
    } catch (const std::exception&) {
        std::fputs(
            qPrintable("scale-probe: " + platform::Application::ExceptionMessage(std::current_exception()) + "\n"),
            stderr);
    }
    scale->PortConnect->Execute();
    scale->NotifyWindow = window.Handle();

    auto finish = [&] {
        // exchange returns the old value, so the timer, a signal and the end of input together
        // disconnect and print "disconnected" once. It also stops the message handler from
        // printing anything after that line.
        if (std::exchange(finished, true)) return;
        scale->PortDisconnect->Execute();
        Say("disconnected");
        QCoreApplication::exit(0);
    };

    // The pair exists before the handlers are installed, so OnSignal never writes to -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) Quit("cannot watch for signals");
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, finish);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    std::unique_ptr<QSocketNotifier> inputNotifier;
    if (options.seconds) {
        QTimer::singleShot(*options.seconds * 1000, &app, finish);
    } else {
        // The notifier stays alive through Run because it is held by the unique_ptr in main's
        // scope.
        inputNotifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(inputNotifier.get(), &QSocketNotifier::activated, [&] {
            char buffer[256];
            // Input is read and discarded. Only end of file or an error ends the run.
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                // Disabled first, because a descriptor at end of file stays readable and would
                // fire again.
                inputNotifier->setEnabled(false);
                finish();
            }
        });
    }
    const int result = app.Run();
    // The module is destroyed while the application object still exists.
    scale.reset();
    return result;
}
