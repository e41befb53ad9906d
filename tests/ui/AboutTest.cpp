/*
 * Checks the about page built from a version-information block: the texts its labels show, the
 * library versions in its credits, which layout items it hides, how its product label follows the
 * frame font, and which settings entries become links. Most tests pass a fixed block from Block(),
 * or nullptr for the empty case, while a default-constructed page reads the program's own block.
 * Clicks and OpenLink calls are checked through the launches a ScopedLaunchRecorder collects while
 * it lives. ScopedInstallationSettings writes the settings file before the page is built, and
 * removes it when it goes out of scope, so each page must be constructed inside its lifetime.
 */
#include "ui/FvFrameAbout.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "platform/core/Launcher.h"
#include "platform/widgets/FormattedLabel.h"
#include "platform/widgets/LayoutControl.h"
#include "services/FvDMFolderUtils.h"
#include "services/InstallationSettings.h"
#include "support/QStringPrinter.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"

using namespace kestrelon;

namespace {

// Fixed values keep the expected texts independent of the build being tested; the page joins
// ProductName and ProductVersion with one space and puts "Build " before FileVersion.
std::unique_ptr<VersionInfo> Block() {
    auto block = std::make_unique<VersionInfo>();
    block->Values = {{"ProductName", "Kestrelon"},
                     {"ProductVersion", "5.0"},
                     {"FileVersion", "5.0.3.17"},
                     {"LegalCopyright", "Copyright (C) 2026 Ferrovane"},
                     {"Comments", "Axle weighing"}};
    return block;
}

}  // namespace

// ProductText() must give the same joined string as the product label, and that label is bold.
TEST(AboutPage, ShowsTheVersionBlocksTexts) {
    TFrameAbout page(nullptr, Block());
    EXPECT_EQ(page.objectName(), "FrameAbout");
    EXPECT_EQ(page.LabelProductName->text(), "Kestrelon 5.0");
    EXPECT_EQ(page.ProductText(), "Kestrelon 5.0");
    EXPECT_TRUE(page.LabelProductName->font().bold());
    EXPECT_EQ(page.LabelLegalCopyright->text(), "Copyright (C) 2026 Ferrovane");
    EXPECT_EQ(page.LabelComments->text(), "Axle weighing");
    EXPECT_EQ(page.LabelFileVersion->text(), "Build 5.0.3.17");
}

// With no block every value reads as empty, yet the page still applies its formats: the product
// label keeps only the joining space and the build label keeps only its prefix.
TEST(AboutPage, WithoutAVersionBlockTheTextsAreEmpty) {
    TFrameAbout page(nullptr, nullptr);
    EXPECT_EQ(page.LabelProductName->text(), " ");
    EXPECT_EQ(page.LabelLegalCopyright->text(), "");
    EXPECT_EQ(page.LabelComments->text(), "");
    EXPECT_EQ(page.LabelFileVersion->text(), "Build ");
}

// The default constructor uses the program's own block, so the expectations come from the same
// helpers rather than literals and hold for any build.
TEST(AboutPage, TheProgramsOwnBlockNamesThisBuild) {
    TFrameAbout page;
    EXPECT_EQ(page.LabelProductName->text(), GetProductNameAndVersion());
    EXPECT_EQ(page.LabelFileVersion->text(), "Build " + GetVersionInfoValue(page.VersionInformation(), "FileVersion"));
}

// The captions come from the Qt and SQLite libraries linked in, read at run time, so they change
// with those libraries and not with the version block.
TEST(AboutPage, CreditsCarryTheLibraryVersionsOfThisBuild) {
    TFrameAbout page(nullptr, Block());
    EXPECT_EQ(page.dxLayoutImageDevExpress->Caption(), QString(qVersion()));
    EXPECT_EQ(page.dxLayoutImageSQLite->Caption(), QString(sqlite3_libversion()));
    EXPECT_EQ(page.dxLayoutImageSQLite->toolTip(), "Powered By SQLite");
    EXPECT_FALSE(page.dxLayoutImageDevelopmentTool->CaptionVisible());
}

// The names are sorted before comparing, so the order in which items are hidden does not matter;
// nine items are hidden while the update link stays visible, and building the page leaves the
// layout control with no undo steps.
TEST(AboutPage, OnlyTheUpdateLinkOfTheThreeAndTheOperatingSystemNoteShow) {
    TFrameAbout page(nullptr, Block());
    QStringList hidden;
    for (const platform::LayoutElement* element : page.dxLayoutControl1->HiddenItems()) hidden << element->Name();
    hidden.sort();
    EXPECT_EQ(hidden,
              QStringList({"dxLayoutImageMariaDBItem", "dxLayoutImagePostgreSQLItem", "dxLayoutImageSQLAnywhereItem",
                           "dxLayoutItemTrademarkMariaDB", "dxLayoutItemTrademarkMySQL",
                           "dxLayoutItemTrademarkPostgreSQL", "dxLayoutItemTrademarkSQLAnywhere",
                           "dxLayoutItemURLOnlineDocsGroup", "dxLayoutItemURLSupportForumGroup"}));
    EXPECT_EQ(page.dxFormattedLabelURLUpdate->PlainText(), "Get the latest update");
    EXPECT_EQ(page.dxLayoutControl1->UndoCount(), 0);
}

// Integer division rounds the half down: 9 gives 13, 15 gives 22, 8 gives 12 and 12 gives 18. The
// bold flag is checked again after each change of the frame font.
TEST(AboutPage, ProductLabelStaysAtOneAndAHalfTimesTheFrameFont) {
    TFrameAbout page(nullptr, Block());
    for (int size : {8, 9, 12, 15}) {
        QFont font = page.font();
        font.setPointSize(size);
        page.setFont(font);
        EXPECT_EQ(page.LabelProductName->font().pointSize(), size + size / 2) << size;
        EXPECT_TRUE(page.LabelProductName->font().bold());
    }
}

// The page is shown and exposed first so the click reaches the icon, at a point inside it. After
// the icon and one link, the count is two; a plain path and a file address passed to OpenLink
// start nothing, so it stays at two.
TEST(AboutPage, IconShowsTheSystemAboutBoxAndLinksOpenOnlyWebAddresses) {
    TFrameAbout page(nullptr, Block());
    page.resize(700, 560);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    platform::ScopedLaunchRecorder launches;
    QTest::mouseClick(page.ImageAppIcon, Qt::LeftButton, {}, QPoint(32, 32));
    ASSERT_EQ(launches.Launches().size(), 1u);
    EXPECT_EQ(launches.Launches()[0].Program, "gnome-control-center");

    emit page.dxFormattedLabelIconCredits->HyperlinkClick("http://tango.freedesktop.org/");
    ASSERT_EQ(launches.Launches().size(), 2u);
    EXPECT_EQ(launches.Launches()[1].Arguments, QStringList{"http://tango.freedesktop.org/"});
    TFrameAbout::OpenLink("/usr/bin/xterm");
    TFrameAbout::OpenLink("file:///etc/passwd");
    EXPECT_EQ(launches.Launches().size(), 2u);
}

// The icon is drawn at 64 by 64 and sampled on its plate and in a corner. Both images are
// converted to ARGB32 before comparing, so a difference in pixel format alone does not fail the
// test.
TEST(ProgramIcon, IsTheProgramsOwnPictureAndTheAboutPageShowsIt) {
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage drawn = icon.pixmap(64, 64).toImage();
    ASSERT_EQ(drawn.size(), QSize(64, 64));
    // The rounded plate of app/kestrelon.svg, and the transparent corner outside it.
    EXPECT_EQ(drawn.pixelColor(6, 32), QColor("#0b4f5c"));
    EXPECT_EQ(drawn.pixelColor(0, 0).alpha(), 0);

    TFrameAbout page(nullptr, Block());
    ASSERT_FALSE(page.ImageAppIcon->pixmap().isNull());
    EXPECT_EQ(page.ImageAppIcon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              drawn.convertToFormat(QImage::Format_ARGB32));
}

// Uses the program's own block, as the product label is compared with GetProductNameAndVersion;
// the plate colour is read from the saved shot at a point inside the icon's area.
TEST(AboutPage, ScreenshotShowsTheProgramsIconNameAndCredits) {
    TFrameAbout page;
    const QImage shot(test::SaveScreenshot(&page, "AboutPage", QSize(720, 520)));
    EXPECT_TRUE(test::ShownInside(&page, page.ImageAppIcon));
    // The icon's plate colour where the picture is drawn.
    EXPECT_EQ(test::PixelOf(shot, &page, page.ImageAppIcon, QPoint(6, 32)), QColor("#0b4f5c"));
    EXPECT_TRUE(test::ShownInside(&page, page.LabelProductName));
    EXPECT_EQ(page.LabelProductName->text(), GetProductNameAndVersion());
    EXPECT_TRUE(test::ShownInside(&page, page.dxLayoutImageSQLite));
    EXPECT_TRUE(test::ShownInside(&page, page.dxLayoutImageDevExpress));
}

namespace {

// The installation's settings file in the Settings folder while it lives.
class ScopedInstallationSettings {
public:
    // Opening for writing replaces any file already at that path; the QFile closes when the
    // constructor ends, so the content is on disk before the page under test is built.
    explicit ScopedInstallationSettings(const QByteArray& content)
        : path_(QDir(TDMFolderUtils::GetSettingsFolder()).filePath(kInstallationSettingsFileName)) {
        QFile file(path_);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Removes the file whether or not the test wrote it successfully, so later tests run without
    // installation settings.
    ~ScopedInstallationSettings() { QFile::remove(path_); }

private:
    // The settings file's full path, in the folder GetSettingsFolder returns.
    QString path_;
};

// The link targets of a label's markup, in order.
QStringList LinkTargets(const platform::FormattedLabel* label) {
    // Only runs marked as links add a target, so a label without markup gives an empty list.
    QStringList targets;
    for (const platform::FormattedRun& run : platform::ParseFormattedText(label->Caption()))
        if (run.IsLink) targets << run.LinkTarget;
    return targets;
}

}  // namespace

// The extra section before [About] must not disturb reading it. Only http and https entries become
// links: the file address stays plain text with a caption equal to its text, an entry that is
// absent gives no link, and the icon credits link only the TangoIcons address, while the
// AdwaitaIcons value, which holds a ']', gives none; the plain text is the same either way.
TEST(AboutPage, EntriesWithAnAddressInTheInstallationSettingsAreLinksAndTheOthersPlainText) {
    const ScopedInstallationSettings file(
        "[Mailjet]\nHost=smtp.mailjet.invalid\n\n"
        "[About]\n"
        "Update=https://updates.example.invalid/kestrelon\n"
        "HomePage=https://www.example.invalid/\n"
        "ProductPage=file:///etc/passwd\n"
        "TangoIcons=http://tango.example.invalid/\n"
        "AdwaitaIcons=https://icons.example.invalid/a]b\n");
    TFrameAbout page(nullptr, Block());
    EXPECT_EQ(LinkTargets(page.dxFormattedLabelURLUpdate), QStringList{"https://updates.example.invalid/kestrelon"});
    EXPECT_EQ(page.dxFormattedLabelURLUpdate->PlainText(), "Get the latest update");
    EXPECT_EQ(LinkTargets(page.dxFormattedLabelURLHomePage), QStringList{"https://www.example.invalid/"});
    EXPECT_EQ(page.dxFormattedLabelURLHomePage->PlainText(), "Ferrovane web site");
    EXPECT_EQ(LinkTargets(page.dxFormattedLabelURLProductPage), QStringList{}) << "not a web address";
    EXPECT_EQ(page.dxFormattedLabelURLProductPage->Caption(), "Kestrelon product page");
    EXPECT_EQ(LinkTargets(page.dxFormattedLabelURLOnlineDocs), QStringList{}) << "not set";
    EXPECT_EQ(LinkTargets(page.dxFormattedLabelIconCredits), QStringList{"http://tango.example.invalid/"});
    EXPECT_EQ(page.dxFormattedLabelIconCredits->PlainText(),
              "Icons from the Tango Desktop Project and the GNOME Adwaita icon themes.");

    // A click on the update link starts one launch whose only argument is the address.
    platform::ScopedLaunchRecorder launches;
    emit page.dxFormattedLabelURLUpdate->HyperlinkClick(LinkTargets(page.dxFormattedLabelURLUpdate).value(0));
    ASSERT_EQ(launches.Launches().size(), 1u);
    EXPECT_EQ(launches.Launches()[0].Arguments, QStringList{"https://updates.example.invalid/kestrelon"});
}

// With no settings file, no label carries a link, and caption and plain text being equal means no
// markup at all; the label's object name tells which one failed.
TEST(AboutPage, WithoutInstallationSettingsEveryEntryIsPlainText) {
    TFrameAbout page(nullptr, Block());
    for (const platform::FormattedLabel* label :
         {page.dxFormattedLabelURLUpdate, page.dxFormattedLabelURLOnlineDocs, page.dxFormattedLabelURLSupportForum,
          page.dxFormattedLabelURLHomePage, page.dxFormattedLabelURLProductPage, page.dxFormattedLabelIconCredits}) {
        EXPECT_EQ(LinkTargets(label), QStringList{}) << label->objectName().toStdString();
        EXPECT_EQ(label->Caption(), label->PlainText()) << label->objectName().toStdString();
    }
}

TEST(AboutPage, AnAddressWithItsSchemeInCapitalsIsALinkThatOpensAsItIsShown) {
    const ScopedInstallationSettings file(
        "[About]\n"
        "Update=HTTP://upper.example/\n"
        "HomePage=HttpS://Mixed.Example/Path?a=1\n"
        "ProductPage=FILE:///etc/passwd\n");
    TFrameAbout page(nullptr, Block());
    EXPECT_EQ(LinkTargets(page.dxFormattedLabelURLUpdate), QStringList{"HTTP://upper.example/"});
    EXPECT_EQ(LinkTargets(page.dxFormattedLabelURLHomePage), QStringList{"HttpS://Mixed.Example/Path?a=1"});
    EXPECT_EQ(LinkTargets(page.dxFormattedLabelURLProductPage), QStringList{});

    platform::ScopedLaunchRecorder launches;
    for (platform::FormattedLabel* label : {page.dxFormattedLabelURLUpdate, page.dxFormattedLabelURLHomePage})
        emit label->HyperlinkClick(LinkTargets(label).value(0));
    ASSERT_EQ(launches.Launches().size(), 2u);
    EXPECT_EQ(launches.Launches()[0].Program, "xdg-open");
    EXPECT_EQ(launches.Launches()[0].Arguments, QStringList{"http://upper.example/"});
    EXPECT_EQ(launches.Launches()[1].Arguments, QStringList{"https://mixed.example/Path?a=1"});
    // Whatever the case, only web addresses are opened.
    for (const char* address : {"FILE:///etc/passwd", "HTTP:relative", "Javascript:alert(1)", "HTTP://"})
        TFrameAbout::OpenLink(address);
    EXPECT_EQ(launches.Launches().size(), 2u);
}
