// The compose dialog on a display with a real window manager (Xvfb and openbox): at its first open over the
// main window, framed, it shows every address edit and ten whole lines of text in each skin's metrics; the PDF
// preview of an attachment closed with Discard gives the top of the stack and the focus back to the dialog, as
// the manager stacks and focuses them. KESTRELON_E2E: runs Xvfb, openbox and this executable again in a child
// process.
#include "email/FvFormSendEmail.h"

#include "EmailTestSupport.h"
#include "platform/core/Registry.h"
#include "platform/widgets/MainForm.h"
#include "platform/widgets/SkinColours.h"
#include "support/ManagedDisplay.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFormMain.h"
#include "ui/PdfViewerTestPdfs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

using namespace kestrelon;

namespace {

constexpr auto kLimit = std::chrono::seconds(30);

QString Ids(const QList<quint64>& windows) {
    QStringList ids;
    for (quint64 window : windows) ids << QString::number(window, 16);
    return ids.join(' ');
}

// Plays the operator in the preview: types into the form's Name field, closes the window through its
// manager (Alt+F4) and answers the question with Discard. Records the preview's parent.
class PreviewOperator {
public:
    explicit PreviewOperator(const test::DisplayQueries& display) : display_(display) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
        timer_.start(50);
    }
    QWidget* PreviewParent() const { return previewParent_; }
    bool Discarded() const { return discarded_; }

private:
    void Step() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (QAbstractButton* discard = box->button(QMessageBox::Discard)) {
                discarded_ = true;
                discard->click();
            }
            return;
        }
        if (modal == nullptr || modal->objectName() != "FormPDFPreview" || closing_) return;
        if (!modal->isActiveWindow() || modal->windowHandle() == nullptr) return;
        auto* name = modal->findChild<QLineEdit*>("Name");
        if (name == nullptr) return;
        previewParent_ = modal->parentWidget();
        name->selectAll();
        QTest::keyClicks(name, "Typed and thrown away");
        closing_ = true;
        display_.Query("xdotool", {"key", "--clearmodifiers", "alt+F4"});
    }

    const test::DisplayQueries& display_;
    QTimer timer_;
    QWidget* previewParent_ = nullptr;
    bool closing_ = false;
    bool discarded_ = false;
};

QString Describe(const QRect& rect) {
    return QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The best contrast any pixel of the picture has with the fill, where the fill is drawn; 1 without it.
double BestContrastOnFill(const QImage& picture, const QColor& fill) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    bool filled = false;
    double best = 1.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (platform::Contrast(pixel, fill) < 1.05) filled = true;
            best = std::max(best, platform::Contrast(pixel, fill));
        }
    return filled ? best : 1.0;
}

// Where the one line of the block lies in the text's viewport.
QRect LineRect(const QPlainTextEdit& memo, const QTextBlock& block) {
    const QRect cursor = memo.cursorRect(QTextCursor(block));
    return QRect(0, cursor.top(), memo.viewport()->width(), cursor.height());
}

// The lines of the text wholly inside its viewport.
int WholeLinesShown(const QPlainTextEdit& memo) {
    int whole = 0;
    const QRect viewport = memo.viewport()->rect();
    for (QTextBlock block = memo.document()->firstBlock(); block.isValid(); block = block.next())
        if (viewport.contains(LineRect(memo, block))) ++whole;
    return whole;
}

// The main window as the program shows it, named as start-up names it, in start-up's font and the skin (the first-run
// skin when empty), over settings of a first run.
class ProgramWindows {
public:
    explicit ProgramWindows(const QString& skin, const QString& palette = {}) {
        // Start-up's font: 10 points at 96 dpi. Its lines are laid out a pixel higher than its line spacing.
        QFont font = QApplication::font();
        if (qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()) == 96) font.setPointSize(10);
        QApplication::setFont(font);
        if (!skin.isEmpty()) skins.ApplySkin(skin);
        if (!palette.isEmpty()) skins.ApplySkinPalette(palette);
        platform::SetMainForm(&main);
        main.show();
    }
    ~ProgramWindows() { platform::SetMainForm(nullptr); }

private:
    static bool FirstRun() {
        ApplyProjectLookAndFeel();
        platform::Registry::Clear();
        for (const char* file : {"skin_controller.ini", "FormMain_settings.ini", "FormSendEmail_settings.ini"})
            QFile::remove(QDir(TDMFolderUtils::GetSettingsFolder()).filePath(file));
        return true;
    }
    [[maybe_unused]] bool firstRun_ = FirstRun();

public:
    TDMSkinController skins;
    TFormMain main{nullptr, TFormMainPageMakers{}};
};

}  // namespace

// Run in a child process on the managed display (see ComposeDialogOnManagedDisplay).
TEST(ComposeDialogOnAManagedDisplay, AtItsFirstOpenEveryAddressEditAndTenWholeLinesShow) {
    const QString size = qEnvironmentVariable("KESTRELON_MANAGED_DISPLAY");
    if (size.isEmpty()) GTEST_SKIP() << "runs inside the managed-display test";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const test::DisplayQueries display(qEnvironmentVariable("DISPLAY"));
    const QString skin = qEnvironmentVariable("KESTRELON_SKIN");
    const QString palette = qEnvironmentVariable("KESTRELON_PALETTE");
    ProgramWindows windows(skin, palette);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&windows.main, 30000));

    TDMSendMail mail;
    mail.AddTo("driver@haulage.example");
    mail.AddAttachment(QDir(test::TestHome()).filePath("Ticket 0042.pdf"));
    QStringList text;
    for (int line = 1; line <= 14; ++line) text << QString("Line %1 of the message").arg(line);
    mail.GetPlainText() = text;
    TFormSendEmail dialog(nullptr, &mail);
    dialog.dxListViewControl1->setCurrentRow(0);
    dialog.setModal(true);
    dialog.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QScrollArea& addresses = *dialog.dxLayoutGroupAddressesScroll;
    const std::initializer_list<QWidget*> edits{dialog.cxTextEditFrom,    dialog.cxMRUEditReplyTo,
                                                dialog.cxTextEditSubject, dialog.cxMRUEditTo,
                                                dialog.cxMRUEditCC,       dialog.cxMRUEditBCC};
    const auto editsInSight = [&] {
        for (QWidget* edit : edits) {
            const QRect place(edit->mapTo(addresses.viewport(), QPoint(0, 0)), edit->size());
            if (!addresses.viewport()->rect().contains(place)) return false;
        }
        return true;
    };
    // Framed by the manager, inside the screen, and laid out.
    QRect frame;
    const auto settled = [&] {
        frame = display.FrameOf("Send Email");
        return dialog.isActiveWindow() && !frame.isEmpty() && screen.contains(frame) && editsInSight() &&
               !addresses.verticalScrollBar()->isVisible() && WholeLinesShown(*dialog.cxMemoMessage) >= 10;
    };
    const bool shown = test::WaitUntil(settled, kLimit);
    test::PumpEvents(std::chrono::milliseconds(300));
    const QString name = QString("FormSendEmail-FirstOpen-Managed-%1-%2%3")
                             .arg(size, skin.isEmpty() ? "Default" : skin, palette.isEmpty() ? "" : "-" + palette);
    QDir().mkpath(KESTRELON_SCREENSHOT_DIR);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    shot.save(QDir(KESTRELON_SCREENSHOT_DIR).filePath(name + ".png"));
    EXPECT_TRUE(shown) << "frame " << Describe(frame).toStdString() << ", client "
                       << Describe(dialog.geometry()).toStdString() << ", whole lines "
                       << WholeLinesShown(*dialog.cxMemoMessage) << ", address scroll bar "
                       << addresses.verticalScrollBar()->isVisible();
    EXPECT_TRUE(screen.contains(frame)) << Describe(frame).toStdString();
    EXPECT_TRUE(editsInSight());
    EXPECT_FALSE(addresses.verticalScrollBar()->isVisible());
    // On the screen's picture: the tenth line's text is drawn inside the text's viewport.
    QPlainTextEdit& memo = *dialog.cxMemoMessage;
    QTextBlock tenth = memo.document()->findBlockByNumber(9);
    const QRect line = LineRect(memo, tenth);
    const QRect onScreen(memo.viewport()->mapToGlobal(line.topLeft()), line.size());
    EXPECT_TRUE(QRect(memo.viewport()->mapToGlobal(QPoint(0, 0)), memo.viewport()->size()).contains(onScreen))
        << "the tenth line at " << Describe(onScreen).toStdString();
    EXPECT_GT(test::CountPixels(shot.copy(onScreen), memo.palette().color(QPalette::Text), 60), 20)
        << "the tenth line's text";
    // The selected attachment's name reads on the selection's fill, in the skin's colours.
    QListWidget& list = *dialog.dxListViewControl1;
    const QRect item = list.visualItemRect(list.item(0));
    const QRect caption(list.viewport()->mapToGlobal(QPoint(item.left(), item.bottom() - list.fontMetrics().height())),
                        QSize(item.width(), list.fontMetrics().height()));
    EXPECT_GE(BestContrastOnFill(shot.copy(caption), list.palette().color(QPalette::Highlight)), 4.5)
        << "the selected name at " << Describe(caption).toStdString();
    dialog.reject();
}

// Run in a child process on the managed display (see the next test).
TEST(ComposeDialogOnAManagedDisplay, TheDiscardedPreviewGivesTheTopAndTheFocusBackToTheDialog) {
    const QString size = qEnvironmentVariable("KESTRELON_MANAGED_DISPLAY");
    if (size.isEmpty()) GTEST_SKIP() << "runs inside the managed-display test";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const test::DisplayQueries display(qEnvironmentVariable("DISPLAY"));
    ProgramWindows windows({});
    TFormMain& main = windows.main;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, 30000));

    TDMSendMail mail;
    TFormSendEmail dialog(nullptr, &mail);
    const QString order = QDir(test::TestHome()).filePath("order.pdf");
    test::WriteFormPdf(order);
    dialog.AddAttachmentFile(order);
    dialog.dxListViewControl1->setCurrentRow(0);
    // Shown modally over the main window, as SendEmail shows it.
    dialog.setModal(true);
    dialog.show();
    const quint64 mainId = main.winId(), dialogId = dialog.winId();
    const auto dialogOnTopWithTheFocus = [&] {
        const QList<quint64> stack = display.Stacking();
        return QApplication::activeWindow() == &dialog && display.ActiveWindow() == dialogId &&
               stack.contains(mainId) && stack.indexOf(dialogId) > stack.indexOf(mainId);
    };
    ASSERT_TRUE(test::WaitUntil(dialogOnTopWithTheFocus, kLimit)) << Ids(display.Stacking()).toStdString();

    PreviewOperator preview(display);
    dialog.dxListViewControl1DblClick();
    EXPECT_TRUE(preview.Discarded());
    EXPECT_EQ(preview.PreviewParent(), &dialog) << "the preview is the dialog's child";
    const bool back = test::WaitUntil(dialogOnTopWithTheFocus, kLimit);
    test::PumpEvents(std::chrono::milliseconds(300));
    QDir().mkpath(KESTRELON_SCREENSHOT_DIR);
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QDir(KESTRELON_SCREENSHOT_DIR).filePath("FormSendEmail-AfterPreview-Managed-" + size + ".png"));
    EXPECT_TRUE(back) << "stack (bottom to top) " << Ids(display.Stacking()).toStdString() << ", main "
                      << QString::number(mainId, 16).toStdString() << ", dialog "
                      << QString::number(dialogId, 16).toStdString() << ", active "
                      << QString::number(display.ActiveWindow(), 16).toStdString();
    dialog.reject();
}

namespace {

// One child test on a managed display of the size, in the skin (empty: the first-run skin).
struct ManagedCase {
    const char* test;
    QSize size;
    const char* skin;
    const char* palette = "";
};

class ComposeDialogOnManagedDisplay : public testing::TestWithParam<ManagedCase> {};

}  // namespace

TEST_P(ComposeDialogOnManagedDisplay, PassesOnTheScreen) {
    if (const QStringList missing = test::ManagedDisplay::MissingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.join(", ").toStdString() << " not installed";
    const ManagedCase& c = GetParam();
    const test::ChildRun run =
        test::RunOnManagedDisplay(QString("ComposeDialogOnAManagedDisplay.") + c.test, c.size,
                                  {{"KESTRELON_SKIN", c.skin}, {"KESTRELON_PALETTE", c.palette}});
    EXPECT_TRUE(run.Passed()) << run.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ComposeDialogOnManagedDisplay,
    testing::Values(ManagedCase{"AtItsFirstOpenEveryAddressEditAndTenWholeLinesShow", {1024, 768}, ""},
                    ManagedCase{"AtItsFirstOpenEveryAddressEditAndTenWholeLinesShow", {1366, 768}, ""},
                    ManagedCase{"AtItsFirstOpenEveryAddressEditAndTenWholeLinesShow", {1024, 768}, "WXI"},
                    ManagedCase{"AtItsFirstOpenEveryAddressEditAndTenWholeLinesShow", {1366, 768}, "WXI"},
                    ManagedCase{"AtItsFirstOpenEveryAddressEditAndTenWholeLinesShow", {1024, 768}, "WXI", "Darkness"},
                    ManagedCase{"TheDiscardedPreviewGivesTheTopAndTheFocusBackToTheDialog", {1024, 768}, ""}),
    [](const testing::TestParamInfo<ManagedCase>& info) {
        return std::string(info.param.test[0] == 'A' ? "FirstOpen" : "DiscardedPreview") + "_" +
               std::to_string(info.param.size.width()) + "x" + std::to_string(info.param.size.height()) +
               (info.param.skin[0] != '\0' ? std::string("_") + info.param.skin : std::string()) +
               (info.param.palette[0] != '\0' ? std::string("_") + info.param.palette : std::string());
    });
