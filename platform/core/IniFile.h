// Windows-style INI files: sections and keys looked up without regard to letter case, kept as first
// written and in their order; text in UTF-8.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace kestrelon::platform {

// The file is read once, at construction or Load, and written only by Save. Content that cannot be
// parsed never fails a load: lines that are neither a section, a key=value pair nor a comment are
// skipped, and invalid UTF-8 is read with replacement characters. Values are trimmed; a value enclosed
// in double quotes loses them (so leading and trailing blanks survive as "  text  "); a value that holds
// line breaks is written in multi-line form.
class IniFile {
public:
    IniFile();
    // Loads the file; a missing or unreadable file gives an empty one under that name.
    explicit IniFile(const QString& fileName);
    ~IniFile();
    IniFile(IniFile&&) noexcept;
    IniFile& operator=(IniFile&&) noexcept;

    QString FileName() const { return fileName_; }

    // Replaces the content with the file's; returns false (content empty) when it is missing or unreadable, and
    // when it is not a regular file or is above kMaxSettingsFileSize (those with a warning, see ReadBoundedFile).
    bool Load(const QString& fileName);

    // Writes the whole content through a temporary file renamed over the target, so a failed write
    // leaves the old file intact, and removes the temporary files an interrupted save left beside it.
    // Returns false when the file cannot be written; errorText then says why.
    bool Save(QString* errorText = nullptr) const;
    bool SaveAs(const QString& fileName, QString* errorText = nullptr) const;

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // Decimal, or hexadecimal after "$" or "0x"; anything else gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // An integer other than 0 is true; a value that is no integer gives the default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    // Written as "1" or "0".
    void WriteBool(const QString& section, const QString& key, bool value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

    // Names as written, in file order.
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const;

    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);
    void Clear();

private:
    struct Store;
    std::unique_ptr<Store> store_;
    QString fileName_;
};

}  // namespace kestrelon::platform
