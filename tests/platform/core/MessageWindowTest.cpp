/*
 * Exercises MessageWindow, whose handle lets PostMessage queue numbered messages with two
 * parameters from any thread. Queued messages are delivered later, on the main thread, through the
 * event loop, either to WndProc, which passes what it does not claim to DefaultHandler, or to a
 * callback set with SetOnMessage. The tests pin down delivery order, dropping after destruction or
 * DiscardMessages, handles that are never reused, and handlers that re-enter the event loop or
 * destroy their own window.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/MessageWindow.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;
using namespace kestrelon::platform;
using kestrelon::test::PumpEvents;
using kestrelon::test::WaitUntil;

namespace {

// One delivered message, and whether it was handled on the thread that owns the application
// object.
struct Received {
    unsigned msg;
    WPARAM wParam;
    LPARAM lParam;
    bool onMainThread;
};

// Splits deliveries at WM_APP: application messages are recorded in handled, and lower numbers go
// through the base WndProc, whose fallback lands in unhandled.
class RecordingWindow : public MessageWindow {
public:
    std::vector<Received> handled;
    std::vector<unsigned> unhandled;

protected:
    void WndProc(Message& message) override {
        if (message.Msg >= WM_APP)
            handled.push_back({message.Msg, message.WParam, message.LParam,
                               QThread::currentThread() == QCoreApplication::instance()->thread()});
        else
            MessageWindow::WndProc(message);
    }
    void DefaultHandler(Message& message) override { unhandled.push_back(message.Msg); }
};

TEST(MessageWindowTest, PostedMessagesArriveInOrderWithTheirParameters) {
    RecordingWindow window;
    EXPECT_TRUE(PostMessage(window.Handle(), WM_APP + 401, 7, -3));
    EXPECT_TRUE(PostMessage(window.Handle(), WM_APP + 403));
    EXPECT_TRUE(window.handled.empty()) << "a post is queued, not delivered at once";

    // WaitUntil has to let queued events run, or handled would never grow on this same thread.
    ASSERT_TRUE(WaitUntil([&] { return window.handled.size() == 2; }));
    EXPECT_EQ(window.handled[0].msg, 0x8191u);
    EXPECT_EQ(window.handled[0].wParam, 7u);
    // The negative LPARAM keeps its sign through the queue.
    EXPECT_EQ(window.handled[0].lParam, -3);
    EXPECT_EQ(window.handled[1].msg, WM_APP + 403);
    // Parameters left out of PostMessage arrive as zero.
    EXPECT_EQ(window.handled[1].wParam, 0u);
}

TEST(MessageWindowTest, PostsFromAnotherThreadArriveOnTheMainThreadInOrder) {
    RecordingWindow window;
    const WindowHandle handle = window.Handle();
    constexpr int Count = 500;
    // A plain std::thread posts all 500 messages and is joined before the wait, so every post is
    // queued before any delivery is awaited.
    std::thread poster([handle] {
        for (int i = 0; i < Count; ++i) PostMessage(handle, WM_APP + 1, static_cast<WPARAM>(i));
    });
    poster.join();

    ASSERT_TRUE(WaitUntil([&] { return window.handled.size() == Count; }));
    for (int i = 0; i < Count; ++i) {
        // Posts from one thread keep their order, and each one is handled on the main thread.
        EXPECT_EQ(window.handled[i].wParam, static_cast<WPARAM>(i));
        EXPECT_TRUE(window.handled[i].onMainThread);
    }
}

TEST(MessageWindowTest, PostToADestroyedWindowIsDropped) {
    auto window = std::make_unique<RecordingWindow>();
    const WindowHandle handle = window->Handle();
    EXPECT_TRUE(IsWindow(handle));
    // Destroying the window invalidates its handle at once, so later posts return false instead of
    // queuing.
    window.reset();

    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(PostMessage(handle, WM_APP + 1));
    // Handle 0 never names a window.
    EXPECT_FALSE(PostMessage(0, WM_APP + 1));
}

TEST(MessageWindowTest, MessagesQueuedBeforeDestructionAreDropped) {
    int delivered = 0;
    auto window = std::make_unique<MessageWindow>();
    window->SetOnMessage([&](Message&) { ++delivered; });
    ASSERT_TRUE(PostMessage(window->Handle(), WM_APP + 1));
    // The post was accepted while the window lived; destruction must still drop it, and pumping
    // for 100 ms gives a kept message the chance to show up.
    window.reset();
    PumpEvents(100ms);
    EXPECT_EQ(delivered, 0);
}

// Discarded messages are not handled, even by a handler that runs while their event is on its way; a message
// posted after the discard is.
TEST(MessageWindowTest, DiscardedMessagesAreNeverHandledAndLaterOnesAre) {
    MessageWindow window;
    std::vector<int> handled;
    window.SetOnMessage([&](Message& message) {
        handled.push_back(static_cast<int>(message.WParam));
        // Discarding inside the handler for 1 drops 2 and 3, even though they were queued before
        // it ran.
        if (message.WParam == 1) window.DiscardMessages();
    });
    for (WPARAM n : {1, 2, 3}) ASSERT_TRUE(PostMessage(window.Handle(), WM_APP, n));
    ASSERT_TRUE(WaitUntil([&] { return !handled.empty(); }));
    // Once 1 has been handled, 4 and 5 are queued and then discarded from outside the handler; 6
    // is posted after the discard and must arrive.
    for (WPARAM n : {4, 5}) ASSERT_TRUE(PostMessage(window.Handle(), WM_APP, n));
    window.DiscardMessages();
    ASSERT_TRUE(PostMessage(window.Handle(), WM_APP, 6));
    ASSERT_TRUE(WaitUntil([&] { return handled.size() == 2; }));
    // Extra pumping lets any wrongly kept message appear before the final check.
    PumpEvents(50ms);
    EXPECT_EQ(handled, (std::vector<int>{1, 6}));
}

TEST(MessageWindowTest, NewWindowNeverTakesTheHandleOfAGoneOne) {
    auto first = std::make_unique<RecordingWindow>();
    const WindowHandle stale = first->Handle();
    first.reset();
    RecordingWindow second;
    // Handles are not recycled, so a stale handle cannot reach a later window.
    EXPECT_NE(second.Handle(), stale);
    EXPECT_FALSE(PostMessage(stale, WM_APP + 1));
    PumpEvents(50ms);
    EXPECT_TRUE(second.handled.empty());
}

TEST(MessageWindowTest, UnhandledMessagesReachTheDefaultHandler) {
    RecordingWindow window;
    // RecordingWindow claims only messages at or above WM_APP, so this one must reach
    // DefaultHandler through the base WndProc.
    PostMessage(window.Handle(), 0x0005);
    ASSERT_TRUE(WaitUntil([&] { return !window.unhandled.empty(); }));
    EXPECT_EQ(window.unhandled.front(), 0x0005u);
    EXPECT_TRUE(window.handled.empty());
}

TEST(MessageWindowTest, HandlerSetOnTheWindowReceivesMessages) {
    std::vector<unsigned> received;
    MessageWindow window;
    // A plain MessageWindow with no WndProc override hands messages to the SetOnMessage callback.
    window.SetOnMessage([&](Message& message) { received.push_back(message.Msg); });
    PostMessage(window.Handle(), WM_APP + 900);
    ASSERT_TRUE(WaitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.front(), 0x8384u);
}

}  // namespace

// Messages of one burst are handled in one go; a handler that destroys the window drops the rest of the
// burst, and one that processes events in between still sees the messages in the order posted.
TEST(MessageWindowTest, AHandlerThatDestroysItsWindowOrPumpsEventsKeepsTheQueueSound) {
    std::vector<int> order;
    auto window = std::make_unique<MessageWindow>();
    window->SetOnMessage([&](Message& message) {
        order.push_back(static_cast<int>(message.WParam));
        if (message.WParam == 2) {
            // The handler for 2 posts 4 and runs the event loop re-entrantly; 3 was queued
            // earlier, so it must still be handled before 4.
            PostMessage(window->Handle(), WM_APP, 4);
            QCoreApplication::processEvents();
        }
        // Resetting the captured unique_ptr destroys the window from inside its own handler; the
        // wait below watches for the pointer to become null.
        if (message.WParam == 4) window.reset();
    });
    for (WPARAM n : {1, 2, 3}) ASSERT_TRUE(PostMessage(window->Handle(), WM_APP, n));
    ASSERT_TRUE(WaitUntil([&] { return window == nullptr; }));
    PumpEvents(50ms);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

// A window that posts to itself from its handler gets one message per turn of the event loop, so timers and
// other events still run.
TEST(MessageWindowTest, AWindowThatPostsToItselfLeavesTheEventLoopRoom) {
    MessageWindow window;
    int handled = 0;
    window.SetOnMessage([&](Message&) {
        ++handled;
        // Each delivery posts another, so the queue is never empty; the timer firing shows that
        // other events get a turn between messages.
        PostMessage(window.Handle(), WM_APP);
    });
    ASSERT_TRUE(PostMessage(window.Handle(), WM_APP));
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    // The 10 s limit makes a starved event loop fail the test instead of hanging it.
    EXPECT_TRUE(WaitUntil([&] { return timerRan; }, 10s));
    EXPECT_GE(handled, 1);
}
