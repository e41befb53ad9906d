// Tickets on the queues of a real CUPS scheduler: a queue that takes the ticket prints it as drawn; a queue
// that refuses it, is stopped or is gone, and a print system that is down, are errors naming the printer and
// the print system's reason, and Print and Reset then keeps the vehicle for a second try.
// KESTRELON_E2E: a CUPS scheduler of the test's own.
#include <gtest/gtest.h>

#include <QFile>
#include <QPrinter>
#include <functional>
#include <optional>

#include "platform/core/Exception.h"
#include "platform/core/TextFormat.h"
#include "scale/device/ScaleDeviceTestSupport.h"
#include "support/QStringPrinter.h"
#include "tests/ui/PrivateCups.h"
#include "tests/ui/TicketPrinterTestSupport.h"
#include "ui/FvFrameLayoutMain.h"
#include "ui/FvFrameLayoutMainTicket.h"

namespace kestrelon::test {
namespace {

const QString kAccepting = "Accepting";
const QString kRefusing = "Refusing";

// The message of the exception the call throws; empty when it throws none.
QString Refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const platform::Exception& error) {
        return error.Message();
    }
    return {};
}

class TicketQueueTest : public ScaleModuleTest {
protected:
    void SetUp() override {
        ScaleModuleTest::SetUp();
        ASSERT_EQ(cups.Start(), "");
        ASSERT_EQ(device.Listen(), "");
        for (const QString& queue : {kAccepting, kRefusing}) ASSERT_EQ(cups.AddQueue(queue, device.Uri()), "");
        cups.Run("cupsreject", {kRefusing});
        server.emplace(cups.Server());
    }

    void TearDown() override {
        screen.reset();
        ScaleModuleTest::TearDown();
    }

    void PrintOn(const QString& queue) {
        ticketPrinter.PrintOnQueue(queue);
        ASSERT_EQ(ticketPrinter.Printer().printerName(), queue) << "Qt does not see the test's queue";
    }

    // The lines of text of the ticket the queues' device received, each with its blanks run together (the
    // layout mode widens them by the page's resolution).
    QStringList Printed() {
        if (!device.WaitForJob()) return {"the device received no job"};
        const QString path = TestHome() + "/received.pdf";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(device.Received()) != device.Received().size())
            return {"cannot write " + path};
        file.close();
        QStringList lines;
        for (const QString& line : ToolOutput("pdftotext", {"-layout", path, "-"}).split('\n'))
            if (!line.trimmed().isEmpty()) lines << line.simplified();
        return lines;
    }

    // Jobs the scheduler still holds.
    QString PendingJobs() { return cups.Run("lpstat", {"-o"}).trimmed(); }

    PrivateCups cups;
    SocketDevice device;
    // Put back after the server, so that a printer of the system's scheduler is found again.
    ScopedTicketPrinter ticketPrinter;
    std::optional<ScopedCupsServer> server;
    std::unique_ptr<TFrameLayoutMain> screen;
};

TEST_F(TicketQueueTest, AQueueThatTakesTheTicketPrintsItAsDrawn) {
    PrintOn(kAccepting);
    const TicketContent content = ThreeAxleVehicle();
    TicketMemos memos;
    ASSERT_TRUE(PrintTicketOn(PrinterChoice::UseDefaultPrinter, "Kestrelon 5.0 Ticket", content, 400, 400, memos));
    EXPECT_EQ(memos.Location, "Route 9 North\n\n  Mile 12");
    const QString weighed = platform::FormatDateTime("mmmm dd, yyyy  hh:mm:ss ampm", content.Weighed);
    EXPECT_EQ(Printed(), (QStringList{"County Weight Enforcement", "Location:", "Route 9 North", "Mile 12",
                                      "Axle 1 6120 kg", "Axle 2 12320 kg", "Axle 3 11980 kg", "Total 30420 kg",
                                      "Date and Time Weighed:", weighed.simplified(), "Inspector/Officer:", "J. Smith",
                                      "Note:", "Load of gravel", "second line"}));
}

TEST_F(TicketQueueTest, TheCopiesChosenForThePrinterArePrinted) {
    PrintOn(kAccepting);
    ticketPrinter.Printer().setCopyCount(2);
    TicketMemos memos;
    ASSERT_TRUE(PrintTicketOn(PrinterChoice::UseDefaultPrinter, "T", ThreeAxleVehicle(), 400, 400, memos));
    ASSERT_TRUE(WaitUntil([&] { return device.Received().count("%%EOF") == 2; }, std::chrono::seconds(60)))
        << device.Received().count("%%EOF") << " copies";
}

TEST_F(TicketQueueTest, ARefusedTicketIsAnErrorNamingThePrinterAndWhyAndLeavesNoJob) {
    ASSERT_EQ(cups.AddQueue("Stopped", device.Uri()), "");
    cups.Run("cupsdisable", {"Stopped"});
    ASSERT_EQ(cups.AddQueue("Gone", device.Uri()), "");
    struct Case {
        QString queue;
        std::function<void()> before;  // after the queue is chosen, before the ticket is printed
        QString why;
    } cases[] = {
        {kRefusing, [] {}, "not accepting jobs"},
        {"Stopped", [] {}, "the printer is stopped"},
        {"Gone",
         [&] {
             cups.Run("lpadmin", {"-x", "Gone"});
         },
         "does not exist"},
        // Last: the scheduler goes away.
        {kAccepting, [&] { cups.Stop(); }, "cannot be reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue.toStdString());
        PrintOn(c.queue);
        c.before();
        TicketMemos memos{"unchanged", "unchanged"};
        const QString message = Refusal([&] {
            PrintTicketOn(PrinterChoice::UseDefaultPrinter, "Kestrelon 5.0 Ticket", ThreeAxleVehicle(), 400, 400,
                          memos);
        });
        EXPECT_TRUE(message.contains("\"" + c.queue + "\"")) << message.toStdString();
        EXPECT_TRUE(message.contains(c.why)) << message.toStdString();
        EXPECT_EQ(memos.Location, "unchanged");
        if (c.queue != kAccepting) {
            EXPECT_EQ(PendingJobs(), "");
        }
    }
    EXPECT_EQ(device.Jobs(), 0);
}

TEST_F(TicketQueueTest, PrintAndResetOnARefusingQueueKeepsTheVehicleForASecondTry) {
    screen = std::make_unique<TFrameLayoutMain>(nullptr);
    TFrameLayoutMain& main = *screen;
    for (const char* weight : {"9100", "8000"}) {
        main.Weighing().UpdateAxleWeight({weight, QString(weight).toInt(), 0, QDateTime::currentDateTime()});
        main.ActionAxle->Execute();
    }
    main.cxMRUEditOperator->SetText(" J. Smith");
    main.cxMRUEditEnforcementEntity->SetText("County");
    main.cxMemoLocation->setPlainText("  Route 9 \n");
    main.cxMemoNote->setPlainText(" seal 42 ");
    PrintOn(kRefusing);
    const QStringList axles = main.Weighing().AxleLines();
    ASSERT_EQ(axles.size(), 2);

    int errors = 0;
    try {
        main.ActionPrintAndReset->Execute();
    } catch (const platform::Exception& error) {
        ++errors;
        EXPECT_TRUE(error.Message().contains("\"Refusing\"")) << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains("not accepting jobs")) << error.Message().toStdString();
    }
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(main.Weighing().AxleLines(), axles);
    EXPECT_EQ(main.dxGaugeControlTotalWeightDigitalScale->Value(), "17100");
    EXPECT_EQ(main.dxGaugeControlAxleCountDigitalScale->Value(), "2");
    EXPECT_EQ(main.cxMemoLocation->toPlainText(), "  Route 9 \n");
    EXPECT_EQ(main.cxMemoNote->toPlainText(), " seal 42 ");
    EXPECT_EQ(main.cxMRUEditOperator->Text(), " J. Smith");
    EXPECT_EQ(main.cxMRUEditEnforcementEntity->Text(), "County");
    EXPECT_FALSE(main.dxLayoutGroupScaleSettings1->Frame()->isEnabled()) << "the axles still fix the mode";

    // The queue takes jobs again: the second try prints the same vehicle, then resets it.
    cups.Run("cupsaccept", {kRefusing});
    main.ActionPrintAndReset->Execute();
    EXPECT_EQ(main.Weighing().AxleLines(), QStringList{});
    EXPECT_EQ(main.dxGaugeControlTotalWeightDigitalScale->Value(), "0");
    const QStringList printed = Printed();
    EXPECT_TRUE(printed.contains(axles[1].simplified())) << printed.join('\n').toStdString();
    EXPECT_TRUE(printed.contains("Total 17100")) << printed.join('\n').toStdString();
}

}  // namespace
}  // namespace kestrelon::test
