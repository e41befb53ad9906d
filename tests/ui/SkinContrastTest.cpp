// Every skin and palette reads well: on the main window's pages, a message box and the PDF viewer, text stands
// out from what is behind it (WCAG ratio 4.5) and check and radio indicators and tool bar icons from theirs (3),
// measured on rendered pixels.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/core/Registry.h"
#include "platform/widgets/SkinColours.h"
#include "platform/widgets/SkinRegistry.h"
#include "services/DMSystem.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFormMain.h"
#include "ui/FvFormSkinGallery.h"
#include "ui/FvFramePDFViewer.h"
#include "ui/FvFrameSkinGallery.h"

using namespace kestrelon;

namespace {

using platform::Contrast;
using platform::Luminance;

// The colour most pixels of the area have (what is behind the text), and the best contrast any pixel reaches
// against it (the text's own colour where its strokes are solid).
struct AreaColours {
    // The colour with the highest pixel count in the area, always opaque, or an invalid QColor
    // when the area lies wholly outside the image.
    QColor Background;
    // Starts at 1.0, the lowest ratio, so an area of a single colour reports 1.0 and fails every
    // threshold used here.
    double BestContrast = 1.0;
};

// Counts each distinct colour in the part of the area inside the image, takes the most frequent as
// the background, then compares every distinct colour against it. Example: a 10x10 area with 80
// white and 20 black pixels gives a white background and a best contrast of 21, black on white. A
// single solid stroke pixel is enough to pass, so anti-aliased edges only lower the result when no
// stroke pixel is solid.
AreaColours Measure(const QImage& image, const QRect& area) {
    const QRect inside = area.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Setting the alpha byte makes colours that differ only in alpha count as one key.
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[line[x] | 0xff000000u];
    }
    AreaColours result;
    // An area with no pixels in the image keeps the defaults, so a caller checking against 4.5 or
    // 3 sees a failing 1.0.
    if (counts.isEmpty()) return result;
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), background = it.key();
    result.Background = QColor::fromRgb(background);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        result.BestContrast = std::max(result.BestContrast, Contrast(QColor::fromRgb(it.key()), result.Background));
    return result;
}

// What of a window the checks read: its text widgets, check and radio indicators and item views.
class ContrastChecker {
public:
    // The window is grabbed once, here, and every check reads this snapshot, so anything repainted
    // after construction is not seen. RGB32 lets Measure read scanlines as QRgb.
    ContrastChecker(QWidget* window, QString where) : window_(window), where_(std::move(where)) {
        image_ = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    const QImage& Image() const { return image_; }

    // Widgets of another top-level window are skipped, as are hidden, disabled or fully covered
    // ones. The order of the casts decides which check a widget gets. An editable combo matches no
    // branch, but its QLineEdit child is met on its own in this loop.
    void CheckAll() {
        for (QWidget* widget : window_->findChildren<QWidget*>()) {
            if (widget->window() != window_ || !widget->isVisible() || !widget->isEnabled() ||
                widget->visibleRegion().isEmpty())
                continue;
            if (auto* box = qobject_cast<QCheckBox*>(widget))
                Indicator(box, QStyle::SE_CheckBoxIndicator, QStyle::SE_CheckBoxContents, box->text());
            else if (auto* radio = qobject_cast<QRadioButton*>(widget))
                Indicator(radio, QStyle::SE_RadioButtonIndicator, QStyle::SE_RadioButtonContents, radio->text());
            else if (auto* label = qobject_cast<QLabel*>(widget))
                Text(label, label->contentsRect(), label->pixmap().isNull() ? label->text() : QString());
            else if (auto* button = qobject_cast<QPushButton*>(widget))
                Text(button, button->rect().adjusted(3, 3, -3, -3), button->text());
            else if (auto* edit = qobject_cast<QLineEdit*>(widget))
                Text(edit, edit->rect().adjusted(2, 2, -2, -2),
                     edit->echoMode() == QLineEdit::Normal ? edit->text() : "");
            else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && !combo->isEditable())
                Text(combo, combo->rect().adjusted(3, 3, -combo->height(), -3), combo->currentText());
            else if (auto* view = qobject_cast<QAbstractItemView*>(widget))
                CurrentRow(view);
        }
    }

    // A rectangle of the widget in the window's pixels, cut to what of the widget shows.
    QRect InWindow(QWidget* widget, const QRect& rect) const {
        // The cut uses the bounding box of the visible region, so an L-shaped visible part still
        // includes the covered corner. The result is in the window's coordinates, which match the
        // grabbed image.
        const QRect shown = rect.intersected(widget->visibleRegion().boundingRect());
        return QRect(widget->mapTo(window_, shown.topLeft()), shown.size());
    }

    // Text that is only whitespace is skipped. Areas under 4x6 px are skipped uncounted. Any other
    // area adds one to checked, pass or fail.
    void Text(QWidget* widget, const QRect& rect, const QString& text) {
        if (text.trimmed().isEmpty()) return;
        const QRect area = InWindow(widget, rect);
        if (area.width() < 4 || area.height() < 6) return;
        const AreaColours colours = Measure(image_, area);
        ++checked;
        if (colours.BestContrast < 4.5)
            Fail(widget, text,
                 QString("text contrast %1 on %2").arg(colours.BestContrast, 0, 'f', 2).arg(colours.Background.name()));
    }

    // Measures the text beside the indicator, then the indicator itself, but only when the
    // indicator shows in full. A checked button also gets its mark measured against the
    // indicator's own fill.
    void Indicator(QAbstractButton* button, QStyle::SubElement indicator, QStyle::SubElement contents,
                   const QString& text) {
        QStyleOptionButton option;
        // initFrom copies the button's state, rect, palette and direction, so the style lays out
        // the sub-elements as it does when painting the button.
        option.initFrom(button);
        option.text = text;
        const QRect mark = button->style()->subElementRect(indicator, &option, button);
        Text(button, button->style()->subElementRect(contents, &option, button), text);
        const QRect area = InWindow(button, mark);
        // A clipped indicator is skipped and not counted.
        if (area.width() < mark.width() || area.height() < mark.height()) return;
        // The background around the indicator is the button's own, beside its text.
        const QColor behind = Measure(image_, InWindow(button, button->rect())).Background;
        double best = 1.0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                best = std::max(best, Contrast(image_.pixelColor(x, y), behind));
        ++checked;
        if (best < 3.0)
            Fail(button, text, QString("indicator contrast %1 on %2").arg(best, 0, 'f', 2).arg(behind.name()));
        if (button->isChecked()) {
            // The mark inside a checked indicator against the indicator's fill.
            const AreaColours inside = Measure(image_, area.adjusted(2, 2, -2, -2));
            if (inside.BestContrast < 3.0)
                Fail(button, text,
                     QString("checked mark contrast %1 on %2")
                         .arg(inside.BestContrast, 0, 'f', 2)
                         .arg(inside.Background.name()));
        }
    }

    // visualRect is in viewport coordinates. Translating by the viewport's position puts it in the
    // view's coordinates, which InWindow expects. An invalid current index, as with no current
    // item, skips the view.
    void CurrentRow(QAbstractItemView* view) {
        const QModelIndex current = view->currentIndex();
        if (!current.isValid()) return;
        // data() reads the display role.
        const QString text = current.data().toString();
        QRect rect = view->visualRect(current).adjusted(2, 1, -2, -1);
        rect.translate(view->viewport()->pos());
        Text(view, rect, text);
    }

    // Each failure line names the place, the widget's class and object name, at most 40 characters
    // of its text, and the measurement.
    void Fail(QWidget* widget, const QString& text, const QString& what) {
        failures << QString("%1: %2 %3 \"%4\": %5")
                        .arg(where_, widget->metaObject()->className(), widget->objectName(), text.left(40), what);
    }

    // Public, so the tests read both after CheckAll and can add their own Text checks first.
    QStringList failures;
    // Counts measured areas only. The tests treat zero as a failure, because skipped widgets would
    // otherwise pass silently.
    int checked = 0;

private:
    QWidget* window_;
    QString where_;
    QImage image_;
};

// A confirmation as the dialog service asks it, and a small dialog with every indicator state and a list.
std::unique_ptr<QMessageBox> Confirmation(QWidget* parent) {
    // As a dialog, the box is its own top-level window even with the main window as parent, so
    // checking the main window skips its widgets and the box is checked on its own.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, "Confirm", "Delete the scale \"Truck scale 1\"?",
                                             QMessageBox::Yes | QMessageBox::No, parent);
    // The default Yes button is drawn in its default look, so that look is measured too.
    box->setDefaultButton(QMessageBox::Yes);
    return box;
}

// A checked and an unchecked radio button and check box, plus a list with a current row, give
// CheckAll each indicator state and an item view to measure.
std::unique_ptr<QWidget> Indicators() {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    for (bool checked : {true, false}) {
        // Both radios share one parent, where auto-exclusivity applies, and only the first is set
        // checked.
        auto* radio = new QRadioButton(checked ? "Serial" : "TCP");
        layout->addWidget(radio);
        radio->setChecked(checked);
    }
    for (bool checked : {true, false}) {
        auto* box = new QCheckBox(checked ? "Show control characters" : "Use default printer");
        box->setChecked(checked);
        layout->addWidget(box);
    }
    auto* list = new QListWidget();
    list->addItems({"Truck scale 1", "Truck scale 2", "Axle pad"});
    // Row 1, "Truck scale 2", becomes current, and that is the row CurrentRow measures.
    list->setCurrentRow(1);
    layout->addWidget(list);
    list->setFocus();
    return window;
}

// What a desktop theme does before the program starts: palettes of its own for some widget classes.
void InstallLightDesktopClassPalettes() {
    // The two-colour QPalette constructor takes the button colour then the window colour and
    // derives the other roles. The three text roles are then fixed to #202020.
    QPalette light(QColor("#efefef"), QColor("#ffffff"));
    light.setColor(QPalette::WindowText, QColor("#202020"));
    light.setColor(QPalette::Text, QColor("#202020"));
    light.setColor(QPalette::ButtonText, QColor("#202020"));
    // Class palettes reach widgets of these classes and their subclasses. A skin that does not
    // replace them leaves #202020 text, which is then measured against the skin's own backgrounds.
    for (const char* className : {"QMessageBoxLabel", "QLabel", "QRadioButton", "QCheckBox", "QAbstractItemView",
                                  "QAbstractButton", "QLineEdit"})
        QApplication::setPalette(light, className);
}

class SkinContrast : public ::testing::Test {
protected:
    // The class palettes are installed before the project look and feel is applied. The registry
    // is cleared and the controller's settings file removed before the controller is made, so no
    // stored choice carries into the test.
    void SetUp() override {
        InstallLightDesktopClassPalettes();
        ApplyProjectLookAndFeel();
        platform::Registry::Clear();
        QFile::remove(QDir(TDMSystem::GetSettingsFolder()).filePath("skin_controller.ini"));
        skins = std::make_unique<TDMSkinController>();
    }
    // The window goes before the skin controller. The look and feel is reapplied so later tests do
    // not start in the last skin tried.
    void TearDown() override {
        window.reset();
        skins.reset();
        ApplyProjectLookAndFeel();
    }

    std::unique_ptr<TDMSkinController> skins;
    std::unique_ptr<TFormMain> window;
};

bool IsDark(const platform::SkinPalette& palette) {
    // A palette counts as dark when its Window colour's luminance is under 0.2.
    return Luminance(palette.Window) < 0.2;
}

}  // namespace

TEST_F(SkinContrast, EveryPageMessageBoxAndIndicatorReadsInEverySkinAndPalette) {
    window = std::make_unique<TFormMain>(nullptr);
    window->resize(1071, 729);
    window->show();
    // Stops the test if the System settings frame never appears.
    ASSERT_TRUE(test::WaitUntil([&] { return window->FrameSettingsSystem != nullptr; }));
    // Expanded, the navigation bar shows its captions, and they are measured.
    window->dxNavBar1->SetExpanded(true);
    const std::pair<platform::Action*, const char*> pages[] = {
        {&window->ActionHome, "Home"},
        {&window->ActionSettingsScale, "Scale"},
        {&window->ActionSettingsSystem, "System"},
        {&window->ActionSettingsFolders, "Folders"},
        {&window->ActionAbout, "About"},
    };
    auto confirmation = Confirmation(window.get());
    auto indicators = Indicators();
    indicators->resize(320, 260);
    indicators->show();
    confirmation->show();

    QStringList failures;
    // The 20 ms pump lets the new skin or page repaint before the checker grabs the window.
    const auto check = [&](QWidget* shown, const QString& where, bool screenshot) {
        test::PumpEvents(std::chrono::milliseconds(20));
        if (screenshot) test::SaveScreenshot(shown, where);
        ContrastChecker checker(shown, where);
        checker.CheckAll();
        failures << checker.failures;
        if (checker.checked == 0) failures << where + ": nothing measured";
    };
    for (const platform::SkinDefinition& skin : platform::SkinRegistry::Instance().Skins()) {
        for (const platform::SkinPalette& palette : skin.Palettes) {
            // The skin is applied before its palette, once per palette, and look names the pair,
            // as in "WXI-Darkness".
            skins->ApplySkin(skin.Name);
            skins->ApplySkinPalette(palette.Name);
            const QString look = skin.Name + "-" + palette.Name;
            // Pictures of the dark palettes of the two Windows 11 skins, to be looked at.
            const bool screenshot = IsDark(palette) && skin.Name.startsWith("WXI") && palette.Name == "Darkness";
            for (const auto& [action, page] : pages) {
                action->Execute();
                check(window.get(), "Contrast-" + look + "-" + page, screenshot);
            }
            // The message box and indicator window are checked in the same skin and palette as the
            // pages.
            check(confirmation.get(), "Contrast-" + look + "-MessageBox", screenshot);
            check(indicators.get(), "Contrast-" + look + "-Indicators", screenshot);
        }
    }
    // The count gives the total, but only the first 30 lines are printed.
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures, the first:\n"
                                    << failures.mid(0, 30).join('\n').toStdString();
}

TEST_F(SkinContrast, TheSkinGalleryReadsInEverySkinAndPaletteItOffers) {
    TFormSkinGallery gallery(nullptr);
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    TFrameSkinGallery& frame = *gallery.FrameSkinGallery;
    platform::SkinGalleryControl& offered = *frame.dxGalleryControlSkinNames;
    QListWidget& palettes = *frame.cxListBoxPaletteName;
    QStringList failures;
    int measured = 0;
    for (int item = 0; item < offered.ItemCount(); ++item) {
        // Picked as the user picks them: the skin's picture, then each row of its palette list.
        offered.ClickItem(item);
        // With the palette group hidden, the skin is measured once, in whatever palette clicking
        // it applied.
        const int rows = TFrameSkinGallery::GroupShown(frame.dxLayoutGroupPalleteNames) ? palettes.count() : 1;
        for (int row = 0; row < rows; ++row) {
            // A single shown row is not clicked. Only with two or more rows is each row clicked in
            // turn.
            if (rows > 1) {
                const QRect rect = palettes.visualItemRect(palettes.item(row));
                QTest::mouseClick(palettes.viewport(), Qt::LeftButton, {}, rect.center());
            }
            // The name comes from the controller, so it is what the program wears rather than what
            // the gallery shows.
            const QString look = skins->GetSkinName() + "-" + skins->GetSkinPaletteName();
            const QRect picked = offered.ItemRect(item);
            // Scrolls the picked item into view before the grab, so its caption is on screen.
            offered.ensureVisible(picked.center().x(), picked.center().y(), 0, picked.height());
            test::PumpEvents(std::chrono::milliseconds(20));
            if (look == "WXI-Darkness") test::SaveScreenshot(&gallery, "Contrast-" + look + "-SkinGallery");
            ContrastChecker checker(&gallery, "Contrast-" + look + "-SkinGallery");
            checker.CheckAll();
            // The picked skin's caption, below its picture and inside the highlight's border.
            checker.Text(offered.widget(), picked.adjusted(8, picked.height() - 32, -8, -6), offered.ItemCaption(item));
            // Checks that the list's current row names the palette the controller now wears.
            if (rows > 1 && palettes.currentItem()->text() != skins->GetSkinPaletteName())
                failures << look + ": the clicked row is not the worn palette";
            failures << checker.failures;
            measured += checker.checked;
        }
    }
    // Over all skins, more areas must be measured than there are skins offered.
    EXPECT_GT(measured, offered.ItemCount());
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures, the first:\n"
                                    << failures.mid(0, 30).join('\n').toStdString();
}

namespace {

QString TwoPagePdf() {
    const QString path = QDir(test::TestHome()).filePath("two-pages.pdf");
    // At 72 dpi one unit is one point, so the text sits 150 by 300 points into an A4 page.
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // The painter is declared after the writer and so is destroyed first on return, which ends
    // painting while the writer still exists.
    QPainter painter(&writer);
    painter.drawText(QPoint(150, 300), "Page 1");
    writer.newPage();
    painter.drawText(QPoint(150, 300), "Page 2");
    return path;
}

// The best contrast of the button's icon against the button's face.
double IconContrast(const QImage& image, const QWidget& frame, const QToolButton& button) {
    // The face is in the frame's coordinates, the same as the grabbed image. Its dominant colour
    // stands for the button's background.
    const QRect face(button.mapTo(&frame, QPoint(0, 0)), button.size());
    const QColor behind = Measure(image, face).Background;
    const QSize icon = button.iconSize().boundedTo(button.size());
    QRect glyph(QPoint(0, 0), icon);
    // The icon is taken as centred on the face. Example: a 24x24 button at (100,10) with a 16x16
    // icon gives x 104 to 119 and y 14 to 29.
    glyph.moveCenter(face.center());
    double best = 1.0;
    for (int y = glyph.top(); y <= glyph.bottom(); ++y)
        for (int x = glyph.left(); x <= glyph.right(); ++x)
            best = std::max(best, Contrast(image.pixelColor(x, y), behind));
    return best;
}

}  // namespace

// The viewer narrower than its tool bars, so that they end in overflow chevrons, with a thumbnail selected.
TEST_F(SkinContrast, ThePdfViewersIconsChevronsAndSelectedThumbnailReadInEverySkinAndPalette) {
    TFramePDFViewer frame(nullptr, TwoPagePdf());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // The second page's thumbnail is made current, so it is drawn selected.
    QListView& thumbnails = *frame.dxPDFViewer1->Thumbnails();
    ASSERT_TRUE(thumbnails.isVisible());
    const QModelIndex second = thumbnails.model()->index(1, 0);
    thumbnails.setCurrentIndex(second);
    // widgetForAction returns null when the action has no widget on the File bar, and that stops
    // the test.
    auto* close = qobject_cast<QToolButton*>(frame.BarFile->widgetForAction(frame.ActionCloseDocument));
    ASSERT_NE(close, nullptr);
    QStringList failures;
    int chevrons = 0;
    for (const platform::SkinDefinition& skin : platform::SkinRegistry::Instance().Skins()) {
        for (const platform::SkinPalette& palette : skin.Palettes) {
            skins->ApplySkin(skin.Name);
            skins->ApplySkinPalette(palette.Name);
            const QString look = skin.Name + "-" + palette.Name;
            const bool screenshot = skin.Name == "WXI" && (palette.Name == "Darkness" || palette.Name == "Default");
            // Wide enough for the File bar's Close.
            frame.resize(900, 480);
            test::PumpEvents(std::chrono::milliseconds(20));
            if (screenshot) test::SaveScreenshot(&frame, "Contrast-" + look + "-PdfViewer");
            QImage image = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
            // A Close button pushed into the overflow is recorded as a failure, not measured.
            if (!close->isVisible())
                failures << look + ": no Close in sight";
            else if (const double contrast = IconContrast(image, frame, *close); contrast < 3.0)
                failures << look + QString(": the Close icon's contrast %1").arg(contrast);
            // At 330 px the bars overflow, and QToolBar shows its extension button, named
            // qt_toolbar_ext_button.
            frame.resize(330, 480);
            test::PumpEvents(std::chrono::milliseconds(20));
            if (screenshot) test::SaveScreenshot(&frame, "Contrast-" + look + "-PdfViewerNarrow");
            image = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (QToolBar* bar : {frame.BarFile, frame.BarTools, frame.BarNavigation, frame.BarZoom}) {
                auto* chevron = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
                // A disabled button may fade (WCAG does not ask contrast of it).
                if (chevron == nullptr || !chevron->isVisible() || !chevron->isEnabled()) continue;
                // Only visible, enabled chevrons are counted.
                ++chevrons;
                if (const double contrast = IconContrast(image, frame, *chevron); contrast < 3.0)
                    failures << look + ": the chevrons of " + bar->windowTitle() +
                                    QString(": contrast %1").arg(contrast);
            }
            // The selected thumbnail's page number, below its picture, on the selection's fill.
            const QRect item = thumbnails.visualRect(second);
            // The rect is as wide as "2" plus 2 px and one line high, centred on the item with its
            // bottom on the item's bottom. Example: a bottom at 200 and a height of 16 give y 185
            // to 200.
            QRect number(0, 0, thumbnails.fontMetrics().horizontalAdvance("2") + 2, thumbnails.fontMetrics().height());
            number.moveCenter(QPoint(item.center().x(), item.bottom() - number.height() / 2));
            // visualRect is in viewport coordinates, and these are mapped into the frame to match
            // the image.
            const QRect caption(thumbnails.viewport()->mapTo(&frame, number.topLeft()), number.size());
            if (const AreaColours colours = Measure(image, caption); colours.BestContrast < 4.5)
                failures << look + QString(": the selected thumbnail's number, contrast %1 on %2")
                                       .arg(colours.BestContrast)
                                       .arg(colours.Background.name());
        }
    }
    // Fails when no bar overflowed, since the chevron checks would then have measured nothing.
    EXPECT_GT(chevrons, 0) << "the bars overflow";
    // Unlike the other tests, every failure line is printed.
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures:\n" << failures.join('\n').toStdString();
}
