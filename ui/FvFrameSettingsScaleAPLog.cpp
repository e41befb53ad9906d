/*
 * Builds the Scale data group: a memo of raw scale data, save and print buttons that run the
 * page's actions, copy and clear tool buttons, and font, size and control-character options. The
 * memo converts between its own LF text and the CR LF text of its Text and SetText interface. It
 * keeps in its Tag the line spacing of its font, which MemoChanged refreshes when the text or the
 * font changes. Saving writes the memo's lines through a QSaveFile. Printing lays them out in
 * pages with a caption and page numbers, and the preview goes through a replaceable dialog
 * function.
 */
#include "ui/FvFrameSettingsScaleAPLog.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/core/Exception.h"
#include "platform/widgets/DbEditors.h"
#include "platform/widgets/FileDialogs.h"
#include "services/MenuImageIndex.h"
#include "services/TImageLists.h"

namespace kestrelon {

QToolButton* MakeMenuImageButton(QWidget* parent, const char* name, const QString& hint, int image) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    const QIcon icon = MenuImages().MainMenu.Icon(image);
    // With no icon for the image index, the hint becomes the button's text, so the button is never
    // blank.
    if (icon.isNull())
        button->setText(hint);
    else
        button->setIcon(icon);
    return button;
}

// --- The raw-data memo ---

TRawDataMemo::TRawDataMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines are never wrapped, so each memo line is one line of scale data, as Lines and LineCount
    // count them.
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

int TRawDataMemo::Height() const {
    // This is the visible text area, not the widget, so the frame and scroll bars do not count.
    return viewport()->height();
}

QStringList TRawDataMemo::Lines() const {
    const QString text = toPlainText();
    // An empty memo has no lines, not the single empty line that split would give.
    if (text.isEmpty()) return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break ends the last line; it does not start another.
    if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

int TRawDataMemo::LineCount() const {
    // Counting through Lines means a trailing line break adds no line.
    return static_cast<int>(Lines().size());
}

QString TRawDataMemo::Text() const {
    QString text = toPlainText();
    // The memo separates lines with LF; for example, "a\nb" comes back as "a\r\nb".
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void TRawDataMemo::SetText(const QString& text) {
    QString plain = text;
    // CR LF becomes LF first, then any lone CR does, so "a\r\nb\rc" becomes three lines instead of
    // gaining empty ones.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(plain);
    // Moving the cursor to the end scrolls the view to the newest data.
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

// --- The group ---

TScaleDataLog::TScaleDataLog(platform::Action& saveAs, platform::Action& print, QWidget* parent)
    : QGroupBox(tr("Scale data"), parent),
      previewDialog_([this](QPrinter& printer, const std::function<void(QPrinter&)>& paint) {
          // The default preview is modal and lives on the stack, so the borrowed paint callback is
          // only used while exec runs.
          QPrintPreviewDialog preview(&printer, this);
          connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&paint](QPrinter* target) { paint(*target); });
          preview.exec();
      }) {
    setObjectName(QStringLiteral("dxLayoutControl1GroupScaleData"));
    auto* layout = new QVBoxLayout(this);
    cxMemo1 = new TRawDataMemo(this);
    cxMemo1->setObjectName(QStringLiteral("cxMemo1"));
    cxMemo1->setFont(QFont(QStringLiteral("Tahoma"), 8));
    // Every change of text refreshes the Tag through MemoChanged.
    connect(cxMemo1, &QPlainTextEdit::textChanged, this, [this] { MemoChanged(); });
    layout->addWidget(cxMemo1, 1);
    // Two rows, so that the log fits beside the scale list in a narrow window: the commands, then the options.
    auto* row = new QHBoxLayout;
    auto* options = new QHBoxLayout;
    cxButtonSaveAs = new QPushButton(saveAs.Caption(), this);
    cxButtonSaveAs->setObjectName(QStringLiteral("cxButtonSaveAs"));
    cxButtonSaveAs->setToolTip(saveAs.Hint());
    cxButtonSaveAs->setIcon(MenuImages().MainMenu.Icon(MainMenuImage::Save));
    // The lambda holds a reference to the action, so the action must outlive the group.
    connect(cxButtonSaveAs, &QPushButton::clicked, this, [&saveAs] { saveAs.Execute(); });
    row->addWidget(cxButtonSaveAs);
    cxButtonPrint = new QPushButton(print.Caption(), this);
    cxButtonPrint->setObjectName(QStringLiteral("cxButtonPrint"));
    cxButtonPrint->setToolTip(print.Hint());
    cxButtonPrint->setIcon(MenuImages().MainMenu.Icon(MainMenuImage::Printers));
    connect(cxButtonPrint, &QPushButton::clicked, this, [&print] { print.Execute(); });
    row->addWidget(cxButtonPrint);
    // Only the button is made here; this constructor connects no click handler to it.
    cxButtonCopyToClipboard = MakeMenuImageButton(this, "cxButtonCopyToClipboard", tr("Copy Scale data to Clipboard"),
                                                  MainMenuImage::CopyToClipboard);
    row->addWidget(cxButtonCopyToClipboard);
    row->addStretch(1);
    options->addWidget(new QLabel(tr("Font:"), this));
    cxFontNameComboBox1 = new platform::DbFontNameComboBox(this);
    cxFontNameComboBox1->setObjectName(QStringLiteral("cxFontNameComboBox1"));
    // The list offers only fixed-pitch font families.
    cxFontNameComboBox1->SetFixedPitchOnly(true);
    connect(cxFontNameComboBox1, &platform::DbFontNameComboBox::PropertiesChange, this, [this] { FontNameChanged(); });
    options->addWidget(cxFontNameComboBox1, 1);
    options->addWidget(new QLabel(tr("Size:"), this));
    cxSpinEdit1 = new platform::DbSpinEdit(this);
    cxSpinEdit1->setObjectName(QStringLiteral("cxSpinEdit1"));
    cxSpinEdit1->SetLimits(1, 72);
    connect(cxSpinEdit1, &platform::DbSpinEdit::PropertiesChange, this, [this] { FontSizeChanged(); });
    options->addWidget(cxSpinEdit1);
    cxCheckBox1 = new QCheckBox(tr("Show control characters"), this);
    cxCheckBox1->setObjectName(QStringLiteral("cxCheckBox1"));
    cxCheckBox1->setChecked(true);
    options->addWidget(cxCheckBox1);
    cxButtonLogClear = MakeMenuImageButton(this, "cxButtonLogClear", tr("Clear Scale data"), MainMenuImage::ClearLog);
    // The clear button comes after the stretch, so it sits at the right end of the commands row,
    // apart from the other buttons.
    row->addWidget(cxButtonLogClear);
    layout->addLayout(row);
    layout->addLayout(options);
}

void TScaleDataLog::ResetOptions() {
    // The size is read from the memo's current font, so the spin edit starts at the size the memo
    // already has.
    cxSpinEdit1->setValue(cxMemo1->font().pointSize());
    cxCheckBox1->setChecked(true);
    cxFontNameComboBox1->SetFontName(QStringLiteral("Fixedsys"));
    // This applies the chosen family to the memo and refreshes the Tag.
    FontNameChanged();
}

void TScaleDataLog::FontNameChanged() {
    QFont font = cxMemo1->font();
    // Only the family changes; the memo keeps its current point size.
    font.setFamily(cxFontNameComboBox1->FontName());
    cxMemo1->setFont(font);
    MemoChanged();
}

void TScaleDataLog::FontSizeChanged() {
    QFont font = cxMemo1->font();
    font.setPointSize(cxSpinEdit1->value());
    cxMemo1->setFont(font);
    MemoChanged();
}

void TScaleDataLog::MemoChanged() {
    // An empty memo keeps its last Tag; otherwise the Tag becomes the line spacing in pixels of
    // the current font.
    if (!cxMemo1->toPlainText().isEmpty()) cxMemo1->SetTag(QFontMetrics(cxMemo1->font()).lineSpacing());
}

// --- Saving and printing ---

void TScaleDataLog::SaveAs() {
    platform::SaveFileDialog SaveDialog;
    SaveDialog.DefaultExt = QStringLiteral("txt");
    SaveDialog.Filter = QStringLiteral("Text files (*.txt)|*.txt");
    SaveDialog.FileName = QStringLiteral("Scale data.txt");
    const QStringList lines = cxMemo1->Lines();
    // The lines are read before the dialog opens, so an empty log returns without asking for a
    // file.
    if (lines.isEmpty()) return;
    SaveDialog.Title = tr("Save As");
    if (!SaveDialog.Execute()) return;
    QSaveFile file(SaveDialog.FileName);
    QString text;
    // Every line, the last one included, ends in CR LF, and the text is written as UTF-8.
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    // QSaveFile replaces the target only on commit, so a failure at any step leaves an existing
    // file unchanged and throws with the file's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.flush() || !file.commit())
        throw platform::Exception(tr("Cannot write \"%1\": %2").arg(SaveDialog.FileName, file.errorString()));
}

void TScaleDataLog::Print(QPrinter& printer) const {
    QPainter painter(&printer);
    // If the painter cannot start on the printer, nothing is drawn.
    if (!painter.isActive()) return;
    // Coordinates are device pixels measured from the printable area inside the margins.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double pixelsPerMm = printer.resolution() / 25.4;
    // The header and footer are 2.54 mm and 5.08 mm converted to printer pixels, which is about
    // 120 and 240 at 1200 dpi.
    const int header = static_cast<int>(2.54 * pixelsPerMm);
    const int footer = static_cast<int>(5.08 * pixelsPerMm);
    QFont captionFont = cxMemo1->font();
    captionFont.setPointSize(12);
    captionFont.setBold(true);
    // The text keeps the memo's font family but is never smaller than 6 points.
    const QFont textFont(cxMemo1->font().family(), std::max(6, cxMemo1->font().pointSize()));
    const QStringList lines = cxMemo1->Lines();
    painter.setFont(textFont);
    const int lineHeight = painter.fontMetrics().lineSpacing();
    const int captionHeight = QFontMetrics(captionFont, &printer).lineSpacing();
    // Lines start below the header and the caption, after half a line of space.
    const int top = header + captionHeight + lineHeight / 2;
    // This fits lines between the top and the footer with one line to spare, and never fewer than
    // one. Example: page height 9000, top 1000, footer 240 and line height 100 give (9000 - 1000 -
    // 240 - 100) / 100 = 76.
    const int linesPerPage = std::max(1, (page.height() - top - footer - lineHeight) / lineHeight);
    // The count rounds up, and an empty log still prints one page with its caption and footer.
    // Example: 153 lines at 76 per page give (153 + 75) / 76 = 3 pages.
    const int pages = std::max<int>(1, (static_cast<int>(lines.size()) + linesPerPage - 1) / linesPerPage);
    for (int pageIndex = 0; pageIndex < pages; ++pageIndex) {
        if (pageIndex > 0) printer.newPage();
        // The grey band spans the printable width at the depth of the header.
        painter.fillRect(QRect(0, header, page.width(), captionHeight), QColor(0xE0, 0xE0, 0xE0));
        painter.setFont(captionFont);
        painter.drawText(QRect(0, header, page.width(), captionHeight), Qt::AlignCenter, tr("Scale data"));
        painter.setFont(textFont);
        int y = top;
        for (int i = pageIndex * linesPerPage; i < std::min<int>(lines.size(), (pageIndex + 1) * linesPerPage); ++i) {
            // drawText at a point places the baseline there, so adding the ascent puts the line
            // below y.
            painter.drawText(0, y + painter.fontMetrics().ascent(), lines[i]);
            y += lineHeight;
        }
        // The page number sits right-aligned at the bottom of the footer band.
        painter.drawText(QRect(0, page.height() - footer, page.width(), footer), Qt::AlignRight | Qt::AlignBottom,
                         tr("Page %1 of %2").arg(pageIndex + 1).arg(pages));
    }
}

void TScaleDataLog::SetUpPrinter(QPrinter& printer) {
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter);
    printer.setCreator(QStringLiteral("Haulmark"));
    printer.setDocName(tr("Scale data"));
}

void TScaleDataLog::ShowPrintPreview() {
    // In HighResolution mode the printer reports the device's resolution, which Print uses to
    // convert millimetres to pixels.
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer);
    // The callback captures this, so the group must outlive the preview; with the default modal
    // dialog it does.
    previewDialog_(printer, [this](QPrinter& target) { Print(target); });
}

}  // namespace kestrelon
