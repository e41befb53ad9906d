// The scale module's manual weight and its scale picker definition.
#include <QDialog>
#include <memory>

#include "scale/device/DMScaleAP.h"
#include "scale/device/ManualWeight.h"
#include "schema/SchemaNames.h"

namespace kestrelon {

void TDMScale::ScaleManualWeightEnterExecute() {
    EnterManualWeight();
}

void TDMScale::EnterManualWeight() {
    // Created only when none is left from an earlier run, so an accepted manual weight is offered
    // again the next time the dialog opens.
    if (!ManualWeightData) ManualWeightData = std::make_unique<TManualWeightData>(TManualWeightData{QString(), true});
    auto dialog = std::make_unique<TManualWeight>(nullptr, ManualWeightData.get());
    if (dialog->exec() == QDialog::Accepted) {
        // The silence timer is stopped so its timeout does not clear the manual weight just
        // posted.
        TimerDataPacketTimeout.SetEnabled(false);
        PostWeightMessage();
    } else {
        // On cancel the data is dropped and the weight is cleared as on silence. The timer is
        // enabled again afterwards because the timeout handler switches it off for anything but a
        // numbered serial port.
        ManualWeightData.reset();
        TimerDataPacketTimeoutTimer();
        TimerDataPacketTimeout.SetEnabled(true);
    }
}

void TDMScale::CreateScaleLookup() {
    TScaleLookupEditProperties& lookup = cxEditRepositoryScaleLookupComboBoxScaleName;
    lookup.ListSource = &DataSourceScaleGeneral;
    lookup.KeyFieldNames = QLatin1String(schema::scale_general::name);
    lookup.ListFieldNames = QLatin1String(schema::scale_general::description);
    lookup.ShowHeader = false;
    lookup.GridLines = false;
    lookup.SyncMode = true;
    lookup.OnChange = [this] { cxEditRepositoryScaleLookupComboBoxScaleNamePropertiesChange(); };
}

void TDMScale::cxEditRepositoryScaleLookupComboBoxScaleNamePropertiesChange() {
    platform::PostMessage(Handle(), WM_SCALE_CHANGED);
}

}  // namespace kestrelon
