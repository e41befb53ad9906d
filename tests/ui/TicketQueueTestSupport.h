// A weighing screen beside a CUPS scheduler of the test's own, whose queues all print on one socket device,
// with the program's ticket printer pointed at one of them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "scale/device/ScaleDeviceTestSupport.h"
#include "support/QStringPrinter.h"
#include "tests/ui/PrivateCups.h"
#include "tests/ui/TicketPrinterTestSupport.h"
#include "ui/FvFrameLayoutMain.h"

namespace kestrelon::test {

class TicketQueueScreenTest : public ScaleModuleTest {
protected:
    // Starts the scheduler with the queues and points this process's CUPS client at it.
    void StartQueues(const QStringList& queues) {
        ASSERT_EQ(cups.Start(), "");
        ASSERT_EQ(device.Listen(), "");
        for (const QString& queue : queues) ASSERT_EQ(cups.AddQueue(queue, device.Uri()), "");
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

    PrivateCups cups;
    SocketDevice device;
    // Put back after the server, so that a printer of the system's scheduler is found again.
    ScopedTicketPrinter ticketPrinter;
    std::optional<ScopedCupsServer> server;
    std::unique_ptr<TFrameLayoutMain> screen;
};

}  // namespace kestrelon::test
