// The in-memory data set: choice lists, the event log; its rows can live in a JSON file.
#pragma once

#include <QString>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/data/DataSet.h"

namespace kestrelon::platform {

// A file whose content cannot be read as a stored data set: invalid JSON, not our storage format,
// or an object in it (a field, a row, a value) that does not fit.
class StorageFormatException : public Exception {
public:
    using Exception::Exception;
};

// Open creates the table from its field definitions, empty, or, when the resource options make it
// persistent and the file exists, from the file (whose fields then replace the definitions). Close saves a
// persistent table first (a failure throws and the table stays open) and then drops the rows. Without
// cached updates every post is final at once.
class MemTable : public DataSet {
    Q_OBJECT
public:
    explicit MemTable(QObject* parent = nullptr);
    // A persistent table that is still open is saved; errors are dropped there.
    ~MemTable() override;

    void AddFieldDef(const QString& name, FieldType type, int size = 0);
    void ClearFieldDefs();
    const std::vector<FieldDef>& FieldDefs() const { return fieldDefs_; }

    // Deletes every row; nothing is logged.
    void EmptyDataSet();
    // Replaces fields and rows with those of the file (format from the extension, ".json") and opens the
    // table. StorageFormatException when the content cannot be read, Exception when the file cannot; the
    // table is unchanged on failure.
    void LoadFromFile(const QString& fileName);

protected:
    Content LoadContent() override;
    Content ReloadContent() override;
    void ApplyChange(Row& row, UpdateKind kind) override;
    void BeforeContentClosed() override;

private:
    static Content ReadContent(const QString& fileName);

    std::vector<FieldDef> fieldDefs_;
    bool loadingFile_ = false;
    bool skipSave_ = false;
    Content pendingFileContent_;
};

}  // namespace kestrelon::platform
