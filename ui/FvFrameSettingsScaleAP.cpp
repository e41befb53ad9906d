/*
 * Runs the scale settings page: ten data sources owned by the page are bound to the settings
 * module's queries, and their change events decide which editor rows show and keep the
 * TScalePreview, given the log panel's memo and holding the test scale, in step. The constructor
 * keeps a fixed order: sources are disabled, bound and given handlers, then the actions, log,
 * preview and form are made, and only then are the sources enabled. Showing the page attaches the
 * preview and hiding detaches it; the destructor posts pending editor text, releases the preview
 * and unhooks every handler.
 */
#include "ui/FvFrameSettingsScaleAP.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

#include "platform/core/DialogService.h"
#include "platform/data/Field.h"
#include "platform/widgets/DbCardView.h"
#include "platform/widgets/DbEditors.h"
#include "platform/widgets/DbNavigator.h"
#include "platform/widgets/GaugeControl.h"
#include "scale/device/GaugeControlHelpers.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "scale/settings/SettingsApply.h"

namespace kestrelon {

using platform::DataSetState;
using platform::DataSource;
using platform::Field;
using namespace scale_page;

namespace {

// Matches a field by name without regard to case, so Device_Layer matches device_layer; a null
// field never matches.
bool IsField(const Field* field, const char* name) {
    return field && field->FieldName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

}  // namespace

// --- Construction ---

TFrameSettingsScale::TFrameSettingsScale(QWidget* owner, TDMScale& weighingScale)
    : QFrame(owner), DMScale(weighingScale), DMScaleSettings(*weighingScale.GetScaleSettings()) {
    setObjectName(QStringLiteral("FrameSettingsScale"));
    SetHelp(this, help::Page);
    // The page's data sources start disabled; step 3 enables them once the form stands.
    for (DataSource* source : OwnDataSources()) source->SetEnabled(false);
    // Each page source reads the same-named query of the settings module, so edits on the page go
    // straight into the module's rows.
    DataSourceScaleDisplay.SetDataSet(&DMScaleSettings.QueryScaleDisplay);
    DataSourceScalePort.SetDataSet(&DMScaleSettings.QueryScalePort);
    DataSourceScaleGeneral.SetDataSet(&DMScaleSettings.QueryScaleGeneral);
    DataSourceScaleDataPacket.SetDataSet(&DMScaleSettings.QueryScaleDataPacket);
    DataSourceScaleCondition.SetDataSet(&DMScaleSettings.QueryScaleCondition);
    DataSourceScaleServer.SetDataSet(&DMScaleSettings.QueryScaleServer);
    DataSourceScaleRemoteDisplayPort.SetDataSet(&DMScaleSettings.QueryScaleRemoteDisplayPort);
    DataSourceScaleDisplayAnimation.SetDataSet(&DMScaleSettings.QueryScaleDisplayAnimation);
    DataSourceScaleDisplayCaption.SetDataSet(&DMScaleSettings.QueryScaleDisplayCaption);
    DataSourceScaleDisplayLayout.SetDataSet(&DMScaleSettings.QueryScaleDisplayLayout);
    // The handlers below dereference Preview and the form's editors, which exist only after
    // BuildForm, so they must not fire before step 3 enables the sources.
    DataSourceScalePort.OnDataChange = [this](DataSource& s, Field* f) { DataSourceScalePortDataChange(s, f); };
    DataSourceScaleRemoteDisplayPort.OnDataChange = [this](DataSource& s, Field* f) {
        DataSourceScaleRemoteDisplayPortDataChange(s, f);
    };
    DataSourceScaleDisplay.OnDataChange = [this](DataSource& s, Field* f) { DataSourceScaleDisplayDataChange(s, f); };
    DataSourceScaleGeneral.OnStateChange = [this](DataSource& s) { DataSourceScaleGeneralStateChange(s); };
    DataSourceScaleDisplayLayout.OnDataChange = [this](DataSource& s, Field* f) {
        DataSourceScaleDisplayLayoutDataChange(s, f);
    };
    DataSourceScaleDisplayCaption.OnDataChange = [this](DataSource& s, Field* f) {
        DataSourceScaleDisplayCaptionDataChange(s, f);
    };
    // The preview plays the Animation tab's settings.
    DataSourceScaleDisplayAnimation.OnDataChange = [this](DataSource& s, Field* f) {
        Preview->AnimationRowChanged(s.State(), f);
    };

    // An in-memory list of the current gauge type's style names, ID and Description both holding
    // the name; it starts open and empty, FillStyleNames refills it, and styleNamesSource_ exposes
    // it.
    styleNames_.AddFieldDef(QStringLiteral("ID"), platform::FieldType::String);
    styleNames_.AddFieldDef(QStringLiteral("Description"), platform::FieldType::String);
    styleNames_.Open();
    styleNamesSource_.SetDataSet(&styleNames_);

    // 1. The form, its editors bound to the weighing screen's modules; 2. the test module, logging into the
    // memo, made with the preview that the form places.
    CreateActions();
    // The log takes the Save As and Print actions, so CreateActions must run first; the preview in
    // turn is given the log's memo, so the log comes before it.
    Log = new TScaleDataLog(*ActionSaveAs, *ActionPrint, this);
    SetHelp(Log->cxMemo1, help::Log);
    connect(Log->cxCheckBox1, &QCheckBox::toggled, this, [this] { cxCheckBox1PropertiesChange(); });
    Preview = std::make_unique<TScalePreview>(DMScaleSettings, *Log->cxMemo1, ActionList1, this);
    BuildForm();
    // Needs the editors made by BuildForm; the last entry is the second page of the properties tab
    // widget.
    Preview->SetConnectionEditors({DevicePort->DeviceLayer, DevicePort->PortName, DevicePort->IPAddress,
                                   DevicePort->TCPPort, cxDBTextEditServerPort, cxDBSpinEditUpdateInterval,
                                   RemoteDisplayPort->DeviceLayer, RemoteDisplayPort->PortName,
                                   RemoteDisplayPort->IPAddress, RemoteDisplayPort->TCPPort,
                                   dxLayoutControl1GroupProperties->widget(1)});
    TDMScale& testScale = *Preview->TestScale;
    // The log's Copy and Clear are the module's own actions on the page's memo.
    connect(Log->cxButtonCopyToClipboard, &QToolButton::clicked, this,
            [&testScale] { testScale.LogControlCopyToClipboard->Execute(); });
    connect(Log->cxButtonLogClear, &QToolButton::clicked, this, [&testScale] { testScale.LogControlClear->Execute(); });
    // 3. The page's data sources; each reports its whole row once, which runs the visibility rules.
    for (DataSource* source : OwnDataSources()) source->SetEnabled(true);
    // 4. The local address.
    cxLabelMyIPAddress->setText(Preview->LocalAddress());
    // 5. Editors of columns an older database lacks.
    if (DMScaleSettings.QueryScaleDisplay.Active()) {
        // Hidden once here and not shown again by the handlers: the scale type row is touched
        // nowhere else, and DataSourceScaleDisplayDataChange touches the rotation row only when
        // its column exists.
        if (!DMScaleSettings.QueryScaleDisplay.FindField(schema::scale_display::scale_type))
            SetRowShown(cxDBLookupComboBoxScaleType, false);
        if (!DMScaleSettings.QueryScaleDisplay.FindField(schema::scale_display::rotation_angle))
            SetRowShown(cxDBLookupComboBoxRotation, false);
    }
    // 6. The scale list on the page's own source.
    cxGridScalesDBCardView1->SetDataSource(&DataSourceScaleGeneral);
    // 7. The test module's port names, read again.
    testScale.GetScaleSettings()->FillPortNames();
    // 8. The raw-data log.
    Log->ResetOptions();
    // 9. A scale is always present.
    platform::Query& general = DMScaleSettings.QueryScaleGeneral;
    // With an open but empty scale list the page adds one scale through the module and rebuilds
    // the preview for its gauge type; a closed query is left as it is.
    if (general.Active()) {
        general.First();
        // Adding through the module also builds the new scale's condition cache and filter.
        if (general.IsEmpty()) {
            DMScaleSettings.AddScale();
            // The new scale's rows reach the database only once the whole insert is done.
            Preview->Rebuild(GaugeType(), false);
        }
    }
    // 10. Tabs.
    EnablePropertiesTabs();
    dxLayoutControl1GroupProperties->setCurrentIndex(0);
    dxLayoutControl1GroupDisplayTabs->setCurrentIndex(0);
}

TFrameSettingsScale::~TFrameSettingsScale() {
    // The pending text of the editors that post on leaving; one they refuse goes without a word, since the
    // window may already be gone.
    for (platform::DbDataAware* editor : std::initializer_list<platform::DbDataAware*>{
             DevicePort->IPAddress, DevicePort->TCPPort, cxDBTextEditServerPort, cxDBMaskEditCaptionFormat})
        editor->PostEditValue(platform::RefusedEdit::Drop);
    Preview.reset();
    // No handler of the page may run while its widgets go.
    for (DataSource* source : OwnDataSources()) {
        source->OnDataChange = nullptr;
        source->OnStateChange = nullptr;
    }
    // The card view's focused-record handler is emptied as well, so focus changes during teardown
    // reach nothing of the page.
    cxGridScalesDBCardView1->OnFocusedRecordChanged = nullptr;
}

// The fixed set of sources the page itself owns; the constructor and destructor walk it to enable,
// disable and unhook them, so a new page source must be added here and the array size raised.
std::array<DataSource*, 10> TFrameSettingsScale::OwnDataSources() {
    return {&DataSourceScaleDisplay,           &DataSourceScalePort,
            &DataSourceScaleGeneral,           &DataSourceScaleDataPacket,
            &DataSourceScaleCondition,         &DataSourceScaleServer,
            &DataSourceScaleRemoteDisplayPort, &DataSourceScaleDisplayAnimation,
            &DataSourceScaleDisplayCaption,    &DataSourceScaleDisplayLayout};
}

void TFrameSettingsScale::CreateActions() {
    ActionSaveAs = &ActionList1.Add(QStringLiteral("ActionSaveAs"));
    ActionSaveAs->SetCaption(tr("Save As..."));
    ActionSaveAs->SetHint(tr("Save Scale data"));
    ActionSaveAs->SetOnExecute([this] { ActionSaveAsExecute(); });
    ActionPrint = &ActionList1.Add(QStringLiteral("ActionPrint"));
    ActionPrint->SetCaption(tr("Print"));
    ActionPrint->SetHint(tr("Print Scale data"));
    ActionPrint->SetOnExecute([this] { ActionPrintExecute(); });
}

// --- Form helpers ---

namespace {

// Walks up from the editor to the first ancestor whose parent's QFormLayout holds it as an item,
// and returns that form with the held widget in field; an editor wrapped in a container placed in
// a row yields the container. Returns null and leaves field untouched when no form holds any
// ancestor.
QFormLayout* FormOf(QWidget* editor, QWidget** field) {
    for (QWidget* widget = editor; widget && widget->parentWidget(); widget = widget->parentWidget()) {
        if (auto* form = qobject_cast<QFormLayout*>(widget->parentWidget()->layout())) {
            if (form->indexOf(widget) >= 0) {
                *field = widget;
                return form;
            }
        }
    }
    return nullptr;
}

}  // namespace

// Inside a form the whole row, label included, is shown or hidden; elsewhere only the editor
// itself.
void TFrameSettingsScale::SetRowShown(QWidget* editor, bool shown) {
    QWidget* field = nullptr;
    if (QFormLayout* form = FormOf(editor, &field))
        form->setRowVisible(field, shown);
    else
        editor->setVisible(shown);
}

// Uses isHidden, the widget's own hidden flag, so the answer does not depend on whether the page
// is on screen; in a form both the row's field and the editor must be unhidden.
bool TFrameSettingsScale::RowShown(QWidget* editor) const {
    QWidget* field = nullptr;
    if (FormOf(editor, &field)) return !field->isHidden() && !editor->isHidden();
    return !editor->isHidden();
}

void TFrameSettingsScale::EnablePropertiesTabs() {
    const platform::Query& general = DMScaleSettings.QueryScaleGeneral;
    // Enabled only with an open scale list holding at least one scale; 0 records or a closed query
    // disable all property tabs.
    dxLayoutControl1GroupProperties->setEnabled(general.Active() && general.RecordCount() > 0);
}

// The current display row's scale type; a database without that column gives Digital.
int TFrameSettingsScale::GaugeType() const {
    const platform::Field* type = DMScaleSettings.QueryScaleDisplay.FindField(schema::scale_display::scale_type);
    return type ? type->AsInteger() : schema::GaugeKind::Digital;
}

// --- Navigator and grids ---

void TFrameSettingsScale::cxDBNavigator1ButtonsButtonClick(int buttonIndex, bool& handled) {
    using namespace platform::NavigatorButton;
    // Insert, Delete, Post and Refresh run the weighing module's ScaleNew, ScaleDelete, ScaleSave
    // and ScaleUndo actions and set handled; buttons not listed leave handled as it came.
    switch (buttonIndex) {
        case Insert:
            DMScale.ScaleNew->Execute();
            EnablePropertiesTabs();
            Preview->Rebuild(GaugeType(), false);
            handled = true;
            break;
        case Delete: {
            // The name is taken before ScaleDelete runs, since the preview forgets the scale by
            // the name it had.
            const QString deleted = DMScaleSettings.GetScaleName();
            DMScale.ScaleDelete->Execute();
            Preview->ForgetScale(deleted);
            EnablePropertiesTabs();
            handled = true;
            break;
        }
        case Post:
            DMScale.ScaleSave->Execute();
            handled = true;
            break;
        case Refresh:
            DMScale.ScaleUndo->Execute();
            handled = true;
            break;
        case FirstCustom:
            ShowHelpContext(help::ScaleList);
            handled = true;
            break;
        default:
            break;
    }
}

void TFrameSettingsScale::cxGridStatusConditionsDBTableView1NavigatorButtonsButtonClick(int buttonIndex,
                                                                                        bool& handled) {
    // Only the custom help button is taken; every other button keeps handled as it came.
    if (buttonIndex == platform::NavigatorButton::FirstCustom) {
        ShowHelpContext(help::ConditionsNavigator);
        handled = true;
    }
}

void TFrameSettingsScale::cxGridScalesDBCardView1typePropertiesChange() {
    DMScaleSettings.ApplyIndicatorDefaults();
}

void TFrameSettingsScale::cxButton1Click() {
    DMScaleSettings.ResetScaleDisplay();
}

void TFrameSettingsScale::cxButtonHelpPortClick() {
    ShowHelpContext(help::Port);
}

void TFrameSettingsScale::cxButtonHelpDisplayClick() {
    ShowHelpContext(help::Display);
}

// --- Visibility ---

void TFrameSettingsScale::DataSourceScalePortDataChange(DataSource& sender, Field* field) {
    if (!SettingsApply(sender.State())) return;
    // A field change counts only for device_layer; a whole-row report (field null) counts unless
    // the row is being edited, so typing in another port editor changes no rows.
    if (field ? !IsField(field, schema::scale_port::device_layer) : sender.State() == DataSetState::Edit) return;
    platform::DataSet& port = *sender.GetDataSet();
    const Field* layerField = port.FindField(schema::scale_port::device_layer);
    // Without a device_layer column the port is treated as serial only: layer, IP address and TCP
    // port rows go, every serial row shows.
    if (!layerField) {
        SetRowShown(DevicePort->DeviceLayer, false);
        SetRowShown(DevicePort->IPAddress, false);
        SetRowShown(DevicePort->TCPPort, false);
        for (QWidget* editor :
             std::initializer_list<QWidget*>{DevicePort->PortName, DevicePort->BaudRate, DevicePort->DataBits,
                                             DevicePort->StopBits, DevicePort->Parity, DevicePort->DelayAfterPortClose})
            SetRowShown(editor, true);
        return;
    }
    // Serial shows the port name and serial settings; Tcp shows the IP address and TCP port; any
    // other layer shows the TCP port alone, with neither IP address nor serial rows.
    const int layer = layerField->AsInteger();
    SetRowShown(DevicePort->PortName, layer == schema::DeviceLayer::Serial);
    SetRowShown(DevicePort->IPAddress, layer == schema::DeviceLayer::Tcp);
    SetRowShown(DevicePort->TCPPort, layer != schema::DeviceLayer::Serial);
    for (QWidget* editor :
         std::initializer_list<QWidget*>{DevicePort->BaudRate, DevicePort->DataBits, DevicePort->StopBits,
                                         DevicePort->Parity, DevicePort->DelayAfterPortClose})
        SetRowShown(editor, layer == schema::DeviceLayer::Serial);
}

void TFrameSettingsScale::DataSourceScaleRemoteDisplayPortDataChange(DataSource& sender, Field* field) {
    if (!SettingsApply(sender.State())) return;
    if (field ? !IsField(field, schema::scale_remote_display_port::device_layer) : sender.State() == DataSetState::Edit)
        return;
    const Field* layerField = sender.GetDataSet()->FindField(schema::scale_remote_display_port::device_layer);
    // Unlike the device port, a missing column means Serial and every non-serial layer shows both
    // IP address and TCP port.
    const int layer = layerField ? layerField->AsInteger() : schema::DeviceLayer::Serial;
    const bool serial = layer == schema::DeviceLayer::Serial;
    SetRowShown(RemoteDisplayPort->PortName, serial);
    SetRowShown(RemoteDisplayPort->IPAddress, !serial);
    SetRowShown(RemoteDisplayPort->TCPPort, !serial);
    for (QWidget* editor : std::initializer_list<QWidget*>{RemoteDisplayPort->BaudRate, RemoteDisplayPort->DataBits,
                                                           RemoteDisplayPort->Parity, RemoteDisplayPort->StopBits,
                                                           RemoteDisplayPort->DelayAfterPortClose})
        SetRowShown(editor, serial);
}

void TFrameSettingsScale::DataSourceScaleDisplayDataChange(DataSource& sender, Field* field) {
    if (!SettingsApply(sender.State())) return;
    platform::DataSet& display = *sender.GetDataSet();
    const bool hasType = display.FindField(schema::scale_display::scale_type) != nullptr;
    const bool hasRotation = display.FindField(schema::scale_display::rotation_angle) != nullptr;
    // Applies a gauge type: refills the style names, shows display mode only for Digital, the
    // digital colour group only for Digital with background_visible 0 (hidden when that column is
    // missing), display tabs 1 and 2 only for non-digital types, and rotation only for Linear when
    // that column exists.
    auto applyType = [&](int type) {
        FillStyleNames(type);
        SetRowShown(cxDBLookupComboBoxDisplayMode, type == schema::GaugeKind::Digital);
        const Field* background = display.FindField(schema::scale_display::background_visible);
        dxLayoutControl1GroupDigitalColors->setVisible(type == schema::GaugeKind::Digital && background &&
                                                       background->AsInteger() == 0);
        dxLayoutControl1GroupDisplayTabs->setTabVisible(1, type != schema::GaugeKind::Digital);
        dxLayoutControl1GroupDisplayTabs->setTabVisible(2, type != schema::GaugeKind::Digital);
        if (hasRotation) SetRowShown(cxDBLookupComboBoxRotation, type == schema::GaugeKind::Linear);
    };
    // A whole-row report is skipped during edits; otherwise the current type is applied and the
    // preview rebuilt with false, where a scale_type change below passes true.
    if (!field) {
        if (sender.State() == DataSetState::Edit) return;
        const int type = GaugeType();
        applyType(type);
        Preview->Rebuild(type, false);
        return;
    }
    if (IsField(field, schema::scale_display::background_visible)) {
        // Background 0 shows the digital colour group when the gauge is Digital or the database
        // has no scale_type column; any other value hides it.
        dxLayoutControl1GroupDigitalColors->setVisible(field->AsInteger() == 0 &&
                                                       (!hasType || GaugeType() == schema::GaugeKind::Digital));
        return;
    }
    if (IsField(field, schema::scale_display::scale_type)) {
        const int type = field->AsInteger();
        applyType(type);
        Field* style = display.FindField(schema::scale_display::style_name);
        // When the stored style is not among the new type's styles it is set to the first one; an
        // empty style list or a missing style column leaves it unchanged.
        if (style && !styleNames_.IsEmpty() && !styleNames_.Locate(QStringLiteral("Description"), style->AsString())) {
            styleNames_.First();
            style->SetAsString(styleNames_.FieldByName(QStringLiteral("Description")).AsString());
        }
        Preview->Rebuild(type, true);
        return;
    }
    // Every other display field goes to the preview as it is.
    Preview->DisplayFieldChanged();
}

void TFrameSettingsScale::DataSourceScaleDisplayLayoutDataChange(DataSource& sender, Field* field) {
    platform::DataSet& row = *sender.GetDataSet();
    // The preview hears each layout change before the SettingsApply gate, so it follows even
    // states the gate skips.
    Preview->LayoutRowChanged(sender.State(), field);
    if (!SettingsApply(sender.State())) return;
    if (field ? !IsField(field, schema::scale_display_scale_layout::pos_type) : sender.State() == DataSetState::Edit)
        return;
    // The editors follow the stored position type, which the preview's layout has taken.
    const Field* type = row.FindField(schema::scale_display_scale_layout::pos_type);
    // pos_type 0 or a missing column shows the X and Y factor editors; any other value shows the
    // absolute X and Y editors.
    const bool factor = !type || type->AsInteger() == 0;
    SetRowShown(cxDBSpinEditLayoutFactorX, factor);
    SetRowShown(cxDBSpinEditLayoutFactorY, factor);
    SetRowShown(cxDBSpinEditLayoutX, !factor);
    SetRowShown(cxDBSpinEditLayoutY, !factor);
}

void TFrameSettingsScale::DataSourceScaleDisplayCaptionDataChange(DataSource& sender, Field* field) {
    Preview->CaptionRowChanged(sender.State(), field);
}

// Replaces all rows with the styles GetGaugeStyleNames gives for the type, one row per name; no
// names leave the list empty.
void TFrameSettingsScale::FillStyleNames(int gaugeType) {
    QStringList names;
    GetGaugeStyleNames(static_cast<quint8>(gaugeType), names);
    styleNames_.EmptyDataSet();
    for (const QString& name : names) {
        styleNames_.Append();
        styleNames_.FieldByName(QStringLiteral("ID")).SetAsString(name);
        styleNames_.FieldByName(QStringLiteral("Description")).SetAsString(name);
        styleNames_.Post();
    }
}

void TFrameSettingsScale::DataSourceScaleGeneralStateChange(DataSource& sender) {
    (void)sender;
    // Each state change of the scale list, such as an insert, delete or cancel, re-checks whether
    // the property tabs may be used.
    EnablePropertiesTabs();
}

// --- Test connection and preview ---

void TFrameSettingsScale::cxGridScalesDBCardView1FocusedRecordChanged() {
    Preview->ScaleShown();
}

void TFrameSettingsScale::cxDBMaskEditCaptionFormatPropertiesChange() {
    // The mask's text length is passed as the digit count: a format of 0.000 gives 5, the dot
    // included.
    Preview->ShowFormatDigits(static_cast<int>(cxDBMaskEditCaptionFormat->text().size()));
}

// --- Raw-data log ---

void TFrameSettingsScale::cxCheckBox1PropertiesChange() {
    Preview->TestScale->ShowControlChars = Log->cxCheckBox1->isChecked();
}

void TFrameSettingsScale::ActionSaveAsExecute() {
    Log->SaveAs();
}

void TFrameSettingsScale::ActionPrintExecute() {
    Log->ShowPrintPreview();
}

void TFrameSettingsScale::cxButton3Click() {
    // Copies the local address as the label shows it.
    QGuiApplication::clipboard()->setText(cxLabelMyIPAddress->text());
}

// --- Window ---

void TFrameSettingsScale::showEvent(QShowEvent* event) {
    // The preview is attached before the base handler runs and detached on every hide, spontaneous
    // or not.
    Preview->Attach();
    QFrame::showEvent(event);
}

void TFrameSettingsScale::hideEvent(QHideEvent* event) {
    // A minimised window hides nothing of the page.
    if (!event->spontaneous()) DropRefusedEdits();
    Preview->Detach();
    QFrame::hideEvent(event);
}

void TFrameSettingsScale::DropRefusedEdits() {
    std::vector<platform::DbDataAware*> editors;
    // Collects every data-aware editor among all descendant widgets, however deeply nested.
    for (QWidget* widget : findChildren<QWidget*>())
        if (auto* editor = dynamic_cast<platform::DbDataAware*>(widget)) editors.push_back(editor);
    // A window that closes shows nothing more: the texts go with a line in the log.
    if (!window()->isVisible()) {
        for (platform::DbDataAware* editor : editors) editor->PostEditValue(platform::RefusedEdit::Drop);
        return;
    }
    // Another page is shown: the operator is told once which texts went.
    QStringList dropped;
    // DiscardRefusedEditValue gives a message for each text it dropped and an empty string
    // otherwise; all messages appear in one warning, one per line.
    for (platform::DbDataAware* editor : editors) {
        const QString message = editor->DiscardRefusedEditValue();
        if (!message.isEmpty()) dropped << message;
    }
    if (!dropped.isEmpty())
        platform::MessageDlg(dropped.join(QLatin1Char('\n')), platform::DialogType::Warning,
                             platform::DialogButton::OK);
}

void TFrameSettingsScale::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        QWidget* focused = QApplication::focusWidget();
        // F1 uses the application's focus widget when it lies inside this page, else the page's
        // own last focused child, else the page; a help context of 0 falls back to the page's
        // help.
        if (!focused || !isAncestorOf(focused)) focused = focusWidget();
        const int context = HelpContextOf(focused ? focused : this);
        ShowHelpContext(context ? context : help::Page);
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace kestrelon
