/*
 * Keeps INI content in a SimpleIni store that is parsed whole at Load and written out by
 * Store::Text at Save. Every accessor converts names to UTF-8 before the lookup. Text rebuilds the
 * file in load order with keyless entries first, quoting or tagging values so that the parser's
 * trimming, quote stripping and multi-line syntax read them back unchanged.
 */
#include "platform/core/IniFile.h"

#include "platform/core/AtomicSave.h"
#include "platform/core/BoundedFile.h"

#include <list>
#include <string>

// Debian's package ships the template definitions behind SI_IMPLEMENTATION; this is the one unit that
// includes the header, so the parser is compiled here and nothing is linked.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace kestrelon::platform {
namespace {

std::string Utf8(const QString& text) {
    return text.toStdString();
}

QString FromUtf8(const char* text) {
    return text == nullptr ? QString() : QString::fromUtf8(text);
}

bool HasLineBreak(const QString& value) {
    return value.contains('\n') || value.contains('\r');
}

// The parser trims values and strips one pair of enclosing quotes, and takes "<<<" as the start of a
// multi-line value; such values are written quoted so that they read back as they were.
bool NeedsQuotes(const QString& value) {
    if (value.isEmpty()) return false;
    const auto isBlank = [](QChar c) { return c == ' ' || c == '\t'; };
    if (isBlank(value.front()) || isBlank(value.back())) return true;
    // A value already in quotes gets a second pair, so the parser strips only the added pair and
    // the value keeps its own quotes.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return true;
    return value.startsWith(QLatin1String("<<<"));
}

// A multi-line value ends at the first line equal to its tag, so the tag must differ from every line.
QString MultiLineTag(const QStringList& lines) {
    // Tries END_OF_TEXT, then END_OF_TEXT_1, END_OF_TEXT_2 and so on. A line that matches the tag
    // in any letter case, or with trailing blanks, forces the next tag, so a value holding the
    // line "end_of_text " gets END_OF_TEXT_1.
    QString tag = QStringLiteral("END_OF_TEXT");
    for (int n = 1;; ++n) {
        bool clash = false;
        for (const QString& line : lines) {
            QString trimmed = line;
            while (!trimmed.isEmpty() && trimmed.back().isSpace()) trimmed.chop(1);
            if (trimmed.compare(tag, Qt::CaseInsensitive) == 0) clash = true;
        }
        if (!clash) return tag;
        tag = QStringLiteral("END_OF_TEXT_%1").arg(n);
    }
}

void WriteComment(QByteArray& out, const char* comment) {
    if (comment == nullptr || *comment == 0) return;
    out += comment;
    out += '\n';
}

}  // namespace

struct IniFile::Store {
    // The arguments select UTF-8 data, one value per key and multi-line values allowed; SetQuotes
    // makes the parser strip enclosing double quotes on load.
    Store() : ini(/*a_bIsUtf8=*/true, /*a_bMultiKey=*/false, /*a_bMultiLine=*/true) { ini.SetQuotes(true); }
    CSimpleIniA ini;

    std::list<CSimpleIniA::Entry> Sections() const {
        CSimpleIniA::TNamesDepend names;
        ini.GetAllSections(names);
        // Sorted by load order first; std::list::sort is stable, so the second sort only moves the
        // keyless section to the front.
        names.sort(CSimpleIniA::Entry::LoadOrder());
        // Keys outside any section can only be written before the first section header.
        names.sort(
            [](const CSimpleIniA::Entry& a, const CSimpleIniA::Entry& b) { return *a.pItem == 0 && *b.pItem != 0; });
        return names;
    }

    std::list<CSimpleIniA::Entry> Keys(const char* section) const {
        CSimpleIniA::TNamesDepend names;
        ini.GetAllKeys(section, names);
        names.sort(CSimpleIniA::Entry::LoadOrder());
        return names;
    }

    // Sections are separated by one blank line, and a section's comment goes before its header;
    // the keyless section has no header.
    QByteArray Text() const {
        QByteArray out;
        bool first = true;
        for (const CSimpleIniA::Entry& section : Sections()) {
            if (!first) out += '\n';
            first = false;
            WriteComment(out, section.pComment);
            if (*section.pItem != 0) out += '[' + QByteArray(section.pItem) + "]\n";
            for (const CSimpleIniA::Entry& key : Keys(section.pItem)) {
                WriteComment(out, key.pComment);
                const QString value = FromUtf8(ini.GetValue(section.pItem, key.pItem, ""));
                out += QByteArray(key.pItem) + '=';
                if (HasLineBreak(value)) {
                    // Example: the value a, CRLF, b splits into the lines a and b and is written
                    // as <<<END_OF_TEXT, a, b and END_OF_TEXT, each on its own line.
                    const QStringList lines = QString(value).replace("\r\n", "\n").replace('\r', '\n').split('\n');
                    const QByteArray tag = MultiLineTag(lines).toUtf8();
                    out += "<<<" + tag + '\n';
                    for (const QString& line : lines) out += line.toUtf8() + '\n';
                    out += tag;
                } else if (NeedsQuotes(value)) {
                    out += '"' + value.toUtf8() + '"';
                } else {
                    out += value.toUtf8();
                }
                out += '\n';
            }
        }
        return out;
    }
};

IniFile::IniFile() : store_(std::make_unique<Store>()) {}

IniFile::IniFile(const QString& fileName) : IniFile() {
    Load(fileName);
}

IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

bool IniFile::Load(const QString& fileName) {
    // The name is taken before reading, so even after a failed load Save writes to this file.
    fileName_ = fileName;
    // Content is cleared first, so every failing path below leaves it empty.
    store_->ini.Reset();
    QByteArray bytes;
    if (ReadBoundedFile(fileName, kMaxSettingsFileSize, bytes) != FileRead::Read) return false;
    // Invalid UTF-8 becomes replacement characters and NUL bytes go, so the parser sees clean text.
    const QByteArray text = QString::fromUtf8(bytes).remove(QChar(0)).toUtf8();
    // SimpleIni reports failures as negative error codes; zero and positive codes mean the data
    // loaded.
    return store_->ini.LoadData(text.constData(), static_cast<size_t>(text.size())) >= 0;
}

bool IniFile::Save(QString* errorText) const {
    return SaveAs(fileName_, errorText);
}

bool IniFile::SaveAs(const QString& fileName, QString* errorText) const {
    return SaveFileAtomically(fileName, store_->Text(), errorText);
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    // The null default tells a missing key from an empty value, so an empty value returns empty
    // text, not defaultValue.
    const char* value = store_->ini.GetValue(Utf8(section).c_str(), Utf8(key).c_str(), nullptr);
    return value == nullptr ? defaultValue : FromUtf8(value);
}

int IniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    QString text = ReadString(section, key);
    int base = 10;
    if (text.startsWith('$')) {
        text.remove(0, 1);
        base = 16;
    } else if (text.size() > 2 && text.startsWith('0') && (text[1] == 'x' || text[1] == 'X')) {
        text.remove(0, 2);
        base = 16;
    }
    bool ok = false;
    const int value = text.toInt(&ok, base);
    if (ok) return value;
    // Example: "$FFFFFFFF" overflows toInt, then reads as the pattern 4294967295 and returns -1;
    // decimal "4294967295" gets no second try and gives the default.
    if (base == 16) {
        // Hexadecimal covers the full 32 bits, as a bit pattern.
        const uint pattern = text.toUInt(&ok, 16);
        if (ok) return static_cast<int>(pattern);
    }
    return defaultValue;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    // The default is passed as 1 or 0, so a missing value, or one such as "true", returns it
    // unchanged, while "2" or "$10" is true.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // Each key holds one value, so this replaces an existing value; an absent section is created.
    store_->ini.SetValue(Utf8(section).c_str(), Utf8(key).c_str(), Utf8(value).c_str());
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::SectionExists(const QString& section) const {
    return store_->ini.GetSection(Utf8(section).c_str()) != nullptr;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
    return store_->ini.GetValue(Utf8(section).c_str(), Utf8(key).c_str(), nullptr) != nullptr;
}

QStringList IniFile::ReadSections() const {
    QStringList names;
    for (const CSimpleIniA::Entry& section : store_->Sections())
        if (*section.pItem != 0) names << FromUtf8(section.pItem);
    return names;
}

QStringList IniFile::ReadSection(const QString& section) const {
    QStringList names;
    for (const CSimpleIniA::Entry& key : store_->Keys(Utf8(section).c_str())) names << FromUtf8(key.pItem);
    return names;
}

void IniFile::EraseSection(const QString& section) {
    store_->ini.Delete(Utf8(section).c_str(), nullptr);
}

void IniFile::DeleteKey(const QString& section, const QString& key) {
    store_->ini.Delete(Utf8(section).c_str(), Utf8(key).c_str());
}

void IniFile::Clear() {
    // fileName_ is kept, so a later Save writes an empty file under the same name.
    store_->ini.Reset();
}

}  // namespace kestrelon::platform
