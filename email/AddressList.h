// The address lists of a message and the comma text that the log and the dialog show them in.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrelon {

// Held in ascending order, letter case ignored; an address equal to one already listed apart from letter
// case is not added again.
class TAddressList {
public:
    // Returns whether the address was added.
    bool Add(const QString& address);
    void Clear() { items_.clear(); }
    // Removes the first entry equal to the text, letter case ignored.
    bool Remove(const QString& address);
    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.isEmpty(); }
    const QStringList& Items() const { return items_; }
    QString CommaText() const;

private:
    QStringList items_;
};

// The items joined by commas; an item holding a blank, a comma or a double quote is enclosed in double
// quotes with its inner double quotes doubled.
QString CommaText(const QStringList& items);

// The addresses of a text that may hold several: spaces and double quotes removed, ";" taken as ",",
// split at the commas, empty pieces dropped.
QStringList NormalizeAddresses(const QString& text);

}  // namespace kestrelon
