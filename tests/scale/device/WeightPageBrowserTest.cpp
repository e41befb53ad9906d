// The weight page in a real browser: headless Chromium, driven over its DevTools pipe, shows the weight and
// reloads the page by itself after the update interval.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <deque>
#include <optional>

#include "ScaleDeviceTestSupport.h"
#include "support/QStringPrinter.h"

namespace kestrelon::test {
namespace {

// A headless Chromium that takes DevTools commands on its fd 3 and answers on its fd 4, one JSON message
// ended by a NUL byte each way. Every wait keeps the test's event loop running, so the scale module goes on
// handling its packets meanwhile.
class HeadlessChromium {
public:
    static QString Executable() { return QStandardPaths::findExecutable("chromium"); }

    HeadlessChromium() {
        int toBrowser[2], fromBrowser[2];
        if (::pipe2(toBrowser, O_CLOEXEC) != 0 || ::pipe2(fromBrowser, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipes");
        // Above the numbers the child gets them under, so that moving them there cannot clash.
        const int commandsEnd = ::fcntl(toBrowser[0], F_DUPFD_CLOEXEC, 10);
        const int answersEnd = ::fcntl(fromBrowser[1], F_DUPFD_CLOEXEC, 10);
        ::close(toBrowser[0]);
        ::close(fromBrowser[1]);
        commands_ = toBrowser[1];
        answers_ = fromBrowser[0];
        ::fcntl(answers_, F_SETFL, O_NONBLOCK);

        const QString profile = TestHome() + "/chromium-profile";
        QDir().mkpath(profile);
        browser_.setStandardOutputFile(QProcess::nullDevice());
        browser_.setStandardErrorFile(QProcess::nullDevice());
        browser_.setChildProcessModifier([commandsEnd, answersEnd] {
            ::dup2(commandsEnd, 3);
            ::dup2(answersEnd, 4);
        });
        browser_.start(Executable(), {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                      "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                      "--user-data-dir=" + profile, "--remote-debugging-pipe", "about:blank"});
        const bool started = browser_.waitForStarted(10000);
        ::close(commandsEnd);
        ::close(answersEnd);
        if (!started) throw std::runtime_error("chromium did not start");
    }

    ~HeadlessChromium() {
        if (browser_.state() != QProcess::NotRunning) {
            Send("Browser.close", {}, {});
            if (!browser_.waitForFinished(5000)) {
                browser_.kill();
                browser_.waitForFinished(2000);
            }
        }
        ::close(commands_);
        ::close(answers_);
    }

    // The command's result; nullopt when it failed or no answer came in time.
    std::optional<QJsonObject> Call(const QString& method, const QJsonObject& params, const QString& session,
                                    std::chrono::milliseconds timeout = 10s) {
        const int id = Send(method, params, session);
        std::optional<QJsonObject> result;
        Pump(
            [&] {
                for (auto it = messages_.begin(); it != messages_.end(); ++it) {
                    if ((*it)["id"].toInt() != id) continue;
                    if (it->contains("result")) result = (*it)["result"].toObject();
                    messages_.erase(it);
                    return true;
                }
                return false;
            },
            timeout);
        return result;
    }

    // Takes the next event of that method out of what arrived; false when none came in time.
    bool WaitForEvent(const QString& method, std::chrono::milliseconds timeout = 10s) {
        return Pump(
            [&] {
                for (auto it = messages_.begin(); it != messages_.end(); ++it) {
                    if ((*it)["method"].toString() != method) continue;
                    messages_.erase(it);
                    return true;
                }
                return false;
            },
            timeout);
    }

    // Runs the event loop, reading the browser's messages, until the condition holds or the time is up.
    bool Pump(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            Read();
            if (condition()) return true;
            if (clock.elapsed() >= timeout.count() || browser_.state() == QProcess::NotRunning) return false;
            pollfd waiting{answers_, POLLIN, 0};
            ::poll(&waiting, 1, 20);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

private:
    int Send(const QString& method, const QJsonObject& params, const QString& session) {
        QJsonObject message{{"id", ++lastId_}, {"method", method}, {"params", params}};
        if (!session.isEmpty()) message["sessionId"] = session;
        const QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\0';
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t done = ::write(commands_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) break;
            sent += done;
        }
        return lastId_;
    }

    void Read() {
        char chunk[65536];
        for (;;) {
            const ssize_t got = ::read(answers_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            pending_.append(chunk, got);
        }
        qsizetype end;
        while ((end = pending_.indexOf('\0')) >= 0) {
            messages_.push_back(QJsonDocument::fromJson(pending_.left(end)).object());
            pending_.remove(0, end + 1);
        }
    }

    QProcess browser_;
    int commands_ = -1;
    int answers_ = -1;
    int lastId_ = 0;
    QByteArray pending_;
    std::deque<QJsonObject> messages_;
};

class WeightPageBrowserTest : public ScaleModuleTest {
protected:
    // What the browser shows: the title, the weight paragraph and the body's load handler, as JSON text so
    // that a failure prints it.
    QString Shown() { return QString::fromUtf8(QJsonDocument(ShownArray()).toJson(QJsonDocument::Compact)); }

    QJsonArray ShownArray() {
        const auto evaluated =
            chromium->Call("Runtime.evaluate",
                           {{"expression",
                             "JSON.stringify([document.title, document.querySelector('p').textContent, "
                             "document.body.getAttribute('onload')])"},
                            {"returnByValue", true}},
                           session);
        if (!evaluated) return {};
        return QJsonDocument::fromJson((*evaluated)["result"].toObject()["value"].toString().toUtf8()).array();
    }

    QString Expected(const QString& weight) const {
        const QJsonArray shown{scaleName, weight, QString("JavaScript:timedRefresh(%1);").arg(kUpdateInterval)};
        return QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
    }

    static constexpr int kUpdateInterval = 1500;
    std::unique_ptr<HeadlessChromium> chromium;
    QString session;
};

TEST_F(WeightPageBrowserTest, BrowserShowsTheWeightAndReloadsTheNextOneAfterTheUpdateInterval) {
    if (HeadlessChromium::Executable().isEmpty()) GTEST_SKIP() << "chromium is not installed";
    ScaleDatabase().Update("scale_server", scaleName, {{"port", 0}, {"update_interval", kUpdateInterval}});
    SerialIndicator indicator(5, "com5");
    // No silence time-out: a browser that starts slowly on a busy machine must still find the weight.
    SetPort({{"port_name", "COM5"}, {"time_out", 0}});
    Connect(&gauge, &log);
    indicator.Write("\x02  1250 kg\r\n");
    ASSERT_TRUE(WaitUntil([&] { return scale->WeightText == "1250"; }));

    chromium = std::make_unique<HeadlessChromium>();
    const auto target = chromium->Call("Target.createTarget", {{"url", "about:blank"}}, {});
    ASSERT_TRUE(target) << "no answer from chromium";
    const auto attached =
        chromium->Call("Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}}, {});
    ASSERT_TRUE(attached);
    session = (*attached)["sessionId"].toString();
    ASSERT_TRUE(chromium->Call("Page.enable", {}, session));
    const QString url = QString("http://127.0.0.1:%1/").arg(scale->IdTCPServer1.BoundPort());
    ASSERT_TRUE(chromium->Call("Page.navigate", {{"url", url}}, session));
    ASSERT_TRUE(chromium->WaitForEvent("Page.loadEventFired"));
    QElapsedTimer sinceLoad;
    sinceLoad.start();
    EXPECT_EQ(Shown(), Expected("1250"));

    indicator.Write("\x02  2500 kg\r\n");
    ASSERT_TRUE(chromium->Pump([&] { return scale->WeightText == "2500"; }, 5s));
    ASSERT_TRUE(chromium->WaitForEvent("Page.loadEventFired")) << "the page did not reload itself";
    EXPECT_GE(sinceLoad.elapsed(), kUpdateInterval * 8 / 10) << "reloaded before the update interval";
    // A slow machine may handle the packet only after the first reload; the next one shows it then.
    QString shown = Shown();
    if (shown == Expected("1250") && chromium->WaitForEvent("Page.loadEventFired")) shown = Shown();
    EXPECT_EQ(shown, Expected("2500"));
}

}  // namespace
}  // namespace kestrelon::test
