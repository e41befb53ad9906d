// A display of its own for tests that need a real window manager: Xvfb at a size, with openbox managing
// its windows (frames and title bars), as an operator's desktop would.
#pragma once

#include <QList>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <utility>

namespace kestrelon::test {

// What the X tools tell of a display's windows, as its manager frames, stacks and focuses them; a test
// running on the display (a child given its DISPLAY) asks through it too.
class DisplayQueries {
public:
    explicit DisplayQueries(QString name) : name_(std::move(name)) {}

    // The standard output of a program run on the display.
    QString Query(const QString& program, const QStringList& arguments) const;

    // The outer rectangle of the named window, its manager's frame included; empty while not managed.
    QRect FrameOf(const QString& title) const;

    // The managed windows from the bottom of the stack to its top (_NET_CLIENT_LIST_STACKING).
    QList<quint64> Stacking() const;
    // The window that has the focus as its manager says (_NET_ACTIVE_WINDOW); 0 when none.
    quint64 ActiveWindow() const;

protected:
    QString name_;
};

class ManagedDisplay : public DisplayQueries {
public:
    explicit ManagedDisplay(const QSize& size);
    ~ManagedDisplay();
    ManagedDisplay(const ManagedDisplay&) = delete;
    ManagedDisplay& operator=(const ManagedDisplay&) = delete;

    // The tools it needs that are not installed (the caller skips when any is missing).
    static QStringList MissingTools();

    bool Ready() const { return ready_; }
    QString Name() const { return name_; }
    // Why the display is not ready, with the last lines Xvfb and openbox printed; empty once it is.
    QString Why();

private:
    QProcess server_;
    QProcess manager_;
    bool ready_ = false;
    QString why_;
};

}  // namespace kestrelon::test
