// A system print queue (CUPS): a PDF document submitted as a job whose fate is checked. Qt's CUPS engine
// drops the result of its submission, so a queue that refuses a job would otherwise look like one that printed.
#pragma once

#include <QByteArray>
#include <QString>

namespace kestrelon::platform {

// Submits the PDF document to the queue as a job of that title and number of copies and returns the job's id. Throws
// Exception, naming the printer and the print system's reason, when the print system cannot be reached, the queue does
// not exist, is stopped (the job would wait there unprinted) or does not take the job; no job is left behind then. Main
// thread only: it uses the thread's default connection to the print system.
int SubmitPdfJob(const QString& queue, const QString& title, const QByteArray& pdf, int copies);

}  // namespace kestrelon::platform
