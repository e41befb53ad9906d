#include "support/ManagedDisplay.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include "support/TestSupport.h"

namespace kestrelon::test {
namespace {

constexpr auto kLimit = std::chrono::seconds(30);

}  // namespace

ManagedDisplay::ManagedDisplay(const QSize& size) {
    // Xvfb picks a free display itself and names it on its output once it serves: tests running at the
    // same time never race for one number.
    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(size.width()).arg(size.height()),
                           "-nolisten", "tcp"});
    QByteArray announced;
    ready_ = WaitUntil(
        [&] {
            announced += server_.readAllStandardOutput();
            return announced.contains('\n');
        },
        kLimit);
    name_ = ":" + QString::fromLatin1(announced.trimmed());
    if (!ready_) return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", name_);
    manager_.setProcessEnvironment(env);
    manager_.start("openbox", {});
    // The manager is in charge once it names itself on the root window.
    ready_ = WaitUntil(
        [&] {
            return Query("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
        },
        kLimit);
}

ManagedDisplay::~ManagedDisplay() {
    for (QProcess* process : {&manager_, &server_}) {
        process->terminate();
        if (!process->waitForFinished(10000)) process->kill();
        process->waitForFinished(10000);
    }
}

QStringList ManagedDisplay::MissingTools() {
    QStringList missing;
    for (const char* tool : {"Xvfb", "openbox", "xprop", "xwininfo"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) missing << tool;
    return missing;
}

QString ManagedDisplay::Query(const QString& program, const QStringList& arguments) const {
    QProcess query;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", name_);
    query.setProcessEnvironment(env);
    query.start(program, arguments);
    query.waitForFinished(10000);
    return QString::fromUtf8(query.readAllStandardOutput());
}

QRect ManagedDisplay::FrameOf(const QString& title) const {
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

}  // namespace kestrelon::test
