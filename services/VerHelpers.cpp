/*
 * Builds a version block from values compiled into the build and reads string values out of it by
 * key. GetProductName and GetProductVersion each load a fresh block per call, while
 * GetProductNameAndVersion loads one block and reads both keys from it.
 */
#include "services/VerHelpers.h"

#include "BuildInfo.h"

namespace kestrelon {

std::unique_ptr<VersionInfo> LoadVersionInfo() {
    auto block = std::make_unique<VersionInfo>();
    block->Values = {
        {"ProductName", KESTRELON_PRODUCT_NAME}, {"ProductVersion", KESTRELON_PRODUCT_VERSION},
        {"FileVersion", KESTRELON_FILE_VERSION}, {"LegalCopyright", KESTRELON_LEGAL_COPYRIGHT},
        {"Comments", KESTRELON_COMMENTS},
    };
    return block;
}

QString GetVersionInfoValue(const VersionInfo* block, const QString& key) {
    if (key.isEmpty() || block == nullptr) return {};
    return block->Values.value(key);
}

QString GetProductName() {
    return GetVersionInfoValue(LoadVersionInfo().get(), "ProductName");
}

QString GetProductVersion() {
    return GetVersionInfoValue(LoadVersionInfo().get(), "ProductVersion");
}

QString GetProductNameAndVersion() {
    const auto block = LoadVersionInfo();
    // A missing value is empty, so a build with no version still gives the name followed by one
    // trailing blank.
    return GetVersionInfoValue(block.get(), "ProductName") + " " + GetVersionInfoValue(block.get(), "ProductVersion");
}

}  // namespace kestrelon
