// The file form of a data set (fields and rows, no change log): read by memory tables, written by any data set.
#pragma once

#include <QString>
#include <QVariant>
#include <vector>

#include "platform/data/Field.h"

namespace kestrelon::platform::storage {

struct FileContent {
    std::vector<FieldDef> fields;
    std::vector<std::vector<QVariant>> rows;
};

// The format comes from the extension; ".json" is the one there is. Throws Exception when the file cannot be
// written or the extension names no format.
void WriteFile(const QString& fileName, const std::vector<FieldDef>& fields,
               const std::vector<std::vector<QVariant>>& rows);

// Throws StorageFormatException when the content is not a stored data set (and when the file is not a regular
// file or is far too large to be one), Exception when the file can't be read.
FileContent ReadFile(const QString& fileName);

}  // namespace kestrelon::platform::storage
