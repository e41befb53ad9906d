/*
 * Tests the folders settings page: each of its three labels shows its folder as a link under the
 * layout item captioned for it, a click hands that folder to xdg-open, the delete button empties
 * the layout folder and reports it once while the labels keep their text, and a screenshot shows
 * every link and the button inside the page. Each test makes its own page, and the shared Cases
 * table reaches that page's labels through member pointers.
 */
#include "ui/FvFrameSettingsFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include "platform/core/DialogService.h"
#include "platform/core/Launcher.h"
#include "platform/widgets/FormattedLabel.h"
#include "platform/widgets/LayoutControl.h"
#include "support/QStringPrinter.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"

using namespace kestrelon;
using platform::FormattedLabel;

namespace {

// A member pointer rather than a label pointer, so one table serves whichever page a test has just
// made.
struct FolderCase {
    FormattedLabel* TFrameSettingsFolders::*Label;
    QString Caption;
    QString Path;
};

// Built anew on each call; the delete test relies on the order staying the same, since it pairs
// captions with labels by position.
std::vector<FolderCase> Cases() {
    return {
        {&TFrameSettingsFolders::dxFormattedLabelPersonalFolderName, "Personal:", TDMFolderUtils::GetPersonalFolder()},
        {&TFrameSettingsFolders::dxFormattedLabelAppSharedDocumentsPath,
         "Application documents:", TDMFolderUtils::GetAppDocumentsFolder()},
        {&TFrameSettingsFolders::dxFormattedLabelAppDataFolderName,
         "Application data:", TDMFolderUtils::GetAppDataFolder()}};
}

}  // namespace

TEST(FoldersPage, EachFolderIsALinkToItselfUnderItsCaption) {
    TFrameSettingsFolders page;
    EXPECT_EQ(page.objectName(), "FrameSettingsFolders");
    for (const FolderCase& c : Cases()) {
        FormattedLabel* label = page.*c.Label;
        SCOPED_TRACE(c.Caption.toStdString());
        // A path outside the test home fails here, before the delete test below can touch any
        // folder outside it.
        ASSERT_TRUE(c.Path.startsWith(test::TestHome())) << c.Path.toStdString();
        // The caption is a link whose text is the path itself, e.g. "[URL=/h/x]/h/x[/URL]".
        EXPECT_EQ(label->Caption(), "[URL=" + c.Path + "]" + c.Path + "[/URL]");
        EXPECT_TRUE(label->EndEllipsis());
        // Each label sits in the layout item named like it, with the dxFormattedLabel prefix
        // swapped for dxLayoutItem, e.g. dxFormattedLabelAppDataFolderName gives
        // dxLayoutItemAppDataFolderName.
        const auto* item = dynamic_cast<platform::LayoutItem*>(
            page.dxLayoutControl1->Find(label->objectName().replace("dxFormattedLabel", "dxLayoutItem")));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Caption(), c.Caption);
    }
}

TEST(FoldersPage, ClickingAFolderOpensItInTheFileManager) {
    TFrameSettingsFolders page;
    page.resize(600, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    platform::ScopedLaunchRecorder launches;
    FormattedLabel* label = page.dxFormattedLabelAppDataFolderName;
    // Six pixels in at half height lands on the start of the link text, which stays shown even
    // when the end of a long path is cut with an ellipsis.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(6, label->height() / 2));
    // The launch may come after the click returns, so the recorder is polled rather than read at
    // once.
    ASSERT_TRUE(test::WaitUntil([&] { return launches.Launches().size() == 1; }));
    EXPECT_EQ(launches.Launches()[0].Program, "xdg-open");
    EXPECT_EQ(launches.Launches()[0].Arguments, QStringList{TDMFolderUtils::GetAppDataFolder()});
}

TEST(FoldersPage, DeleteButtonEmptiesTheLayoutFolderAndTheLabelsStay) {
    TFrameSettingsFolders page;
    EXPECT_EQ(page.cxButtonDeleteFolderLayout->text(), page.DMFolderUtils->ActionDeleteFolderLayout->Caption());
    // A file two levels down shows that the whole folder is emptied, not just its top.
    const QString stale = QDir(TDMFolderUtils::GetLayoutFolder()).filePath("FrameLayoutMain/FrameLayoutMain_ui.ini");
    QDir().mkpath(QFileInfo(stale).absolutePath());
    QFile file(stale);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    std::vector<QString> before;
    // Captions are taken before the delete so that any change it makes to a label shows up in the
    // loop at the end.
    for (const FolderCase& c : Cases()) before.push_back((page.*c.Label)->Caption());

    // The answerer collects the message the delete shows, so it neither blocks the test nor goes
    // unchecked.
    platform::ScopedDialogAnswerer dialogs;
    page.cxButtonDeleteFolderLayout->click();
    EXPECT_FALSE(QFile::exists(stale));
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs.Dialogs()[0].Text, "The contents of the Layout folder have been deleted.");
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ((page.*Cases()[i].Label)->Caption(), before[i]);
}

TEST(FoldersPage, ScreenshotShowsTheThreeFolderLinksAndTheDeleteButton) {
    TFrameSettingsFolders page;
    const QImage shot(test::SaveScreenshot(&page, "FoldersPage", QSize(640, 260)));
    // The saved image is the asked size times the device pixel ratio.
    ASSERT_EQ(shot.size(), QSize(640, 260) * shot.devicePixelRatio());
    for (const FolderCase& c : Cases()) {
        FormattedLabel* label = page.*c.Label;
        EXPECT_TRUE(test::ShownInside(&page, label)) << c.Caption.toStdString();
        // A long path is cut with an ellipsis, never beyond the label.
        EXPECT_TRUE(label->text().contains(QChar(0x2026)) || label->PlainText() == c.Path);
    }
    EXPECT_TRUE(test::ShownInside(&page, page.cxButtonDeleteFolderLayout));
    EXPECT_FALSE(page.cxButtonDeleteFolderLayout->text().isEmpty());
}
