// The raw-data log of the scale settings page: the memo the test connection writes into, its font, size and
// control-character options, and copying, clearing, saving and printing what it holds.
#pragma once

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QString>
#include <functional>

#include "platform/core/Action.h"
#include "scale/device/ScaleModuleViews.h"

class QCheckBox;
class QPrinter;
class QPushButton;
class QToolButton;

namespace kestrelon {

namespace platform {
class DbFontNameComboBox;
class DbSpinEdit;
}  // namespace platform

// A tool button showing a main-menu image, or its hint as text where the image is missing.
QToolButton* MakeMenuImageButton(QWidget* parent, const char* name, const QString& hint, int image);

// The raw-data log: a memo whose Tag holds the pixel height of one text line.
class TRawDataMemo : public QPlainTextEdit, public RawDataMemo {
    Q_OBJECT
public:
    explicit TRawDataMemo(QWidget* parent = nullptr);
    int Height() const override;
    void Clear() override { clear(); }
    int Tag() const override { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    int LineCount() const override;
    // Lines end in CR LF, as the scale module writes them.
    QString Text() const override;
    void SetText(const QString& text) override;
    QStringList Lines() const;

private:
    int tag_ = 0;
};

// Shows a print preview on the printer; paint draws the pages whenever the preview asks for them.
using ScaleDataPreviewDialog = std::function<void(QPrinter& printer, const std::function<void(QPrinter&)>& paint)>;

// The "Scale data" group: the memo and the row of its actions.
class TScaleDataLog : public QGroupBox {
    Q_OBJECT
public:
    // saveAs and print are the page's actions; the group's buttons run them.
    TScaleDataLog(platform::Action& saveAs, platform::Action& print, QWidget* parent = nullptr);

    // Copy and Clear run the scale module's log actions, which the page connects.
    TRawDataMemo* cxMemo1;
    QPushButton* cxButtonSaveAs;
    QPushButton* cxButtonPrint;
    QToolButton* cxButtonCopyToClipboard;
    platform::DbFontNameComboBox* cxFontNameComboBox1;
    platform::DbSpinEdit* cxSpinEdit1;
    QCheckBox* cxCheckBox1;
    QToolButton* cxButtonLogClear;

    // The options as a page opens: the memo's size, control characters shown, the fixed-pitch font.
    void ResetOptions();
    // Asks for a file and writes the lines to it, each ending in CR LF; nothing when the log is empty.
    void SaveAs();
    // The page settings of the memo report: Letter, landscape, 12.7 mm margins, document creator.
    static void SetUpPrinter(QPrinter& printer);
    // Prints the lines: the caption "Scale data" on grey in the header, the lines, page numbers below.
    void Print(QPrinter& printer) const;
    // The print preview of the lines on a printer set up as above, through the preview dialog.
    void ShowPrintPreview();
    void SetPreviewDialog(ScaleDataPreviewDialog dialog) { previewDialog_ = std::move(dialog); }

private:
    void FontNameChanged();
    void FontSizeChanged();
    void MemoChanged();

    ScaleDataPreviewDialog previewDialog_;
};

}  // namespace kestrelon
