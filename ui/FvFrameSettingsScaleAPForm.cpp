// The form of the scale settings page: the scale list, the properties tabs and the log, built in the order of
// their components.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/widgets/DbCardView.h"
#include "platform/widgets/DbEditors.h"
#include "platform/widgets/DbNavigator.h"
#include "platform/widgets/DbTableGrid.h"
#include "platform/widgets/FormattedLabel.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "services/MenuImageIndex.h"
#include "services/TImageLists.h"
#include "ui/FvFrameSettingsScaleAP.h"
#include "ui/FvFrameSettingsScaleAPEditors.h"

namespace kestrelon {

using namespace scale_page;

namespace {

// Minimum width given at the end of BuildForm to every combo box on the page whose minimum width
// is still 0. Boxes that already have a non-zero minimum keep it.
constexpr int kListMinimumWidth = 72;

// Escapes the text first, so any HTML characters in the translation show literally, and only then
// adds tags. That way the tags added here are never escaped. The lazy .*? keeps two bold spans on
// one line separate: "[B]Start[/B] and [B]End[/B]" becomes two <b> elements, not one spanning
// both. Line breaks are left as they are; the caller turns them into <br>.
QString MarkupToHtml(const QString& markup) {
    QString html = markup.toHtmlEscaped();
    // Built once as a static. The link target is everything up to the first ']' after "[URL=", so
    // a target cannot contain ']'. Tags match in any letter case.
    static const QRegularExpression url(R"(\[URL=([^\]]*)\](.*?)\[/URL\])", QRegularExpression::CaseInsensitiveOption);
    html.replace(url, R"(<a href="\1">\2</a>)");
    static const QRegularExpression bold(R"(\[B\](.*?)\[/B\])", QRegularExpression::CaseInsensitiveOption);
    html.replace(bold, R"(<b>\1</b>)");
    return html;
}

// The 32 suggestions of the packet start and end editors.
QStringList PacketStringSuggestions() {
    // Produces 26 caret entries, ^A to ^Z, followed by the six "#" entries. The same list is given
    // to both the start and the end editor.
    QStringList items;
    // The loop relies on 'A' to 'Z' being contiguous character codes. It stops when ++letter
    // passes 'Z'.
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

// Needs Preview, Log and both scale modules ready before it runs, because it places Preview's
// gauge and Log into the page and binds the list and navigator to DMScale. The outer splitter
// holds a left column (scale list, navigator, gauge preview) and a right column (properties tabs
// over the raw-data log).
void TFrameSettingsScale::BuildForm() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // The object name and help topic go on the splitter, which stands in for the layout control of
    // the component names.
    auto* columns = new QSplitter(Qt::Horizontal, this);
    columns->setObjectName(QStringLiteral("dxLayoutControl1"));
    SetHelp(columns, help::LayoutControl);
    layout->addWidget(columns);

    // A splitter measures its children as its sizes are set, and a tab widget polishes and lays out its first page
    // as that page comes in: both happen while those are still empty.
    auto* left = new QSplitter(Qt::Vertical, columns);
    auto* right = new QSplitter(Qt::Vertical, columns);
    // Stretch 2:5 shares extra width between the left and right splitters, which are children 0
    // and 1 in creation order. setSizes only sets the starting ratio of 360 to 900.
    columns->setStretchFactor(0, 2);
    columns->setStretchFactor(1, 5);
    columns->setSizes({360, 900});

    // Left column: the scale list and its navigator, a splitter, the preview.
    auto* listPanel = new QWidget(left);
    // Zero margins keep the list and navigator flush with the splitter's edge.
    auto* listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    cxGridScalesDBCardView1 = Named(new platform::DbCardView(listPanel), "cxGridScalesDBCardView1");
    SetHelp(cxGridScalesDBCardView1, help::ScaleList);
    // The card indent and cell hints affect only how the card view draws.
    cxGridScalesDBCardView1->SetCardIndent(7);
    cxGridScalesDBCardView1->SetCellHints(true);
    // Each row's editor is named after the view and its column, as the card view's rows are.
    auto row = [this](const QString& caption, const char* column, auto* editor) {
        // The name is the view's name with the column name appended directly, with no separator.
        editor->setObjectName(QStringLiteral("cxGridScalesDBCardView1") + QLatin1String(column));
        return cxGridScalesDBCardView1->AddRow(caption, QLatin1String(column), editor);
    };
    namespace general = schema::scale_general;
    // The name is shown but cannot be edited in the card view.
    row(tr("Name"), general::name, new platform::DbTextEdit)->SetDataReadOnly(true);
    // The Type lookup takes its choices from the settings module. With SyncListCursor on, the list
    // source's cursor follows the chosen type.
    auto* type = row(tr("Type"), general::type, new platform::DbLookupComboBox);
    type->SetListSource(&DMScaleSettings.DataSourceScaleType);
    type->SetSyncListCursor(true);
    // The preset question comes after the lookup has finished its change, so it never runs under the editor.
    connect(type, &platform::DbLookupComboBox::PropertiesChange, this,
            [this] { QTimer::singleShot(0, this, [this] { cxGridScalesDBCardView1typePropertiesChange(); }); });
    row(tr("Description"), general::description, new platform::DbTextEdit);
    row(tr("Measurement system"), general::measurement_system, new platform::DbLookupComboBox)
        ->SetListSource(&DMScaleSettings.DataSourceMeasurementSystem);
    row(tr("Increment size"), general::increment_size, new platform::DbTextEdit);
    // A category row heads the rows after it. This is why the two "Date" captions can be told
    // apart by their category.
    cxGridScalesDBCardView1->AddCategoryRow(tr("Certification"));
    row(tr("Date"), general::certification_date, new platform::DbDateEdit);
    row(tr("Certification ID"), general::certification_id, new platform::DbTextEdit);
    row(tr("Certified by"), general::certified_by, new platform::DbTextEdit);
    cxGridScalesDBCardView1->AddCategoryRow(tr("Last Inspection"));
    row(tr("Date"), general::inspection_date, new platform::DbDateEdit);
    row(tr("Inspection ID"), general::inspection_id, new platform::DbTextEdit);
    row(tr("Inspected by"), general::inspected_by, new platform::DbTextEdit);
    // The two record indices the view passes are ignored; the handler reads whatever state it
    // needs itself.
    cxGridScalesDBCardView1->OnFocusedRecordChanged = [this](platform::DbCardView&, int, int) {
        cxGridScalesDBCardView1FocusedRecordChanged();
    };
    auto swallowKeys = [](auto&, QKeyEvent& event, bool& handled) {
        if (event.key() == Qt::Key_Insert || event.key() == Qt::Key_Delete) handled = true;
    };
    auto swallowInsert = [](auto&, QKeyEvent& event, bool& handled) {
        if (event.key() == Qt::Key_Insert) handled = true;
    };
    // Two different handlers are used: the whole-view one while navigating cards, and the editor
    // one while a cell is being edited.
    cxGridScalesDBCardView1->OnKeyDown = swallowKeys;
    cxGridScalesDBCardView1->OnEditKeyDown = swallowInsert;
    listLayout->addWidget(cxGridScalesDBCardView1, 1);

    // The navigator works on the weighing module's general source, not on the page's own
    // DataSourceScaleGeneral member. So moving, inserting or deleting here acts on the same
    // records the weighing screen uses.
    cxDBNavigator1 = Named(new platform::DbNavigator(listPanel), "cxDBNavigator1");
    cxDBNavigator1->SetDataSource(&DMScale.DataSourceScaleGeneral);
    // [RecordIndex] and [RecordCount] are placeholders the navigator fills in, e.g. "Scale 2 of
    // 5".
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
    // Hides the paging, append, edit, post, cancel, bookmark and filter buttons. First, Prior,
    // Next, Last, Insert and Delete are not in the list, so they stay visible.
    for (int hidden : {PriorPage, NextPage, Append, Edit, Post, Cancel, SaveBookmark, GotoBookmark, Filter})
        cxDBNavigator1->SetButtonVisible(hidden, false);
    // The help button is added after the standard buttons. Its clicks, like every other button's,
    // reach cxDBNavigator1ButtonsButtonClick with the button's index.
    cxDBNavigator1->AddCustomButton(MenuImages().MainMenu.Icon(MainMenuImage::Help), tr("Help"));
    // handled is passed through by reference so the page's handler can stop the navigator's own
    // action for that button.
    cxDBNavigator1->OnButtonClick = [this](platform::DbNavigator&, int index, bool& handled) {
        cxDBNavigator1ButtonsButtonClick(index, handled);
    };
    listLayout->addWidget(cxDBNavigator1);

    // The group takes Preview's gauge into its layout, which reparents the gauge into the page.
    // Preview keeps its pointer to it.
    dxLayoutControl1GroupDisplay = Named(new QGroupBox(tr("Display"), left), "dxLayoutControl1GroupDisplay");
    auto* displayLayout = new QVBoxLayout(dxLayoutControl1GroupDisplay);
    displayLayout->addWidget(Preview->dxGaugeControl1);
    // The list panel (child 0) gets three parts of the extra height and the display group (child
    // 1) gets one.
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 1);

    // Right column: the properties and the raw-data log.
    dxLayoutControl1GroupProperties = Named(new QTabWidget(right), "dxLayoutControl1GroupProperties");
    // The log joins the splitter while the tabs are still empty: the splitter measures its children at
    // each addition, and measuring the filled tabs would polish every editor of the hidden page.
    dxLayoutControl1GroupScaleData = Log;
    // addWidget reparents the log into the splitter. From here on the splitter's child list owns
    // it.
    right->addWidget(Log);
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 2);
    // The Device tab is added while it is still empty and filled afterwards. The polish and layout
    // the tab widget gives its first page therefore run on nothing. The later tabs are built first
    // and then added, since they are not the first page.
    auto* deviceTab = new QWidget;
    dxLayoutControl1GroupProperties->addTab(deviceTab, tr("Device"));
    BuildDeviceTab(deviceTab);
    dxLayoutControl1GroupProperties->addTab(BuildDisplayTab(), tr("Display"));
    dxLayoutControl1GroupProperties->addTab(BuildDataPacketTab(), tr("Data Packet"));
    dxLayoutControl1GroupProperties->addTab(BuildStatusConditionsTab(), tr("Status Conditions"));
    dxLayoutControl1GroupProperties->addTab(BuildServerTab(), tr("Server"));
    dxLayoutControl1GroupProperties->addTab(BuildRemoteDisplayTab(), tr("Remote Display"));
    // The DDE tab is a bare page that has only its caption.
    dxLayoutControl1GroupProperties->addTab(new QWidget, tr("DDE"));

    // The lists give way to a narrow window, eliding their text, before the page grows past it: each would
    // otherwise be as wide as its longest entry.
    for (QComboBox* list : findChildren<QComboBox*>())
        if (list->minimumWidth() == 0) list->setMinimumWidth(kListMinimumWidth);
}

// The top row holds the port form and the test connection group at equal stretch. Below them is a
// row with the machine's IP address and a copy button.
void TFrameSettingsScale::BuildDeviceTab(QWidget* tab) {
    auto* outer = new QVBoxLayout(tab);
    auto* top = new QHBoxLayout;
    outer->addLayout(top);
    const PortFormSpec spec{
        "",
        schema::ScalePortColumns,
        {tr("Type:"), tr("Port name:"), tr("IP address:"), tr("Port number:"), tr("Baud rate:"), tr("Data bits:"),
         tr("Parity:"), tr("Stop bits:"), tr("Time out (ms):"), tr("Delay after port close (ms):")},
        600000,
        false};
    // The port form is bound to the weighing module's port source, so its edits change that
    // module's port settings directly.
    DevicePort = BuildPortForm(spec, DMScale.DataSourceScalePort, tab);
    top->addWidget(DevicePort, 1);

    auto* test = new QGroupBox(tr("Test connection"), tab);
    auto* testLayout = new QVBoxLayout(test);
    auto* toggleRow = new QHBoxLayout;
    // The open/close toggle belongs to Preview. Placing it here reparents it into this group, and
    // its test connection runs on the page's own scale module.
    toggleRow->addWidget(Preview->dxToggleSwitchPortOpenClose);
    toggleRow->addStretch(1);
    cxButtonHelpPort = Named(new QPushButton(tr("Help"), test), "cxButtonHelpPort");
    cxButtonHelpPort->setIcon(MenuImages().MainMenu.Icon(MainMenuImage::Help));
    SetHelp(cxButtonHelpPort, help::Port);
    // The lambda forwards the click to the named handler, so the handler can also be called
    // without a button.
    connect(cxButtonHelpPort, &QPushButton::clicked, this, [this] { cxButtonHelpPortClick(); });
    toggleRow->addWidget(cxButtonHelpPort);
    testLayout->addLayout(toggleRow);
    // Preview's failure label sits under the toggle so a failed open is reported next to the
    // switch that caused it.
    testLayout->addWidget(Preview->dxFormattedLabelPortFailure);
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
    // Starts empty; the address is filled in elsewhere. Making it mouse-selectable lets the user
    // copy it by hand as well as with cxButton3.
    cxLabelMyIPAddress = Named(new QLabel(tab), "cxLabelMyIPAddress");
    cxLabelMyIPAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addressRow->addWidget(cxLabelMyIPAddress);
    cxButton3 = MakeMenuImageButton(tab, "cxButton3", tr("Copy IP address"), MainMenuImage::CopyToClipboard);
    connect(cxButton3, &QToolButton::clicked, this, [this] { cxButton3Click(); });
    addressRow->addWidget(cxButton3);
    addressRow->addStretch(1);
    outer->addLayout(addressRow);
    outer->addStretch(1);
}

// The left part holds the general display editors, the colour editors and a help button. The right
// part is a nested tab widget with Layout, Caption and Animation. Each group is bound to its own
// weighing-module source: display, display layout, display caption or display animation.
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
    // Display type and Rotation are Optional columns, so a database without them still builds the
    // page. Display mode, Style and the rest are required, and a missing one throws while the page
    // is built.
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
    // The Style list is the page's own table of style names, keyed on "Description" instead of the
    // default "ID". The value written to style_name is therefore the description text itself.
    cxDBComboBoxStyleName =
        Lookup("cxDBComboBoxStyleName", display, schema::scale_display::style_name, styleNamesSource_, "Description");
    form->addRow(tr("Style:"), cxDBComboBoxStyleName);
    cxDBCheckBoxBackgroundVisible = Check("cxDBCheckBoxBackgroundVisible", tr("Use Style property"), display,
                                          schema::scale_display::background_visible);
    // An empty caption puts the check box in the editor column, lined up under the editors above
    // it.
    form->addRow(QString(), cxDBCheckBoxBackgroundVisible);
    // Built by hand rather than through a helper because it needs an edit mask. Immediate posting
    // writes each change to the record as it happens, not only when focus leaves.
    cxDBMaskEditCaptionFormat = Named(new platform::DbMaskEdit, "cxDBMaskEditCaptionFormat");
    cxDBMaskEditCaptionFormat->SetEditMask(QStringLiteral("[0]*[0]+?"));
    cxDBMaskEditCaptionFormat->SetPostMode(DbPostMode::Immediate);
    cxDBMaskEditCaptionFormat->SetDataField(schema::scale_display::caption_format);
    cxDBMaskEditCaptionFormat->SetDataSource(&display);
    // Every property change of the format editor reaches
    // cxDBMaskEditCaptionFormatPropertiesChange.
    connect(cxDBMaskEditCaptionFormat, &platform::DbMaskEdit::PropertiesChange, this,
            [this] { cxDBMaskEditCaptionFormatPropertiesChange(); });
    form->addRow(tr("Format:"), cxDBMaskEditCaptionFormat);
    // The test value editor belongs to Preview and is not bound to any column. It only feeds the
    // preview.
    form->addRow(tr("Test value:"), Preview->cxMaskEditTestValue);
    cxButton1 = Named(new QPushButton(tr("Default Settings"), editors), "cxButton1");
    connect(cxButton1, &QPushButton::clicked, this, [this] { cxButton1Click(); });
    form->addRow(QString(), cxButton1);
    // The three gauge-kind lookups share one help topic.
    for (QWidget* editor : std::initializer_list<QWidget*>{cxDBLookupComboBoxScaleType, cxDBLookupComboBoxDisplayMode,
                                                           cxDBLookupComboBoxRotation})
        SetHelp(editor, help::GaugeKind);
    SetHelp(cxDBComboBoxStyleName, help::Style);
    SetHelp(cxDBCheckBoxBackgroundVisible, help::UseStyle);
    SetHelp(cxDBMaskEditCaptionFormat, help::Format);
    leftLayout->addWidget(editors);

    // A plain container rather than a group box, with zero margins, holding the background colour
    // and the segment colour group as one unit.
    dxLayoutControl1GroupDigitalColors = new QWidget(leftPart);
    dxLayoutControl1GroupDigitalColors->setObjectName(QStringLiteral("dxLayoutControl1GroupDigitalColors"));
    auto* colourLayout = new QVBoxLayout(dxLayoutControl1GroupDigitalColors);
    colourLayout->setContentsMargins(0, 0, 0, 0);
    auto* backgroundForm = new QFormLayout;
    // Each colour editor gets its own default colour. 13056 on the Off editor is written in
    // decimal; it equals 0x003300 in the hex form the others use.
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
    // The background and segment colour editors all share the Style help topic.
    for (QWidget* editor : std::initializer_list<QWidget*>{cxDBColorEditBackground, cxDBColorEditError,
                                                           cxDBColorEditMotion, cxDBColorEditOff, cxDBColorEditStable})
        SetHelp(editor, help::Style);
    leftLayout->addWidget(dxLayoutControl1GroupDigitalColors);
    auto* helpRow = new QHBoxLayout;
    cxButtonHelpDisplay = Named(new QPushButton(tr("Help"), leftPart), "cxButtonHelpDisplay");
    cxButtonHelpDisplay->setIcon(MenuImages().MainMenu.Icon(MainMenuImage::Help));
    connect(cxButtonHelpDisplay, &QPushButton::clicked, this, [this] { cxButtonHelpDisplayClick(); });
    helpRow->addStretch(1);
    helpRow->addWidget(cxButtonHelpDisplay);
    leftLayout->addLayout(helpRow);
    // The stretch keeps the editors and the help button at the top when the tab is taller than
    // they are.
    leftLayout->addStretch(1);
    outer->addWidget(leftPart, 1);

    // The nested tabs take the same stretch as the left part, so the two halves share extra width
    // equally.
    dxLayoutControl1GroupDisplayTabs = Named(new QTabWidget(tab), "dxLayoutControl1GroupDisplayTabs");
    auto* layoutTab = new QWidget;
    // Layout is the first page of the nested tab widget. Like the Device tab, it is added before
    // it is filled; the Caption and Animation pages are filled first and added afterwards.
    dxLayoutControl1GroupDisplayTabs->addTab(layoutTab, tr("Layout"));
    QFormLayout* layoutForm = MakeForm(layoutTab);
    DataSource& scaleLayout = DMScale.DataSourceScaleDisplayLayout;
    cxDBLookupComboBoxPositionType =
        Lookup("cxDBLookupComboBoxPositionType", scaleLayout, schema::scale_display_scale_layout::pos_type,
               DMScaleSettings.DataSourcePositionType);
    SetHelp(cxDBLookupComboBoxPositionType, help::GaugeKind);
    layoutForm->addRow(tr("Position type:"), cxDBLookupComboBoxPositionType);
    // The factor editors accept 0 to 1.5 in steps of 0.01, with 1 as the large step, and only
    // change through their spin controls.
    cxDBSpinEditLayoutFactorX =
        FactorSpin("cxDBSpinEditLayoutFactorX", scaleLayout, schema::scale_display_scale_layout::pos_factor_x);
    layoutForm->addRow(tr("Factor X:"), cxDBSpinEditLayoutFactorX);
    cxDBSpinEditLayoutFactorY =
        FactorSpin("cxDBSpinEditLayoutFactorY", scaleLayout, schema::scale_display_scale_layout::pos_factor_y);
    layoutForm->addRow(tr("Factor Y:"), cxDBSpinEditLayoutFactorY);
    // X and Y are set up with 0 as both limits and without spin buttons, so their values are typed
    // in.
    cxDBSpinEditLayoutX = Spin("cxDBSpinEditLayoutX", scaleLayout, schema::scale_display_scale_layout::pos_x, 0, 0);
    cxDBSpinEditLayoutX->SetSpinButtonsVisible(false);
    layoutForm->addRow(tr("X:"), cxDBSpinEditLayoutX);
    cxDBSpinEditLayoutY = Spin("cxDBSpinEditLayoutY", scaleLayout, schema::scale_display_scale_layout::pos_y, 0, 0);
    cxDBSpinEditLayoutY->SetSpinButtonsVisible(false);
    layoutForm->addRow(tr("Y:"), cxDBSpinEditLayoutY);

    auto* captionTab = new QWidget;
    QFormLayout* captionForm = MakeForm(captionTab);
    DataSource& caption = DMScale.DataSourceScaleDisplayCaption;
    cxDBSpinEditCaptionFactorX =
        FactorSpin("cxDBSpinEditCaptionFactorX", caption, schema::scale_display_scale_caption::pos_factor_x);
    captionForm->addRow(tr("Factor X:"), cxDBSpinEditCaptionFactorX);
    cxDBSpinEditCaptionFactorY =
        FactorSpin("cxDBSpinEditCaptionFactorY", caption, schema::scale_display_scale_caption::pos_factor_y);
    captionForm->addRow(tr("Factor Y:"), cxDBSpinEditCaptionFactorY);
    // The caption's font colour editor uses 0 as its default colour.
    cxDBColorEditCaptionFont =
        Colour("cxDBColorEditCaptionFont", caption, schema::scale_display_scale_caption::font_color, 0);
    SetHelp(cxDBColorEditCaptionFont, help::Style);
    captionForm->addRow(tr("Color:"), cxDBColorEditCaptionFont);
    // The font name combo is bound without the helpers, so no column presence is passed.
    cxDBFontNameComboBoxCaption = Named(new platform::DbFontNameComboBox, "cxDBFontNameComboBoxCaption");
    cxDBFontNameComboBoxCaption->SetDataField(schema::scale_display_scale_caption::font_name);
    cxDBFontNameComboBoxCaption->SetDataSource(&caption);
    captionForm->addRow(tr("Font:"), cxDBFontNameComboBoxCaption);
    cxDBSpinEditCaptionFontSize =
        Spin("cxDBSpinEditCaptionFontSize", caption, schema::scale_display_scale_caption::font_size, 0, 0);
    captionForm->addRow(tr("Size:"), cxDBSpinEditCaptionFontSize);
    // When no font style is ticked, the check list shows "None selected" instead of blank text.
    cxDBCheckListCaptionFontStyle = Named(new platform::DbCheckList, "cxDBCheckListCaptionFontStyle");
    cxDBCheckListCaptionFontStyle->SetEmptySelectionText(tr("None selected"));
    cxDBCheckListCaptionFontStyle->SetDataField(schema::scale_display_scale_caption::font_style);
    cxDBCheckListCaptionFontStyle->SetDataSource(&caption);
    captionForm->addRow(tr("Style:"), cxDBCheckListCaptionFontStyle);
    // The rotation angle runs from 0 to 360 in whole degrees (no decimals), steps by 1 or by 10,
    // and also shows the fast buttons.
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
    SetHelp(cxDBLookupComboBoxTransitionEffect, help::GaugeKind);
    animationForm->addRow(tr("Effect:"), cxDBLookupComboBoxTransitionEffect);
    cxDBLookupComboBoxTransitionEffectMode = Lookup("cxDBLookupComboBoxTransitionEffectMode", animation,
                                                    schema::scale_display_scale_animation::transition_effect_mode,
                                                    DMScaleSettings.DataSourceTransitionEffectMode);
    SetHelp(cxDBLookupComboBoxTransitionEffectMode, help::GaugeKind);
    animationForm->addRow(tr("Mode:"), cxDBLookupComboBoxTransitionEffectMode);
    // The interval runs from 0 to 5000 with a step of 100. The large step keeps the helper's
    // default of 10.
    cxDBSpinEditAnimationInterval =
        Spin("cxDBSpinEditAnimationInterval", animation, schema::scale_display_scale_animation::interval, 0, 5000, 100);
    // The animation interval reuses the Port help topic.
    SetHelp(cxDBSpinEditAnimationInterval, help::Port);
    animationForm->addRow(tr("Interval:"), cxDBSpinEditAnimationInterval);
    cxDBCheckBoxAnimationEnabled =
        Check("cxDBCheckBoxAnimationEnabled", tr("Enabled"), animation, schema::scale_display_scale_animation::enabled);
    animationForm->addRow(QString(), cxDBCheckBoxAnimationEnabled);
    dxLayoutControl1GroupDisplayTabs->addTab(animationTab, tr("Animation"));
    outer->addWidget(dxLayoutControl1GroupDisplayTabs, 1);
    return tab;
}

// The packet editors are on the left and a help text on the right, each half with equal stretch.
// All the editors are bound to the weighing module's data packet source.
QWidget* TFrameSettingsScale::BuildDataPacketTab() {
    auto* tab = new QWidget;
    auto* outer = new QHBoxLayout(tab);
    auto* editors = new QWidget(tab);
    auto* editorsLayout = new QVBoxLayout(editors);
    editorsLayout->setContentsMargins(0, 0, 0, 0);
    auto* formWidget = new QWidget(editors);
    QFormLayout* form = MakeForm(formWidget);
    DataSource& packet = DMScale.DataSourceScaleDataPacket;
    // Captures packet by reference. This is only safe because the lambda is called just below,
    // while packet is still in scope. Both start and end editors get the same suggestion list and
    // the Packet help topic.
    auto packetString = [&](const char* objectName, const char* field) {
        auto* combo = Named(new platform::DbComboEdit, objectName);
        combo->SetItems(PacketStringSuggestions());
        combo->SetDataField(QLatin1String(field));
        combo->SetDataSource(&packet);
        SetHelp(combo, help::Packet);
        return combo;
    };
    cxDBComboBoxStartString = packetString("cxDBComboBoxStartString", schema::scale_data_packet::start_string);
    form->addRow(tr("Start:"), cxDBComboBoxStartString);
    cxDBComboBoxEndString = packetString("cxDBComboBoxEndString", schema::scale_data_packet::end_string);
    form->addRow(tr("End:"), cxDBComboBoxEndString);
    // The packet length accepts 0 to 64.
    cxDBSpinEditPacketLength = Spin("cxDBSpinEditPacketLength", packet, schema::scale_data_packet::length, 0, 64);
    SetHelp(cxDBSpinEditPacketLength, help::Packet);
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
    // The positions accept 1 to 256. The text above says values of 1 or less are ignored, so the
    // lowest value these editors allow is itself one that leaves extraction off.
    cxDBSpinEditStartPosition =
        Spin("cxDBSpinEditStartPosition", packet, schema::scale_data_packet::start_condition, 1, 256);
    positions->addRow(tr("Start position:"), cxDBSpinEditStartPosition);
    cxDBSpinEditEndPosition = Spin("cxDBSpinEditEndPosition", packet, schema::scale_data_packet::end_condition, 1, 256);
    positions->addRow(tr("End position:"), cxDBSpinEditEndPosition);
    optionalLayout->addLayout(positions);
    editorsLayout->addWidget(optional);
    editorsLayout->addStretch(1);
    outer->addWidget(editors, 1);

    // The help text passes through MarkupToHtml, and its line breaks are converted afterwards.
    // This works because escaping leaves '\n' alone. Worked example: "[B]Start[/B]" becomes
    // "<b>Start</b>", and each "\n\n" becomes "<br><br>". The quotes around the check box name
    // come out escaped.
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

// The grid is bound to the weighing module's condition source. Columns appear in the order they
// are added, and the hidden ones still take part in sorting and storage.
QWidget* TFrameSettingsScale::BuildStatusConditionsTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    cxGridStatusConditions = Named(new platform::DbTableGrid(tab), "cxGridStatusConditions");
    SetHelp(cxGridStatusConditions, help::Conditions);
    cxGridStatusConditions->SetDataSource(&DMScale.DataSourceScaleCondition);
    namespace condition = schema::scale_condition;
    // The name column is hidden and read-only but sorts ascending, so the rows appear in name
    // order without the name being shown.
    platform::DbGridColumn name{tr("Name"), condition::name};
    name.visible = false;
    name.readOnly = true;
    name.sortAscending = true;
    cxGridStatusConditions->AddColumn(name);
    platform::DbGridColumn description{tr("Description"), condition::description, platform::DbColumnKind::ComboBox};
    // The choices are plain literals, not passed through tr, so the stored description is the same
    // in every language. dropDownRows matches their count of nine, so all of them show without
    // scrolling.
    description.items = {"Gross",   "Motion",  "Negative", "Units",  "CmdGrossNet",
                         "CmdRead", "CmdTare", "CmdUnits", "CmdZero"};
    description.dropDownRows = 9;
    cxGridStatusConditions->AddColumn(description);
    cxGridStatusConditions->AddColumn({tr("Message"), condition::msg});
    cxGridStatusConditions->AddColumn({tr("String"), condition::condition_str});
    platform::DbGridColumn position{tr("Position"), condition::pos};
    position.visible = false;
    cxGridStatusConditions->AddColumn(position);
    cxGridStatusConditions->AddColumn({tr("Enabled"), condition::enabled, platform::DbColumnKind::Check});
    // The Type column is a lookup whose choices come from the settings module's severity list.
    platform::DbGridColumn severity{tr("Type"), condition::severity, platform::DbColumnKind::Lookup};
    severity.listSource = &DMScaleSettings.DataSourceScaleConditionSeverity;
    cxGridStatusConditions->AddColumn(severity);
    using namespace platform::NavigatorButton;
    platform::DbNavigator* navigator = cxGridStatusConditions->Navigator();
    navigator->setObjectName(QStringLiteral("cxGridStatusConditionsDBTableView1Navigator"));
    // Unlike the scale navigator, this one keeps Append, Insert, Delete, Post and Cancel, because
    // these names are not in its hidden list.
    for (int hidden : {PriorPage, NextPage, Edit, SaveBookmark, GotoBookmark, Filter})
        navigator->SetButtonVisible(hidden, false);
    // The help button is appended after the standard buttons, and its index reaches the page's
    // handler with the others.
    navigator->AddCustomButton(MenuImages().MainMenu.Icon(MainMenuImage::Help), tr("Help"));
    navigator->OnButtonClick = [this](platform::DbNavigator&, int index, bool& handled) {
        cxGridStatusConditionsDBTableView1NavigatorButtonsButtonClick(index, handled);
    };
    // The same key rule as the scale list applies here. Insert and Delete are swallowed while
    // moving through the grid, only Insert while a cell is being edited, so the keyboard cannot
    // add or remove conditions.
    cxGridStatusConditions->OnKeyDown = [](platform::DbTableGrid&, QKeyEvent& event, bool& handled) {
        if (event.key() == Qt::Key_Insert || event.key() == Qt::Key_Delete) handled = true;
    };
    cxGridStatusConditions->OnEditKeyDown = [](platform::DbTableGrid&, QKeyEvent& event, bool& handled) {
        if (event.key() == Qt::Key_Insert) handled = true;
    };
    layout->addWidget(cxGridStatusConditions);
    return tab;
}

// The HTTP server group is bound to the weighing module's server source, and the UDP client group
// to its UDP client source.
QWidget* TFrameSettingsScale::BuildServerTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* http = Named(new QGroupBox(tr("HTTP Server"), tab), "dxLayoutControl1GroupHTTPServer");
    QFormLayout* httpForm = MakeForm(http);
    DataSource& server = DMScale.DataSourceScaleServer;
    // PortZero::Taken makes the range 0 to 65535; PortZero::Refused would make it 1 to 65535. Port
    // editors post immediately.
    cxDBTextEditServerPort = PortText("cxDBTextEditServerPort", server, schema::scale_server::port, PortZero::Taken);
    httpForm->addRow(tr("Port:"), cxDBTextEditServerPort);
    // The update interval is an Optional column accepting 0 to 60000 in steps of 1000.
    cxDBSpinEditUpdateInterval =
        Spin("cxDBSpinEditUpdateInterval", server, Optional(schema::scale_server::update_interval), 0, 60000, 1000);
    SetHelp(cxDBSpinEditUpdateInterval, help::Port);
    httpForm->addRow(tr("Update interval:"), cxDBSpinEditUpdateInterval);
    auto* linkRow = new QHBoxLayout;
    // The link label and the button beside it belong to Preview and are reparented into this row.
    linkRow->addWidget(Preview->dxFormattedLabel1, 1);
    linkRow->addWidget(Preview->cxButton2);
    httpForm->addRow(tr("Link:"), linkRow);
    layout->addWidget(http);

    auto* udp = Named(new QGroupBox(tr("UDP Client"), tab), "dxLayoutControl1GroupUDPClient");
    QFormLayout* udpForm = MakeForm(udp);
    DataSource& client = DMScale.DataSourceScaleUDPClient;
    // The host is posted on every change, the same as the port editors.
    cxDBTextEditUDPHost =
        Text("cxDBTextEditUDPHost", client, schema::scale_udp_client::ip_address, DbPostMode::Immediate);
    udpForm->addRow(tr("Host:"), cxDBTextEditUDPHost);
    // The UDP port also accepts 0, for a new scale's UDP client that has no destination yet.
    cxDBTextEditUDPPort = PortText("cxDBTextEditUDPPort", client, schema::scale_udp_client::port, PortZero::Taken);
    udpForm->addRow(tr("Port:"), cxDBTextEditUDPPort);
    cxDBCheckBoxUDPEnabled =
        Check("cxDBCheckBoxUDPEnabled", tr("UDP Client enabled"), client, schema::scale_udp_client::enabled);
    udpForm->addRow(QString(), cxDBCheckBoxUDPEnabled);
    layout->addWidget(udp);
    layout->addStretch(1);
    return tab;
}

// The remote display uses the same port form as the Device tab. Its settings are bound to the
// weighing module's remote display port source, with the raw-data check box appended as one more
// row.
QWidget* TFrameSettingsScale::BuildRemoteDisplayTab() {
    auto* tab = new QWidget;
    auto* outer = new QVBoxLayout(tab);
    const PortFormSpec spec{
        "Remote",
        schema::RemoteDisplayPortColumns,
        {tr("Device type:"), tr("Name:"), tr("IP Address:"), tr("Port:"), tr("Baud rate:"), tr("Data bits:"),
         tr("Parity:"), tr("Stop bits:"), tr("Time out:"), tr("Delay after port close:")},
        5000,
        true};
    RemoteDisplayPort = BuildPortForm(spec, DMScale.DataSourceScaleRemoteDisplayPort, tab);
    cxDBCheckBoxSendRawString =
        Check("cxDBCheckBoxSendRawString", tr("Send raw scale data"), DMScale.DataSourceScaleRemoteDisplayPort,
              schema::scale_remote_display_port::send_raw_string);
    // The empty caption puts the check box in the editor column of the port form.
    RemoteDisplayPort->AddRow(QString(), cxDBCheckBoxSendRawString);
    // This check box needs its own help call because BuildPortForm only set help on the editors
    // the form already had when it was built.
    SetHelp(cxDBCheckBoxSendRawString, help::Port);
    // Must come after BuildPortForm, which creates TimeOut. It hides both the editor and its
    // caption.
    SetRowShown(RemoteDisplayPort->TimeOut, false);
    outer->addWidget(RemoteDisplayPort);
    outer->addStretch(1);
    return tab;
}

// Creates the form with the settings module so its lookups have their lists. It then gives the
// Port help topic to every editor the form reports at this moment; rows added later do not get it
// from this loop.
TScalePortForm* TFrameSettingsScale::BuildPortForm(const PortFormSpec& spec, DataSource& port, QWidget* tab) {
    auto* form = new TScalePortForm(spec, port, DMScaleSettings, tab);
    for (QWidget* editor : form->Editors()) SetHelp(editor, help::Port);
    return form;
}

}  // namespace kestrelon
