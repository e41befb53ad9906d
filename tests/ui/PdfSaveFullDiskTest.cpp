// A filled form saved onto a full disk: the document on disk stays whole and the failure says why.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "PdfViewerTestPdfs.h"
#include "platform/core/Exception.h"
#include "platform/widgets/PdfViewer.h"
#include "support/TestSupport.h"
#include "ui/FvFramePDFViewer.h"

using kestrelon::TFramePDFViewer;
using kestrelon::platform::Exception;
using kestrelon::test::FullDisk;
using kestrelon::test::ReadBytes;

namespace {

TEST(PdfFormOnAFullDisk, AChangedDocumentThatCannotBeWrittenStaysWholeAndTheFailureSaysWhy) {
    // When a child run comes back, the test body ran in that child, and this process only reports
    // whether it passed.
    if (const auto child = kestrelon::test::RerunUnlessRoot()) {
        EXPECT_TRUE(child->Passed()) << child->output.toStdString();
        return;
    }
    const QString folder = kestrelon::test::TestHome() + "/full-pdf";
    FullDisk disk(folder);
    ASSERT_TRUE(disk.Problem().isEmpty()) << disk.Problem().toStdString();
    const QString path = folder + "/order.pdf";
    kestrelon::test::WriteFormPdf(path);
    // Kept to compare byte for byte after the failed save, so a partly written document shows.
    const QByteArray old = ReadBytes(path);
    ASSERT_FALSE(old.isEmpty());
    // Hidden files are listed too, so a temporary file left by the save cannot escape the
    // comparison below.
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    TFramePDFViewer frame(nullptr, path);
    frame.resize(900, 700);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    auto* name = frame.findChild<QLineEdit*>("Name");
    ASSERT_NE(name, nullptr);
    name->selectAll();
    QTest::keyClicks(name, "Jan Novak");
    ASSERT_TRUE(frame.dxPDFViewer1->IsModified());
    // The disk is filled only after loading and editing, so only the save meets the full disk.
    disk.Fill();

    // Stays empty if no exception is thrown, which makes the check below fail.
    QString message;
    try {
        frame.SaveChanges();
    } catch (const Exception& error) {
        message = error.Message();
    }
    EXPECT_TRUE(message.contains(path) && message.contains(disk.Failure())) << message.toStdString();
    EXPECT_TRUE(frame.dxPDFViewer1->IsModified()) << "the changes are still to be saved";
    EXPECT_EQ(ReadBytes(path), old);
    QStringList after = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // The .filler entry is dropped first, so only files left by the save can make the listings
    // differ.
    after.removeAll(".filler");
    EXPECT_EQ(after, before) << "no temporary file is left";
}

}  // namespace
