#include "ui/FvFrameSettingsScaleAP.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "platform/core/Launcher.h"
#include "platform/data/Field.h"
#include "platform/widgets/DbCardView.h"
#include "platform/widgets/DbEditors.h"
#include "platform/widgets/DbNavigator.h"
#include "platform/widgets/DbTableGrid.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/FormattedLabel.h"
#include "platform/widgets/GaugeControl.h"
#include "scale/device/GaugeControlHelpers.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "services/DMSystem.h"
#include "services/MenuImageIndex.h"
#include "services/TImageLists.h"
#include "ui/FvFrameSettingsScaleAPEditors.h"
#include "ui/FvFrameSettingsScaleAPPort.h"

// The help topics are compiled into this library; a static library registers its resources on request.
static void InitHelpResource() {
    Q_INIT_RESOURCE(FvFrameSettingsScaleAP);
}

namespace kestrelon {

using platform::DataSetState;
using platform::DataSource;
using platform::DbPostMode;
using platform::Field;
using namespace scale_page;

namespace {

const char* const kHelpContext = "HelpContext";

constexpr int kHelpPage = 4100;
constexpr int kHelpLayoutControl = 1000;
constexpr int kHelpStyle = 4104;
constexpr int kHelpGaugeKind = 4105;
constexpr int kHelpUseStyle = 4106;
constexpr int kHelpFormat = 4107;
constexpr int kHelpPacket = 4108;
constexpr int kHelpConditions = 4110;
constexpr int kHelpScaleList = 5100;
constexpr int kHelpPort = 5300;
constexpr int kHelpDisplay = 5400;
constexpr int kHelpConditionsNavigator = 5500;
constexpr int kHelpLog = 5800;

constexpr int kDigitalGauge = 1;
constexpr int kLinearGauge = 2;

void SetHelp(QWidget* widget, int context) {
    widget->setProperty(kHelpContext, context);
}

bool SettingsApply(DataSetState state) {
    return state == DataSetState::Browse || state == DataSetState::Edit || state == DataSetState::Insert;
}

bool IsField(const Field* field, const char* name) {
    return field && field->FieldName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// "[URL=target]text[/URL]" and "[B]...[/B]" as rich text; everything else as plain text.
QString MarkupToHtml(const QString& markup) {
    QString html = markup.toHtmlEscaped();
    static const QRegularExpression url(R"(\[URL=([^\]]*)\](.*?)\[/URL\])", QRegularExpression::CaseInsensitiveOption);
    html.replace(url, R"(<a href="\1">\2</a>)");
    static const QRegularExpression bold(R"(\[B\](.*?)\[/B\])", QRegularExpression::CaseInsensitiveOption);
    html.replace(bold, R"(<b>\1</b>)");
    return html;
}

// The 32 suggestions of the packet start and end editors.
QStringList PacketStringSuggestions() {
    QStringList items;
    for (char letter = 'A'; letter <= 'Z'; ++letter) items << QStringLiteral("^") + QLatin1Char(letter);
    items << "#32"
          << "#91"
          << "#92"
          << "#93"
          << "#94"
          << "#95";
    return items;
}

}  // namespace

// --- Help ---

QString HelpTopicText(int context) {
    static const bool registered = (InitHelpResource(), true);
    (void)registered;
    QSettings topics(QStringLiteral(":/help/FvFrameSettingsScaleAPHelp.ini"), QSettings::IniFormat);
    return topics.value(QStringLiteral("Topics/%1").arg(context)).toString();
}

void ShowHelpContext(int context) {
    const QString text = HelpTopicText(context);
    platform::DialogRequest request;
    request.Type = platform::DialogType::Information;
    request.Caption = QObject::tr("Help");
    request.Text =
        text.isEmpty() ? QObject::tr("No help is installed for this topic (help context %1).").arg(context) : text;
    request.Buttons = platform::DialogButton::OK;
    platform::ShowDialog(request);
}

int TFrameSettingsScale::HelpContextOf(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        const QVariant context = widget->property(kHelpContext);
        if (context.isValid()) return context.toInt();
    }
    return 0;
}

// --- Construction ---

TFrameSettingsScale::TFrameSettingsScale(QWidget* owner, TDMScale& weighingScale)
    : QFrame(owner), DMScale(weighingScale), DMScaleSettings(*weighingScale.GetScaleSettings()) {
    setObjectName(QStringLiteral("FrameSettingsScale"));
    SetHelp(this, kHelpPage);
    // The page's data sources start disabled; step 3 enables them once the form stands.
    DataSource* own[] = {&DataSourceScaleDisplay,           &DataSourceScalePort,
                         &DataSourceScaleGeneral,           &DataSourceScaleDataPacket,
                         &DataSourceScaleCondition,         &DataSourceScaleServer,
                         &DataSourceScaleRemoteDisplayPort, &DataSourceScaleDisplayAnimation,
                         &DataSourceScaleDisplayCaption,    &DataSourceScaleDisplayLayout};
    for (DataSource* source : own) source->SetEnabled(false);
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

    styleNames_.AddFieldDef(QStringLiteral("ID"), platform::FieldType::String);
    styleNames_.AddFieldDef(QStringLiteral("Description"), platform::FieldType::String);
    styleNames_.Open();
    styleNamesSource_.SetDataSet(&styleNames_);

    // 1. The form, its editors bound to the weighing screen's modules.
    CreateActions();
    BuildForm();
    // 2. The test module, logging into the memo.
    TestScale = std::make_unique<TDMScale>(nullptr, nullptr, cxMemo1);
    TestScale->EnableDataSources();
    // The log's Copy and Clear are the module's own actions on the page's memo.
    connect(cxButtonCopyToClipboard, &QToolButton::clicked, this,
            [this] { TestScale->LogControlCopyToClipboard->Execute(); });
    connect(cxButtonLogClear, &QToolButton::clicked, this, [this] { TestScale->LogControlClear->Execute(); });
    // A TCP test connection that is refused or lost closes its port after the connect: the toggle follows.
    connect(
        &TestScale->ApdWinsockPort1, &platform::CommPort::Closed, this,
        [this] {
            if (dxToggleSwitchPortOpenClose->isChecked() && !TestScale->IsConnected())
                dxToggleSwitchPortOpenClose->setChecked(false);
        },
        Qt::QueuedConnection);
    // A refused or lost TCP link is alerted after the error; the page reads the alert once it is shown.
    connect(
        &TestScale->ApdWinsockPort1, &platform::CommPort::ErrorOccurred, this, [this] { NoteTestConnectionFailures(); },
        Qt::QueuedConnection);
    connect(&TestScale->ApdWinsockPort1, &platform::CommPort::WsConnect, this, [this] {
        if (!attemptFailed_) dxFormattedLabelPortFailure->SetCaption(QString());
    });
    // 3. The page's data sources; each reports its whole row once, which runs the visibility rules.
    for (DataSource* source : own) source->SetEnabled(true);
    // 4. The local address.
    localAddress_ = TDMSystem().JvComputerInfoEx1.IPAddress();
    cxLabelMyIPAddress->setText(localAddress_);
    SetLinkMarkup(QStringLiteral("[URL=http://%1]%1[/URL]").arg(localAddress_));
    // 5. Editors of columns an older database lacks.
    if (DMScaleSettings.QueryScaleDisplay.Active()) {
        if (!DMScaleSettings.QueryScaleDisplay.FindField(schema::scale_display::scale_type))
            SetRowShown(cxDBLookupComboBoxScaleType, false);
        if (!DMScaleSettings.QueryScaleDisplay.FindField(schema::scale_display::rotation_angle))
            SetRowShown(cxDBLookupComboBoxRotation, false);
    }
    // 6. The scale list on the page's own source.
    cxGridScalesDBCardView1->SetDataSource(&DataSourceScaleGeneral);
    // 7. The test module's port names, read again.
    TestScale->GetScaleSettings()->FillPortNames();
    // 8. The raw-data log.
    SetUpTestConnection();
    // 9. A scale is always present.
    platform::Query& general = DMScaleSettings.QueryScaleGeneral;
    if (general.Active()) {
        general.First();
        // Adding through the module also builds the new scale's condition cache and filter.
        if (general.IsEmpty()) {
            DMScaleSettings.AddScale();
            // The new scale's rows reach the database only once the whole insert is done.
            RebuildPreview(GaugeType(), false);
        }
    }
    // 10. Tabs.
    EnablePropertiesTabs();
    dxLayoutControl1GroupProperties->setCurrentIndex(0);
    dxLayoutControl1GroupDisplayTabs->setCurrentIndex(0);
}

TFrameSettingsScale::~TFrameSettingsScale() {
    // The pending text of the editors that post on leaving.
    for (platform::DbDataAware* editor : std::initializer_list<platform::DbDataAware*>{
             cxDBTextEditIPAddress, cxDBTextEditTCPPort, cxDBTextEditServerPort, cxDBMaskEditCaptionFormat})
        editor->PostEditValue();
    TestScale->DisableDataSources();
    TestScale->GetScaleSettings()->PostPendingChanges();
    TestScale->SetGaugeScale(nullptr);
    TestScale->LogControl = nullptr;
    TestScale.reset();
    previewView_.reset();
    // No handler of the page may run while its widgets go.
    DataSource* own[] = {&DataSourceScaleDisplay,           &DataSourceScalePort,
                         &DataSourceScaleGeneral,           &DataSourceScaleDataPacket,
                         &DataSourceScaleCondition,         &DataSourceScaleServer,
                         &DataSourceScaleRemoteDisplayPort, &DataSourceScaleDisplayAnimation,
                         &DataSourceScaleDisplayCaption,    &DataSourceScaleDisplayLayout};
    for (DataSource* source : own) {
        source->OnDataChange = nullptr;
        source->OnStateChange = nullptr;
    }
    cxGridScalesDBCardView1->OnFocusedRecordChanged = nullptr;
}

void TFrameSettingsScale::CreateActions() {
    PortConnect = &ActionList1.Add(QStringLiteral("PortConnect"));
    PortConnect->SetCaption(tr("Connect"));
    PortConnect->SetOnExecute([this] { PortConnectExecute(); });
    PortDisconnect = &ActionList1.Add(QStringLiteral("PortDisconnect"));
    PortDisconnect->SetCaption(tr("Disconnect"));
    PortDisconnect->SetOnExecute([this] { PortDisconnectExecute(); });
    ActionSaveAs = &ActionList1.Add(QStringLiteral("ActionSaveAs"));
    ActionSaveAs->SetCaption(tr("Save As..."));
    ActionSaveAs->SetHint(tr("Save Scale data"));
    ActionSaveAs->SetOnExecute([this] { ActionSaveAsExecute(); });
    ActionPrint = &ActionList1.Add(QStringLiteral("ActionPrint"));
    ActionPrint->SetCaption(tr("Print"));
    ActionPrint->SetHint(tr("Print Scale data"));
    ActionPrint->SetOnExecute([this] { ActionPrintExecute(); });
}

void TFrameSettingsScale::BuildForm() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* columns = new QSplitter(Qt::Horizontal, this);
    columns->setObjectName(QStringLiteral("dxLayoutControl1"));
    SetHelp(columns, kHelpLayoutControl);
    layout->addWidget(columns);

    // Left column: the scale list and its navigator, a splitter, the preview.
    auto* left = new QSplitter(Qt::Vertical, columns);
    auto* listPanel = new QWidget(left);
    auto* listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    cxGridScalesDBCardView1 = Named(new platform::DbCardView(listPanel), "cxGridScalesDBCardView1");
    SetHelp(cxGridScalesDBCardView1, kHelpScaleList);
    cxGridScalesDBCardView1->SetCardIndent(7);
    cxGridScalesDBCardView1->SetCellHints(true);
    auto* name = cxGridScalesDBCardView1->AddRow(tr("Name"), schema::scale_general::name, new platform::DbTextEdit);
    name->setObjectName(QStringLiteral("cxGridScalesDBCardView1name"));
    name->SetDataReadOnly(true);
    auto* type =
        cxGridScalesDBCardView1->AddRow(tr("Type"), schema::scale_general::type, new platform::DbLookupComboBox);
    type->setObjectName(QStringLiteral("cxGridScalesDBCardView1type"));
    type->SetListSource(&DMScaleSettings.DataSourceScaleType);
    type->SetSyncListCursor(true);
    // The preset question comes after the lookup has finished its change, so it never runs under the editor.
    connect(type, &platform::DbLookupComboBox::PropertiesChange, this,
            [this] { QTimer::singleShot(0, this, [this] { cxGridScalesDBCardView1typePropertiesChange(); }); });
    cxGridScalesDBCardView1->AddRow(tr("Description"), schema::scale_general::description, new platform::DbTextEdit);
    auto* measurement = cxGridScalesDBCardView1->AddRow(
        tr("Measurement system"), schema::scale_general::measurement_system, new platform::DbLookupComboBox);
    measurement->SetListSource(&DMScaleSettings.DataSourceMeasurementSystem);
    cxGridScalesDBCardView1->AddRow(tr("Increment size"), schema::scale_general::increment_size,
                                    new platform::DbTextEdit);
    cxGridScalesDBCardView1->AddCategoryRow(tr("Certification"));
    cxGridScalesDBCardView1->AddRow(tr("Date"), schema::scale_general::certification_date, new platform::DbDateEdit);
    cxGridScalesDBCardView1->AddRow(tr("Certification ID"), schema::scale_general::certification_id,
                                    new platform::DbTextEdit);
    cxGridScalesDBCardView1->AddRow(tr("Certified by"), schema::scale_general::certified_by, new platform::DbTextEdit);
    cxGridScalesDBCardView1->AddCategoryRow(tr("Last Inspection"));
    cxGridScalesDBCardView1->AddRow(tr("Date"), schema::scale_general::inspection_date, new platform::DbDateEdit);
    cxGridScalesDBCardView1->AddRow(tr("Inspection ID"), schema::scale_general::inspection_id,
                                    new platform::DbTextEdit);
    cxGridScalesDBCardView1->AddRow(tr("Inspected by"), schema::scale_general::inspected_by, new platform::DbTextEdit);
    cxGridScalesDBCardView1->OnFocusedRecordChanged = [this](platform::DbCardView&, int, int) {
        cxGridScalesDBCardView1FocusedRecordChanged();
    };
    auto swallowKeys = [](auto&, QKeyEvent& event, bool& handled) {
        if (event.key() == Qt::Key_Insert || event.key() == Qt::Key_Delete) handled = true;
    };
    auto swallowInsert = [](auto&, QKeyEvent& event, bool& handled) {
        if (event.key() == Qt::Key_Insert) handled = true;
    };
    cxGridScalesDBCardView1->OnKeyDown = swallowKeys;
    cxGridScalesDBCardView1->OnEditKeyDown = swallowInsert;
    listLayout->addWidget(cxGridScalesDBCardView1, 1);

    cxDBNavigator1 = Named(new platform::DbNavigator(listPanel), "cxDBNavigator1");
    cxDBNavigator1->SetDataSource(&DMScale.DataSourceScaleGeneral);
    cxDBNavigator1->SetInfoPanelFormat(tr("Scale [RecordIndex] of [RecordCount]"));
    cxDBNavigator1->SetInfoPanelVisible(true);
    using namespace platform::NavigatorButton;
    cxDBNavigator1->SetButtonHint(First, tr("First"));
    cxDBNavigator1->SetButtonHint(Prior, tr("Previous"));
    cxDBNavigator1->SetButtonHint(Next, tr("Next"));
    cxDBNavigator1->SetButtonHint(Last, tr("Last"));
    cxDBNavigator1->SetButtonHint(Insert, tr("New"));
    cxDBNavigator1->SetButtonHint(Delete, tr("Delete"));
    cxDBNavigator1->SetButtonHint(Post, tr("Save"));
    for (int hidden : {PriorPage, NextPage, Append, Edit, Post, Cancel, SaveBookmark, GotoBookmark, Filter})
        cxDBNavigator1->SetButtonVisible(hidden, false);
    cxDBNavigator1->AddCustomButton(MenuImages().MainMenu.Icon(MainMenuImage::Help), tr("Help"));
    cxDBNavigator1->OnButtonClick = [this](platform::DbNavigator&, int index, bool& handled) {
        cxDBNavigator1ButtonsButtonClick(index, handled);
    };
    listLayout->addWidget(cxDBNavigator1);

    dxLayoutControl1GroupDisplay = Named(new QGroupBox(tr("Display"), left), "dxLayoutControl1GroupDisplay");
    auto* displayLayout = new QVBoxLayout(dxLayoutControl1GroupDisplay);
    dxGaugeControl1 = Named(new platform::GaugeControl(dxLayoutControl1GroupDisplay), "dxGaugeControl1");
    dxGaugeControl1->SetTransparent(true);
    dxGaugeControl1->setMinimumHeight(120);
    displayLayout->addWidget(dxGaugeControl1);
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 1);

    // Right column: the properties and the raw-data log.
    auto* right = new QSplitter(Qt::Vertical, columns);
    dxLayoutControl1GroupProperties = Named(new QTabWidget(right), "dxLayoutControl1GroupProperties");
    dxLayoutControl1GroupProperties->addTab(BuildDeviceTab(), tr("Device"));
    dxLayoutControl1GroupProperties->addTab(BuildDisplayTab(), tr("Display"));
    dxLayoutControl1GroupProperties->addTab(BuildDataPacketTab(), tr("Data Packet"));
    dxLayoutControl1GroupProperties->addTab(BuildStatusConditionsTab(), tr("Status Conditions"));
    dxLayoutControl1GroupProperties->addTab(BuildServerTab(), tr("Server"));
    dxLayoutControl1GroupProperties->addTab(BuildRemoteDisplayTab(), tr("Remote Display"));
    dxLayoutControl1GroupProperties->addTab(new QWidget, tr("DDE"));
    Log = new TScaleDataLog(*ActionSaveAs, *ActionPrint, right);
    cxMemo1 = Log->cxMemo1;
    cxButtonSaveAs = Log->cxButtonSaveAs;
    cxButtonPrint = Log->cxButtonPrint;
    cxButtonCopyToClipboard = Log->cxButtonCopyToClipboard;
    cxFontNameComboBox1 = Log->cxFontNameComboBox1;
    cxSpinEdit1 = Log->cxSpinEdit1;
    cxCheckBox1 = Log->cxCheckBox1;
    cxButtonLogClear = Log->cxButtonLogClear;
    dxLayoutControl1GroupScaleData = Log;
    SetHelp(cxMemo1, kHelpLog);
    connect(cxCheckBox1, &QCheckBox::toggled, this, [this] { cxCheckBox1PropertiesChange(); });
    right->addWidget(Log);
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 2);
    columns->setStretchFactor(0, 2);
    columns->setStretchFactor(1, 5);
    columns->setSizes({360, 900});
}

QWidget* TFrameSettingsScale::BuildDeviceTab() {
    auto* tab = new QWidget;
    auto* outer = new QVBoxLayout(tab);
    auto* top = new QHBoxLayout;
    outer->addLayout(top);
    namespace port = schema::scale_port;
    const PortFormSpec spec{
        "",
        port::device_layer,
        port::port_name,
        port::ip_address,
        port::tcp_port,
        port::baud_rate,
        port::data_bits,
        port::parity,
        port::stop_bits,
        port::time_out,
        port::delay_after_port_close,
        true,
        {tr("Type:"), tr("Port name:"), tr("IP address:"), tr("Port number:"), tr("Baud rate:"), tr("Data bits:"),
         tr("Parity:"), tr("Stop bits:"), tr("Time out (ms):"), tr("Delay after port close (ms):")},
        600000,
        false};
    auto* editors = new TScalePortForm(spec, DMScale.DataSourceScalePort, DMScaleSettings, tab);
    cxDBLookupComboBoxDeviceLayer = editors->DeviceLayer;
    cxDBLookupComboBoxPortName = editors->PortName;
    cxDBTextEditIPAddress = editors->IPAddress;
    cxDBTextEditTCPPort = editors->TCPPort;
    cxDBLookupComboBoxBaudRate = editors->BaudRate;
    cxDBLookupComboBoxDataBits = editors->DataBits;
    cxDBLookupComboBoxParity = editors->Parity;
    cxDBLookupComboBoxStopBits = editors->StopBits;
    cxDBSpinEditTimeOut = editors->TimeOut;
    cxDBSpinEditDelayAfterPortClose = editors->DelayAfterPortClose;
    for (QWidget* editor : editors->Editors()) SetHelp(editor, kHelpPort);
    top->addWidget(editors, 1);

    auto* test = new QGroupBox(tr("Test connection"), tab);
    auto* testLayout = new QVBoxLayout(test);
    auto* toggleRow = new QHBoxLayout;
    dxToggleSwitchPortOpenClose = Named(new QCheckBox(tr("Closed"), test), "dxToggleSwitchPortOpenClose");
    SetHelp(dxToggleSwitchPortOpenClose, kHelpPort);
    connect(dxToggleSwitchPortOpenClose, &QCheckBox::toggled, this, [this] { dxToggleSwitch1PropertiesChange(); });
    toggleRow->addWidget(dxToggleSwitchPortOpenClose);
    toggleRow->addStretch(1);
    cxButtonHelpPort = Named(new QPushButton(tr("Help"), test), "cxButtonHelpPort");
    cxButtonHelpPort->setIcon(MenuImages().MainMenu.Icon(MainMenuImage::Help));
    SetHelp(cxButtonHelpPort, kHelpPort);
    connect(cxButtonHelpPort, &QPushButton::clicked, this, [this] { cxButtonHelpPortClick(); });
    toggleRow->addWidget(cxButtonHelpPort);
    testLayout->addLayout(toggleRow);
    dxFormattedLabelPortFailure = Named(new platform::FormattedLabel(test), "dxFormattedLabelPortFailure");
    dxFormattedLabelPortFailure->setWordWrap(true);
    testLayout->addWidget(dxFormattedLabelPortFailure);
    auto* explanation = new QLabel(
        tr("Use the Closed/Opened toggle switch to manually open and close a device connection to test whether "
           "data are being received.<br><br>When the switch is in the Opened position, data received from the "
           "device are displayed in the Scale data control.<br><br><b><i>During normal weighing operations, device "
           "connections are opened and closed automatically as required.</i></b>"),
        test);
    explanation->setWordWrap(true);
    explanation->setTextFormat(Qt::RichText);
    testLayout->addWidget(explanation);
    testLayout->addStretch(1);
    top->addWidget(test, 1);

    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(new QLabel(tr("My IP Address:"), tab));
    cxLabelMyIPAddress = Named(new QLabel(tab), "cxLabelMyIPAddress");
    cxLabelMyIPAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addressRow->addWidget(cxLabelMyIPAddress);
    cxButton3 = MakeMenuImageButton(tab, "cxButton3", tr("Copy IP address"), MainMenuImage::CopyToClipboard);
    connect(cxButton3, &QToolButton::clicked, this, [this] { cxButton3Click(); });
    addressRow->addWidget(cxButton3);
    addressRow->addStretch(1);
    outer->addLayout(addressRow);
    outer->addStretch(1);
    return tab;
}

QWidget* TFrameSettingsScale::BuildDisplayTab() {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("dxLayoutControl1GroupDisplayTab"));
    auto* outer = new QHBoxLayout(tab);
    auto* leftPart = new QWidget(tab);
    auto* leftLayout = new QVBoxLayout(leftPart);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* editors = new QWidget(leftPart);
    QFormLayout* form = MakeForm(editors);
    DataSource& display = DMScale.DataSourceScaleDisplay;
    cxDBLookupComboBoxScaleType =
        Lookup("cxDBLookupComboBoxScaleType", display, Optional(schema::scale_display::scale_type),
               DMScaleSettings.DataSourceGaugeScaleType);
    form->addRow(tr("Display type:"), cxDBLookupComboBoxScaleType);
    cxDBLookupComboBoxDisplayMode = Lookup("cxDBLookupComboBoxDisplayMode", display,
                                           schema::scale_display::display_mode, DMScaleSettings.DataSourceDisplayMode);
    form->addRow(tr("Display mode:"), cxDBLookupComboBoxDisplayMode);
    cxDBLookupComboBoxRotation =
        Lookup("cxDBLookupComboBoxRotation", display, Optional(schema::scale_display::rotation_angle),
               DMScaleSettings.DataSourceRotationAngle);
    form->addRow(tr("Rotation:"), cxDBLookupComboBoxRotation);
    cxDBComboBoxStyleName =
        Lookup("cxDBComboBoxStyleName", display, schema::scale_display::style_name, styleNamesSource_, "Description");
    form->addRow(tr("Style:"), cxDBComboBoxStyleName);
    cxDBCheckBoxBackgroundVisible = Check("cxDBCheckBoxBackgroundVisible", tr("Use Style property"), display,
                                          schema::scale_display::background_visible);
    form->addRow(QString(), cxDBCheckBoxBackgroundVisible);
    cxDBMaskEditCaptionFormat = Named(new platform::DbMaskEdit, "cxDBMaskEditCaptionFormat");
    cxDBMaskEditCaptionFormat->SetEditMask(QStringLiteral("[0]*[0]+?"));
    cxDBMaskEditCaptionFormat->SetPostMode(DbPostMode::Immediate);
    cxDBMaskEditCaptionFormat->SetDataField(schema::scale_display::caption_format);
    cxDBMaskEditCaptionFormat->SetDataSource(&display);
    connect(cxDBMaskEditCaptionFormat, &platform::DbMaskEdit::PropertiesChange, this,
            [this] { cxDBMaskEditCaptionFormatPropertiesChange(); });
    form->addRow(tr("Format:"), cxDBMaskEditCaptionFormat);
    cxMaskEditTestValue = Named(new platform::DbMaskEdit, "cxMaskEditTestValue");
    cxMaskEditTestValue->SetEditMask(QStringLiteral(R"([-+]?[0-9]*\.?[0-9]+)"));
    cxMaskEditTestValue->setText(QStringLiteral("123456"));
    connect(cxMaskEditTestValue, &platform::DbMaskEdit::PropertiesChange, this,
            [this] { cxMaskEditTestValuePropertiesChange(); });
    form->addRow(tr("Test value:"), cxMaskEditTestValue);
    cxButton1 = Named(new QPushButton(tr("Default Settings"), editors), "cxButton1");
    connect(cxButton1, &QPushButton::clicked, this, [this] { cxButton1Click(); });
    form->addRow(QString(), cxButton1);
    for (QWidget* editor : std::initializer_list<QWidget*>{cxDBLookupComboBoxScaleType, cxDBLookupComboBoxDisplayMode,
                                                           cxDBLookupComboBoxRotation})
        SetHelp(editor, kHelpGaugeKind);
    SetHelp(cxDBComboBoxStyleName, kHelpStyle);
    SetHelp(cxDBCheckBoxBackgroundVisible, kHelpUseStyle);
    SetHelp(cxDBMaskEditCaptionFormat, kHelpFormat);
    leftLayout->addWidget(editors);

    dxLayoutControl1GroupDigitalColors = new QWidget(leftPart);
    dxLayoutControl1GroupDigitalColors->setObjectName(QStringLiteral("dxLayoutControl1GroupDigitalColors"));
    auto* colourLayout = new QVBoxLayout(dxLayoutControl1GroupDigitalColors);
    colourLayout->setContentsMargins(0, 0, 0, 0);
    auto* backgroundForm = new QFormLayout;
    cxDBColorEditBackground =
        Colour("cxDBColorEditBackground", display, schema::scale_display::background_color, 0x000000);
    backgroundForm->addRow(tr("Background:"), cxDBColorEditBackground);
    colourLayout->addLayout(backgroundForm);
    dxLayoutControl1GroupSegmentColors = Named(new QGroupBox(tr("Segment Colors"), dxLayoutControl1GroupDigitalColors),
                                               "dxLayoutControl1GroupSegmentColors");
    QFormLayout* segments = MakeForm(dxLayoutControl1GroupSegmentColors);
    cxDBColorEditError = Colour("cxDBColorEditError", display, schema::scale_display::pixel_color_error, 0x0000FF);
    segments->addRow(tr("Error:"), cxDBColorEditError);
    cxDBColorEditMotion = Colour("cxDBColorEditMotion", display, schema::scale_display::pixel_color_motion, 0xFFFFFF);
    segments->addRow(tr("Motion:"), cxDBColorEditMotion);
    cxDBColorEditOff = Colour("cxDBColorEditOff", display, schema::scale_display::pixel_color_off, 13056);
    segments->addRow(tr("Off:"), cxDBColorEditOff);
    cxDBColorEditStable = Colour("cxDBColorEditStable", display, schema::scale_display::pixel_color_on, 0x00FF00);
    segments->addRow(tr("Stable:"), cxDBColorEditStable);
    colourLayout->addWidget(dxLayoutControl1GroupSegmentColors);
    for (QWidget* editor : std::initializer_list<QWidget*>{cxDBColorEditBackground, cxDBColorEditError,
                                                           cxDBColorEditMotion, cxDBColorEditOff, cxDBColorEditStable})
        SetHelp(editor, kHelpStyle);
    leftLayout->addWidget(dxLayoutControl1GroupDigitalColors);
    auto* helpRow = new QHBoxLayout;
    cxButtonHelpDisplay = Named(new QPushButton(tr("Help"), leftPart), "cxButtonHelpDisplay");
    cxButtonHelpDisplay->setIcon(MenuImages().MainMenu.Icon(MainMenuImage::Help));
    connect(cxButtonHelpDisplay, &QPushButton::clicked, this, [this] { cxButtonHelpDisplayClick(); });
    helpRow->addStretch(1);
    helpRow->addWidget(cxButtonHelpDisplay);
    leftLayout->addLayout(helpRow);
    leftLayout->addStretch(1);
    outer->addWidget(leftPart, 1);

    dxLayoutControl1GroupDisplayTabs = Named(new QTabWidget(tab), "dxLayoutControl1GroupDisplayTabs");
    auto* layoutTab = new QWidget;
    QFormLayout* layoutForm = MakeForm(layoutTab);
    DataSource& scaleLayout = DMScale.DataSourceScaleDisplayLayout;
    cxDBLookupComboBoxPositionType =
        Lookup("cxDBLookupComboBoxPositionType", scaleLayout, schema::scale_display_scale_layout::pos_type,
               DMScaleSettings.DataSourcePositionType);
    SetHelp(cxDBLookupComboBoxPositionType, kHelpGaugeKind);
    layoutForm->addRow(tr("Position type:"), cxDBLookupComboBoxPositionType);
    cxDBSpinEditLayoutFactorX =
        FactorSpin("cxDBSpinEditLayoutFactorX", scaleLayout, schema::scale_display_scale_layout::pos_factor_x);
    layoutForm->addRow(tr("Factor X:"), cxDBSpinEditLayoutFactorX);
    cxDBSpinEditLayoutFactorY =
        FactorSpin("cxDBSpinEditLayoutFactorY", scaleLayout, schema::scale_display_scale_layout::pos_factor_y);
    layoutForm->addRow(tr("Factor Y:"), cxDBSpinEditLayoutFactorY);
    cxDBSpinEditLayoutX = Spin("cxDBSpinEditLayoutX", scaleLayout, schema::scale_display_scale_layout::pos_x, 0, 0);
    cxDBSpinEditLayoutX->SetSpinButtonsVisible(false);
    layoutForm->addRow(tr("X:"), cxDBSpinEditLayoutX);
    cxDBSpinEditLayoutY = Spin("cxDBSpinEditLayoutY", scaleLayout, schema::scale_display_scale_layout::pos_y, 0, 0);
    cxDBSpinEditLayoutY->SetSpinButtonsVisible(false);
    layoutForm->addRow(tr("Y:"), cxDBSpinEditLayoutY);
    dxLayoutControl1GroupDisplayTabs->addTab(layoutTab, tr("Layout"));

    auto* captionTab = new QWidget;
    QFormLayout* captionForm = MakeForm(captionTab);
    DataSource& caption = DMScale.DataSourceScaleDisplayCaption;
    cxDBSpinEditCaptionFactorX =
        FactorSpin("cxDBSpinEditCaptionFactorX", caption, schema::scale_display_scale_caption::pos_factor_x);
    captionForm->addRow(tr("Factor X:"), cxDBSpinEditCaptionFactorX);
    cxDBSpinEditCaptionFactorY =
        FactorSpin("cxDBSpinEditCaptionFactorY", caption, schema::scale_display_scale_caption::pos_factor_y);
    captionForm->addRow(tr("Factor Y:"), cxDBSpinEditCaptionFactorY);
    cxDBColorEditCaptionFont =
        Colour("cxDBColorEditCaptionFont", caption, schema::scale_display_scale_caption::font_color, 0);
    SetHelp(cxDBColorEditCaptionFont, kHelpStyle);
    captionForm->addRow(tr("Color:"), cxDBColorEditCaptionFont);
    cxDBFontNameComboBoxCaption = Named(new platform::DbFontNameComboBox, "cxDBFontNameComboBoxCaption");
    cxDBFontNameComboBoxCaption->SetDataField(schema::scale_display_scale_caption::font_name);
    cxDBFontNameComboBoxCaption->SetDataSource(&caption);
    captionForm->addRow(tr("Font:"), cxDBFontNameComboBoxCaption);
    cxDBSpinEditCaptionFontSize =
        Spin("cxDBSpinEditCaptionFontSize", caption, schema::scale_display_scale_caption::font_size, 0, 0);
    captionForm->addRow(tr("Size:"), cxDBSpinEditCaptionFontSize);
    cxDBCheckListCaptionFontStyle = Named(new platform::DbCheckList, "cxDBCheckListCaptionFontStyle");
    cxDBCheckListCaptionFontStyle->SetEmptySelectionText(tr("None selected"));
    cxDBCheckListCaptionFontStyle->SetDataField(schema::scale_display_scale_caption::font_style);
    cxDBCheckListCaptionFontStyle->SetDataSource(&caption);
    captionForm->addRow(tr("Style:"), cxDBCheckListCaptionFontStyle);
    cxDBSpinEditCaptionRotation = Named(new platform::DbRealSpinEdit, "cxDBSpinEditCaptionRotation");
    cxDBSpinEditCaptionRotation->SetLimits(0, 360);
    cxDBSpinEditCaptionRotation->SetIncrement(1);
    cxDBSpinEditCaptionRotation->SetLargeIncrement(10);
    cxDBSpinEditCaptionRotation->setDecimals(0);
    cxDBSpinEditCaptionRotation->SetSpinOnly(true);
    cxDBSpinEditCaptionRotation->SetFastButtonsVisible(true);
    cxDBSpinEditCaptionRotation->SetDataField(schema::scale_display_scale_caption::rotation_angle);
    cxDBSpinEditCaptionRotation->SetDataSource(&caption);
    captionForm->addRow(tr("Rotation angle:"), cxDBSpinEditCaptionRotation);
    cxDBCheckBoxCaptionVisible =
        Check("cxDBCheckBoxCaptionVisible", tr("Visible"), caption, schema::scale_display_scale_caption::visible);
    captionForm->addRow(QString(), cxDBCheckBoxCaptionVisible);
    dxLayoutControl1GroupDisplayTabs->addTab(captionTab, tr("Caption"));

    auto* animationTab = new QWidget;
    QFormLayout* animationForm = MakeForm(animationTab);
    DataSource& animation = DMScale.DataSourceScaleDisplayAnimation;
    cxDBLookupComboBoxTransitionEffect =
        Lookup("cxDBLookupComboBoxTransitionEffect", animation,
               schema::scale_display_scale_animation::transition_effect, DMScaleSettings.DataSourceTransitionEffect);
    SetHelp(cxDBLookupComboBoxTransitionEffect, kHelpGaugeKind);
    animationForm->addRow(tr("Effect:"), cxDBLookupComboBoxTransitionEffect);
    cxDBLookupComboBoxTransitionEffectMode = Lookup("cxDBLookupComboBoxTransitionEffectMode", animation,
                                                    schema::scale_display_scale_animation::transition_effect_mode,
                                                    DMScaleSettings.DataSourceTransitionEffectMode);
    SetHelp(cxDBLookupComboBoxTransitionEffectMode, kHelpGaugeKind);
    animationForm->addRow(tr("Mode:"), cxDBLookupComboBoxTransitionEffectMode);
    cxDBSpinEditAnimationInterval =
        Spin("cxDBSpinEditAnimationInterval", animation, schema::scale_display_scale_animation::interval, 0, 5000, 100);
    SetHelp(cxDBSpinEditAnimationInterval, kHelpPort);
    animationForm->addRow(tr("Interval:"), cxDBSpinEditAnimationInterval);
    cxDBCheckBoxAnimationEnabled =
        Check("cxDBCheckBoxAnimationEnabled", tr("Enabled"), animation, schema::scale_display_scale_animation::enabled);
    animationForm->addRow(QString(), cxDBCheckBoxAnimationEnabled);
    dxLayoutControl1GroupDisplayTabs->addTab(animationTab, tr("Animation"));
    outer->addWidget(dxLayoutControl1GroupDisplayTabs, 1);
    return tab;
}

QWidget* TFrameSettingsScale::BuildDataPacketTab() {
    auto* tab = new QWidget;
    auto* outer = new QHBoxLayout(tab);
    auto* editors = new QWidget(tab);
    auto* editorsLayout = new QVBoxLayout(editors);
    editorsLayout->setContentsMargins(0, 0, 0, 0);
    auto* formWidget = new QWidget(editors);
    QFormLayout* form = MakeForm(formWidget);
    DataSource& packet = DMScale.DataSourceScaleDataPacket;
    auto packetString = [&](const char* objectName, const char* field) {
        auto* combo = Named(new platform::DbComboEdit, objectName);
        combo->SetItems(PacketStringSuggestions());
        combo->SetDataField(QLatin1String(field));
        combo->SetDataSource(&packet);
        SetHelp(combo, kHelpPacket);
        return combo;
    };
    cxDBComboBoxStartString = packetString("cxDBComboBoxStartString", schema::scale_data_packet::start_string);
    form->addRow(tr("Start:"), cxDBComboBoxStartString);
    cxDBComboBoxEndString = packetString("cxDBComboBoxEndString", schema::scale_data_packet::end_string);
    form->addRow(tr("End:"), cxDBComboBoxEndString);
    cxDBSpinEditPacketLength = Spin("cxDBSpinEditPacketLength", packet, schema::scale_data_packet::length, 0, 64);
    SetHelp(cxDBSpinEditPacketLength, kHelpPacket);
    form->addRow(tr("Packet length:"), cxDBSpinEditPacketLength);
    editorsLayout->addWidget(formWidget);
    auto* optional = Named(new QGroupBox(tr("Optional"), editors), "dxLayoutControl1GroupOptional");
    auto* optionalLayout = new QVBoxLayout(optional);
    auto* optionalText = new QLabel(tr("The Start and End position settings extract data from a specific location "
                                       "within a Data Packet. Values that are less than or equal to 1 will be "
                                       "ignored."),
                                    optional);
    optionalText->setWordWrap(true);
    optionalLayout->addWidget(optionalText);
    auto* positions = new QFormLayout;
    cxDBSpinEditStartPosition =
        Spin("cxDBSpinEditStartPosition", packet, schema::scale_data_packet::start_condition, 1, 256);
    positions->addRow(tr("Start position:"), cxDBSpinEditStartPosition);
    cxDBSpinEditEndPosition = Spin("cxDBSpinEditEndPosition", packet, schema::scale_data_packet::end_condition, 1, 256);
    positions->addRow(tr("End position:"), cxDBSpinEditEndPosition);
    optionalLayout->addLayout(positions);
    editorsLayout->addWidget(optional);
    editorsLayout->addStretch(1);
    outer->addWidget(editors, 1);

    auto* help = Named(new QLabel(tab), "dxFormattedLabelDataPacketHelp");
    help->setWordWrap(true);
    help->setTextFormat(Qt::RichText);
    help->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    help->setText(
        MarkupToHtml(
            tr("A data packet begins with the [B]Start[/B] string and ends with the [B]End[/B] string.\n\n"
               "Example: ^B   12320KG ^M^J is a packet that starts with STX (^B) and ends with CR LF (^M^J).\n\n"
               "For a serial device a packet can instead be exactly [B]Packet length[/B] characters long.\n\n"
               "When debugging, set Packet length to 1 and uncheck \"Show control characters\" so that each "
               "received character shows up in the Scale data control."))
            .replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    outer->addWidget(help, 1);
    return tab;
}

QWidget* TFrameSettingsScale::BuildStatusConditionsTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    cxGridStatusConditions = Named(new platform::DbTableGrid(tab), "cxGridStatusConditions");
    SetHelp(cxGridStatusConditions, kHelpConditions);
    cxGridStatusConditions->SetDataSource(&DMScale.DataSourceScaleCondition);
    platform::DbGridColumn name{tr("Name"), QStringLiteral("name")};
    name.visible = false;
    name.readOnly = true;
    name.sortAscending = true;
    cxGridStatusConditions->AddColumn(name);
    platform::DbGridColumn description{tr("Description"), QStringLiteral("description"),
                                       platform::DbColumnKind::ComboBox};
    description.items = {"Gross",   "Motion",  "Negative", "Units",  "CmdGrossNet",
                         "CmdRead", "CmdTare", "CmdUnits", "CmdZero"};
    description.dropDownRows = 9;
    cxGridStatusConditions->AddColumn(description);
    cxGridStatusConditions->AddColumn({tr("Message"), QStringLiteral("msg")});
    cxGridStatusConditions->AddColumn({tr("String"), QStringLiteral("condition_str")});
    platform::DbGridColumn position{tr("Position"), QStringLiteral("pos")};
    position.visible = false;
    cxGridStatusConditions->AddColumn(position);
    cxGridStatusConditions->AddColumn({tr("Enabled"), QStringLiteral("enabled"), platform::DbColumnKind::Check});
    platform::DbGridColumn severity{tr("Type"), QStringLiteral("severity"), platform::DbColumnKind::Lookup};
    severity.listSource = &DMScaleSettings.DataSourceScaleConditionSeverity;
    cxGridStatusConditions->AddColumn(severity);
    using namespace platform::NavigatorButton;
    platform::DbNavigator* navigator = cxGridStatusConditions->Navigator();
    navigator->setObjectName(QStringLiteral("cxGridStatusConditionsDBTableView1Navigator"));
    for (int hidden : {PriorPage, NextPage, Edit, SaveBookmark, GotoBookmark, Filter})
        navigator->SetButtonVisible(hidden, false);
    navigator->AddCustomButton(MenuImages().MainMenu.Icon(MainMenuImage::Help), tr("Help"));
    navigator->OnButtonClick = [this](platform::DbNavigator&, int index, bool& handled) {
        cxGridStatusConditionsDBTableView1NavigatorButtonsButtonClick(index, handled);
    };
    cxGridStatusConditions->OnKeyDown = [](platform::DbTableGrid&, QKeyEvent& event, bool& handled) {
        if (event.key() == Qt::Key_Insert || event.key() == Qt::Key_Delete) handled = true;
    };
    cxGridStatusConditions->OnEditKeyDown = [](platform::DbTableGrid&, QKeyEvent& event, bool& handled) {
        if (event.key() == Qt::Key_Insert) handled = true;
    };
    layout->addWidget(cxGridStatusConditions);
    return tab;
}

QWidget* TFrameSettingsScale::BuildServerTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* http = Named(new QGroupBox(tr("HTTP Server"), tab), "dxLayoutControl1GroupHTTPServer");
    QFormLayout* httpForm = MakeForm(http);
    DataSource& server = DMScale.DataSourceScaleServer;
    cxDBTextEditServerPort = Text("cxDBTextEditServerPort", server, schema::scale_server::port, DbPostMode::Immediate);
    httpForm->addRow(tr("Port:"), cxDBTextEditServerPort);
    cxDBSpinEditUpdateInterval =
        Spin("cxDBSpinEditUpdateInterval", server, Optional(schema::scale_server::update_interval), 0, 60000, 1000);
    SetHelp(cxDBSpinEditUpdateInterval, kHelpPort);
    httpForm->addRow(tr("Update interval:"), cxDBSpinEditUpdateInterval);
    auto* linkRow = new QHBoxLayout;
    dxFormattedLabel1 = Named(new platform::FormattedLabel(http), "dxFormattedLabel1");
    // The weight page opens in the desktop's browser; only our own http link is ever offered.
    connect(dxFormattedLabel1, &platform::FormattedLabel::HyperlinkClick, this, [](const QString& url) {
        if (url.startsWith(QLatin1String("http://"))) platform::StartDetached(QStringLiteral("xdg-open"), {url});
    });
    linkRow->addWidget(dxFormattedLabel1, 1);
    cxButton2 = MakeMenuImageButton(http, "cxButton2", tr("Copy IP address"), MainMenuImage::CopyToClipboard);
    connect(cxButton2, &QToolButton::clicked, this, [this] { cxButton2Click(); });
    linkRow->addWidget(cxButton2);
    httpForm->addRow(tr("Link:"), linkRow);
    layout->addWidget(http);

    auto* udp = Named(new QGroupBox(tr("UDP Client"), tab), "dxLayoutControl1GroupUDPClient");
    QFormLayout* udpForm = MakeForm(udp);
    DataSource& client = DMScale.DataSourceScaleUDPClient;
    cxDBTextEditUDPHost =
        Text("cxDBTextEditUDPHost", client, schema::scale_udp_client::ip_address, DbPostMode::Immediate);
    udpForm->addRow(tr("Host:"), cxDBTextEditUDPHost);
    cxDBTextEditUDPPort = Text("cxDBTextEditUDPPort", client, schema::scale_udp_client::port, DbPostMode::Immediate);
    udpForm->addRow(tr("Port:"), cxDBTextEditUDPPort);
    cxDBCheckBoxUDPEnabled =
        Check("cxDBCheckBoxUDPEnabled", tr("UDP Client enabled"), client, schema::scale_udp_client::enabled);
    udpForm->addRow(QString(), cxDBCheckBoxUDPEnabled);
    layout->addWidget(udp);
    layout->addStretch(1);
    return tab;
}

QWidget* TFrameSettingsScale::BuildRemoteDisplayTab() {
    auto* tab = new QWidget;
    auto* outer = new QVBoxLayout(tab);
    namespace remote = schema::scale_remote_display_port;
    const PortFormSpec spec{
        "Remote",
        remote::device_layer,
        remote::port_name,
        remote::ip_address,
        remote::tcp_port,
        remote::baud_rate,
        remote::data_bits,
        remote::parity,
        remote::stop_bits,
        remote::time_out,
        remote::delay_after_port_close,
        false,
        {tr("Device type:"), tr("Name:"), tr("IP Address:"), tr("Port:"), tr("Baud rate:"), tr("Data bits:"),
         tr("Parity:"), tr("Stop bits:"), tr("Time out:"), tr("Delay after port close:")},
        5000,
        true};
    auto* editors = new TScalePortForm(spec, DMScale.DataSourceScaleRemoteDisplayPort, DMScaleSettings, tab);
    cxDBLookupComboBoxRemoteDeviceLayer = editors->DeviceLayer;
    cxDBLookupComboBoxRemotePortName = editors->PortName;
    cxDBTextEditRemoteIPAddress = editors->IPAddress;
    cxDBTextEditRemoteTCPPort = editors->TCPPort;
    cxDBLookupComboBoxRemoteBaudRate = editors->BaudRate;
    cxDBLookupComboBoxRemoteDataBits = editors->DataBits;
    cxDBLookupComboBoxRemoteParity = editors->Parity;
    cxDBLookupComboBoxRemoteStopBits = editors->StopBits;
    cxDBSpinEditRemoteTimeOut = editors->TimeOut;
    cxDBSpinEditRemoteDelayAfterPortClose = editors->DelayAfterPortClose;
    cxDBCheckBoxSendRawString = Check("cxDBCheckBoxSendRawString", tr("Send raw scale data"),
                                      DMScale.DataSourceScaleRemoteDisplayPort, remote::send_raw_string);
    editors->AddRow(QString(), cxDBCheckBoxSendRawString);
    for (QWidget* editor : editors->Editors()) SetHelp(editor, kHelpPort);
    SetRowShown(cxDBSpinEditRemoteTimeOut, false);
    outer->addWidget(editors);
    outer->addStretch(1);
    return tab;
}

void TFrameSettingsScale::SetUpTestConnection() {
    Log->ResetOptions();
    TestScale->ShowControlChars = true;
    ShowTestValueOnDigitalPreview();
}

// --- Form helpers ---

namespace {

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

void TFrameSettingsScale::SetRowShown(QWidget* editor, bool shown) {
    QWidget* field = nullptr;
    if (QFormLayout* form = FormOf(editor, &field))
        form->setRowVisible(field, shown);
    else
        editor->setVisible(shown);
}

bool TFrameSettingsScale::RowShown(QWidget* editor) const {
    QWidget* field = nullptr;
    if (FormOf(editor, &field)) return !field->isHidden() && !editor->isHidden();
    return !editor->isHidden();
}

void TFrameSettingsScale::SetLinkMarkup(const QString& markup) {
    dxFormattedLabel1->SetCaption(markup);
}

QString TFrameSettingsScale::LinkMarkup() const {
    return dxFormattedLabel1->Caption();
}

platform::GaugeCustomScale* TFrameSettingsScale::PreviewScale() const {
    return dxGaugeControl1->ScaleCount() > 0 ? dxGaugeControl1->Scale(0) : nullptr;
}

void TFrameSettingsScale::EnablePropertiesTabs() {
    const platform::Query& general = DMScaleSettings.QueryScaleGeneral;
    dxLayoutControl1GroupProperties->setEnabled(general.Active() && general.RecordCount() > 0);
}

void TFrameSettingsScale::EnableConnectionEditors(bool enabled) {
    for (QWidget* editor : std::initializer_list<QWidget*>{
             cxDBLookupComboBoxDeviceLayer, cxDBLookupComboBoxPortName, cxDBTextEditIPAddress, cxDBTextEditTCPPort,
             cxDBTextEditServerPort, cxDBSpinEditUpdateInterval, cxDBLookupComboBoxRemoteDeviceLayer,
             cxDBLookupComboBoxRemotePortName, cxDBTextEditRemoteIPAddress, cxDBTextEditRemoteTCPPort,
             cxMaskEditTestValue, dxLayoutControl1GroupProperties->widget(1)})
        editor->setEnabled(enabled);
}

int TFrameSettingsScale::GaugeType() const {
    const platform::Field* type = DMScaleSettings.QueryScaleDisplay.FindField(schema::scale_display::scale_type);
    return type ? type->AsInteger() : kDigitalGauge;
}

void TFrameSettingsScale::SyncTestScale() {
    TDMScaleSettings& settings = *TestScale->GetScaleSettings();
    const QString name = DMScaleSettings.GetScaleName();
    platform::Query* queries[] = {
        &settings.QueryScaleGeneral,        &settings.QueryScaleDisplay,           &settings.QueryScalePort,
        &settings.QueryScaleDataPacket,     &settings.QueryScaleCondition,         &settings.QueryScaleServer,
        &settings.QueryScaleUDPClient,      &settings.QueryScaleRemoteDisplayPort, &settings.QueryScaleDisplayAnimation,
        &settings.QueryScaleDisplayCaption, &settings.QueryScaleDisplayLayout};
    // The test module never edits: dropping anything left over only re-reads what the database holds.
    settings.CancelPendingChanges();
    for (platform::Query* query : queries) {
        if (!query->Active()) continue;
        try {
            query->Refresh();
        } catch (const platform::Exception& error) {
            qWarning("Test scale settings not re-read: %s", qPrintable(error.Message()));
        }
    }
    if (settings.QueryScaleGeneral.Active()) settings.QueryScaleGeneral.Locate(schema::scale_general::name, name);
}

// --- Navigator and grids ---

void TFrameSettingsScale::cxDBNavigator1ButtonsButtonClick(int buttonIndex, bool& handled) {
    using namespace platform::NavigatorButton;
    switch (buttonIndex) {
        case Insert:
            DMScale.ScaleNew->Execute();
            EnablePropertiesTabs();
            RebuildPreview(GaugeType(), false);
            handled = true;
            break;
        case Delete:
            DMScale.ScaleDelete->Execute();
            EnablePropertiesTabs();
            handled = true;
            break;
        case Post:
            DMScale.ScaleSave->Execute();
            handled = true;
            break;
        case Refresh:
            DMScale.ScaleUndo->Execute();
            handled = true;
            break;
        case FirstCustom:
            ShowHelpContext(kHelpScaleList);
            handled = true;
            break;
        default:
            break;
    }
}

void TFrameSettingsScale::cxGridStatusConditionsDBTableView1NavigatorButtonsButtonClick(int buttonIndex,
                                                                                        bool& handled) {
    if (buttonIndex == platform::NavigatorButton::FirstCustom) {
        ShowHelpContext(kHelpConditionsNavigator);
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
    ShowHelpContext(kHelpPort);
}

void TFrameSettingsScale::cxButtonHelpDisplayClick() {
    ShowHelpContext(kHelpDisplay);
}

// --- Visibility ---

void TFrameSettingsScale::DataSourceScalePortDataChange(DataSource& sender, Field* field) {
    if (!SettingsApply(sender.State())) return;
    if (field ? !IsField(field, schema::scale_port::device_layer) : sender.State() == DataSetState::Edit) return;
    platform::DataSet& port = *sender.GetDataSet();
    const Field* layerField = port.FindField(schema::scale_port::device_layer);
    if (!layerField) {
        SetRowShown(cxDBLookupComboBoxDeviceLayer, false);
        SetRowShown(cxDBTextEditIPAddress, false);
        SetRowShown(cxDBTextEditTCPPort, false);
        for (QWidget* editor : std::initializer_list<QWidget*>{
                 cxDBLookupComboBoxPortName, cxDBLookupComboBoxBaudRate, cxDBLookupComboBoxDataBits,
                 cxDBLookupComboBoxStopBits, cxDBLookupComboBoxParity, cxDBSpinEditDelayAfterPortClose})
            SetRowShown(editor, true);
        return;
    }
    const int layer = layerField->AsInteger();
    SetRowShown(cxDBLookupComboBoxPortName, layer == schema::DeviceLayer::Serial);
    SetRowShown(cxDBTextEditIPAddress, layer == schema::DeviceLayer::Tcp);
    SetRowShown(cxDBTextEditTCPPort, layer != schema::DeviceLayer::Serial);
    for (QWidget* editor : std::initializer_list<QWidget*>{cxDBLookupComboBoxBaudRate, cxDBLookupComboBoxDataBits,
                                                           cxDBLookupComboBoxStopBits, cxDBLookupComboBoxParity,
                                                           cxDBSpinEditDelayAfterPortClose})
        SetRowShown(editor, layer == schema::DeviceLayer::Serial);
}

void TFrameSettingsScale::DataSourceScaleRemoteDisplayPortDataChange(DataSource& sender, Field* field) {
    if (!SettingsApply(sender.State())) return;
    if (field ? !IsField(field, schema::scale_remote_display_port::device_layer) : sender.State() == DataSetState::Edit)
        return;
    const Field* layerField = sender.GetDataSet()->FindField(schema::scale_remote_display_port::device_layer);
    const int layer = layerField ? layerField->AsInteger() : schema::DeviceLayer::Serial;
    const bool serial = layer == schema::DeviceLayer::Serial;
    SetRowShown(cxDBLookupComboBoxRemotePortName, serial);
    SetRowShown(cxDBTextEditRemoteIPAddress, !serial);
    SetRowShown(cxDBTextEditRemoteTCPPort, !serial);
    for (QWidget* editor : std::initializer_list<QWidget*>{
             cxDBLookupComboBoxRemoteBaudRate, cxDBLookupComboBoxRemoteDataBits, cxDBLookupComboBoxRemoteParity,
             cxDBLookupComboBoxRemoteStopBits, cxDBSpinEditRemoteDelayAfterPortClose})
        SetRowShown(editor, serial);
}

void TFrameSettingsScale::DataSourceScaleDisplayDataChange(DataSource& sender, Field* field) {
    if (!SettingsApply(sender.State())) return;
    platform::DataSet& display = *sender.GetDataSet();
    const bool hasType = display.FindField(schema::scale_display::scale_type) != nullptr;
    const bool hasRotation = display.FindField(schema::scale_display::rotation_angle) != nullptr;
    auto applyType = [&](int type) {
        FillStyleNames(type);
        SetRowShown(cxDBLookupComboBoxDisplayMode, type == kDigitalGauge);
        const Field* background = display.FindField(schema::scale_display::background_visible);
        dxLayoutControl1GroupDigitalColors->setVisible(type == kDigitalGauge && background &&
                                                       background->AsInteger() == 0);
        dxLayoutControl1GroupDisplayTabs->setTabVisible(1, type != kDigitalGauge);
        dxLayoutControl1GroupDisplayTabs->setTabVisible(2, type != kDigitalGauge);
        if (hasRotation) SetRowShown(cxDBLookupComboBoxRotation, type == kLinearGauge);
    };
    if (!field) {
        if (sender.State() == DataSetState::Edit) return;
        const int type = GaugeType();
        applyType(type);
        RebuildPreview(type, false);
        return;
    }
    if (IsField(field, schema::scale_display::background_visible)) {
        dxLayoutControl1GroupDigitalColors->setVisible(field->AsInteger() == 0 &&
                                                       (!hasType || GaugeType() == kDigitalGauge));
        return;
    }
    if (IsField(field, schema::scale_display::scale_type)) {
        const int type = field->AsInteger();
        applyType(type);
        Field* style = display.FindField(schema::scale_display::style_name);
        if (style && !styleNames_.IsEmpty() && !styleNames_.Locate(QStringLiteral("Description"), style->AsString())) {
            styleNames_.First();
            style->SetAsString(styleNames_.FieldByName(QStringLiteral("Description")).AsString());
        }
        RebuildPreview(type, true);
        return;
    }
    if (IsField(field, schema::scale_display::background_color)) {
        dxGaugeControl1->update();
        return;
    }
    if (IsField(field, schema::scale_display::rotation_angle)) {
        if (auto* linear = dynamic_cast<platform::GaugeLinearScale*>(PreviewScale()))
            linear->SetRotation(field->AsInteger());
    }
}

void TFrameSettingsScale::DataSourceScaleDisplayLayoutDataChange(DataSource& sender, Field* field) {
    if (!SettingsApply(sender.State())) return;
    if (!field && sender.State() == DataSetState::Edit) return;
    platform::DataSet& row = *sender.GetDataSet();
    platform::GaugeCustomScale* scale = PreviewScale();
    platform::GaugeRectangularLayout* layout =
        scale && scale->Kind() != platform::GaugeScaleKind::Digital ? GetRectangularLayout(*scale) : nullptr;
    bool factor;
    if (layout) {
        auto value = [&](const char* name) -> const Field* {
            const Field* column = row.FindField(QLatin1String(name));
            return column && (!field || column == field) ? column : nullptr;
        };
        if (const Field* f = value(schema::scale_display_scale_layout::pos_factor_x))
            layout->CenterPositionFactor.setX(f->AsFloat());
        if (const Field* f = value(schema::scale_display_scale_layout::pos_factor_y))
            layout->CenterPositionFactor.setY(f->AsFloat());
        if (const Field* f = value(schema::scale_display_scale_layout::pos_type))
            layout->PositionType = f->AsInteger() == 0 ? platform::GaugeLayoutPositionType::Factor
                                                       : platform::GaugeLayoutPositionType::Pixels;
        if (const Field* f = value(schema::scale_display_scale_layout::pos_x))
            layout->CenterPosition.setX(f->AsInteger());
        if (const Field* f = value(schema::scale_display_scale_layout::pos_y))
            layout->CenterPosition.setY(f->AsInteger());
        if (auto* linear = dynamic_cast<platform::GaugeLinearScale*>(scale)) linear->NotifyLayoutChanged();
        factor = layout->PositionType == platform::GaugeLayoutPositionType::Factor;
    } else {
        // A preview without a rectangular layout still lets the editors follow the stored position type.
        if (field && !IsField(field, schema::scale_display_scale_layout::pos_type)) return;
        const Field* type = row.FindField(schema::scale_display_scale_layout::pos_type);
        factor = !type || type->AsInteger() == 0;
    }
    SetRowShown(cxDBSpinEditLayoutFactorX, factor);
    SetRowShown(cxDBSpinEditLayoutFactorY, factor);
    SetRowShown(cxDBSpinEditLayoutX, !factor);
    SetRowShown(cxDBSpinEditLayoutY, !factor);
}

void TFrameSettingsScale::DataSourceScaleDisplayCaptionDataChange(DataSource& sender, Field* field) {
    if (!SettingsApply(sender.State())) return;
    if (!field && sender.State() == DataSetState::Edit) return;
    platform::GaugeCustomScale* scale = PreviewScale();
    platform::GaugeCaptionCollection* captions = scale ? GetScaleCaptions(*scale) : nullptr;
    if (!captions || captions->Count() == 0) return;
    platform::GaugeCaption& caption = *captions->Item(0);
    platform::DataSet& row = *sender.GetDataSet();
    auto value = [&](const char* name) -> const Field* {
        const Field* column = row.FindField(QLatin1String(name));
        return column && (!field || column == field) ? column : nullptr;
    };
    if (const Field* f = value(schema::scale_display_scale_caption::pos_factor_x))
        caption.SetCenterPositionFactorX(f->AsFloat());
    if (const Field* f = value(schema::scale_display_scale_caption::pos_factor_y))
        caption.SetCenterPositionFactorY(f->AsFloat());
    if (const Field* f = value(schema::scale_display_scale_caption::font_color))
        caption.SetFontColor(static_cast<platform::WindowsColor>(f->AsInteger()));
    QFont font = caption.Font();
    if (const Field* f = value(schema::scale_display_scale_caption::font_name); f && !f->AsString().isEmpty())
        font.setFamily(f->AsString());
    if (const Field* f = value(schema::scale_display_scale_caption::font_size); f && f->AsInteger() > 0)
        font.setPointSize(f->AsInteger());
    caption.SetFont(font);
    if (const Field* f = value(schema::scale_display_scale_caption::rotation_angle))
        caption.SetRotationAngle(f->AsFloat());
    if (const Field* f = value(schema::scale_display_scale_caption::visible)) caption.SetVisible(f->AsInteger() != 0);
}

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

void TFrameSettingsScale::RebuildPreview(int gaugeType, bool typeChanged) {
    if (typeChanged) dxGaugeControl1->BeginUpdate();
    // The test module lets go of the old scale before the control deletes it.
    TestScale->SetGaugeScale(nullptr);
    previewView_.reset();
    SyncTestScale();
    dxGaugeControl1->Clear();
    platform::GaugeCustomScale* scale = AddGaugeScale(
        static_cast<quint8>(gaugeType >= 0 && gaugeType <= 255 ? gaugeType : kDigitalGauge), *dxGaugeControl1);
    // Every rebuild of a linear scale takes the stored rotation, not only a type change: a posted edit re-reads
    // the row and rebuilds the preview as a whole.
    if (RowShown(cxDBLookupComboBoxRotation)) {
        const Field* rotation = DMScaleSettings.QueryScaleDisplay.FindField(schema::scale_display::rotation_angle);
        if (auto* linear = dynamic_cast<platform::GaugeLinearScale*>(scale); linear && rotation)
            linear->SetRotation(rotation->AsInteger());
    }
    if (auto* digital = dynamic_cast<platform::GaugeDigitalScale*>(scale)) {
        previewView_ = std::make_unique<GaugeDigitalScaleView>(*digital);
    } else if (auto* quantitative = dynamic_cast<platform::GaugeQuantitativeScale*>(scale)) {
        AddGaugeScaleCaption(*quantitative);
        previewView_ = std::make_unique<GaugeQuantitativeScaleView>(*quantitative);
    }
    DataSourceScaleDisplayCaptionDataChange(DataSourceScaleDisplayCaption, nullptr);
    DataSourceScaleDisplayLayoutDataChange(DataSourceScaleDisplayLayout, nullptr);
    TestScale->SetGaugeScale(previewView_.get());
    TestScale->LogControl = cxMemo1;
    TestScale->SetNotConnectedText(cxMaskEditTestValue->text());
    TestScale->PortDisconnect->Execute();
    if (typeChanged) dxGaugeControl1->EndUpdate();
}

void TFrameSettingsScale::ShowTestValueOnDigitalPreview() {
    if (auto* digital = dynamic_cast<platform::GaugeDigitalScale*>(PreviewScale()))
        digital->SetValue(cxMaskEditTestValue->text());
}

void TFrameSettingsScale::DataSourceScaleGeneralStateChange(DataSource& sender) {
    (void)sender;
    EnablePropertiesTabs();
}

// --- Test connection ---

void TFrameSettingsScale::dxToggleSwitch1PropertiesChange() {
    const bool on = dxToggleSwitchPortOpenClose->isChecked();
    if (on)
        PortConnect->Execute();
    else
        PortDisconnect->Execute();
    const bool connected = TestScale->IsConnected();
    {
        const QSignalBlocker blocker(dxToggleSwitchPortOpenClose);
        dxToggleSwitchPortOpenClose->setChecked(connected);
    }
    dxToggleSwitchPortOpenClose->setText(connected ? tr("Opened") : tr("Closed"));
    // A failed connect turns the switch back off, which takes the disconnect path.
    if (on && !connected) PortDisconnect->Execute();
}

void TFrameSettingsScale::PortConnectExecute() {
    SyncTestScale();
    alertMark_.clear();
    const platform::AlertWindowManager& alerts = TestScale->dxAlertWindowManager1;
    for (int i = 0; i < alerts.Count(); ++i) alertMark_.emplace_back(alerts.Items(i), alerts.Items(i)->MessageCount());
    attemptFailed_ = false;
    TestScale->PortConnect->Execute();
    NoteTestConnectionFailures();
    // Posted after the alerts the module queued while connecting, so it runs once they are shown.
    QMetaObject::invokeMethod(
        this, [this] { FollowTestConnection(); }, Qt::QueuedConnection);
    const bool connected = TestScale->IsConnected();
    if (connected && TestScale->GetScaleSettings()->GetServerPort() != 0) {
        const QString address = TestScale->GetServerAddress();
        SetLinkMarkup(QStringLiteral("[URL=http://%1]%1[/URL]").arg(address));
    }
    EnableConnectionEditors(!connected);
}

bool TFrameSettingsScale::NoteTestConnectionFailures() {
    const platform::AlertWindowManager& alerts = TestScale->dxAlertWindowManager1;
    QString failure;
    for (int i = 0; i < alerts.Count(); ++i) {
        platform::AlertWindow* window = alerts.Items(i);
        auto mark =
            std::find_if(alertMark_.begin(), alertMark_.end(), [&](const auto& m) { return m.first == window; });
        if (mark == alertMark_.end()) mark = alertMark_.insert(alertMark_.end(), {window, 0});
        for (int m = mark->second; m < window->MessageCount(); ++m)
            if (window->Messages()[static_cast<size_t>(m)].ImageIndex == MainMenuImage::PortFailure)
                failure = window->Messages()[static_cast<size_t>(m)].Text;
        mark->second = window->MessageCount();
    }
    if (failure.isEmpty()) return false;
    attemptFailed_ = true;
    failureByLink_.insert(TestScale->ApdWinsockPort1.LinkName(), failure);
    dxFormattedLabelPortFailure->SetCaption(failure);
    return true;
}

void TFrameSettingsScale::FollowTestConnection() {
    if (NoteTestConnectionFailures() || attemptFailed_) return;
    const platform::CommPort& port = TestScale->ApdWinsockPort1;
    if (!TestScale->IsConnected()) {
        const auto known = failureByLink_.constFind(port.LinkName());
        if (known != failureByLink_.constEnd()) dxFormattedLabelPortFailure->SetCaption(*known);
        return;
    }
    // A TCP client has succeeded only once its connection is made.
    const bool awaitsPeer = port.GetDeviceLayer() == platform::DeviceLayer::Winsock &&
                            port.GetWsMode() == platform::WsMode::Client && !port.IsConnected();
    if (!awaitsPeer) dxFormattedLabelPortFailure->SetCaption(QString());
}

void TFrameSettingsScale::PortDisconnectExecute() {
    TestScale->PortDisconnect->Execute();
    ShowTestValueOnDigitalPreview();
    SetLinkMarkup(TestScale->GetServerAddress());
    EnableConnectionEditors(!TestScale->IsConnected());
}

void TFrameSettingsScale::cxGridScalesDBCardView1FocusedRecordChanged() {
    if (dxToggleSwitchPortOpenClose->isChecked() || TestScale->IsConnected()) {
        dxToggleSwitchPortOpenClose->setChecked(false);
        if (TestScale->IsConnected()) dxToggleSwitch1PropertiesChange();
    }
}

void TFrameSettingsScale::cxMaskEditTestValuePropertiesChange() {
    if (dxToggleSwitchPortOpenClose->isChecked()) return;
    ShowTestValueOnDigitalPreview();
    TestScale->SetNotConnectedText(cxMaskEditTestValue->text());
    TestScale->PortDisconnect->Execute();
}

void TFrameSettingsScale::cxDBMaskEditCaptionFormatPropertiesChange() {
    if (auto* digital = dynamic_cast<platform::GaugeDigitalScale*>(PreviewScale()))
        digital->SetDigitCount(static_cast<int>(cxDBMaskEditCaptionFormat->text().size()));
}

// --- Raw-data log ---

void TFrameSettingsScale::cxCheckBox1PropertiesChange() {
    TestScale->ShowControlChars = cxCheckBox1->isChecked();
}

void TFrameSettingsScale::ActionSaveAsExecute() {
    Log->SaveAs();
}

void TFrameSettingsScale::ActionPrintExecute() {
    Log->ShowPrintPreview();
}

void TFrameSettingsScale::cxButton3Click() {
    QGuiApplication::clipboard()->setText(cxLabelMyIPAddress->text());
}

void TFrameSettingsScale::cxButton2Click() {
    QGuiApplication::clipboard()->setText(TestScale->GetServerAddress());
}

// --- Window ---

void TFrameSettingsScale::showEvent(QShowEvent* event) {
    if (previewView_) TestScale->SetGaugeScale(previewView_.get());
    TestScale->LogControl = cxMemo1;
    QFrame::showEvent(event);
}

void TFrameSettingsScale::hideEvent(QHideEvent* event) {
    // Leaving the page frees the device, the UDP port and the HTTP port for the weighing screen.
    if (dxToggleSwitchPortOpenClose->isChecked() || TestScale->IsConnected()) {
        const QSignalBlocker blocker(dxToggleSwitchPortOpenClose);
        dxToggleSwitchPortOpenClose->setChecked(false);
        PortDisconnect->Execute();
        dxToggleSwitchPortOpenClose->setText(tr("Closed"));
    }
    TestScale->SetGaugeScale(nullptr);
    TestScale->LogControl = nullptr;
    QFrame::hideEvent(event);
}

void TFrameSettingsScale::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused || !isAncestorOf(focused)) focused = focusWidget();
        const int context = HelpContextOf(focused ? focused : this);
        ShowHelpContext(context ? context : kHelpPage);
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace kestrelon
