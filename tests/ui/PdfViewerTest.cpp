#include "ui/FvFramePDFViewer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include "platform/core/Exception.h"
#include "support/QStringPrinter.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"

using kestrelon::TFramePDFViewer;
using namespace kestrelon::platform;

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
        EXPECT_EQ(frame.dxPDFViewer1->Thumbnails()->count(), c.Pages);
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

    viewer.Thumbnails()->itemClicked(viewer.Thumbnails()->item(2));
    EXPECT_EQ(viewer.CurrentPageIndex(), 2);

    viewer.PageView()->verticalScrollBar()->setValue(viewer.PageView()->PageRect(1).top());
    EXPECT_EQ(viewer.CurrentPageIndex(), 1) << "scrolling follows the page in sight";
    EXPECT_EQ(viewer.Thumbnails()->currentRow(), 1);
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
        port->repaint();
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

TEST(PdfViewerFrame, PrintsEveryPageOfTheDocument) {
    ShownFrame shown(WritePdf("print.pdf", 2));
    const QString out = QDir(kestrelon::test::TestHome()).filePath("printed.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out);
    shown.viewer().PrintTo(printer);
    QPdfDocument printed;
    ASSERT_EQ(printed.load(out), QPdfDocument::Error::None);
    EXPECT_EQ(printed.pageCount(), 2);
}

TEST(PdfViewerFrame, CloseEmptiesTheViewerAndDisablesTheDocumentCommands) {
    ShownFrame shown(WritePdf("close.pdf", 2));
    shown.frame.ActionCloseDocument->trigger();
    EXPECT_EQ(shown.viewer().PageCount(), 0);
    EXPECT_EQ(shown.viewer().Thumbnails()->count(), 0);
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
    kestrelon::test::SaveScreenshot(&frame, "PdfViewerTwoPages", QSize(900, 650));
}
