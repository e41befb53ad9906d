#include "email/SmtpTransfer.h"

#include "email/EmailLogging.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <atomic>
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
    const QByteArray* data;
    qsizetype offset = 0;
};

size_t ReadMessage(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const qsizetype room = static_cast<qsizetype>(size * count);
    const qsizetype left = upload->data->size() - upload->offset;
    const qsizetype n = std::min(room, left);
    std::memcpy(buffer, upload->data->constData() + upload->offset, static_cast<size_t>(n));
    upload->offset += n;
    return static_cast<size_t>(n);
}

// Watches only the commands the client sends, and only their first word, to know whether the envelope has
// begun and whether a login was tried; nothing of the exchange is kept or logged.
struct CommandWatch {
    std::atomic<bool> authSent{false};
    std::atomic<bool> envelopeStarted{false};
};

int WatchCommands(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type != CURLINFO_HEADER_OUT) return 0;
    auto* watch = static_cast<CommandWatch*>(user);
    if (size >= 5 && std::strncmp(data, "AUTH ", 5) == 0) watch->authSent.store(true);
    if (size >= 10 && std::strncmp(data, "MAIL FROM:", 10) == 0) watch->envelopeStarted.store(true);
    return 0;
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
    bool EnvelopeStarted = false;
    // Login refused before any exchange because the relay lists no mechanism the client may use.
    bool NoUsableMechanism = false;
    QString Error;
};

Attempt Perform(const SmtpRequest& request, StartTls tls, bool withCredentials) {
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
    url.setHost(request.Host, QUrl::StrictMode);
    url.setPort(request.Port);
    if (!url.isValid() || url.host().isEmpty()) {
        attempt.Code = CURLE_URL_MALFORMAT;
        attempt.Error = QStringLiteral("The relay host \"%1\" is not a valid host name.").arg(request.Host);
        return attempt;
    }
    const QByteArray urlText = url.toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray mailFrom = '<' + request.MailFrom.toUtf8() + '>';
    const QByteArray username = request.Username.toUtf8();
    QByteArray password = request.Password.toUtf8();
    CurlSlist recipients;
    for (const QString& recipient : request.Recipients) recipients.Append('<' + recipient.toUtf8() + '>');
    Upload upload{&request.Message};
    CommandWatch watch;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_URL, urlText.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kSmtpConnectTimeoutSec);
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, kSmtpStallTimeoutSec);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kSmtpStallTimeoutSec);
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
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.Message.size()));
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &WatchCommands);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &watch);
    // The debug function sees the exchange only to watch for the envelope; nothing is printed.
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);

    attempt.Code = curl_easy_perform(handle);
    std::fill(password.begin(), password.end(), '\0');
    attempt.EnvelopeStarted = watch.envelopeStarted.load();
    if (attempt.Code != CURLE_OK) {
        attempt.Error = QString::fromUtf8(errorBuffer).trimmed();
        attempt.NoUsableMechanism = attempt.Code == CURLE_LOGIN_DENIED && !watch.authSent.load();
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

SmtpResult Exchange(const SmtpRequest& request) {
    const bool credentials = UsesCredentials(request);
    StartTls tls = FirstTlsStep(request.UseTLS);
    Attempt attempt = Perform(request, tls, credentials);
    // A relay without STARTTLS gets the message on a plain connection, but never the password.
    if (request.UseTLS == TIdUseTLS::utUseExplicitTLS && attempt.Code == CURLE_USE_SSL_FAILED) {
        qCDebug(lcEmail) << "The relay offers no STARTTLS; sending without authentication";
        tls = StartTls::None;
        attempt = Perform(request, tls, false);
    } else if (request.AuthType == TIdSMTPAuthenticationType::satDefault && credentials && attempt.NoUsableMechanism) {
        // The default kind logs in only where the relay lists LOGIN; elsewhere it sends without.
        qCDebug(lcEmail) << "The relay does not offer AUTH LOGIN; sending without authentication";
        attempt = Perform(request, tls, false);
    }
    SmtpResult result;
    result.Sent = attempt.Code == CURLE_OK;
    result.Error = attempt.Error;
    result.FailedIn = attempt.EnvelopeStarted ? SmtpPhase::Message : SmtpPhase::Session;
    return result;
}

}  // namespace

bool UsesCredentials(const SmtpRequest& request) {
    if (request.AuthType == TIdSMTPAuthenticationType::satNone) return false;
    return !request.Username.isEmpty();
}

SmtpResult SendSmtp(const SmtpRequest& request) {
    InitCurl();
    if (QCoreApplication::instance() == nullptr || QThread::currentThread() != QCoreApplication::instance()->thread())
        return Exchange(request);

    SmtpResult result;
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread worker([&] {
        result = Exchange(request);
        done.store(true);
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // Input waits until the send is over, as it would for a send on this thread; paints and timers go on.
    while (!done.load()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return result;
}

}  // namespace kestrelon
