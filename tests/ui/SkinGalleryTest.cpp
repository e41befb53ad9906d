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

#include "platform/core/Registry.h"
#include "platform/widgets/SkinController.h"
#include "platform/widgets/SkinRegistry.h"
#include "services/FvDMFolderUtils.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFormSkinGallery.h"
#include "ui/FvFrameSkinGallery.h"

using namespace kestrelon;

namespace {

class SkinGallery : public ::testing::Test {
protected:
    void SetUp() override {
        ApplyProjectLookAndFeel();
        platform::Registry::Clear();
        QFile::remove(QDir(TDMFolderUtils::GetSettingsFolder()).filePath("skin_controller.ini"));
        skins = std::make_unique<TDMSkinController>();
    }
    void TearDown() override {
        skins.reset();
        QFile::remove(QDir(TDMFolderUtils::GetSettingsFolder()).filePath("skin_controller.ini"));
    }

    int ItemOf(TFrameSkinGallery& frame, const QString& caption) {
        for (int i = 0; i < frame.dxGalleryControlSkinNames->ItemCount(); ++i)
            if (frame.dxGalleryControlSkinNames->ItemCaption(i) == caption) return i;
        return -1;
    }

    std::unique_ptr<TDMSkinController> skins;
};

}  // namespace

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
    for (const platform::SkinDefinition& skin : platform::SkinRegistry::Instance().Skins())
        if (!groups.contains(skin.Group)) groups << skin.Group;
    ASSERT_EQ(gallery.GroupCount(), groups.size());
    for (int g = 0; g < gallery.GroupCount(); ++g) EXPECT_EQ(gallery.GroupCaption(g), groups[g]);
    ASSERT_EQ(gallery.ItemCount(), static_cast<int>(platform::SkinRegistry::Instance().Skins().size()));
    for (int i = 0; i < gallery.ItemCount(); ++i)
        EXPECT_EQ(groups[gallery.ItemGroup(i)], platform::SkinRegistry::Instance().Find(gallery.ItemCaption(i))->Group);
    EXPECT_EQ(frame.cxImageListSkinIconsLarge.Count(), gallery.ItemCount());
    EXPECT_EQ(frame.cxImageListSkinIconsSmall.Count(), gallery.ItemCount());
    EXPECT_EQ(gallery.CheckedItem(), ItemOf(frame, "WXICompact"));

    // Owned by a form: the OK button, not the title.
    form.show();
    EXPECT_TRUE(TFrameSkinGallery::GroupShown(frame.dxLayoutGroupButtons));
    EXPECT_FALSE(TFrameSkinGallery::GroupShown(frame.dxLayoutGroupTitle));
    EXPECT_TRUE(TFrameSkinGallery::GroupShown(frame.dxLayoutGroupPalleteNames));
    EXPECT_EQ(frame.cxListBoxPaletteName->currentItem()->text(), "Default");
    ASSERT_TRUE(test::WaitUntil([&] { return frame.cxButtonOK->isVisible() && frame.cxButtonOK->height() > 0; },
                                std::chrono::seconds(30)));
    QTest::mouseClick(frame.cxButtonOK, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());

    // Elsewhere: the title, not the button.
    QWidget host;
    TFrameSkinGallery embedded(&host);
    (void)embedded;
    QWidget page(&host);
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
    EXPECT_TRUE(frame.dxGalleryControlSkinNames->Transparent());
    ASSERT_EQ(frame.cxListBoxPaletteName->count(), 2);
    frame.cxListBoxPaletteName->setCurrentRow(1);
    frame.cxListBoxPaletteNameClick();
    EXPECT_EQ(skins->GetSkinPaletteName(), "Night");

    // A skin with one palette hides the palette group; an opaque skin makes the gallery opaque.
    frame.dxGalleryControlSkinNames->ClickItem(ItemOf(frame, "Blueprint"));
    EXPECT_EQ(skins->GetSkinName(), "Blueprint");
    EXPECT_FALSE(frame.dxGalleryControlSkinNames->Transparent());
    EXPECT_FALSE(TFrameSkinGallery::GroupShown(frame.dxLayoutGroupPalleteNames));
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
    QTest::mouseClick(frame.dxLayoutCheckBoxTouchMode, Qt::LeftButton);
    EXPECT_TRUE(skins->dxSkinController1.TouchMode());
    EXPECT_TRUE(frame.dxLayoutCheckBoxTouchMode->isChecked());
    EXPECT_EQ(skins->dxSkinController1.Scrollbars(), platform::ScrollbarMode::Touch);
    QTest::mouseClick(frame.dxLayoutCheckBoxTouchMode, Qt::LeftButton);
    EXPECT_FALSE(skins->dxSkinController1.TouchMode());
    EXPECT_EQ(skins->dxSkinController1.Scrollbars(), platform::ScrollbarMode::Hybrid);
}

TEST_F(SkinGallery, OnTheScreenItFillsOrShrinksTheWorkArea) {
    TFormSkinGallery form(nullptr);
    form.show();
    // Filling the work area, the dialog's frame and title bar take part of it.
    const QRect workArea = form.screen()->availableGeometry();
    const QSize expected = SkinGallerySizeFor(workArea.size());
    EXPECT_TRUE(test::WaitUntil(
        [&] { return expected == workArea.size() ? form.frameGeometry() == workArea : form.size() == expected; },
        std::chrono::seconds(30)))
        << form.frameGeometry().width() << "x" << form.frameGeometry().height();
    EXPECT_TRUE(workArea.contains(form.frameGeometry()));
}

// A small window of editors to see a skin on.
static std::unique_ptr<QWidget> SampleWindow() {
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
    {
        TFormSkinGallery form(nullptr);
        test::SaveScreenshot(&form, "SkinGallery", QSize(880, 699));
    }
    auto window = SampleWindow();
    skins->ApplySkin("WXI");
    skins->ApplySkinPalette("Default");
    test::SaveScreenshot(window.get(), "Skin-WXI-Default", QSize(420, 320));
    skins->ApplySkinPalette("Darkness");
    test::SaveScreenshot(window.get(), "Skin-WXI-Darkness", QSize(420, 320));
    {
        TFormSkinGallery form(nullptr);
        test::SaveScreenshot(&form, "SkinGallery-Darkness", QSize(880, 699));
    }
}
