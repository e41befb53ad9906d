// The navigation bar's expanded width: room for its widest caption at its fonts, elided only where the
// window is too narrow to give it.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QTest>
#include <memory>
#include <vector>

#include "platform/core/Action.h"
#include "platform/widgets/NavBar.h"
#include "support/Screenshot.h"

using kestrelon::platform::Action;
using kestrelon::platform::ActionList;
using kestrelon::platform::NavBar;

namespace {

// A window with the bar on its left, its links as the main window has them.
struct BarWindow {
    explicit BarWindow(int width) {
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new NavBar(&window);
        bar->SetCollapsedWidth(54);
        bar->SetExpandedWidth(150);
        layout->addWidget(bar, 0, Qt::AlignLeft);
        layout->addStretch(1);
        const int home = bar->AddGroup("dxNavBar1GroupHome", "Home", 0);
        for (const char* caption : {"Home", "Appearance", "Print", "Print and Reset", "Exit"}) {
            Action& action = actions.Add(QString("Action%1").arg(actions.Actions().size()));
            action.SetCaption(caption);
            bar->AddLink(home, &action);
        }
        bar->AddGroup("dxNavBar1GroupSettings", "Settings", 4);
        window.resize(width, 500);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Whether every link's caption fits where it is drawn, inside the bar.
    bool CaptionsFit() const {
        const QFontMetrics metrics(bar->ItemFont());
        for (int link = 0; link < bar->LinkCount(0); ++link) {
            const QRect rect = bar->LinkCaptionRect(0, link);
            if (metrics.horizontalAdvance(bar->LinkAction(0, link)->Caption()) > rect.width() ||
                !bar->rect().contains(rect))
                return false;
        }
        return true;
    }

    QWidget window;
    ActionList actions{"ActionList1"};
    NavBar* bar = nullptr;
};

QFont PixelFont(int pixels, bool bold = false) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

TEST(NavBarExpanded, GivesTheWidestCaptionRoomAtEveryFont) {
    BarWindow shown(1024);
    shown.bar->SetExpanded(true);
    for (const QFont& font : {PixelFont(12), PixelFont(14), PixelFont(18), PixelFont(24, true)}) {
        shown.bar->SetItemFont(font);
        shown.bar->SetStyleFont(font);
        EXPECT_GE(shown.bar->width(), 150) << font.pixelSize();
        EXPECT_TRUE(shown.CaptionsFit()) << font.pixelSize() << " px: bar " << shown.bar->width();
    }
    // Back at a small font the bar is as narrow as it was set.
    shown.bar->SetItemFont(PixelFont(9));
    shown.bar->SetStyleFont(PixelFont(9));
    EXPECT_EQ(shown.bar->width(), 150);

    // A caption that grows widens the bar too; collapsed, the bar keeps its narrow width.
    shown.bar->LinkAction(0, 4)->SetCaption("Exit the program and close every window");
    EXPECT_TRUE(shown.CaptionsFit()) << shown.bar->width();
    shown.bar->SetExpanded(false);
    EXPECT_EQ(shown.bar->width(), 54);
}

TEST(NavBarExpanded, ElidesOnlyWhereTheWindowCannotGiveTheRoom) {
    BarWindow narrow(200);
    narrow.bar->SetItemFont(PixelFont(24, true));
    narrow.bar->SetExpanded(true);
    // The page beside the bar keeps at least the collapsed bar's width.
    EXPECT_EQ(narrow.bar->width(), 200 - 54);
    EXPECT_FALSE(narrow.CaptionsFit());
    // Given the room, the captions fit again.
    narrow.window.resize(1024, 500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return narrow.CaptionsFit(); })) << narrow.bar->width();
}

TEST(NavBarExpanded, ScreenshotAtALargeFontShowsPrintAndResetWhole) {
    BarWindow shown(640);
    shown.bar->SetItemFont(PixelFont(18));
    shown.bar->SetStyleFont(PixelFont(18));
    shown.bar->SetExpanded(true);
    const QImage shot(kestrelon::test::SaveScreenshot(&shown.window, "NavBar-expanded-18px", QSize(640, 360)));
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shown.CaptionsFit());
    // No letter reaches the bar's edge: the column just left of it is one colour down the whole row.
    const QRect caption = shown.bar->LinkCaptionRect(0, 3);
    const QPoint edge(shown.bar->width() - 4, caption.top());
    const QColor behind = kestrelon::test::PixelOf(shot, &shown.window, shown.bar, edge);
    for (int y = caption.top(); y <= caption.bottom(); ++y)
        EXPECT_EQ(kestrelon::test::PixelOf(shot, &shown.window, shown.bar, QPoint(edge.x(), y)), behind) << y;
}
