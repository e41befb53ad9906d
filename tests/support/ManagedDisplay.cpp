#include "support/ManagedDisplay.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include "support/TestSupport.h"

namespace kestrelon::test {
namespace {

constexpr auto kLimit = std::chrono::seconds(30);

// The last lines a process printed, enough to say why it did not serve.
QString Tail(const QByteArray& output, int lines = 12) {
    QStringList all = QString::fromLocal8Bit(output).split('\n', Qt::SkipEmptyParts);
    if (all.size() > lines) all = all.mid(all.size() - lines);
    return all.join('\n');
}

}  // namespace

ManagedDisplay::ManagedDisplay(const QSize& size) : DisplayQueries(QString()) {
    // Xvfb picks a free display itself and names it on its output once it serves: tests running at the
    // same time never race for one number. Without -noreset the server resets whenever its last client
    // leaves, as each probe below does: the reset clears the root window's properties and drops the
    // connections being set up meanwhile, and on a busy machine the manager's own is often among them
    // (openbox: "Failed to open the display").
    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(size.width()).arg(size.height()),
                           "-nolisten", "tcp", "-noreset"});
    QByteArray announced;
    const bool named = WaitUntil(
        [&] {
            announced += server_.readAllStandardOutput();
            return announced.contains('\n') || server_.state() == QProcess::NotRunning;
        },
        kLimit);
    if (!named || !announced.contains('\n')) {
        why_ = "Xvfb named no display";
        return;
    }
    name_ = ":" + QString::fromLatin1(announced.trimmed());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", name_);
    manager_.setProcessEnvironment(env);
    manager_.start("openbox", {});
    // The manager is in charge once it names itself on the root window and has published the work area that
    // windows are placed in.
    const auto managed = [&] {
        const QString root = Query("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA"});
        return root.contains("window id") && root.contains("_NET_WORKAREA(CARDINAL)");
    };
    WaitUntil([&] { return manager_.state() == QProcess::NotRunning || managed(); }, kLimit);
    if (manager_.state() != QProcess::Running)
        why_ = "openbox ended";
    else if (!managed())
        why_ = "openbox did not take the display";
    else
        ready_ = true;
}

ManagedDisplay::~ManagedDisplay() {
    for (QProcess* process : {&manager_, &server_}) {
        process->terminate();
        if (!process->waitForFinished(10000)) process->kill();
        process->waitForFinished(10000);
    }
}

QString ManagedDisplay::Why() {
    if (ready_) return {};
    const auto printed = [](QProcess& process) {
        return Tail(process.readAllStandardOutput() + process.readAllStandardError());
    };
    return QString("no managed display %1: %2\nXvfb printed:\n%3\nopenbox printed:\n%4")
        .arg(name_, why_, printed(server_), printed(manager_));
}

QStringList ManagedDisplay::MissingTools() {
    QStringList missing;
    for (const char* tool : {"Xvfb", "openbox", "xprop", "xwininfo", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) missing << tool;
    return missing;
}
QString DisplayQueries::Query(const QString& program, const QStringList& arguments) const {
    QProcess query;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", name_);
    query.setProcessEnvironment(env);
    query.start(program, arguments);
    query.waitForFinished(10000);
    return QString::fromUtf8(query.readAllStandardOutput());
}

QRect DisplayQueries::FrameOf(const QString& title) const {
    const QString info = Query("xwininfo", {"-name", title});
    const QString extents = Query("xprop", {"-name", title, "_NET_FRAME_EXTENTS"});
    const auto number = [&](const QString& text, const QString& pattern) {
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    const QRegularExpressionMatch frame = QRegularExpression(R"(= (\d+), (\d+), (\d+), (\d+))").match(extents);
    if (!frame.hasMatch() || number(info, R"(Width: (\d+))") < 0) return {};
    const int left = frame.captured(1).toInt(), right = frame.captured(2).toInt();
    const int top = frame.captured(3).toInt(), bottom = frame.captured(4).toInt();
    return {number(info, R"(Absolute upper-left X: +(-?\d+))") - left,
            number(info, R"(Absolute upper-left Y: +(-?\d+))") - top, number(info, R"(Width: (\d+))") + left + right,
            number(info, R"(Height: (\d+))") + top + bottom};
}

QList<quint64> DisplayQueries::Stacking() const {
    QList<quint64> windows;
    const QString list = Query("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    const QRegularExpression id(R"(0x[0-9a-fA-F]+)");
    for (auto match = id.globalMatch(list); match.hasNext();)
        windows << match.next().captured(0).toULongLong(nullptr, 16);
    return windows;
}

quint64 DisplayQueries::ActiveWindow() const {
    const QRegularExpressionMatch match =
        QRegularExpression(R"(window id # (0x[0-9a-fA-F]+))").match(Query("xprop", {"-root", "_NET_ACTIVE_WINDOW"}));
    return match.hasMatch() ? match.captured(1).toULongLong(nullptr, 16) : 0;
}

}  // namespace kestrelon::test
