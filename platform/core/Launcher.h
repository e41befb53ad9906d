// Starts external programs (file manager, mail client, system tools) detached from the program, always with
// an argument list and never through a shell. Tests replace the start with a recorder.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kestrelon::platform {

struct LaunchRequest {
    QString Program;
    QStringList Arguments;
    QString WorkingDirectory;  // empty: the program's current folder
};

// Returns whether the program started; a program that does not exist gives false.
bool StartDetached(const QString& program, const QStringList& arguments = {}, const QString& workingDirectory = {});

// Records every start while it lives and answers with the given result instead of starting anything; the
// innermost one records. Main thread only.
class ScopedLaunchRecorder {
public:
    explicit ScopedLaunchRecorder(bool result = true);
    ~ScopedLaunchRecorder();
    ScopedLaunchRecorder(const ScopedLaunchRecorder&) = delete;
    ScopedLaunchRecorder& operator=(const ScopedLaunchRecorder&) = delete;

    const std::vector<LaunchRequest>& Launches() const { return launches_; }
    void SetResult(bool result) { result_ = result; }

private:
    friend bool StartDetached(const QString&, const QStringList&, const QString&);

    bool result_;
    std::vector<LaunchRequest> launches_;
    ScopedLaunchRecorder* outer_;
};

}  // namespace kestrelon::platform
