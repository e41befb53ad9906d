/*
 * Tests Registry, a static store of typed integer and string values addressed by a root, a
 * backslash-separated key path and a value name. The fixture clears it before and after each test
 * because the store is shared across tests. Writes create missing parent keys, lookups ignore case
 * and leading or trailing backslashes, and each root keeps its own keys.
 */
#include "platform/core/Registry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace kestrelon::platform;

namespace {

// Key path with a trailing backslash, which lookups treat the same as one without.
const QString Personalize = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize\\";

class RegistryTest : public testing::Test {
protected:
    void SetUp() override { Registry::Clear(); }
    void TearDown() override { Registry::Clear(); }
};

TEST_F(RegistryTest, ValuesKeepTheirType) {
    Registry::WriteInteger(RegistryRoot::CurrentUser, Personalize, "AppsUseLightTheme", 0);
    Registry::WriteString(RegistryRoot::CurrentUser, Personalize, "Name", "0");
    EXPECT_EQ(Registry::ReadInteger(RegistryRoot::CurrentUser, Personalize, "AppsUseLightTheme"), 0);
    // Reading a value as the other type gives no value rather than converting it, so integer 0 and
    // string "0" stay apart.
    EXPECT_EQ(Registry::ReadString(RegistryRoot::CurrentUser, Personalize, "AppsUseLightTheme"), std::nullopt);
    EXPECT_EQ(Registry::ReadInteger(RegistryRoot::CurrentUser, Personalize, "Name"), std::nullopt);
    EXPECT_EQ(Registry::ReadString(RegistryRoot::CurrentUser, Personalize, "Name"), "0");
    EXPECT_EQ(Registry::ReadInteger(RegistryRoot::CurrentUser, Personalize, "Missing"), std::nullopt);
}

TEST_F(RegistryTest, PathsAndNamesIgnoreCaseAndOuterBackslashes) {
    Registry::WriteInteger(RegistryRoot::CurrentUser, Personalize, "AppsUseLightTheme", 1);
    // The same key in other case, with a leading backslash and no trailing one.
    const QString other = "\\software\\MICROSOFT\\windows\\currentversion\\themes\\personalize";
    EXPECT_TRUE(Registry::KeyExists(RegistryRoot::CurrentUser, other));
    EXPECT_EQ(Registry::ReadInteger(RegistryRoot::CurrentUser, other, "appsuselighttheme"), 1);
    EXPECT_TRUE(Registry::KeyExists(RegistryRoot::CurrentUser, "Software\\Microsoft")) << "parents are created";
    EXPECT_FALSE(Registry::KeyExists(RegistryRoot::LocalMachine, Personalize)) << "roots are apart";
}

TEST_F(RegistryTest, DeletingAKeyRemovesItsSubKeysOnly) {
    Registry::WriteString(RegistryRoot::CurrentUser, "Software\\Ferrovane\\Kestrelon", "A", "1");
    Registry::WriteString(RegistryRoot::CurrentUser, "Software\\Ferrovane\\Kestrelon\\Sub", "B", "2");
    Registry::WriteString(RegistryRoot::CurrentUser, "Software\\Ferrovane\\KestrelonOther", "C", "3");
    // Deletion takes a lower-case path and removes the whole subtree, but a sibling whose name
    // only starts with the same text survives; a second delete finds nothing and returns false.
    EXPECT_TRUE(Registry::DeleteKey(RegistryRoot::CurrentUser, "software\\ferrovane\\kestrelon"));
    EXPECT_FALSE(Registry::KeyExists(RegistryRoot::CurrentUser, "Software\\Ferrovane\\Kestrelon\\Sub"));
    EXPECT_TRUE(Registry::KeyExists(RegistryRoot::CurrentUser, "Software\\Ferrovane\\KestrelonOther"));
    EXPECT_FALSE(Registry::DeleteKey(RegistryRoot::CurrentUser, "Software\\Ferrovane\\Kestrelon"));
}

TEST_F(RegistryTest, DeleteValueLeavesTheKey) {
    Registry::WriteInteger(RegistryRoot::CurrentUser, Personalize, "AppsUseLightTheme", 0);
    EXPECT_TRUE(Registry::DeleteValue(RegistryRoot::CurrentUser, Personalize, "AppsUseLightTheme"));
    EXPECT_FALSE(Registry::ValueExists(RegistryRoot::CurrentUser, Personalize, "AppsUseLightTheme"));
    EXPECT_TRUE(Registry::KeyExists(RegistryRoot::CurrentUser, Personalize));
}

TEST_F(RegistryTest, WritesFromSeveralThreadsAllLand) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                Registry::WriteInteger(RegistryRoot::CurrentUser, QString("K%1").arg(t), QString("V%1").arg(i), i);
        });
    for (std::thread& writer : writers) writer.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(Registry::ReadInteger(RegistryRoot::CurrentUser, QString("K%1").arg(t), "V199"), 199);
}

}  // namespace
