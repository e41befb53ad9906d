/*
 * Checks the window actions of TDMSystem against a plain QWidget that the fixture places at (40,
 * 30), sizes to 700x500, shows and registers with platform::SetMainForm before TDMSystem is built.
 * Each test executes size presets, full screen, size to work area or stay on top, and then reads
 * the window's frame geometry, window state and window flags. TearDown clears the registration.
 * The last test clears it early to check that every action then leaves the window alone.
 */
#include "services/DMSystem.h"

#include "ServicesTestSupport.h"
#include "platform/widgets/MainForm.h"
#include "services/FvDMFolderUtils.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using namespace kestrelon;
using kestrelon::test::WaitUntil;

namespace {

// The main window the presets act on: a shown window at a known place.
class DMSystemWindowTest : public test::SystemServicesTest {
protected:
    void SetUp() override {
        test::SystemServicesTest::SetUp();
        window.move(40, 30);
        window.resize(700, 500);
        window.show();
        // ASSERT_TRUE inside SetUp stops the test here if the window never becomes visible, so no
        // action runs on a hidden window.
        ASSERT_TRUE(WaitUntil([&] { return window.isVisible(); }));
        platform::SetMainForm(&window);
        system = std::make_unique<TDMSystem>();
    }

    void TearDown() override { platform::SetMainForm(nullptr); }

    QWidget window;
    // Declared after window, so it is destroyed before the window it acts on.
    std::unique_ptr<TDMSystem> system;
};

TEST_F(DMSystemWindowTest, PresetsGiveTheOuterSizeAndKeepThePosition) {
    const struct {
        platform::Action* action;
        const char* caption;
        QSize size;
    } cases[] = {
        {system->ActionView512x384, "512x384", {512, 384}},       {system->ActionView1024x768, "1024x768", {1024, 768}},
        {system->ActionView1280x1024, "1280x1024", {1280, 1024}}, {system->ActionView1366x768, "1366x768", {1366, 768}},
        {system->ActionView1920x1080, "1920x1080", {1920, 1080}},
    };
    // Read once: every preset must keep this same top-left. Each case starts from the window the
    // previous case left, so a preset that shifted the window fails at that case or a later one.
    const QPoint position = window.frameGeometry().topLeft();
    for (const auto& c : cases) {
        EXPECT_EQ(c.action->Caption(), c.caption);
        ASSERT_TRUE(c.action->Execute());
        EXPECT_EQ(window.frameGeometry().size(), c.size) << c.caption;
        EXPECT_EQ(window.frameGeometry().topLeft(), position) << c.caption;
        EXPECT_EQ(window.windowState(), Qt::WindowNoState) << c.caption;
    }
}

TEST_F(DMSystemWindowTest, PresetMakesAMaximisedWindowNormal) {
    window.showMaximized();
    system->ActionView1024x768->Execute();
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
    EXPECT_EQ(window.frameGeometry().size(), QSize(1024, 768));
}

// Turning full screen on must check the action, drop the border and still leave the window shown,
// because a change of window flags can hide a Qt window until it is shown again.
TEST_F(DMSystemWindowTest, FullScreenCoversTheScreenWithoutBorder) {
    system->ActionViewFullScreen->Execute();
    EXPECT_TRUE(system->ActionViewFullScreen->Checked());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowFullScreen));
}

TEST_F(DMSystemWindowTest, FullScreenOffRestoresBorderStateAndBounds) {
    const QRect bounds = window.frameGeometry();
    system->ActionViewFullScreen->Execute();
    // The second Execute toggles full screen off, and the border, the state and the exact frame
    // rectangle from before must all come back.
    system->ActionViewFullScreen->Execute();
    EXPECT_FALSE(system->ActionViewFullScreen->Checked());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
    EXPECT_EQ(window.frameGeometry(), bounds);
}

TEST_F(DMSystemWindowTest, PresetLeavesFullScreenFirst) {
    system->ActionViewFullScreen->Execute();
    system->ActionView1024x768->Execute();
    EXPECT_FALSE(system->ActionViewFullScreen->Checked());
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
    // (40, 30) is the fixture's position, so the preset works from the bounds the window had
    // before full screen.
    EXPECT_EQ(window.frameGeometry(), QRect(QPoint(40, 30), QSize(1024, 768)));
}

TEST_F(DMSystemWindowTest, SizeToWorkAreaTakesTheMonitorOriginAndItsWorkAreaSize) {
    system->ActionViewFullScreen->Execute();
    EXPECT_EQ(system->ActionViewSizeToWorkArea->Caption(), "Size to Work Area");
    system->ActionViewSizeToWorkArea->Execute();
    const QScreen* screen = window.screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(system->ActionViewFullScreen->Checked());
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
    EXPECT_EQ(window.frameGeometry().topLeft(), screen->geometry().topLeft());
    // Origin comes from the whole monitor and size from its available area. On a 1920x1080 monitor
    // with a 40-pixel panel along the bottom, the frame would sit at (0, 0) at 1920x1040.
    EXPECT_EQ(window.frameGeometry().size(), screen->availableGeometry().size());
}

TEST_F(DMSystemWindowTest, StayOnTopFollowsItsCheck) {
    EXPECT_EQ(system->ActionViewStayOnTop->Caption(), "Stay On Top");
    system->ActionViewStayOnTop->Execute();
    EXPECT_TRUE(system->ActionViewStayOnTop->Checked());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    system->ActionViewStayOnTop->Execute();
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(DMSystemWindowTest, WithoutMainWindowThePresetsChangeNothing) {
    platform::SetMainForm(nullptr);
    const QRect bounds = window.frameGeometry();
    system->ActionView1920x1080->Execute();
    system->ActionViewFullScreen->Execute();
    system->ActionViewSizeToWorkArea->Execute();
    system->ActionViewStayOnTop->Execute();
    EXPECT_EQ(window.frameGeometry(), bounds);
    // A default QWidget's flags are the baseline, so neither the frameless hint nor the
    // stays-on-top hint may have been added.
    EXPECT_EQ(window.windowFlags(), QWidget().windowFlags());
}

}  // namespace
