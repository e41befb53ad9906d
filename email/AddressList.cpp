/*
 * Keeps a message's address list sorted and free of entries that differ only in letter case, and
 * turns address lists into and out of comma text. Add finds its slot by binary search, so it
 * relies on items_ staying in the case-insensitive order that its own inserts keep.
 */
#include "email/AddressList.h"

#include <algorithm>

namespace kestrelon {

bool TAddressList::Add(const QString& address) {
    const auto position =
        std::lower_bound(items_.begin(), items_.end(), address,
                         [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // lower_bound stops on an equal entry when there is one, so this single check catches a
    // duplicate such as "A@x" against "a@x".
    if (position != items_.end() && position->compare(address, Qt::CaseInsensitive) == 0) return false;
    items_.insert(position, address);
    return true;
}

bool TAddressList::Remove(const QString& address) {
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (items_[i].compare(address, Qt::CaseInsensitive) == 0) {
            items_.removeAt(i);
            return true;
        }
    }
    return false;
}

QString TAddressList::CommaText() const {
    return kestrelon::CommaText(items_);
}

QString CommaText(const QStringList& items) {
    QStringList parts;
    parts.reserve(items.size());
    for (const QString& item : items) {
        if (item.contains(' ') || item.contains(',') || item.contains('"')) {
            QString quoted = item;
            // An item He"y is written as "He""y", so a reader can tell inner quotes from the
            // enclosing ones.
            quoted.replace('"', QStringLiteral("\"\""));
            parts << '"' + quoted + '"';
        } else {
            parts << item;
        }
    }
    return parts.join(',');
}

QStringList NormalizeAddresses(const QString& text) {
    QString normalized = text;
    // "a@x; b@y" becomes "a@x;b@y", then "a@x,b@y", then the two addresses.
    normalized.remove(' ');
    normalized.replace(';', ',');
    normalized.remove('"');
    return normalized.split(',', Qt::SkipEmptyParts);
}

}  // namespace kestrelon
