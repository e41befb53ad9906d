// The scale settings page over a fresh scale database, beside the weighing screen's scale module it edits,
// and an indicator simulator for the test connection.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <functional>
#include <memory>

#include "platform/core/DialogService.h"
#include "platform/data/Field.h"
#include "platform/widgets/DbEditors.h"
#include "scale/device/DMScaleAP.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "support/DatabaseTestSupport.h"
#include "support/QStringPrinter.h"
#include "support/TestSupport.h"
#include "ui/FvFormMain.h"
#include "ui/FvFrameSettingsScaleAP.h"

namespace kestrelon::test {

using namespace std::chrono_literals;

inline QString ScaleDatabasePath() {
    return AppDocumentsFolder() + "/scale-settings.sqlite";
}

// A TCP port that was free a moment ago.
inline quint16 FreeTcpPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class Simulator {
public:
    explicit Simulator(const QStringList& arguments) {
        process_.start(KESTRELON_TOOLS_DIR "/indicator-sim/indicator-sim", arguments);
    }
    ~Simulator() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // The port of "listening <address>:<port>".
    quint16 ListeningPort() {
        WaitUntil(
            [&] {
                output_ += process_.readAllStandardOutput();
                return output_.contains('\n');
            },
            30s);
        const QByteArray line = output_.left(output_.indexOf('\n'));
        return static_cast<quint16>(line.mid(line.lastIndexOf(':') + 1).toUInt());
    }

private:
    QProcess process_;
    QByteArray output_;
};

// The weighing screen as far as the settings page needs it: a page owning the scale module.
class WeighingStandIn : public QWidget {
public:
    explicit WeighingStandIn(QWidget* owner)
        : QWidget(owner), scale(std::make_unique<TDMScale>(nullptr, nullptr, nullptr)) {
        setObjectName("FrameLayoutMain");
        scale->EnableDataSources();
    }
    std::unique_ptr<TDMScale> scale;
};

// The main window's weighing page as the stand-in, its module the window's scale module.
inline QWidget* MakeWeighingStandIn(TFormMain& form) {
    auto* page = new WeighingStandIn(&form);
    form.WeighingScreen.DMScale = page->scale.get();
    return page;
}

// The program's main window with its own pages, the weighing screen made by the maker given (none when null),
// shown to the end of its first show and holding the keyboard; null when it does not get there.
inline std::unique_ptr<TFormMain> ShowProgramWindow(std::function<QWidget*(TFormMain&)> weighingScreen) {
    TFormMainPageMakers makers = TFormMainPageMakers::Program();
    makers.FrameLayoutMain = std::move(weighingScreen);
    auto window = std::make_unique<TFormMain>(nullptr, std::move(makers));
    QSignalSpy finished(window.get(), &TFormMain::FirstShowFinished);
    window->show();
    if (finished.isEmpty() && !finished.wait(30000)) return nullptr;
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) return nullptr;
    return window;
}

class SettingsScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int run = 0;
        const QString current = TestHome() + QString("/current-%1").arg(++run);
        QDir().mkpath(current);
        ASSERT_TRUE(QDir::setCurrent(current));
        QFile::remove(ScaleDatabasePath());
    }

    void TearDown() override {
        page.reset();
        weighing.reset();
    }

    // The weighing screen's module, then the page on it.
    TFrameSettingsScale& MakePage() {
        weighing = std::make_unique<TDMScale>(nullptr, nullptr, nullptr);
        weighing->EnableDataSources();
        page = std::make_unique<TFrameSettingsScale>(nullptr, *weighing);
        page->resize(1200, 800);
        return *page;
    }

    TDMScaleSettings& Settings() { return *weighing->GetScaleSettings(); }
    platform::Query& Port() { return Settings().QueryScalePort; }

    // Picks the entry of a lookup whose description is given, as the user would.
    static void Pick(platform::DbLookupComboBox* lookup, const QString& description) {
        const int index = lookup->findText(description);
        ASSERT_GE(index, 0) << description.toStdString();
        lookup->PickIndex(index);
    }

    std::unique_ptr<TDMScale> weighing;
    std::unique_ptr<TFrameSettingsScale> page;
};

}  // namespace kestrelon::test
