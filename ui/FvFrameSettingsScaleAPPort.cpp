/*
 * Builds one port form from a spec. Each editor is bound to a column of the port data source,
 * named from the spec's prefix, and placed in a form row under the spec's caption. The lookup
 * editors draw their choices from lists in the settings module. Columns the table may lack bind as
 * optional when the spec's flag is set. Editors fixes the row order, which the captions must
 * follow.
 */
#include "ui/FvFrameSettingsScaleAPPort.h"

#include <QHBoxLayout>
#include <QLabel>

#include "scale/settings/DMScaleSettingsAP.h"
#include "ui/FvFrameSettingsScaleAPEditors.h"

namespace kestrelon {

using namespace scale_page;

TScalePortForm::TScalePortForm(const PortFormSpec& spec, DataSource& port, TDMScaleSettings& settings, QWidget* parent)
    : QWidget(parent) {
    QFormLayout* form = MakeForm(this);
    auto name = [&](const char* kind, const char* what) { return QByteArray(kind) + spec.Prefix + what; };
    auto column = [&](const char* field, bool optional) { return optional ? Optional(field) : Column(field); };
    const schema::PortColumns& columns = spec.Columns;
    // Only the device layer, address and port columns follow this flag; every other column binds
    // as required.
    const bool optional = columns.NewerColumnsMayBeMissing;
    DeviceLayer = Lookup(name("cxDBLookupComboBox", "DeviceLayer").constData(), port,
                         column(columns.DeviceLayer, optional), settings.DataSourceDeviceLayer);
    PortName = Lookup(name("cxDBLookupComboBox", "PortName").constData(), port, columns.PortName,
                      settings.DataSourcePortNames, "Description");
    IPAddress = Text(name("cxDBTextEdit", "IPAddress").constData(), port, column(columns.IpAddress, optional),
                     DbPostMode::Immediate);
    // The indicator's port, or the one a UDP link listens on: 0 would let the system pick one nobody knows.
    TCPPort = PortText(name("cxDBTextEdit", "TCPPort").constData(), port, column(columns.TcpPort, optional),
                       PortZero::Refused);
    BaudRate = Lookup(name("cxDBLookupComboBox", "BaudRate").constData(), port, columns.BaudRate,
                      settings.DataSourcePortBaudRate);
    DataBits = Lookup(name("cxDBLookupComboBox", "DataBits").constData(), port, columns.DataBits,
                      settings.DataSourcePortDataBits);
    Parity =
        Lookup(name("cxDBLookupComboBox", "Parity").constData(), port, columns.Parity, settings.DataSourcePortParity);
    StopBits = Lookup(name("cxDBLookupComboBox", "StopBits").constData(), port, columns.StopBits,
                      settings.DataSourcePortStopBits);
    TimeOut = Spin(name("cxDBSpinEdit", "TimeOut").constData(), port, columns.TimeOut, 0, spec.TimeOutMax, 100);
    DelayAfterPortClose = Spin(name("cxDBSpinEdit", "DelayAfterPortClose").constData(), port,
                               columns.DelayAfterPortClose, 0, 2000, 50, 100);
    // With MsBesideTimings the editor is wrapped in a row widget named after it plus "Row", with
    // an "ms" label on its right; otherwise it is placed unchanged.
    auto withMs = [&](QWidget* editor) -> QWidget* {
        if (!spec.MsBesideTimings) return editor;
        auto* row = new QWidget(this);
        row->setObjectName(editor->objectName() + QStringLiteral("Row"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(editor, 1);
        rowLayout->addWidget(new QLabel(tr("ms"), row));
        return row;
    };
    // Captions[i] labels Editors()[i], so the ten captions must follow that order; only TimeOut
    // and DelayAfterPortClose are wrapped.
    const std::vector<QWidget*> editors = Editors();
    for (size_t i = 0; i < editors.size(); ++i)
        form->addRow(spec.Captions[i],
                     editors[i] == TimeOut || editors[i] == DelayAfterPortClose ? withMs(editors[i]) : editors[i]);
}

std::vector<QWidget*> TScalePortForm::Editors() const {
    return {DeviceLayer, PortName, IPAddress, TCPPort, BaudRate,
            DataBits,    Parity,   StopBits,  TimeOut, DelayAfterPortClose};
}

void TScalePortForm::AddRow(const QString& caption, QWidget* field) {
    // The cast relies on the widget's layout being the form made in the constructor, so the new
    // row comes after the ten editor rows.
    static_cast<QFormLayout*>(layout())->addRow(caption, field);
}

}  // namespace kestrelon
