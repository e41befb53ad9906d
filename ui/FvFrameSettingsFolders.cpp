/*
 * Builds the Folders settings page: a title, a group of three link labels holding the personal,
 * application-documents and application-data folder paths, and a button driven by the folder
 * module's delete-layout action. The constructor creates the folder module first, then the widgets
 * in BuildForm, then AfterConstruction wires the button and fills the labels, so the module must
 * exist before the widgets are bound. Clicking a label's link passes its folder to
 * TDMFolderUtils::OpenFolderInExplorer.
 */
#include "ui/FvFrameSettingsFolders.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/Action.h"
#include "platform/widgets/FormattedLabel.h"
#include "platform/widgets/LayoutControl.h"
#include "services/LayoutControlHelpers.h"
#include "ui/FvFrameSettingsScaleAPHelp.h"

namespace kestrelon {

using platform::FormattedLabel;
using platform::LayoutControl;
using platform::LayoutDirection;

// The button mirrors the action's caption, hint, enabled and visible state: show runs once now so
// the button is right before any Changed signal, then again on each Changed. Each connection has
// the other object as its context, so Qt removes it when either the action or the button is
// destroyed, which keeps the captured references from outliving their objects.
void BindButtonToAction(QAbstractButton& button, platform::Action& action) {
    const auto show = [&button, &action] {
        button.setText(action.Caption());
        button.setToolTip(action.Hint());
        button.setEnabled(action.Enabled());
        button.setVisible(action.Visible());
    };
    show();
    QObject::connect(&action, &platform::Action::Changed, &button, show);
    QObject::connect(&button, &QAbstractButton::clicked, &action, [&action] { action.Execute(); });
}

namespace {

// The page title: "Segoe UI" at 16 pixels.
QLabel* TitleLabel(const QString& text) {
    auto* label = new QLabel(text);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(16);
    label->setFont(font);
    return label;
}

// Each folder label cuts long text at the end with an ellipsis and opens the clicked link's
// folder; the handler's context is the label itself, so the connection goes with the label.
FormattedLabel* FolderLabel(const QString& name) {
    auto* label = new FormattedLabel;
    label->setObjectName(name);
    label->SetEndEllipsis(true);
    QObject::connect(label, &FormattedLabel::HyperlinkClick, label,
                     [](const QString& folder) { TDMFolderUtils::OpenFolderInExplorer(folder); });
    return label;
}

// Makes a link whose target and shown text are both the path, e.g. C:\Data becomes
// [URL=C:\Data]C:\Data[/URL].
QString FolderLink(const QString& path) {
    return QStringLiteral("[URL=%1]%1[/URL]").arg(path);
}

}  // namespace

TFrameSettingsFolders::TFrameSettingsFolders(QWidget* owner)
    : QWidget(owner), DMFolderUtils(std::make_unique<TDMFolderUtils>()) {
    setObjectName(QStringLiteral("FrameSettingsFolders"));
    setProperty("HelpContext", HelpContext);
    ActionList1 = new platform::ActionList(QStringLiteral("ActionList1"), this);
    AddPageHelpAction(*ActionList1, *this);
    BuildForm();
    AfterConstruction();
}

TFrameSettingsFolders::~TFrameSettingsFolders() = default;

void TFrameSettingsFolders::BuildForm() {
    dxLayoutControl1 = new LayoutControl(this, QStringLiteral("dxLayoutControl1"));
    LayoutControl& layout = *dxLayoutControl1;
    platform::LayoutGroup* root = layout.Root();

    LabelTitle = TitleLabel(QStringLiteral("Folders"));
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    layout.AddItem(root, QStringLiteral("dxLayoutItemTitle"), {}, LabelTitle)->SetShowCaption(false);
    layout.AddSeparator(root, QStringLiteral("dxLayoutSeparatorItem1"));

    platform::LayoutGroup* folders = layout.AddGroup(root, QStringLiteral("dxLayoutGroupFolders"), "Folders");
    dxFormattedLabelPersonalFolderName = FolderLabel(QStringLiteral("dxFormattedLabelPersonalFolderName"));
    layout.AddItem(folders, QStringLiteral("dxLayoutItemPersonalFolderName"), QStringLiteral("Personal:"),
                   dxFormattedLabelPersonalFolderName);
    dxFormattedLabelAppSharedDocumentsPath = FolderLabel(QStringLiteral("dxFormattedLabelAppSharedDocumentsPath"));
    layout.AddItem(folders, QStringLiteral("dxLayoutItemAppSharedDocumentsPath"),
                   QStringLiteral("Application documents:"), dxFormattedLabelAppSharedDocumentsPath);
    dxFormattedLabelAppDataFolderName = FolderLabel(QStringLiteral("dxFormattedLabelAppDataFolderName"));
    layout.AddItem(folders, QStringLiteral("dxLayoutItemAppDataFolderName"), QStringLiteral("Application data:"),
                   dxFormattedLabelAppDataFolderName);

    // The button sits on the root group, not in the Folders group, without a caption and aligned
    // to the start; its text comes from the action once AfterConstruction binds it.
    cxButtonDeleteFolderLayout = new QPushButton;
    cxButtonDeleteFolderLayout->setObjectName(QStringLiteral("cxButtonDeleteFolderLayout"));
    platform::LayoutItem* button =
        layout.AddItem(root, QStringLiteral("dxLayoutItemDeleteFolderLayout"), {}, cxButtonDeleteFolderLayout);
    button->SetShowCaption(false);
    button->SetAlignHorz(platform::LayoutAlign::Start);

    // A margin-free box layout makes the layout control fill the whole page.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(dxLayoutControl1);
}

void TFrameSettingsFolders::AfterConstruction() {
    HideNewGroupBorders(*dxLayoutControl1);
    BindButtonToAction(*cxButtonDeleteFolderLayout, *DMFolderUtils->ActionDeleteFolderLayout);
    dxLayoutControl1->BeginUpdate();
    dxFormattedLabelPersonalFolderName->SetCaption(FolderLink(TDMFolderUtils::GetPersonalFolder()));
    dxFormattedLabelAppSharedDocumentsPath->SetCaption(FolderLink(TDMFolderUtils::GetAppDocumentsFolder()));
    dxFormattedLabelAppDataFolderName->SetCaption(FolderLink(TDMFolderUtils::GetAppDataFolder()));
    dxLayoutControl1->EndUpdate();
}

}  // namespace kestrelon
