/*
 * Builds the appearance page: a layout of title, description, two option check boxes, a skin
 * gallery grouped by skin group, a palette list and an OK button, all filled from the skin
 * registry and the running skin module. The page keeps no skin state of its own. Its two actions
 * mirror the module's actions, and every pick goes straight to the module. The palette group and
 * the gallery transparency are recomputed after each change. The constructor must run BuildForm
 * before any fill or show step, since those steps use the widgets it creates.
 */
#include "ui/FvFrameSkinGallery.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/Exception.h"
#include "platform/widgets/SkinRegistry.h"
#include "services/LayoutControlHelpers.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFrameSettingsScaleAP.h"

namespace kestrelon {
namespace {

// The library's group of plain looks, which the gallery does not offer.
const QString kBuiltInStylesGroup = QStringLiteral("Built-In Look && Feel Styles");

// Every caller reaches the skin module through here, so a page built or clicked while the module
// is not running throws platform::Exception instead of dereferencing null.
TDMSkinController& SkinModule() {
    if (DMSkinController == nullptr) throw platform::Exception(QStringLiteral("The skin module is not running."));
    return *DMSkinController;
}

// A skin is listed only when it is not internal and not in the built-in styles group; FillGallery
// applies this same test in both of its passes, so its group list and item list agree.
bool Offered(const platform::SkinDefinition& skin) {
    return !skin.Internal && skin.Group != kBuiltInStylesGroup;
}

}  // namespace

// Compares case-insensitively against a fixed list of four names, so "highcontrast" and
// "HighContrast" both count as opaque, while any other name gives false.
bool IsOpaqueGallerySkin(const QString& skinName) {
    for (const char* name : {"Blueprint", "HighContrast", "Office2019DarkGray", "SharpPlus"})
        if (skinName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// ActionList1 is declared before the two action references, so it exists when they bind to the
// actions it creates; ownedByForm_ is true only for a top-level owner and decides between the
// title and the OK button.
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

    HideNewGroupBorders(*dxLayoutControl1);
    TDMSkinController& skins = SkinModule();
    FillGallery();
    FillPaletteList();
    UpdatePaletteGroup();
    // The title shows when the page is embedded and the button group when a form owns it, never
    // both; ShowGroup does nothing if a group is already in the wanted state.
    ShowGroup(dxLayoutGroupTitle, dxLayoutControl1->Root(), 0, !ownedByForm_);
    ShowGroup(dxLayoutGroupButtons, dxLayoutControl1->Root(), -1, ownedByForm_);

    // Both actions are disabled while their checks are copied from the skin module's actions;
    // touch mode is then enabled only when the Windows style is off, the same rule
    // ActionNativeStyleExecute keeps.
    ActionTouchMode.SetEnabled(false);
    ActionNativeStyle.SetEnabled(false);
    ActionTouchMode.SetChecked(skins.ActionTouchMode.Checked());
    ActionNativeStyle.SetChecked(skins.ActionNativeStyle.Checked());
    ActionNativeStyle.SetEnabled(true);
    ActionTouchMode.SetEnabled(!ActionNativeStyle.Checked());
}

void TFrameSkinGallery::BuildForm(bool ownedByForm) {
    using platform::LayoutAlign;
    using platform::LayoutDirection;
    // Zero margins let the layout control fill the whole page.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    dxLayoutControl1 = new platform::LayoutControl(this, QStringLiteral("dxLayoutControl1"));
    layout->addWidget(dxLayoutControl1);
    platform::LayoutControl& c = *dxLayoutControl1;

    dxLayoutGroupTitle = c.AddGroup(c.Root(), QStringLiteral("dxLayoutGroupTitle"));
    dxLayoutGroupTitle->SetShowBorder(false);
    dxLayoutGroupTitle->SetShowCaption(false);
    dxLayoutLabelTitle = new QLabel(QStringLiteral("Appearance"));
    dxLayoutLabelTitle->setObjectName(QStringLiteral("dxLayoutLabelTitle"));
    QFont titleFont(QStringLiteral("Segoe UI"));
    titleFont.setPixelSize(16);
    dxLayoutLabelTitle->setFont(titleFont);
    c.AddItem(dxLayoutGroupTitle, QStringLiteral("dxLayoutItemTitle"), {}, dxLayoutLabelTitle)->SetShowCaption(false);
    c.AddSeparator(dxLayoutGroupTitle, QStringLiteral("dxLayoutSeparatorItem1"));

    platform::LayoutGroup* options =
        c.AddGroup(c.Root(), QStringLiteral("dxLayoutGroupOptions"), {}, LayoutDirection::Horizontal);
    options->SetShowBorder(false);
    options->SetShowCaption(false);
    cxLabelDescription = new platform::FormattedLabel(QStringLiteral(
        "Change the appearance of this application by choosing one of the available [URL=Skins]Skins[/URL]."));
    cxLabelDescription->setObjectName(QStringLiteral("cxLabelDescription"));
    cxLabelDescription->setWordWrap(true);
    // A click on the description's link opens help topic HelpContextSkins.
    connect(cxLabelDescription, &platform::FormattedLabel::HyperlinkClick, this,
            [] { ShowHelpContext(HelpContextSkins); });
    c.AddItem(options, QStringLiteral("dxLayoutItemDescription"), {}, cxLabelDescription)->SetShowCaption(false);
    dxLayoutCheckBoxTouchMode = new QCheckBox();
    dxLayoutCheckBoxTouchMode->setObjectName(QStringLiteral("dxLayoutCheckBoxTouchMode"));
    dxLayoutCheckBoxNativeStyle = new QCheckBox();
    dxLayoutCheckBoxNativeStyle->setObjectName(QStringLiteral("dxLayoutCheckBoxNativeStyle"));
    // Bound before the boxes join the layout, so they already show the actions' captions, checks
    // and enabled states.
    BindCheckBox(dxLayoutCheckBoxTouchMode, ActionTouchMode);
    BindCheckBox(dxLayoutCheckBoxNativeStyle, ActionNativeStyle);
    // Both boxes sit at the end of the options row, vertically centred beside the description.
    for (auto [box, name] : {std::pair{dxLayoutCheckBoxTouchMode, "dxLayoutItemTouchMode"},
                             std::pair{dxLayoutCheckBoxNativeStyle, "dxLayoutItemNativeStyle"}}) {
        platform::LayoutItem* item = c.AddItem(options, QString::fromLatin1(name), {}, box);
        item->SetShowCaption(false);
        item->SetAlignHorz(LayoutAlign::End);
        item->SetAlignVert(LayoutAlign::Center);
    }

    dxLayoutGroupGallery =
        c.AddGroup(c.Root(), QStringLiteral("dxLayoutGroupGallery"), {}, LayoutDirection::Horizontal);
    dxLayoutGroupGallery->SetShowBorder(false);
    dxLayoutGroupGallery->SetShowCaption(false);
    dxLayoutGroupGallery->SetAlignVert(LayoutAlign::Client);
    dxLayoutGroupSkins =
        c.AddGroup(dxLayoutGroupGallery, QStringLiteral("dxLayoutGroupSkins"), QStringLiteral("Skins"));
    dxLayoutGroupSkins->SetAlignVert(LayoutAlign::Client);
    // The gallery draws its pictures from the large icon list, so the image index of an item
    // refers to that list.
    dxGalleryControlSkinNames = new platform::SkinGalleryControl();
    dxGalleryControlSkinNames->setObjectName(QStringLiteral("dxGalleryControlSkinNames"));
    dxGalleryControlSkinNames->SetImages(&cxImageListSkinIconsLarge);
    platform::LayoutItem* galleryItem =
        c.AddItem(dxLayoutGroupSkins, QStringLiteral("dxLayoutItemSkinNames"), {}, dxGalleryControlSkinNames);
    galleryItem->SetShowCaption(false);
    galleryItem->SetAlignVert(LayoutAlign::Client);
    connect(dxGalleryControlSkinNames, &platform::SkinGalleryControl::ItemClick, this,
            &TFrameSkinGallery::dxGalleryControlSkinNamesItemClick);

    dxLayoutGroupPalleteNames =
        c.AddGroup(dxLayoutGroupGallery, QStringLiteral("dxLayoutGroupPalleteNames"), QStringLiteral("Color Palette"));
    // The palette list sits at the end of the gallery row and is a fixed 180 pixels wide.
    dxLayoutGroupPalleteNames->SetAlignHorz(LayoutAlign::End);
    dxLayoutGroupPalleteNames->SetAlignVert(LayoutAlign::Client);
    cxListBoxPaletteName = new QListWidget();
    cxListBoxPaletteName->setObjectName(QStringLiteral("cxListBoxPaletteName"));
    cxListBoxPaletteName->setFixedWidth(180);
    platform::LayoutItem* paletteItem =
        c.AddItem(dxLayoutGroupPalleteNames, QStringLiteral("dxLayoutItemPaletteName"), {}, cxListBoxPaletteName);
    paletteItem->SetShowCaption(false);
    paletteItem->SetAlignVert(LayoutAlign::Client);
    connect(cxListBoxPaletteName, &QListWidget::itemClicked, this, [this] { cxListBoxPaletteNameClick(); });

    dxLayoutGroupButtons =
        c.AddGroup(c.Root(), QStringLiteral("dxLayoutGroupButtons"), {}, LayoutDirection::Horizontal);
    dxLayoutGroupButtons->SetShowBorder(false);
    dxLayoutGroupButtons->SetShowCaption(false);
    cxButtonOK = new QPushButton(QStringLiteral("OK"));
    cxButtonOK->setObjectName(QStringLiteral("cxButtonOK"));
    // OK is the default button only when a form owns the page.
    cxButtonOK->setDefault(ownedByForm);
    cxButtonOK->setMinimumWidth(90);
    connect(cxButtonOK, &QPushButton::clicked, this, &TFrameSkinGallery::cxButtonOKClick);
    platform::LayoutItem* okItem = c.AddItem(dxLayoutGroupButtons, QStringLiteral("dxLayoutItemOK"), {}, cxButtonOK);
    okItem->SetShowCaption(false);
    okItem->SetAlignHorz(LayoutAlign::End);

    // Hidden at design.
    ShowGroup(dxLayoutGroupPalleteNames, dxLayoutGroupGallery, 1, false);
    ShowGroup(dxLayoutGroupButtons, c.Root(), -1, false);
}

void TFrameSkinGallery::ShowGroup(platform::LayoutGroup* group, platform::LayoutGroup* parent, int index, bool shown) {
    // Returning early when the group already has the wanted state keeps repeated calls from
    // clearing the undo history or restoring a group twice.
    if (shown == GroupShown(group)) return;
    if (shown)
        dxLayoutControl1->RestoreElement(group, parent, index);
    else
        dxLayoutControl1->HideElement(group);
    // Showing and hiding by the program is no step the user could undo.
    dxLayoutControl1->ClearUndoHistory();
}

void TFrameSkinGallery::BindCheckBox(QCheckBox* box, platform::Action& action) {
    // Copies caption, check and enabled state from the action; it runs once now and again on every
    // Changed signal.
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
    // Registry order decides group order: this first pass adds each group once, at its first
    // offered skin, so a group's gallery index equals its position in groupNames.
    std::vector<QString> groupNames;
    for (const platform::SkinDefinition& skin : registered) {
        if (!Offered(skin)) continue;
        if (std::find(groupNames.begin(), groupNames.end(), skin.Group) == groupNames.end()) {
            groupNames.push_back(skin.Group);
            dxGalleryControlSkinNames->AddGroup(skin.Group);
        }
    }
    const bool windowsStyle = skins.ActionNativeStyle.Checked();
    // Second pass: for example, offered skins A (group X), B (group Y) and C (group X) give groups
    // X=0 and Y=1, and C goes into group 0 with image index 2.
    for (const platform::SkinDefinition& skin : registered) {
        if (!Offered(skin)) continue;
        // Both icon lists grow in step, so one index names a skin's 16- and 48-pixel icons alike.
        cxImageListSkinIconsSmall.Add(skin.Icon(16));
        cxImageListSkinIconsLarge.Add(skin.Icon(48));
        const int group =
            static_cast<int>(std::find(groupNames.begin(), groupNames.end(), skin.Group) - groupNames.begin());
        const int item = dxGalleryControlSkinNames->AddItem(group, skin.Name, cxImageListSkinIconsLarge.Count() - 1);
        // The current skin is marked only when the Windows style is off; otherwise no item is
        // checked.
        if (skin.Name == skins.GetSkinName() && !windowsStyle) dxGalleryControlSkinNames->SetCheckedItem(item);
    }
    dxGalleryControlSkinNames->SetTransparent(!IsOpaqueGallerySkin(skins.GetSkinName()));
}

void TFrameSkinGallery::FillPaletteList() {
    // Cleared first, so the list holds only the current skin's palettes.
    cxListBoxPaletteName->clear();
    for (const QString& name : SkinModule().GetSkinPalettes()) cxListBoxPaletteName->addItem(name);
}

void TFrameSkinGallery::UpdatePaletteGroup() {
    TDMSkinController& skins = SkinModule();
    // Palettes are offered only under a skin and only when there is a choice: a skin with one
    // palette or none hides the group.
    const bool visible = !skins.ActionNativeStyle.Checked() && skins.GetSkinPalettes().size() > 1;
    ShowGroup(dxLayoutGroupPalleteNames, dxLayoutGroupGallery, 1, visible);
    if (!visible) return;
    const QList<QListWidgetItem*> found = cxListBoxPaletteName->findItems(skins.GetSkinPaletteName(), Qt::MatchExactly);
    // When the current palette name is not in the list, nothing is selected, so no earlier palette
    // stays highlighted.
    if (found.isEmpty()) {
        cxListBoxPaletteName->clearSelection();
        cxListBoxPaletteName->setCurrentRow(-1);
    } else {
        cxListBoxPaletteName->setCurrentItem(found.first());
    }
}

void TFrameSkinGallery::dxGalleryControlSkinNamesItemClick(int item) {
    // Picking a skin leaves the Windows style first: if its action is checked, running it goes
    // through ActionNativeStyleExecute, which hands the state to the skin module and updates touch
    // mode and the palette group.
    if (ActionNativeStyle.Checked()) ActionNativeStyle.Execute();
    const QString caption = dxGalleryControlSkinNames->ItemCaption(item);
    SkinModule().ApplySkin(caption);
    // The clicked skin's name decides transparency here; the palettes are then refilled for that
    // skin.
    dxGalleryControlSkinNames->SetTransparent(!IsOpaqueGallerySkin(caption));
    FillPaletteList();
    UpdatePaletteGroup();
}

void TFrameSkinGallery::cxListBoxPaletteNameClick() {
    const QListWidgetItem* item = cxListBoxPaletteName->currentItem();
    // Applies only when the current row is also selected, so a click that leaves no selection
    // changes nothing.
    if (item != nullptr && item->isSelected()) SkinModule().ApplySkinPalette(item->text());
}

void TFrameSkinGallery::ActionTouchModeExecute() {
    TDMSkinController& skins = SkinModule();
    // The page's check is copied onto the module's action before it runs, so the module acts on
    // the state the user just chose.
    skins.ActionTouchMode.SetChecked(ActionTouchMode.Checked());
    skins.ActionTouchMode.Execute();
}

void TFrameSkinGallery::ActionNativeStyleExecute() {
    TDMSkinController& skins = SkinModule();
    skins.ActionNativeStyle.SetChecked(ActionNativeStyle.Checked());
    skins.ActionNativeStyle.Execute();
    // Touch mode is available only without the Windows style, and the palette group is rechecked
    // because it is hidden under that style.
    ActionTouchMode.SetEnabled(!ActionNativeStyle.Checked());
    UpdatePaletteGroup();
}

void TFrameSkinGallery::cxButtonOKClick() {
    // Closes the enclosing window only when the page sits inside one; a page that is its own
    // window stays open.
    if (QWidget* form = window(); form != nullptr && form != this) form->close();
}

}  // namespace kestrelon
