// A most-recently-used edit: free text with a drop-down of the texts entered before, an optional
// regular-expression mask on what can be typed, and a button inside the edit that the owner gives a
// meaning (usually removing the shown entry from the list) or hides. The owner loads and saves the list.
#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

class QAction;

namespace kestrelon::platform {

class MRUComboEdit : public QComboBox {
    Q_OBJECT

public:
    explicit MRUComboEdit(QWidget* parent = nullptr);

    QString Text() const { return currentText(); }
    void SetText(const QString& text);
    // Replaces the drop-down's entries; the shown text stays.
    void SetItems(const QStringList& items);
    QStringList Items() const;
    QAction* Button() const { return button_; }

    // The mask's expression (the whole text must match it); an expression that is not valid, or an empty
    // one, keeps the mask in force and returns false.
    QString EditMask() const { return editMask_; }
    bool SetEditMask(const QString& mask);
    // "emkRegExpr" with a mask, "emkStandard" without.
    QString MaskKind() const;

    // Puts the shown text at the top of the list, once in any letter case, and keeps at most maxCount
    // entries (the oldest, at the bottom, go). An empty text changes nothing.
    void AddCurrentTextToList(int maxCount);

signals:
    void ButtonClick();

private:
    QAction* button_;
    QString editMask_;
};

}  // namespace kestrelon::platform
