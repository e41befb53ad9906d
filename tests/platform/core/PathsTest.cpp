/*
 * Covers the path helpers. PathCombine joins two parts with one slash, returns the other part when
 * either is empty, lets an absolute second part win, and throws std::invalid_argument on a NUL
 * character. ExpandEnvironmentStrings replaces %NAME% only for variables that are set, and
 * ChangeFileExt changes or adds the extension of the file name only.
 */
#include "platform/core/Paths.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace kestrelon::platform;

TEST(PathCombine, FollowsTheJoiningRules) {
    struct Case {
        QString first, second, expected;
    } cases[] = {
        {"", "app-settings.sqlite", "app-settings.sqlite"},
        {"/data", "app-settings.sqlite", "/data/app-settings.sqlite"},
        {"/data/", "x", "/data/x"},
        {"/data", "/other/x", "/other/x"},
        {"/data", "", "/data"},
    };
    // The third case shows a trailing slash is not doubled: "/data/" plus "x" gives "/data/x".
    for (const auto& c : cases) EXPECT_EQ(PathCombine(c.first, c.second), c.expected) << c.first.toStdString();
}

TEST(PathCombine, RefusesCharactersNoPathMayHold) {
    EXPECT_THROW(PathCombine("/data", QString("a") + QChar(0) + "b"), std::invalid_argument);
}

TEST(ExpandEnvironmentStrings, ReplacesKnownVariablesAndKeepsTheRest) {
    qputenv("KESTRELON_T1", "/tmp/t1");
    // Unsetting makes the unexpanded case hold whatever the environment had before.
    qunsetenv("KESTRELON_NOT_SET");
    struct Case {
        QString text, expected;
    } cases[] = {
        {"%KESTRELON_T1%\\k", "/tmp/t1\\k"},
        {"%KESTRELON_NOT_SET%/x", "%KESTRELON_NOT_SET%/x"},
        {"50% of %KESTRELON_T1%", "50% of /tmp/t1"},
        {"no variables", "no variables"},
        {"%%", "%%"},
        {"trailing %", "trailing %"},
    };
    // The third case shows that the unknown name " of " between the first two percent signs does
    // not stop the later %KESTRELON_T1% from expanding.
    for (const auto& c : cases) EXPECT_EQ(ExpandEnvironmentStrings(c.text), c.expected) << c.text.toStdString();
}

TEST(ChangeFileExt, ReplacesOnlyTheFilePartsExtension) {
    // The dot in the folder name is not taken as an extension, so one is appended.
    EXPECT_EQ(ChangeFileExt("/a.b/name", "txt"), "/a.b/name.txt");
    EXPECT_EQ(ChangeFileExt("/a/name.ini", "txt"), "/a/name.txt");
}
