// Export of a data set's rows to a delimited text file (the event log's CSV file).
#pragma once

#include <QChar>
#include <QString>

#include "platform/data/DataSet.h"

namespace kestrelon::platform {

enum class TextHeader { ColumnNames, None };
enum class TextEncoding { Utf8, Ansi };

struct TextWriterOptions {
    QChar separator = ',';
    // Column names, text and date values are enclosed in it, an inner one doubled; numbers and booleans are not.
    QChar quote = '"';
    TextHeader header = TextHeader::ColumnNames;
    TextEncoding encoding = TextEncoding::Utf8;
};

// Rewrites the file with every visible row of the data set in order, one line each (CR LF); null values
// are empty and blobs are left out (empty). Written through a temporary file and a rename; the position of
// the data set does not change. Throws Exception when the file cannot be written.
void WriteDataSetToTextFile(const DataSet& dataSet, const QString& fileName, const TextWriterOptions& options = {});

}  // namespace kestrelon::platform
