#include "platform/core/MessageWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace kestrelon::platform {
namespace {

// Tells a window that messages wait in its queue; one is posted for a burst of messages, not one for each,
// so a busy poster costs one event and one wake-up of the window's thread per burst.
const QEvent::Type MessagesWaitingEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// Handles to live windows and the messages queued for each. A poster holds the lock while it queues, and a
// window leaves the table under the same lock before it is gone, so nothing is queued for a destroyed
// window and what was queued goes with it.
struct WindowTable {
    struct Entry {
        MessageWindow* window = nullptr;
        std::deque<Message> queue;
        // A waiting event is queued and has not started delivering yet.
        bool eventPosted = false;
    };
    std::mutex mutex;
    std::unordered_map<WindowHandle, Entry> windows;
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
    table.windows.emplace(handle_, WindowTable::Entry{this, {}, false});
}

MessageWindow::~MessageWindow() {
    WindowTable& table = Windows();
    std::lock_guard lock(table.mutex);
    table.windows.erase(handle_);
}

void MessageWindow::DiscardMessages() {
    WindowTable& table = Windows();
    std::lock_guard lock(table.mutex);
    table.windows.at(handle_).queue.clear();
}

void MessageWindow::WndProc(Message& message) {
    if (onMessage_)
        onMessage_(message);
    else
        DefaultHandler(message);
}

void MessageWindow::DefaultHandler(Message&) {}

bool MessageWindow::event(QEvent* event) {
    if (event->type() != MessagesWaitingEventType) return QObject::event(event);
    WindowTable& table = Windows();
    // Only the messages queued by now: one posted while they are handled gets an event of its own, so a
    // window that posts to itself leaves the event loop room. A handler that processes events delivers
    // the later ones first-come first-served from the same queue, so the order of posting holds.
    size_t waiting = 0;
    {
        std::lock_guard lock(table.mutex);
        WindowTable::Entry& entry = table.windows.at(handle_);
        entry.eventPosted = false;
        waiting = entry.queue.size();
    }
    // A handler may destroy the window; its queue went with it then.
    const QPointer<MessageWindow> alive(this);
    for (; waiting > 0 && !alive.isNull(); --waiting) {
        Message message;
        {
            std::lock_guard lock(table.mutex);
            std::deque<Message>& queue = table.windows.at(handle_).queue;
            if (queue.empty()) break;
            message = queue.front();
            queue.pop_front();
        }
        WndProc(message);
    }
    return true;
}

bool PostMessage(WindowHandle window, unsigned msg, WPARAM wParam, LPARAM lParam) {
    WindowTable& table = Windows();
    std::lock_guard lock(table.mutex);
    const auto found = table.windows.find(window);
    if (found == table.windows.end()) return false;
    WindowTable::Entry& entry = found->second;
    entry.queue.push_back(Message{msg, wParam, lParam});
    if (!entry.eventPosted) {
        entry.eventPosted = true;
        QCoreApplication::postEvent(entry.window, new QEvent(MessagesWaitingEventType));
    }
    return true;
}

bool IsWindow(WindowHandle window) {
    WindowTable& table = Windows();
    std::lock_guard lock(table.mutex);
    return table.windows.contains(window);
}

}  // namespace kestrelon::platform
