/*
 * Finds elements through the current skin, tests colours for darkness, and sets fields of found
 * elements through one template.
 */
#include "services/SkinHelpers.h"

namespace kestrelon {
namespace {

// The member pointer names the field to write. A missing skin or element changes nothing and
// returns false.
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
    const QColor rgb = platform::ColorFromWindows(colour);
    // The sum runs from 0 to 765. For example, 100+100+100 = 300 counts as dark, while 128+128+128
    // = 384 does not.
    return rgb.red() + rgb.green() + rgb.blue() < 384;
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
