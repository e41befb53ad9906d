/*
 * Turns off the border of each shown-caption group whose caption matches, checking every element
 * once.
 */
#include "services/LayoutControlHelpers.h"

#include "platform/widgets/LayoutControl.h"

namespace kestrelon {

void HideNewGroupBorders(platform::LayoutControl& layoutControl) {
    for (platform::LayoutElement* element : layoutControl.Items()) {
        // Skipping non-groups here makes the cast below valid.
        if (!element->IsGroup() || !element->ShowCaption()) continue;
        const QString caption = element->Caption();
        if (caption == QStringLiteral("New Group") || caption.contains(QStringLiteral("Remove"), Qt::CaseSensitive))
            static_cast<platform::LayoutGroup*>(element)->SetShowBorder(false);
    }
}

}  // namespace kestrelon
