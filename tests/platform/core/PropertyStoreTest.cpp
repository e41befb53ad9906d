/*
 * Tests PropertyStore, which holds a list of properties, each a section, a key and a getter and
 * setter pair, and saves them to or loads them from an INI file at its storage name. StoreTo calls
 * the getters and rewrites the whole file; RestoreFrom reads the file and passes each stored text
 * to the matching setter, leaving properties missing from the file alone. Setters decide what a
 * text means, helped by ParsePropertyInteger and ParsePropertyBool, which return an empty optional
 * for text they cannot read.
 */
#include "platform/core/PropertyStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <stdexcept>

#include "platform/core/IniFile.h"
#include "support/TestSupport.h"

using namespace kestrelon::platform;

namespace {

// A stand-in form with the kind of properties a window keeps.
struct FormState {
    // Defaults let tests tell untouched fields from restored ones, e.g. height stays 600 when
    // nothing is read.
    int height = 600;
    int width = 800;
    QString windowState = "wsNormal";
    bool fullScreen = false;
};

class PropertyStoreTest : public testing::Test {
protected:
    QTemporaryDir folder{kestrelon::test::TestHome() + "/store-XXXXXX"};
    QString path = folder.filePath("FormMain_settings.ini");

    // Registers four properties in a fixed order, FormMain before ActionViewFullScreen, with
    // WindowState added last but in FormMain; the saved-file test depends on this order.
    static void Register(PropertyStore& store, FormState& form) {
        store.AddProperty(
            "FormMain", "Height", [&form] { return QString::number(form.height); },
            [&form](const QString& v) {
                // Text that is not a number leaves the field as it was.
                if (auto n = ParsePropertyInteger(v)) form.height = *n;
            });
        store.AddProperty(
            "FormMain", "Width", [&form] { return QString::number(form.width); },
            [&form](const QString& v) {
                if (auto n = ParsePropertyInteger(v)) form.width = *n;
            });
        store.AddProperty(
            "ActionViewFullScreen", "Checked", [&form] { return PropertyBoolText(form.fullScreen); },
            [&form](const QString& v) {
                if (auto b = ParsePropertyBool(v)) form.fullScreen = *b;
            });
        store.AddProperty(
            "FormMain", "WindowState", [&form] { return form.windowState; },
            [&form](const QString& v) { form.windowState = v; });
    }

    // Writes raw bytes to path, replacing any file there, so a test can start from a crafted INI.
    void WriteFile(const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
};

TEST_F(PropertyStoreTest, MissingFileRestoresNothing) {
    FormState form;
    bool setterCalled = false;
    PropertyStore store(path);
    Register(store, form);
    store.AddProperty(
        "X", "Y", [] { return QString(); }, [&](const QString&) { setterCalled = true; });
    // With no file, RestoreFrom returns false and calls no setter.
    EXPECT_FALSE(store.RestoreFrom());
    EXPECT_FALSE(setterCalled);
    EXPECT_EQ(form.height, 600);
    EXPECT_FALSE(QFile::exists(path)) << "restoring must not create the file";
}

TEST_F(PropertyStoreTest, StoredPropertiesRestoreIntoANewInstance) {
    FormState saved{1024, 1280, "wsMaximized", true};
    PropertyStore first(path);
    Register(first, saved);
    ASSERT_TRUE(first.StoreTo());

    const IniFile ini(path);
    // Sections follow the order of first registration, and WindowState, added last, still lands in
    // FormMain after Height and Width.
    EXPECT_EQ(ini.ReadSections(), (QStringList{"FormMain", "ActionViewFullScreen"}));
    EXPECT_EQ(ini.ReadSection("FormMain"), (QStringList{"Height", "Width", "WindowState"}));
    EXPECT_EQ(ini.ReadString("ActionViewFullScreen", "Checked"), "True");

    FormState restored;
    // The storage name can also be given after construction.
    PropertyStore second;
    second.SetStorageName(path);
    Register(second, restored);
    EXPECT_TRUE(second.RestoreFrom());
    EXPECT_EQ(restored.height, 1024);
    EXPECT_EQ(restored.width, 1280);
    EXPECT_EQ(restored.windowState, "wsMaximized");
    EXPECT_TRUE(restored.fullScreen);
}

TEST_F(PropertyStoreTest, PropertiesAbsentFromTheFileKeepTheirValues) {
    // The key is written in lower case and still restores Width to 1000, so key matching ignores
    // case.
    WriteFile("[FormMain]\nwidth=1000\n");
    FormState form;
    PropertyStore store(path);
    Register(store, form);
    EXPECT_TRUE(store.RestoreFrom());
    EXPECT_EQ(form.width, 1000);
    EXPECT_EQ(form.height, 600);
    EXPECT_EQ(form.windowState, "wsNormal");
}

TEST_F(PropertyStoreTest, BadValuesGoToTheSetterWhichMayIgnoreThem) {
    // Each bad text still reaches its setter: Height and Checked are dropped by their parsers,
    // while WindowState accepts any text.
    WriteFile("[FormMain]\nHeight=tall\nWindowState=wsSideways\n[ActionViewFullScreen]\nChecked=maybe\n");
    FormState form;
    PropertyStore store(path);
    Register(store, form);
    EXPECT_TRUE(store.RestoreFrom());
    EXPECT_EQ(form.height, 600);
    EXPECT_EQ(form.windowState, "wsSideways");
    EXPECT_FALSE(form.fullScreen);
}

TEST_F(PropertyStoreTest, ThrowingSetterDoesNotStopTheOtherProperties) {
    WriteFile("[Broken]\nValue=x\n[FormMain]\nHeight=700\nWidth=900\n");
    FormState form;
    PropertyStore store(path);
    store.AddProperty(
        "Broken", "Value", [] { return QString("x"); },
        [](const QString&) { throw std::runtime_error("cannot apply"); });
    // The throwing setter is registered first, so the restored Height and Width show RestoreFrom
    // goes on past a failing property.
    Register(store, form);
    EXPECT_TRUE(store.RestoreFrom());
    EXPECT_EQ(form.height, 700);
    EXPECT_EQ(form.width, 900);
}

TEST_F(PropertyStoreTest, StoreReplacesTheWholeFile) {
    // The stale section and the unregistered Extra key must vanish, and Height is written from the
    // form as 600.
    WriteFile("[Stale]\nKey=1\n[FormMain]\nHeight=1\nExtra=2\n");
    FormState form;
    PropertyStore store(path);
    Register(store, form);
    ASSERT_TRUE(store.StoreTo());
    const IniFile ini(path);
    EXPECT_FALSE(ini.SectionExists("Stale"));
    EXPECT_FALSE(ini.ValueExists("FormMain", "Extra"));
    EXPECT_EQ(ini.ReadInteger("FormMain", "Height", 0), 600);
}

TEST_F(PropertyStoreTest, ThrowingGetterKeepsTheStoredValue) {
    // When a getter throws, StoreTo keeps the value already in the file for that key and still
    // writes the other properties.
    WriteFile("[IdSMTPSettings]\nHost=smtp.example.org\n");
    FormState form;
    PropertyStore store(path);
    store.AddProperty(
        "IdSMTPSettings", "Host", []() -> QString { throw std::runtime_error("not readable now"); },
        [](const QString&) {});
    Register(store, form);
    ASSERT_TRUE(store.StoreTo());
    const IniFile ini(path);
    EXPECT_EQ(ini.ReadString("IdSMTPSettings", "Host"), "smtp.example.org");
    EXPECT_EQ(ini.ReadInteger("FormMain", "Width", 0), 800);
}

TEST_F(PropertyStoreTest, UnwritableFileFailsAndKeepsTheOldOne) {
    FormState form;
    // The storage path runs through the regular file written below, so it cannot be created;
    // StoreTo must fail and leave that file as it was.
    PropertyStore store(path + "/inside-a-file.ini");
    WriteFile("[FormMain]\nHeight=1\n");
    Register(store, form);
    EXPECT_FALSE(store.StoreTo());
    EXPECT_EQ(IniFile(path).ReadInteger("FormMain", "Height", 0), 1);
    // A store with no storage name cannot save.
    EXPECT_FALSE(PropertyStore().StoreTo()) << "no storage name";
}

TEST_F(PropertyStoreTest, MultiLineTextRoundTrips) {
    // The body ends in two newlines, so line breaks and trailing blank lines must survive the
    // round trip.
    QString body = "The following Tickets are attached to this message as PDF files:\n\n";
    PropertyStore store(path);
    store.AddProperty(
        "IdMessageTicket", "Body", [&] { return body; }, [&](const QString& v) { body = v; });
    ASSERT_TRUE(store.StoreTo());
    body.clear();
    ASSERT_TRUE(store.RestoreFrom());
    EXPECT_EQ(body, "The following Tickets are attached to this message as PDF files:\n\n");
}

TEST(PropertyTextTest, ParsesTheTextsOfCommonTypes) {
    EXPECT_EQ(PropertyBoolText(true), "True");
    EXPECT_EQ(PropertyBoolText(false), "False");
    // Boolean parsing ignores case and accepts 1 and 0, but no other words.
    EXPECT_EQ(ParsePropertyBool("TRUE"), true);
    EXPECT_EQ(ParsePropertyBool("false"), false);
    EXPECT_EQ(ParsePropertyBool("1"), true);
    EXPECT_EQ(ParsePropertyBool("0"), false);
    EXPECT_EQ(ParsePropertyBool("yes"), std::nullopt);
    // Integers may be padded with spaces; trailing letters or empty text give no value.
    EXPECT_EQ(ParsePropertyInteger(" 42 "), 42);
    EXPECT_EQ(ParsePropertyInteger("-7"), -7);
    EXPECT_EQ(ParsePropertyInteger("4x"), std::nullopt);
    EXPECT_EQ(ParsePropertyInteger(""), std::nullopt);
}

}  // namespace

// A FIFO, a link to /dev/zero or a folder where the file should be: nothing is restored and nothing blocks,
// one warning names it, and the store then replaces it with a file of its own.
TEST_F(PropertyStoreTest, ASpecialFileInPlaceOfTheFileRestoresNothingAndIsReplacedByTheStore) {
    // Each kind of special file comes from the test support; the store runs on another thread with
    // a 10 s limit, so a read that blocks on a FIFO fails the test instead of hanging it.
    for (const auto& kind : kestrelon::test::SpecialFileKinds()) {
        SCOPED_TRACE(kind.said);
        const QString special = folder.filePath(QString("special-%1.ini").arg(kind.name));
        ASSERT_TRUE(kind.make(special));
        // Exactly one captured warning must mention both the path and the kind's description.
        const kestrelon::test::CapturedWarnings warnings;
        FormState form;
        PropertyStore store(special);
        Register(store, form);
        auto run = std::async(std::launch::async, [&] {
            const bool restored = store.RestoreFrom();
            // RestoreFrom runs first, then StoreTo replaces what restore refused to read.
            return std::pair(restored, store.StoreTo());
        });
        ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "blocked on " << kind.said;
        const auto [restored, stored] = run.get();
        EXPECT_FALSE(restored);
        EXPECT_EQ(form.width, 800);
        EXPECT_EQ(warnings.Count({special, kind.said}), 1) << warnings.Messages().join('\n').toStdString();
        // A file cannot replace a folder, so only that kind makes StoreTo fail.
        if (QString(kind.said) == "a folder") {
            EXPECT_FALSE(stored) << "a folder is not replaced";
        } else {
            EXPECT_TRUE(stored);
            EXPECT_EQ(IniFile(special).ReadInteger("FormMain", "Width", 0), 800);
        }
    }
}
