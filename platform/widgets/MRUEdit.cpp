#include "platform/widgets/MRUEdit.h"

#include <QAction>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>

namespace kestrelon::platform {

MRUComboEdit::MRUComboEdit(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(false);
    button_ = lineEdit()->addAction(style()->standardIcon(QStyle::SP_DialogDiscardButton), QLineEdit::TrailingPosition);
    button_->setObjectName(QStringLiteral("MRUEditButton"));
    button_->setToolTip(QStringLiteral("Remove"));
    connect(button_, &QAction::triggered, this, &MRUComboEdit::ButtonClick);
}

void MRUComboEdit::SetText(const QString& text) {
    setEditText(text);
}

void MRUComboEdit::SetItems(const QStringList& items) {
    const QString text = currentText();
    const QSignalBlocker blocker(this);
    clear();
    addItems(items);
    setEditText(text);
}

}  // namespace kestrelon::platform
