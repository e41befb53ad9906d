/*
 * Starts detached programs unless a ScopedLaunchRecorder is alive. Recorders form a stack through
 * outer_, and the innermost one records the request and returns its set result.
 */
#include "platform/core/Launcher.h"

#include <QProcess>

namespace kestrelon::platform {
namespace {

ScopedLaunchRecorder* innermost = nullptr;

}  // namespace

bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory) {
    if (innermost != nullptr) {
        innermost->launches_.push_back(LaunchRequest{program, arguments, workingDirectory});
        return innermost->result_;
    }
    // An empty program is refused before QProcess is called.
    if (program.isEmpty()) return false;
    return QProcess::startDetached(program, arguments, workingDirectory);
}

ScopedLaunchRecorder::ScopedLaunchRecorder(bool result) : result_(result), outer_(innermost) {
    innermost = this;
}

ScopedLaunchRecorder::~ScopedLaunchRecorder() {
    innermost = outer_;
}

}  // namespace kestrelon::platform
