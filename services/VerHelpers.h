// Who the program is: the string values of its version information.
#pragma once

#include <QHash>
#include <QString>
#include <memory>

namespace kestrelon {

// The version-information block: its string values by key ("ProductName", "ProductVersion",
// "FileVersion", "LegalCopyright", "Comments").
struct VersionInfo {
    QHash<QString, QString> Values;
};

// A fresh block of the values compiled into this build; the caller owns it.
std::unique_ptr<VersionInfo> LoadVersionInfo();

// Empty when the key is empty, the block is null, or the value is missing or empty.
QString GetVersionInfoValue(const VersionInfo* block, const QString& key);

QString GetProductName();
QString GetProductVersion();

// ProductName, one blank, ProductVersion ("Kestrelon 5.0"); names the application folders.
QString GetProductNameAndVersion();

}  // namespace kestrelon
