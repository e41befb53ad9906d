#include "ui/FvFrameSkinGallery.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/Exception.h"
#include "platform/widgets/SkinRegistry.h"
#include "ui/FvDMSkinController.h"

namespace kestrelon {
namespace {

// The library's group of plain looks, which the gallery does not offer.
const QString kBuiltInStylesGroup = QStringLiteral("Built-In Look && Feel Styles");

TDMSkinController& SkinModule() {
    if (DMSkinController == nullptr) throw platform::Exception(QStringLiteral("The skin module is not running."));
    return *DMSkinController;
}

bool Offered(const platform::SkinDefinition& skin) {
    return !skin.Internal && skin.Group != kBuiltInStylesGroup;
}

}  // namespace

bool IsOpaqueGallerySkin(const QString& skinName) {
    for (const char* name : {"Blueprint", "HighContrast", "Office2019DarkGray", "SharpPlus"})
        if (skinName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

TFrameSkinGallery::TFrameSkinGallery(QWidget* owner)
    : QWidget(owner),
      ActionTouchMode(ActionList1.Add(QStringLiteral("ActionTouchMode"))),
      ActionNativeStyle(ActionList1.Add(QStringLiteral("ActionNativeStyle"))),
      ownedByForm_(owner != nullptr && owner->isWindow()) {
    setObjectName(QStringLiteral("FrameSkinGallery"));
    ActionTouchMode.SetCaption(QStringLiteral("Touch Mode"));
    ActionTouchMode.SetAutoCheck(true);
    ActionTouchMode.SetOnExecute([this] { ActionTouchModeExecute(); });
    ActionNativeStyle.SetCaption(QStringLiteral("Windows Style"));
    ActionNativeStyle.SetAutoCheck(true);
    ActionNativeStyle.SetOnExecute([this] { ActionNativeStyleExecute(); });
    BuildForm(ownedByForm_);

    TDMSkinController& skins = SkinModule();
    FillGallery();
    FillPaletteList();
    UpdatePaletteGroup();
    dxLayoutGroupTitle->setVisible(!ownedByForm_);
    dxLayoutGroupButtons->setVisible(ownedByForm_);

    ActionTouchMode.SetEnabled(false);
    ActionNativeStyle.SetEnabled(false);
    ActionTouchMode.SetChecked(skins.ActionTouchMode.Checked());
    ActionNativeStyle.SetChecked(skins.ActionNativeStyle.Checked());
    ActionNativeStyle.SetEnabled(true);
    ActionTouchMode.SetEnabled(!ActionNativeStyle.Checked());
}

void TFrameSkinGallery::BuildForm(bool ownedByForm) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    dxLayoutGroupTitle = new QWidget(this);
    dxLayoutGroupTitle->setObjectName(QStringLiteral("dxLayoutGroupTitle"));
    auto* title = new QVBoxLayout(dxLayoutGroupTitle);
    title->setContentsMargins(0, 0, 0, 0);
    dxLayoutLabelTitle = new QLabel(QStringLiteral("Appearance"), dxLayoutGroupTitle);
    dxLayoutLabelTitle->setObjectName(QStringLiteral("dxLayoutLabelTitle"));
    QFont titleFont(QStringLiteral("Segoe UI"));
    titleFont.setPixelSize(16);
    dxLayoutLabelTitle->setFont(titleFont);
    auto* separator = new QFrame(dxLayoutGroupTitle);
    separator->setObjectName(QStringLiteral("dxLayoutSeparatorTitle"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    title->addWidget(dxLayoutLabelTitle);
    title->addWidget(separator);
    layout->addWidget(dxLayoutGroupTitle);

    auto* options = new QHBoxLayout();
    cxLabelDescription = new QLabel(this);
    cxLabelDescription->setObjectName(QStringLiteral("cxLabelDescription"));
    cxLabelDescription->setTextFormat(Qt::RichText);
    cxLabelDescription->setWordWrap(true);
    cxLabelDescription->setText(
        QStringLiteral("Change the appearance of this application by choosing one of the available <b>Skins</b>."));
    dxLayoutCheckBoxTouchMode = new QCheckBox(this);
    dxLayoutCheckBoxTouchMode->setObjectName(QStringLiteral("dxLayoutCheckBoxTouchMode"));
    dxLayoutCheckBoxNativeStyle = new QCheckBox(this);
    dxLayoutCheckBoxNativeStyle->setObjectName(QStringLiteral("dxLayoutCheckBoxNativeStyle"));
    BindCheckBox(dxLayoutCheckBoxTouchMode, ActionTouchMode);
    BindCheckBox(dxLayoutCheckBoxNativeStyle, ActionNativeStyle);
    options->addWidget(cxLabelDescription, 1);
    options->addWidget(dxLayoutCheckBoxTouchMode);
    options->addSpacing(12);
    options->addWidget(dxLayoutCheckBoxNativeStyle);
    layout->addLayout(options);

    auto* groups = new QHBoxLayout();
    auto* skinsBox = new QGroupBox(QStringLiteral("Skins"), this);
    skinsBox->setObjectName(QStringLiteral("dxLayoutGroupSkins"));
    dxLayoutGroupSkins = skinsBox;
    auto* skinsLayout = new QVBoxLayout(skinsBox);
    dxGalleryControlSkinNames = new platform::SkinGalleryControl(skinsBox);
    dxGalleryControlSkinNames->setObjectName(QStringLiteral("dxGalleryControlSkinNames"));
    dxGalleryControlSkinNames->SetImages(&cxImageListSkinIconsLarge);
    skinsLayout->addWidget(dxGalleryControlSkinNames);
    connect(dxGalleryControlSkinNames, &platform::SkinGalleryControl::ItemClick, this,
            &TFrameSkinGallery::dxGalleryControlSkinNamesItemClick);
    groups->addWidget(skinsBox, 1);

    auto* paletteBox = new QGroupBox(QStringLiteral("Color Palette"), this);
    paletteBox->setObjectName(QStringLiteral("dxLayoutGroupPalleteNames"));
    dxLayoutGroupPalleteNames = paletteBox;
    auto* paletteLayout = new QVBoxLayout(paletteBox);
    cxListBoxPaletteName = new QListWidget(paletteBox);
    cxListBoxPaletteName->setObjectName(QStringLiteral("cxListBoxPaletteName"));
    paletteLayout->addWidget(cxListBoxPaletteName);
    paletteBox->setFixedWidth(200);
    paletteBox->hide();
    connect(cxListBoxPaletteName, &QListWidget::itemClicked, this, [this] { cxListBoxPaletteNameClick(); });
    groups->addWidget(paletteBox);
    layout->addLayout(groups, 1);

    dxLayoutGroupButtons = new QWidget(this);
    dxLayoutGroupButtons->setObjectName(QStringLiteral("dxLayoutGroupButtons"));
    auto* buttons = new QHBoxLayout(dxLayoutGroupButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    cxButtonOK = new QPushButton(QStringLiteral("OK"), dxLayoutGroupButtons);
    cxButtonOK->setObjectName(QStringLiteral("cxButtonOK"));
    cxButtonOK->setDefault(ownedByForm);
    cxButtonOK->setMinimumWidth(90);
    connect(cxButtonOK, &QPushButton::clicked, this, &TFrameSkinGallery::cxButtonOKClick);
    buttons->addWidget(cxButtonOK);
    dxLayoutGroupButtons->hide();
    layout->addWidget(dxLayoutGroupButtons);
}

void TFrameSkinGallery::BindCheckBox(QCheckBox* box, platform::Action& action) {
    const auto show = [box, &action] {
        box->setText(action.Caption());
        box->setChecked(action.Checked());
        box->setEnabled(action.Enabled());
    };
    show();
    connect(&action, &platform::Action::Changed, box, show);
    // The action decides the state: a click runs it, and the box then shows what it left.
    connect(box, &QCheckBox::clicked, this, [box, &action, show] {
        action.Execute();
        show();
    });
}

void TFrameSkinGallery::FillGallery() {
    TDMSkinController& skins = SkinModule();
    const auto& registered = platform::SkinRegistry::Instance().Skins();
    std::vector<QString> groupNames;
    for (const platform::SkinDefinition& skin : registered) {
        if (!Offered(skin)) continue;
        if (std::find(groupNames.begin(), groupNames.end(), skin.Group) == groupNames.end()) {
            groupNames.push_back(skin.Group);
            dxGalleryControlSkinNames->AddGroup(skin.Group);
        }
    }
    const bool windowsStyle = skins.ActionNativeStyle.Checked();
    for (const platform::SkinDefinition& skin : registered) {
        if (!Offered(skin)) continue;
        cxImageListSkinIconsSmall.Add(skin.Icon(16));
        cxImageListSkinIconsLarge.Add(skin.Icon(48));
        const int group =
            static_cast<int>(std::find(groupNames.begin(), groupNames.end(), skin.Group) - groupNames.begin());
        const int item = dxGalleryControlSkinNames->AddItem(group, skin.Name, cxImageListSkinIconsLarge.Count() - 1);
        if (skin.Name == skins.GetSkinName() && !windowsStyle) dxGalleryControlSkinNames->SetCheckedItem(item);
    }
    dxGalleryControlSkinNames->SetTransparent(!IsOpaqueGallerySkin(skins.GetSkinName()));
}

void TFrameSkinGallery::FillPaletteList() {
    cxListBoxPaletteName->clear();
    for (const QString& name : SkinModule().GetSkinPalettes()) cxListBoxPaletteName->addItem(name);
}

void TFrameSkinGallery::UpdatePaletteGroup() {
    TDMSkinController& skins = SkinModule();
    const bool visible = !skins.ActionNativeStyle.Checked() && skins.GetSkinPalettes().size() > 1;
    dxLayoutGroupPalleteNames->setVisible(visible);
    if (!visible) return;
    const QList<QListWidgetItem*> found = cxListBoxPaletteName->findItems(skins.GetSkinPaletteName(), Qt::MatchExactly);
    if (found.isEmpty()) {
        cxListBoxPaletteName->clearSelection();
        cxListBoxPaletteName->setCurrentRow(-1);
    } else {
        cxListBoxPaletteName->setCurrentItem(found.first());
    }
}

void TFrameSkinGallery::dxGalleryControlSkinNamesItemClick(int item) {
    if (ActionNativeStyle.Checked()) ActionNativeStyle.Execute();
    const QString caption = dxGalleryControlSkinNames->ItemCaption(item);
    SkinModule().ApplySkin(caption);
    dxGalleryControlSkinNames->SetTransparent(!IsOpaqueGallerySkin(caption));
    FillPaletteList();
    UpdatePaletteGroup();
}

void TFrameSkinGallery::cxListBoxPaletteNameClick() {
    const QListWidgetItem* item = cxListBoxPaletteName->currentItem();
    if (item != nullptr && item->isSelected()) SkinModule().ApplySkinPalette(item->text());
}

void TFrameSkinGallery::ActionTouchModeExecute() {
    TDMSkinController& skins = SkinModule();
    skins.ActionTouchMode.SetChecked(ActionTouchMode.Checked());
    skins.ActionTouchMode.Execute();
}

void TFrameSkinGallery::ActionNativeStyleExecute() {
    TDMSkinController& skins = SkinModule();
    skins.ActionNativeStyle.SetChecked(ActionNativeStyle.Checked());
    skins.ActionNativeStyle.Execute();
    ActionTouchMode.SetEnabled(!ActionNativeStyle.Checked());
    UpdatePaletteGroup();
}

void TFrameSkinGallery::cxButtonOKClick() {
    if (QWidget* form = window(); form != nullptr && form != this) form->close();
}

}  // namespace kestrelon
