/*
 * Checks that LoadableModule::Get turns a base name into a shared library file ending in .so,
 * keeps one instance per name, and resolves typed entry points. A missing file or entry is
 * reported as an Exception whose message names it.
 */
#include <gtest/gtest.h>

#include "platform/core/Exception.h"
#include "platform/core/LoadableModule.h"

using kestrelon::platform::Exception;
using kestrelon::platform::LoadableModule;

TEST(LoadableModule, AModuleBesideTheProgramIsLoadedOnceAndItsEntryRuns) {
    LoadableModule& module = LoadableModule::Get("kestrelon-test-module");
    // A second Get for the same name returns the same object, so the library is opened once.
    EXPECT_EQ(&LoadableModule::Get("kestrelon-test-module"), &module);
    EXPECT_TRUE(module.FileName().endsWith("/kestrelon-test-module.so")) << module.FileName().toStdString();
    // Entry takes the function type as its template argument and returns something callable; the
    // test module's entry answers 42.
    EXPECT_EQ(module.Entry<int()>("KestrelonTestModuleAnswer")(), 42);
}

TEST(LoadableModule, AMissingModuleOrEntryIsAClearError) {
    try {
        LoadableModule::Get("kestrelon-no-such-module");
        FAIL() << "a missing module loaded";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().contains("\"kestrelon-no-such-module.so\" is not installed"))
            << error.Message().toStdString();
    }
    try {
        // The module itself loads here, so only the entry lookup can throw.
        LoadableModule::Get("kestrelon-test-module").Entry<int()>("NoSuchEntry");
        FAIL() << "a missing entry was found";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().contains("has no entry NoSuchEntry")) << error.Message().toStdString();
    }
}
