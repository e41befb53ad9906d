#include "platform/widgets/AlertWindow.h"

#include "platform/widgets/ImageList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kestrelon::platform {
namespace {

constexpr int kScreenMargin = 8;
constexpr int kWindowGap = 4;

// Every alert window that is open, of any manager, so that a new one is stacked above the others.
std::vector<AlertWindow*>& OpenAlertWindows() {
    static std::vector<AlertWindow*> windows;
    return windows;
}

void ForgetOpenWindow(const AlertWindow* window) {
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
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

AlertWindow::AlertWindow(AlertWindowManager& manager, const AlertMessage& first)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      manager_(manager),
      messages_{first} {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(manager.WindowSize());
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    image_ = new QLabel(this);
    image_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    caption_ = new QLabel(this);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setFont(manager.CaptionFont());
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    text_->setFont(manager.TextFont());
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    close_ = NavigationButton(this);
    close_->setText(QStringLiteral("\u00D7"));
    close_->setToolTip(tr("Close"));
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
    header->setSpacing(8);
    header->addWidget(caption_, 1);
    header->addWidget(close_, 0, Qt::AlignTop);
    auto* body = new QVBoxLayout;
    body->setSpacing(6);
    body->addLayout(header);
    body->addWidget(text_, 1);
    body->addWidget(navigation_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 6, 6);
    layout->setSpacing(10);
    layout->addWidget(image_, 0, Qt::AlignTop);
    layout->addLayout(body, 1);

    displayTimer_.setSingleShot(true);
    connect(&displayTimer_, &QTimer::timeout, this, &QWidget::close);
    ShowCurrent();
}

AlertWindow::~AlertWindow() {
    ForgetOpenWindow(this);
}

void AlertWindow::AddMessage(const AlertMessage& message) {
    messages_.push_back(message);
    ShowCurrent();
    RestartDisplayTime();
}

void AlertWindow::SetCurrentMessageIndex(int index) {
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
    image_->setVisible(!image.isNull());
    caption_->setText(message.Caption);
    caption_->setVisible(!message.Caption.isEmpty());
    text_->setText(message.Text);
    position_->setText(NavigationText());
    previous_->setEnabled(current_ > 0);
    next_->setEnabled(current_ + 1 < MessageCount());
    navigation_->setVisible(NavigationVisible());
}

void AlertWindow::RestartDisplayTime() {
    if (closed_ || !isVisible()) return;
    if (underMouse()) return;
    displayTimer_.start(manager_.DisplayTime());
}

void AlertWindow::Popup() {
    QScreen* screen = nullptr;
    if (QWidget* active = QApplication::activeWindow()) screen = active->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    int bottom = area.bottom() - kScreenMargin;
    for (const AlertWindow* other : OpenAlertWindows())
        if (other->screen() == screen) bottom = std::min(bottom, other->frameGeometry().top() - kWindowGap);
    move(area.right() - kScreenMargin - width() + 1, bottom - height() + 1);

    previousActiveWindow_ = QApplication::activeWindow();
    previousFocus_ = QApplication::focusWidget();
    OpenAlertWindows().push_back(this);
    show();
    displayTimer_.start(manager_.DisplayTime());
}

void AlertWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Some platforms (the offscreen one among them) activate every window they show, whatever its flags say.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    if (previousActiveWindow_ == nullptr || !previousActiveWindow_->isVisible()) return;
    previousActiveWindow_->activateWindow();
    if (previousFocus_ != nullptr && previousFocus_->window() == previousActiveWindow_)
        previousFocus_->setFocus(Qt::ActiveWindowFocusReason);
}

void AlertWindow::closeEvent(QCloseEvent* event) {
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
    if (!closed_) displayTimer_.start(manager_.DisplayTime());
}

void AlertWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

AlertWindowManager::AlertWindowManager(QObject* parent)
    : QObject(parent), captionFont_(SegoeUi(true)), textFont_(SegoeUi(false)), navigationPanelFont_(SegoeUi(false)) {}

AlertWindowManager::~AlertWindowManager() {
    for (const QPointer<AlertWindow>& window : windows_) delete window.data();
}

AlertWindow* AlertWindowManager::Show(const QString& caption, const QString& text, int imageIndex) {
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

AlertWindow* AlertWindowManager::Items(int index) const {
    const std::vector<AlertWindow*> open = OpenWindows();
    if (index < 0 || index >= static_cast<int>(open.size())) return nullptr;
    return open[static_cast<size_t>(index)];
}

}  // namespace kestrelon::platform
