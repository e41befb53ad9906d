/*
 * Ties an editable combo box to an MRU repository item: a finished edit moves the text to the
 * front of the item's list, LoadItems and SaveItems pass the item to TDMFolderUtils, and
 * RefreshList rebuilds the drop-down from it.
 */
#include "email/MRUEdit.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace kestrelon {

MRUEdit::MRUEdit(const QString& repositoryItemName, QWidget* parent) : QComboBox(parent) {
    item_.Name = repositoryItemName;
    setEditable(true);
    // Only AddCurrentTextToList changes the list; Qt inserts nothing itself.
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(false);
    SetEditMask(QString::fromLatin1(kAddressEditMask));
    connect(lineEdit(), &QLineEdit::editingFinished, this, &MRUEdit::AddCurrentTextToList);
}

void MRUEdit::SetText(const QString& text) {
    setEditText(text);
}

bool MRUEdit::SetEditMask(const QString& mask) {
    const QRegularExpression expression(QRegularExpression::anchoredPattern(mask));
    if (mask.isEmpty() || !expression.isValid()) return false;
    editMask_ = mask;
    lineEdit()->setValidator(new QRegularExpressionValidator(expression, this));
    return true;
}

void MRUEdit::AddCurrentTextToList() {
    const QString text = currentText();
    if (text.isEmpty()) return;
    // The i-- keeps the index on the entry that moved into the removed slot.
    for (qsizetype i = 0; i < item_.LookupItems.size(); ++i)
        if (item_.LookupItems[i].compare(text, Qt::CaseInsensitive) == 0) item_.LookupItems.removeAt(i--);
    item_.LookupItems.prepend(text);
    RefreshList();
}

void MRUEdit::LoadItems() {
    TDMFolderUtils::LoadMRUItems(item_);
    RefreshList();
}

void MRUEdit::SaveItems() const {
    TDMFolderUtils::SaveMRUItems(item_);
}

void MRUEdit::RefreshList() {
    const QString text = currentText();
    // clear() would otherwise emit signals and drop the edit text, which is restored below.
    const QSignalBlocker blocker(this);
    clear();
    addItems(item_.LookupItems);
    setEditText(text);
}

}  // namespace kestrelon
