// The scale settings page: the list of scales and every setting of the scale focused in it, edited on the
// weighing screen's scale module, with a test connection, a raw-data log and a preview of the gauge that run
// on the page's own scale module.
#pragma once

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QString>
#include <memory>

#include "platform/core/Action.h"
#include "platform/data/DataSource.h"
#include "platform/data/MemTable.h"
#include "scale/device/DMScaleAP.h"
#include "scale/device/ScaleModuleViews.h"
#include "ui/FvFrameSettingsScaleAPLog.h"

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QPrinter;
class QPushButton;
class QTabWidget;
class QToolButton;
class QSplitter;

namespace kestrelon {

namespace platform {
class DbCardView;
class DbCheckBox;
class DbCheckList;
class DbColorEdit;
class DbComboEdit;
class DbDataAware;
class DbFontNameComboBox;
class DbLookupComboBox;
class DbMaskEdit;
class DbNavigator;
class DbSpinEdit;
class DbRealSpinEdit;
class DbTableGrid;
class DbTextEdit;
class FormattedLabel;
class GaugeControl;
class GaugeCustomScale;
}  // namespace platform

class TDMScaleSettings;

// The help text of a context number, from the program's own help topics; empty when there is none.
QString HelpTopicText(int context);
// Shows the topic of a context, or that no help is installed for it.
void ShowHelpContext(int context);

class TFrameSettingsScale : public QFrame {
    Q_OBJECT
public:
    // weighingScale is the weighing screen's scale module (component name DMScale); it outlives the page.
    TFrameSettingsScale(QWidget* owner, TDMScale& weighingScale);
    ~TFrameSettingsScale() override;

    // The page's own scale module: test connection, raw-data log and preview. Never null while the page lives.
    std::unique_ptr<TDMScale> TestScale;

    // --- Components, by their component names ---
    platform::DbCardView* cxGridScalesDBCardView1;
    platform::DbNavigator* cxDBNavigator1;
    QGroupBox* dxLayoutControl1GroupDisplay;
    platform::GaugeControl* dxGaugeControl1;
    QTabWidget* dxLayoutControl1GroupProperties;
    QTabWidget* dxLayoutControl1GroupDisplayTabs;
    QGroupBox* dxLayoutControl1GroupScaleData;

    // Device
    platform::DbLookupComboBox* cxDBLookupComboBoxDeviceLayer;
    platform::DbLookupComboBox* cxDBLookupComboBoxPortName;
    platform::DbTextEdit* cxDBTextEditIPAddress;
    platform::DbTextEdit* cxDBTextEditTCPPort;
    platform::DbLookupComboBox* cxDBLookupComboBoxBaudRate;
    platform::DbLookupComboBox* cxDBLookupComboBoxDataBits;
    platform::DbLookupComboBox* cxDBLookupComboBoxParity;
    platform::DbLookupComboBox* cxDBLookupComboBoxStopBits;
    platform::DbSpinEdit* cxDBSpinEditTimeOut;
    platform::DbSpinEdit* cxDBSpinEditDelayAfterPortClose;
    QCheckBox* dxToggleSwitchPortOpenClose;
    // Why the last test connection failed to open, listen or connect; empty once one succeeds.
    platform::FormattedLabel* dxFormattedLabelPortFailure;
    QPushButton* cxButtonHelpPort;
    QLabel* cxLabelMyIPAddress;
    QToolButton* cxButton3;

    // Display
    platform::DbLookupComboBox* cxDBLookupComboBoxScaleType;
    platform::DbLookupComboBox* cxDBLookupComboBoxDisplayMode;
    platform::DbLookupComboBox* cxDBLookupComboBoxRotation;
    platform::DbLookupComboBox* cxDBComboBoxStyleName;
    platform::DbCheckBox* cxDBCheckBoxBackgroundVisible;
    platform::DbMaskEdit* cxDBMaskEditCaptionFormat;
    platform::DbMaskEdit* cxMaskEditTestValue;
    QPushButton* cxButton1;
    QPushButton* cxButtonHelpDisplay;
    QWidget* dxLayoutControl1GroupDigitalColors;
    platform::DbColorEdit* cxDBColorEditBackground;
    QGroupBox* dxLayoutControl1GroupSegmentColors;
    platform::DbColorEdit* cxDBColorEditError;
    platform::DbColorEdit* cxDBColorEditMotion;
    platform::DbColorEdit* cxDBColorEditOff;
    platform::DbColorEdit* cxDBColorEditStable;
    platform::DbLookupComboBox* cxDBLookupComboBoxPositionType;
    platform::DbRealSpinEdit* cxDBSpinEditLayoutFactorX;
    platform::DbRealSpinEdit* cxDBSpinEditLayoutFactorY;
    platform::DbSpinEdit* cxDBSpinEditLayoutX;
    platform::DbSpinEdit* cxDBSpinEditLayoutY;
    platform::DbRealSpinEdit* cxDBSpinEditCaptionFactorX;
    platform::DbRealSpinEdit* cxDBSpinEditCaptionFactorY;
    platform::DbColorEdit* cxDBColorEditCaptionFont;
    platform::DbFontNameComboBox* cxDBFontNameComboBoxCaption;
    platform::DbSpinEdit* cxDBSpinEditCaptionFontSize;
    platform::DbCheckList* cxDBCheckListCaptionFontStyle;
    platform::DbRealSpinEdit* cxDBSpinEditCaptionRotation;
    platform::DbCheckBox* cxDBCheckBoxCaptionVisible;
    platform::DbLookupComboBox* cxDBLookupComboBoxTransitionEffect;
    platform::DbLookupComboBox* cxDBLookupComboBoxTransitionEffectMode;
    platform::DbSpinEdit* cxDBSpinEditAnimationInterval;
    platform::DbCheckBox* cxDBCheckBoxAnimationEnabled;

    // Data Packet
    platform::DbComboEdit* cxDBComboBoxStartString;
    platform::DbComboEdit* cxDBComboBoxEndString;
    platform::DbSpinEdit* cxDBSpinEditPacketLength;
    platform::DbSpinEdit* cxDBSpinEditStartPosition;
    platform::DbSpinEdit* cxDBSpinEditEndPosition;

    // Status Conditions
    platform::DbTableGrid* cxGridStatusConditions;

    // Server
    platform::DbTextEdit* cxDBTextEditServerPort;
    platform::DbSpinEdit* cxDBSpinEditUpdateInterval;
    platform::FormattedLabel* dxFormattedLabel1;
    QToolButton* cxButton2;
    platform::DbTextEdit* cxDBTextEditUDPHost;
    platform::DbTextEdit* cxDBTextEditUDPPort;
    platform::DbCheckBox* cxDBCheckBoxUDPEnabled;

    // Remote Display
    platform::DbLookupComboBox* cxDBLookupComboBoxRemoteDeviceLayer;
    platform::DbLookupComboBox* cxDBLookupComboBoxRemotePortName;
    platform::DbTextEdit* cxDBTextEditRemoteIPAddress;
    platform::DbTextEdit* cxDBTextEditRemoteTCPPort;
    platform::DbLookupComboBox* cxDBLookupComboBoxRemoteBaudRate;
    platform::DbLookupComboBox* cxDBLookupComboBoxRemoteDataBits;
    platform::DbLookupComboBox* cxDBLookupComboBoxRemoteParity;
    platform::DbLookupComboBox* cxDBLookupComboBoxRemoteStopBits;
    platform::DbSpinEdit* cxDBSpinEditRemoteTimeOut;
    platform::DbSpinEdit* cxDBSpinEditRemoteDelayAfterPortClose;
    platform::DbCheckBox* cxDBCheckBoxSendRawString;

    // Scale data
    TScaleDataLog* Log;
    TRawDataMemo* cxMemo1;
    QPushButton* cxButtonSaveAs;
    QPushButton* cxButtonPrint;
    QToolButton* cxButtonCopyToClipboard;
    platform::DbFontNameComboBox* cxFontNameComboBox1;
    platform::DbSpinEdit* cxSpinEdit1;
    QCheckBox* cxCheckBox1;
    QToolButton* cxButtonLogClear;

    platform::ActionList ActionList1{QStringLiteral("ActionList1")};
    platform::Action* PortConnect;
    platform::Action* PortDisconnect;
    platform::Action* ActionSaveAs;
    platform::Action* ActionPrint;

    // The page's own data sources on the weighing screen's settings queries: they deliver the events below.
    platform::DataSource DataSourceScaleDisplay;
    platform::DataSource DataSourceScalePort;
    platform::DataSource DataSourceScaleGeneral;
    platform::DataSource DataSourceScaleDataPacket;
    platform::DataSource DataSourceScaleCondition;
    platform::DataSource DataSourceScaleServer;
    platform::DataSource DataSourceScaleRemoteDisplayPort;
    platform::DataSource DataSourceScaleDisplayAnimation;
    platform::DataSource DataSourceScaleDisplayCaption;
    platform::DataSource DataSourceScaleDisplayLayout;

    // The page settings of the memo report: Letter, landscape, 12.7 mm margins, document creator.
    static void SetUpScaleDataPrinter(QPrinter& printer) { TScaleDataLog::SetUpPrinter(printer); }
    // Prints the raw-data log: the caption "Scale data" on grey in the header, the lines, page numbers below.
    void PrintScaleData(QPrinter& printer) const { Log->Print(printer); }

    // The "Link:" text in its bracket markup.
    QString LinkMarkup() const;
    // The scale of the preview gauge; null before the first rebuild.
    platform::GaugeCustomScale* PreviewScale() const;
    // Whether a form row (the editor and its caption) is shown.
    bool RowShown(QWidget* editor) const;
    // The help context of a control: its own, else that of the nearest parent that has one.
    static int HelpContextOf(const QWidget* widget);

    // --- Handlers ---
    void cxDBNavigator1ButtonsButtonClick(int buttonIndex, bool& handled);
    void cxGridStatusConditionsDBTableView1NavigatorButtonsButtonClick(int buttonIndex, bool& handled);
    void cxGridScalesDBCardView1typePropertiesChange();
    void cxButton1Click();
    void cxButtonHelpPortClick();
    void cxButtonHelpDisplayClick();
    void DataSourceScalePortDataChange(platform::DataSource& sender, platform::Field* field);
    void DataSourceScaleRemoteDisplayPortDataChange(platform::DataSource& sender, platform::Field* field);
    void DataSourceScaleDisplayDataChange(platform::DataSource& sender, platform::Field* field);
    void DataSourceScaleGeneralStateChange(platform::DataSource& sender);
    void DataSourceScaleDisplayLayoutDataChange(platform::DataSource& sender, platform::Field* field);
    void DataSourceScaleDisplayCaptionDataChange(platform::DataSource& sender, platform::Field* field);
    void dxToggleSwitch1PropertiesChange();
    void PortConnectExecute();
    void PortDisconnectExecute();
    void cxGridScalesDBCardView1FocusedRecordChanged();
    void cxCheckBox1PropertiesChange();
    void ActionSaveAsExecute();
    void ActionPrintExecute();
    void cxButton3Click();
    void cxButton2Click();
    void cxMaskEditTestValuePropertiesChange();
    void cxDBMaskEditCaptionFormatPropertiesChange();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildForm();
    QWidget* BuildDeviceTab();
    QWidget* BuildDisplayTab();
    QWidget* BuildDataPacketTab();
    QWidget* BuildStatusConditionsTab();
    QWidget* BuildServerTab();
    QWidget* BuildRemoteDisplayTab();
    void CreateActions();
    void SetUpTestConnection();

    void SetRowShown(QWidget* editor, bool shown);
    void EnablePropertiesTabs();
    void EnableConnectionEditors(bool enabled);
    // Positions the test module's settings on the scale shown, re-read from the database.
    void SyncTestScale();
    void FillStyleNames(int gaugeType);
    // One new scale of the type on the preview, given the caption and layout rows and attached to the test
    // module, which shows the test value on it. A type change holds the control's painting until it is done.
    void RebuildPreview(int gaugeType, bool typeChanged);
    void ShowTestValueOnDigitalPreview();
    int GaugeType() const;
    void SetLinkMarkup(const QString& markup);
    // Shows the port failures the test module's alerts reported since the attempt began; false when none.
    bool NoteTestConnectionFailures();
    // Once the module's queued alerts of a connect are shown: the failure, or a success that clears it.
    void FollowTestConnection();

    TDMScale& DMScale;
    TDMScaleSettings& DMScaleSettings;
    // The predefined style names of the current gauge type, the "Style:" list.
    platform::MemTable styleNames_;
    platform::DataSource styleNamesSource_;
    // The test module's view of the preview scale; it goes before the control's scales do.
    std::unique_ptr<WeightGaugeScale> previewView_;
    QString localAddress_;
    // The test module's alert messages at the start of the connect attempt, so that the new ones are known.
    std::vector<std::pair<QPointer<platform::AlertWindow>, int>> alertMark_;
    bool attemptFailed_ = false;
    // The failure last shown for each link: the module reports a repeated failure only once.
    QHash<QString, QString> failureByLink_;
};

}  // namespace kestrelon
