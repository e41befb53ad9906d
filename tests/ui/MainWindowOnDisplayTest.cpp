// The main window on a display with a real window manager (Xvfb and openbox): a window that a restart shows
// maximised, restored by a double click on its title bar, lies wholly on the screen, frame and title bar
// included, as the manager says. KESTRELON_E2E: runs Xvfb, openbox and this executable again in a child process.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "platform/core/DialogService.h"
#include "platform/core/Registry.h"
#include "services/FvDMFolderUtils.h"
#include "support/ManagedDisplay.h"
#include "support/TestSupport.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFormMain.h"

using namespace kestrelon;

namespace {

constexpr auto kLimit = std::chrono::seconds(30);

QString Describe(const QRect& rect) {
    return QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// A double click on the window's title bar, where the manager maximises and restores it.
void DoubleClickTitleBar(const test::DisplayQueries& display, const QWidget& window) {
    const QRect frame = display.FrameOf(window.windowTitle());
    const QPoint at(frame.center().x(), (frame.top() + window.geometry().top()) / 2);
    display.Query("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat", "2",
                              "--delay", "80", "1"});
}

bool Maximised(const QWidget& window) {
    return (window.windowState() & Qt::WindowMaximized) != 0;
}

}  // namespace

// Run in a child process on the managed display (see the next test).
TEST(MainWindowOnAManagedDisplay, RestoredFromAMaximisedStartItLiesOnTheScreenWithItsFrame) {
    const QString size = qEnvironmentVariable("KESTRELON_MANAGED_DISPLAY");
    if (size.isEmpty()) GTEST_SKIP() << "runs inside the managed-display test";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const test::DisplayQueries display(qEnvironmentVariable("DISPLAY"));
    ApplyProjectLookAndFeel();
    platform::Registry::Clear();
    const QDir settings(TDMFolderUtils::GetSettingsFolder());
    QFile::remove(settings.filePath("skin_controller.ini"));
    QFile::remove(settings.filePath("FormMain_settings.ini"));
    TDMSkinController skins;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    // The first run is maximised by its operator and closed so.
    {
        TFormMain first(nullptr, TFormMainPageMakers{});
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&first, 30000));
        ASSERT_TRUE(test::WaitUntil([&] { return !display.FrameOf(first.windowTitle()).isEmpty(); }, kLimit));
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                if (!Maximised(first)) DoubleClickTitleBar(display, first);
                return test::WaitUntil([&] { return Maximised(first); }, std::chrono::seconds(2));
            },
            kLimit));
        const platform::ScopedDialogAnswerer yes(platform::DialogButton::Yes);
        ASSERT_TRUE(first.close());
    }

    // The restart shows it maximised; a double click on its title bar restores it.
    TFormMain main(nullptr, TFormMainPageMakers{});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, 30000));
    ASSERT_TRUE(Maximised(main));
    ASSERT_TRUE(test::WaitUntil([&] { return screen.contains(display.FrameOf(main.windowTitle())); }, kLimit));
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            if (Maximised(main)) DoubleClickTitleBar(display, main);
            return test::WaitUntil([&] { return !Maximised(main); }, std::chrono::seconds(2));
        },
        kLimit));
    // The manager's frame, title bar included, inside the screen, and staying there.
    QRect frame;
    const auto inside = [&] {
        frame = display.FrameOf(main.windowTitle());
        return !frame.isEmpty() && screen.contains(frame);
    };
    EXPECT_TRUE(test::WaitUntil(inside, kLimit)) << "frame " << Describe(frame).toStdString();
    test::PumpEvents(std::chrono::milliseconds(1000));
    EXPECT_TRUE(inside()) << "frame " << Describe(frame).toStdString();
    EXPECT_FALSE(Maximised(main));
    QDir().mkpath(KESTRELON_SCREENSHOT_DIR);
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QDir(KESTRELON_SCREENSHOT_DIR).filePath("FormMain-RestoredFromMaximised-Managed-" + size + ".png"));
}

class MainWindowOnManagedDisplay : public testing::TestWithParam<QSize> {};

TEST_P(MainWindowOnManagedDisplay, RestoredFromAMaximisedStartItLiesOnTheScreenWithItsFrame) {
    if (const QStringList missing = test::ManagedDisplay::MissingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.join(", ").toStdString() << " not installed";
    const QSize size = GetParam();
    test::ManagedDisplay display(size);
    ASSERT_TRUE(display.Ready()) << display.Why().toStdString();
    const QString name = QString("%1x%2").arg(size.width()).arg(size.height());
    const test::ChildRun run =
        test::RunTestInChild("MainWindowOnAManagedDisplay.RestoredFromAMaximisedStartItLiesOnTheScreenWithItsFrame",
                             {{"KESTRELON_MANAGED_DISPLAY", name}, {"DISPLAY", display.Name()}}, "xcb");
    EXPECT_TRUE(run.Passed()) << run.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, MainWindowOnManagedDisplay, testing::Values(QSize(1366, 768), QSize(1024, 768)),
                         [](const testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });
