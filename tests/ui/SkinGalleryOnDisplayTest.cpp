// The skin gallery on a display with a real window manager, which frames a window only after it is shown:
// the framed dialog, title bar included, and its OK button lie inside the screen. KESTRELON_E2E: runs Xvfb,
// openbox and this executable again in a child process.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "platform/core/Registry.h"
#include "services/FvDMFolderUtils.h"
#include "support/ManagedDisplay.h"
#include "support/TestSupport.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFormMain.h"
#include "ui/FvFormSkinGallery.h"
#include "ui/FvFrameSkinGallery.h"

using namespace kestrelon;

namespace {

constexpr auto kLimit = std::chrono::seconds(30);

QString Describe(const QRect& rect) {
    return QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Framed by the manager and lying inside the area.
bool FramedInside(const QWidget& window, const QRect& area) {
    return window.isVisible() && window.frameGeometry() != window.geometry() && area.contains(window.frameGeometry());
}

}  // namespace

// Run in a child process on the managed display (see the next test).
TEST(SkinGalleryOnAManagedDisplay, TheFramedDialogAndItsOkButtonLieInsideTheScreen) {
    const QString size = qEnvironmentVariable("KESTRELON_MANAGED_DISPLAY");
    if (size.isEmpty()) GTEST_SKIP() << "runs inside the managed-display test";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ApplyProjectLookAndFeel();
    platform::Registry::Clear();
    QFile::remove(QDir(TDMFolderUtils::GetSettingsFolder()).filePath("skin_controller.ini"));
    TDMSkinController skins;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();

    // The dialog opens over the main window, as the Appearance link opens it.
    TFormMain main(nullptr, TFormMainPageMakers{});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    TFormSkinGallery gallery(&main);
    gallery.setModal(true);
    gallery.show();
    TFrameSkinGallery& frame = *gallery.FrameSkinGallery;
    const auto okOnScreen = [&] {
        const QRect ok(frame.cxButtonOK->mapToGlobal(QPoint(0, 0)), frame.cxButtonOK->size());
        return frame.cxButtonOK->isVisible() && available.contains(ok);
    };
    const bool placed = test::WaitUntil([&] { return FramedInside(gallery, available) && okOnScreen(); }, kLimit);
    // The picture once the manager has put the dialog in front and it has painted.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&gallery, 30000));
    test::PumpEvents(std::chrono::milliseconds(200));

    const QString shot = QDir(KESTRELON_SCREENSHOT_DIR).filePath("SkinGallery-Managed-" + size + ".png");
    QDir().mkpath(KESTRELON_SCREENSHOT_DIR);
    QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
    EXPECT_TRUE(placed) << "gallery frame " << Describe(gallery.frameGeometry()).toStdString() << ", client "
                        << Describe(gallery.geometry()).toStdString() << " on " << Describe(available).toStdString();
    // The work area is at most 768 high, so the dialog fills it: frame and title bar included.
    EXPECT_EQ(gallery.frameGeometry(), available) << Describe(gallery.frameGeometry()).toStdString();
    gallery.close();
}

class SkinGalleryOnManagedDisplay : public testing::TestWithParam<QSize> {};

TEST_P(SkinGalleryOnManagedDisplay, FitsTheScreenWithItsTitleBar) {
    if (const QStringList missing = test::ManagedDisplay::MissingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.join(", ").toStdString() << " not installed";
    const QSize size = GetParam();
    test::ManagedDisplay display(size);
    ASSERT_TRUE(display.Ready()) << display.Why().toStdString();
    const QString name = QString("%1x%2").arg(size.width()).arg(size.height());
    const test::ChildRun run =
        test::RunTestInChild("SkinGalleryOnAManagedDisplay.TheFramedDialogAndItsOkButtonLieInsideTheScreen",
                             {{"KESTRELON_MANAGED_DISPLAY", name}, {"DISPLAY", display.Name()}}, "xcb");
    EXPECT_TRUE(run.Passed()) << run.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, SkinGalleryOnManagedDisplay, testing::Values(QSize(1366, 768), QSize(1024, 768)),
                         [](const testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });
