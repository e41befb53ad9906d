/*
 * Checks IniFile, an in-memory INI document that loads from a file and saves back to one. The
 * cases cover lookup that ignores case but keeps the stored spelling, the order of sections and
 * keys, values that survive a round trip, tolerance of corrupt bytes, the settings size limit,
 * replacement through a rename, clean-up of leftovers, and integer and boolean parsing. The
 * fixture gives each test its own temporary folder under TestHome, removed along with the fixture.
 * Its raw Write and Read helpers go around IniFile to set up file bytes and to inspect them.
 */
#include "platform/core/IniFile.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/core/BoundedFile.h"
#include "support/TestSupport.h"

using kestrelon::platform::IniFile;

namespace {

class IniFileTest : public testing::Test {
protected:
    // QTemporaryDir replaces the XXXXXX with a unique name and deletes the folder when the fixture
    // is destroyed.
    QTemporaryDir folder{kestrelon::test::TestHome() + "/ini-XXXXXX"};

    QString Path(const QString& name) const { return folder.filePath(name); }

    // Returns the full path of the file it wrote; the number of bytes written is not checked.
    QString Write(const QString& name, const QByteArray& content) const {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    static QByteArray Read(const QString& path) {
        QFile file(path);
        // A file that cannot be opened reads as empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(IniFileTest, KeysKeepTheirSpellingAndAreFoundIgnoringCase) {
    const QString path = Write("a.ini", "[FormMain]\nWindowState=wsNormal\nHeight=768\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("formmain", "WINDOWSTATE"), "wsNormal");
    // A write to an existing key keeps its stored spelling, so "height" updates "Height", while a
    // new key keeps the spelling it was given.
    ini.WriteString("FORMMAIN", "height", "800");
    ini.WriteString("FormMain", "Width", "1024");
    ASSERT_TRUE(ini.Save());

    EXPECT_EQ(Read(path), "[FormMain]\nWindowState=wsNormal\nHeight=800\nWidth=1024\n");
    EXPECT_EQ(IniFile(path).ReadSections(), QStringList{"FormMain"});
}

TEST_F(IniFileTest, SectionsAndKeysKeepTheirOrder) {
    IniFile ini;
    ini.WriteString("Zeta", "b", "1");
    ini.WriteString("Alpha", "z", "2");
    ini.WriteString("Zeta", "a", "3");
    ini.WriteString("Alpha", "c", "4");
    const QString path = Path("order.ini");
    ASSERT_TRUE(ini.SaveAs(path));

    const IniFile loaded(path);
    EXPECT_EQ(loaded.ReadSections(), (QStringList{"Zeta", "Alpha"}));
    EXPECT_EQ(loaded.ReadSection("zeta"), (QStringList{"b", "a"}));
    EXPECT_EQ(loaded.ReadSection("Alpha"), (QStringList{"z", "c"}));
    // Sections and keys keep the order in which they first appeared, not a sorted order, and a
    // blank line separates sections in the saved file.
    EXPECT_EQ(Read(path), "[Zeta]\nb=1\na=3\n\n[Alpha]\nz=2\nc=4\n");
}

TEST_F(IniFileTest, ValuesRoundTripThroughTheFile) {
    // Each value here is one a bare key=value line could not hold unchanged: empty, spaces at
    // either end, quotes, text resembling the file's own syntax, non-ASCII, '=' and ';', and line
    // breaks.
    const QString values[] = {
        "plain",
        "",
        "  leading and trailing  ",
        "\"quoted\"",
        "<<<END_OF_TEXT",
        "Gewicht \u00c4\u00d6\u00dc \u20ac",
        "a=b;c",
        "The following Tickets are attached to this message as PDF files:\n\n",
        "first\n\nlast",
        "line\nEND_OF_TEXT\nmore",
        "\n",
        " indented\nsecond ",
    };
    IniFile ini;
    for (int i = 0; i < int(std::size(values)); ++i) ini.WriteString("S", QString("k%1").arg(i), values[i]);
    ini.WriteString("S", "after", "intact");
    ASSERT_TRUE(ini.SaveAs(Path("values.ini")));

    const IniFile loaded(Path("values.ini"));
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(loaded.ReadString("S", QString("k%1").arg(i), "<missing>"), values[i]) << i;
    EXPECT_EQ(loaded.ReadString("S", "after"), "intact");
    // 12 values plus "after" make 13 keys, so no value was split into extra keys or swallowed the
    // next one.
    EXPECT_EQ(loaded.ReadSection("S").size(), int(std::size(values)) + 1);
}

TEST_F(IniFileTest, CorruptContentLoadsWhatCanBeReadAndNeverThrows) {
    // Sized by the arrays: the first part holds a NUL byte, so its length cannot be taken from the text.
    const char head[] = "\xff\xfe\x00\x01garbage without equals\n[Good]\nKey=Value\n[broken section\n=no key\n";
    const char tail[] = "\x80\x81\xc3(\n[Tail]\nMulti=<<<NEVER_ENDS\nline\n";
    // Subtracting one drops the terminating NUL that the literal adds.
    QByteArray junk(head, sizeof head - 1);
    junk += QByteArray(tail, sizeof tail - 1);
    const QString path = Write("corrupt.ini", junk);

    IniFile ini;
    EXPECT_NO_THROW(ini.Load(path));
    EXPECT_EQ(ini.ReadString("Good", "Key"), "Value");
    EXPECT_TRUE(ini.SectionExists("Tail"));
    // Saving after a corrupt load must not throw, and the good key must survive the rewrite.
    EXPECT_NO_THROW(ini.Save());
    EXPECT_EQ(IniFile(path).ReadString("Good", "Key"), "Value");
}

TEST_F(IniFileTest, MissingFileIsEmptyUnderItsName) {
    IniFile ini;
    // Load reports false for a missing file but keeps its name, so Save later creates the file at
    // that path.
    EXPECT_FALSE(ini.Load(Path("missing.ini")));
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_EQ(ini.FileName(), Path("missing.ini"));
    ini.WriteInteger("S", "k", 5);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(IniFile(Path("missing.ini")).ReadInteger("S", "k", 0), 5);
}

// Settings of ours take a few kilobytes; a file above the limit would cost seconds and hundreds of megabytes.
TEST_F(IniFileTest, AFileAboveTheSettingsLimitIsReadAsEmptyWithOneWarningAndLeftAsItIs) {
    QByteArray content = "[FormMain]\nWidth=1024\n";
    while (content.size() <= kestrelon::platform::kMaxSettingsFileSize) content += "; padding padding padding\n";
    const QString path = Write("FormMain_settings.ini", content);
    const kestrelon::test::CapturedWarnings warnings;
    IniFile ini;
    EXPECT_FALSE(ini.Load(path));
    EXPECT_FALSE(ini.ValueExists("FormMain", "Width"));
    EXPECT_EQ(warnings.Count({path, "above the limit of 262144"}), 1) << warnings.Messages().join('\n').toStdString();
    // A file that is too large is left exactly as it was, never rewritten.
    EXPECT_EQ(Read(path), content);

    // Cut to exactly the limit, the content keeps its first lines and is read.
    content.resize(kestrelon::platform::kMaxSettingsFileSize);
    Write("FormMain_settings.ini", content);
    EXPECT_TRUE(ini.Load(path)) << "a file at the limit is read";
    EXPECT_EQ(ini.ReadInteger("FormMain", "Width", 0), 1024);
}

TEST_F(IniFileTest, SaveReplacesTheFileThroughARename) {
    const QString path = Write("atomic.ini", "[Old]\nKey=1\n");
    const QString link = Path("atomic-link.ini");
    // A hard link shares the file's data. Had Save written in place, the link would show the new
    // content; a rename gives the path a new file and leaves the link with the old one.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);

    IniFile ini(path);
    ini.WriteString("New", "Key", "2");
    ASSERT_TRUE(ini.Save());

    EXPECT_EQ(Read(link), "[Old]\nKey=1\n") << "the old file was written in place, not replaced";
    EXPECT_EQ(IniFile(path).ReadString("New", "Key"), "2");
    // The two entries are the file and its link.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2) << "a temporary file was left";
}

TEST_F(IniFileTest, SaveRemovesTheTemporaryFilesAnInterruptedSaveLeft) {
    const QString path = Write("FormMain_settings.ini", "[S]\nk=1\n");
    // Leftovers are the file's own name plus a dot and six characters. A different suffix, an
    // extra part after those six characters, or another base name are kept.
    const QStringList left{path + ".Qx7pL2", path + ".000000"};
    const QStringList kept{path + ".bak", path + ".Qx7pL2.old", Path("other.ini.Qx7pL2")};
    for (const QString& leftover : left + kept) Write(QFileInfo(leftover).fileName(), "[Half");
    IniFile ini(path);
    ini.WriteString("S", "k", "2");
    ASSERT_TRUE(ini.Save());
    for (const QString& leftover : left) EXPECT_FALSE(QFileInfo::exists(leftover)) << leftover.toStdString();
    for (const QString& other : kept) EXPECT_TRUE(QFileInfo::exists(other)) << other.toStdString();
    EXPECT_EQ(IniFile(path).ReadString("S", "k"), "2");
}

TEST_F(IniFileTest, SaveToAnUnwritablePlaceFails) {
    const QString notAFolder = Write("plain-file", "x");
    IniFile ini;
    ini.WriteString("S", "k", "v");
    // No file can be created under a plain file, an IniFile with no name cannot Save, and the
    // plain file is left unchanged.
    EXPECT_FALSE(ini.SaveAs(notAFolder + "/settings.ini"));
    EXPECT_FALSE(IniFile().Save()) << "no file name";
    EXPECT_EQ(Read(notAFolder), "x");
}

TEST_F(IniFileTest, ReadIntegerAcceptsDecimalAndHexadecimal) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"12", 12},  {"-3", -3}, {"$1F", 31}, {"0x1f", 31},  {"0XFFFFFFFF", -1},
        {"abc", 99}, {"", 99},   {"0x", 99},  {"12abc", 99}, {"2147483648", 99},
    };
    IniFile ini;
    for (const Case& c : cases) {
        ini.WriteString("S", "k", c.text);
        EXPECT_EQ(ini.ReadInteger("S", "k", 99), c.expected) << c.text;
    }
    EXPECT_EQ(ini.ReadInteger("S", "missing", 7), 7);
}

TEST_F(IniFileTest, ReadBoolTakesAnyNonZeroIntegerAsTrue) {
    struct Case {
        const char* text;
        bool defaultValue;
        bool expected;
    } cases[] = {
        {"1", false, true}, {"0", true, false}, {"2", false, true}, {"yes", true, true}, {"yes", false, false},
    };
    IniFile ini;
    for (const Case& c : cases) {
        ini.WriteString("S", "k", c.text);
        EXPECT_EQ(ini.ReadBool("S", "k", c.defaultValue), c.expected) << c.text;
    }
    // WriteBool stores true as "1".
    ini.WriteBool("S", "b", true);
    EXPECT_EQ(ini.ReadString("S", "b"), "1");
}

TEST_F(IniFileTest, EraseSectionAndDeleteKeyRemoveOnlyWhatTheyName) {
    IniFile ini;
    ini.WriteString("A", "x", "1");
    ini.WriteString("A", "y", "2");
    ini.WriteString("B", "z", "3");
    // Section and key names match regardless of case, and only the named key and section go.
    ini.DeleteKey("a", "X");
    ini.EraseSection("b");
    EXPECT_FALSE(ini.ValueExists("A", "x"));
    EXPECT_TRUE(ini.ValueExists("A", "y"));
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_EQ(ini.ReadSections(), QStringList{"A"});
}

}  // namespace
