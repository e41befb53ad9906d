// The skin gallery as a dialog of the main window.
#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>

namespace kestrelon {

class TFrameSkinGallery;

// The dialog's size on a work area: eight tenths of each side (integer tenths) above 768 pixels of
// height, the whole work area otherwise.
QSize SkinGallerySizeFor(const QSize& workArea);

class TFormSkinGallery : public QDialog {
    Q_OBJECT

public:
    explicit TFormSkinGallery(QWidget* owner);

    TFrameSkinGallery* FrameSkinGallery = nullptr;

    // Sizes the dialog for the work area of its monitor.
    void dxFormShow();

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace kestrelon
