// A display of its own for tests that need a real window manager: Xvfb at a size, with openbox managing
// its windows (frames and title bars), as an operator's desktop would.
#pragma once

#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace kestrelon::test {

class ManagedDisplay {
public:
    explicit ManagedDisplay(const QSize& size);
    ~ManagedDisplay();
    ManagedDisplay(const ManagedDisplay&) = delete;
    ManagedDisplay& operator=(const ManagedDisplay&) = delete;

    // The tools it needs that are not installed (the caller skips when any is missing).
    static QStringList MissingTools();

    bool Ready() const { return ready_; }
    QString Name() const { return name_; }

    // The standard output of a program run on the display.
    QString Query(const QString& program, const QStringList& arguments) const;

    // The outer rectangle of the named window, its manager's frame included; empty while not managed.
    QRect FrameOf(const QString& title) const;

private:
    QString name_;
    QProcess server_;
    QProcess manager_;
    bool ready_ = false;
};

}  // namespace kestrelon::test
