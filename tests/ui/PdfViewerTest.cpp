#include "ui/FvFramePDFViewer.h"

#include <gtest/gtest.h>

#include <poppler/qt6/poppler-form.h>
#include <poppler/qt6/poppler-qt6.h>
#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <map>
#include <memory>

#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/PdfRenderer.h"
#include "support/QStringPrinter.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"
#include "ui/PdfViewerTestPdfs.h"

using kestrelon::TFramePDFViewer;
using namespace kestrelon::platform;
using kestrelon::test::ReadBytes;

namespace {

// A4 portrait pages at 72 dpi, each with "Page n" in large type; page 1 also has a black square in its
// top-left corner, so the direction of a rotation shows in the rendered page.
QString WritePdf(const QString& name, int pages) {
    const QString path = QDir(kestrelon::test::TestHome()).filePath(name);
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font("Liberation Sans");
    font.setPixelSize(40);
    painter.setFont(font);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1) writer.newPage();
        if (page == 1) painter.fillRect(QRect(0, 0, 120, 120), Qt::black);
        painter.drawText(QPoint(150, 300), QStringLiteral("Page %1").arg(page));
    }
    painter.end();
    return path;
}

// The frame at a fixed size, shown offscreen so the view has its real geometry.
struct ShownFrame {
    explicit ShownFrame(const QString& file) : frame(nullptr, file) {
        frame.resize(900, 700);
        frame.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }
    PdfViewer& viewer() { return *frame.dxPDFViewer1; }
    TFramePDFViewer frame;
};

// Paints the viewer until every tile and thumbnail in sight has arrived: they are rendered off the main thread.
void WaitUntilDrawn(PdfViewer& viewer) {
    QElapsedTimer clock;
    clock.start();
    do {
        static_cast<void>(viewer.grab());  // a paint asks for what is in sight
        if (!viewer.IsRendering()) return;
        QTest::qWait(5);
    } while (clock.elapsed() < 20000);
    ADD_FAILURE() << "the pages in sight were not drawn";
}

// A4 in pixels at the view's actual size.
QSize A4Pixels(const PdfViewer& viewer, int percent) {
    const qreal scale = viewer.logicalDpiX() / 72.0 * percent / 100.0;
    return {qRound(595 * scale), qRound(842 * scale)};
}

}  // namespace

TEST(PdfViewerFrame, ThumbnailsOpenOnlyForADocumentOfMoreThanOnePage) {
    struct Case {
        int Pages;
        bool ThumbnailsOpen;
    };
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.Pages);
        TFramePDFViewer frame(nullptr, WritePdf(QStringLiteral("p%1.pdf").arg(c.Pages), c.Pages));
        EXPECT_EQ(frame.dxPDFViewer1->PageCount(), c.Pages);
        EXPECT_EQ(frame.dxPDFViewer1->CurrentPageIndex(), 0);
        EXPECT_TRUE(frame.dxPDFViewer1->NavigationPaneVisible());
        EXPECT_EQ(frame.dxPDFViewer1->ThumbnailsOpen(), c.ThumbnailsOpen);
        EXPECT_EQ(frame.dxPDFViewer1->Thumbnails()->model()->rowCount(), c.Pages);
    }
}

TEST(PdfViewerFrame, FileThatCannotBeLoadedThrowsAClearErrorNamingIt) {
    const QString garbage = QDir(kestrelon::test::TestHome()).filePath("not-a.pdf");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a PDF document\n");
    file.close();
    const QString truncated = QDir(kestrelon::test::TestHome()).filePath("truncated.pdf");
    QFile::copy(WritePdf("whole.pdf", 2), truncated);
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    cut.resize(200);
    cut.close();
    for (const QString& path : {garbage, truncated, QDir(kestrelon::test::TestHome()).filePath("missing.pdf")}) {
        SCOPED_TRACE(path.toStdString());
        try {
            TFramePDFViewer frame(nullptr, path);
            ADD_FAILURE() << "loaded";
        } catch (const Exception& error) {
            EXPECT_TRUE(error.Message().startsWith("Cannot open the PDF file \"" + path + "\": ")) << error.what();
        }
    }
}

TEST(PdfViewerFrame, PageCommandsMoveThroughTheDocumentAndViewsGoBackAndForth) {
    ShownFrame shown(WritePdf("three.pdf", 3));
    TFramePDFViewer& frame = shown.frame;
    PdfViewer& viewer = shown.viewer();
    EXPECT_FALSE(frame.ActionPrevPage->isEnabled());
    frame.ActionNextPage->trigger();
    EXPECT_EQ(viewer.CurrentPageIndex(), 1);
    EXPECT_EQ(viewer.PageView()->verticalScrollBar()->value(), viewer.PageView()->PageRect(1).top() - 8);
    frame.ActionLastPage->trigger();
    EXPECT_EQ(viewer.CurrentPageIndex(), 2);
    EXPECT_FALSE(frame.ActionNextPage->isEnabled());
    EXPECT_FALSE(frame.ActionLastPage->isEnabled());
    frame.ActionNextPage->trigger();
    EXPECT_EQ(viewer.CurrentPageIndex(), 2);

    frame.ActionPrevView->trigger();
    EXPECT_EQ(viewer.CurrentPageIndex(), 1);
    frame.ActionPrevView->trigger();
    EXPECT_EQ(viewer.CurrentPageIndex(), 0);
    EXPECT_FALSE(frame.ActionPrevView->isEnabled());
    frame.ActionNextView->trigger();
    EXPECT_EQ(viewer.CurrentPageIndex(), 1);
    frame.ActionFirstPage->trigger();
    EXPECT_FALSE(frame.ActionNextView->isEnabled()) << "a new page drops the views ahead";

    emit viewer.Thumbnails()->clicked(viewer.Thumbnails()->model()->index(2, 0));
    EXPECT_EQ(viewer.CurrentPageIndex(), 2);

    viewer.PageView()->verticalScrollBar()->setValue(viewer.PageView()->PageRect(1).top());
    EXPECT_EQ(viewer.CurrentPageIndex(), 1) << "scrolling follows the page in sight";
    EXPECT_EQ(viewer.Thumbnails()->currentIndex().row(), 1);
}

TEST(PdfViewerFrame, ZoomMenuHoldsTheLevelsAndTheFitCommands) {
    ShownFrame shown(WritePdf("zoom.pdf", 2));
    QStringList captions;
    for (QAction* action : shown.frame.MenuZoom->actions()) {
        if (!action->isSeparator()) captions << action->text();
    }
    EXPECT_EQ(captions, QStringList({"10%", "25%", "50%", "75%", "100%", "125%", "150%", "200%", "400%", "500%",
                                     "Actual Size", "Zoom to Page Level", "Fit Width"}));
}

TEST(PdfViewerFrame, ZoomLevelsScaleThePagesAndStepThroughTheLevels) {
    ShownFrame shown(WritePdf("zoom.pdf", 2));
    TFramePDFViewer& frame = shown.frame;
    PdfViewer& viewer = shown.viewer();
    struct Step {
        QAction* Command;
        int Expected;
    };
    const std::vector<Step> steps{{frame.ActionActualSize, 100},    {frame.ActionZoomIn, 125},
                                  {frame.ActionsZoomLevel[7], 200}, {frame.ActionZoomIn, 400},
                                  {frame.ActionZoomIn, 500},        {frame.ActionZoomIn, 500},
                                  {frame.ActionsZoomLevel[0], 10},  {frame.ActionZoomOut, 10},
                                  {frame.ActionsZoomLevel[3], 75},  {frame.ActionZoomOut, 50}};
    for (const Step& step : steps) {
        step.Command->trigger();
        SCOPED_TRACE(step.Command->text().toStdString());
        EXPECT_EQ(viewer.ZoomFactor(), step.Expected);
        EXPECT_EQ(viewer.PageView()->PageRect(0).size(), A4Pixels(viewer, step.Expected));
    }
    EXPECT_TRUE(frame.ActionsZoomLevel[2]->isChecked());
    EXPECT_FALSE(frame.ActionsZoomLevel[4]->isChecked());

    frame.ActionFitWidth->trigger();
    EXPECT_EQ(viewer.PageView()->PageRect(0).width(), viewer.PageView()->viewport()->width() - 16);
    EXPECT_TRUE(frame.ActionFitWidth->isChecked());
    frame.ActionZoomToPageLevel->trigger();
    const QRect page = viewer.PageView()->PageRect(0);
    EXPECT_EQ(page.height(), viewer.PageView()->viewport()->height() - 16);
    EXPECT_LE(page.width(), viewer.PageView()->viewport()->width() - 16);
    EXPECT_FALSE(frame.ActionFitWidth->isChecked());
}

TEST(PdfViewerFrame, RotationTurnsThePageAndItsRenderingClockwiseAndBack) {
    ShownFrame shown(WritePdf("rotate.pdf", 1));
    TFramePDFViewer& frame = shown.frame;
    PdfViewer& viewer = shown.viewer();
    frame.ActionsZoomLevel[2]->trigger();  // 50%: the whole page in sight
    const QSize upright = viewer.PageView()->PageRect(0).size();

    // Where the black square of the page's top-left corner shows, by angle.
    const auto darkCorner = [&viewer]() {
        QWidget* port = viewer.PageView()->viewport();
        WaitUntilDrawn(viewer);
        const QImage image = port->grab().toImage();
        const QRect page = viewer.PageView()->PageRect(0).translated(-viewer.PageView()->ScrollOffset());
        const auto dark = [&image](QPoint p) { return qGray(image.pixel(p)) < 60; };
        const int in = 10;
        if (dark(page.topLeft() + QPoint(in, in))) return QString("top-left");
        if (dark(page.topRight() + QPoint(-in, in))) return QString("top-right");
        if (dark(page.bottomRight() + QPoint(-in, -in))) return QString("bottom-right");
        if (dark(page.bottomLeft() + QPoint(in, -in))) return QString("bottom-left");
        return QString("none");
    };
    EXPECT_EQ(darkCorner(), "top-left");
    frame.ActionRotateClockwise->trigger();
    EXPECT_EQ(viewer.RotationAngle(), 90);
    EXPECT_EQ(viewer.PageView()->PageRect(0).size(), upright.transposed());
    EXPECT_EQ(darkCorner(), "top-right");
    frame.ActionRotateClockwise->trigger();
    EXPECT_EQ(darkCorner(), "bottom-right");
    frame.ActionRotateCounterclockwise->trigger();
    frame.ActionRotateCounterclockwise->trigger();
    frame.ActionRotateCounterclockwise->trigger();
    EXPECT_EQ(viewer.RotationAngle(), 270);
    EXPECT_EQ(darkCorner(), "bottom-left");
}

TEST(PdfViewerFrame, SelectAllAndASelectionDragTakeThePagesText) {
    ShownFrame shown(WritePdf("text.pdf", 2));
    PdfViewer& viewer = shown.viewer();
    shown.frame.ActionSelectAll->trigger();
    EXPECT_EQ(viewer.SelectedText().simplified(), "Page 1 Page 2");

    // A drag over the words of page 1 (40 pt type on a baseline at 300 pt) with the view rotated.
    shown.frame.ActionActualSize->trigger();
    viewer.RotateClockwise();
    QWidget* port = viewer.PageView()->viewport();
    const QRect page = viewer.PageView()->PageRect(0).translated(-viewer.PageView()->ScrollOffset());
    const qreal scale = viewer.Scale();
    // Page point (x, y) shows at (height - y, x) on a page turned clockwise.
    const auto at = [&](qreal x, qreal y) { return page.topLeft() + QPointF((842 - y) * scale, x * scale).toPoint(); };
    QTest::mousePress(port, Qt::LeftButton, {}, at(158, 290));
    QTest::mouseMove(port, at(270, 290));
    QTest::mouseRelease(port, Qt::LeftButton, {}, at(270, 290));
    EXPECT_EQ(viewer.SelectedText().simplified(), "Page 1");
}

TEST(PdfViewerFrame, HandToolDragsThePagesAndSelectsNothing) {
    ShownFrame shown(WritePdf("hand.pdf", 2));
    PdfViewer& viewer = shown.viewer();
    shown.frame.ActionsZoomLevel[8]->trigger();  // 400%: room to drag both ways
    shown.frame.ActionHandTool->trigger();
    EXPECT_EQ(viewer.Tool(), PdfTool::Hand);
    EXPECT_TRUE(shown.frame.ActionHandTool->isChecked());
    QWidget* port = viewer.PageView()->viewport();
    const QPoint before = viewer.PageView()->ScrollOffset();
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(400, 400));
    QTest::mouseMove(port, QPoint(300, 250));
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(300, 250));
    EXPECT_EQ(viewer.PageView()->ScrollOffset() - before, QPoint(100, 150));
    EXPECT_FALSE(viewer.HasSelection());
}

TEST(PdfViewerFrame, PrintCommandAsksTheDialogAndPrintsEveryPageOnlyWhenConfirmed) {
    ShownFrame shown(WritePdf("print.pdf", 2));
    const QString out = QDir(kestrelon::test::TestHome()).filePath("printed.pdf");
    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed);
        int asked = 0;
        shown.frame.SetPrintDialog([&](QPrinter& printer) {
            ++asked;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out);
            return confirmed;
        });
        shown.frame.ActionPrint->trigger();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(QFile::exists(out), confirmed);
    }
    const std::unique_ptr<Poppler::Document> printed = Poppler::Document::load(out);
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->numPages(), 2);
}

TEST(PdfViewerFrame, CloseEmptiesTheViewerAndDisablesTheDocumentCommands) {
    ShownFrame shown(WritePdf("close.pdf", 2));
    shown.frame.ActionCloseDocument->trigger();
    EXPECT_EQ(shown.viewer().PageCount(), 0);
    EXPECT_EQ(shown.viewer().Thumbnails()->model()->rowCount(), 0);
    for (QAction* action : {shown.frame.ActionCloseDocument, shown.frame.ActionPrint, shown.frame.ActionNextPage,
                            shown.frame.ActionSelectAll, shown.frame.ActionRotateClockwise}) {
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    }
}

TEST(PdfViewerFrame, EmptyFrameHasTheFourBarsAndNoDocument) {
    TFramePDFViewer frame;
    EXPECT_EQ(frame.objectName(), "FramePDFViewer");
    EXPECT_EQ(frame.dxPDFViewer1->objectName(), "dxPDFViewer1");
    EXPECT_EQ(frame.dxPDFViewer1->PageCount(), 0);
    QStringList bars;
    for (QToolBar* bar : frame.dxBarManager1->findChildren<QToolBar*>()) bars << bar->windowTitle();
    EXPECT_EQ(bars, QStringList({"File", "Tools", "Navigation", "Zoom"}));
}

TEST(PdfViewerFrame, ScreenshotWithATwoPageDocument) {
    TFramePDFViewer frame(nullptr, WritePdf("two-pages.pdf", 2));
    frame.resize(900, 650);
    frame.ActionZoomToPageLevel->trigger();
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    WaitUntilDrawn(*frame.dxPDFViewer1);
    const QImage shot(kestrelon::test::SaveScreenshot(&frame, "PdfViewerTwoPages", QSize(900, 650)));
    ASSERT_FALSE(shot.isNull());
    PdfViewer& viewer = *frame.dxPDFViewer1;
    EXPECT_TRUE(viewer.Thumbnails()->isVisible());
    // The whole first page is in sight, with its black corner square drawn.
    const QRect page = viewer.PageView()->PageRect(0).translated(-viewer.PageView()->ScrollOffset());
    EXPECT_TRUE(viewer.PageView()->viewport()->rect().contains(page));
    const QPoint corner = viewer.PageView()->viewport()->mapTo(&frame, page.topLeft() + QPoint(5, 5));
    EXPECT_LT(qGray(shot.pixel(corner)), 60);
}

namespace {

QString HomeFile(const QString& name) {
    return QDir(kestrelon::test::TestHome()).filePath(name);
}

// The fields of the document's first page by their full names; radio buttons share their group's name.
struct StoredForm {
    explicit StoredForm(const QString& path) : document(Poppler::Document::load(path)) {
        if (!document) return;
        fields = document->page(0)->formFields();
    }
    std::vector<Poppler::FormField*> Named(const QString& name) const {
        std::vector<Poppler::FormField*> found;
        for (const auto& field : fields) {
            if (field->fullyQualifiedName() == name) found.push_back(field.get());
        }
        return found;
    }
    QString Text(const QString& name) const {
        const auto found = Named(name);
        return found.empty() ? QString() : static_cast<Poppler::FormFieldText*>(found[0])->text();
    }
    std::vector<bool> States(const QString& name) const {
        std::vector<bool> states;
        for (Poppler::FormField* field : Named(name))
            states.push_back(static_cast<Poppler::FormFieldButton*>(field)->state());
        return states;
    }
    QList<int> Choices(const QString& name) const {
        const auto found = Named(name);
        return found.empty() ? QList<int>() : static_cast<Poppler::FormFieldChoice*>(found[0])->currentChoices();
    }
    std::unique_ptr<Poppler::Document> document;
    std::vector<std::unique_ptr<Poppler::FormField>> fields;
};

// Fills every editable field of the form through its editor, as an operator would.
void FillForm(TFramePDFViewer& frame) {
    auto* name = frame.findChild<QLineEdit*>("Name");
    ASSERT_NE(name, nullptr);
    name->selectAll();
    QTest::keyClicks(name, "Jan Novak");
    auto* agree = frame.findChild<QCheckBox*>("Agree");
    ASSERT_NE(agree, nullptr);
    QTest::mouseClick(agree, Qt::LeftButton);
    const QList<QRadioButton*> axle = frame.findChildren<QRadioButton*>("Axle");
    ASSERT_EQ(axle.size(), 2);
    QTest::mouseClick(axle[1], Qt::LeftButton);
    auto* vehicle = frame.findChild<QComboBox*>("Vehicle");
    ASSERT_NE(vehicle, nullptr);
    QTest::keyClick(vehicle, Qt::Key_Down);
    QTest::keyClick(vehicle, Qt::Key_Down);
}

}  // namespace

TEST(PdfViewerForm, FieldsFilledThroughTheEditorsAreSavedIntoTheDocument) {
    const QString path = HomeFile("order.pdf");
    kestrelon::test::WriteFormPdf(path);
    ShownFrame shown(path);
    EXPECT_EQ(shown.frame.findChild<QLineEdit*>("Name")->text(), "Old name");
    EXPECT_EQ(shown.frame.findChild<QComboBox*>("Vehicle")->currentText(), "Truck");
    EXPECT_FALSE(shown.viewer().IsModified());
    EXPECT_FALSE(shown.frame.SaveChanges()) << "nothing to write before a change";
    FillForm(shown.frame);
    EXPECT_TRUE(shown.viewer().IsModified());
    EXPECT_EQ(shown.frame.findChildren<QRadioButton*>("Axle")[0]->isChecked(), false);
    EXPECT_EQ(shown.frame.findChildren<QRadioButton*>("Axle")[1]->isChecked(), true);

    // A click on the other radio button moves the choice, as one group.
    QTest::mouseClick(shown.frame.findChildren<QRadioButton*>("Axle")[0], Qt::LeftButton);
    QTest::mouseClick(shown.frame.findChildren<QRadioButton*>("Axle")[1], Qt::LeftButton);
    EXPECT_FALSE(shown.frame.findChildren<QRadioButton*>("Axle")[0]->isChecked());

    EXPECT_TRUE(shown.frame.SaveChanges());
    EXPECT_FALSE(shown.viewer().IsModified());

    const StoredForm stored(path);
    ASSERT_TRUE(stored.document);
    EXPECT_EQ(stored.Text("Name"), "Jan Novak");
    EXPECT_EQ(stored.Text("Reference"), "R-17");
    EXPECT_EQ(stored.States("Agree"), std::vector<bool>{true});
    EXPECT_EQ(stored.States("Axle"), (std::vector<bool>{false, true}));
    EXPECT_EQ(stored.Choices("Vehicle"), QList<int>{2});
    EXPECT_TRUE(kestrelon::test::ToolOutput("pdfinfo", {path}).contains(QRegularExpression("Form:\\s+AcroForm")));
    const QString text = kestrelon::test::ToolOutput("pdftotext", {"-layout", path, "-"});
    EXPECT_TRUE(text.contains("Jan Novak")) << text.toStdString();
    EXPECT_TRUE(text.contains("Van")) << text.toStdString();

    // A second change in the same session is saved over the first.
    auto* name = shown.frame.findChild<QLineEdit*>("Name");
    name->selectAll();
    QTest::keyClicks(name, "Eva Dvorak");
    EXPECT_TRUE(shown.frame.SaveChanges());
    const StoredForm again(path);
    EXPECT_EQ(again.Text("Name"), "Eva Dvorak");
    EXPECT_EQ(again.States("Agree"), std::vector<bool>{true});
}

TEST(PdfViewerForm, AFieldChangedInItsEditorIsDrawnOnThePageOnceEditingEnds) {
    const QString path = HomeFile("order.pdf");
    kestrelon::test::WriteFormPdf(path);
    ShownFrame shown(path);
    PdfViewer& viewer = shown.viewer();
    auto* agree = shown.frame.findChild<QCheckBox*>("Agree");
    ASSERT_NE(agree, nullptr);
    const QPoint middle = agree->geometry().center();
    QTest::mouseClick(agree, Qt::LeftButton);
    viewer.SetFormFieldsEditable(false);
    ASSERT_TRUE(viewer.PageView()->FieldEditors().isEmpty());
    WaitUntilDrawn(viewer);
    // The checked appearance has a filled square in the box's middle; the unchecked one is empty there.
    const QImage image = viewer.PageView()->viewport()->grab().toImage();
    EXPECT_LT(qGray(image.pixel(middle)), 60);
}

namespace {

// What the frame's Close and Open do to an edited form, by the answer to the question.
struct DropQuestionCase {
    const char* command;
    DialogButton answer;
    bool fileWritten;
    bool documentKept;
};

}  // namespace

TEST(PdfViewerForm, CloseAndOpenAskBeforeDroppingEditedFieldsAndOnlySaveWritesTheFile) {
    const DropQuestionCase cases[] = {
        {"Close", DialogButton::Save, true, false},    {"Close", DialogButton::Discard, false, false},
        {"Close", DialogButton::Cancel, false, true},  {"Open", DialogButton::Save, true, false},
        {"Open", DialogButton::Discard, false, false}, {"Open", DialogButton::Cancel, false, true},
    };
    const QString other = WritePdf("other.pdf", 1);
    for (const DropQuestionCase& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " answered " + std::to_string(static_cast<unsigned>(c.answer)));
        const QString path = HomeFile("order.pdf");
        kestrelon::test::WriteFormPdf(path);
        const QByteArray before = ReadBytes(path);
        ShownFrame shown(path);
        auto* name = shown.frame.findChild<QLineEdit*>("Name");
        ASSERT_NE(name, nullptr);
        name->selectAll();
        QTest::keyClicks(name, "Jan Novak");
        ASSERT_TRUE(shown.viewer().IsModified());

        ScopedDialogAnswerer answerer(c.answer);
        ScopedFileDialogAnswerer files([&other](const FileDialogRequest&) { return std::optional<QString>(other); });
        (std::string(c.command) == "Close" ? shown.frame.ActionCloseDocument : shown.frame.ActionOpenDocument)
            ->trigger();

        ASSERT_EQ(answerer.Dialogs().size(), 1u);
        EXPECT_EQ(answerer.Dialogs()[0].Text, "Save the changes to order.pdf?");
        EXPECT_EQ(answerer.Dialogs()[0].Buttons, DialogButton::Save | DialogButton::Discard | DialogButton::Cancel);
        EXPECT_EQ(ReadBytes(path) != before, c.fileWritten);
        if (c.fileWritten) {
            EXPECT_EQ(StoredForm(path).Text("Name"), "Jan Novak");
        }
        EXPECT_EQ(shown.viewer().FileName() == path, c.documentKept);
        if (c.documentKept) {
            EXPECT_TRUE(shown.viewer().IsModified()) << "the edits stay in the viewer";
            EXPECT_EQ(name->text(), "Jan Novak");
        }
        if (std::string(c.command) == "Open" && !c.documentKept) {
            EXPECT_EQ(shown.viewer().FileName(), other);
        }
    }
}

TEST(PdfViewerForm, CloseAndOpenWithoutEditsAskNothing) {
    const QString path = HomeFile("order.pdf");
    kestrelon::test::WriteFormPdf(path);
    const QString other = WritePdf("other.pdf", 1);
    ShownFrame shown(path);
    ScopedDialogAnswerer answerer(DialogButton::Cancel);
    ScopedFileDialogAnswerer files([&other](const FileDialogRequest&) { return std::optional<QString>(other); });
    shown.frame.ActionOpenDocument->trigger();
    EXPECT_EQ(shown.viewer().FileName(), other);
    shown.frame.ActionCloseDocument->trigger();
    EXPECT_EQ(shown.viewer().PageCount(), 0);
    EXPECT_TRUE(answerer.Dialogs().empty());
}

TEST(PdfViewerForm, ReadOnlyFieldGetsNoEditorAndAClickThereChangesNothing) {
    const QString path = HomeFile("order.pdf");
    kestrelon::test::WriteFormPdf(path);
    ShownFrame shown(path);
    EXPECT_EQ(shown.frame.findChild<QWidget*>("Reference"), nullptr);
    // The read-only field lies between Name and Agree; a click and typing there reach no field.
    const QWidget* name = shown.frame.findChild<QLineEdit*>("Name");
    const QWidget* agree = shown.frame.findChild<QCheckBox*>("Agree");
    const QPoint between((name->geometry().center().x()), (name->geometry().bottom() + agree->geometry().top()) / 2);
    QWidget* port = shown.viewer().PageView()->viewport();
    QTest::mouseClick(port, Qt::LeftButton, {}, between);
    QTest::keyClicks(port, "X");
    EXPECT_FALSE(shown.viewer().IsModified());
}

TEST(PdfViewerForm, TabMovesThroughTheEditableFieldsInTheFormsOrder) {
    const QString path = HomeFile("order.pdf");
    kestrelon::test::WriteFormPdf(path);
    ShownFrame shown(path);
    QStringList order;
    for (QWidget* editor : shown.viewer().PageView()->FieldEditors()) order << editor->objectName();
    EXPECT_EQ(order, QStringList({"Name", "Agree", "Axle", "Axle", "Vehicle"}));
    QWidget* first = shown.frame.findChild<QLineEdit*>("Name");
    first->setFocus();
    QList<QWidget*> visited{QApplication::focusWidget()};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    EXPECT_EQ(visited, shown.viewer().PageView()->FieldEditors());
}

TEST(PdfViewerForm, FieldsAreReadOnlyWhenTheViewerDoesNotAllowEditing) {
    const QString path = HomeFile("order.pdf");
    kestrelon::test::WriteFormPdf(path);
    ShownFrame shown(path);
    shown.viewer().SetFormFieldsEditable(false);
    EXPECT_TRUE(shown.viewer().PageView()->FieldEditors().isEmpty());
    shown.viewer().SetFormFieldsEditable(true);
    EXPECT_EQ(shown.viewer().PageView()->FieldEditors().size(), 5);
}

TEST(PdfViewerForm, MalformedFieldsAreShownAsStoredWithoutACrash) {
    const QString path = HomeFile("broken-form.pdf");
    kestrelon::test::WriteMalformedFormPdf(path);
    ShownFrame shown(path);
    auto* kept = shown.frame.findChild<QLineEdit*>("Kept");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->text(), "stays");
    EXPECT_EQ(shown.frame.findChild<QWidget*>("BadRect"), nullptr) << "a field with no place is not shown";
    // Every other editor is on the page and shows what the file holds (nothing for values of the wrong kind).
    for (QWidget* editor : shown.viewer().PageView()->FieldEditors()) {
        SCOPED_TRACE(editor->objectName().toStdString());
        EXPECT_TRUE(shown.viewer().PageView()->viewport()->rect().intersects(editor->geometry()));
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            EXPECT_EQ(combo->count(), 0);
        }
    }
    // The page itself renders: the black square drawn at (50, 50) to (150, 150) from the bottom left.
    shown.frame.ActionActualSize->trigger();
    shown.viewer().PageView()->verticalScrollBar()->setValue(shown.viewer().PageView()->verticalScrollBar()->maximum());
    QWidget* port = shown.viewer().PageView()->viewport();
    WaitUntilDrawn(shown.viewer());
    const QImage image = port->grab().toImage();
    const QRect page = shown.viewer().PageView()->PageRect(0).translated(-shown.viewer().PageView()->ScrollOffset());
    const qreal scale = shown.viewer().Scale();
    EXPECT_LT(qGray(image.pixel(page.topLeft() + QPointF(100 * scale, (792 - 100) * scale).toPoint())), 60);
    // Filling the good field still saves.
    kept->selectAll();
    QTest::keyClicks(kept, "changed");
    EXPECT_TRUE(shown.frame.SaveChanges());
    EXPECT_EQ(StoredForm(path).Text("Kept"), "changed");
}

TEST(PdfViewerForm, ScreenshotOfAFilledForm) {
    const QString path = HomeFile("filled.pdf");
    kestrelon::test::WriteFormPdf(path);
    TFramePDFViewer frame(nullptr, path);
    frame.resize(900, 700);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.ActionFitWidth->trigger();
    FillForm(frame);
    WaitUntilDrawn(*frame.dxPDFViewer1);
    const QImage shot(kestrelon::test::SaveScreenshot(&frame, "PdfViewerFilledForm", QSize(900, 700)));
    ASSERT_FALSE(shot.isNull());
    QWidget* port = frame.dxPDFViewer1->PageView()->viewport();
    EXPECT_EQ(frame.findChild<QLineEdit*>("Name")->text(), "Jan Novak");
    EXPECT_EQ(frame.findChild<QComboBox*>("Vehicle")->currentText(), "Van");
    EXPECT_TRUE(frame.findChild<QCheckBox*>("Agree")->isChecked());
    for (QWidget* editor : frame.dxPDFViewer1->PageView()->FieldEditors()) {
        SCOPED_TRACE(editor->objectName().toStdString());
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(port->rect().contains(editor->geometry()));
    }
    // The name field shows its tint at its right end, where no letter is.
    const QWidget* name = frame.findChild<QLineEdit*>("Name");
    const QPoint tintAt = port->mapTo(&frame, name->geometry().topRight() + QPoint(-4, name->height() / 2));
    EXPECT_EQ(shot.pixelColor(tintAt), QColor(221, 230, 255));
}

namespace {

// A figure in kilobytes of /proc/<process>/status ("VmHWM:", "VmRSS:"), or -1.
qint64 StatusKb(const QString& process, const QByteArray& field) {
    QFile status("/proc/" + process + "/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Peak resident memory of this process so far, in kilobytes.
qint64 PeakResidentKb() {
    return StatusKb("self", "VmHWM:");
}

}  // namespace

// The half of the memory test that runs in a child process of its own, so its peak memory is the viewer's:
// shows the document named by KESTRELON_PDF_PROBE at every zoom level and both fit modes, at the top, middle
// and end of the first and the last page, and prints its figures. Skipped when run without that variable.
TEST(PdfViewerMemoryChild, ShowsTheProbeDocumentAtEveryZoomAndPrintsItsPeakMemory) {
    const QString file = qEnvironmentVariable("KESTRELON_PDF_PROBE");
    if (file.isEmpty()) GTEST_SKIP() << "run by PdfViewerMemory";
    QElapsedTimer clock;
    clock.start();
    TFramePDFViewer frame(nullptr, file);
    frame.resize(1024, 768);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const qint64 loadMs = clock.elapsed();
    PdfViewer& viewer = *frame.dxPDFViewer1;
    PdfPageView& view = *viewer.PageView();
    QStringList notices;
    qint64 slowestPaintMs = 0;
    const auto showEverywhere = [&] {
        for (int page : {0, viewer.PageCount() - 1}) {
            const QRect rect = view.PageRect(page);
            for (const double at : {0.0, 0.5, 1.0}) {
                view.horizontalScrollBar()->setValue(qRound(rect.left() + (rect.width() - 1) * at));
                view.verticalScrollBar()->setValue(qRound(rect.top() + (rect.height() - 1) * at));
                WaitUntilDrawn(viewer);
                QElapsedTimer paint;
                paint.start();
                const QImage shown = view.viewport()->grab().toImage();
                slowestPaintMs = std::max(slowestPaintMs, paint.elapsed());
                ASSERT_FALSE(shown.isNull());
            }
        }
        if (!view.PageNotice(0).isEmpty()) notices << QString::number(viewer.ZoomFactor());
    };
    for (int level : PdfViewer::ZoomLevels()) {
        viewer.SetZoomFactor(level);
        showEverywhere();
        EXPECT_LE(view.CachedImageBytes(), 100 * 1024 * 1024);
    }
    viewer.SetZoomMode(PdfZoomMode::FitWidth);
    showEverywhere();
    viewer.SetZoomMode(PdfZoomMode::PageLevel);
    showEverywhere();
    std::printf("PROBE peak_kb=%lld load_ms=%lld total_ms=%lld slowest_paint_ms=%lld notices=%s\n",
                static_cast<long long>(PeakResidentKb()), static_cast<long long>(loadMs),
                static_cast<long long>(clock.elapsed()), static_cast<long long>(slowestPaintMs),
                qPrintable(notices.join(',')));
}

// Pages far beyond a screen, at any zoom, keep the viewer's memory bounded; a page too large to lay out at
// a zoom says so instead of being drawn. Each document is shown by a child process whose peak resident
// memory is read.
TEST(PdfViewerMemory, AnyPageAtAnyZoomStaysUnder500MegabytesAndSaysWhenItCannotBeShown) {
    struct Case {
        const char* Name;
        std::vector<QSizeF> Pages;
        QString Notices;  // zoom levels at which the first page shows the notice
    };
    const std::vector<Case> cases{
        {"largest-page", {QSizeF(14400, 14400)}, ""},
        {"million-point-page", {QSizeF(1e6, 1e6)}, "100,125,150,200,400,500"},
        {"two-thousand-pages", std::vector<QSizeF>(2000, QSizeF(595, 842)), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = HomeFile(QString(c.Name) + ".pdf");
        kestrelon::test::WriteSizedPagesPdf(path, c.Pages);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KESTRELON_PDF_PROBE", path);
        environment.insert("QT_LOGGING_RULES", "kestrelon.*=false");
        // Under AddressSanitizer freed blocks wait in a quarantine of 256 MB that is no memory of the viewer's.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":quarantine_size_mb=16");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=PdfViewerMemoryChild.ShowsTheProbeDocumentAtEveryZoomAndPrintsItsPeakMemory"});
        ASSERT_TRUE(child.waitForFinished(600000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        const QRegularExpressionMatch probe =
            QRegularExpression(
                "PROBE peak_kb=(\\d+) load_ms=(\\d+) total_ms=(\\d+) slowest_paint_ms=(\\d+) notices=(\\S*)")
                .match(output);
        ASSERT_TRUE(probe.hasMatch()) << output.toStdString();
        const qint64 peakKb = probe.captured(1).toLongLong();
        std::printf("%s: peak %lld MB, load %s ms, all zoom levels %s ms, slowest paint %s ms\n", c.Name,
                    static_cast<long long>(peakKb / 1024), qPrintable(probe.captured(2)), qPrintable(probe.captured(3)),
                    qPrintable(probe.captured(4)));
        EXPECT_GT(peakKb, 0);
        EXPECT_LT(peakKb, 500 * 1024);
        // The fit modes follow the notices of the zoom they come to; only the fixed levels are compared.
        QStringList fixed;
        for (const QString& level : probe.captured(5).split(',', Qt::SkipEmptyParts)) {
            if (PdfViewer::ZoomLevels().contains(level.toInt())) fixed << level;
        }
        EXPECT_EQ(fixed.join(','), c.Notices);
    }
}

TEST(PdfViewerMemory, APageTooLargeForTheZoomSaysSoInItsPlaceAndShowsWhenZoomedOut) {
    const QString path = HomeFile("million.pdf");
    kestrelon::test::WriteSizedPagesPdf(path, {QSizeF(1e6, 1e6), QSizeF(595, 842)});
    ShownFrame shown(path);
    PdfViewer& viewer = shown.viewer();
    viewer.SetZoomFactor(500);
    const QString notice = viewer.PageView()->PageNotice(0);
    EXPECT_TRUE(notice.startsWith("This page cannot be shown at 500%")) << notice.toStdString();
    EXPECT_TRUE(viewer.PageView()->PageNotice(1).isEmpty()) << "the ordinary page beside it is drawn";
    EXPECT_LE(viewer.PageView()->PageRect(0).width(), 400);
    WaitUntilDrawn(viewer);
    const QImage shot(kestrelon::test::SaveScreenshot(&shown.frame, "PdfViewerPageTooLarge", QSize(900, 700)));
    ASSERT_FALSE(shot.isNull());
    // The notice is in sight where the page begins, on the window's colour rather than paper.
    const QRect card = viewer.PageView()->PageRect(0).translated(-viewer.PageView()->ScrollOffset());
    EXPECT_TRUE(viewer.PageView()->viewport()->rect().contains(card));
    const QPoint corner = viewer.PageView()->viewport()->mapTo(&shown.frame, card.topLeft() + QPoint(6, 6));
    EXPECT_EQ(shot.pixelColor(corner), viewer.palette().color(QPalette::Window));
    viewer.SetZoomFactor(10);
    EXPECT_TRUE(viewer.PageView()->PageNotice(0).isEmpty());
    EXPECT_GT(viewer.PageView()->PageRect(0).width(), 100000);
    // The diagonal rule through the page's middle is drawn where the view is scrolled to.
    QScrollBar* across = viewer.PageView()->horizontalScrollBar();
    QScrollBar* down = viewer.PageView()->verticalScrollBar();
    const QRect page = viewer.PageView()->PageRect(0);
    across->setValue(page.center().x() - viewer.PageView()->viewport()->width() / 2);
    down->setValue(page.center().y() - viewer.PageView()->viewport()->height() / 2);
    WaitUntilDrawn(viewer);
    const QImage middle = viewer.PageView()->viewport()->grab().toImage();
    const QPoint centre = page.center() - viewer.PageView()->ScrollOffset();
    int blue = 0;
    for (int dx = -6; dx <= 6; ++dx) {
        const QColor c = middle.pixelColor(centre + QPoint(dx, -dx));
        if (c.blue() > c.red() + 40) ++blue;
    }
    EXPECT_GT(blue, 0);
}

namespace {

// The largest gap between the ticks of a timer on the main thread while it runs; the test's own work on the
// main thread (a screenshot) is left out by pausing.
class TickGaps {
public:
    TickGaps() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { largest_ = std::max(largest_, sinceTick_.restart()); });
        Resume();
    }
    void Pause() { timer_.stop(); }
    void Resume() {
        sinceTick_.start();
        timer_.start();
    }
    qint64 LargestMs() const { return std::max(largest_, sinceTick_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer sinceTick_;
    qint64 largest_ = 0;
};

const QString kNotDrawn = QStringLiteral("The page could not be drawn");

// Runs the event loop until the page says it could not be drawn, or a while past the render's time limit.
bool WaitForNotDrawnNotice(PdfViewer& viewer) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < PdfRenderer::TimeLimitMs + 10000) {
        if (viewer.PageView()->PageNotice(0).startsWith(kNotDrawn)) return true;
        QTest::qWait(20);
    }
    return false;
}

}  // namespace

TEST(PdfViewerRender, AHugeImageLeavesTheMainThreadFreeItsPageSaysItCouldNotBeDrawnAndTheViewerClosesAtOnce) {
    const QString path = HomeFile("huge-image.pdf");
    kestrelon::test::WriteHugeImagePdf(path);
    // The frame is shown empty first, so its own first paint is not counted.
    auto frame = std::make_unique<TFramePDFViewer>(nullptr);
    PdfViewer& viewer = *frame->dxPDFViewer1;
    frame->resize(900, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QTest::qWait(50);
    TickGaps ticks;
    viewer.LoadFromFile(path);
    viewer.SetThumbnailsOpen(true);
    ASSERT_TRUE(WaitForNotDrawnNotice(viewer)) << "the page is still being drawn";

    // The notice is painted on the window's colour where the page would be, and its thumbnail is grey.
    ticks.Pause();
    const QImage shot(kestrelon::test::SaveScreenshot(frame.get(), "PdfViewerPageNotDrawn", QSize(900, 700)));
    ASSERT_FALSE(shot.isNull());
    const QRect page = viewer.PageView()->PageRect(0).translated(-viewer.PageView()->ScrollOffset());
    const QPoint inside = viewer.PageView()->viewport()->mapTo(frame.get(), page.topLeft() + QPoint(6, 6));
    EXPECT_EQ(shot.pixelColor(inside), viewer.palette().color(QPalette::Window));
    const auto thumbnail =
        viewer.Thumbnails()->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(thumbnail.pixelColor(thumbnail.rect().center()), QColor(Qt::lightGray));
    // The document itself is still there: its text is selected.
    frame->ActionSelectAll->trigger();
    EXPECT_EQ(viewer.SelectedText(), "Weighing ticket");
    ticks.Resume();

    // Closed and opened again while the first render still runs on, then closed with the new render running.
    viewer.Close();
    EXPECT_FALSE(viewer.IsRendering());
    viewer.LoadFromFile(path);
    EXPECT_TRUE(viewer.PageView()->PageNotice(0).isEmpty()) << "a document opened again is tried again";
    QTest::qWait(200);
    EXPECT_TRUE(viewer.IsRendering());
    frame.reset();
    QTest::qWait(300);
    // Rendering that page takes half a minute, so a wait for it shows as seconds; the bound leaves room for a
    // busy machine's scheduling and a sanitizer's slower paints.
    EXPECT_LT(ticks.LargestMs(), 250) << "the main thread waited for a render";
}

TEST(PdfViewerRender, PrintingAPageThatCannotBeDrawnLeavesTheMainThreadFreeAndPrintsItBlank) {
    const QString path = HomeFile("huge-image-print.pdf");
    kestrelon::test::WriteHugeImagePdf(path);
    // Not shown: only the print renders the page.
    TFramePDFViewer frame(nullptr, path);
    const QString out = HomeFile("huge-image-printed.pdf");
    frame.SetPrintDialog([&out](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        return true;
    });
    TickGaps ticks;
    frame.ActionPrint->trigger();
    EXPECT_LT(ticks.LargestMs(), 250) << "the main thread waited for a render";
    EXPECT_TRUE(frame.dxPDFViewer1->PageView()->PageNotice(0).startsWith(kNotDrawn));
    const std::unique_ptr<Poppler::Document> printed = Poppler::Document::load(out);
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->numPages(), 1);
}

TEST(PdfViewerRender, TilesScrolledOutOfSightBeforeTheyArriveAreNotWaitedFor) {
    ShownFrame shown(WritePdf("scrolled.pdf", 30));
    PdfViewer& viewer = shown.viewer();
    viewer.SetThumbnailsOpen(false);
    viewer.SetZoomFactor(500);
    WaitUntilDrawn(viewer);
    PdfPageView& view = *viewer.PageView();
    // Paints at twenty places down the document, with no event between them: no rendering arrives meanwhile.
    QScrollBar* down = view.verticalScrollBar();
    for (int step = 1; step <= 20; ++step) {
        down->setValue(down->maximum() / 20 * step);
        static_cast<void>(view.viewport()->grab());
    }
    const QSize port = view.viewport()->size();
    const int inSight = (port.width() / 512 + 2) * (port.height() / 512 + 2);
    EXPECT_LE(view.PendingTiles(), inSight);
    EXPECT_GT(view.PendingTiles(), 0);
    WaitUntilDrawn(viewer);
    // The last page's "Page 30" is drawn where the view comes to rest.
    const QRect last = view.PageRect(29);
    view.horizontalScrollBar()->setValue(last.left() + qRound(140 * viewer.Scale()));
    down->setValue(last.top() + qRound(250 * viewer.Scale()));
    WaitUntilDrawn(viewer);
    const QImage image = view.viewport()->grab().toImage();
    EXPECT_GT(kestrelon::test::CountPixels(image, Qt::black, 60), 100);
}

TEST(PdfViewerRender, ThumbnailsArriveForTheRowsInSightShowingTheirPages) {
    ShownFrame shown(WritePdf("thumbnails.pdf", 3));
    PdfViewer& viewer = shown.viewer();
    ASSERT_TRUE(viewer.ThumbnailsOpen());
    WaitUntilDrawn(viewer);
    const auto picture = [&viewer](int row) {
        return viewer.Thumbnails()->model()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
    };
    // Page 1's black corner square, which the other pages lack.
    const QImage first = picture(0);
    ASSERT_FALSE(first.isNull());
    EXPECT_LT(qGray(first.pixel(first.width() / 10, first.height() / 14)), 60);
    const QImage second = picture(1);
    ASSERT_FALSE(second.isNull());
    EXPECT_GT(qGray(second.pixel(second.width() / 10, second.height() / 14)), 200);
}

namespace {

// The fields of a /proc/.../stat file after the process's name, which may hold blanks: the process's state
// first, its parent second, its user and system processor time (clock ticks) twelfth and thirteenth.
QList<QByteArray> StatFields(const QString& path) {
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

// The processes this one started that are still there, reaped or not.
QStringList ChildProcesses() {
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    QStringList children;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (StatFields("/proc/" + pid + "/stat").value(1) == self) children << pid;
    }
    return children;
}

// Resident memory of this process and of those it started, in kilobytes.
qint64 ResidentKbWithChildren() {
    qint64 kb = StatusKb("self", "VmRSS:");
    for (const QString& pid : ChildProcesses()) kb += std::max<qint64>(0, StatusKb(pid, "VmRSS:"));
    return kb;
}

// Processor time each thread of this process has used so far, in milliseconds, by thread id.
std::map<QString, qint64> ThreadProcessorMs() {
    const qint64 ticksPerSecond = sysconf(_SC_CLK_TCK);
    std::map<QString, qint64> used;
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QList<QByteArray> fields = StatFields("/proc/self/task/" + tid + "/stat");
        used[tid] = (fields.value(11).toLongLong() + fields.value(12).toLongLong()) * 1000 / ticksPerSecond;
    }
    return used;
}

// A page whose one drawing operator costs minutes, and gigabytes for the many segments.
struct CostlyPdf {
    const char* Name;
    void (*Write)(const QString& path);
};

void PrintTo(const CostlyPdf& pdf, std::ostream* out) {
    *out << pdf.Name;
}

class PdfViewerAbandonedRenders : public testing::TestWithParam<CostlyPdf> {};

}  // namespace

// Opened and closed ten times, each render given up in its costly operator: half at the time limit, whose page
// shows the placeholder, half by closing the document while it runs. The main thread's timer keeps its pace
// throughout, and a second after the last close the memory is back and nothing works on.
TEST_P(PdfViewerAbandonedRenders, StopCostingTheMomentTheyAreGivenUp) {
    const QString path = HomeFile(QString(GetParam().Name) + ".pdf");
    GetParam().Write(path);
    TFramePDFViewer frame(nullptr);
    PdfViewer& viewer = *frame.dxPDFViewer1;
    frame.resize(900, 700);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QTest::qWait(50);
    const qint64 residentBefore = ResidentKbWithChildren();
    TickGaps ticks;
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE(round);
        viewer.LoadFromFile(path);
        if (round % 2 == 1) {
            EXPECT_TRUE(WaitForNotDrawnNotice(viewer)) << "the page is still being drawn";
        } else {
            QTest::qWait(500);
            EXPECT_TRUE(viewer.IsRendering());
        }
        viewer.Close();
    }
    QTest::qWait(1000);
    EXPECT_LT(ticks.LargestMs(), 250) << "the main thread waited for a render";
    EXPECT_EQ(ChildProcesses(), QStringList()) << "a render outlived its document";
    const qint64 residentMb = (ResidentKbWithChildren() - residentBefore) / 1024;
    std::printf("%s: resident memory %+lld MB a second after the last close, largest timer gap %lld ms\n",
                GetParam().Name, static_cast<long long>(residentMb), static_cast<long long>(ticks.LargestMs()));
    EXPECT_LT(residentMb, 100) << "memory of abandoned renders is still held";
    const std::map<QString, qint64> before = ThreadProcessorMs();
    QElapsedTimer window;
    window.start();
    QTest::qWait(500);
    const std::map<QString, qint64> after = ThreadProcessorMs();
    for (const auto& [thread, ms] : after) {
        const auto earlier = before.find(thread);
        EXPECT_LT(ms - (earlier == before.end() ? 0 : earlier->second), window.elapsed() / 2)
            << "thread " << thread.toStdString() << " works on";
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PdfViewerAbandonedRenders,
                         testing::Values(CostlyPdf{"ManySegments", &kestrelon::test::WriteManySegmentsPdf},
                                         CostlyPdf{"HugeImage", &kestrelon::test::WriteHugeImagePdf}),
                         [](const testing::TestParamInfo<CostlyPdf>& info) { return std::string(info.param.Name); });

namespace {

// The page at actual size as the renderer draws it, or a null image.
QImage RenderPage(PdfRenderer& renderer, int page) {
    QImage image;
    bool arrived = false;
    renderer.Render(page, 1.0, 0, {}, [&](const QImage& rendered) {
        image = rendered;
        arrived = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&arrived] { return arrived; }, 20000)) << "the page was not drawn";
    return image;
}

}  // namespace

// A render process that ends (here killed, as a render past its time limit ends it) takes no edit with it:
// the next one draws the form as edited, the edits applied in their order (the second radio button chosen
// last is the one on).
TEST(PdfViewerRender, ANewRenderProcessDrawsTheFormWithTheEditsMadeBefore) {
    const QString path = HomeFile("order.pdf");
    kestrelon::test::WriteFormPdf(path);
    const StoredForm form(path);
    const Poppler::FormField* name = form.Named("Name").at(0);
    const std::vector<Poppler::FormField*> axle = form.Named("Axle");
    ASSERT_EQ(axle.size(), 2U);
    const auto edit = [](PdfRenderer& renderer, const Poppler::FormField& field, PdfRenderer::FieldEdit change) {
        renderer.EditField(0, field.id(), static_cast<int>(field.type()), std::move(change));
    };
    const auto setName = [](const QString& text) {
        return [text](Poppler::FormField& field) { static_cast<Poppler::FormFieldText&>(field).setText(text); };
    };
    const auto choose = [](Poppler::FormField& field) { static_cast<Poppler::FormFieldButton&>(field).setState(true); };

    QImage original;
    QImage expected;
    {
        PdfRenderer untouched(Poppler::Document::load(path), path);
        original = RenderPage(untouched, 0);
        PdfRenderer reference(Poppler::Document::load(path), path);
        edit(reference, *name, setName("Eva Dvorak"));
        edit(reference, *axle[1], choose);
        expected = RenderPage(reference, 0);
    }
    ASSERT_FALSE(original.isNull());
    ASSERT_NE(expected, original);

    PdfRenderer renderer(Poppler::Document::load(path), path);
    EXPECT_EQ(RenderPage(renderer, 0), original);
    edit(renderer, *name, setName("Jan Novak"));
    edit(renderer, *axle[0], choose);
    edit(renderer, *name, setName("Eva Dvorak"));
    edit(renderer, *axle[1], choose);
    EXPECT_EQ(RenderPage(renderer, 0), expected);
    for (const QString& pid : ChildProcesses()) kill(pid.toInt(), SIGKILL);
    EXPECT_TRUE(QTest::qWaitFor([] { return ChildProcesses().isEmpty(); }, 20000));
    EXPECT_EQ(RenderPage(renderer, 0), expected) << "the new render process lost the edits";
    EXPECT_FALSE(renderer.PageFailed(0));
}

// A render scrolled out of sight while inside a costly operator is not waited for: its process is ended at
// once and the next render, of another page, arrives long before the time limit; the page given up so is not
// marked as one that cannot be drawn.
TEST(PdfViewerRender, ARenderCancelledInsideACostlyOperatorDoesNotHoldUpTheNextOne) {
    const QString path = HomeFile("huge-image-and-plain-page.pdf");
    kestrelon::test::WriteHugeImagePdf(path, true);
    PdfRenderer renderer(Poppler::Document::load(path), path);
    const quint64 costly =
        renderer.Render(0, 1.0, 0, {}, [](const QImage&) { ADD_FAILURE() << "a cancelled render was answered"; });
    QTest::qWait(500);
    renderer.Cancel(costly);
    QElapsedTimer clock;
    clock.start();
    const QImage plain = RenderPage(renderer, 1);
    EXPECT_FALSE(plain.isNull());
    EXPECT_LT(clock.elapsed(), PdfRenderer::TimeLimitMs) << "the next render waited for the cancelled one";
    EXPECT_FALSE(renderer.PageFailed(0));
    EXPECT_FALSE(renderer.PageFailed(1));
}
