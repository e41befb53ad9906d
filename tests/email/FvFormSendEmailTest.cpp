// KESTRELON_E2E: talks to a loopback SMTP relay and sockets on 127.0.0.1.
#include "email/FvFormSendEmail.h"

#include "EmailTestSupport.h"
#include "email/AttachmentIcons.h"
#include "email/FvDMEmailSettings.h"
#include "email/MimeMessage.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "platform/core/Launcher.h"
#include "platform/widgets/ButtonEdit.h"
#include "platform/widgets/MainForm.h"
#include "services/AlertWindowHelpers.h"
#include "services/DMSystem.h"
#include "services/FvDMLog.h"
#include "support/Screenshot.h"
#include "ui/FvFramePDFViewer.h"
#include "ui/PdfViewerTestPdfs.h"

#include <gtest/gtest.h>
#include <poppler/qt6/poppler-form.h>
#include <poppler/qt6/poppler-qt6.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <functional>
#include <memory>

using namespace kestrelon;
using namespace kestrelon::test;

namespace {

// Runs the action on the first modal dialog that opens (and records its name); closes anything else left.
class ModalWatcher {
public:
    // Polls every 20 ms from inside whatever modal event loop is running, so it sees a dialog
    // opened by exec() while the test is blocked in that call. Only the first dialog gets the
    // action; a dialog still open after the action is recorded again on the next tick and
    // rejected, which leaves a second name in Shown().
    explicit ModalWatcher(std::function<void(QDialog&)> action) : action_(std::move(action)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Modal widgets that are not QDialogs give null here and are neither recorded nor
            // closed.
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            shown_ << dialog->objectName();
            if (shown_.size() == 1)
                action_(*dialog);
            else
                dialog->reject();
        });
        // The timer is a member, so polling stops when the watcher is destroyed; tests scope a
        // watcher around the calls it is meant to cover.
        timer_.start(20);
    }
    // Object names in the order seen, one per tick on which a modal dialog was active.
    const QStringList& Shown() const { return shown_; }

private:
    // Called with the first dialog only; it is expected to close that dialog itself.
    std::function<void(QDialog&)> action_;
    QTimer timer_;
    QStringList shown_;
};

// Each test builds its own compose dialog against a fresh settings folder, a fresh log and a probe
// server on loopback.
class ComposeDialogTest : public ::testing::Test {
protected:
    // Removing the dialog's ini and the three address-list files makes every test a first open
    // with empty address histories.
    void SetUp() override {
        // Points the session bus at a socket path that does not exist, so nothing in the process
        // can reach a real session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrelon-test-bus");
        for (const char* name :
             {"FormSendEmail_settings.ini", "TDMEmailSettings_settings.ini", "cxEditRepositorySendEmailMRUTo.txt",
              "cxEditRepositorySendEmailMRUCC.txt", "cxEditRepositorySendEmailMRUBCC.txt"})
            QFile::remove(SettingsFolder() + "/" + name);
        platform::AlertWindowManager& alerts = DMAlertWindowHelpers().dxAlertWindowManager1;
        // The guard caps the loop at 100 passes in case closing an alert does not lower Count().
        for (int guard = 0; alerts.Count() > 0 && guard < 100; ++guard) alerts.Items(0)->close();
        // Writes a deployment file whose second argument is the probe server's loopback address
        // and port.
        WriteDeploymentFile({}, QStringLiteral("127.0.0.1:%1").arg(probe.Port()));
        // The log folder is emptied before the new TDMLog is created, so its records come only
        // from this test.
        QDir(TDMFolderUtils::GetLogFolder()).removeRecursively();
        log = std::make_unique<TDMLog>();
    }
    void TearDown() override {
        // Main windows are locals of the tests, so the main-form pointer is cleared before they go
        // out of scope.
        platform::SetMainForm(nullptr);
        log.reset();
    }

    // Tag 1 turns on the SMTP path and the flag on InternetSendMail1 turns on the default-client
    // path; the settings object is local, as in the braced settings blocks of the tests.
    static void Paths(bool smtp, bool defaultClient) {
        TDMEmailSettings settings;
        settings.IdSMTPSettings.Host = "127.0.0.1";
        settings.IdSMTPSettings.Tag = smtp ? 1 : 0;
        settings.InternetSendMail1->SetEnabled(defaultClient);
    }

    // Creates missing parent folders, so a name such as "reports/Report.PDF" works; a failed open
    // is recorded with EXPECT and the path is still returned.
    QString WriteFile(const QString& name, const QByteArray& content = "data") {
        const QString path = files.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Each item keeps the full path under Qt::UserRole while its text shows only the file name, so
    // this reads the list as attachment paths, in list order.
    static QStringList ItemPaths(const TFormSendEmail& dialog) {
        QStringList paths;
        for (int i = 0; i < dialog.dxListViewControl1->count(); ++i)
            paths << dialog.dxListViewControl1->item(i)->data(Qt::UserRole).toString();
        return paths;
    }

    // Answers on the address written into the deployment file in SetUp.
    ProbeServer probe;
    // Temporary folder for attachments, removed with the fixture.
    QTemporaryDir files;
    std::unique_ptr<TDMLog> log;
};

// Width 312 matches four tenths of the 781-pixel main window; both centres may differ by one pixel
// because of integer halving.
TEST_F(ComposeDialogTest, FirstOpenIsSizedFromTheMainWindowCentredOnItAndStoredAtOnce) {
    QWidget mainWindow;
    mainWindow.setGeometry(100, 50, 781, 1037);
    platform::SetMainForm(&mainWindow);
    TDMSendMail mail;
    TFormSendEmail dialog(nullptr, &mail);
    // The height and the ini file are checked before any show(), so the size is worked out and
    // stored at construction.
    EXPECT_EQ(dialog.height(), 824);
    EXPECT_EQ(dialog.width(), 312);
    EXPECT_LE(std::abs(dialog.geometry().center().x() - mainWindow.frameGeometry().center().x()), 1);
    EXPECT_LE(std::abs(dialog.geometry().center().y() - mainWindow.frameGeometry().center().y()), 1);
    EXPECT_TRUE(QFileInfo::exists(SettingsFolder() + "/FormSendEmail_settings.ini"));
    const platform::IniFile ini(SettingsFolder() + "/FormSendEmail_settings.ini");
    EXPECT_EQ(ini.ReadString("FormSendEmail", "Height"), "824");
    EXPECT_EQ(ini.ReadString("FormSendEmail", "DefaultMonitor"), "dmDesktop");
    // The address mask is kept in the ini under the To edit's section.
    EXPECT_EQ(ini.ReadString("cxMRUEditTo", "Properties.EditMask"), "[0-9a-zA-Z._@,;]+");
    EXPECT_EQ(dialog.windowTitle(), "Send Email");
}

TEST_F(ComposeDialogTest, AtItsFirstShowTheDialogShowsEveryAddressEditATenLineTextAndTheAttachments) {
    // In start-up's font, 10 points: its lines are laid out higher than its line spacing.
    const QFont before = QApplication::font();
    // Only the point size changes; the shared_ptr's deleter puts the old font back even if an
    // assertion ends the test early.
    QFont font = before;
    font.setPointSize(10);
    QApplication::setFont(font);
    const std::shared_ptr<void> restore(nullptr, [before](void*) { QApplication::setFont(before); });
    QWidget mainWindow;
    // The main window starts at the work area's corner so the grown dialog must still fit inside
    // the work area.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // A wide, low main window: the rule alone (4/10 x 8/10 of it) gives a dialog too low for all of this.
    mainWindow.setGeometry(work.x(), work.y(), 1024, 600);
    platform::SetMainForm(&mainWindow);
    TDMSendMail mail;
    // Adds one attachment, which must be visible in the list after the first show.
    mail.AddAttachment(WriteFile("Ticket 0042.pdf"));
    // Twelve lines, so the text has more than the ten that must be visible.
    for (int line = 1; line <= 12; ++line) mail.GetPlainText() << QString("Line %1").arg(line);
    TFormSendEmail dialog(nullptr, &mail);
    // The size from the main-window rule, taken before show() lets the dialog grow.
    const QSize ruled = dialog.size();
    QScrollArea* area = dialog.dxLayoutGroupAddressesScroll;
    // Nothing is drawn over the address group: once the grown dialog is laid out, the text lies below it. On a
    // busy machine the layout can take longer than the screenshot's pause, so the picture waits for it.
    const auto textBelowAddresses = [&] {
        const QRect areaRect(area->mapTo(&dialog, QPoint(0, 0)), area->size());
        const QRect memoRect(dialog.cxMemoMessage->mapTo(&dialog, QPoint(0, 0)), dialog.cxMemoMessage->size());
        return areaRect.bottom() <= memoRect.top();
    };
    dialog.show();
    // Waits up to 10 s for the layout; the screenshot and the size checks below depend on it
    // having settled.
    EXPECT_TRUE(WaitUntil(textBelowAddresses, std::chrono::seconds(10)));
    const QString shot = SaveScreenshot(&dialog, "FormSendEmail_first_open");
    // Only the height grows beyond the rule; the width stays as the rule set it.
    EXPECT_GT(dialog.height(), ruled.height());
    EXPECT_EQ(dialog.width(), ruled.width());
    EXPECT_TRUE(work.contains(dialog.frameGeometry())) << "within the work area";
    // A maximum of 0 shows the address group needs no scrolling at all, not merely that the bar is
    // hidden.
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
    for (QWidget* edit :
         std::initializer_list<QWidget*>{dialog.cxTextEditFrom, dialog.cxMRUEditReplyTo, dialog.cxTextEditSubject,
                                         dialog.cxMRUEditTo, dialog.cxMRUEditCC, dialog.cxMRUEditBCC}) {
        // Each edit must be shown in the dialog and lie wholly inside the scroll area's viewport.
        EXPECT_TRUE(ShownInside(&dialog, edit)) << edit->objectName().toStdString();
        const QRect inView(edit->mapTo(area->viewport(), QPoint(0, 0)), edit->size());
        EXPECT_TRUE(area->viewport()->rect().contains(inView)) << edit->objectName().toStdString();
    }
    // The tenth line lies wholly inside the text's viewport, as its layout places it.
    QPlainTextEdit& memo = *dialog.cxMemoMessage;
    // Block numbers start at 0, so block 9 is the tenth line.
    const QTextBlock tenth = memo.document()->findBlockByNumber(9);
    // The cursor rectangle at the start of the block gives that line's place in viewport
    // coordinates.
    const QRect tenthRect = memo.cursorRect(QTextCursor(tenth));
    EXPECT_LE(tenthRect.bottom(), memo.viewport()->rect().bottom()) << "viewport " << memo.viewport()->height();
    EXPECT_TRUE(ShownInside(&dialog, dialog.dxListViewControl1));
    // Item 0 is the only attachment, the ticket added before construction.
    QListWidgetItem* ticket = dialog.dxListViewControl1->item(0);
    EXPECT_TRUE(
        dialog.dxListViewControl1->viewport()->rect().contains(dialog.dxListViewControl1->visualItemRect(ticket)));
    EXPECT_TRUE(ShownInside(&dialog, dialog.cxButtonOK));
    EXPECT_TRUE(ShownInside(&dialog, dialog.cxButtonAddAttachment));
    EXPECT_FALSE(QImage(shot).isNull());
}

// Against a 1024x600 main window the dialog is shown and then pressed smaller until the addresses
// no longer fit.
TEST_F(ComposeDialogTest, ALowDialogLetsItsAddressGroupScrollAndKeepsAThirdOfItsHeightForIt) {
    QWidget mainWindow;
    mainWindow.setGeometry(0, 0, 1024, 600);
    platform::SetMainForm(&mainWindow);
    TDMSendMail mail;
    TFormSendEmail dialog(nullptr, &mail);
    dialog.show();
    QScrollArea* area = dialog.dxLayoutGroupAddressesScroll;
    // As an operator drags the lower edge up: the dialog gives way step by step.
    EXPECT_TRUE(WaitUntil(
        [&] {
            // The resize is repeated on each poll, because a single resize may be only partly
            // applied before the layout reacts.
            dialog.resize(408, 300);
            return area->verticalScrollBar()->isVisible();
        },
        std::chrono::seconds(10)));
    // A visible bar with a positive maximum means the address group really scrolls.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    // The group must keep a third of the dialog, one pixel allowed for rounding; at a 300-pixel
    // dialog that is 99 pixels.
    EXPECT_TRUE(WaitUntil([&] { return area->height() >= dialog.height() / 3 - 1; }, std::chrono::seconds(10)))
        << "the group keeps a third of the dialog: " << area->height();
    // The BCC edit stays inside the scroll area rather than being moved out of it when space is
    // short.
    EXPECT_TRUE(area->isAncestorOf(dialog.cxMRUEditBCC));
    EXPECT_GT(dialog.cxMemoMessage->height(), 0);
    EXPECT_TRUE(dialog.cxButtonOK->isVisible());
    EXPECT_TRUE(
        dialog.rect().contains(QRect(dialog.cxButtonOK->mapTo(&dialog, QPoint(0, 0)), dialog.cxButtonOK->size())));
    // Scrolls to the BCC edit, then maps its bottom-left corner into the viewport to show the
    // whole edit is reachable.
    area->ensureWidgetVisible(dialog.cxMRUEditBCC);
    const QPoint bcc = dialog.cxMRUEditBCC->mapTo(area->viewport(), QPoint(0, dialog.cxMRUEditBCC->height()));
    EXPECT_LE(bcc.y(), area->viewport()->height()) << "the last address edit scrolls into view";
    SaveScreenshot(&dialog, "FormSendEmail_low", dialog.size());
}

TEST_F(ComposeDialogTest, DialogShowsTheModuleAndHandsTheEditsBackOnClose) {
    {
        // Settings are set in their own scope before the dialog is built, which then reads the
        // host and the From address from them.
        TDMEmailSettings settings;
        settings.IdSMTPSettings.Host = "127.0.0.1";
        settings.IdMessageSettings.From.Address = "scale@weigh.test";
    }
    const QString ticket = WriteFile("Ticket 1.pdf");
    TDMSendMail mail;
    // The two To addresses are given out of order and joined with a semicolon; the dialog shows
    // them sorted and comma-joined.
    mail.AddTo("b@haul.test;a@haul.test");
    mail.AddCc("office@haul.test");
    mail.Subject = "Ticket";
    mail.GetPlainText() << "Line one"
                        << "Line two";
    mail.AddAttachment(ticket);
    TFormSendEmail dialog(nullptr, &mail);
    EXPECT_EQ(dialog.cxTextEditFrom->text(), "scale@weigh.test");
    EXPECT_EQ(dialog.cxMRUEditTo->Text(), "a@haul.test,b@haul.test");
    EXPECT_EQ(dialog.cxMRUEditCC->Text(), "office@haul.test");
    EXPECT_EQ(dialog.cxMemoMessage->toPlainText(), "Line one\nLine two");
    EXPECT_EQ(ItemPaths(dialog), QStringList{ticket});
    // The item's text is the bare file name, while ItemPaths gives the full path.
    EXPECT_EQ(dialog.dxListViewControl1->item(0)->text(), "Ticket 1.pdf");

    dialog.cxTextEditFrom->setText("typed@desk.test");
    // Two addresses differing only in case end as one, the first as typed.
    dialog.cxMRUEditTo->SetText("c@haul.test;C@HAUL.test");
    // An empty CC edit gives an empty CC list on the module.
    dialog.cxMRUEditCC->SetText("");
    dialog.cxMRUEditBCC->SetText("audit@haul.test");
    dialog.cxMRUEditReplyTo->SetText("desk@weigh.test");
    dialog.cxTextEditSubject->setText("Ticket 2");
    dialog.cxMemoMessage->setPlainText("Only line");
    dialog.show();
    // OK accepts the dialog and copies every edit back onto the mail module.
    dialog.cxButtonOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(mail.IdMessage1.FromAddress, "typed@desk.test");
    EXPECT_EQ(mail.Subject, "Ticket 2");
    EXPECT_EQ(mail.GetToList().Items(), QStringList{"c@haul.test"});
    EXPECT_TRUE(mail.GetCcList().IsEmpty());
    EXPECT_EQ(mail.GetBccList().Items(), QStringList{"audit@haul.test"});
    EXPECT_EQ(mail.GetReplyToList().Items(), QStringList{"desk@weigh.test"});
    EXPECT_EQ(mail.GetPlainText(), QStringList{"Only line"});
}

// Extensions are compared without letter case; ".htm" falls back to File while ".html" is WebPage,
// and a name without an extension is File too.
TEST_F(ComposeDialogTest, AttachmentIconsFollowTheExtensionWithLetterCaseIgnored) {
    const std::pair<const char*, int> cases[] = {
        {"a.pdf", AttachmentIcon::Pdf},          {"Report.PDF", AttachmentIcon::Pdf},
        {"a.xlsx", AttachmentIcon::Spreadsheet}, {"a.CSV", AttachmentIcon::Text},
        {"a.txt", AttachmentIcon::Text},         {"a.xml", AttachmentIcon::Xml},
        {"a.html", AttachmentIcon::WebPage},     {"a.htm", AttachmentIcon::File},
        {"a.docx", AttachmentIcon::Document},    {"a.zip", AttachmentIcon::Archive},
        {"a.JPeG", AttachmentIcon::Picture},     {"noextension", AttachmentIcon::File},
    };
    for (const auto& [name, icon] : cases) EXPECT_EQ(AttachmentIconIndex(name), icon) << name;
    // A dialog built without a mail module still loads one 24x24 icon per AttachmentIcon kind.
    TFormSendEmail dialog(nullptr, nullptr);
    EXPECT_EQ(dialog.cxImageList2.Count(), AttachmentIcon::Count);
    EXPECT_EQ(dialog.cxImageList2.Size(), QSize(24, 24));
}

// Only the lower-case ".pdf" goes to the preview; "Report.PDF" is handed to xdg-open with the
// file's own folder as working directory.
TEST_F(ComposeDialogTest, CapitalPdfExtensionOpensThroughTheShellNotThePreview) {
    const QString report = WriteFile("reports/Report.PDF");
    TDMSendMail mail;
    TFormSendEmail dialog(nullptr, &mail);
    dialog.AddAttachmentFile(report);
    dialog.dxListViewControl1->setCurrentRow(0);
    // Launches are read back from the recorder instead of being checked on the desktop.
    platform::ScopedLaunchRecorder launches;
    dialog.dxListViewControl1DblClick();
    ASSERT_EQ(launches.Launches().size(), 1u);
    EXPECT_EQ(launches.Launches()[0].Program, "xdg-open");
    EXPECT_EQ(launches.Launches()[0].Arguments, QStringList{report});
    EXPECT_EQ(launches.Launches()[0].WorkingDirectory, files.filePath("reports"));

    // With no current item a double-click does nothing, so the launch count stays at 1.
    dialog.dxListViewControl1->setCurrentItem(nullptr);
    dialog.dxListViewControl1DblClick();
    EXPECT_EQ(launches.Launches().size(), 1u);
}

TEST_F(ComposeDialogTest, LowerCasePdfOpensInThePreviewWindowOnThePdfViewerFrame) {
    QWidget mainWindow;
    mainWindow.resize(1000, 800);
    platform::SetMainForm(&mainWindow);
    const QString ticket = files.filePath("Ticket.pdf");
    {
        // Writer and painter are closed at the end of this block, so the two-page file is complete
        // before the dialog loads it.
        QPdfWriter writer(ticket);
        QPainter painter(&writer);
        painter.drawText(QPoint(100, 100), QStringLiteral("Ticket"));
        writer.newPage();
        painter.drawText(QPoint(100, 100), QStringLiteral("Second page"));
    }
    TDMSendMail mail;
    TFormSendEmail dialog(nullptr, &mail);
    dialog.AddAttachmentFile(ticket);
    dialog.dxListViewControl1->setCurrentRow(0);
    QString caption;
    QSize size;
    int pages = 0;
    // Records caption, size and page count from the preview, then rejects it so
    // dxListViewControl1DblClick returns.
    ModalWatcher watcher([&](QDialog& window) {
        caption = window.windowTitle();
        size = window.size();
        if (auto* frame = window.findChild<TFramePDFViewer*>("FramePDFViewer"))
            pages = frame->dxPDFViewer1->PageCount();
        SaveScreenshot(&window, "FormPDFPreview");
        window.reject();
    });
    platform::ScopedLaunchRecorder launches;
    dialog.dxListViewControl1DblClick();
    EXPECT_EQ(watcher.Shown(), QStringList{"FormPDFPreview"});
    EXPECT_EQ(caption, ticket);
    // The preview opens at 800x720 against the 1000x800 main window.
    EXPECT_EQ(size, QSize(800, 720));
    EXPECT_EQ(pages, 2);
    // The preview replaces the shell launch, so nothing is recorded.
    EXPECT_TRUE(launches.Launches().empty());
}

TEST_F(ComposeDialogTest, AnUnreadablePdfGivesAnErrorInsteadOfThePreview) {
    // A file named ".pdf" whose bytes are not a PDF.
    const QString ticket = WriteFile("Ticket.pdf", "not really a pdf");
    TDMSendMail mail;
    TFormSendEmail dialog(nullptr, &mail);
    dialog.AddAttachmentFile(ticket);
    dialog.dxListViewControl1->setCurrentRow(0);
    ModalWatcher watcher([](QDialog& window) { window.reject(); });
    // The error box goes to the answerer, so it is not a modal QDialog and the watcher sees
    // nothing.
    platform::ScopedDialogAnswerer answers;
    dialog.dxListViewControl1DblClick();
    EXPECT_TRUE(watcher.Shown().isEmpty());
    ASSERT_EQ(answers.Dialogs().size(), 1u);
    EXPECT_EQ(answers.Dialogs()[0].Type, platform::DialogType::Error);
    EXPECT_TRUE(answers.Dialogs()[0].Text.contains(ticket));
    // The unreadable file stays attached after the error.
    EXPECT_EQ(dialog.dxListViewControl1->count(), 1);
}

// Of four dropped URLs, the missing file and the 3000-character path are skipped, and the two real
// files keep their drop order.
TEST_F(ComposeDialogTest, DroppedFilesThatExistBecomeAttachments) {
    const QString first = WriteFile("one.pdf");
    const QString second = WriteFile("two.csv");
    TDMSendMail mail;
    TFormSendEmail dialog(nullptr, &mail);
    dialog.show();
    ASSERT_TRUE(dialog.AcceptsDroppedFiles());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(files.filePath("missing.pdf")),
                  QUrl::fromLocalFile(second), QUrl::fromLocalFile("/" + QString(3000, 'x'))});
    QWidget* viewport = dialog.dxListViewControl1->viewport();
    // The drag must be accepted on the list's viewport, or no drop would follow.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(ItemPaths(dialog), (QStringList{first, second}));
    EXPECT_EQ(mail.GetAttachments(), (QStringList{first, second}));

    // After the dialog is closed it stops taking drops, and a dialog without a mail module never
    // takes them.
    dialog.reject();
    EXPECT_FALSE(dialog.AcceptsDroppedFiles());
    TFormSendEmail withoutModule(nullptr, nullptr);
    withoutModule.show();
    EXPECT_FALSE(withoutModule.AcceptsDroppedFiles());
}

// A named pipe with a ".pdf" name exists but is not a regular file, so it is refused with an error
// box.
TEST_F(ComposeDialogTest, PipeIsRefusedWithAMessageAndNotAttached) {
    const QString pipe = files.filePath("ticket.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    TDMSendMail mail;
    TFormSendEmail dialog(nullptr, &mail);
    platform::ScopedDialogAnswerer boxes;
    dialog.AddAttachmentFile(pipe);
    EXPECT_TRUE(ItemPaths(dialog).isEmpty());
    EXPECT_TRUE(mail.GetAttachments().isEmpty());
    ASSERT_EQ(boxes.Dialogs().size(), 1u);
    EXPECT_EQ(boxes.Dialogs()[0].Text, NotRegularFileText(pipe));
    EXPECT_EQ(boxes.Dialogs()[0].Type, platform::DialogType::Error);
}

// Three real files plus a missing one; the count of 3 shows the missing path was not attached.
TEST_F(ComposeDialogTest, DeleteKeyRemovesTheSelectedItemsAndTheirPaths) {
    const QString a = WriteFile("a.pdf");
    const QString b = WriteFile("b.pdf");
    const QString c = WriteFile("c.pdf");
    TDMSendMail mail;
    TFormSendEmail dialog(nullptr, &mail);
    for (const QString& path : {a, b, c}) dialog.AddAttachmentFile(path);
    dialog.AddAttachmentFile(files.filePath("gone.pdf"));
    ASSERT_EQ(mail.GetAttachments().size(), 3);
    dialog.show();
    // Items 0 and 2 are selected, so Delete must remove "a.pdf" and "c.pdf" from both the list and
    // the module, leaving "b.pdf".
    dialog.dxListViewControl1->item(0)->setSelected(true);
    dialog.dxListViewControl1->item(2)->setSelected(true);
    dialog.dxListViewControl1->setFocus();
    QTest::keyClick(dialog.dxListViewControl1, Qt::Key_Delete);
    EXPECT_EQ(ItemPaths(dialog), QStringList{b});
    EXPECT_EQ(mail.GetAttachments(), QStringList{b});
}

TEST_F(ComposeDialogTest, AddressEditsTakeOnlyTheMaskedCharacters) {
    TFormSendEmail dialog(nullptr, nullptr);
    dialog.show();
    for (platform::MRUComboEdit* edit :
         {dialog.cxMRUEditTo, dialog.cxMRUEditCC, dialog.cxMRUEditBCC, dialog.cxMRUEditReplyTo}) {
        edit->setFocus();
        QTest::keyClicks(edit, "ann-marie+x y@haul.test;b_c@d.test");
        EXPECT_EQ(edit->Text(), "annmariexy@haul.test;b_c@d.test") << edit->objectName().toStdString();
    }
}

// SMTP on and default client off; SendEmail opens the compose dialog modally with the To address
// filled in.
TEST_F(ComposeDialogTest, CancelSendsNothingButKeepsTheTypedAddressesAndTheirLists) {
    Paths(true, false);
    QStringList shownBoxes;
    platform::ScopedDialogAnswerer boxes;
    {
        ModalWatcher watcher([](QDialog& dialog) {
            // The cast relies on the first modal dialog being the compose form, which the Shown()
            // check below confirms.
            auto& form = static_cast<TFormSendEmail&>(dialog);
            form.cxMRUEditCC->SetText("office@haul.test");
            form.cxMRUEditBCC->SetText("audit@haul.test");
            form.cxButtonCancel->click();
        });
        SendEmail("driver@haul.test");
        EXPECT_EQ(watcher.Shown(), QStringList{"FormSendEmail"});
    }
    // No message box, and no log record: cancel sends nothing.
    EXPECT_TRUE(boxes.Dialogs().empty());
    EXPECT_EQ(DMLog->FDMemTableLog.RecordCount(), 0);
    const platform::IniFile ini(SettingsFolder() + "/FormSendEmail_settings.ini");
    EXPECT_EQ(ini.ReadString("cxMRUEditTo", "Text"), "driver@haul.test");
    EXPECT_EQ(ini.ReadString("cxMRUEditCC", "Text"), "office@haul.test");
    EXPECT_EQ(ini.ReadString("cxMRUEditBCC", "Text"), "audit@haul.test");
    // The To and BCC histories are written one address per line; no Reply-To history file exists
    // because nothing was typed there.
    EXPECT_EQ(ReadBytes(SettingsFolder() + "/cxEditRepositorySendEmailMRUTo.txt"), "driver@haul.test\n");
    EXPECT_EQ(ReadBytes(SettingsFolder() + "/cxEditRepositorySendEmailMRUBCC.txt"), "audit@haul.test\n");
    EXPECT_FALSE(QFileInfo::exists(SettingsFolder() + "/cxEditRepositorySendEmailMRUReplyTo.txt"));

    // The second open lists only the address from the first open, so the new To address passed
    // here is not yet in the list when the dialog opens.
    ModalWatcher again([](QDialog& dialog) {
        auto& form = static_cast<TFormSendEmail&>(dialog);
        EXPECT_EQ(form.cxMRUEditTo->count(), 1);
        EXPECT_EQ(form.cxMRUEditTo->itemText(0), "driver@haul.test");
        form.cxButtonCancel->click();
    });
    SendEmail("other@haul.test");
    EXPECT_EQ(again.Shown().size(), 1);
}

TEST_F(ComposeDialogTest, EnteredAddressGoesToTheTopOfItsListWhichKeepsItsLimit) {
    // Fills the To history to its limit with old1 to oldN, newest first.
    QByteArray lines;
    for (int n = 1; n <= kMRUMaxItemCount; ++n) lines += "old" + QByteArray::number(n) + "@haul.test\n";
    {
        QFile list(SettingsFolder() + "/cxEditRepositorySendEmailMRUTo.txt");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(lines);
    }
    {
        TDMSendMail mail;
        TFormSendEmail dialog(nullptr, &mail);
        ASSERT_EQ(dialog.cxMRUEditTo->count(), kMRUMaxItemCount);
        EXPECT_FALSE(dialog.cxMRUEditTo->Button()->isVisible());
        dialog.cxMRUEditTo->SetText("OLD3@haul.test");
        dialog.reject();
        dialog.cxMRUEditTo->SetText("new@haul.test");
        dialog.reject();
    }
    const QList<QByteArray> saved = ReadBytes(SettingsFolder() + "/cxEditRepositorySendEmailMRUTo.txt").split('\n');
    ASSERT_EQ(saved.size(), kMRUMaxItemCount + 1);  // the last line end leaves an empty piece
    EXPECT_EQ(saved[0], "new@haul.test");
    EXPECT_EQ(saved[1], "OLD3@haul.test") << "moved up once, in the letter case last entered";
    // With a limit N the file reads new, OLD3, old1, old2, old4 and on up to old(N-1): 2 + 2 +
    // (N-4) = N lines, and oldN was dropped.
    EXPECT_EQ(saved[2], "old1@haul.test");
    EXPECT_FALSE(saved.contains("old3@haul.test"));
    EXPECT_EQ(saved[kMRUMaxItemCount - 1], QByteArray("old") + QByteArray::number(kMRUMaxItemCount - 1) + "@haul.test")
        << "the oldest entry made room";
}

TEST_F(ComposeDialogTest, DefaultMailClientChosenShowsNoDialog) {
    // Both paths on; PATH points at a folder that does not exist, so no mail program can be
    // started.
    Paths(true, true);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(files.filePath("no-bin")));
    ModalWatcher watcher([](QDialog& dialog) { dialog.reject(); });
    SendEmail("driver@haul.test");
    // An alert window within 30 s shows the default-client path was taken without any modal
    // dialog.
    ASSERT_TRUE(
        WaitUntil([] { return DMAlertWindowHelpers().dxAlertWindowManager1.Count() > 0; }, std::chrono::seconds(30)));
    qputenv("PATH", oldPath);
    EXPECT_TRUE(watcher.Shown().isEmpty());
}

TEST_F(ComposeDialogTest, WithBothPathsOffSendClosesTheDialogAndNothingHappens) {
    // Both paths off: OK closes the dialog, and no message box, alert or log record follows.
    Paths(false, false);
    platform::ScopedDialogAnswerer boxes;
    ModalWatcher watcher([](QDialog& dialog) { static_cast<TFormSendEmail&>(dialog).cxButtonOK->click(); });
    SendEmail("driver@haul.test");
    EXPECT_EQ(watcher.Shown(), QStringList{"FormSendEmail"});
    EXPECT_TRUE(boxes.Dialogs().empty());
    EXPECT_EQ(DMAlertWindowHelpers().dxAlertWindowManager1.Count(), 0);
    EXPECT_EQ(DMLog->FDMemTableLog.RecordCount(), 0);
}

TEST_F(ComposeDialogTest, SendEmailButtonSendsATicketThroughTheDialogOverStartTls) {
    QTemporaryDir certificates;
    ASSERT_TRUE(MakeCertificate(certificates.path(), "relay", "IP:127.0.0.1"));
    qputenv("SSL_CERT_FILE", QFile::encodeName(certificates.path() + "/relay.pem"));
    // The relay requires the user "user" with "secret", which the settings below supply.
    SmtpRelay relay({.Certificate = certificates.path() + "/relay", .User = "user", .Password = "secret"});
    {
        TDMEmailSettings settings;
        settings.IdSMTPSettings.Host = "127.0.0.1";
        settings.IdSMTPSettings.Port = relay.Port();
        // Explicit TLS with Tag 1 sends through the relay, upgrading the plain connection with
        // STARTTLS.
        settings.IdSMTPSettings.UseTLS = TIdUseTLS::utUseExplicitTLS;
        settings.IdSMTPSettings.Username = "user";
        settings.IdSMTPSettings.Password = "secret";
        settings.IdSMTPSettings.Tag = 1;
        settings.IdMessageSettings.From.Address = "scale@weigh.test";
    }
    // The attachment starts with a PDF header and end marker.
    const QString ticket = WriteFile("Ticket 0042.pdf", "%PDF-1.4\n%%EOF\n");
    // The send-email handler is installed before the button is clicked and cleared at the end of
    // the test.
    InstallSendEmailHandler();
    platform::ButtonEdit editor(GetDMSystem().cxEditRepositorySystemButtonEditSendEmail);
    editor.SetText("driver@haul.test");
    platform::ScopedDialogAnswerer boxes;
    ModalWatcher watcher([&ticket](QDialog& dialog) {
        auto& form = static_cast<TFormSendEmail&>(dialog);
        form.cxTextEditSubject->setText("Weighing ticket");
        form.AddAttachmentFile(ticket);
        form.cxButtonOK->click();
    });
    // Pressing the edit's button opens the compose dialog with the edit's address; the watcher
    // fills the subject, attaches the ticket and presses OK.
    GetDMSystem().cxEditRepositorySystemButtonEditSendEmailPropertiesButtonClick(editor, 0);
    // The send runs asynchronously; one log record marks its end, waited for up to 60 s.
    EXPECT_TRUE(WaitUntil([] { return DMLog->FDMemTableLog.RecordCount() > 0; }, std::chrono::seconds(60)));
    qunsetenv("SSL_CERT_FILE");
    EXPECT_EQ(watcher.Shown(), QStringList{"FormSendEmail"});
    EXPECT_TRUE(boxes.Dialogs().empty());
    const auto messages = relay.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // Both the message and the login went over the encrypted connection.
    EXPECT_TRUE(messages[0].Encrypted);
    EXPECT_TRUE(messages[0].AuthEncrypted);
    EXPECT_EQ(messages[0].Recipients, QStringList{"driver@haul.test"});
    EXPECT_TRUE(messages[0].Data.contains("Subject: Weighing ticket"));
    // The attachment's part carries its PDF content type and its file name.
    EXPECT_TRUE(messages[0].Data.contains("Content-Type: application/pdf; name=\"Ticket 0042.pdf\""));
    EXPECT_EQ(DMLog->FDMemTableLog.RecordCount(), 1);
    TDMSystem::SetSendEmailHandler({});
}

TEST_F(ComposeDialogTest, ScreenshotWithTwoAttachments) {
    {
        TDMEmailSettings settings;
        settings.IdSMTPSettings.Host = "127.0.0.1";
        settings.IdMessageSettings.From.Address = "scale@weigh.test";
    }
    TDMSendMail mail;
    mail.AddTo("driver@haulage.example");
    mail.AddCc("office@haulage.example");
    mail.Subject = "Weighing ticket 0042";
    mail.GetPlainText() << "The following Tickets are attached to this message as PDF files:"
                        << ""
                        << "Ticket 0042.pdf";
    mail.AddAttachment(WriteFile("Ticket 0042.pdf"));
    mail.AddAttachment(WriteFile("Axle weights 0042.csv"));
    TFormSendEmail dialog(nullptr, &mail);
    // The picture is taken at 579x725 and then inspected pixel by pixel.
    const QImage shot(SaveScreenshot(&dialog, "FormSendEmail", QSize(579, 725)));
    ASSERT_FALSE(shot.isNull());
    QListWidget* list = dialog.dxListViewControl1;
    ASSERT_TRUE(ShownInside(&dialog, list));
    ASSERT_EQ(list->count(), 2);
    // Each item whole inside the list, its kind's icon drawn (the coloured band of the page) and its name
    // written below the icon.
    const struct {
        QString name;
        QColor band;
    } expected[] = {{"Ticket 0042.pdf", QColor(0xc6, 0x28, 0x28)}, {"Axle weights 0042.csv", QColor(0x54, 0x6e, 0x7a)}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].name.toStdString());
        QListWidgetItem* item = list->item(i);
        EXPECT_EQ(item->text(), expected[i].name);
        const QRect rect = list->visualItemRect(item);
        EXPECT_TRUE(list->viewport()->rect().contains(rect));
        // Item rectangles are in logical pixels, so the corner and size are scaled by the device
        // pixel ratio to find the item in the picture.
        const QRect onShot(list->viewport()->mapTo(&dialog, rect.topLeft()) * shot.devicePixelRatio(),
                           rect.size() * shot.devicePixelRatio());
        // The icon band is the icon's height plus 4 pixels at the top of the item; the rest below
        // is the caption.
        const int iconHeight = list->iconSize().height() + 4;
        const QImage icon = shot.copy(onShot.adjusted(0, 0, 0, -(onShot.height() - iconHeight)));
        // Over 40 pixels within 16 of the kind's band colour show the right icon; over 20 pixels
        // near the text colour, tolerance 60, show the name.
        EXPECT_GT(CountPixels(icon, expected[i].band, 16), 40) << "the icon of its kind";
        const QImage caption = shot.copy(onShot.adjusted(0, iconHeight, 0, 0));
        EXPECT_GT(CountPixels(caption, list->palette().color(QPalette::Text), 60), 20) << "its name";
    }
}

}  // namespace

namespace {

// Reads the first page's "Name" field from the PDF at the path, giving an empty string when the
// file does not load or has no such field.
QString StoredName(const QString& path) {
    const std::unique_ptr<Poppler::Document> stored = Poppler::Document::load(path);
    if (!stored) return {};
    for (const auto& field : stored->page(0)->formFields())
        if (field->fullyQualifiedName() == "Name") return static_cast<Poppler::FormFieldText&>(*field).text();
    return {};
}

// The compose dialog with a one-page form attached and chosen in the list.
struct DialogWithForm {
    // Members are built in declaration order, so mail exists before dialog takes its address; the
    // constructor body runs after both.
    explicit DialogWithForm(const QString& path) : order(path) {
        kestrelon::test::WriteFormPdf(order);
        // The bytes written by WriteFormPdf, kept so a test can tell whether the file was
        // rewritten.
        before = ReadBytes(order);
        dialog.AddAttachmentFile(order);
        dialog.dxListViewControl1->setCurrentRow(0);
    }
    QString order;
    QByteArray before;
    TDMSendMail mail;
    TFormSendEmail dialog{nullptr, &mail};
};

// How closing the preview of a filled form ends, by the answer to the question.
struct PreviewCloseCase {
    // The button the save question is answered with.
    platform::DialogButton answer;
    // Whether the attachment's bytes change on disk.
    bool fileWritten;
    // Whether the preview is still open after its first reject.
    bool windowStaysOpen;
};

}  // namespace

TEST_F(ComposeDialogTest, ClosingThePreviewOfAFilledFormAsksAndOnlySaveWritesTheAttachment) {
    using platform::DialogButton;
    // Three answers: Save writes and closes, Discard closes unwritten, Cancel keeps the window
    // open and unwritten.
    for (const PreviewCloseCase& c :
         {PreviewCloseCase{DialogButton::Save, true, false}, PreviewCloseCase{DialogButton::Discard, false, false},
          PreviewCloseCase{DialogButton::Cancel, false, true}}) {
        SCOPED_TRACE(static_cast<unsigned>(c.answer));
        // Each case writes a fresh form over the same path, so earlier cases do not carry over.
        DialogWithForm form(files.filePath("order.pdf"));
        // The first answer is the case's; a window kept open is then closed without saving.
        std::vector<platform::DialogRequest> questions;
        // Every later question is answered Discard, so a window kept open by Cancel closes on the
        // second reject without writing.
        platform::ScopedDialogAnswerer answerer([&](const platform::DialogRequest& request) {
            questions.push_back(request);
            return questions.size() == 1 ? c.answer : DialogButton::Discard;
        });
        bool stayedOpen = false;
        ModalWatcher watcher([&](QDialog& window) {
            // Typing into the "Name" field makes the form changed, which is what makes closing
            // ask.
            if (auto* name = window.findChild<QLineEdit*>("Name")) {
                name->selectAll();
                QTest::keyClicks(name, "Filled before sending");
            }
            window.reject();
            // A Cancel answer keeps the window open; the second reject asks again and gets
            // Discard.
            stayedOpen = window.isVisible();
            if (stayedOpen) window.reject();
        });
        form.dialog.dxListViewControl1DblClick();
        ASSERT_EQ(watcher.Shown(), QStringList{"FormPDFPreview"});
        ASSERT_GE(questions.size(), 1u);
        EXPECT_EQ(questions[0].Text, "Save the changes to order.pdf?");
        EXPECT_EQ(questions[0].Buttons, DialogButton::Save | DialogButton::Discard | DialogButton::Cancel);
        // Cancel gives two questions, the others one.
        EXPECT_EQ(questions.size(), c.windowStaysOpen ? 2u : 1u);
        EXPECT_EQ(stayedOpen, c.windowStaysOpen);
        EXPECT_EQ(ReadBytes(form.order) != form.before, c.fileWritten);
        EXPECT_EQ(StoredName(form.order), c.fileWritten ? "Filled before sending" : "Old name");
        // Whatever the answer, the attachment path on the module stays the same.
        EXPECT_EQ(form.mail.GetAttachments(), QStringList{form.order});
    }
}

// An untouched form closes without any question, even with Cancel as the prepared answer, and its
// bytes stay unchanged.
TEST_F(ComposeDialogTest, ClosingThePreviewWithoutChangesAsksNothingAndLeavesTheFile) {
    DialogWithForm form(files.filePath("order.pdf"));
    platform::ScopedDialogAnswerer answerer(platform::DialogButton::Cancel);
    ModalWatcher watcher([](QDialog& window) { window.reject(); });
    form.dialog.dxListViewControl1DblClick();
    ASSERT_EQ(watcher.Shown(), QStringList{"FormPDFPreview"});
    EXPECT_TRUE(answerer.Dialogs().empty());
    EXPECT_EQ(ReadBytes(form.order), form.before);
}
