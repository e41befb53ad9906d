#include "services/SkinHelpers.h"

namespace kestrelon {
namespace {

template <typename T>
bool SetElementMember(const QString& groupName, const QString& elementName, T platform::SkinElement::*member,
                      const T& value) {
    platform::SkinElement* element = FindSkinElement(groupName, elementName);
    if (element == nullptr) return false;
    element->*member = value;
    return true;
}

}  // namespace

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
    return SetElementMember(groupName, elementName, &platform::SkinElement::Color, colour);
}

bool SetSkinElementContentOffset(const QString& groupName, const QString& elementName, const QMargins& offset) {
    return SetElementMember(groupName, elementName, &platform::SkinElement::ContentOffset, offset);
}

bool SetSkinElementContentOffsetCompact(const QString& groupName, const QString& elementName, const QMargins& offset) {
    return SetElementMember(groupName, elementName, &platform::SkinElement::ContentOffsetCompact, offset);
}

}  // namespace kestrelon
