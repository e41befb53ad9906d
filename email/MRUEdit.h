// A most-recently-used edit: an editable drop-down whose list holds the texts entered before, with a
// regular-expression mask on what can be typed. Its list lives in an MRU repository item.
#pragma once

#include "services/FvDMFolderUtils.h"

#include <QComboBox>
#include <QString>

namespace kestrelon {

class MRUEdit : public QComboBox {
    Q_OBJECT

public:
    // The repository item's name names the list file.
    MRUEdit(const QString& repositoryItemName, QWidget* parent = nullptr);

    QString Text() const { return currentText(); }
    void SetText(const QString& text);

    // The mask kind and its expression; an expression that is not valid keeps the mask in force.
    QString EditMask() const { return editMask_; }
    bool SetEditMask(const QString& mask);
    QString MaskKind() const { return QStringLiteral("emkRegExpr"); }

    MRURepositoryItem& RepositoryItem() { return item_; }
    // Puts the entered text at the top of the list (once, letter case ignored).
    void AddCurrentTextToList();
    void LoadItems();
    void SaveItems() const;

private:
    void RefreshList();

    MRURepositoryItem item_;
    QString editMask_;
};

// The mask of the address edits: letters, digits, ".", "_", "@", "," and ";".
inline constexpr auto kAddressEditMask = "[0-9a-zA-Z._@,;]+";

}  // namespace kestrelon
