// The program's shared icon sets, which actions, buttons, menus, editors and alert windows index.
#pragma once

#include "platform/widgets/ImageList.h"

#include <QColor>
#include <QObject>
#include <QString>

namespace kestrelon {

// Fills the list with the icons that the build drew for the manifest list of that name at the list's size,
// in index order, each made when first drawn. An unknown name, or a size the manifest does not draw that list
// at, leaves the list empty.
void LoadManifestImages(platform::ImageList& list, const QString& manifestList);

class TMenuImages : public QObject {
    Q_OBJECT

public:
    // The first instance becomes the process-wide one of MenuImages().
    explicit TMenuImages(QObject* owner = nullptr);
    ~TMenuImages() override;

    // The program's icon set, 16 x 16.
    platform::ImageList MainMenu{QStringLiteral("MainMenu"), {16, 16}};
    // MainMenu with the same indices, each icon flattened onto the window colour with a colour mask instead of
    // an alpha channel, for the alert windows of the system services module.
    platform::ImageList cxImageListMainMenu{QStringLiteral("cxImageListMainMenu"), {16, 16}};
    // The editing actions of the layout screens and the main window's navigation actions, 16 x 16.
    platform::ImageList cxImageListFrameEditorNavBar{QStringLiteral("cxImageListFrameEditorNavBar"), {16, 16}};
    // Record navigation, 24 x 24.
    platform::ImageList cxImageListDBNavigator{QStringLiteral("cxImageListDBNavigator"), {24, 24}};

private:
    void BuildImageListMainMenu();
    void Flatten(platform::ImageList& list, const QColor& window) const;
};

// The process-wide image lists: the instance start-up made, or one made now, owned by the application.
TMenuImages& MenuImages();

}  // namespace kestrelon
