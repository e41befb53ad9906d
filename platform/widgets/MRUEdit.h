// A most-recently-used edit: free text with a drop-down of the texts entered before, and a button inside
// the edit that the owner gives a meaning (usually removing the shown entry from the list).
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
    QAction* Button() const { return button_; }

signals:
    void ButtonClick();

private:
    QAction* button_;
};

}  // namespace kestrelon::platform
