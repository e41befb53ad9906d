#include "email/SmtpTransfer.h"

#include "email/EmailLogging.h"
#include "platform/core/Exception.h"

#include <QLocale>
#include <QUrl>

#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrelon {

namespace {

void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Upload {
    MimeStream* stream;
    QString error;
};

size_t ReadMessage(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    try {
        return static_cast<size_t>(upload->stream->Read(buffer, static_cast<qint64>(size * count)));
    } catch (const platform::Exception& error) {
        upload->error = error.Message();
        return CURL_READFUNC_ABORT;
    }
}

using Clock = std::chrono::steady_clock;

// What the exchange has shown so far, seen from libcurl's callbacks on the exchange's thread: the first
// word of each command the client sends, the relay's EHLO reply, and when anything last moved. Nothing
// of the exchange is kept or logged.
struct ExchangeWatch {
    const SmtpRequest* request = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    curl_socket_t socket = CURL_SOCKET_BAD;  // the open connection, CURL_SOCKET_BAD once it is closed
    int ehloRepliesBeforeEnvelope = 1;       // with STARTTLS the reply after it counts
    bool awaitingEhlo = false;
    int ehloReplies = 0;
    bool smtpUtf8 = false;
    qint64 sizeLimit = 0;  // 0: none announced
    bool authSent = false;
    bool envelopeStarted = false;
    bool dataSent = false;  // every byte of the message has gone out
    QString refusal;        // why the message was not offered to this relay
    Clock::time_point lastActivity = Clock::now();
    curl_off_t uploaded = 0;
    bool stalled = false;
    bool ended = false;  // the job was ended before the exchange finished
};

// Closing the connection ends the exchange where it stands: libcurl's next read or write fails at once, so
// it does not wait for the answer to a QUIT that a silent relay would never give either.
void CloseConnection(const ExchangeWatch& watch) {
    if (watch.socket != CURL_SOCKET_BAD) ::shutdown(watch.socket, SHUT_RDWR);
}

QString DataSizeText(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// Runs once the EHLO reply that precedes the envelope is complete, before libcurl sends its next command.
void CheckCapabilities(ExchangeWatch& watch) {
    const SmtpRequest& request = *watch.request;
    if (!request.NonAsciiAddress.isEmpty() && !watch.smtpUtf8)
        watch.refusal = QStringLiteral(
                            "The address \"%1\" is not plain ASCII, and the relay does not accept such "
                            "addresses (it does not offer SMTPUTF8).")
                            .arg(request.NonAsciiAddress);
    else if (watch.sizeLimit > 0 && request.Message->Size() > watch.sizeLimit)
        watch.refusal = QStringLiteral("The message is %1, more than the %2 that the relay accepts.")
                            .arg(DataSizeText(request.Message->Size()), DataSizeText(watch.sizeLimit));
    if (watch.refusal.isEmpty()) return;
    // Closing the socket is the one way to keep libcurl from going on to AUTH and the envelope.
    CloseConnection(watch);
}

void ReadEhloLine(ExchangeWatch& watch, const QByteArray& line) {
    if (line.size() < 4 || !line.startsWith("250")) return;
    const QByteArray keyword = line.mid(4).trimmed().toUpper();
    if (keyword == "SMTPUTF8") {
        watch.smtpUtf8 = true;
    } else if (keyword == "SIZE" || keyword.startsWith("SIZE ")) {
        bool ok = false;
        const qint64 limit = keyword.mid(4).trimmed().toLongLong(&ok);
        watch.sizeLimit = ok && limit > 0 ? limit : 0;
    }
    if (line[3] != ' ') return;
    watch.awaitingEhlo = false;
    if (++watch.ehloReplies == watch.ehloRepliesBeforeEnvelope) CheckCapabilities(watch);
}

int WatchExchange(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN) return 0;
    auto* watch = static_cast<ExchangeWatch*>(user);
    watch->lastActivity = Clock::now();
    const QByteArray text(data, static_cast<qsizetype>(size));
    if (type == CURLINFO_HEADER_OUT) {
        watch->awaitingEhlo = text.startsWith("EHLO ");
        if (watch->awaitingEhlo) {
            watch->smtpUtf8 = false;
            watch->sizeLimit = 0;
        }
        if (text.startsWith("AUTH ")) watch->authSent = true;
        if (text.startsWith("MAIL FROM:")) watch->envelopeStarted = true;
        return 0;
    }
    if (!watch->awaitingEhlo) return 0;
    for (const QByteArray& line : text.split('\n')) ReadEhloLine(*watch, line.trimmed());
    return 0;
}

// Gives the exchange up once nothing has moved for the stall time, at whatever step it stands, or when the
// job that runs it is ended.
int WatchProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* watch = static_cast<ExchangeWatch*>(user);
    const Clock::time_point now = Clock::now();
    if (uploaded != watch->uploaded) {
        watch->uploaded = uploaded;
        watch->lastActivity = now;
        watch->dataSent = uploaded >= watch->request->Message->Size();
    }
    if (watch->cancel->load())
        watch->ended = true;
    else if (now - watch->lastActivity >= std::chrono::seconds(kSmtpStallTimeoutSec))
        watch->stalled = true;
    else
        return 0;
    CloseConnection(*watch);
    return 1;
}

int KeepSocket(void* user, curl_socket_t socket, curlsocktype) {
    static_cast<ExchangeWatch*>(user)->socket = socket;
    return CURL_SOCKOPT_OK;
}

// Forgets the socket as libcurl closes it, so that its number, free to be reused, is never shut down.
int ForgetSocket(void* user, curl_socket_t socket) {
    auto* watch = static_cast<ExchangeWatch*>(user);
    if (watch->socket == socket) watch->socket = CURL_SOCKET_BAD;
    return ::close(socket);
}

struct CurlSlist {
    curl_slist* list = nullptr;
    ~CurlSlist() { curl_slist_free_all(list); }
    void Append(const QByteArray& text) {
        curl_slist* grown = curl_slist_append(list, text.constData());
        if (grown == nullptr) throw std::bad_alloc();
        list = grown;
    }
};

enum class StartTls { None, Required, Implicit };

struct Attempt {
    CURLcode Code = CURLE_OK;
    // The relay refused the sender, a recipient or the data, or cannot take this message.
    bool MessagePhase = false;
    // Login refused before any exchange because the relay lists no mechanism the client may use.
    bool NoUsableMechanism = false;
    QString Error;
};

Attempt Perform(const SmtpRequest& request, StartTls tls, bool withCredentials, const std::atomic<bool>& cancel) {
    Attempt attempt;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        attempt.Code = CURLE_FAILED_INIT;
        attempt.Error = QStringLiteral("The SMTP client cannot start.");
        return attempt;
    }
    CURL* handle = curl.get();
    QUrl url;
    url.setScheme(tls == StartTls::Implicit ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(request.Account.Host, QUrl::StrictMode);
    url.setPort(request.Account.Port);
    if (!url.isValid() || url.host().isEmpty()) {
        attempt.Code = CURLE_URL_MALFORMAT;
        attempt.Error = QStringLiteral("The relay host \"%1\" is not a valid host name.").arg(request.Account.Host);
        return attempt;
    }
    const QByteArray urlText = url.toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray mailFrom = '<' + request.MailFrom.toUtf8() + '>';
    const QByteArray username = request.Account.Username.toUtf8();
    QByteArray password = request.Account.Password.toUtf8();
    CurlSlist recipients;
    for (const QString& recipient : request.Recipients) recipients.Append('<' + recipient.toUtf8() + '>');
    request.Message->Rewind();
    Upload upload{request.Message.get(), {}};
    ExchangeWatch watch;
    watch.request = &request;
    watch.cancel = &cancel;
    watch.ehloRepliesBeforeEnvelope = tls == StartTls::Required ? 2 : 1;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_URL, urlText.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // The connection closes, QUIT and all, inside the transfer, where the stall watch sees it.
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kSmtpConnectTimeoutSec);
    // The stall watch gives a silent relay up and closes the connection; libcurl's own wait for an answer
    // only backs it up. Were libcurl's to end the exchange first, it would still wait as long again for the
    // answer to QUIT.
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, kSmtpStallTimeoutSec + 10);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &WatchProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &watch);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &KeepSocket);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, &watch);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &ForgetSocket);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, &watch);
    curl_easy_setopt(
        handle, CURLOPT_USE_SSL,
        tls == StartTls::Required ? static_cast<long>(CURLUSESSL_ALL) : static_cast<long>(CURLUSESSL_NONE));
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = qgetenv("SSL_CERT_FILE");
    const QByteArray caPath = qgetenv("SSL_CERT_DIR");
    if (!caFile.isEmpty()) curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.constData());
    if (!caPath.isEmpty()) curl_easy_setopt(handle, CURLOPT_CAPATH, caPath.constData());
    if (withCredentials) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, username.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(handle, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.list);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ReadMessage);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.Message->Size()));
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &WatchExchange);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &watch);
    // The debug function sees the exchange only to watch its steps; nothing is printed.
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);

    attempt.Code = curl_easy_perform(handle);
    // The callbacks' data goes with this function: nothing of the handle may outlive it.
    curl.reset();
    std::fill(password.begin(), password.end(), '\0');
    attempt.MessagePhase = watch.envelopeStarted;
    if (attempt.Code == CURLE_OK) return attempt;
    attempt.NoUsableMechanism = attempt.Code == CURLE_LOGIN_DENIED && !watch.authSent;
    if (!watch.refusal.isEmpty()) {
        attempt.MessagePhase = true;
        attempt.Error = watch.refusal;
    } else if (!upload.error.isEmpty()) {
        attempt.Error = upload.error;
    } else if (watch.ended) {
        attempt.Error = watch.dataSent ? QStringLiteral("The send was ended before the relay accepted the message.")
                                       : QStringLiteral("The send was ended before the message had gone out.");
    } else if (watch.stalled && watch.dataSent) {
        attempt.Error = QStringLiteral(
                            "The relay did not accept the message: no answer came within %1 seconds of "
                            "its end.")
                            .arg(kSmtpStallTimeoutSec);
    } else if (watch.stalled) {
        attempt.Error = QStringLiteral("The relay did not answer for %1 seconds.").arg(kSmtpStallTimeoutSec);
    } else {
        attempt.Error = QString::fromUtf8(errorBuffer).trimmed();
        if (attempt.Error.isEmpty()) attempt.Error = QString::fromUtf8(curl_easy_strerror(attempt.Code));
    }
    return attempt;
}

StartTls FirstTlsStep(TIdUseTLS mode) {
    switch (mode) {
        case TIdUseTLS::utNoTLSSupport:
            return StartTls::None;
        case TIdUseTLS::utUseImplicitTLS:
            return StartTls::Implicit;
        case TIdUseTLS::utUseRequireTLS:
        case TIdUseTLS::utUseExplicitTLS:
            return StartTls::Required;
    }
    return StartTls::Required;
}

SmtpResult Exchange(const SmtpRequest& request, const std::atomic<bool>& cancel) {
    const bool credentials = UsesCredentials(request);
    const TIdUseTLS mode = request.Account.UseTLS;
    StartTls tls = FirstTlsStep(mode);
    Attempt attempt = Perform(request, tls, credentials, cancel);
    // A relay without STARTTLS gets the message on a plain connection, but never the password.
    if (mode == TIdUseTLS::utUseExplicitTLS && attempt.Code == CURLE_USE_SSL_FAILED) {
        qCDebug(lcEmail) << "The relay offers no STARTTLS; sending without authentication";
        tls = StartTls::None;
        attempt = Perform(request, tls, false, cancel);
    } else if (request.Account.AuthType == TIdSMTPAuthenticationType::satDefault && credentials &&
               attempt.NoUsableMechanism) {
        // The default kind logs in only where the relay lists LOGIN; elsewhere it sends without.
        qCDebug(lcEmail) << "The relay does not offer AUTH LOGIN; sending without authentication";
        attempt = Perform(request, tls, false, cancel);
    }
    SmtpResult result;
    result.Sent = attempt.Code == CURLE_OK;
    result.Error = attempt.Error;
    result.FailedIn = attempt.MessagePhase ? SmtpPhase::Message : SmtpPhase::Session;
    return result;
}

}  // namespace

bool UsesCredentials(const SmtpRequest& request) {
    if (request.Account.AuthType == TIdSMTPAuthenticationType::satNone) return false;
    return !request.Account.Username.isEmpty();
}

SmtpSendJob::SmtpSendJob(SmtpRequest request, QObject* parent) : QObject(parent), request_(std::move(request)) {}

SmtpSendJob::~SmtpSendJob() {
    cancel_.store(true);
    if (worker_.joinable()) worker_.join();
}

SmtpResult SmtpSendJob::FinishBy(std::chrono::steady_clock::time_point deadline) {
    {
        std::unique_lock lock(mutex_);
        if (!done_.wait_until(lock, deadline, [this] { return result_.has_value(); })) cancel_.store(true);
    }
    if (worker_.joinable()) worker_.join();
    taken_ = true;
    return result_.value_or(SmtpResult{});
}

void SmtpSendJob::Start() {
    InitCurl();
    worker_ = std::thread([this] {
        // A relay that drops the connection must not end the program through SIGPIPE.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const SmtpResult result = Exchange(request_, cancel_);
        {
            const std::lock_guard lock(mutex_);
            result_ = result;
        }
        done_.notify_all();
        // Delivered on the job's thread; dropped with the job if it is gone first.
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                if (!taken_) emit Finished(result);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace kestrelon
