// Fonts that stored settings and screens name after Windows, resolved on Linux: a family that is not
// installed is drawn in an installed one of its kind, while the font keeps the name it was given (so that
// editors show and store the name as it was).
#pragma once

#include <QString>

namespace kestrelon::platform {

// Installs, for each Windows family the program names that is not installed, Qt font substitutes: the
// fixed-pitch ones ("Fixedsys", "Terminal", "Courier New", "Consolas", "Lucida Console") resolve to the
// system's fixed-pitch font ("Courier New" to Liberation Mono where it is installed), the others ("Segoe UI",
// "Tahoma", "MS Sans Serif") to the system's general font. Needs the application object; may be called again.
void InstallFontSubstitutes();

// Whether a family of that name (any letter case) is installed; a substitute does not count.
bool FontFamilyInstalled(const QString& family);

}  // namespace kestrelon::platform
