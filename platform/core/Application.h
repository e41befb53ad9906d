// The application object: no exception ever crosses Qt's event loop, it is shown as an error box and the loop goes on.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>

namespace kestrelon::platform {

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    ~Application() override;

    // Delivers the event; an exception thrown by the receiver is shown with ShowException and swallowed.
    bool notify(QObject* receiver, QEvent* event) override;

    // Runs the event loop; when it ends the application counts as terminating.
    int Run();

    // True once the event loop has ended (or Terminate was called); modules skip work that needs a live UI.
    static bool Terminated();
    static void Terminate();

    // The title used as the caption of the application's own message boxes (default: the application name).
    static QString Title();
    static void SetTitle(const QString& title);

    // The platform's standard exception display: an error box captioned with the title. The text is the
    // message of an Exception or the what() of a std::exception; any other exception shows an empty message.
    // A message whose last character is not a full stop or below it in code order gets a "." appended.
    // Safe from any thread; off the main thread the box is shown later by the main thread.
    static void ShowException(std::exception_ptr error);

    // An error box with the text, shown once the event loop runs (over the window rather than in the middle of
    // building it), or at once when the loop has ended or no application exists.
    static void ShowErrorWhenRunning(const QString& message);

    // Text that ShowException shows for the exception, including the appended full stop.
    static QString ExceptionMessage(std::exception_ptr error);
};

}  // namespace kestrelon::platform
