/*
 * Converts loosely typed QVariant values to the declared kinds of columns, and gives each Field
 * typed reads and writes of its owning DataSet's current row. Every read goes through the owner's
 * ReadValue with the field's index, and every write goes through WriteValue, so a Field holds no
 * value of its own. The anonymous helpers do the parsing for each kind. ConvertTo picks one of
 * them by FieldType, and the As... getters call them after turning null into the kind's empty
 * value. OldValue reads the row bookkeeping of the data set directly: the insert row, the edit
 * backup and the row statuses.
 */
#include "platform/data/Field.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

#include "platform/core/Exception.h"
#include "platform/data/DataSet.h"

namespace kestrelon::platform {

namespace {

using fieldvalue::IsIntegral;
using fieldvalue::IsNumber;

// Booleans become 1 or 0, and floating values round to the nearest whole number with halves away
// from zero (2.5 gives 3, -2.5 gives -3). Anything else is read as trimmed text, so " 42 " gives
// 42 while "4.0" or "abc" throws.
qint64 ToInteger(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? 1 : 0;
    if (IsIntegral(value)) return value.toLongLong();
    if (IsNumber(value)) return std::llround(value.toDouble());
    const QString text = fieldvalue::ToString(value).trimmed();
    bool ok = false;
    const qint64 result = text.toLongLong(&ok);
    if (!ok) throw Exception(QString("'%1' is not a valid integer value").arg(text));
    return result;
}

double ToFloat(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? 1.0 : 0.0;
    if (IsNumber(value)) return value.toDouble();
    const QString text = fieldvalue::ToString(value).trimmed();
    bool ok = false;
    const double result = text.toDouble(&ok);
    if (!ok) throw Exception(QString("'%1' is not a valid floating point value").arg(text));
    return result;
}

// Only the first letter of a text decides: "yes" and "True" give true, "no" and "false" give
// false. Other text must be a whole number, so "2" is true, "0" is false and "0.5" throws, while a
// floating value of 0.5 that is not text is true.
bool ToBoolean(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    if (IsNumber(value)) return value.toDouble() != 0.0;
    const QString text = fieldvalue::ToString(value).trimmed();
    if (text.isEmpty()) return false;
    const QChar first = text.at(0).toUpper();
    if (first == 'T' || first == 'Y') return true;
    if (first == 'F' || first == 'N') return false;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok) throw Exception(QString("'%1' is not a valid boolean value").arg(text));
    return number != 0;
}

// Text with a time part still reads, because the second parse takes the date of an ISO date-time.
QDate ToDate(const QVariant& value) {
    if (value.typeId() == QMetaType::QDate) return value.toDate();
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().date();
    const QString text = fieldvalue::ToString(value).trimmed();
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid()) date = QDateTime::fromString(text, Qt::ISODate).date();
    if (!date.isValid()) throw Exception(QString("'%1' is not a valid date").arg(text));
    return date;
}

QDateTime ToDateTime(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
    // A bare date becomes the start of that day, both for QDate values and for date-only text.
    if (value.typeId() == QMetaType::QDate) return value.toDate().startOfDay();
    const QString text = fieldvalue::ToString(value).trimmed();
    QDateTime dateTime = QDateTime::fromString(text, Qt::ISODate);
    if (!dateTime.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid()) dateTime = date.startOfDay();
    }
    if (!dateTime.isValid()) throw Exception(QString("'%1' is not a valid date and time").arg(text));
    return dateTime;
}

}  // namespace

QString FieldTypeName(FieldType type) {
    switch (type) {
        case FieldType::Unknown:
            return "Unknown";
        case FieldType::String:
            return "String";
        case FieldType::Integer:
            return "Integer";
        case FieldType::Float:
            return "Float";
        case FieldType::Boolean:
            return "Boolean";
        case FieldType::Date:
            return "Date";
        case FieldType::DateTime:
            return "DateTime";
        case FieldType::Blob:
            return "Blob";
    }
    // Reached only for a value outside the listed enumerators.
    return "Unknown";
}

namespace fieldvalue {

// A default-constructed QVariant and an explicit nullptr both count as null.
bool IsNull(const QVariant& value) {
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

bool IsIntegral(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            return true;
        default:
            return false;
    }
}

bool IsNumber(const QVariant& value) {
    return IsIntegral(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

QString ToString(const QVariant& value) {
    if (IsNull(value)) return QString();
    switch (value.typeId()) {
        case QMetaType::Bool:
            // True and False are written so that ToBoolean reads them back by their first letter.
            return value.toBool() ? "True" : "False";
        case QMetaType::Double:
        case QMetaType::Float:
            // Fifteen significant digits keep 0.1 as "0.1" instead of printing the binary rounding
            // noise of the double.
            return QString::number(value.toDouble(), 'g', 15);
        case QMetaType::QDate:
            return value.toDate().toString(Qt::ISODate);
        case QMetaType::QDateTime:
            return value.toDateTime().toString(Qt::ISODate);
        case QMetaType::QByteArray:
            return QString::fromUtf8(value.toByteArray());
        default:
            return value.toString();
    }
}

QVariant ConvertTo(FieldType type, const QVariant& value) {
    // Null passes through every kind unconverted, so a cleared value stays null instead of
    // becoming "" or 0.
    if (IsNull(value)) return QVariant();
    switch (type) {
        case FieldType::Unknown:
            return value;
        case FieldType::String:
            return ToString(value);
        case FieldType::Integer:
            return ToInteger(value);
        case FieldType::Float:
            return ToFloat(value);
        case FieldType::Boolean:
            return ToBoolean(value);
        case FieldType::Date:
            return ToDate(value);
        case FieldType::DateTime:
            return ToDateTime(value);
        case FieldType::Blob:
            // Bytes are kept as they are; any other value is stored as the UTF-8 of its text form.
            return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : ToString(value).toUtf8();
    }
    return value;
}

}  // namespace fieldvalue

Field::Field(DataSet& owner, int index, FieldDef def) : owner_(owner), index_(index), def_(std::move(def)) {}

QVariant Field::Value() const {
    return owner_.ReadValue(index_);
}

bool Field::IsNull() const {
    return fieldvalue::IsNull(Value());
}

// Finds where the value from before the change lives. Without a row, or for a row being inserted,
// there is none. A row with a pending change keeps it in original, and the current row under edit
// keeps it in the data set's edit backup. Otherwise the stored values are still the old ones.
QVariant Field::OldValue() const {
    const DataSet::Row* row = owner_.ReadRow();
    if (!row) return QVariant();
    if (row == owner_.insertRow_ || row->status == DataSet::RowStatus::Inserted) return QVariant();
    if (row->status != DataSet::RowStatus::Unchanged) return row->original[index_];
    if (owner_.state_ == DataSetState::Edit && row == owner_.CurrentRow()) return owner_.editBackup_[index_];
    return row->values[index_];
}

QString Field::AsString() const {
    return fieldvalue::ToString(Value());
}

// Reads through AsLargeInt, so the same conversion and null rules apply.
int Field::AsInteger() const {
    return static_cast<int>(AsLargeInt());
}

qint64 Field::AsLargeInt() const {
    const QVariant value = Value();
    return fieldvalue::IsNull(value) ? 0 : ToInteger(value);
}

double Field::AsFloat() const {
    const QVariant value = Value();
    return fieldvalue::IsNull(value) ? 0.0 : ToFloat(value);
}

bool Field::AsBoolean() const {
    const QVariant value = Value();
    return fieldvalue::IsNull(value) ? false : ToBoolean(value);
}

QByteArray Field::AsBytes() const {
    const QVariant value = Value();
    if (fieldvalue::IsNull(value)) return QByteArray();
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : fieldvalue::ToString(value).toUtf8();
}

void Field::SetValue(const QVariant& value) {
    owner_.WriteValue(index_, value);
}

}  // namespace kestrelon::platform
