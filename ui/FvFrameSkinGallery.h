// The skin gallery: pick a skin by its picture, one of its colour palettes, touch mode or the Windows
// style. Every pick is live at once; the skin module stores it at the end of the program.
#pragma once

#include <QWidget>

#include "platform/core/Action.h"
#include "platform/widgets/FormattedLabel.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/LayoutControl.h"
#include "platform/widgets/SkinGalleryControl.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace kestrelon {

// Skins that paint a background of their own, on which the gallery is not transparent.
bool IsOpaqueGallerySkin(const QString& skinName);

class TFrameSkinGallery : public QWidget {
    Q_OBJECT

public:
    // A form as owner shows the OK button; anything else shows the title instead.
    explicit TFrameSkinGallery(QWidget* owner);

    // The help topic on skins.
    static constexpr int HelpContextSkins = 4080;

    platform::LayoutControl* dxLayoutControl1 = nullptr;
    platform::LayoutGroup* dxLayoutGroupTitle = nullptr;
    QLabel* dxLayoutLabelTitle = nullptr;
    // Its "Skins" link shows the help topic on skins.
    platform::FormattedLabel* cxLabelDescription = nullptr;
    QCheckBox* dxLayoutCheckBoxTouchMode = nullptr;
    QCheckBox* dxLayoutCheckBoxNativeStyle = nullptr;
    platform::LayoutGroup* dxLayoutGroupGallery = nullptr;
    platform::LayoutGroup* dxLayoutGroupSkins = nullptr;
    platform::SkinGalleryControl* dxGalleryControlSkinNames = nullptr;
    platform::LayoutGroup* dxLayoutGroupPalleteNames = nullptr;
    QListWidget* cxListBoxPaletteName = nullptr;
    platform::LayoutGroup* dxLayoutGroupButtons = nullptr;
    QPushButton* cxButtonOK = nullptr;

    // Whether a group is in the arrangement (a group left out is kept for later, not deleted).
    static bool GroupShown(const platform::LayoutGroup* group) { return !group->Hidden(); }

    platform::ActionList ActionList1{QStringLiteral("ActionList1")};
    platform::Action& ActionTouchMode;
    platform::Action& ActionNativeStyle;

    platform::ImageList cxImageListSkinIconsSmall{QStringLiteral("cxImageListSkinIconsSmall"), {16, 16}};
    platform::ImageList cxImageListSkinIconsLarge{QStringLiteral("cxImageListSkinIconsLarge"), {48, 48}};

    void FillPaletteList();
    void UpdatePaletteGroup();
    void dxGalleryControlSkinNamesItemClick(int item);
    void cxListBoxPaletteNameClick();
    void ActionTouchModeExecute();
    void ActionNativeStyleExecute();
    void cxButtonOKClick();

private:
    void BuildForm(bool ownedByForm);
    void FillGallery();
    void BindCheckBox(QCheckBox* box, platform::Action& action);
    void ShowGroup(platform::LayoutGroup* group, platform::LayoutGroup* parent, int index, bool shown);

    bool ownedByForm_;
};

}  // namespace kestrelon
