// Whether the user's app mode is dark, as the Windows personalisation key records it (the desktop's
// colour-scheme preference is kept there, see platform/widgets/SkinColorScheme.h).
#pragma once

namespace kestrelon {

// True only when the key exists, holds "AppsUseLightTheme" and that value reads as the integer 0.
bool DarkModeIsEnabled();

}  // namespace kestrelon
