// The scale settings page in the main window at the window's default size, and on a 1024x768 screen, with the
// navigation bar collapsed and expanded: every tab is reached without a horizontal scroll bar and every named
// button lies inside the visible part of the page, with a failed test connection's text beside the toggle.
// Each screen runs in a child process whose offscreen platform has one screen of that size; the same test
// runs on Xvfb with openbox, whose frames and title bars take their part of the screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include "platform/core/DialogService.h"
#include "platform/core/Registry.h"
#include "platform/widgets/DbCardView.h"
#include "platform/widgets/DbEditors.h"
#include "platform/widgets/DbNavigator.h"
#include "platform/widgets/FormattedLabel.h"
#include "platform/widgets/NavBar.h"
#include "scale/device/DMScaleAP.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "services/FvDMFolderUtils.h"
#include "support/ManagedDisplay.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"
#include "tests/ui/SettingsScaleTestSupport.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFormMain.h"
#include "ui/FvFrameSettingsScaleAP.h"

using namespace kestrelon;

namespace {

constexpr auto kLimit = std::chrono::seconds(30);

QString Describe(const QRect& rect) {
    return QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The named buttons of the page's shown parts that lie outside the visible part of the page.
QStringList ButtonsOutside(const QScrollArea& area, const QWidget& page) {
    QStringList outside;
    const QRect visible = area.viewport()->rect();
    for (const QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
        if (button->objectName().isEmpty() || !button->isVisibleTo(&page)) continue;
        const QRect place(button->mapTo(area.viewport(), QPoint(0, 0)), button->size());
        if (!visible.contains(place)) outside << button->objectName() + " at " + Describe(place);
    }
    return outside;
}

}  // namespace

// Run in a child process (see the tests below).
TEST(SettingsScaleOnAScreen, EveryTabIsReachedWithoutAHorizontalScrollBar) {
    const QString screen = qEnvironmentVariable("KESTRELON_SETTINGS_SCREEN");
    if (screen.isEmpty()) GTEST_SKIP() << "runs inside the screen tests";
    ApplyProjectLookAndFeel();
    platform::Registry::Clear();
    QFile::remove(QDir(TDMFolderUtils::GetSettingsFolder()).filePath("FormMain_settings.ini"));
    TDMSkinController skins;
    TFormMainPageMakers makers = TFormMainPageMakers::Program();
    makers.FrameLayoutMain = test::MakeWeighingStandIn;
    TFormMain main(nullptr, std::move(makers));
    main.show();
    ASSERT_TRUE(test::WaitUntil([&] { return main.FrameSettingsScale != nullptr; }, kLimit));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (available.width() > 1024) {
        EXPECT_EQ(main.width(), 1024) << "the default size";
    }
    main.ActionSettingsScale.Execute();
    auto* page = qobject_cast<TFrameSettingsScale*>(main.FrameSettingsScale);
    ASSERT_NE(page, nullptr);
    auto* area = qobject_cast<QScrollArea*>(main.PageStack->currentWidget());
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->widget(), page);

    // A failed test connection: its text stands beside the toggle.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 refusing = probe.serverPort();
    probe.close();
    platform::Query& port = main.WeighingScreen.DMScale->GetScaleSettings()->QueryScalePort;
    port.Edit();
    port.FieldByName("device_layer").SetValue(1);
    port.FieldByName("ip_address").SetValue("127.0.0.1");
    port.FieldByName("tcp_port").SetValue(QString::number(refusing));
    port.Post();
    {
        const platform::ScopedDialogAnswerer answers(platform::DialogButton::OK);
        page->Preview->dxToggleSwitchPortOpenClose->setChecked(true);
        ASSERT_TRUE(test::WaitUntil([&] { return !page->Preview->dxFormattedLabelPortFailure->isHidden(); }, kLimit));
    }
    main.activateWindow();

    for (const bool expanded : {false, true}) {
        main.dxNavBar1->SetExpanded(expanded);
        for (int tab = 0; tab < page->dxLayoutControl1GroupProperties->count(); ++tab) {
            page->dxLayoutControl1GroupProperties->setCurrentIndex(tab);
            const QString tabName = page->dxLayoutControl1GroupProperties->tabText(tab).remove(' ');
            const QString name =
                QString("SettingsScale-%1-%2-%3").arg(screen, expanded ? "BarExpanded" : "BarCollapsed", tabName);
            SCOPED_TRACE(name.toStdString());
            const QImage shot(test::SaveScreenshot(&main, name));
            EXPECT_EQ(shot.size(), main.size());
            EXPECT_TRUE(available.contains(main.frameGeometry())) << Describe(main.frameGeometry()).toStdString();
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
                << "page " << page->width() << " wide in " << area->viewport()->width() << ", needing "
                << page->minimumSizeHint().width();
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
            const QStringList outside = ButtonsOutside(*area, *page);
            EXPECT_TRUE(outside.isEmpty()) << outside.join(", ").toStdString();
        }
    }
    // The Display tab's other parts, with the bar expanded: the digital colours, and a circular gauge's caption
    // and animation tabs.
    page->dxLayoutControl1GroupProperties->setCurrentIndex(1);
    page->cxDBCheckBoxBackgroundVisible->click();
    ASSERT_FALSE(page->dxLayoutControl1GroupDigitalColors->isHidden());
    const auto fits = [&](const QString& name) {
        SCOPED_TRACE(name.toStdString());
        test::SaveScreenshot(&main, name);
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << page->minimumSizeHint().width();
        const QStringList outside = ButtonsOutside(*area, *page);
        EXPECT_TRUE(outside.isEmpty()) << outside.join(", ").toStdString();
    };
    fits(QString("SettingsScale-%1-BarExpanded-Display-Colours").arg(screen));
    page->cxDBLookupComboBoxScaleType->PickIndex(page->cxDBLookupComboBoxScaleType->findText("Circular"));
    QTabWidget& parts = *page->dxLayoutControl1GroupDisplayTabs;
    for (int tab = 0; tab < parts.count(); ++tab) {
        ASSERT_TRUE(parts.isTabVisible(tab));
        parts.setCurrentIndex(tab);
        fits(QString("SettingsScale-%1-BarExpanded-Display-Circular-%2").arg(screen, parts.tabText(tab)));
    }

    // The failure text and the toggle's help, the log's buttons: wholly in sight on the Device tab.
    page->dxLayoutControl1GroupProperties->setCurrentIndex(0);
    QCoreApplication::processEvents();
    const std::vector<const QWidget*> inSight{page->Preview->dxFormattedLabelPortFailure, page->cxButtonHelpPort,
                                              page->Log->cxButtonLogClear, page->Log->cxCheckBox1,
                                              page->Preview->dxToggleSwitchPortOpenClose};
    for (const QWidget* shown : inSight) {
        const QRect place(shown->mapTo(area->viewport(), QPoint(0, 0)), shown->size());
        EXPECT_TRUE(area->viewport()->rect().contains(place))
            << shown->objectName().toStdString() << " at " << Describe(place).toStdString();
    }
}

namespace {

// A child whose offscreen platform has one screen of the given size.
test::ChildRun RunOnOffscreenScreen(const QSize& size) {
    const QString name = QString("%1x%2").arg(size.width()).arg(size.height());
    return test::RunTestInChild("SettingsScaleOnAScreen.EveryTabIsReachedWithoutAHorizontalScrollBar",
                                {{"KESTRELON_SETTINGS_SCREEN", name}},
                                test::OffscreenScreenPlatform("settings-screen-" + name + ".json", size));
}

class SettingsScaleFits : public testing::TestWithParam<QSize> {};

}  // namespace

TEST_P(SettingsScaleFits, OnAnOffscreenScreen) {
    const test::ChildRun run = RunOnOffscreenScreen(GetParam());
    EXPECT_TRUE(run.Passed()) << run.output.toStdString();
}

TEST_P(SettingsScaleFits, OnAManagedDisplay) {
    if (const QStringList missing = test::ManagedDisplay::MissingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.join(", ").toStdString() << " not installed";
    const QSize size = GetParam();
    test::ManagedDisplay display(size);
    ASSERT_TRUE(display.Ready()) << display.Why().toStdString();
    const QString name = QString("Managed%1x%2").arg(size.width()).arg(size.height());
    const test::ChildRun run =
        test::RunTestInChild("SettingsScaleOnAScreen.EveryTabIsReachedWithoutAHorizontalScrollBar",
                             {{"KESTRELON_SETTINGS_SCREEN", name}, {"DISPLAY", display.Name()}}, "xcb");
    EXPECT_TRUE(run.Passed()) << run.output.toStdString();
}

// 1366x768 shows the window at its default size; 1024x768 fits it to the screen.
INSTANTIATE_TEST_SUITE_P(Screens, SettingsScaleFits, testing::Values(QSize(1366, 768), QSize(1024, 768)),
                         [](const testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });
