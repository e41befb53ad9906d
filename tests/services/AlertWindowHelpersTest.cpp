/*
 * Exercises the alert windows of TDMAlertWindowHelpers: how quick alerts share one window, the
 * default caption and image of an error alert, the handling of pending events during an alert,
 * what happens once the event loop has ended, the window's configured look, its self-closing and
 * the process-wide instance. SetUp removes the session bus before each case, so every alert takes
 * the window path through dxAlertWindowManager1. One case reruns itself in a child process,
 * because ending the event loop cannot be undone inside the test process.
 */
#include "services/AlertWindowHelpers.h"

#include "ServicesTestSupport.h"
#include "platform/core/Application.h"
#include "services/MenuImageIndex.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTimer>

using namespace kestrelon;
using kestrelon::test::WaitUntil;

namespace {

// The alerts of these tests never reach a notification service.
class AlertWindowHelpersTest : public ::testing::Test {
protected:
    void SetUp() override { test::UseNoSessionBus(); }

    // Returns the first open window; callers check Count() or test for nullptr before use.
    platform::AlertWindow* OpenWindow() { return helpers.dxAlertWindowManager1.Items(0); }

    TDMAlertWindowHelpers helpers;
};

// The second alert comes within the display time, so it is added as a second message to the open
// window and becomes the current one, index 1.
TEST_F(AlertWindowHelpersTest, TwoAlertsInQuickSuccessionShareOneWindowShowingTheSecond) {
    helpers.ShowAlertMessage("Email Sent", "Your email has been sent to:\n\na@example.com", AlertImage::Information);
    helpers.ShowAlertMessage("Scale 1", "COM3 is not available", AlertImage::Warning);

    ASSERT_EQ(helpers.dxAlertWindowManager1.Count(), 1);
    platform::AlertWindow* window = OpenWindow();
    ASSERT_EQ(window->MessageCount(), 2);
    EXPECT_EQ(window->CurrentMessageIndex(), 1);
    EXPECT_EQ(window->CurrentMessage().Caption, "Scale 1");
    EXPECT_EQ(window->CurrentMessage().ImageIndex, AlertImage::Warning);
    EXPECT_EQ(window->Messages()[0].Caption, "Email Sent");
    EXPECT_EQ(window->Messages()[0].Text, "Your email has been sent to:\n\na@example.com");
}

TEST_F(AlertWindowHelpersTest, ErrorAlertWithoutCaptionShowsErrorAndTheErrorImage) {
    // An empty caption becomes "Error"; both error alerts get image index 0, whatever their
    // caption.
    helpers.ShowErrorAlertMessage("", "The relay refused the message");
    helpers.ShowErrorAlertMessage("Send failed", "No connection");

    platform::AlertWindow* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->MessageCount(), 2);
    EXPECT_EQ(window->Messages()[0].Caption, "Error");
    EXPECT_EQ(window->Messages()[0].ImageIndex, 0);
    EXPECT_EQ(window->Messages()[0].Text, "The relay refused the message");
    EXPECT_EQ(window->Messages()[1].Caption, "Send failed");
    EXPECT_EQ(window->Messages()[1].ImageIndex, 0);
}

TEST_F(AlertWindowHelpersTest, AlertProcessesPendingEventsBeforeItReturns) {
    bool timerRan = false;
    // A zero-delay timer posted before the call must have fired when the call returns, both when
    // the alert opens the window and when it only adds to one.
    QTimer::singleShot(0, [&] { timerRan = true; });
    helpers.ShowAlertMessage("", "Detecting serial ports", AlertImage::Information);
    EXPECT_TRUE(timerRan);

    timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    helpers.ShowAlertMessage("", "Second message into the open window", AlertImage::Information);
    EXPECT_TRUE(timerRan);
}

// The program's teardown runs after its event loop: an alert then shows nothing and hands no pending event on,
// for the windows that would get it are being destroyed. The end of the loop holds for the whole process, so the
// test runs in a child of its own.
TEST_F(AlertWindowHelpersTest, AfterTheEventLoopHasEndedAnAlertShowsNothingAndProcessesNoEvent) {
    constexpr char kChild[] = "KESTRELON_ALERT_AFTER_THE_END";
    // Parent side: runs only this test in a child with the variable set and the offscreen
    // platform, and passes when the child passes, printing its output otherwise.
    if (!qEnvironmentVariableIsSet(kChild)) {
        const test::ChildRun run = test::RunTestInChild(
            "AlertWindowHelpersTest.AfterTheEventLoopHasEndedAnAlertShowsNothingAndProcessesNoEvent", {{kChild, "1"}},
            "offscreen");
        EXPECT_TRUE(run.Passed()) << run.output.toStdString();
        return;
    }
    // Child side: ending the application's event loop first puts the helpers in the after-the-end
    // state.
    platform::Application::Terminate();
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    helpers.ShowAlertMessage("Scale 1", "127.0.0.1:4001 is closed", AlertImage::Information);
    // The zero timer stays pending and no window is opened.
    EXPECT_FALSE(timerRan);
    EXPECT_EQ(helpers.dxAlertWindowManager1.Count(), 0);
}

TEST_F(AlertWindowHelpersTest, AlertWindowHasThePartsLook) {
    const platform::AlertWindowManager& manager = helpers.dxAlertWindowManager1;
    // Display time is in milliseconds; the size and fonts are the ones the screenshot case below
    // relies on.
    EXPECT_EQ(manager.DisplayTime(), 2000);
    EXPECT_EQ(manager.WindowSize(), QSize(300, 150));
    EXPECT_EQ(manager.CaptionFont().family(), "Segoe UI");
    EXPECT_EQ(manager.CaptionFont().pixelSize(), 13);
    EXPECT_TRUE(manager.CaptionFont().bold());
    EXPECT_EQ(manager.TextFont().pixelSize(), 13);
    EXPECT_FALSE(manager.TextFont().bold());
    EXPECT_EQ(manager.NavigationPanelFont().pixelSize(), 13);
    ASSERT_EQ(manager.Images(), &helpers.cxImageList1);
    // The image list has one image for each AlertImage value, and none of them is null.
    EXPECT_EQ(helpers.cxImageList1.Count(), AlertImage::Count);
    for (int index = 0; index < AlertImage::Count; ++index)
        EXPECT_FALSE(helpers.cxImageList1.Image(index).isNull()) << "alert image " << index;
}

TEST_F(AlertWindowHelpersTest, AlertWindowClosesByItselfAfterTwoSeconds) {
    helpers.ShowAlertMessage("", "Detecting serial ports", AlertImage::Information);
    EXPECT_EQ(helpers.dxAlertWindowManager1.Count(), 1);
    // The ten-second bound leaves room above the two-second display time.
    EXPECT_TRUE(WaitUntil([&] { return helpers.dxAlertWindowManager1.Count() == 0; }, std::chrono::seconds(10)));

    // Once the old window has closed, a new alert opens a fresh window holding only its own
    // message.
    helpers.ShowAlertMessage("", "A later alert opens a new window", AlertImage::Information);
    ASSERT_EQ(helpers.dxAlertWindowManager1.Count(), 1);
    EXPECT_EQ(OpenWindow()->MessageCount(), 1);
}

TEST_F(AlertWindowHelpersTest, ProcessWideInstanceIsMadeOnce) {
    TDMAlertWindowHelpers& shared = DMAlertWindowHelpers();
    // DMAlertWindowHelpers returns the same object on each call.
    EXPECT_EQ(&DMAlertWindowHelpers(), &shared);
}

// Saves the picture of an alert window with two messages for a look by eye.
TEST_F(AlertWindowHelpersTest, ScreenshotShowsCaptionTextImageAndNavigation) {
    helpers.ShowAlertMessage("Email Sent", "Your email has been sent to:\n\noffice@example.com",
                             AlertImage::Information);
    helpers.ShowErrorAlertMessage("", "Scale 1: port COM3 is not available.\nCheck the cable and the port settings.");
    platform::AlertWindow* window = OpenWindow();
    ASSERT_NE(window, nullptr);

    const QImage shot = window->grab().toImage();
    // grab() works in device pixels, so the expected size scales with the ratio: at ratio 2,
    // 300x150 becomes 600x300.
    EXPECT_EQ(shot.size(), QSize(300, 150) * shot.devicePixelRatio());
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    QStringList texts;
    for (const QLabel* label : labels)
        if (label->isVisibleTo(window)) texts << label->text();
    EXPECT_TRUE(texts.contains("Error"));
    EXPECT_TRUE(texts.contains("2 of 2"));

    test::SaveScreenshot(window, "AlertWindow");
}

}  // namespace
