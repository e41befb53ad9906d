#include "platform/widgets/PrintQueue.h"

#include <cups/cups.h>

#include <QLoggingCategory>
#include <QStringList>
#include <memory>

#include "platform/core/Exception.h"

namespace kestrelon::platform {
namespace {

Q_LOGGING_CATEGORY(printQueue, "kestrelon.platform.printing")

// The last request's failure in the print system's words. A scheduler that cannot be reached is named: its
// own text ("No such file or directory") would not say what was missing.
QString LastReason() {
    const QString reason = QString::fromUtf8(cupsLastErrorString());
    if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
        return QStringLiteral("the print system at %1 cannot be reached (%2)")
            .arg(QString::fromUtf8(cupsServer()), reason);
    return reason;
}

Exception Refusal(const QString& queue, const QString& title, const QString& reason) {
    qCWarning(printQueue).noquote() << "The printer" << queue << "did not take" << title << "-" << reason;
    return Exception(QStringLiteral("The printer \"%1\" did not print \"%2\": %3").arg(queue, title, reason));
}

struct IppFree {
    void operator()(ipp_t* message) const { ippDelete(message); }
};

// A stopped queue takes jobs and holds them unprinted: that counts as a refusal, before any job is made. The
// queue's state is asked of the scheduler itself, so that a queue that is gone or a scheduler that is down
// is told as such.
void RefuseStoppedQueue(const QString& queue, const QString& title, const QByteArray& name) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     name.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"printer-state", "printer-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    const std::unique_ptr<ipp_t, IppFree> response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (!response || cupsLastError() >= IPP_STATUS_REDIRECTION_OTHER_SITE) throw Refusal(queue, title, LastReason());
    ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
    if (state == nullptr || ippGetInteger(state, 0) != IPP_PSTATE_STOPPED) return;
    QStringList reasons;
    ipp_attribute_t* reasonList = ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD);
    for (int i = 0; reasonList != nullptr && i < ippGetCount(reasonList); ++i)
        reasons << QString::fromUtf8(ippGetString(reasonList, i, nullptr));
    throw Refusal(queue, title, QStringLiteral("the printer is stopped (%1)").arg(reasons.join(QStringLiteral(", "))));
}

}  // namespace

int SubmitPdfJob(const QString& queue, const QString& title, const QByteArray& pdf, int copies) {
    const QByteArray name = queue.toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    RefuseStoppedQueue(queue, title, name);
    cups_option_t* options = nullptr;
    const int optionCount = cupsAddOption("copies", QByteArray::number(copies).constData(), 0, &options);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), jobTitle.constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (job == 0) throw Refusal(queue, title, LastReason());
    // A job whose document did not arrive is cancelled, so nothing half-sent waits in the queue.
    const auto giveUp = [&] {
        const QString reason = LastReason();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return Refusal(queue, title, reason);
    };
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, jobTitle.constData(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE)
        throw giveUp();
    const bool written = cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), static_cast<size_t>(pdf.size())) ==
                         HTTP_STATUS_CONTINUE;
    const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
    if (!written || finished >= IPP_STATUS_REDIRECTION_OTHER_SITE) throw giveUp();
    qCDebug(printQueue).noquote() << "The printer" << queue << "took" << title << "as job" << job;
    return job;
}

}  // namespace kestrelon::platform
