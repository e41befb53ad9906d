#include "platform/core/MessageWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <mutex>
#include <unordered_map>

namespace kestrelon::platform {
namespace {

const QEvent::Type MessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
    explicit MessageEvent(const Message& message) : QEvent(MessageEventType), message(message) {}
    Message message;
};

// Handles to live windows. A poster holds the lock while it queues the event, and a window leaves the
// table under the same lock before it is gone, so an event is never queued for a destroyed window.
struct WindowTable {
    std::mutex mutex;
    std::unordered_map<WindowHandle, MessageWindow*> windows;
    WindowHandle lastHandle = 0;
};

WindowTable& Windows() {
    static WindowTable table;
    return table;
}

}  // namespace

MessageWindow::MessageWindow(QObject* parent) : QObject(parent) {
    WindowTable& table = Windows();
    std::lock_guard lock(table.mutex);
    handle_ = ++table.lastHandle;
    table.windows.emplace(handle_, this);
}

MessageWindow::~MessageWindow() {
    WindowTable& table = Windows();
    std::lock_guard lock(table.mutex);
    table.windows.erase(handle_);
}

void MessageWindow::WndProc(Message& message) {
    if (onMessage_)
        onMessage_(message);
    else
        DefaultHandler(message);
}

void MessageWindow::DefaultHandler(Message&) {}

bool MessageWindow::event(QEvent* event) {
    if (event->type() != MessageEventType) return QObject::event(event);
    WndProc(static_cast<MessageEvent*>(event)->message);
    return true;
}

bool PostMessage(WindowHandle window, unsigned msg, WPARAM wParam, LPARAM lParam) {
    WindowTable& table = Windows();
    std::lock_guard lock(table.mutex);
    const auto found = table.windows.find(window);
    if (found == table.windows.end()) return false;
    QCoreApplication::postEvent(found->second, new MessageEvent(Message{msg, wParam, lParam}));
    return true;
}

bool IsWindow(WindowHandle window) {
    WindowTable& table = Windows();
    std::lock_guard lock(table.mutex);
    return table.windows.contains(window);
}

}  // namespace kestrelon::platform
