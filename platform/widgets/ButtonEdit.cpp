/*
 * Puts a QLineEdit beside a row of tool buttons built from a ButtonEditProperties definition.
 * Every button click goes through ClickButton to the shared handler, along with the button's
 * index. ChangeValue puts the binding into edit mode, sets the text and then calls PostEditValue,
 * which stores the text through the binding and emits ValuePosted. modified_ records user typing
 * between posts.
 */
#include "platform/widgets/ButtonEdit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace kestrelon::platform {

ButtonEdit::ButtonEdit(QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), lineEdit_(new QLineEdit(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(1);
    layout_->addWidget(lineEdit_, 1);
    setFocusProxy(lineEdit_);
    // textEdited fires only on user edits and not on SetText, so setting the text in code leaves
    // modified_ as it is.
    connect(lineEdit_, &QLineEdit::textEdited, this, [this] { modified_ = true; });
}

ButtonEdit::ButtonEdit(const ButtonEditProperties& properties, QWidget* parent) : ButtonEdit(parent) {
    SetProperties(properties);
}

ButtonEdit::~ButtonEdit() = default;

void ButtonEdit::SetProperties(const ButtonEditProperties& properties) {
    // Deferred: the handler of one of these buttons may be the caller.
    for (QToolButton* button : buttons_) {
        layout_->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    buttons_.clear();
    // Kept parallel to buttons_, with the same index, for DefaultButtonIndex.
    definitions_ = properties.Buttons;
    onButtonClick_ = properties.OnButtonClick;
    for (std::size_t index = 0; index < definitions_.size(); ++index) {
        const EditButton& definition = definitions_[index];
        auto* button = new QToolButton(this);
        // Without an icon the caption is the button text; with one, the caption moves to the tool
        // tip. Either way it is the accessible name.
        if (definition.Glyph.isNull()) {
            button->setText(definition.Caption);
        } else {
            button->setIcon(definition.Glyph);
            button->setToolTip(definition.Caption);
        }
        button->setAccessibleName(definition.Caption);
        button->setFocusPolicy(Qt::NoFocus);
        // Captures the position rather than the button, so the handler receives the index in the
        // definition.
        connect(button, &QToolButton::clicked, this, [this, index] { ClickButton(static_cast<int>(index)); });
        layout_->addWidget(button);
        buttons_.push_back(button);
    }
}

QToolButton* ButtonEdit::Button(int index) const {
    return index >= 0 && index < ButtonCount() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

int ButtonEdit::DefaultButtonIndex() const {
    for (std::size_t index = 0; index < definitions_.size(); ++index)
        if (definitions_[index].Role == EditButtonRole::Default) return static_cast<int>(index);
    return -1;
}

void ButtonEdit::ClickButton(int index) {
    if (index < 0 || index >= ButtonCount() || !onButtonClick_) return;
    const ButtonClickHandler handler = onButtonClick_;  // survives a SetProperties inside the handler
    handler(*this, index);
}

QString ButtonEdit::Text() const {
    return lineEdit_->text();
}

void ButtonEdit::SetText(const QString& text) {
    lineEdit_->setText(text);
}

void ButtonEdit::SetDataBinding(std::unique_ptr<EditDataBinding> binding) {
    binding_ = std::move(binding);
}

void ButtonEdit::ChangeValue(const QString& value) {
    if (binding_) binding_->Edit();
    SetText(value);
    modified_ = true;
    // The post follows at once, so modified_ ends false.
    PostEditValue();
}

void ButtonEdit::PostEditValue() {
    const QString value = Text();
    if (binding_) binding_->PostValue(value);
    // Cleared even with no binding, since posting counts as the value being taken.
    modified_ = false;
    emit ValuePosted(value);
}

}  // namespace kestrelon::platform
