// Windows font names resolve to installed fonts of their kind and keep their names.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include "platform/core/FontSubstitutes.h"

namespace kestrelon::platform {
namespace {

// Gives the family Qt actually draws for a requested name, which can differ from the name the
// QFont keeps.
QString ResolvedFontFamily(const QString& family) {
    return QFontInfo(QFont(family)).family();
}

TEST(FontSubstitutes, MissingWindowsFamiliesAreDrawnInAnInstalledFontOfTheirKindUnderTheirOwnName) {
    InstallFontSubstitutes();
    const QString fixed = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    const QString general = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    struct Case {
        const char* family;
        bool fixedPitch;
    } cases[] = {{"Fixedsys", true},  {"Terminal", true}, {"Lucida Console", true},
                 {"Segoe UI", false}, {"Tahoma", false},  {"MS Sans Serif", false}};
    for (const Case& c : cases) {
        // Families installed on this machine need no substitute, so they are skipped.
        if (QFontDatabase::hasFamily(c.family)) continue;
        const QFont stored(c.family);
        const QFontInfo shown(stored);
        // The stored name stays the Windows name, while drawing uses the system fixed font for
        // fixed-pitch names and the general font for the rest.
        EXPECT_EQ(stored.family(), c.family);
        EXPECT_EQ(shown.fixedPitch(), c.fixedPitch) << c.family << " is drawn in " << shown.family().toStdString();
        EXPECT_EQ(shown.family(), c.fixedPitch ? fixed : general) << c.family;
        EXPECT_EQ(ResolvedFontFamily(c.family), shown.family());
    }
    // Where Liberation Mono is installed, Courier New resolves to it instead of to the system
    // fixed font.
    if (!QFontDatabase::hasFamily("Courier New") && QFontDatabase::hasFamily("Liberation Mono")) {
        EXPECT_EQ(ResolvedFontFamily("Courier New"), "Liberation Mono");
    }
}

TEST(FontSubstitutes, InstalledFamiliesAreLeftAlone) {
    InstallFontSubstitutes();
    const QString installed = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    ASSERT_TRUE(QFontDatabase::hasFamily(installed));
    // Installing substitutes adds none for a family that is already present.
    EXPECT_TRUE(QFont::substitutes(installed).isEmpty());
    EXPECT_EQ(ResolvedFontFamily(installed), installed);
}

}  // namespace
}  // namespace kestrelon::platform
