// One column of a data set: typed access to the value of the data set's current row.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace kestrelon::platform {

class DataSet;

// Declared kind of a column. Values written through a field are converted to its kind;
// Unknown (an SQL expression without a declared type) keeps whatever is written.
enum class FieldType { Unknown, String, Integer, Float, Boolean, Date, DateTime, Blob };

// Name and kind of a column, as a memory table is defined or a file describes it.
// Size is the declared width of a text column (informational: texts are not cut).
struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
};

QString FieldTypeName(FieldType type);

// A field belongs to its data set from Open to Close; Close destroys it, so keep no pointer past AfterClose.
// Reads give the current row (null when there is none); writes need the data set in edit or insert state
// and throw "Dataset not in edit or insert mode" otherwise. A value that does not convert throws.
class Field {
public:
    Field(DataSet& owner, int index, FieldDef def);
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const QString& FieldName() const { return def_.name; }
    int Index() const { return index_; }
    FieldType DataType() const { return def_.type; }
    int Size() const { return def_.size; }
    DataSet& GetDataSet() const { return owner_; }

    bool IsNull() const;
    QVariant Value() const;
    // The value as it was fetched or last applied, before the pending change of this row.
    QVariant OldValue() const;

    // Null reads as "", 0, 0.0, false or empty bytes. Texts that are not numbers throw on AsInteger/AsFloat;
    // AsBoolean of a text is true for T.../Y... or a non-zero integer, false for ""/F.../N.../0.
    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;

    void SetValue(const QVariant& value);
    void SetAsString(const QString& value) { SetValue(value); }
    void SetAsInteger(int value) { SetValue(value); }
    void SetAsLargeInt(qint64 value) { SetValue(value); }
    void SetAsFloat(double value) { SetValue(value); }
    void SetAsBoolean(bool value) { SetValue(value); }
    void Clear() { SetValue(QVariant()); }

private:
    DataSet& owner_;
    int index_;
    FieldDef def_;
};

// Conversions shared by fields, filters and lookups.
namespace fieldvalue {
bool IsNull(const QVariant& value);
// Whole numbers of any width, and those together with floating-point ones (booleans are neither).
bool IsIntegral(const QVariant& value);
bool IsNumber(const QVariant& value);
// The value converted to the kind of a column; throws Exception for a text that is not of that kind.
QVariant ConvertTo(FieldType type, const QVariant& value);
QString ToString(const QVariant& value);
}  // namespace fieldvalue

}  // namespace kestrelon::platform
