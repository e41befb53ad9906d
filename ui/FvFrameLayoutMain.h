// The weighing screen: the live scale weight, the axles of the vehicle on the scale with their count and
// total in either axle mode, the operator's entries for the ticket, and printing it.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <memory>

#include "platform/core/Action.h"
#include "platform/core/MessageWindow.h"
#include "platform/widgets/DbEditors.h"
#include "platform/widgets/GaugeControl.h"
#include "platform/widgets/MRUEdit.h"
#include "scale/device/DMScaleAP.h"
#include "scale/device/ScaleModuleViews.h"
#include "services/FvDMFolderUtils.h"
#include "services/FvFrameLayout.h"
#include "ui/FvFrameLayoutMainAxles.h"

namespace kestrelon {

// The Axle action's hint while the scale has no live weight, when the action is disabled.
inline const QString kAxleNoLiveWeightHint = QStringLiteral("Axle: no live weight from the scale");

class TFrameLayoutMain : public TFrameLayout {
    Q_OBJECT

public:
    explicit TFrameLayoutMain(QWidget* owner);
    // Detaches from the scale module (no message of it reaches the screen from then on), then destroys it,
    // which disconnects the scale.
    ~TFrameLayoutMain() override;

    void AfterConstruction() override;
    void BeforeDestruction() override;

    // While the screen is shown: the scale module reports to it and its link is open.
    void ConnectScale();
    // Drops the scale messages still queued for the screen.
    void DisconnectScale();
    void UpdateAxleWeight();
    // Prints the ticket of the vehicle shown; false when the print dialog was cancelled. Throws when
    // nothing could be printed.
    bool PrintTicket();

    // The window the scale module posts its messages to.
    platform::WindowHandle Handle() const;

    std::unique_ptr<TDMScale> DMScale;

    platform::GaugeControl* dxGaugeControlScaleWeight;
    platform::GaugeControl* dxGaugeControlTotalWeight;
    platform::GaugeControl* dxGaugeControlAxleWeight;
    platform::GaugeControl* dxGaugeControlAxleCount;
    platform::GaugeDigitalScale* dxGaugeControlScaleWeightDigitalScale;
    platform::GaugeDigitalScale* dxGaugeControlTotalWeightDigitalScale;
    platform::GaugeDigitalScale* dxGaugeControlAxleWeightDigitalScale;
    platform::GaugeDigitalScale* dxGaugeControlAxleCountDigitalScale;
    platform::LayoutGroup* dxLayoutGroupScaleWeight;
    QListWidget* cxListBoxAxleWeights;
    platform::LayoutItem* dxLayoutItemAxleWeights;
    QPushButton* cxButtonAxle;
    QPushButton* cxButtonPrint;
    QPushButton* cxButtonPrintAndReset;
    QPushButton* cxButtonReset;
    platform::MRUComboEdit* cxMRUEditOperator;
    platform::MRUComboEdit* cxMRUEditEnforcementEntity;
    platform::LayoutItem* dxLayoutItemOperator;
    QPlainTextEdit* cxMemoLocation;
    platform::LayoutItem* dxLayoutItemLocation;
    QPlainTextEdit* cxMemoNote;
    platform::LayoutItem* dxLayoutItemNote;
    QLineEdit* cxTextEditLocation;
    QLineEdit* cxTextEditNote;
    QLabel* Label1;
    platform::LayoutGroup* dxLayoutGroupPrintSettings1;
    QCheckBox* cxCheckBoxUseDefaultPrinter;
    QCheckBox* cxCheckBoxClearNote;
    QSpinBox* cxSpinEditMarginTop;
    QSpinBox* cxSpinEditMarginLeft;
    platform::LayoutGroup* dxLayoutGroupScaleSettings1;
    platform::LayoutItem* dxLayoutRadioButtonItem1;
    platform::LayoutItem* dxLayoutRadioButtonItem2;
    platform::DbLookupComboBox* cxLookupComboBoxScaleName;

    MRURepositoryItem cxEditRepository1MRUOperator{QStringLiteral("cxEditRepository1MRUOperator"), {}};
    MRURepositoryItem cxEditRepository1MRUEnforcementEntity{QStringLiteral("cxEditRepository1MRUEnforcementEntity"),
                                                            {}};

    platform::ActionList ActionList1{QStringLiteral("ActionList1"), this};
    platform::Action* ActionAxle;
    platform::Action* ActionReset;
    platform::Action* ActionPrint;
    platform::Action* ActionPrintAndReset;

    AxleWeighing& Weighing() { return *weighing_; }
    AxleMode Mode() const;

private:
    class ScreenWindow;

    void BuildForm();
    void CreateActions();
    void AddUiProperties();
    void ActionAxleExecute();
    void ActionResetExecute();
    void ActionPrintExecute();
    void ActionPrintAndResetExecute();
    void ModeClicked();
    void RemoveMRUEntry(platform::MRUComboEdit& edit, MRURepositoryItem& item);
    void AddMRUEntry(platform::MRUComboEdit& edit, MRURepositoryItem& item);
    // One collapses the other.
    void GroupExpanded(platform::LayoutGroup* group, platform::LayoutGroup* other);
    QRadioButton* ModeRadio(platform::LayoutItem* item) const;

    std::unique_ptr<ScreenWindow> window_;
    std::unique_ptr<GaugeDigitalScaleView> scaleWeightView_;
    std::unique_ptr<AxleWeighing> weighing_;
    // Whether the last PrintTicket printed: Print and Reset resets only then.
    bool lastPrintDone_ = false;
};

}  // namespace kestrelon
