// The program as a user starts it: one instance per program file name, a second start that brings the
// first to the front and leaves no trace, no stale lock after a crash, and a weighing screen on its scale
// whatever state the application settings file is in.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BuildInfo.h"
#include "support/DatabaseCommandSupport.h"
#include "support/DatabaseTestSupport.h"
#include "support/ManagedDisplay.h"
#include "support/TestSupport.h"

using kestrelon::test::ManagedDisplay;
using kestrelon::test::OpenDatabase;
using kestrelon::test::RerunAsNobody;
using kestrelon::test::StartIndicatorServer;
using kestrelon::test::TestHome;
using kestrelon::test::WaitUntil;

namespace {

constexpr auto kLimit = std::chrono::seconds(30);

// A home of its own for each test, as a user account would have.
class Account {
public:
    explicit Account(const QString& name) : root_(TestHome() + "/" + name) {
        QDir().mkpath(root_ + "/runtime");
        QFile::setPermissions(root_ + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString Root() const { return root_; }
    QString Runtime() const { return root_ + "/runtime"; }
    QString DataFolder() const { return root_ + "/data/Ferrovane/Kestrelon 5.0"; }
    QString MainWindowSettings() const { return DataFolder() + "/Settings/FormMain_settings.ini"; }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root_);
        env.insert("XDG_DATA_HOME", root_ + "/data");
        env.insert("XDG_CONFIG_HOME", root_ + "/config");
        env.insert("XDG_CACHE_HOME", root_ + "/cache");
        env.insert("XDG_RUNTIME_DIR", Runtime());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_LOGGING_RULES", "kestrelon.app.info=true");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        return env;
    }

    // Every file of the account with its size and time of change.
    std::map<QString, QString> Files() const {
        std::map<QString, QString> files;
        QDirIterator it(root_, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            files[info.filePath()] =
                QString::number(info.size()) + "@" + QString::number(info.lastModified().toMSecsSinceEpoch());
        }
        return files;
    }

private:
    QString root_;
};

class Program {
public:
    // The extra variables are set on top of the account's environment.
    Program(const Account& account, const QString& path = KESTRELON_PROGRAM,
            const std::map<QString, QString>& extra = {}) {
        QProcessEnvironment env = account.Environment();
        for (const auto& [name, value] : extra) env.insert(name, value);
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(account.Root());
        process_.start(path, {});
    }
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    QProcess& Process() { return process_; }
    QString Errors() {
        errors_ += QString::fromUtf8(process_.readAllStandardError());
        return errors_;
    }
    bool Exited() {
        return WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, kLimit);
    }

private:
    QProcess process_;
    QString errors_;
};

// Stores the main window as maximised, as an earlier run would have left it.
bool StoreMaximisedWindow(const Account& account) {
    const QString path = account.MainWindowSettings();
    QFile placement(path);
    return QDir().mkpath(QFileInfo(path).path()) && placement.open(QIODevice::WriteOnly) &&
           placement.write("[FormMain]\nWindowState=wsMaximized\n") > 0;
}

// True once a program of that key answers on its socket in the folder.
bool Listening(const QString& folder, const QString& key) {
    return WaitUntil(
        [&] {
            QLocalSocket socket;
            socket.connectToServer(folder + "/" + key + ".socket");
            const bool connected = socket.waitForConnected(500);
            socket.abort();
            return connected;
        },
        kLimit);
}

}  // namespace

TEST(Startup, ASecondStartRaisesTheFirstExitsWithZeroAndWritesNothing) {
    Account account("second-start");
    Program first(account);
    ASSERT_TRUE(Listening(account.Runtime(), "PREVINST:kestrelon")) << first.Errors().toStdString();
    // The first listens before its window is shown; its pages write their own files until its first show ends.
    ASSERT_TRUE(WaitUntil([&] { return first.Errors().contains("first show finished"); }, kLimit))
        << first.Errors().toStdString();
    const auto before = account.Files();

    Program second(account);
    ASSERT_TRUE(second.Exited());
    EXPECT_EQ(second.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.Process().exitCode(), 0);
    EXPECT_TRUE(WaitUntil([&] { return first.Errors().contains("raised for a later start"); }, kLimit))
        << first.Errors().toStdString();
    EXPECT_TRUE(first.Errors().contains("active window: \"FormMain\"")) << first.Errors().toStdString();
    EXPECT_EQ(account.Files(), before);
    EXPECT_EQ(first.Process().state(), QProcess::Running);
}

TEST(Startup, ACopyUnderAnotherNameRunsBesideTheFirst) {
    Account account("copy");
    const QString copy = account.Root() + "/kestrelon-test-copy";
    ASSERT_TRUE(QFile::copy(KESTRELON_PROGRAM, copy));
    Program first(account);
    ASSERT_TRUE(Listening(account.Runtime(), "PREVINST:kestrelon"));
    Program other(account, copy);
    ASSERT_TRUE(Listening(account.Runtime(), "PREVINST:kestrelon-test-copy")) << other.Errors().toStdString();
    EXPECT_EQ(first.Process().state(), QProcess::Running);
    EXPECT_EQ(other.Process().state(), QProcess::Running);
}

TEST(Startup, AfterAKilledProgramTheNextStartRuns) {
    Account account("killed");
    {
        Program first(account);
        ASSERT_TRUE(Listening(account.Runtime(), "PREVINST:kestrelon"));
        first.Process().kill();
        ASSERT_TRUE(first.Exited());
    }
    // The killed program's socket file is still there; the lock went with the process.
    EXPECT_TRUE(QFile::exists(account.Runtime() + "/PREVINST:kestrelon.socket"));
    Program next(account);
    ASSERT_TRUE(Listening(account.Runtime(), "PREVINST:kestrelon")) << next.Errors().toStdString();
    EXPECT_EQ(next.Process().state(), QProcess::Running);
}

// The files of shared objects mapped into the process.
QStringList MappedLibraries(QProcess& process) {
    QFile maps(QString("/proc/%1/maps").arg(process.processId()));
    if (!maps.open(QIODevice::ReadOnly)) return {};
    QStringList libraries;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString file = QString::fromUtf8(line.mid(line.indexOf('/')));
        if (line.contains('/') && file.contains(".so") && !libraries.contains(file)) libraries << file;
    }
    return libraries;
}

TEST(Startup, TheWeighingScreenPaintsWithoutEmailItsLibrariesOrThePdfViewerMapped) {
    Account account("lean-start");
    Program program(account);
    // Nor once every page is made.
    ASSERT_TRUE(WaitUntil([&] { return program.Errors().contains("first show finished"); }, kLimit))
        << program.Errors().toStdString();
    const QStringList libraries = MappedLibraries(program.Process());
    ASSERT_FALSE(libraries.filter("libQt6Widgets").isEmpty()) << libraries.join("\n").toStdString();
    for (const char* library : {"kestrelon-email", "libcurl", "libsodium", "libpoppler", "libQt6Pdf"})
        EXPECT_TRUE(libraries.filter(library).isEmpty()) << library << " is mapped";
}

// The module preloaded into the program. A sanitizer's runtime mapped into this test (a sanitized build) must
// be the program's first library too, so it is preloaded ahead of the module.
QString EmailModulePreload() {
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly)) return KESTRELON_EMAIL_MODULE;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString file = QString::fromUtf8(line.mid(line.indexOf('/')));
        if (line.contains('/') && QFileInfo(file).fileName().startsWith("libasan.so"))
            return file + ":" + KESTRELON_EMAIL_MODULE;
    }
    return KESTRELON_EMAIL_MODULE;
}

// The program loads the module with every symbol bound at once; here the module is bound before main, so a
// symbol of the module that the program does not export stops the start.
TEST(Startup, TheEmailModuleBindsEverySymbolItUsesToTheProgram) {
    Account account("email-module");
    Program program(account, KESTRELON_PROGRAM, {{"LD_BIND_NOW", "1"}, {"LD_PRELOAD", EmailModulePreload()}});
    ASSERT_TRUE(WaitUntil([&] { return program.Errors().contains("first paint of"); }, kLimit))
        << program.Errors().toStdString();
    EXPECT_FALSE(MappedLibraries(program.Process()).filter("libcurl").isEmpty());
}

TEST(Startup, ARuntimeFolderThatCannotBeWrittenIsNoOtherInstanceAndTheLockMovesToTheCacheFolder) {
    if (const auto child = RerunAsNobody()) {
        EXPECT_TRUE(child->Passed()) << child->output.toStdString();
        return;
    }
    Account account("read-only-runtime");
    ASSERT_TRUE(QFile::setPermissions(account.Runtime(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString fallback = account.Root() + "/cache/kestrelon";
    Program first(account);
    ASSERT_TRUE(WaitUntil([&] { return first.Errors().contains("first paint of"); }, kLimit))
        << first.Errors().toStdString();
    EXPECT_TRUE(first.Errors().contains("no instance lock can be made in \"" + account.Runtime() +
                                        "\" (Permission denied); using \"" + fallback + "\""))
        << first.Errors().toStdString();
    ASSERT_TRUE(Listening(fallback, "PREVINST:kestrelon")) << first.Errors().toStdString();

    Program second(account);
    ASSERT_TRUE(second.Exited());
    EXPECT_EQ(second.Process().exitCode(), 0) << second.Errors().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return first.Errors().contains("raised for a later start"); }, kLimit))
        << first.Errors().toStdString();
    EXPECT_EQ(first.Process().state(), QProcess::Running);
}

TEST(Startup, SigtermEndsTheProgramAsACloseDoesAndKeepsItsSettings) {
    Account account("sigterm");
    // A window stored maximised: the state the window hands to the application settings when it ends.
    ASSERT_TRUE(StoreMaximisedWindow(account));
    Program program(account);
    ASSERT_TRUE(WaitUntil([&] { return program.Errors().contains("first paint of"); }, kLimit))
        << program.Errors().toStdString();
    program.Process().terminate();
    ASSERT_TRUE(program.Exited());
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit) << program.Errors().toStdString();
    EXPECT_EQ(program.Process().exitCode(), 0);

    QProcess query;
    query.start("sqlite3", {"-readonly", account.Root() + "/data/Ferrovane/Kestrelon 5.0/app-settings.sqlite",
                            "SELECT value FROM app_settings WHERE id = 'WindowState'"});
    ASSERT_TRUE(query.waitForFinished(30000));
    EXPECT_EQ(query.readAllStandardOutput().trimmed(), "2") << query.readAllStandardError().toStdString();
    // The window's place went to its file as at a close, and the weighing screen stored its state.
    QFile placement(account.MainWindowSettings());
    ASSERT_TRUE(placement.open(QIODevice::ReadOnly));
    const QByteArray stored = placement.readAll();
    EXPECT_TRUE(stored.contains("Width=") && stored.contains("WindowState=wsMaximized")) << stored.toStdString();
    EXPECT_TRUE(
        QFile::exists(account.Root() + "/data/Ferrovane/Kestrelon 5.0/Layout/FrameLayoutMain/FrameLayoutMain_ui.ini"));
}

// A first start, to the end of its first show and a close, under strace: the file of every data sync it makes.
TEST(Startup, AFirstStartWritesTheSettingsDatabaseInOneTransactionAndSyncsNoSchemaScript) {
    Account account("first-start-syncs");
    const QString trace = account.Root() + "/syncs.trace";
    QProcess process;
    process.setProcessEnvironment(account.Environment());
    process.setWorkingDirectory(account.Root());
    process.start("strace", {"-f", "-y", "-e", "trace=fdatasync,fsync,syncfs", "-o", trace, KESTRELON_PROGRAM});
    QString errors;
    ASSERT_TRUE(WaitUntil(
        [&] {
            errors += QString::fromUtf8(process.readAllStandardError());
            return errors.contains("first show finished");
        },
        kLimit))
        << errors.toStdString();
    // SIGTERM to the program itself (strace's child): it ends as a close does, and strace with it.
    QFile children(QString("/proc/%1/task/%1/children").arg(process.processId()));
    ASSERT_TRUE(children.open(QIODevice::ReadOnly));
    const qint64 program = children.readAll().trimmed().split(' ').value(0).toLongLong();
    ASSERT_GT(program, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(program), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(30000));

    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::map<QString, int> syncs;
    int total = 0;
    const QRegularExpression sync(R"((?:f(?:data)?sync|syncfs)\(\d+<([^>]*)>)");
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QRegularExpressionMatch match = sync.match(QString::fromUtf8(line));
        if (!match.hasMatch()) continue;
        ++syncs[match.captured(1)];
        ++total;
    }
    QString listing;
    for (const auto& [path, count] : syncs) listing += QString("%1 %2\n").arg(count).arg(path);
    const QString database = account.Root() + "/data/Ferrovane/Kestrelon 5.0/app-settings.sqlite";
    // One commit: the table and its default rows together.
    EXPECT_EQ(syncs[database], 1) << listing.toStdString();
    for (const auto& [path, count] : syncs) EXPECT_FALSE(path.contains("/Schema/")) << listing.toStdString();
    // Both databases' commits (the scale's table and its first scale: two), their folder, and one sync for each
    // settings, layout and log file the close stores.
    EXPECT_LE(total, 17) << listing.toStdString();
}

// Root's and nobody's homes have no cache folder they may write; a developer's own has.
bool OwnHomeCacheWritable() {
    const passwd* user = ::getpwuid(::getuid());
    if (user == nullptr || user->pw_dir == nullptr) return false;
    const QString home = QFile::decodeName(user->pw_dir);
    const QFileInfo cache(home + "/.cache");
    return cache.exists() ? cache.isWritable() : QFileInfo(home).isWritable();
}

TEST(Startup, WithTheRuntimeAndCacheFoldersUnwritableTheLockIsInTheDataFolderAndASecondStartDefersToTheFirst) {
    if (const auto child = RerunAsNobody()) {
        EXPECT_TRUE(child->Passed()) << child->output.toStdString();
        return;
    }
    if (OwnHomeCacheWritable()) GTEST_SKIP() << "the cache folder of this user's own home takes the lock";
    // A short name: the socket beside the lock must fit a socket address.
    Account account("ro2");
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    ASSERT_TRUE(QFile::setPermissions(account.Runtime(), readOnly));
    ASSERT_TRUE(QDir().mkpath(account.Root() + "/cache"));
    ASSERT_TRUE(QFile::setPermissions(account.Root() + "/cache", readOnly));
    Program first(account);
    ASSERT_TRUE(WaitUntil([&] { return first.Errors().contains("first paint of"); }, kLimit))
        << first.Errors().toStdString();
    EXPECT_TRUE(first.Errors().contains("; using \"" + account.DataFolder() + "\"")) << first.Errors().toStdString();
    EXPECT_FALSE(first.Errors().contains("starting without one")) << first.Errors().toStdString();
    ASSERT_TRUE(Listening(account.DataFolder(), "PREVINST:kestrelon")) << first.Errors().toStdString();

    Program second(account);
    ASSERT_TRUE(second.Exited()) << second.Errors().toStdString();
    EXPECT_EQ(second.Process().exitCode(), 0) << second.Errors().toStdString();
    EXPECT_FALSE(second.Errors().contains("first paint of")) << second.Errors().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return first.Errors().contains("raised for a later start"); }, kLimit))
        << first.Errors().toStdString();
    EXPECT_EQ(first.Process().state(), QProcess::Running);
}

// A scale of the account that tools/indicator-sim feeds over TCP on 127.0.0.1, a packet every interval ms, its
// weight page on a free port.
class SimulatedScale {
public:
    explicit SimulatedScale(const Account& account, int interval = 50) {
        const quint16 indicator =
            StartIndicatorServer(simulator_, {"--start", "\\x02", "--weights", "12320", "--width", "6", "--suffix",
                                              " kg", "--interval", QString::number(interval)});
        QProcess probe;
        probe.setProcessEnvironment(account.Environment());
        probe.setWorkingDirectory(account.Root());
        probe.start(QStringLiteral(KESTRELON_TOOLS_DIR) + "/scale-probe/scale-probe", {"--new"});
        if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
            throw std::runtime_error("scale-probe --new failed: " + probe.readAllStandardError().toStdString());
        const QString name = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
        QTcpServer free;
        if (!free.listen(QHostAddress::Any, 0)) throw std::runtime_error("no free port");
        pagePort_ = free.serverPort();
        free.close();
        const auto database = OpenDatabase(account.DataFolder() + "/scale-settings.sqlite");
        database->ExecSQL(
            "UPDATE scale_port SET device_layer = 1, ip_address = '127.0.0.1', tcp_port = :port WHERE name = :name",
            {{"port", QString::number(indicator)}, {"name", name}});
        database->ExecSQL("UPDATE scale_server SET port = :port WHERE name = :name",
                          {{"port", pagePort_}, {"name", name}});
    }

    // Waits until the weight page shows the simulator's weight; page keeps the last one read.
    bool ShowsTheWeight(QString& page) const {
        return WaitUntil(
            [&] {
                page = Page();
                return page.contains("font-weight:bold;\">12320</p>");
            },
            kLimit);
    }

    // The weight page as a browser gets it; empty while nothing answers.
    QString Page() const {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, pagePort_);
        if (!socket.waitForConnected(2000)) return {};
        socket.write("GET / HTTP/1.0\r\n\r\n");
        QByteArray page;
        while (socket.waitForReadyRead(2000)) page += socket.readAll();
        return QString::fromLatin1(page + socket.readAll());
    }

private:
    QProcess simulator_;
    quint16 pagePort_ = 0;
};

// SIGTERM ends the program as a close does, with exit code 0.
void TerminateAndExpectZero(Program& program) {
    program.Process().terminate();
    ASSERT_TRUE(program.Exited()) << program.Errors().toStdString();
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit) << program.Errors().toStdString();
    EXPECT_EQ(program.Process().exitCode(), 0) << program.Errors().toStdString();
}

// The settings database as the program writes it: the table and the nine keys of "App".
void WriteSettingsDatabase(const QString& path) {
    QFile script(kestrelon::test::SchemaSourceDir() + "/app_settings_Create.sql");
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const auto database = OpenDatabase(path);
    database->ExecSQL(QString::fromUtf8(script.readAll()));
    for (const char* id : {"ShowToolTips", "CurrentScale", "DefaultCompany", "Version", "Country", "LCID",
                           "MeasurementSystem", "WindowState", "LayoutAllowCustomization"})
        database->ExecSQL("INSERT INTO app_settings (\"group\", id, data_type, value) VALUES ('App', :id, 3, '0')",
                          {{"id", QString::fromLatin1(id)}});
}

enum class Damage { RandomBytes, CutToHalf, Folder, NoPermission };

void Inflict(Damage damage, const QString& path) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    switch (damage) {
        case Damage::RandomBytes: {
            QByteArray bytes(8192, '\0');
            QRandomGenerator generator(36);
            for (char& byte : bytes) byte = static_cast<char>(generator.bounded(256));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            break;
        }
        case Damage::CutToHalf:
            WriteSettingsDatabase(path);
            ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2));
            break;
        case Damage::Folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        case Damage::NoPermission:
            WriteSettingsDatabase(path);
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
            break;
    }
}

// The mode, time of change and content of a file (read with the right lent for a moment), or the mode and
// entries of a folder.
QString Snapshot(const QString& path) {
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return "missing";
    QString snapshot =
        QString("mode %1, changed %2.%3: ").arg(info.st_mode, 0, 8).arg(info.st_mtim.tv_sec).arg(info.st_mtim.tv_nsec);
    if (S_ISDIR(info.st_mode))
        return snapshot +
               QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).join(",");
    ::chmod(QFile::encodeName(path).constData(), info.st_mode | S_IRUSR);
    QFile file(path);
    const bool read = file.open(QIODevice::ReadOnly);
    snapshot += read ? QString::fromLatin1(file.readAll().toHex()) : "unreadable";
    ::chmod(QFile::encodeName(path).constData(), info.st_mode & 07777);
    return snapshot;
}

struct UnusableSettingsCase {
    const char* name;
    Damage damage;
};

class StartupWithUnusableSettings : public testing::TestWithParam<UnusableSettingsCase> {};

TEST_P(StartupWithUnusableSettings, TheProgramSaysSoOnceWeighsOnItsScaleEndsWithZeroAndLeavesTheFileAsItWas) {
    // Root reads a file of mode 000 all the same.
    if (GetParam().damage == Damage::NoPermission)
        if (const auto child = RerunAsNobody()) {
            EXPECT_TRUE(child->Passed()) << child->output.toStdString();
            return;
        }
    Account account(QString("bad-%1").arg(GetParam().name));
    SimulatedScale scale(account);
    const QString file = account.DataFolder() + "/app-settings.sqlite";
    Inflict(GetParam().damage, file);
    const QString before = Snapshot(file);

    Program program(account);
    ASSERT_TRUE(WaitUntil([&] { return program.Errors().contains("first paint of \"FrameLayoutMain\""); }, kLimit))
        << program.Errors().toStdString();
    QString page;
    EXPECT_TRUE(scale.ShowsTheWeight(page)) << page.toStdString();
    TerminateAndExpectZero(program);

    EXPECT_EQ(Snapshot(file), before);
    EXPECT_FALSE(QFileInfo::exists(file + "-journal"));
    const QString errors = program.Errors();
    EXPECT_EQ(errors.count("cannot be used"), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("The application settings file \"" + file + "\" cannot be used: "))
        << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, StartupWithUnusableSettings,
                         testing::Values(UnusableSettingsCase{"RandomBytes", Damage::RandomBytes},
                                         UnusableSettingsCase{"CutToHalf", Damage::CutToHalf},
                                         UnusableSettingsCase{"Folder", Damage::Folder},
                                         UnusableSettingsCase{"NoPermission", Damage::NoPermission}),
                         [](const testing::TestParamInfo<UnusableSettingsCase>& info) { return info.param.name; });

// The window hands its state over at the end, when the loop that would show a message later is gone.
TEST(Startup, ASettingsFileDamagedWhileTheProgramRunsIsSaidOnceAtTheEndAndLeftAsItIs) {
    Account account("damaged-later");
    Program program(account);
    ASSERT_TRUE(WaitUntil([&] { return program.Errors().contains("first show finished"); }, kLimit))
        << program.Errors().toStdString();
    const QString file = account.DataFolder() + "/app-settings.sqlite";
    Inflict(Damage::RandomBytes, file);
    const QString before = Snapshot(file);
    program.Process().terminate();
    ASSERT_TRUE(program.Exited()) << program.Errors().toStdString();
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit) << program.Errors().toStdString();
    EXPECT_EQ(program.Process().exitCode(), 0) << program.Errors().toStdString();
    EXPECT_EQ(Snapshot(file), before);
    EXPECT_EQ(program.Errors().count("\"" + file + "\" cannot be used"), 1) << program.Errors().toStdString();
}

TEST(Startup, ALastSettingsSaveThatFailsIsShownOnceAndTheProgramStillEndsWithZero) {
    Account account("last-save");
    // A window stored maximised, so that the last save has a window state to write.
    ASSERT_TRUE(StoreMaximisedWindow(account));
    Program program(account);
    ASSERT_TRUE(WaitUntil([&] { return program.Errors().contains("first show finished"); }, kLimit))
        << program.Errors().toStdString();

    // Another program holds the database's write lock from here on: reading goes on, the last save's write
    // is refused once the busy time is up.
    QProcess holder;
    holder.start("sqlite3", {account.DataFolder() + "/app-settings.sqlite"});
    holder.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
    QByteArray said;
    ASSERT_TRUE(WaitUntil([&] { return (said += holder.readAllStandardOutput()).contains("held"); }, kLimit))
        << holder.readAllStandardError().toStdString();
    program.Process().terminate();
    ASSERT_TRUE(program.Exited()) << program.Errors().toStdString();
    holder.closeWriteChannel();
    holder.waitForFinished(30000);

    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit) << program.Errors().toStdString();
    EXPECT_EQ(program.Process().exitCode(), 0) << program.Errors().toStdString();
    const QRegularExpression shown(R"(Dialog "Kestrelon" answered with its default button: [^\n]*database is locked)");
    EXPECT_EQ(program.Errors().count(shown), 1) << program.Errors().toStdString();
}

// Another program holds a database in an exclusive transaction for ten seconds while the program starts: a
// passing state. The program says which file is held, and once it is free weighs on its scale all the same.
class StartupWithAHeldDatabase : public testing::TestWithParam<const char*> {};

TEST_P(StartupWithAHeldDatabase, TheWeighingScreenAndTheScaleFollowOnceTheLockEndsAndTheFileStaysAsItWas) {
    Account account(QString("held-%1").arg(GetParam()));
    SimulatedScale scale(account);
    // A first run writes every file the start reads, so that the held one is read, not made.
    {
        Program first(account);
        ASSERT_TRUE(WaitUntil([&] { return first.Errors().contains("first show finished"); }, kLimit))
            << first.Errors().toStdString();
        first.Process().terminate();
        ASSERT_TRUE(first.Exited()) << first.Errors().toStdString();
    }
    const QString file = account.DataFolder() + "/" + GetParam();
    const QString before = Snapshot(file);

    kestrelon::test::DatabaseLock lock(file);
    ASSERT_TRUE(lock.Held());
    Program program(account);
    QElapsedTimer held;
    held.start();
    // The lock ends ten seconds on; meanwhile the program runs.
    WaitUntil([&] { return held.elapsed() >= 10000 || program.Process().state() == QProcess::NotRunning; },
              std::chrono::seconds(11));
    ASSERT_EQ(program.Process().state(), QProcess::Running) << program.Errors().toStdString();
    ASSERT_TRUE(lock.Release());

    ASSERT_TRUE(WaitUntil([&] { return program.Errors().contains("first show finished"); }, kLimit))
        << program.Errors().toStdString();
    QString page;
    EXPECT_TRUE(scale.ShowsTheWeight(page)) << page.toStdString() << program.Errors().toStdString();
    TerminateAndExpectZero(program);
    EXPECT_EQ(Snapshot(file), before);
    EXPECT_EQ(program.Errors().count("Another program holds the"), 1) << program.Errors().toStdString();
    EXPECT_EQ(program.Errors().count(
                  QRegularExpression("Another program holds the [^\n]*\"" + QRegularExpression::escape(file) + "\"")),
              1)
        << program.Errors().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, StartupWithAHeldDatabase,
                         testing::Values("scale-settings.sqlite", "app-settings.sqlite"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return QString::fromLatin1(info.param).section('.', 0, 0).remove('-').toStdString();
                         });

class StartupOnManagedDisplay : public testing::TestWithParam<QSize> {};

TEST_P(StartupOnManagedDisplay, MainWindowWithItsTitleBarLiesInsideTheScreenAndSigtermEndsIt) {
    if (const QStringList missing = ManagedDisplay::MissingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.join(", ").toStdString() << " not installed";
    const QSize size = GetParam();
    ManagedDisplay display(size);
    ASSERT_TRUE(display.Ready()) << display.Why().toStdString();
    Account account(QString("managed-%1").arg(size.width()));
    Program program(account, KESTRELON_PROGRAM, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.Name()}});
    ASSERT_TRUE(WaitUntil([&] { return program.Errors().contains("first paint of"); }, kLimit))
        << program.Errors().toStdString();

    // The manager frames the window after it is shown; the program then moves it in.
    const QRect screen(QPoint(0, 0), size);
    QRect frame;
    EXPECT_TRUE(WaitUntil(
        [&] {
            frame = display.FrameOf("Kestrelon 5.0");
            return !frame.isEmpty() && screen.contains(frame);
        },
        kLimit))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();

    // A logout's SIGTERM ends the program without a question nobody is there to answer.
    program.Process().terminate();
    ASSERT_TRUE(program.Exited()) << program.Errors().toStdString();
    EXPECT_EQ(program.Process().exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, StartupOnManagedDisplay, testing::Values(QSize(1366, 768), QSize(1024, 768)),
                         [](const testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// Programs that weigh on scales sending 100 packets a second, ended round after round while weights are in
// flight: each ends with 0 and writes every settings file of its close.
class EndWhileWeighing : public testing::Test {
protected:
    static constexpr int kRounds = 3;
    static constexpr int kPacketInterval = 10;

    // The stores a close writes. Before a round each gets a section of its own that only a rewrite removes.
    static QStringList SettingsFiles(const Account& account) {
        return {account.DataFolder() + "/Settings/skin_controller.ini", account.MainWindowSettings(),
                account.DataFolder() + "/Layout/FrameLayoutMain/FrameLayoutMain_ui.ini"};
    }

    static void MarkSettingsFiles(const Account& account) {
        for (const QString& path : SettingsFiles(account)) {
            QFile file(path);
            if (!file.exists()) continue;
            ASSERT_TRUE(file.open(QIODevice::Append) && file.write("\n[Unwritten]\nAt=0\n") > 0);
        }
    }

    static void ExpectSettingsFilesWritten(const Account& account) {
        for (const QString& path : SettingsFiles(account)) {
            const QByteArray content = kestrelon::test::ReadBytes(path);
            EXPECT_TRUE(!content.isEmpty() && !content.contains("[Unwritten]")) << path.toStdString();
        }
    }

    // Started on its scale; true once the weight page shows the indicator's weight.
    static bool Weighing(Program& program, const SimulatedScale& scale) {
        if (!WaitUntil([&] { return program.Errors().contains("first show finished"); }, kLimit)) return false;
        return WaitUntil([&] { return scale.Page().contains("font-weight:bold;\">12320</p>"); }, kLimit);
    }

    static void ExpectEndedWithZero(Program& program) {
        ASSERT_TRUE(program.Exited()) << program.Errors().toStdString();
        EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit) << program.Errors().toStdString();
        EXPECT_EQ(program.Process().exitCode(), 0) << program.Errors().toStdString();
    }

    // An account with its sending scale for each program.
    void MakeScales(const QString& name, int programs) {
        for (int i = 0; i < programs; ++i) {
            accounts_.push_back(std::make_unique<Account>(QString("%1-%2").arg(name).arg(i)));
            scales_.push_back(std::make_unique<SimulatedScale>(*accounts_.back(), kPacketInterval));
        }
    }

    // A program on each account, started once the account's settings files are marked; weighing on return.
    std::vector<std::unique_ptr<Program>> StartWeighing(const std::map<QString, QString>& extra = {}) {
        std::vector<std::unique_ptr<Program>> programs;
        for (const auto& account : accounts_) {
            MarkSettingsFiles(*account);
            programs.push_back(std::make_unique<Program>(*account, KESTRELON_PROGRAM, extra));
        }
        for (size_t i = 0; i < programs.size(); ++i)
            EXPECT_TRUE(Weighing(*programs[i], *scales_[i])) << programs[i]->Errors().toStdString();
        return programs;
    }

    void ExpectEachEndedAndWroteItsSettings(std::vector<std::unique_ptr<Program>>& programs) {
        for (size_t i = 0; i < programs.size(); ++i) {
            ExpectEndedWithZero(*programs[i]);
            ExpectSettingsFilesWritten(*accounts_[i]);
        }
    }

    std::vector<std::unique_ptr<Account>> accounts_;
    std::vector<std::unique_ptr<SimulatedScale>> scales_;
};

TEST_F(EndWhileWeighing, FourProgramsEndedBySigtermAtOnce) {
    MakeScales("sigterm-weighing", 4);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::unique_ptr<Program>> programs = StartWeighing();
        ASSERT_FALSE(HasFailure());
        for (const auto& program : programs) program->Process().terminate();
        ExpectEachEndedAndWroteItsSettings(programs);
    }
}

// The operator's close on a desktop: the window manager's close of the window (Alt+F4 in openbox), then Yes to
// "Are you sure you want to exit?", for each program on the display in turn.
TEST_F(EndWhileWeighing, TwoProgramsClosedByTheirWindowsOnAManagedDisplay) {
    QStringList missing = ManagedDisplay::MissingTools();
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) missing << "xdotool";
    if (!missing.isEmpty()) GTEST_SKIP() << missing.join(", ").toStdString() << " not installed";
    ManagedDisplay display(QSize(1366, 768));
    ASSERT_TRUE(display.Ready()) << "no managed display " << display.Name().toStdString();
    MakeScales("closed-weighing", 2);
    // The program's shown window of that title, made active once the manager has framed it; false when none.
    const auto activate = [&display](Program& program, const QString& title) {
        QString id;
        WaitUntil(
            [&] {
                id =
                    display
                        .Query("xdotool", {"search", "--all", "--onlyvisible", "--pid",
                                           QString::number(program.Process().processId()), "--name", "^" + title + "$"})
                        .section('\n', 0, 0)
                        .trimmed();
                return !id.isEmpty() && !display.FrameOf(title).isEmpty();
            },
            kLimit);
        if (id.isEmpty()) return false;
        display.Query("xdotool", {"windowactivate", "--sync", id});
        return true;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::unique_ptr<Program>> programs =
            StartWeighing({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.Name()}});
        ASSERT_FALSE(HasFailure());
        for (const auto& program : programs) {
            ASSERT_TRUE(activate(*program, "Kestrelon 5.0")) << program->Errors().toStdString();
            display.Query("xdotool", {"key", "alt+F4"});
            ASSERT_TRUE(activate(*program, "Confirm")) << program->Errors().toStdString();
            display.Query("xdotool", {"key", "Return"});
        }
        ExpectEachEndedAndWroteItsSettings(programs);
    }
}

TEST(Install, PutsTheProgramSchemaIconAndAValidDesktopEntryWhereADesktopFindsThem) {
    const QString prefix = TestHome() + "/prefix";
    const QString buildDir = QFileInfo(KESTRELON_PROGRAM).absolutePath();
    QProcess install;
    install.start("cmake", {"--install", buildDir, "--prefix", prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo(prefix + "/bin/kestrelon").isExecutable());
    // Where the installed program looks for the module it maps in at the first e-mail.
    EXPECT_TRUE(QFile::exists(prefix + "/bin/" KESTRELON_MODULE_DIR_FROM_PROGRAM "/kestrelon-email.so"));
    // And for the PDF viewer's render process.
    EXPECT_TRUE(QFileInfo(prefix + "/bin/" KESTRELON_MODULE_DIR_FROM_PROGRAM "/kestrelon-pdf-render").isExecutable());
    EXPECT_TRUE(QFile::exists(prefix + "/share/kestrelon/schema/scale_general_Create.sql"));
    EXPECT_TRUE(QFile::exists(prefix + "/share/icons/hicolor/scalable/apps/kestrelon.svg"));
    const QString entry = prefix + "/share/applications/kestrelon.desktop";
    ASSERT_TRUE(QFile::exists(entry));
    QProcess validate;
    validate.start("desktop-file-validate", {entry});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    EXPECT_TRUE(validate.readAllStandardOutput().trimmed().isEmpty());
}
