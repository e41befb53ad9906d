/*
 * Checks that the product name, version and version-info values come from constants compiled in
 * through BuildInfo.h. It also checks that GetVersionInfoValue gives an empty string for an empty
 * key, an unknown key or a null block.
 */
#include "services/VerHelpers.h"

#include <gtest/gtest.h>

#include "BuildInfo.h"

using namespace kestrelon;

TEST(VersionInfo, ProductNameAndVersionComeFromTheValuesCompiledIn) {
    EXPECT_EQ(GetProductName(), "Kestrelon");
    EXPECT_EQ(GetProductVersion(), "5.0");
    EXPECT_EQ(GetProductNameAndVersion(), "Kestrelon 5.0");

    const auto block = LoadVersionInfo();
    ASSERT_NE(block, nullptr);
    // The expected values are the same build macros, so the test holds whatever values they are
    // given.
    EXPECT_EQ(GetVersionInfoValue(block.get(), "LegalCopyright"), KESTRELON_LEGAL_COPYRIGHT);
    EXPECT_EQ(GetVersionInfoValue(block.get(), "Comments"), KESTRELON_COMMENTS);
    EXPECT_EQ(GetVersionInfoValue(block.get(), "FileVersion"), KESTRELON_FILE_VERSION);
    EXPECT_FALSE(GetVersionInfoValue(block.get(), "FileVersion").isEmpty());
}

TEST(VersionInfo, ValueIsEmptyForAnEmptyKeyAnUnknownKeyOrNoBlock) {
    const auto block = LoadVersionInfo();
    EXPECT_EQ(GetVersionInfoValue(block.get(), ""), "");
    EXPECT_EQ(GetVersionInfoValue(block.get(), "CompanyNameThatIsNotThere"), "");
    // A null block is accepted and gives an empty string, not a failure.
    EXPECT_EQ(GetVersionInfoValue(nullptr, "ProductName"), "");
}
