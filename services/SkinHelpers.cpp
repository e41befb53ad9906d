#include "services/SkinHelpers.h"

namespace kestrelon {

bool IsDarkColor(platform::WindowsColor colour) {
    const auto value = static_cast<std::uint32_t>(colour);
    const int red = value & 0xFF;
    const int green = (value >> 8) & 0xFF;
    const int blue = (value >> 16) & 0xFF;
    return red + green + blue < 384;
}

platform::SkinElement* FindSkinElement(const QString& groupName, const QString& elementName) {
    platform::Skin* skin = platform::SkinElementRegistry::Instance().CurrentSkin();
    return skin != nullptr ? skin->FindElement(groupName, elementName) : nullptr;
}

bool SetSkinElementColor(const QString& groupName, const QString& elementName, platform::WindowsColor colour) {
    platform::SkinElement* element = FindSkinElement(groupName, elementName);
    if (element == nullptr) return false;
    element->Color = colour;
    return true;
}

bool SetSkinElementContentOffset(const QString& groupName, const QString& elementName, const QMargins& offset) {
    platform::SkinElement* element = FindSkinElement(groupName, elementName);
    if (element == nullptr) return false;
    element->ContentOffset = offset;
    return true;
}

bool SetSkinElementContentOffsetCompact(const QString& groupName, const QString& elementName, const QMargins& offset) {
    platform::SkinElement* element = FindSkinElement(groupName, elementName);
    if (element == nullptr) return false;
    element->ContentOffsetCompact = offset;
    return true;
}

}  // namespace kestrelon
