// Hidden message windows: objects reachable by an integer handle, to which any thread may post numbered messages.
#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>

namespace kestrelon::platform {

// Message numbers keep their Windows values; programs number their own messages from WM_APP.
inline constexpr unsigned WM_APP = 0x8000;

// 0 is no window. Handles are never reused within a process, so a stale handle never reaches a new window.
using WindowHandle = quintptr;
using WPARAM = quintptr;
using LPARAM = qintptr;

struct Message {
    unsigned Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
};

// A window that receives posted messages on the thread it lives in (the main thread for every window of ours).
class MessageWindow : public QObject {
    Q_OBJECT

public:
    using MessageHandler = std::function<void(Message& message)>;

    explicit MessageWindow(QObject* parent = nullptr);
    ~MessageWindow() override;

    WindowHandle Handle() const { return handle_; }

    // Handler used by the default WndProc; without one every message goes to DefaultHandler.
    void SetOnMessage(MessageHandler handler) { onMessage_ = std::move(handler); }

    // Drops every message queued for this window and not yet handled; later posts arrive as usual.
    void DiscardMessages();

protected:
    // Receives every message posted to this window; override it or set OnMessage.
    virtual void WndProc(Message& message);

    // Where unhandled messages go; does nothing, as the default window procedure does for private messages.
    virtual void DefaultHandler(Message& message);

    bool event(QEvent* event) override;

private:
    WindowHandle handle_;
    MessageHandler onMessage_;
};

// Queues the message for the window; safe from any thread. Returns false (and drops the message) when no
// window has that handle. Messages posted from one thread arrive in the order posted; a message still
// queued when its window is destroyed is dropped.
bool PostMessage(WindowHandle window, unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);

// True while a window with that handle exists.
bool IsWindow(WindowHandle window);

}  // namespace kestrelon::platform
