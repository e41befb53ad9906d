/*
 * Builds frameless pop-up windows that do not take focus. Each shows one of its messages, sizes
 * itself to the text within the screen's free area and stacks upward from the bottom-right corner.
 * AlertWindowManager::Show creates a window, keeps a guarded pointer to it and calls Popup. Popup
 * fits the window, places it above every open alert window, records where the keyboard was,
 * registers the window in the shared open list and starts the display timer. Changing the shown
 * message goes through ShowCurrent, which refits the window and, while it is visible, places it
 * again at the same bottom edge. Closing marks the window closed and removes it from the open
 * list, and Qt then deletes it.
 */
#include "platform/widgets/AlertWindow.h"

#include "platform/widgets/ImageList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kestrelon::platform {
namespace {

// Pixels kept free between alert windows and the edges of the screen's free area.
constexpr int kScreenMargin = 8;
// Vertical gap between a new window and the alert window below it.
constexpr int kWindowGap = 4;
// This and kBodySpacing are the layouts' spacing and are also used by FitToText, which adds
// heights itself instead of asking the layouts, so both uses must stay in step.
constexpr int kHeaderSpacing = 8;
constexpr int kBodySpacing = 6;

// Every alert window that is open, of any manager, so that a new one is stacked above the others.
std::vector<AlertWindow*>& OpenAlertWindows() {
    // Built on first use. Popup adds entries; closeEvent and the destructor remove them.
    static std::vector<AlertWindow*> windows;
    return windows;
}

void ForgetOpenWindow(const AlertWindow* window) {
    // Removes every copy of the pointer and does nothing when it is absent, so closeEvent and the
    // destructor can both call it.
    std::erase(OpenAlertWindows(), window);
}

QFont SegoeUi(bool bold) {
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(13);
    font.setBold(bold);
    return font;
}

QToolButton* NavigationButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    // NoFocus, so clicking a navigation or close button does not move the keyboard into the alert.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

// Only the manager creates windows. Starting with one message makes CurrentMessage valid from the
// first ShowCurrent on, and nothing here removes messages.
AlertWindow::AlertWindow(AlertWindowManager& manager, const AlertMessage& first)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      manager_(manager),
      messages_{first} {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    // Qt deletes the window after it closes; the manager's QPointer then becomes null and the
    // destructor removes it from the open list.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    image_ = new QLabel(this);
    image_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // The text column takes the width; the image only its own.
    image_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    caption_ = new QLabel(this);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setFont(manager.CaptionFont());
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    text_->setFont(manager.TextFont());
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The window is sized to the text (FitToText): the label takes the width it is given and asks the height.
    QSizePolicy textPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    textPolicy.setHeightForWidth(true);
    text_->setSizePolicy(textPolicy);
    close_ = NavigationButton(this);
    close_->setText(QStringLiteral("\u00D7"));
    close_->setToolTip(tr("Close"));
    // The close button goes through QWidget::close, so closeEvent runs just as it does on timeout.
    connect(close_, &QToolButton::clicked, this, &QWidget::close);

    navigation_ = new QWidget(this);
    previous_ = NavigationButton(navigation_);
    previous_->setArrowType(Qt::LeftArrow);
    previous_->setToolTip(tr("Previous"));
    next_ = NavigationButton(navigation_);
    next_->setArrowType(Qt::RightArrow);
    next_->setToolTip(tr("Next"));
    position_ = new QLabel(navigation_);
    position_->setFont(manager.NavigationPanelFont());
    connect(previous_, &QToolButton::clicked, this, &AlertWindow::ShowPreviousMessage);
    connect(next_, &QToolButton::clicked, this, &AlertWindow::ShowNextMessage);
    auto* navigationLayout = new QHBoxLayout(navigation_);
    navigationLayout->setContentsMargins(0, 0, 0, 0);
    navigationLayout->setSpacing(2);
    navigationLayout->addWidget(previous_);
    navigationLayout->addWidget(position_);
    navigationLayout->addWidget(next_);
    navigationLayout->addStretch();

    auto* header = new QHBoxLayout;
    header->setSpacing(kHeaderSpacing);
    header->addWidget(caption_, 1);
    header->addWidget(close_, 0, Qt::AlignTop);
    auto* body = new QVBoxLayout;
    body->setSpacing(kBodySpacing);
    body->addLayout(header);
    body->addWidget(text_, 1);
    body->addWidget(navigation_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 6, 6);
    layout->setSpacing(10);
    layout->addWidget(image_, 0, Qt::AlignTop);
    layout->addLayout(body, 1);

    // Single-shot: each start gives one timeout, and that timeout closes the window.
    displayTimer_.setSingleShot(true);
    connect(&displayTimer_, &QTimer::timeout, this, &QWidget::close);
    // The window is not visible yet, so FitToText only sizes it; Popup places it.
    ShowCurrent();
}

AlertWindow::~AlertWindow() {
    ForgetOpenWindow(this);
}

void AlertWindow::AddMessage(const AlertMessage& message) {
    messages_.push_back(message);
    ShowCurrent();
    // A new message gives the operator a full display time again.
    RestartDisplayTime();
}

void AlertWindow::SetCurrentMessageIndex(int index) {
    // ShowPreviousMessage on the first message asks for -1 and nothing happens.
    if (index < 0 || index >= MessageCount()) return;
    current_ = index;
    ShowCurrent();
    RestartDisplayTime();
}

void AlertWindow::ShowPreviousMessage() {
    SetCurrentMessageIndex(current_ - 1);
}

void AlertWindow::ShowNextMessage() {
    SetCurrentMessageIndex(current_ + 1);
}

QString AlertWindow::NavigationText() const {
    // current_ counts from zero, so the second of three messages gives "2 of 3".
    return tr("%1 of %2").arg(current_ + 1).arg(MessageCount());
}

bool AlertWindow::NavigationVisible() const {
    return MessageCount() > 1;
}

void AlertWindow::ShowCurrent() {
    const AlertMessage& message = CurrentMessage();
    const ImageList* images = manager_.Images();
    const QPixmap image = images != nullptr ? images->Image(message.ImageIndex) : QPixmap();
    image_->setPixmap(image);
    // A hidden image also drops its width and spacing from what FitToText reserves beside the
    // text, because FitToText checks isVisibleTo.
    image_->setVisible(!image.isNull());
    caption_->setText(message.Caption);
    caption_->setVisible(!message.Caption.isEmpty());
    text_->setText(message.Text);
    position_->setText(NavigationText());
    previous_->setEnabled(current_ > 0);
    next_->setEnabled(current_ + 1 < MessageCount());
    navigation_->setVisible(NavigationVisible());
    // Refit last, because the text and the navigation panel's visibility both change the needed
    // height.
    FitToText();
}

QRect AlertWindow::AvailableArea() const {
    // Before the first show the window has no screen of its own, so the active window's screen is
    // used, then the primary screen, then a fixed rectangle when there is no screen at all.
    QScreen* screen = isVisible() ? this->screen() : nullptr;
    if (screen == nullptr)
        if (QWidget* active = QApplication::activeWindow()) screen = active->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // A free area of (0, 0, 1920, 1040) becomes x 8, y 8, 1904 by 1024, with its right edge at
    // 1911 and its bottom at 1031.
    return area.adjusted(kScreenMargin, kScreenMargin, -kScreenMargin, -kScreenMargin);
}

// The design size, wider when a word or the caption would not fit in it, or when the wrapped text would be
// higher than the screen, and higher when the wrapped text needs it; never larger than the screen's free area
// (a text too long even for that is cut at the bottom, not at the screen's edge).
void AlertWindow::FitToText() {
    const QRect area = AvailableArea();
    const QSize design = manager_.WindowSize();
    const QLayout* outer = layout();
    const QMargins margins = outer->contentsMargins();
    // Everything beside the text column: the margins, and the image with its spacing.
    const int chrome = margins.left() + margins.right() +
                       (image_->isVisibleTo(this) ? image_->sizeHint().width() + outer->spacing() : 0);
    const QFontMetrics textMetrics(text_->font());
    // The widest single word sets a minimum width, so wrapping never needs to split a word unless
    // the screen is too narrow.
    int widest = 0;
    for (const QString& word : text_->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, textMetrics.horizontalAdvance(word));
    // The caption does not wrap, so its full width plus the close button and the header spacing
    // counts as one unit.
    if (!caption_->text().isEmpty())
        widest = std::max(widest, QFontMetrics(caption_->font()).horizontalAdvance(caption_->text()) +
                                      close_->sizeHint().width() + kHeaderSpacing);
    // Header height is the taller of caption and close button; the text's height is asked for the
    // column width, kept at least 1.
    const auto heightFor = [&](int width) {
        const int header =
            std::max(caption_->text().isEmpty() ? 0 : caption_->sizeHint().height(), close_->sizeHint().height());
        int height = margins.top() + margins.bottom() + header + kBodySpacing +
                     text_->heightForWidth(std::max(1, width - chrome - 2));
        if (NavigationVisible()) height += kBodySpacing + navigation_->sizeHint().height();
        return height;
    };
    // With design width 300, margins 10 and 6 and no image (chrome 16): a widest word of 250 gives
    // max(300, 268) = 300, and a widest word of 400 gives 418; either is capped at the area width.
    int width = std::min(std::max(design.width(), widest + chrome + 2), area.width());
    while (heightFor(width) > area.height() && width < area.width()) width = std::min(width + 40, area.width());
    const int height = std::min(std::max(design.height(), heightFor(width)), area.height());
    setFixedSize(width, height);
    // While visible the current bottom edge is kept, so a taller window grows upward.
    if (isVisible()) Place(frameGeometry().bottom());
}

void AlertWindow::Place(int bottom) {
    const QRect area = AvailableArea();
    // With the area's right edge at 1911 and width 300, x = 1612. A window wider than the area
    // starts at its left edge.
    const int x = std::max(area.left(), area.right() - width() + 1);
    // The upper bound is raised to area.top() when the window is taller than the area, because
    // std::clamp needs the low bound not above the high one. With bottom 1031 and height 150, y =
    // 882.
    const int y = std::clamp(bottom - height() + 1, area.top(), std::max(area.top(), area.bottom() - height() + 1));
    move(x, y);
}

void AlertWindow::RestartDisplayTime() {
    // Nothing starts before Popup or after closing; with the pointer on the window, leaveEvent
    // starts the timer instead.
    if (closed_ || !isVisible()) return;
    if (underMouse()) return;
    displayTimer_.start(manager_.DisplayTime());
}

void AlertWindow::Popup() {
    FitToText();
    const QRect area = AvailableArea();
    int bottom = area.bottom();
    // Each open window on this area pushes the bottom above its own top; a window with its top at
    // 882 gives bottom 878. When the stack reaches the top of the area, Place clamps the window
    // there.
    for (const AlertWindow* other : OpenAlertWindows())
        if (area.intersects(other->frameGeometry()))
            bottom = std::min(bottom, other->frameGeometry().top() - kWindowGap);
    Place(bottom);

    // Recorded before show() because showing may activate this window on some platforms.
    previousActiveWindow_ = QApplication::activeWindow();
    previousFocus_ = QApplication::focusWidget();
    // Registered after placement, so the window is not stacked against itself.
    OpenAlertWindows().push_back(this);
    show();
    displayTimer_.start(manager_.DisplayTime());
}

void AlertWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Some platforms (the offscreen one among them) activate every window they show, whatever its flags say.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    // Focus is handed back only to a window that is still visible, and only to a widget still
    // inside it.
    if (previousActiveWindow_ == nullptr || !previousActiveWindow_->isVisible()) return;
    previousActiveWindow_->activateWindow();
    if (previousFocus_ != nullptr && previousFocus_->window() == previousActiveWindow_)
        previousFocus_->setFocus(Qt::ActiveWindowFocusReason);
}

void AlertWindow::closeEvent(QCloseEvent* event) {
    // Set first, so leaveEvent and RestartDisplayTime no longer start the timer on a closing
    // window.
    closed_ = true;
    displayTimer_.stop();
    ForgetOpenWindow(this);
    QWidget::closeEvent(event);
}

void AlertWindow::enterEvent(QEnterEvent* event) {
    displayTimer_.stop();
    QWidget::enterEvent(event);
}

void AlertWindow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Leaving gives a full display time again, counted from the moment the pointer leaves.
    if (!closed_) displayTimer_.start(manager_.DisplayTime());
}

void AlertWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // One-pixel border in the palette's Mid colour; the -1 keeps the right and bottom lines inside
    // the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

AlertWindowManager::AlertWindowManager(QObject* parent)
    : QObject(parent), captionFont_(SegoeUi(true)), textFont_(SegoeUi(false)), navigationPanelFont_(SegoeUi(false)) {}

AlertWindowManager::~AlertWindowManager() {
    // A window that is already deleted shows up as a null QPointer, and deleting null does
    // nothing.
    for (const QPointer<AlertWindow>& window : windows_) delete window.data();
}

AlertWindow* AlertWindowManager::Show(const QString& caption, const QString& text, int imageIndex) {
    // Destroyed windows are pruned on each Show, so the list does not grow with every alert.
    std::erase_if(windows_, [](const QPointer<AlertWindow>& window) { return window.isNull(); });
    auto* window = new AlertWindow(*this, AlertMessage{caption, text, imageIndex});
    windows_.emplace_back(window);
    window->Popup();
    return window;
}

std::vector<AlertWindow*> AlertWindowManager::OpenWindows() const {
    std::vector<AlertWindow*> open;
    for (const QPointer<AlertWindow>& window : windows_)
        if (window != nullptr && !window->IsClosed()) open.push_back(window.data());
    return open;
}

int AlertWindowManager::Count() const {
    return static_cast<int>(OpenWindows().size());
}

// The list is rebuilt on each call, so indexes from Count stay valid only while no window closes
// in between.
AlertWindow* AlertWindowManager::Items(int index) const {
    const std::vector<AlertWindow*> open = OpenWindows();
    if (index < 0 || index >= static_cast<int>(open.size())) return nullptr;
    return open[static_cast<size_t>(index)];
}

}  // namespace kestrelon::platform
