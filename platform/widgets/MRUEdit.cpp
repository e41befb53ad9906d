/*
 * Builds MRUComboEdit on an editable QComboBox that never inserts typed text itself. The list
 * changes only through SetItems, which AddCurrentTextToList calls after reordering. The discard
 * button is an action inside the line edit, and its trigger is passed on as ButtonClick.
 */
#include "platform/widgets/MRUEdit.h"

#include <QAction>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStyle>

namespace kestrelon::platform {

MRUComboEdit::MRUComboEdit(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // With NoInsert, pressing Enter does not add the text to the list; only AddCurrentTextToList
    // does.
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
    // The text is saved first because clear() empties the edit text, and signals are blocked so
    // listeners see no index or text changes during the rebuild.
    const QString text = currentText();
    const QSignalBlocker blocker(this);
    clear();
    addItems(items);
    setEditText(text);
}

QStringList MRUComboEdit::Items() const {
    QStringList items;
    for (int i = 0; i < count(); ++i) items << itemText(i);
    return items;
}

bool MRUComboEdit::SetEditMask(const QString& mask) {
    // anchoredPattern makes the whole text match; an empty or invalid mask returns before
    // editMask_ or the validator change.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(mask));
    if (mask.isEmpty() || !expression.isValid()) return false;
    editMask_ = mask;
    lineEdit()->setValidator(new QRegularExpressionValidator(expression, this));
    return true;
}

QString MRUComboEdit::MaskKind() const {
    return editMask_.isEmpty() ? QStringLiteral("emkStandard") : QStringLiteral("emkRegExpr");
}

void MRUComboEdit::AddCurrentTextToList(int maxCount) {
    const QString text = currentText();
    if (text.isEmpty()) return;
    QStringList items = Items();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].compare(text, Qt::CaseInsensitive) == 0) items.removeAt(i--);
    items.prepend(text);
    // With maxCount 3 and four items, the last is dropped; a maxCount of 0 or less empties the
    // list, even of the text just added.
    if (items.size() > maxCount) items.resize(std::max(0, maxCount));
    SetItems(items);
}

}  // namespace kestrelon::platform
