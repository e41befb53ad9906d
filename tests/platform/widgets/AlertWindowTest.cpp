/*
 * Tests AlertWindowManager and the AlertWindow objects it shows. Show creates a frameless tool
 * window of the manager's size that takes no focus, and that window is counted by Count and Items
 * until it closes. The tests also cover closing after the display time, restarting that time when
 * a message is added, and paging through messages. They check stacking, closing on manager
 * destruction, growth to fit the text inside the screen's available geometry, and the image drawn
 * for an index. TypingScreen, TextLabel and ExpectTextShownWhole are helpers that supply a focused
 * edit and check that the label shows the whole text.
 */
#include "platform/widgets/AlertWindow.h"

#include "platform/widgets/ImageList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

using namespace kestrelon::platform;
using kestrelon::test::PumpEvents;
using kestrelon::test::WaitUntil;

namespace {

// A window with two edits, the second one holding the keyboard, as the weighing screen does while typing.
class TypingScreen {
public:
    // Builds the window, puts focus in the second edit and waits for it, so tests start with the
    // keyboard already in typing.
    TypingScreen() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first = new QLineEdit);
        layout->addWidget(typing = new QLineEdit);
        window.show();
        window.activateWindow();
        typing->setFocus();
        WaitUntil([&] { return typing->hasFocus(); });
    }

    QWidget window;
    QLineEdit* first;
    QLineEdit* typing;
};

TEST(AlertWindowTest, ShowOpensAFramelessWindowOfTheManagersSizeThatTakesNoFocus) {
    AlertWindowManager manager;
    manager.SetWindowSize({300, 150});
    // The third argument is the image index; no image list is set here.
    AlertWindow* window = manager.Show("Caption", "Text", 0);

    ASSERT_NE(window, nullptr);
    EXPECT_EQ(manager.Count(), 1);
    EXPECT_EQ(manager.Items(0), window);
    // An index past the end yields nullptr.
    EXPECT_EQ(manager.Items(1), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(300, 150));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    // These flags and WA_ShowWithoutActivating keep the alert from taking focus; the next test
    // checks the effect.
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(window->CurrentMessage().Caption, "Caption");
    EXPECT_EQ(window->CurrentMessage().Text, "Text");
}

TEST(AlertWindowTest, FocusStaysOnTheWidgetThatHadIt) {
    TypingScreen screen;
    // Keys typed before and after the alert must both land in the same edit, so "1234" shows no
    // keystroke went to the alert.
    QTest::keyClicks(QApplication::focusWidget(), "12");

    AlertWindowManager manager;
    manager.Show("Caption", "Text");
    // Gives the alert time to appear and any activation events time to arrive.
    PumpEvents(std::chrono::milliseconds(100));

    EXPECT_EQ(QApplication::focusWidget(), screen.typing);
    EXPECT_EQ(QApplication::activeWindow(), &screen.window);
    QTest::keyClicks(QApplication::focusWidget(), "34");
    EXPECT_EQ(screen.typing->text(), "1234");
}

TEST(AlertWindowTest, WindowClosesItselfAfterTheDisplayTime) {
    AlertWindowManager manager;
    manager.SetDisplayTime(300);
    QPointer<AlertWindow> window = manager.Show("Caption", "Text");
    EXPECT_EQ(manager.Count(), 1);

    EXPECT_TRUE(WaitUntil([&] { return manager.Count() == 0; }));
    // Count drops when the window closes, but deletion can come later, so the QPointer is polled
    // separately.
    EXPECT_TRUE(WaitUntil([&] { return window.isNull(); })) << "a closed alert window is deleted";
}

TEST(AlertWindowTest, NewMessageRestartsTheDisplayTime) {
    AlertWindowManager manager;
    // Worked numbers: 4000 ms display time; the second message comes at 2500 ms; at 5000 ms only
    // 2500 ms have passed since the restart, so the window is still open, though it would have
    // closed at 4000 ms without a restart.
    manager.SetDisplayTime(4000);
    AlertWindow* window = manager.Show("Caption", "First");
    PumpEvents(std::chrono::milliseconds(2500));
    ASSERT_EQ(manager.Count(), 1);
    // Index -1 is outside any image list, so this message has no image.
    window->AddMessage({"Caption", "Second", -1});
    PumpEvents(std::chrono::milliseconds(2500));
    EXPECT_EQ(manager.Count(), 1) << "the second message gets a display time of its own";
    EXPECT_TRUE(WaitUntil([&] { return manager.Count() == 0; }));
}

TEST(AlertWindowTest, MessagesAreNavigatedWithPreviousAndNext) {
    AlertWindowManager manager;
    AlertWindow* window = manager.Show("One", "First");
    EXPECT_FALSE(window->NavigationVisible());

    window->AddMessage({"Two", "Second", 1});
    EXPECT_EQ(window->CurrentMessageIndex(), 0) << "adding does not change the shown message";
    EXPECT_TRUE(window->NavigationVisible());
    EXPECT_EQ(window->NavigationText(), "1 of 2");

    window->ShowNextMessage();
    EXPECT_EQ(window->CurrentMessage().Caption, "Two");
    EXPECT_EQ(window->NavigationText(), "2 of 2");
    window->ShowNextMessage();
    EXPECT_EQ(window->CurrentMessageIndex(), 1) << "next stops at the last message";
    window->ShowPreviousMessage();
    window->ShowPreviousMessage();
    EXPECT_EQ(window->CurrentMessageIndex(), 0) << "previous stops at the first message";
    // Index 5 is outside the two messages, so it is ignored and 0 stays current.
    window->SetCurrentMessageIndex(5);
    EXPECT_EQ(window->CurrentMessageIndex(), 0);
}

TEST(AlertWindowTest, ClosedWindowsNoLongerCount) {
    AlertWindowManager manager;
    AlertWindow* first = manager.Show("One", "First");
    AlertWindow* second = manager.Show("Two", "Second");
    EXPECT_EQ(manager.Count(), 2);
    // A smaller y is higher on the screen.
    EXPECT_LT(second->y(), first->y()) << "a second window is stacked above the first";

    // Closing updates Count at once, with no events pumped.
    first->close();
    EXPECT_EQ(manager.Count(), 1);
    EXPECT_EQ(manager.Items(0), second);
}

TEST(AlertWindowTest, ManagerDestructionClosesItsWindows) {
    QPointer<AlertWindow> window;
    {
        AlertWindowManager manager;
        window = manager.Show("Caption", "Text");
    }
    // Destroying the manager deletes its windows, which nulls the QPointer.
    EXPECT_TRUE(window.isNull());
}

// The label that shows the message text.
QLabel* TextLabel(AlertWindow& window) {
    // Picks the visible child label whose text equals the current message text; nullptr if there
    // is none.
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->text() == window.CurrentMessage().Text && label->isVisible()) return label;
    return nullptr;
}

// Every word of the text fits on a line of the label, and every wrapped line is within its height.
void ExpectTextShownWhole(AlertWindow& window) {
    QLabel* text = TextLabel(window);
    ASSERT_NE(text, nullptr);
    const QFontMetrics metrics(text->font());
    // Each word must fit the label's content width on its own, so wrapping never has to cut a
    // word.
    for (const QString& word : text->text().split(' ', Qt::SkipEmptyParts))
        EXPECT_LE(metrics.horizontalAdvance(word), text->contentsRect().width()) << word.toStdString();
    // The height the label needs at its current width must fit its actual height, or wrapped lines
    // would be clipped.
    EXPECT_LE(text->heightForWidth(text->width()), text->height());
}

TEST(AlertWindowTest, WindowGrowsToItsTextAndStaysInsideTheScreensFreeArea) {
    ImageList images("Images", {16, 16});
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    images.Add(blue);
    images.Add(blue);
    // availableGeometry excludes areas the system reserves, such as taskbars, so the window must
    // fit inside what remains.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Fonts of 13, 72 and 200 pixels with a short text, plus a long text at 13 pixels; 200 pixels
    // is too large for the text to be shown whole.
    struct Case {
        const char* name;
        int textPixels;
        QString text;
    } cases[] = {
        {"design font", 13, "Detecting serial ports"},
        {"large font", 72, "Detecting serial ports"},
        {"huge font", 200, "Detecting serial ports"},
        {"long text", 13, QString("Detecting serial ports ").repeated(60).trimmed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertWindowManager manager;
        // Two images are added, so index 1 below is valid.
        manager.SetImages(&images);
        QFont font = manager.TextFont();
        font.setPixelSize(c.textPixels);
        manager.SetTextFont(font);
        AlertWindow* window = manager.Show(QString(), c.text, 1);
        // Waits until shown so frameGeometry reflects where the window was placed.
        ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }));
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // Whatever the text, the window never shrinks below 300 by 150.
        EXPECT_GE(window->width(), 300);
        EXPECT_GE(window->height(), 150);
        // A text the screen can hold is shown whole; a word is never cut.
        if (c.textPixels < 200) {
            ExpectTextShownWhole(*window);
        }
        // Only the short text at 13 pixels fits the default size, so that case keeps exactly 300
        // by 150.
        if (c.textPixels == 13 && c.text.size() < 40) {
            EXPECT_EQ(window->size(), QSize(300, 150));
        }
    }
}

TEST(AlertWindowTest, LongerMessageAddedToAnOpenWindowRefitsItInsideTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    AlertWindowManager manager;
    AlertWindow* window = manager.Show("Caption", "Short");
    ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }));
    window->AddMessage({"Caption", QString("Detecting serial ports ").repeated(20).trimmed(), -1});
    // The long message is added second and only becomes current here; the checks that follow show
    // the window refits when it is shown.
    window->ShowNextMessage();
    EXPECT_GT(window->height(), 150);
    EXPECT_TRUE(area.contains(window->frameGeometry()));
    ExpectTextShownWhole(*window);
}

TEST(AlertWindowTest, ImageIndexOutOfRangeShowsTheMessageWithoutImage) {
    ImageList images("Images", {16, 16});
    QPixmap red(16, 16);
    red.fill(Qt::red);
    images.Add(red);
    AlertWindowManager manager;
    manager.SetImages(&images);

    // One image only, so index 7 is out of range; it is still stored as given.
    AlertWindow* window = manager.Show("Caption", "Text", 7);
    EXPECT_EQ(window->CurrentMessage().ImageIndex, 7);
    const QImage withoutImage = window->grab().toImage();
    // Same caption and text with valid index 0, so only the image can make the two grabs differ.
    window->AddMessage({"Caption", "Text", 0});
    window->ShowNextMessage();
    const QImage withImage = window->grab().toImage();
    EXPECT_NE(withoutImage, withImage);
}

}  // namespace
