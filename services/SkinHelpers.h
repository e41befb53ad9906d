// Tests and adjustments of the current skin's elements.
#pragma once

#include <QMargins>
#include <QString>

#include "platform/widgets/SkinElements.h"

namespace kestrelon {

// Red + green + blue below 384, each byte taken from the value as it stands (a system colour
// constant is not resolved first).
bool IsDarkColor(platform::WindowsColor colour);

// Null without a skin, or when the skin has no such group or element.
platform::SkinElement* FindSkinElement(const QString& groupName, const QString& elementName);

// Each returns whether the element was found and changed.
bool SetSkinElementColor(const QString& groupName, const QString& elementName, platform::WindowsColor colour);
bool SetSkinElementContentOffset(const QString& groupName, const QString& elementName, const QMargins& offset);
bool SetSkinElementContentOffsetCompact(const QString& groupName, const QString& elementName, const QMargins& offset);

}  // namespace kestrelon
