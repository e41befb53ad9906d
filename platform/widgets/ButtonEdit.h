// A text editor with buttons beside it, shared as a definition (buttons and click handler) by every
// editor made from it, and optionally bound to a data field.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QHBoxLayout;
class QLineEdit;
class QToolButton;

namespace kestrelon::platform {

class ButtonEdit;

enum class EditButtonRole { Normal, Default };

struct EditButton {
    QString Caption;
    // Shown instead of the caption when set; the caption then becomes the button's tool tip.
    QIcon Glyph;
    EditButtonRole Role = EditButtonRole::Normal;
};

using ButtonClickHandler = std::function<void(ButtonEdit& editor, int buttonIndex)>;

// The shared definition of button editors: what an edit repository item holds.
struct ButtonEditProperties {
    std::vector<EditButton> Buttons;
    ButtonClickHandler OnButtonClick;
};

// The link of a data-aware editor to its field.
class EditDataBinding {
public:
    virtual ~EditDataBinding() = default;
    // Puts the bound data set into edit mode.
    virtual void Edit() = 0;
    // Stores the editor's value into the field.
    virtual void PostValue(const QString& value) = 0;
};

class ButtonEdit : public QWidget {
    Q_OBJECT

public:
    explicit ButtonEdit(QWidget* parent = nullptr);
    explicit ButtonEdit(const ButtonEditProperties& properties, QWidget* parent = nullptr);
    ~ButtonEdit() override;

    // Replaces the buttons and the click handler with the definition's.
    void SetProperties(const ButtonEditProperties& properties);

    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    // Null for an index out of range.
    QToolButton* Button(int index) const;
    // The index of the button whose role is Default, or -1.
    int DefaultButtonIndex() const;
    // Runs the click handler as a click on that button does; an index out of range does nothing.
    void ClickButton(int index);

    QLineEdit* LineEdit() const { return lineEdit_; }
    QString Text() const;
    void SetText(const QString& text);
    // Set by typing and by ChangeValue, cleared by PostEditValue.
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    // Null for a plain editor.
    EditDataBinding* DataBinding() const { return binding_.get(); }
    void SetDataBinding(std::unique_ptr<EditDataBinding> binding);

    // Changes the value as the user would: the bound data set into edit mode, the text set, marked
    // modified, then posted.
    void ChangeValue(const QString& value);
    // Stores the text into the bound field (when bound) and reports it through ValuePosted.
    void PostEditValue();

signals:
    void ValuePosted(const QString& value);

private:
    QHBoxLayout* layout_;
    QLineEdit* lineEdit_;
    std::vector<QToolButton*> buttons_;
    std::vector<EditButton> definitions_;
    ButtonClickHandler onButtonClick_;
    std::unique_ptr<EditDataBinding> binding_;
    bool modified_ = false;
};

}  // namespace kestrelon::platform
