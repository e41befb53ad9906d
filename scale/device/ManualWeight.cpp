/*
 * Builds the manual weight dialog: a layout frame with a warning, instructions, a weight editor
 * with a pop-up calculator, a Manual check box and OK and Cancel buttons. The editor takes signed
 * decimal text with either separator. The calculator starts from that text and writes its result
 * back on "=". The frame enables OK while the editor holds any text. On acceptance, done calls
 * FormClose, which rounds the text through RoundManualWeight and writes it and the check box into
 * the caller's record, or shows a message and keeps the dialog open.
 */
#include "scale/device/ManualWeight.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "platform/core/DialogService.h"
#include "platform/widgets/FormattedLabel.h"
#include "services/HelpTopics.h"

namespace kestrelon {

namespace {

platform::FormattedLabel* MakeMarkupLabel(const QString& name, const QString& markup) {
    auto* label = new platform::FormattedLabel(markup);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// The C locale keeps the result independent of the system's separators. Because commas become
// points first, "1,5" gives 1.5 and "1,000" gives 1. Empty, blank, non-numeric or non-finite text
// gives nullopt.
std::optional<double> ParseNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // Either decimal separator is taken; there are no group separators in a weight.
    QString normalised = trimmed;
    normalised.replace(u',', u'.');
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(normalised, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Whole values under 1e15 in magnitude print as integers, so 12.0 gives "12"; the bound keeps the
// cast within qint64. Other values use 15 significant digits, so 0.1 + 0.2 shows "0.3".
QString NumberText(double value) {
    if (std::isfinite(value) && std::fabs(value) < 1e15 && value == std::trunc(value))
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

}  // namespace

// Examples: "2.5" gives 3, "-2.5" gives -3, and "2147483647.4" gives 2147483647. "2147483647.5"
// rounds to 2147483648, which is out of range, so it gives nullopt.
std::optional<qint32> RoundManualWeight(const QString& text) {
    const std::optional<double> value = ParseNumber(text);
    if (!value) return std::nullopt;
    const double rounded = std::round(*value);  // halves away from zero
    if (rounded < std::numeric_limits<qint32>::min() || rounded > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(rounded);
}

// --- TCalcEdit ---

TCalcEdit::TCalcEdit(QWidget* parent) : QWidget(parent) {
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    edit_ = new QLineEdit;
    // Every part of the pattern is optional, so "", "-" and "." are accepted. Text may therefore
    // hold something ParseNumber rejects, which DropDown and FormClose both allow for.
    edit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?[0-9]*([.,][0-9]*)?")), edit_));
    edit_->setAlignment(Qt::AlignRight);
    button_ = new QToolButton;
    button_->setArrowType(Qt::DownArrow);
    button_->setToolTip(QStringLiteral("Calculator"));
    box->addWidget(edit_, 1);
    box->addWidget(button_);
    // Focus given to the widget, as FormClose does after a refusal, goes to the line edit.
    setFocusProxy(edit_);
    // Every text change is passed on; the frame uses it to enable OK.
    connect(edit_, &QLineEdit::textChanged, this, &TCalcEdit::TextChanged);
    connect(button_, &QToolButton::clicked, this, &TCalcEdit::DropDown);
}

void TCalcEdit::DropDown() {
    // A second press while the pop-up is open does not stack another one.
    if (calculator_) return;
    // A Qt::Popup closes on a click outside it, and WA_DeleteOnClose then deletes it. The QPointer
    // members go null, so the next DropDown builds the pop-up anew.
    calculator_ = new QFrame(this, Qt::Popup);
    calculator_->setAttribute(Qt::WA_DeleteOnClose);
    calculator_->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(calculator_);
    display_ = new QLineEdit;
    display_->setReadOnly(true);
    display_->setAlignment(Qt::AlignRight);
    grid->addWidget(display_, 0, 0, 1, 4);
    // Row 0 holds the display, rows 1 to 4 these keys, and row 5 the clear button.
    const char* keys[4][4] = {{"7", "8", "9", "/"}, {"4", "5", "6", "*"}, {"1", "2", "3", "-"}, {"0", ".", "=", "+"}};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const QString key = QString::fromLatin1(keys[row][column]);
            auto* button = new QToolButton;
            button->setText(key);
            button->setMinimumSize(32, 28);
            connect(button, &QToolButton::clicked, this, [this, key] { PressKey(key); });
            grid->addWidget(button, row + 1, column);
        }
    auto* clear = new QToolButton;
    clear->setText(QStringLiteral("C"));
    connect(clear, &QToolButton::clicked, this, [this] { PressKey(QStringLiteral("C")); });
    grid->addWidget(clear, 5, 0, 1, 4);
    // Each opening starts a fresh calculation from the editor's value; unparsable text such as "-"
    // starts at 0.
    accumulator_ = ParseNumber(edit_->text()).value_or(0);
    pending_ = QChar();
    entering_ = false;
    display_->setText(NumberText(accumulator_));
    // Placed just below the editor's bottom-left corner, in screen coordinates.
    calculator_->move(mapToGlobal(QPoint(0, height())));
    calculator_->show();
}

void TCalcEdit::PressKey(const QString& key) {
    // Opening first guarantees display_ exists for what follows.
    if (!calculator_) DropDown();
    // Read before the key is handled; "Error" parses to nothing and counts as 0.
    const double shown = ParseNumber(display_->text()).value_or(0);
    if (key == u"C") {
        accumulator_ = 0;
        pending_ = QChar();
        entering_ = false;
        display_->setText(QStringLiteral("0"));
        return;
    }
    // The first digit after an operator starts new text, and a second "." is ignored.
    if (key.size() == 1 && (key[0].isDigit() || key[0] == u'.')) {
        QString text = entering_ ? display_->text() : QString();
        if (key[0] == u'.' && text.contains(u'.')) return;
        text += key;
        display_->setText(text);
        entering_ = true;
        return;
    }
    // An operator or "=": apply the pending operation to what is shown.
    if (!pending_.isNull() && entering_) {
        switch (pending_.unicode()) {
            case '+':
                accumulator_ += shown;
                break;
            case '-':
                accumulator_ -= shown;
                break;
            case '*':
                accumulator_ *= shown;
                break;
            case '/':
                // Dividing by zero yields NaN, so the display shows "Error" and "=" leaves the
                // editor unchanged. NaN carries through later operations until "C".
                accumulator_ = shown == 0 ? std::numeric_limits<double>::quiet_NaN() : accumulator_ / shown;
                break;
        }
    } else if (entering_ || pending_.isNull()) {
        accumulator_ = shown;
    }
    entering_ = false;
    display_->setText(std::isfinite(accumulator_) ? NumberText(accumulator_) : QStringLiteral("Error"));
    // Only a finite result is written to the editor. Closing deletes the pop-up.
    if (key == u"=") {
        pending_ = QChar();
        if (std::isfinite(accumulator_)) edit_->setText(NumberText(accumulator_));
        calculator_->close();
        return;
    }
    // The operator waits until the next operator or "=".
    pending_ = key[0];
}

// --- TFrameLayoutManualWeight ---

TFrameLayoutManualWeight::TFrameLayoutManualWeight(QWidget* owner)
    : TFrameLayout(owner, QStringLiteral("FrameLayoutManualWeight")) {
    BuildForm();
    FinishConstruction();
}

void TFrameLayoutManualWeight::BuildForm() {
    // Items are added under the root from top to bottom: warning row, separator, instructions,
    // weight row, button row.
    platform::LayoutControl& c = *dxLayoutControlFrameLayout;
    platform::LayoutGroup* root = c.Root();

    platform::LayoutGroup* warning =
        c.AddGroup(root, "dxLayoutGroupWarning", {}, platform::LayoutDirection::Horizontal);
    warning->SetShowBorder(false);
    warning->SetShowCaption(false);
    ImageWarning = new QLabel;
    ImageWarning->setObjectName(QStringLiteral("ImageWarning"));
    ImageWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    platform::LayoutItem* image = c.AddItem(warning, "dxLayoutItemWarningImage", {}, ImageWarning);
    image->SetAlignHorz(platform::LayoutAlign::Start);
    image->SetAlignVert(platform::LayoutAlign::Center);
    dxFormattedLabelWarning = MakeMarkupLabel(
        "dxFormattedLabelWarning",
        "Failing to record that a weight has been entered manually [B][I]may [/B][/I]be considered an act of fraud.");
    platform::LayoutItem* warningText = c.AddItem(warning, "dxLayoutItemWarning", {}, dxFormattedLabelWarning);
    warningText->SetAlignVert(platform::LayoutAlign::Center);
    c.AddSeparator(root, "dxLayoutSeparatorItem1");

    dxFormattedLabelInstructions = MakeMarkupLabel(
        "dxFormattedLabelInstructions",
        "Use this form to enter a manual scale weight. \r\n\r\nYou can choose [B][I]not[/B][/I] to record and print "
        "that the weight was entered manually by unchecking the Manual check box.");
    c.AddItem(root, "dxLayoutItemInstructions", {}, dxFormattedLabelInstructions);

    platform::LayoutGroup* weight = c.AddGroup(root, "dxLayoutGroupWeight", {}, platform::LayoutDirection::Horizontal);
    weight->SetShowBorder(false);
    weight->SetShowCaption(false);
    EditWeight = new TCalcEdit;
    EditWeight->setObjectName(QStringLiteral("EditWeight"));
    // Replaced by the record's weight when TManualWeight is given one.
    EditWeight->SetText(QStringLiteral("0.0"));
    c.AddItem(weight, "dxLayoutItemWeight", QStringLiteral("Weight:"), EditWeight);
    cxCheckBoxManual = new QCheckBox(QStringLiteral("Manual"));
    cxCheckBoxManual->setObjectName(QStringLiteral("cxCheckBoxManual"));
    cxCheckBoxManual->setChecked(true);
    c.AddItem(weight, "dxLayoutItemManual", {}, cxCheckBoxManual)->SetAlignHorz(platform::LayoutAlign::Start);

    platform::LayoutGroup* buttons =
        c.AddGroup(root, "dxLayoutGroupButtons", {}, platform::LayoutDirection::Horizontal);
    buttons->SetShowBorder(false);
    buttons->SetShowCaption(false);
    // Buttons sit at the bottom, aligned right.
    buttons->SetAlignVert(platform::LayoutAlign::End);
    cxButtonOk = new QPushButton(QStringLiteral("OK"));
    cxButtonOk->setObjectName(QStringLiteral("cxButtonOk"));
    cxButtonCancel = new QPushButton(QStringLiteral("Cancel"));
    cxButtonCancel->setObjectName(QStringLiteral("cxButtonCancel"));
    for (auto [name, button] : {std::pair{"dxLayoutItemOk", cxButtonOk}, {"dxLayoutItemCancel", cxButtonCancel}})
        c.AddItem(buttons, QString::fromLatin1(name), {}, button)->SetAlignHorz(platform::LayoutAlign::End);

    // From here on, OK and the default button follow the editor's text.
    connect(EditWeight, &TCalcEdit::TextChanged, this, &TFrameLayoutManualWeight::EditWeightPropertiesChange);
}

void TFrameLayoutManualWeight::EditWeightPropertiesChange() {
    // Any text, even "-", enables OK and makes it the default button; FormClose refuses what
    // cannot be parsed. Empty text disables OK and makes Enter cancel.
    const bool hasText = !EditWeight->Text().isEmpty();
    cxButtonOk->setEnabled(hasText);
    cxButtonOk->setDefault(hasText);
    cxButtonCancel->setDefault(!hasText);
}

// --- TManualWeight ---

TManualWeight::TManualWeight(QWidget* owner, TManualWeightData* manualWeightData)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      manualWeightData_(manualWeightData) {
    setObjectName(QStringLiteral("ManualWeight"));
    setWindowTitle(QStringLiteral("Manual Weight"));
    setProperty("HelpKeyword", QString::fromLatin1(kHelpKeyword));
    resize(384, 361);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    FrameLayoutManualWeight = new TFrameLayoutManualWeight(this);
    box->addWidget(FrameLayoutManualWeight);
    TFrameLayoutManualWeight& frame = *FrameLayoutManualWeight;
    // With autoDefault off, focusing a button does not move the default; Cancel stays the default
    // until text arrives.
    frame.cxButtonOk->setAutoDefault(false);
    frame.cxButtonCancel->setAutoDefault(false);
    frame.cxButtonOk->setDefault(false);
    frame.cxButtonCancel->setDefault(true);
    connect(frame.cxButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(frame.cxButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    // With a null record, the dialog still runs but stores nothing.
    if (manualWeightData_) {
        frame.EditWeight->SetText(manualWeightData_->Weight);
        frame.cxCheckBoxManual->setChecked(manualWeightData_->Manual);
    }
    // Needed because the text set in BuildForm came before the change handler was connected, so it
    // never set the OK state.
    frame.cxButtonOk->setEnabled(!frame.EditWeight->Text().isEmpty());
    shortcuts_.SetActionLists({&frame.ActionListFrameLayout});
    // Shortcuts of the frame's action list fire while this dialog is active.
    shortcuts_.Attach(this);

    // Centred on the primary screen's work area; without a screen, the window system's placement
    // stands.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TManualWeight::keyPressEvent(QKeyEvent* event) {
    // Only plain F1 opens help. Other keys go to QDialog, which handles Escape as a reject.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowHelpKeyword(property("HelpKeyword").toString());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TManualWeight::done(int result) {
    // Only acceptance is checked; rejecting or closing the window skips FormClose and leaves the
    // record untouched.
    if (result == QDialog::Accepted && !FormClose()) return;
    QDialog::done(result);
}

bool TManualWeight::FormClose() {
    TFrameLayoutManualWeight& frame = *FrameLayoutManualWeight;
    const QString text = frame.EditWeight->Text();
    // OK is disabled while the text is empty; returning false keeps the dialog open.
    if (text.isEmpty()) return false;
    const std::optional<qint32> weight = RoundManualWeight(text);
    if (!weight) {
        // The message states the full range, -2147483648 to 2147483647, and focus returns to the
        // editor.
        platform::MessageDlg(QStringLiteral("The weight \"%1\" cannot be used: enter a number from %2 to %3.")
                                 .arg(text)
                                 .arg(std::numeric_limits<qint32>::min())
                                 .arg(std::numeric_limits<qint32>::max()),
                             platform::DialogType::Error, platform::DialogButton::OK);
        frame.EditWeight->setFocus();
        return false;
    }
    if (manualWeightData_) {
        // Stored as plain decimal text of the rounded value, so "1,5" becomes "2".
        manualWeightData_->Weight = QString::asprintf("%i", *weight);
        manualWeightData_->Manual = frame.cxCheckBoxManual->isChecked();
    }
    return true;
}

}  // namespace kestrelon
