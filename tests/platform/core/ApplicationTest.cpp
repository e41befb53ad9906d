/*
 * Checks the Application wrapper: that exceptions thrown from queued event handlers become error
 * dialogs while the loop keeps running, how ExceptionMessage turns an exception into dialog text,
 * and that ShowException called on another thread is shown later on the main thread. The
 * event-loop test starts this executable again with ChildVariable set. The static initialiser
 * childScenarioRan then runs RunChildScenario before main, prints what it saw to standard output
 * and exits, and the parent test matches those printed lines. ScopedDialogAnswerer records dialogs
 * instead of showing them, so each test reads the DialogRequest values it collected.
 */
#include "platform/core/Application.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "support/TestSupport.h"

using namespace kestrelon::platform;

namespace {

// The test process already has the plain QApplication of the test main, and a process holds one
// application object. So the event-loop test runs this executable again with ChildVariable set: the
// static initialiser below then plays the scenario under our Application before main, prints what
// happened and exits.
constexpr char ChildVariable[] = "KESTRELON_CORE_APPLICATION_CHILD";

int RunChildScenario() {
    int argc = 1;
    char name[] = "application-child";
    // argv ends with a null pointer after its single name, as a real argument vector does.
    char* argv[] = {name, nullptr};
    Application app(argc, argv);
    Application::SetTitle("Kestrelon");
    ScopedDialogAnswerer dialogs;
    bool laterEventRan = false;
    bool terminatedWhileRunning = true;

    // The three zero-delay timers throw a project Exception, a std::runtime_error and a plain int.
    // Each must give one Error dialog without ending the loop, and the 20 ms timer proves the loop
    // went on by running afterwards and quitting it.
    QTimer::singleShot(0, &app, [] { throw Exception("Port COM3 is not available"); });
    QTimer::singleShot(0, &app, [] { throw std::runtime_error("bad packet"); });
    QTimer::singleShot(0, &app, [] { throw 42; });
    QTimer::singleShot(20, &app, [&] {
        laterEventRan = true;
        // Terminated is sampled here while the loop still runs, where false is expected, and again
        // after Run returns, where true is expected.
        terminatedWhileRunning = Application::Terminated();
        app.quit();
    });
    app.Run();

    // Each line is printed in the exact form the parent searches for; the dialog type appears as
    // the integer value of the enum.
    std::printf("dialogs=%zu\n", dialogs.Dialogs().size());
    for (const DialogRequest& dialog : dialogs.Dialogs())
        std::printf("dialog type=%d caption=[%s] text=[%s]\n", static_cast<int>(dialog.Type),
                    qPrintable(dialog.Caption), qPrintable(dialog.Text));
    std::printf("laterEventRan=%d terminatedWhileRunning=%d terminatedAfter=%d\n", laterEventRan,
                terminatedWhileRunning, Application::Terminated());
    return 0;
}

// Runs during static initialisation, before the test main. In the child it never returns, because
// std::_Exit ends the process at once, so no gtest test runs there.
[[maybe_unused]] const bool childScenarioRan = [] {
    if (std::getenv(ChildVariable) == nullptr) return false;
    std::fflush(stdout);
    const int code = RunChildScenario();
    // std::_Exit does not flush stdio buffers, so without this flush the parent could read an
    // empty or cut-off output.
    std::fflush(stdout);
    std::_Exit(code);
}();

TEST(ApplicationTest, ExceptionsFromEventHandlersBecomeErrorDialogsAndTheLoopGoesOn) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildVariable, "1");
    // The offscreen platform lets the child create its application without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(environment);
    // No test arguments are needed, because the child exits inside the static initialiser before
    // main parses any.
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    const QString output = QString::fromUtf8(child.readAllStandardOutput());

    const QString error = QString::number(static_cast<int>(DialogType::Error));
    EXPECT_TRUE(output.contains("dialogs=3\n")) << output.toStdString();
    EXPECT_TRUE(output.contains("dialog type=" + error + " caption=[Kestrelon] text=[Port COM3 is not available.]"))
        << output.toStdString();
    EXPECT_TRUE(output.contains("dialog type=" + error + " caption=[Kestrelon] text=[bad packet.]"))
        << output.toStdString();
    // The thrown int carries no message, so its dialog is expected with empty text.
    EXPECT_TRUE(output.contains("dialog type=" + error + " caption=[Kestrelon] text=[]")) << output.toStdString();
    EXPECT_TRUE(output.contains("laterEventRan=1 terminatedWhileRunning=0 terminatedAfter=1")) << output.toStdString();
}

TEST(ApplicationTest, ExceptionMessageAddsAFullStopAsThePlatformDoes) {
    struct Case {
        std::exception_ptr error;
        QString expected;
    } cases[] = {
        {std::make_exception_ptr(Exception("Port closed")), "Port closed."},
        {std::make_exception_ptr(Exception("Port closed.")), "Port closed."},
        {std::make_exception_ptr(Exception("Stop!")), "Stop!"},
        {std::make_exception_ptr(Exception("Why?")), "Why?."},
        {std::make_exception_ptr(Exception("[b]COM3[/b]")), "[b]COM3[/b]."},
        {std::make_exception_ptr(Exception("")), ""},
        {std::make_exception_ptr(std::runtime_error("disk full")), "disk full."},
        {std::make_exception_ptr(42), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Application::ExceptionMessage(c.error), c.expected);
}

TEST(ApplicationTest, ShowExceptionShowsOneErrorBoxCaptionedWithTheTitle) {
    Application::SetTitle("Kestrelon");
    ScopedDialogAnswerer dialogs;
    Application::ShowException(std::make_exception_ptr(Exception("Scale database is locked")));
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs.Dialogs()[0].Type, DialogType::Error);
    EXPECT_EQ(dialogs.Dialogs()[0].Caption, "Kestrelon");
    EXPECT_EQ(dialogs.Dialogs()[0].Text, "Scale database is locked.");
    EXPECT_EQ(dialogs.Dialogs()[0].Buttons, DialogButtons(DialogButton::OK));
}

TEST(ApplicationTest, ExceptionOfAnotherThreadIsShownByTheMainThread) {
    ScopedDialogAnswerer dialogs;
    // Right after join no dialog is recorded, so the worker thread's call did not show it
    // directly; WaitUntil then polls until the dialog arrives by way of the main thread.
    std::thread([] { Application::ShowException(std::make_exception_ptr(Exception("Connection lost"))); }).join();
    EXPECT_TRUE(dialogs.Dialogs().empty());
    ASSERT_TRUE(kestrelon::test::WaitUntil([&] { return !dialogs.Dialogs().empty(); }));
    EXPECT_EQ(dialogs.Dialogs()[0].Text, "Connection lost.");
}

}  // namespace
