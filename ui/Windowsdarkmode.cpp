/*
 * Reads the current user's personalisation key: a missing key or missing value counts as light,
 * and only a stored 0 for the light-theme value means dark.
 */
#include "ui/Windowsdarkmode.h"

#include "platform/core/Registry.h"
#include "platform/widgets/SkinColorScheme.h"

namespace kestrelon {

bool DarkModeIsEnabled() {
    using platform::Registry;
    using platform::RegistryRoot;
    if (!Registry::KeyExists(RegistryRoot::CurrentUser, platform::kPersonalizeKey)) return false;
    const auto value =
        Registry::ReadInteger(RegistryRoot::CurrentUser, platform::kPersonalizeKey, platform::kAppsUseLightTheme);
    return value && *value == 0;
}

}  // namespace kestrelon
