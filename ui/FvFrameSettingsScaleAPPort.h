// The port settings form of the scale settings page: device layer, port name, address, port number, the
// serial line settings and the timings, bound to one port table. The Device and the Remote Display tabs each
// hold one.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "platform/data/DataSource.h"
#include "schema/SchemaNames.h"

namespace kestrelon {

namespace platform {
class DbLookupComboBox;
class DbSpinEdit;
class DbTextEdit;
}  // namespace platform

class TDMScaleSettings;

// What differs between the two port forms: the table and its columns, the captions, the component names and
// the limits.
struct PortFormSpec {
    // Inserted into each component name after its kind: "cxDBTextEdit" + Prefix + "IPAddress".
    const char* Prefix;
    // The columns; the newer ones bind as optional where the table may lack them.
    const schema::PortColumns& Columns;
    // The captions, in the order of the form.
    QString Captions[10];
    int TimeOutMax;
    // The timings take a "ms" beside the editor instead of in their caption.
    bool MsBesideTimings;
};

class TScalePortForm : public QWidget {
    Q_OBJECT
public:
    TScalePortForm(const PortFormSpec& spec, platform::DataSource& port, TDMScaleSettings& settings,
                   QWidget* parent = nullptr);

    platform::DbLookupComboBox* DeviceLayer;
    platform::DbLookupComboBox* PortName;
    platform::DbTextEdit* IPAddress;
    platform::DbTextEdit* TCPPort;
    platform::DbLookupComboBox* BaudRate;
    platform::DbLookupComboBox* DataBits;
    platform::DbLookupComboBox* Parity;
    platform::DbLookupComboBox* StopBits;
    platform::DbSpinEdit* TimeOut;
    platform::DbSpinEdit* DelayAfterPortClose;

    // Every editor, in the order of the form.
    std::vector<QWidget*> Editors() const;
    // Appends a row below the editors.
    void AddRow(const QString& caption, QWidget* field);
};

}  // namespace kestrelon
