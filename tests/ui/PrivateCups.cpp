/*
 * Runs a CUPS scheduler of the test's own inside a temporary folder, reachable only through a
 * socket file there, and lets tests add queues and run CUPS tools against it. Start must come
 * before AddQueue or Run, since both depend on socket_, which Start sets. SocketDevice stands in
 * for a printer, collecting every job's bytes over TCP. ScopedCupsServer points this process's
 * CUPS client at a socket and restores the previous server when destroyed.
 */
#include "tests/ui/PrivateCups.h"

#include <cups/cups.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpSocket>

#include "support/TestSupport.h"

namespace kestrelon::test {
namespace {

// A failed open is ignored here; it shows only later, when Start waits for the scheduler to
// answer.
void WriteFile(const QString& path, const QString& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
}

}  // namespace

QString PrivateCups::Start() {
    const QString cupsd = QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/usr/local/sbin"});
    if (cupsd.isEmpty()) return "cupsd is not installed (scripts/install-deps installs cups)";
    if (!folder_.isValid()) return "no temporary folder";
    const QString root = folder_.path();
    // The folders that cups-files.conf names below, made before the scheduler needs them.
    for (const char* sub : {"spool", "cache", "state", "tmp", "log"}) QDir(root).mkpath(sub);
    socket_ = root + "/cups.sock";
    // Allowing every request, including /admin, lets lpadmin add queues without authenticating.
    WriteFile(root + "/cupsd.conf", "Listen " + socket_ +
                                        "\nLogLevel warn\n<Location />\n  Order allow,deny\n  Allow all\n"
                                        "</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n"
                                        "</Location>\n");
    WriteFile(root + "/cups-files.conf", "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nCacheDir " + root +
                                             "/cache\nStateDir " + root + "/state\nTempDir " + root +
                                             "/tmp\nErrorLog " + root + "/log/error_log\nAccessLog " + root +
                                             "/log/access_log\nPageLog " + root +
                                             "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
    // Merged output lets the failure message below include whatever cupsd printed.
    scheduler_.setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps cupsd in the foreground, so this QProcess owns it and Stop can end it.
    scheduler_.start(cupsd, {"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
    if (!scheduler_.waitForStarted(30000)) return "cupsd did not start";
    // A started process may not yet accept requests; lpstat -r is polled until the scheduler says
    // it is running.
    const bool running = WaitUntil(
        [&] { return scheduler_.state() == QProcess::Running && Run("lpstat", {"-r"}).contains("is running"); });
    if (!running) return "cupsd is not answering: " + QString::fromLocal8Bit(scheduler_.readAll());
    return {};
}

PrivateCups::~PrivateCups() {
    Stop();
}

void PrivateCups::Stop() {
    // The destructor calls Stop too, so a second call returns here.
    if (scheduler_.state() == QProcess::NotRunning) return;
    scheduler_.terminate();
    // SIGTERM first, SIGKILL only if cupsd is still up after 10 s.
    if (!scheduler_.waitForFinished(10000)) scheduler_.kill();
    scheduler_.waitForFinished(5000);
}

QString PrivateCups::AddQueue(const QString& name, const QString& deviceUri) {
    const QString added = Run("lpadmin", {"-p", name, "-E", "-v", deviceUri});
    // lpadmin's output is kept only to explain a failure; success is judged by lpstat listing the
    // queue.
    if (!Run("lpstat", {"-p", name}).contains(name)) return "lpadmin did not add the queue " + name + ": " + added;
    return {};
}

QString SocketDevice::Listen() {
    // Port 0 lets the system choose one; Uri reads it back afterwards.
    if (!server_.listen(QHostAddress::LocalHost, 0)) return "cannot listen for the queue's device";
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        QTcpSocket* job = server_.nextPendingConnection();
        QObject::connect(job, &QTcpSocket::readyRead, [this, job] { received_ += job->readAll(); });
        // A job counts only once its connection closes, after the last bytes are read; all jobs
        // share one buffer.
        QObject::connect(job, &QTcpSocket::disconnected, [this, job] {
            received_ += job->readAll();
            ++jobsReceived_;
        });
    });
    return {};
}

QString SocketDevice::Uri() const {
    return "socket://127.0.0.1:" + QString::number(server_.serverPort());
}

bool SocketDevice::WaitForJob() {
    return WaitUntil([&] { return jobsReceived_ > 0; }, std::chrono::seconds(60));
}

QString PrivateCups::Run(const QString& program, const QStringList& arguments) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CUPS_SERVER", socket_);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A timeout gives an empty string, so callers' contains checks fail.
    if (!process.waitForFinished(30000)) return {};
    return QString::fromLocal8Bit(process.readAll());
}

ScopedCupsServer::ScopedCupsServer(const QString& socket) : saved_(qEnvironmentVariable("CUPS_SERVER")) {
    // saved_ alone cannot tell an unset variable from an empty one.
    hadVariable_ = qEnvironmentVariableIsSet("CUPS_SERVER");
    qputenv("CUPS_SERVER", socket.toLocal8Bit());
    cupsSetServer(socket.toLocal8Bit().constData());
}

ScopedCupsServer::~ScopedCupsServer() {
    if (hadVariable_)
        qputenv("CUPS_SERVER", saved_.toLocal8Bit());
    else
        qunsetenv("CUPS_SERVER");
    // Back to the default: the next request reads the variable again.
    cupsSetServer(nullptr);
}

}  // namespace kestrelon::test
