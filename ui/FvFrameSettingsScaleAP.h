// The scale settings page: the list of scales and every setting of the scale focused in it, edited on the
// weighing screen's scale module, with a test connection, a raw-data log and a preview of the gauge that run
// on the page's own scale module.
#pragma once

#include <QFrame>
#include <QString>
#include <array>
#include <memory>

#include "platform/core/Action.h"
#include "platform/data/DataSource.h"
#include "platform/data/MemTable.h"
#include "scale/device/DMScaleAP.h"
#include "ui/FvFrameSettingsScaleAPHelp.h"
#include "ui/FvFrameSettingsScaleAPLog.h"
#include "ui/FvFrameSettingsScaleAPPort.h"
#include "ui/FvFrameSettingsScaleAPPreview.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;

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
}  // namespace platform

class TDMScaleSettings;

class TFrameSettingsScale : public QFrame {
    Q_OBJECT
public:
    // weighingScale is the weighing screen's scale module (component name DMScale); it outlives the page.
    TFrameSettingsScale(QWidget* owner, TDMScale& weighingScale);
    ~TFrameSettingsScale() override;

    // --- Components, by their component names ---
    platform::DbCardView* cxGridScalesDBCardView1;
    platform::DbNavigator* cxDBNavigator1;
    QGroupBox* dxLayoutControl1GroupDisplay;
    QTabWidget* dxLayoutControl1GroupProperties;
    QTabWidget* dxLayoutControl1GroupDisplayTabs;
    QGroupBox* dxLayoutControl1GroupScaleData;

    // The test connection and the preview: the test module, the toggle, "Link:", the gauge and the test value.
    std::unique_ptr<TScalePreview> Preview;
    // The port editors of the Device and the Remote Display tabs.
    TScalePortForm* DevicePort;
    TScalePortForm* RemoteDisplayPort;
    // The raw-data log: the memo and its actions.
    TScaleDataLog* Log;

    // Device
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
    platform::DbTextEdit* cxDBTextEditUDPHost;
    platform::DbTextEdit* cxDBTextEditUDPPort;
    platform::DbCheckBox* cxDBCheckBoxUDPEnabled;

    // Remote Display
    platform::DbCheckBox* cxDBCheckBoxSendRawString;

    platform::ActionList ActionList1{QStringLiteral("ActionList1")};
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

    // Whether a form row (the editor and its caption) is shown.
    bool RowShown(QWidget* editor) const;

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
    void cxGridScalesDBCardView1FocusedRecordChanged();
    void cxCheckBox1PropertiesChange();
    void ActionSaveAsExecute();
    void ActionPrintExecute();
    void cxButton3Click();
    void cxDBMaskEditCaptionFormatPropertiesChange();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildForm();
    void BuildDeviceTab(QWidget* tab);
    QWidget* BuildDisplayTab();
    QWidget* BuildDataPacketTab();
    QWidget* BuildStatusConditionsTab();
    QWidget* BuildServerTab();
    QWidget* BuildRemoteDisplayTab();
    void CreateActions();
    // The ten data sources of the page, in the order they are enabled.
    std::array<platform::DataSource*, 10> OwnDataSources();
    // A port form bound to the port rows of a data source, its editors with the port help.
    TScalePortForm* BuildPortForm(const PortFormSpec& spec, platform::DataSource& port, QWidget* tab);

    // The page is hidden: a pending text its editors would refuse is dropped and the stored value shown again.
    void DropRefusedEdits();
    void SetRowShown(QWidget* editor, bool shown);
    void EnablePropertiesTabs();
    void FillStyleNames(int gaugeType);
    int GaugeType() const;

    TDMScale& DMScale;
    TDMScaleSettings& DMScaleSettings;
    // The predefined style names of the current gauge type, the "Style:" list.
    platform::MemTable styleNames_;
    platform::DataSource styleNamesSource_;
};

}  // namespace kestrelon
