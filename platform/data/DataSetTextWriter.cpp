/*
 * Builds the whole delimited text in memory and then saves it in one step. Each visible row is
 * read through RecordValue by its 1-based number, so the data set's current row never moves. Each
 * cell is left empty, written bare or quoted, depending on the field type and value. The text is
 * encoded as UTF-8 or ANSI and handed to SaveFileAtomically.
 */
#include "platform/data/DataSetTextWriter.h"

#include "platform/core/AnsiText.h"
#include "platform/core/AtomicSave.h"
#include "platform/core/Exception.h"

namespace kestrelon::platform {

namespace {

// Integers, floats and booleans go unquoted. A field of unknown type is bare unless its value is a
// string, so 3 is written as 3 and the text "3" is written quoted.
bool IsBare(FieldType type, const QVariant& value) {
    switch (type) {
        case FieldType::Integer:
        case FieldType::Float:
        case FieldType::Boolean:
            return true;
        case FieldType::Unknown:
            return value.typeId() != QMetaType::QString;
        default:
            return false;
    }
}

// With the quote ", the text He said "hi" becomes "He said ""hi""".
QString Quoted(const QString& text, QChar quote) {
    QString doubled = text;
    doubled.replace(quote, QString(2, quote));
    return quote + doubled + quote;
}

}  // namespace

void WriteDataSetToTextFile(const DataSet& dataSet, const QString& fileName, const TextWriterOptions& options) {
    QString text;
    if (options.header == TextHeader::ColumnNames) {
        QStringList names;
        for (const QString& name : dataSet.FieldNames()) names << Quoted(name, options.quote);
        text += names.join(options.separator) + "\r\n";
    }
    for (int recNo = 1; recNo <= dataSet.RecordCount(); ++recNo) {
        QStringList cells;
        for (int i = 0; i < dataSet.FieldCount(); ++i) {
            const FieldType type = dataSet.FieldByIndex(i).DataType();
            const QVariant value = dataSet.RecordValue(recNo, i);
            // Null values, blob fields and byte-array values all give an empty cell, so binary
            // data never reaches the text.
            if (fieldvalue::IsNull(value) || type == FieldType::Blob || value.typeId() == QMetaType::QByteArray) {
                cells << QString();
            } else if (IsBare(type, value)) {
                cells << fieldvalue::ToString(value);
            } else {
                cells << Quoted(fieldvalue::ToString(value), options.quote);
            }
        }
        text += cells.join(options.separator) + "\r\n";
    }

    QString errorText;
    // A failed save throws, carrying the error text that SaveFileAtomically reported, with the
    // file name in the message.
    if (!SaveFileAtomically(fileName, options.encoding == TextEncoding::Ansi ? StringToAnsi(text) : text.toUtf8(),
                            &errorText))
        throw Exception(QString("Cannot write \"%1\": %2").arg(fileName, errorText));
}

}  // namespace kestrelon::platform
