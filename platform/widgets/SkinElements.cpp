/*
 * Converts between QColor and a packed colour value, finds elements in a skin's two-level map by
 * group then element name, and makes the shared registry on its first call.
 */
#include "platform/widgets/SkinElements.h"

namespace kestrelon::platform {

QColor ColorFromWindows(WindowsColor colour) {
    const auto value = static_cast<quint32>(colour);
    // Example: 0x00332211 gives red 0x11, green 0x22, blue 0x33; the top byte is ignored and alpha
    // is not carried.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

WindowsColor WindowsFromColor(const QColor& colour) {
    return static_cast<WindowsColor>(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
}

SkinElement& Skin::AddElement(const QString& group, const QString& element) {
    // The map's operator[] inserts a zeroed element with empty margins when none exists yet.
    return groups_[group][element];
}

SkinElement* Skin::FindElement(const QString& group, const QString& element) {
    const auto groupIt = groups_.find(group);
    if (groupIt == groups_.end()) return nullptr;
    const auto elementIt = groupIt->second.find(element);
    return elementIt == groupIt->second.end() ? nullptr : &elementIt->second;
}

SkinElementRegistry& SkinElementRegistry::Instance() {
    static SkinElementRegistry registry;
    return registry;
}

}  // namespace kestrelon::platform
