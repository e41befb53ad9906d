// Work posted while a long database command runs, the command's "Working..." dialog, and another program's
// lock on the file (the sqlite3 shell; KESTRELON_E2E).
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "AppDbTestSupport.h"
#include "platform/core/MessageWindow.h"
#include "platform/data/Query.h"
#include "services/FvDMFireDACDrivers.h"
#include "support/DatabaseCommandSupport.h"
#include "support/ManagedDisplay.h"

using namespace kestrelon;
using namespace kestrelon::test;

namespace {

// Calls a function at each of the object's events of one type, as it gets them.
class EventWatch : public QObject {
public:
    EventWatch(QObject* watched, QEvent::Type type, std::function<void()> onEvent)
        : type_(type), onEvent_(std::move(onEvent)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) onEvent_();
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> onEvent_;
};

// How the outer command runs past the dialog's delay.
enum class LongCommand { Statement, LockWait };

std::string LongCommandName(const testing::TestParamInfo<LongCommand>& info) {
    return info.param == LongCommand::Statement ? "Statement" : "LockWait";
}

// Work of every kind the program posts, posted while a long command runs on the main thread once its dialog
// shows: none may run inside the command (where it could use the very connection), all run after it in order.
class FireDACDriversPostedWork : public ::testing::TestWithParam<LongCommand> {
protected:
    static constexpr unsigned kScaleChanged = platform::WM_APP + 405;

    void SetUp() override {
        QDir().mkpath(TestHome() + "/db");
        path_ = TestHome() + "/db/posted.sqlite";
        connection_.SetParam("Database", path_);
        connection_.SetParam("BusyTimeout", "30000");
        connection_.Open();
        AddProbe(connection_, &probe_);
        connection_.ExecSQL(
            "CREATE TABLE t (v INTEGER);"
            "INSERT INTO t WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < 100) SELECT v FROM "
            "n");
        messages_.SetOnMessage([this](platform::Message& message) {
            if (message.Msg == kScaleChanged) Ran("scale message");
        });
    }

    void Ran(const QString& work) { ran_.push_back({work, inCommand_}); }

    // The table: each kind of work as the program posts it, in the order posted.
    void PostEveryKind() {
        QMetaObject::invokeMethod(
            &receiver_, [this] { Ran("queued call"); }, Qt::QueuedConnection);
        QTimer::singleShot(0, &receiver_, [this] { Ran("zero timer"); });
        platform::PostMessage(messages_.Handle(), kScaleChanged);
        QCoreApplication::postEvent(&topLevel_, new QCloseEvent);
        QMetaObject::invokeMethod(
            &receiver_,
            [this] {
                connection_.ExecSQL("INSERT INTO t VALUES (-1)");
                Ran("second command");
            },
            Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            &receiver_,
            [this] {
                connection_.Close();
                Ran("close of the connection");
            },
            Qt::QueuedConnection);
    }

    QString path_;
    platform::Connection connection_;
    std::function<int()> probe_;
    QObject receiver_;
    platform::MessageWindow messages_;
    QWidget topLevel_;
    EventWatch closes_{&topLevel_, QEvent::Close, [this] { Ran("close event"); }};
    bool inCommand_ = false;
    std::vector<std::pair<QString, bool>> ran_;
};

TEST_P(FireDACDriversPostedWork, NothingPostedRunsInsideALongCommandAndAllRunsAfterItInOrder) {
    TDMFireDACDrivers drivers;
    TFDGUIxAsyncExecuteDialog* dialog = drivers.FDGUIxAsyncExecuteDialog1();
    ASSERT_NE(dialog, nullptr);
    dialog->ShowDelay = 300;

    std::optional<DatabaseLock> lock;
    if (GetParam() == LongCommand::LockWait) {
        lock.emplace(path_, "INSERT INTO t VALUES (1001);");
        ASSERT_TRUE(lock->Held());
    }

    // At its first paint the dialog is seen and the work posted; at its third the command may end.
    int paints = 0;
    bool visibleInCommand = false;
    bool released = false;
    const EventWatch painting(dialog, QEvent::Paint, [&] {
        if (++paints == 1) {
            visibleInCommand = inCommand_ && dialog->isVisible();
            PostEveryKind();
        } else if (paints == 3) {
            if (lock) released = lock->Release();
        }
    });
    QElapsedTimer limit;
    limit.start();
    int probes = 0;
    probe_ = [&] {
        ++probes;
        return paints >= 3 || limit.elapsed() > 30000 ? 0 : 1;
    };

    platform::Query outer(&connection_);
    outer.SetSQL(GetParam() == LongCommand::Statement
                     ? "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE probe()) SELECT x FROM c"
                     : "SELECT v AS x FROM t ORDER BY v");
    inCommand_ = true;
    outer.Open();
    inCommand_ = false;
    // What the window holds now is what the command's last paint put there (the hidden dialog paints no more).
    const QImage onScreen = dialog->screen()->grabWindow(dialog->winId()).toImage();

    EXPECT_TRUE(visibleInCommand) << "the dialog shows past its delay";
    EXPECT_GE(paints, 3);
    EXPECT_FALSE(dialog->isVisible()) << "hidden when the command ends";
    ASSERT_FALSE(onScreen.isNull()) << "the dialog's pixels reached its window";
    EXPECT_EQ(onScreen.convertToFormat(QImage::Format_RGB32),
              dialog->grab().toImage().convertToFormat(QImage::Format_RGB32));

    // The outer command ended with every row.
    QStringList expected;
    if (GetParam() == LongCommand::Statement) {
        for (int x = 1; x <= probes; ++x) expected << QString::number(x);
    } else {
        EXPECT_TRUE(released);
        for (int v = 1; v <= 100; ++v) expected << QString::number(v);
        expected << "1001";
    }
    QStringList fetched;
    for (int recNo = 1; recNo <= outer.RecordCount(); ++recNo) fetched << outer.RecordValue(recNo, 0).toString();
    EXPECT_EQ(fetched, expected);

    const QStringList posted{"queued call", "zero timer",     "scale message",
                             "close event", "second command", "close of the connection"};
    ASSERT_TRUE(WaitUntil([&] { return ran_.size() >= static_cast<size_t>(posted.size()); }));
    QStringList order;
    for (const auto& [work, inside] : ran_) {
        order << work;
        EXPECT_FALSE(inside) << work.toStdString() << " ran inside the command";
    }
    EXPECT_EQ(order, posted);
    EXPECT_FALSE(connection_.Connected());
    auto reader = OpenDatabase(path_);
    EXPECT_EQ(reader->ExecSQLScalar("SELECT count(*) FROM t WHERE v = -1").toInt(), 1)
        << "the second command ran after";
}

INSTANTIATE_TEST_SUITE_P(PastTheDelay, FireDACDriversPostedWork,
                         ::testing::Values(LongCommand::Statement, LongCommand::LockWait), LongCommandName);

// Run in a child process on a display with a window manager (see the next test).
TEST(FireDACDriversOnAManagedDisplay, TheDialogReachesTheScreenWhileTheCommandHoldsTheThread) {
    if (qEnvironmentVariableIsEmpty("KESTRELON_WORKING_DIALOG_DISPLAY")) GTEST_SKIP() << "runs inside the display test";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TDMFireDACDrivers drivers;
    TFDGUIxAsyncExecuteDialog* dialog = drivers.FDGUIxAsyncExecuteDialog1();
    dialog->ShowDelay = 300;
    QDir().mkpath(TestHome() + "/db");
    auto connection = OpenDatabase(TestHome() + "/db/display.sqlite");
    std::function<int()> probe;
    AddProbe(*connection, &probe);

    // The command goes on until the screen shows the dialog as it draws itself (or a generous limit passes).
    QElapsedTimer limit;
    limit.start();
    QImage seen;
    QImage drawn;
    bool onScreen = false;
    probe = [&] {
        if (dialog->isVisible() && !onScreen && limit.elapsed() < 30000) {
            const QRect area(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
            seen = QGuiApplication::primaryScreen()
                       ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                       .toImage()
                       .convertToFormat(QImage::Format_RGB32);
            drawn = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
            onScreen = seen == drawn;
            if (onScreen) {
                QDir().mkpath(KESTRELON_SCREENSHOT_DIR);
                QGuiApplication::primaryScreen()->grabWindow(0).save(
                    QDir(KESTRELON_SCREENSHOT_DIR).filePath("WorkingDialog-Managed.png"));
            }
        }
        return onScreen || limit.elapsed() > 30000 ? 0 : 1;
    };
    connection->ExecSQLScalar(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE probe()) SELECT count(*) FROM c");
    EXPECT_TRUE(onScreen) << "the dialog's pixels never reached the screen";
    EXPECT_FALSE(dialog->isVisible());
}

TEST(FireDACDriversOnManagedDisplay, TheWorkingDialogIsPaintedDuringACommand) {
    if (const QStringList missing = ManagedDisplay::MissingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.join(", ").toStdString() << " not installed";
    ManagedDisplay display(QSize(1024, 768));
    ASSERT_TRUE(display.Ready()) << "no managed display " << display.Name().toStdString();
    const ChildRun run =
        RunTestInChild("FireDACDriversOnAManagedDisplay.TheDialogReachesTheScreenWhileTheCommandHoldsTheThread",
                       {{"KESTRELON_WORKING_DIALOG_DISPLAY", "1"}, {"DISPLAY", display.Name()}}, "xcb");
    EXPECT_TRUE(run.Passed()) << run.output.toStdString();
}

}  // namespace
