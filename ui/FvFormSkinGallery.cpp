#include "ui/FvFormSkinGallery.h"

#include <QScreen>
#include <QVBoxLayout>

#include "platform/widgets/WindowPlacement.h"
#include "ui/FvFrameSkinGallery.h"

namespace kestrelon {

QSize SkinGallerySizeFor(const QSize& workArea) {
    if (workArea.height() > 768) return {(workArea.width() / 10) * 8, (workArea.height() / 10) * 8};
    return workArea;
}

TFormSkinGallery::TFormSkinGallery(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
                         Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FormSkinGallery"));
    setWindowTitle(QStringLiteral("Skin Gallery"));
    resize(880, 699);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FrameSkinGallery = new TFrameSkinGallery(this);
    layout->addWidget(FrameSkinGallery);
    platform::PlaceAgainWhenFramed(*this, [this] { dxFormShow(); });
}

void TFormSkinGallery::dxFormShow() {
    const QScreen* monitor = screen();
    if (monitor == nullptr) return;
    const QRect workArea = monitor->availableGeometry();
    const QSize size = SkinGallerySizeFor(workArea.size());
    // Worked out from the sizes alone, not read back from a window that the manager may still be moving.
    QRect frame(QPoint(), size.grownBy(platform::FrameMarginsOf(*this)));
    QWidget* centreOn = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    frame.moveCenter(centreOn != nullptr && centreOn->isVisible() ? centreOn->frameGeometry().center()
                                                                  : workArea.center());
    // The work area's size is the client's: with its frame and title bar the dialog is shrunk to fit.
    platform::PlaceWindow(*this, frame.topLeft(), size);
}

void TFormSkinGallery::showEvent(QShowEvent* event) {
    dxFormShow();
    QDialog::showEvent(event);
}

}  // namespace kestrelon
