// Editor helpers shared by the test executables whose library reaches platform/widgets.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/widgets/ButtonEdit.h"

namespace kestrelon::test {

// Records what a data-aware editor asks of its field: "Edit" and "Post:<value>".
class RecordingBinding : public platform::EditDataBinding {
public:
    explicit RecordingBinding(QStringList& log) : log_(log) {}
    void Edit() override { log_ << "Edit"; }
    void PostValue(const QString& value) override { log_ << "Post:" + value; }

private:
    QStringList& log_;
};

}  // namespace kestrelon::test
