/*
 * Keeps a data set's rows in memory and gives DataSet its content from field definitions or from a
 * JSON file. LoadContent and ReloadContent supply content when the set opens or reloads, and
 * BeforeContentClosed writes persistent rows to the file. ApplyChange does nothing, because the
 * rows are themselves the store. LoadFromFile reads first, then closes and reopens, steering the
 * other overrides through two flags.
 */
#include "platform/data/MemTable.h"
#include "platform/data/Logging.h"

#include <QFileInfo>

#include "platform/core/ErrorText.h"
#include "platform/data/StorageJson.h"

namespace kestrelon::platform {

MemTable::MemTable(QObject* parent) : DataSet(parent) {}

MemTable::~MemTable() {
    // Only an open, persistent table with a file name has rows to write.
    if (!Active() || !GetResourceOptions().persistent || GetResourceOptions().persistentFileName.isEmpty()) return;
    try {
        WriteRowsToFile(GetResourceOptions().persistentFileName);
    } catch (const std::exception& error) {
        // Destruction cannot report; the caller flushes beforehand when the outcome matters.
        qCDebug(lcPlatformData).noquote() << objectName() + ": the rows were not saved:" << ErrorText(error);
    }
}

void MemTable::AddFieldDef(const QString& name, FieldType type, int size) {
    if (Active()) throw Exception("Cannot change the fields of an open memory table");
    fieldDefs_.push_back({name, type, size});
}

void MemTable::ClearFieldDefs() {
    if (Active()) throw Exception("Cannot change the fields of an open memory table");
    fieldDefs_.clear();
}

void MemTable::EmptyDataSet() {
    RemoveAllRows();
}

void MemTable::LoadFromFile(const QString& fileName) {
    // The file is read first, so a bad file throws before the open table is touched.
    Content content = ReadContent(fileName);
    if (Active()) {
        // skipSave_ stops the close from writing the rows that are about to be replaced over the
        // persistent file. Both flags are reset when the step they guard throws.
        skipSave_ = true;
        try {
            Close();
        } catch (...) {
            skipSave_ = false;
            throw;
        }
        skipSave_ = false;
    }
    fieldDefs_ = content.fields;
    pendingFileContent_ = std::move(content);
    loadingFile_ = true;
    try {
        Open();
    } catch (...) {
        loadingFile_ = false;
        throw;
    }
    loadingFile_ = false;
}

DataSet::Content MemTable::LoadContent() {
    // Hands over the file content once, leaving the pending copy moved-from.
    if (loadingFile_) return std::move(pendingFileContent_);
    const ResourceOptions& options = GetResourceOptions();
    if (options.persistent && !options.persistentFileName.isEmpty() && QFileInfo::exists(options.persistentFileName)) {
        Content content = ReadContent(options.persistentFileName);
        // The file's fields replace the definitions so that they match the loaded rows.
        fieldDefs_ = content.fields;
        return content;
    }
    if (fieldDefs_.empty()) throw Exception(QString("The memory table \"%1\" has no fields").arg(objectName()));
    Content content;
    content.fields = fieldDefs_;
    return content;
}

DataSet::Content MemTable::ReloadContent() {
    Content content;
    // Nothing is read again; the content carries only keepRows.
    content.keepRows = true;
    return content;
}

// There is no store behind the rows, so a posted change needs no applying.
void MemTable::ApplyChange(Row&, UpdateKind) {}

void MemTable::BeforeContentClosed() {
    const ResourceOptions& options = GetResourceOptions();
    if (skipSave_ || !options.persistent || options.persistentFileName.isEmpty()) return;
    WriteRowsToFile(options.persistentFileName);
}

DataSet::Content MemTable::ReadContent(const QString& fileName) {
    storage::FileContent file = storage::ReadFile(fileName);
    Content content;
    content.fields = std::move(file.fields);
    for (auto& values : file.rows) {
        auto row = std::make_unique<Row>();
        row->values = std::move(values);
        content.rows.push_back(std::move(row));
    }
    return content;
}

}  // namespace kestrelon::platform
