// Alert windows: small pop-ups that show short messages to the operator and close by themselves. They never
// take the keyboard, so an operator typing on another screen keeps typing while one appears.
#pragma once

#include <QFont>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <vector>

class QLabel;
class QToolButton;

namespace kestrelon::platform {

class AlertWindowManager;
class ImageList;

struct AlertMessage {
    QString Caption;
    QString Text;
    int ImageIndex = -1;  // into the manager's images; -1 or an index out of range shows no image
};

// One alert window: a list of messages of which one is shown, with previous/next navigation while it holds
// more than one. It closes itself when its display time has passed without the pointer resting on it.
class AlertWindow : public QWidget {
    Q_OBJECT

public:
    ~AlertWindow() override;

    const std::vector<AlertMessage>& Messages() const { return messages_; }
    int MessageCount() const { return static_cast<int>(messages_.size()); }
    int CurrentMessageIndex() const { return current_; }
    const AlertMessage& CurrentMessage() const { return messages_[static_cast<size_t>(current_)]; }

    // Appends the message; the shown message stays unless the caller makes it current.
    void AddMessage(const AlertMessage& message);
    // An index out of range is ignored.
    void SetCurrentMessageIndex(int index);
    void ShowPreviousMessage();
    void ShowNextMessage();

    // True from the moment it closes (by itself or by its close button) until it is deleted.
    bool IsClosed() const { return closed_; }

    // The text of the navigation panel, such as "2 of 3"; the panel is shown only with two messages or more.
    QString NavigationText() const;
    bool NavigationVisible() const;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class AlertWindowManager;

    AlertWindow(AlertWindowManager& manager, const AlertMessage& first);

    // Shows the window in the corner of the screen above the alert windows already open, without activating it.
    void Popup();
    // The screen's free area less the margin kept to its edges.
    QRect AvailableArea() const;
    void FitToText();
    // Right-aligned in the free area with its bottom edge at bottom, moved up or down as far as it must to stay
    // inside.
    void Place(int bottom);
    void ShowCurrent();
    void RestartDisplayTime();

    AlertWindowManager& manager_;
    std::vector<AlertMessage> messages_;
    int current_ = 0;
    bool closed_ = false;
    QTimer displayTimer_;
    QLabel* image_;
    QLabel* caption_;
    QLabel* text_;
    QToolButton* close_;
    QWidget* navigation_;
    QToolButton* previous_;
    QToolButton* next_;
    QLabel* position_;
    // Where the keyboard was when the window appeared; given back when a platform activates the window anyway.
    QPointer<QWidget> previousActiveWindow_;
    QPointer<QWidget> previousFocus_;
};

// Shows alert windows with one look and one display time; the windows it opened close with it.
class AlertWindowManager : public QObject {
    Q_OBJECT

public:
    // Design values: display time 2000 ms, window 300 x 150 (at least: a window grows to fit its text within the
    // screen's free area), caption font Segoe UI 13 pixels bold, text and
    // navigation-panel fonts Segoe UI 13 pixels, no images.
    explicit AlertWindowManager(QObject* parent = nullptr);
    ~AlertWindowManager() override;

    int DisplayTime() const { return displayTime_; }
    void SetDisplayTime(int milliseconds) { displayTime_ = milliseconds; }
    QSize WindowSize() const { return windowSize_; }
    void SetWindowSize(QSize size) { windowSize_ = size; }
    QFont CaptionFont() const { return captionFont_; }
    void SetCaptionFont(const QFont& font) { captionFont_ = font; }
    QFont TextFont() const { return textFont_; }
    void SetTextFont(const QFont& font) { textFont_ = font; }
    QFont NavigationPanelFont() const { return navigationPanelFont_; }
    void SetNavigationPanelFont(const QFont& font) { navigationPanelFont_ = font; }
    // The list must outlive the manager's windows; null shows no images.
    const ImageList* Images() const { return images_; }
    void SetImages(const ImageList* images) { images_ = images; }

    // Opens a new window with one message.
    AlertWindow* Show(const QString& caption, const QString& text, int imageIndex = -1);

    // The windows that are open, oldest first.
    int Count() const;
    // Null for an index out of range.
    AlertWindow* Items(int index) const;

private:
    std::vector<AlertWindow*> OpenWindows() const;

    int displayTime_ = 2000;
    QSize windowSize_{300, 150};
    QFont captionFont_;
    QFont textFont_;
    QFont navigationPanelFont_;
    const ImageList* images_ = nullptr;
    std::vector<QPointer<AlertWindow>> windows_;
};

}  // namespace kestrelon::platform
