// Helpers that every screen with a layout control applies.
#pragma once

namespace kestrelon {

namespace platform {
class LayoutControl;
}

// Hides the border of every group, in item order, whose caption is shown and is exactly "New Group" or
// contains "Remove" (both case-sensitive): groups the user added or marked for removal while customising.
void HideNewGroupBorders(platform::LayoutControl& layoutControl);

}  // namespace kestrelon
