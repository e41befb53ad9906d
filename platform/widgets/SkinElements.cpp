#include "platform/widgets/SkinElements.h"

namespace kestrelon::platform {

SkinElement& Skin::AddElement(const QString& group, const QString& element) {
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
