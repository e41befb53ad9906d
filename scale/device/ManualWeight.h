// The manual weight dialog: the operator types a weight that replaces the indicator's until it is cleared.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <optional>

#include "scale/device/DMScaleAP.h"
#include "services/FvFrameLayout.h"

class QLabel;

namespace kestrelon {

namespace platform {
class FormattedLabel;
}  // namespace platform

// A number editor with a drop-down calculator whose result replaces the text.
class TCalcEdit : public QWidget {
    Q_OBJECT

public:
    explicit TCalcEdit(QWidget* parent = nullptr);

    QString Text() const { return edit_->text(); }
    void SetText(const QString& text) { edit_->setText(text); }
    QLineEdit* LineEdit() const { return edit_; }
    QToolButton* DropDownButton() const { return button_; }

    // Opens the calculator under the editor, seeded with the current value.
    void DropDown();
    // The calculator while it is open, else null.
    QWidget* Calculator() const { return calculator_; }
    // Presses a calculator key ("0".."9", ".", "+", "-", "*", "/", "=", "C"); opens the calculator when closed.
    void PressKey(const QString& key);

signals:
    void TextChanged(const QString& text);

private:
    QLineEdit* edit_;
    QToolButton* button_;
    // Guarded: the pop-up closes (and is deleted) on its own, also while the edit itself is destroyed.
    QPointer<QFrame> calculator_;
    QPointer<QLineEdit> display_;
    double accumulator_ = 0;
    QChar pending_;
    bool entering_ = false;
};

// The weight typed, rounded to a whole number with halves away from zero; nullopt for text that is no
// number or that rounds outside the signed 32-bit range.
std::optional<qint32> RoundManualWeight(const QString& text);

// The dialog's content, on the layout frame so the operator may rearrange it.
class TFrameLayoutManualWeight : public TFrameLayout {
    Q_OBJECT

public:
    explicit TFrameLayoutManualWeight(QWidget* owner);

    void EditWeightPropertiesChange();

    QLabel* ImageWarning;
    platform::FormattedLabel* dxFormattedLabelWarning;
    platform::FormattedLabel* dxFormattedLabelInstructions;
    TCalcEdit* EditWeight;
    QCheckBox* cxCheckBoxManual;
    QPushButton* cxButtonOk;
    QPushButton* cxButtonCancel;

private:
    void BuildForm();
};

class TManualWeight : public QDialog {
    Q_OBJECT

public:
    // Edits the record; the caller shows the dialog modally and deletes it.
    TManualWeight(QWidget* owner, TManualWeightData* manualWeightData);

    // On OK, stores the rounded weight and the Manual flag; a weight that cannot be stored is refused with a
    // message and the dialog stays open. Other results leave the record alone.
    void done(int result) override;

    static constexpr auto kHelpKeyword = "Weighing_Operations\\Manual_weights.htm";

    TFrameLayoutManualWeight* FrameLayoutManualWeight;

protected:
    // F1 shows the help topic of kHelpKeyword.
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool FormClose();

    TManualWeightData* manualWeightData_;
    platform::ShortcutDispatcher shortcuts_;
};

}  // namespace kestrelon
