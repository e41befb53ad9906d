#include "platform/data/StorageJson.h"
#include "platform/data/Logging.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "platform/core/AtomicSave.h"
#include "platform/core/BoundedFile.h"
#include "platform/core/Exception.h"
#include "platform/data/MemTable.h"

namespace kestrelon::platform::storage {

namespace {

const char* const kFormat = "Kestrelon data set";
// A day of the event log takes well under a megabyte; a file far larger is not read into memory.
constexpr qint64 kMaxStorageFileSize = 16 * 1024 * 1024;
const int kVersion = 1;

void CheckExtension(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix != "json") {
        throw Exception(QString("\"%1\": the storage format of the extension \"%2\" is not supported (use .json)")
                            .arg(fileName, suffix));
    }
}

bool TypeFromName(const QString& name, FieldType* type) {
    static const FieldType all[] = {FieldType::Unknown, FieldType::String, FieldType::Integer,  FieldType::Float,
                                    FieldType::Boolean, FieldType::Date,   FieldType::DateTime, FieldType::Blob};
    for (FieldType candidate : all) {
        if (FieldTypeName(candidate) == name) {
            *type = candidate;
            return true;
        }
    }
    return false;
}

QJsonValue ToJson(FieldType type, const QVariant& stored) {
    if (fieldvalue::IsNull(stored)) return QJsonValue(QJsonValue::Null);
    QVariant value = stored;
    try {
        value = fieldvalue::ConvertTo(type, stored);
    } catch (const Exception& error) {
        qCDebug(lcPlatformData).noquote() << "A stored value is kept as text:" << error.Message();
        return fieldvalue::ToString(stored);
    }
    switch (type) {
        case FieldType::Integer:
            return QJsonValue(value.toLongLong());
        case FieldType::Float:
            return value.toDouble();
        case FieldType::Boolean:
            return value.toBool();
        case FieldType::Blob:
            return QString::fromLatin1(value.toByteArray().toBase64());
        case FieldType::Unknown:
            if (value.typeId() == QMetaType::Bool) return value.toBool();
            if (fieldvalue::IsIntegral(value)) return QJsonValue(value.toLongLong());
            if (fieldvalue::IsNumber(value)) return value.toDouble();
            if (value.typeId() == QMetaType::QByteArray) return QString::fromLatin1(value.toByteArray().toBase64());
            return fieldvalue::ToString(value);
        default:
            return fieldvalue::ToString(value);
    }
}

// nullopt-like: returns false when the JSON value does not fit the field.
bool FromJson(FieldType type, const QJsonValue& json, QVariant* value) {
    if (json.isNull() || json.isUndefined()) {
        *value = QVariant();
        return true;
    }
    switch (type) {
        case FieldType::String:
            if (!json.isString()) return false;
            *value = json.toString();
            return true;
        case FieldType::Integer: {
            if (!json.isDouble()) return false;
            const double number = json.toDouble();
            if (std::floor(number) != number) return false;
            *value = json.toInteger();
            return true;
        }
        case FieldType::Float:
            if (!json.isDouble()) return false;
            *value = json.toDouble();
            return true;
        case FieldType::Boolean:
            if (!json.isBool()) return false;
            *value = json.toBool();
            return true;
        case FieldType::Date: {
            const QDate date = QDate::fromString(json.toString(), Qt::ISODate);
            if (!json.isString() || !date.isValid()) return false;
            *value = date;
            return true;
        }
        case FieldType::DateTime: {
            const QDateTime dateTime = QDateTime::fromString(json.toString(), Qt::ISODate);
            if (!json.isString() || !dateTime.isValid()) return false;
            *value = dateTime;
            return true;
        }
        case FieldType::Blob: {
            if (!json.isString()) return false;
            const auto decoded =
                QByteArray::fromBase64Encoding(json.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) return false;
            *value = *decoded;
            return true;
        }
        case FieldType::Unknown:
            if (json.isBool()) {
                *value = json.toBool();
            } else if (json.isDouble()) {
                const double number = json.toDouble();
                *value = std::floor(number) == number && std::fabs(number) < 9.0e15 ? QVariant(json.toInteger())
                                                                                    : QVariant(number);
            } else if (json.isString()) {
                *value = json.toString();
            } else {
                return false;
            }
            return true;
    }
    return false;
}

}  // namespace

void WriteFile(const QString& fileName, const std::vector<FieldDef>& fields,
               const std::vector<std::vector<QVariant>>& rows) {
    CheckExtension(fileName);
    QJsonArray fieldArray;
    for (const FieldDef& field : fields) {
        QJsonObject def{{"name", field.name}, {"type", FieldTypeName(field.type)}};
        if (field.size > 0) def.insert("size", field.size);
        fieldArray.append(def);
    }
    QJsonArray rowArray;
    for (const auto& values : rows) {
        QJsonObject row;
        for (size_t i = 0; i < fields.size(); ++i) {
            row.insert(fields[i].name, ToJson(fields[i].type, i < values.size() ? values[i] : QVariant()));
        }
        rowArray.append(row);
    }
    const QJsonObject root{{"format", kFormat}, {"version", kVersion}, {"fields", fieldArray}, {"rows", rowArray}};

    QString errorText;
    if (!SaveFileAtomically(fileName, QJsonDocument(root).toJson(QJsonDocument::Indented), &errorText))
        throw Exception(QString("Cannot write \"%1\": %2").arg(fileName, errorText));
}

FileContent ReadFile(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix != "json") {
        throw StorageFormatException(
            QString("\"%1\": the storage format of the extension \"%2\" is not recognised").arg(fileName, suffix));
    }
    QByteArray bytes;
    QString reason = QStringLiteral("No such file or directory");
    switch (ReadBoundedFile(fileName, kMaxStorageFileSize, bytes, &reason)) {
        case FileRead::Read:
            break;
        case FileRead::Missing:
        case FileRead::Unreadable:
            throw Exception(QString("Cannot read \"%1\": %2").arg(fileName, reason));
        case FileRead::Skipped:
            // Not a regular file, or far too large: whatever it is, it is no stored data set.
            throw StorageFormatException(
                QString("\"%1\" cannot be read as a stored data set: %2").arg(fileName, reason));
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw StorageFormatException(QString("\"%1\" is not valid JSON: %2 at offset %3")
                                         .arg(fileName, parseError.errorString())
                                         .arg(parseError.offset));
    }
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value("format").toString() != QLatin1String(kFormat)) {
        throw StorageFormatException(QString("\"%1\" does not hold a stored data set").arg(fileName));
    }
    if (root.value("version").toInt(-1) != kVersion) {
        throw StorageFormatException(QString("\"%1\": storage version %2 is not supported")
                                         .arg(fileName, root.value("version").toVariant().toString()));
    }
    auto unreadable = [&](const QString& what) {
        return StorageFormatException(QString("\"%1\": %2 cannot be read").arg(fileName, what));
    };

    FileContent content;
    if (!root.value("fields").isArray()) throw unreadable("the field list");
    QHash<QString, int> indexOf;
    const QJsonArray fieldArray = root.value("fields").toArray();
    for (qsizetype i = 0; i < fieldArray.size(); ++i) {
        const QJsonObject def = fieldArray.at(i).toObject();
        FieldDef field;
        field.name = def.value("name").toString();
        field.size = def.value("size").toInt(0);
        if (!fieldArray.at(i).isObject() || field.name.isEmpty() || indexOf.contains(field.name) ||
            !TypeFromName(def.value("type").toString(), &field.type)) {
            throw unreadable(QString("field %1").arg(i + 1));
        }
        indexOf.insert(field.name, static_cast<int>(content.fields.size()));
        content.fields.push_back(field);
    }
    if (!root.value("rows").isArray()) throw unreadable("the row list");
    const QJsonArray rowArray = root.value("rows").toArray();
    for (qsizetype r = 0; r < rowArray.size(); ++r) {
        if (!rowArray.at(r).isObject()) throw unreadable(QString("row %1").arg(r + 1));
        const QJsonObject row = rowArray.at(r).toObject();
        std::vector<QVariant> values(content.fields.size());
        for (auto it = row.begin(); it != row.end(); ++it) {
            const auto index = indexOf.constFind(it.key());
            if (index == indexOf.constEnd()) throw unreadable(QString("row %1, field \"%2\"").arg(r + 1).arg(it.key()));
            const FieldDef& field = content.fields[static_cast<size_t>(*index)];
            if (!FromJson(field.type, it.value(), &values[static_cast<size_t>(*index)])) {
                throw unreadable(QString("row %1, field \"%2\"").arg(r + 1).arg(it.key()));
            }
        }
        content.rows.push_back(std::move(values));
    }
    return content;
}

}  // namespace kestrelon::platform::storage
