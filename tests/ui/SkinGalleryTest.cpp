/*
 * Tests the skin gallery dialog TFormSkinGallery and its TFrameSkinGallery against a real
 * TDMSkinController. The SkinGallery fixture clears the registry and the stored settings, then
 * builds the controller, so each form opens on the first-run look and each click changes the
 * controller directly. The tests cover the sizing rule, grouping and checking of skins, picking
 * skins and palettes, Windows style and touch mode, the help link in the description, placement on
 * the screen, and screenshots with sampled colours.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/core/DialogService.h"
#include "platform/core/Registry.h"
#include "platform/widgets/SkinController.h"
#include "platform/widgets/SkinRegistry.h"
#include "services/FvDMFolderUtils.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFormSkinGallery.h"
#include "ui/FvFrameSettingsScaleAP.h"
#include "ui/FvFrameSkinGallery.h"

using namespace kestrelon;

namespace {

class SkinGallery : public ::testing::Test {
protected:
    // The registry and ini are cleared before the controller exists, so it loads a first run.
    void SetUp() override {
        ApplyProjectLookAndFeel();
        platform::Registry::Clear();
        QFile::remove(QDir(TDMFolderUtils::GetSettingsFolder()).filePath("skin_controller.ini"));
        skins = std::make_unique<TDMSkinController>();
    }
    void TearDown() override {
        // The controller is destroyed before the ini is removed, because its destruction writes
        // the ini.
        skins.reset();
        QFile::remove(QDir(TDMFolderUtils::GetSettingsFolder()).filePath("skin_controller.ini"));
    }

    // Linear search of the gallery by caption; returns -1 when no item has that caption.
    int ItemOf(TFrameSkinGallery& frame, const QString& caption) {
        for (int i = 0; i < frame.dxGalleryControlSkinNames->ItemCount(); ++i)
            if (frame.dxGalleryControlSkinNames->ItemCaption(i) == caption) return i;
        return -1;
    }

    // Created in SetUp; the forms under test work on this controller.
    std::unique_ptr<TDMSkinController> skins;
};

}  // namespace

// Height 768 still gets the whole work area (1024x768 stays 1024x768); 769 is the first height
// that is shrunk.
TEST(SkinGallerySize, IsEightTenthsAbove768AndTheWholeWorkAreaOtherwise) {
    EXPECT_EQ(SkinGallerySizeFor({1920, 1040}), QSize(1536, 832));
    EXPECT_EQ(SkinGallerySizeFor({1366, 728}), QSize(1366, 728));
    EXPECT_EQ(SkinGallerySizeFor({1024, 768}), QSize(1024, 768));
    EXPECT_EQ(SkinGallerySizeFor({1029, 769}), QSize(816, 608));
}

TEST_F(SkinGallery, OffersTheSkinsByGroupWithTheWornOneChecked) {
    TFormSkinGallery form(nullptr);
    TFrameSkinGallery& frame = *form.FrameSkinGallery;
    EXPECT_EQ(form.objectName(), "FormSkinGallery");
    EXPECT_EQ(form.windowTitle(), "Skin Gallery");
    EXPECT_EQ(frame.objectName(), "FrameSkinGallery");
    platform::SkinGalleryControl& gallery = *frame.dxGalleryControlSkinNames;

    // One group per distinct group name, in first-seen order, each skin under its own.
    QStringList groups;
    // The expected groups are built from the registry in the order they are first seen, mirroring
    // what the gallery should show.
    for (const platform::SkinDefinition& skin : platform::SkinRegistry::Instance().Skins())
        if (!groups.contains(skin.Group)) groups << skin.Group;
    ASSERT_EQ(gallery.GroupCount(), groups.size());
    for (int g = 0; g < gallery.GroupCount(); ++g) EXPECT_EQ(gallery.GroupCaption(g), groups[g]);
    ASSERT_EQ(gallery.ItemCount(), static_cast<int>(platform::SkinRegistry::Instance().Skins().size()));
    for (int i = 0; i < gallery.ItemCount(); ++i)
        EXPECT_EQ(groups[gallery.ItemGroup(i)], platform::SkinRegistry::Instance().Find(gallery.ItemCaption(i))->Group);
    // There is one large and one small icon per item.
    EXPECT_EQ(frame.cxImageListSkinIconsLarge.Count(), gallery.ItemCount());
    EXPECT_EQ(frame.cxImageListSkinIconsSmall.Count(), gallery.ItemCount());
    // The first run checks WXICompact.
    EXPECT_EQ(gallery.CheckedItem(), ItemOf(frame, "WXICompact"));

    // Owned by a form: the OK button, not the title.
    form.show();
    EXPECT_TRUE(TFrameSkinGallery::GroupShown(frame.dxLayoutGroupButtons));
    EXPECT_FALSE(TFrameSkinGallery::GroupShown(frame.dxLayoutGroupTitle));
    EXPECT_TRUE(TFrameSkinGallery::GroupShown(frame.dxLayoutGroupPalleteNames));
    EXPECT_EQ(frame.cxListBoxPaletteName->currentItem()->text(), "Default");
    // The wait lasts until the button is laid out with a height, so that the click lands on it.
    ASSERT_TRUE(test::WaitUntil([&] { return frame.cxButtonOK->isVisible() && frame.cxButtonOK->height() > 0; },
                                std::chrono::seconds(30)));
    // Clicking OK must hide the form.
    QTest::mouseClick(frame.cxButtonOK, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());

    // Elsewhere: the title, not the button.
    QWidget host;
    // A frame put straight on a host widget is only built, not checked; (void) marks it as unused.
    TFrameSkinGallery embedded(&host);
    (void)embedded;
    QWidget page(&host);
    // A frame whose parent is a page shows the title and hides the buttons.
    TFrameSkinGallery onPage(&page);
    EXPECT_FALSE(TFrameSkinGallery::GroupShown(onPage.dxLayoutGroupButtons));
    EXPECT_TRUE(TFrameSkinGallery::GroupShown(onPage.dxLayoutGroupTitle));
}

TEST_F(SkinGallery, PickingASkinAndAPaletteWearsThemAtOnce) {
    TFormSkinGallery form(nullptr);
    TFrameSkinGallery& frame = *form.FrameSkinGallery;
    form.show();
    frame.dxGalleryControlSkinNames->ClickItem(ItemOf(frame, "Harbour"));
    EXPECT_EQ(skins->GetSkinName(), "Harbour");
    // Harbour makes the gallery transparent and offers two palettes.
    EXPECT_TRUE(frame.dxGalleryControlSkinNames->Transparent());
    ASSERT_EQ(frame.cxListBoxPaletteName->count(), 2);
    // Setting the row does not run the click handler, so the test calls it directly.
    frame.cxListBoxPaletteName->setCurrentRow(1);
    frame.cxListBoxPaletteNameClick();
    EXPECT_EQ(skins->GetSkinPaletteName(), "Night");

    // A skin with one palette hides the palette group; an opaque skin makes the gallery opaque.
    frame.dxGalleryControlSkinNames->ClickItem(ItemOf(frame, "Blueprint"));
    EXPECT_EQ(skins->GetSkinName(), "Blueprint");
    EXPECT_FALSE(frame.dxGalleryControlSkinNames->Transparent());
    EXPECT_FALSE(TFrameSkinGallery::GroupShown(frame.dxLayoutGroupPalleteNames));
    // The opaque check matches a lower-case name.
    EXPECT_TRUE(IsOpaqueGallerySkin("highcontrast"));
    EXPECT_FALSE(IsOpaqueGallerySkin("WXI"));
}

TEST_F(SkinGallery, WindowsStyleDisablesTouchHidesPalettesAndChecksNoSkinNextTime) {
    {
        TFormSkinGallery form(nullptr);
        TFrameSkinGallery& frame = *form.FrameSkinGallery;
        form.show();
        EXPECT_TRUE(frame.dxLayoutCheckBoxTouchMode->isEnabled());
        QTest::mouseClick(frame.dxLayoutCheckBoxNativeStyle, Qt::LeftButton);
        EXPECT_TRUE(frame.ActionNativeStyle.Checked());
        EXPECT_TRUE(skins->dxSkinController1.NativeStyle());
        EXPECT_FALSE(frame.dxLayoutCheckBoxTouchMode->isEnabled());
        EXPECT_FALSE(TFrameSkinGallery::GroupShown(frame.dxLayoutGroupPalleteNames));
    }
    {
        TFormSkinGallery form(nullptr);
        TFrameSkinGallery& frame = *form.FrameSkinGallery;
        form.show();
        EXPECT_TRUE(frame.dxLayoutCheckBoxNativeStyle->isChecked());
        EXPECT_FALSE(frame.dxLayoutCheckBoxTouchMode->isEnabled());
        EXPECT_FALSE(TFrameSkinGallery::GroupShown(frame.dxLayoutGroupPalleteNames));
        // In Windows style, no skin is checked (-1).
        EXPECT_EQ(frame.dxGalleryControlSkinNames->CheckedItem(), -1);

        // Picking a skin turns Windows style off again.
        frame.dxGalleryControlSkinNames->ClickItem(ItemOf(frame, "WXI"));
        EXPECT_FALSE(frame.ActionNativeStyle.Checked());
        EXPECT_FALSE(skins->dxSkinController1.NativeStyle());
        EXPECT_EQ(skins->GetSkinName(), "WXI");
        EXPECT_TRUE(frame.dxLayoutCheckBoxTouchMode->isEnabled());
        EXPECT_TRUE(TFrameSkinGallery::GroupShown(frame.dxLayoutGroupPalleteNames));
    }
}

TEST_F(SkinGallery, TheTouchBoxTurnsTouchModeOnAndOff) {
    TFormSkinGallery form(nullptr);
    TFrameSkinGallery& frame = *form.FrameSkinGallery;
    form.show();
    // Each click toggles touch mode: on gives Touch scroll bars, off gives Hybrid.
    QTest::mouseClick(frame.dxLayoutCheckBoxTouchMode, Qt::LeftButton);
    EXPECT_TRUE(skins->dxSkinController1.TouchMode());
    EXPECT_TRUE(frame.dxLayoutCheckBoxTouchMode->isChecked());
    EXPECT_EQ(skins->dxSkinController1.Scrollbars(), platform::ScrollbarMode::Touch);
    QTest::mouseClick(frame.dxLayoutCheckBoxTouchMode, Qt::LeftButton);
    EXPECT_FALSE(skins->dxSkinController1.TouchMode());
    EXPECT_EQ(skins->dxSkinController1.Scrollbars(), platform::ScrollbarMode::Hybrid);
}

TEST_F(SkinGallery, TheSkinsLinkOfTheDescriptionShowsTheHelpTopicOnSkins) {
    TFormSkinGallery form(nullptr);
    // A fixed size gives the label enough width to lay out its text before the link is searched.
    form.resize(880, 699);
    form.show();
    platform::FormattedLabel& label = *form.FrameSkinGallery->cxLabelDescription;
    ASSERT_TRUE(test::WaitUntil([&] { return label.isVisible() && label.width() > 100; }, std::chrono::seconds(30)));
    EXPECT_EQ(label.PlainText(), "Change the appearance of this application by choosing one of the available Skins.");
    const auto link = std::find_if(label.Runs().begin(), label.Runs().end(),
                                   [](const platform::FormattedRun& run) { return run.IsLink; });
    ASSERT_NE(link, label.Runs().end());
    EXPECT_EQ(link->Text, "Skins");

    // Click along the label until a click lands on the link; words that are not the link show nothing.
    platform::ScopedDialogAnswerer answerer;
    // Clicks on a 4-pixel grid stop as soon as one dialog is recorded, so exactly one is expected;
    // clicks on other words must record nothing.
    for (int y = 2; y < label.height() && answerer.Dialogs().empty(); y += 4)
        for (int x = 2; x < label.width() && answerer.Dialogs().empty(); x += 4)
            QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(x, y));
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    const platform::DialogRequest& help = answerer.Dialogs().front();
    EXPECT_EQ(help.Caption, "Help");
    EXPECT_EQ(help.Type, platform::DialogType::Information);
    // The help text must come from the skins help topic.
    EXPECT_EQ(help.Text, HelpTopicText(TFrameSkinGallery::HelpContextSkins));
    EXPECT_TRUE(help.Text.startsWith("Skins:")) << help.Text.toStdString();
}

TEST_F(SkinGallery, OnTheScreenItFillsOrShrinksTheWorkArea) {
    TFormSkinGallery form(nullptr);
    form.show();
    // Filling the work area, the dialog's frame and title bar take part of it.
    const QRect workArea = form.screen()->availableGeometry();
    const QSize expected = SkinGallerySizeFor(workArea.size());
    // When the size rule gives the whole work area, the frame, title bar included, must equal it;
    // otherwise only the client size must match.
    EXPECT_TRUE(test::WaitUntil(
        [&] { return expected == workArea.size() ? form.frameGeometry() == workArea : form.size() == expected; },
        std::chrono::seconds(30)))
        << form.frameGeometry().width() << "x" << form.frameGeometry().height();
    EXPECT_TRUE(workArea.contains(form.frameGeometry()));
}

// A small window of editors to see a skin on.
static std::unique_ptr<QWidget> SampleWindow() {
    // Every widget is parented through the layout, so the returned window owns all of them.
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle("Kestrelon 5.0");
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(new QLabel("Enforcement entity"));
    auto* edit = new QLineEdit("Highway Patrol District 4");
    layout->addWidget(edit);
    auto* list = new QListWidget();
    list->addItems({"Axle 1   6240 kg", "Axle 2   7640 kg", "Axle 3   7580 kg"});
    list->setCurrentRow(1);
    layout->addWidget(list);
    auto* check = new QCheckBox("Email ticket");
    check->setChecked(true);
    layout->addWidget(check);
    // The button row has no parent until addLayout puts it into the window's layout.
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* ok = new QPushButton("Print");
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(new QPushButton("Reset"));
    layout->addLayout(buttons);
    return window;
}

TEST_F(SkinGallery, ScreenshotsOfTheGalleryAndAWindowInALightAndADarkSkin) {
    const platform::SkinDefinition& wxi = *platform::SkinRegistry::Instance().Find("WXI");
    // The gallery with its OK button and the palette list inside the window, on the palette's window colour.
    const auto expectGallery = [&](const QString& name, const QColor& window) {
        TFormSkinGallery form(nullptr);
        const QImage shot(test::SaveScreenshot(&form, name, QSize(880, 699)));
        TFrameSkinGallery& frame = *form.FrameSkinGallery;
        EXPECT_TRUE(test::ShownInside(&form, frame.cxButtonOK)) << name.toStdString();
        EXPECT_TRUE(test::ShownInside(&form, frame.cxListBoxPaletteName)) << name.toStdString();
        EXPECT_TRUE(test::ShownInside(&form, frame.dxGalleryControlSkinNames)) << name.toStdString();
        EXPECT_EQ(test::PixelOf(shot, &form, &form, QPoint(1, form.height() - 2)), window) << name.toStdString();
    };
    // On a first run, the gallery is expected to show the Window colour of WXI's Default palette.
    expectGallery("SkinGallery", wxi.FindPalette("Default")->Window);
    auto window = SampleWindow();
    skins->ApplySkin("WXI");
    for (const char* palette : {"Default", "Darkness"}) {
        skins->ApplySkinPalette(palette);
        const QImage shot(test::SaveScreenshot(window.get(), QString("Skin-WXI-%1").arg(palette), QSize(420, 320)));
        // Each palette is checked at a window pixel and at a point near the list viewport's right
        // edge, against its Window and Base colours.
        EXPECT_EQ(test::PixelOf(shot, window.get(), window.get(), QPoint(1, 1)), wxi.FindPalette(palette)->Window);
        const auto* list = window->findChild<QListWidget*>();
        EXPECT_EQ(test::PixelOf(shot, window.get(), list->viewport(), QPoint(list->viewport()->width() - 3, 2)),
                  wxi.FindPalette(palette)->Base);
    }
    // With Darkness worn, the gallery itself must paint in that palette's window colour.
    expectGallery("SkinGallery-Darkness", wxi.FindPalette("Darkness")->Window);
}
