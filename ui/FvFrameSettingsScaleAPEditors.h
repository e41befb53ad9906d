// The bound editors of the scale settings page, each made with its component name and bound to a column of a
// data source; binding checks the column, so a name the data set lacks throws where the page is built.
#pragma once

#include <QFormLayout>
#include <QString>

#include "platform/data/DataSource.h"
#include "platform/widgets/DbEditors.h"

namespace kestrelon::scale_page {

using platform::DataSource;
using platform::DbPostMode;

// A bound column; one an older database may lack is Optional.
struct Column {
    Column(const char* name) : name(name) {}  // NOLINT(google-explicit-constructor): a column is its name
    const char* name;
    platform::ColumnPresence presence = platform::ColumnPresence::Required;
};

inline Column Optional(const char* name) {
    Column column(name);
    column.presence = platform::ColumnPresence::Optional;
    return column;
}

template <class Editor>
Editor* Named(Editor* editor, const char* name) {
    editor->setObjectName(QLatin1String(name));
    return editor;
}

inline platform::DbLookupComboBox* Lookup(const char* name, DataSource& source, Column field, DataSource& list,
                                          const char* keyField = "ID") {
    auto* lookup = Named(new platform::DbLookupComboBox, name);
    lookup->SetListSource(&list);
    lookup->SetKeyField(QLatin1String(keyField));
    lookup->SetDataField(QLatin1String(field.name), field.presence);
    lookup->SetDataSource(&source);
    return lookup;
}

inline platform::DbSpinEdit* Spin(const char* name, DataSource& source, Column field, int minValue, int maxValue,
                                  int step = 1, int largeStep = 10) {
    auto* spin = Named(new platform::DbSpinEdit, name);
    spin->SetLimits(minValue, maxValue);
    spin->SetIncrement(step);
    spin->SetLargeIncrement(largeStep);
    spin->SetDataField(QLatin1String(field.name), field.presence);
    spin->SetDataSource(&source);
    return spin;
}

inline platform::DbRealSpinEdit* FactorSpin(const char* name, DataSource& source, Column field) {
    auto* spin = Named(new platform::DbRealSpinEdit, name);
    spin->SetLimits(0, 1.5);
    spin->SetIncrement(0.01);
    spin->SetLargeIncrement(1);
    spin->SetSpinOnly(true);
    spin->SetDataField(QLatin1String(field.name), field.presence);
    spin->SetDataSource(&source);
    return spin;
}

inline platform::DbTextEdit* Text(const char* name, DataSource& source, Column field,
                                  DbPostMode mode = DbPostMode::OnExit) {
    auto* edit = Named(new platform::DbTextEdit, name);
    edit->SetPostMode(mode);
    edit->SetDataField(QLatin1String(field.name), field.presence);
    edit->SetDataSource(&source);
    return edit;
}

// A port number: 1 to 65535, or 0 as well where 0 has a meaning (the weight page's port that the system picks,
// a new scale's UDP client without a destination).
enum class PortZero { Refused, Taken };

inline platform::DbTextEdit* PortText(const char* name, DataSource& source, Column field, PortZero zero) {
    platform::DbTextEdit* edit = Text(name, source, field, DbPostMode::Immediate);
    edit->SetNumberRange(zero == PortZero::Taken ? 0 : 1, 65535);
    return edit;
}

inline platform::DbCheckBox* Check(const char* name, const QString& caption, DataSource& source, Column field) {
    auto* box = Named(new platform::DbCheckBox(caption), name);
    box->SetDataField(QLatin1String(field.name), field.presence);
    box->SetDataSource(&source);
    return box;
}

inline platform::DbColorEdit* Colour(const char* name, DataSource& source, Column field,
                                     platform::WindowsColor defaultColour) {
    auto* edit = Named(new platform::DbColorEdit, name);
    edit->SetDefaultColor(defaultColour);
    edit->SetDataField(QLatin1String(field.name), field.presence);
    edit->SetDataSource(&source);
    return edit;
}

inline QFormLayout* MakeForm(QWidget* parent) {
    auto* form = new QFormLayout(parent);
    form->setLabelAlignment(Qt::AlignLeft);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return form;
}

}  // namespace kestrelon::scale_page
