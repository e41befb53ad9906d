/*
 * Implements the data-aware editors declared in the header. Each widget turns a stored field value
 * into its display in ShowFieldValue, most of them under a QSignalBlocker so that showing a value
 * never reads as a user edit. Each hands back the value to store through EditValue. User actions
 * such as typing, a pick, a click or a spin step call UserChanged and emit PropertiesChange, in
 * most editors only when UserChanged returns true. The text and combo-text editors also post
 * through PostEditValue on Enter or on leaving. Keys and numbers are compared and parsed through
 * their text form, so a value stored as text can match one stored as a number.
 */
#include "platform/widgets/DbEditors.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <limits>
#include <tuple>

#include "platform/data/Field.h"
#include "platform/widgets/DeferredIcon.h"

namespace kestrelon::platform {

namespace {

// Every editor reads a stored value through this one conversion, so they all read a value alike.
QString ValueText(const QVariant& value) {
    return fieldvalue::ToString(value);
}

// Compares as numbers when both are numbers or both texts parse as numbers, else as text. So 5,
// 5.0, "5" and "05" are all the same key, while "A" and "a" differ. A null on either side matches
// nothing, not even another null.
bool SameKey(const QVariant& a, const QVariant& b) {
    if (fieldvalue::IsNull(a) || fieldvalue::IsNull(b)) return false;
    if (fieldvalue::IsNumber(a) && fieldvalue::IsNumber(b)) return a.toDouble() == b.toDouble();
    const QString ta = ValueText(a), tb = ValueText(b);
    bool oka = false, okb = false;
    const double da = ta.toDouble(&oka), db = tb.toDouble(&okb);
    if (oka && okb) return da == db;
    return ta == tb;
}

}  // namespace

// --- DbTextEdit ---

DbTextEdit::DbTextEdit(QWidget* parent) : QLineEdit(parent) {
    // textEdited below fires only for typing, never for the setText in ShowFieldValue, so showing
    // a value is not taken for a change.
    SetPostMode(DbPostMode::OnExit);
    connect(this, &QLineEdit::textEdited, this, [this] {
        UserChanged();
        emit PropertiesChange();
    });
    connect(this, &QLineEdit::returnPressed, this, [this] { PostEditValue(); });
}

void DbTextEdit::ShowFieldValue(const QVariant& value) {
    const QString text = ValueText(value);
    // Setting the same text again would move the caret to the end while the user types.
    if (text != this->text()) setText(text);
}

QVariant DbTextEdit::EditValue() const {
    return text();
}

// The focus comes back and the whole text is selected, so the user can retype it at once.
void DbTextEdit::EditRefused() {
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void DbTextEdit::focusOutEvent(QFocusEvent* event) {
    // After the line edit's own handling, which drops the selection that a refused text gets back.
    QLineEdit::focusOutEvent(event);
    // The keyboard going to another window (a message box, another program) leaves the field where it is: a
    // text it would refuse waits for the user to come back.
    const bool stays = event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    // Keep leaves a text that would be refused in place for the user's return; Report lets the
    // refusal be handled now.
    PostEditValue(stays ? RefusedEdit::Keep : RefusedEdit::Report);
}

void DbTextEdit::keyPressEvent(QKeyEvent* event) {
    // Esc is eaten only when it is bare and DiscardEditValue reports that it dropped something;
    // otherwise it reaches the line edit and can still travel on to the parent window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && DiscardEditValue()) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// --- DbMaskEdit ---

DbMaskEdit::DbMaskEdit(QWidget* parent) : DbTextEdit(parent) {}

void DbMaskEdit::SetEditMask(const QString& regularExpression) {
    mask_ = regularExpression;
    // The validator lets partial input through while typing; IsComplete is the check for a
    // finished text.
    setValidator(new QRegularExpressionValidator(QRegularExpression(regularExpression), this));
}

bool DbMaskEdit::IsComplete() const {
    // An empty mask restricts nothing. Otherwise the anchored pattern must match all the text:
    // with mask \d{3}, "12" is incomplete and "123" complete.
    if (mask_.isEmpty()) return true;
    return QRegularExpression(QRegularExpression::anchoredPattern(mask_)).match(text()).hasMatch();
}

// --- DbComboEdit ---

DbComboEdit::DbComboEdit(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // Typed text is never added to the suggestion list; it only goes to the field.
    setInsertPolicy(QComboBox::NoInsert);
    SetPostMode(DbPostMode::OnExit);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        UserChanged();
        emit PropertiesChange();
    });
    connect(this, &QComboBox::activated, this, [this](int index) {
        // The edit text is set first so that EditValue, which reads currentText, already holds the
        // picked entry when it is posted.
        setEditText(itemText(index));
        // A pick from the list is a finished choice.
        const DbPostMode mode = PostMode();
        UserChanged();
        // In OnExit mode a pick posts at once instead of waiting for the focus to leave.
        if (mode == DbPostMode::OnExit) PostEditValue();
        emit PropertiesChange();
    });
    connect(lineEdit(), &QLineEdit::returnPressed, this, [this] { PostEditValue(); });
}

void DbComboEdit::SetItems(const QStringList& items) {
    const QString text = currentText();
    // Clearing and refilling the list would reset the edit text and emit index changes; signals
    // stay blocked and the text the user had is put back.
    const QSignalBlocker blocker(this);
    clear();
    addItems(items);
    setEditText(text);
}

void DbComboEdit::ShowFieldValue(const QVariant& value) {
    const QString text = ValueText(value);
    if (text != currentText()) {
        const QSignalBlocker blocker(this);
        setEditText(text);
    }
}

QVariant DbComboEdit::EditValue() const {
    return currentText();
}

void DbComboEdit::ReadOnlyChanged(bool readOnly) {
    lineEdit()->setReadOnly(readOnly);
}

void DbComboEdit::focusOutEvent(QFocusEvent* event) {
    // Opening the pop-up list takes the focus from the box, so nothing is posted while the list is
    // visible; a half-made choice would be written otherwise.
    if (!view()->isVisible()) PostEditValue();
    QComboBox::focusOutEvent(event);
}

// --- DbLookupComboBox ---

DbLookupComboBox::DbLookupComboBox(QWidget* parent) : QComboBox(parent), listLink_(std::make_unique<DataLink>()) {
    setEditable(false);
    // A list source becoming active or inactive rebuilds the entries, an inactive list leaving the
    // box empty.
    listLink_->OnActiveChange = [this] { FillItems(); };
    listLink_->OnDataChange = [this](Field* field) {
        // A move of the list's cursor changes nothing shown; new or changed rows do.
        if (!field) FillItems();
    };
    connect(this, &QComboBox::activated, this, &DbLookupComboBox::Activated);
}

bool DbLookupComboBox::event(QEvent* event) {
    // The box sizes to its entries. Qt makes the pop-up list for that at once, so that is asked for when the box
    // is readied for its first show (the size is first taken after that), not for each box of a page not shown.
    if (event->type() == QEvent::Polish && sizeAdjustPolicy() != QComboBox::AdjustToContents)
        setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return QComboBox::event(event);
}

DbLookupComboBox::~DbLookupComboBox() = default;

void DbLookupComboBox::SetListSource(DataSource* listSource) {
    listLink_->SetDataSource(listSource);
    FillItems();
}

DataSource* DbLookupComboBox::ListSource() const {
    return listLink_->GetDataSource();
}

void DbLookupComboBox::SetKeyField(const QString& keyField) {
    keyField_ = keyField;
    FillItems();
}

void DbLookupComboBox::SetListField(const QString& listField) {
    listField_ = listField;
    FillItems();
}

// Reads every row of the list data set by record number, from 1 to RecordCount, pairing the key
// column with the display text. An inactive link, no data set, or a missing key or display field
// gives an empty box.
void DbLookupComboBox::FillItems() {
    QStringList texts;
    QVariantList keys;
    DataSet* list = listLink_->GetDataSet();
    if (listLink_->Active() && list) {
        Field* key = list->FindField(keyField_);
        Field* display = list->FindField(listField_);
        if (key && display) {
            for (int recNo = 1; recNo <= list->RecordCount(); ++recNo) {
                keys << list->RecordValue(recNo, key->Index());
                texts << ValueText(list->RecordValue(recNo, display->Index()));
            }
        }
    }
    // When keys and texts equal what is already shown, nothing is rebuilt, so refreshes that
    // change nothing keep the current entry.
    if (keys == keys_ && count() == texts.size()) {
        bool same = true;
        for (int i = 0; i < texts.size() && same; ++i) same = itemText(i) == texts[i];
        if (same) return;
    }
    {
        // Clearing moves the current index; with signals blocked that cannot read as a pick.
        const QSignalBlocker blocker(this);
        clear();
        addItems(texts);
        keys_ = keys;
    }
    // After a rebuild the field's value is shown again against the new keys.
    RefreshFromField();
}

QString DbLookupComboBox::DisplayText(const QVariant& key) const {
    // The first row with a matching key wins: for keys [1, 3, 3] and key 3, the text of index 1 is
    // returned.
    for (int i = 0; i < keys_.size(); ++i)
        if (SameKey(keys_[i], key)) return itemText(i);
    return {};
}

void DbLookupComboBox::ShowFieldValue(const QVariant& value) {
    const QSignalBlocker blocker(this);
    int found = -1;
    // The first row whose key matches in SameKey's sense is picked; with no match
    // setCurrentIndex(-1) leaves nothing selected, and the placeholder below shows the value.
    for (int i = 0; i < keys_.size() && found < 0; ++i)
        if (SameKey(keys_[i], value)) found = i;
    setCurrentIndex(found);
    // A stored value without a row (a port that is gone) stays visible as it is stored.
    setPlaceholderText(found < 0 ? ValueText(value) : QString());
}

QVariant DbLookupComboBox::EditValue() const {
    const int index = currentIndex();
    // Without a selected row the result is an invalid QVariant.
    return index >= 0 && index < keys_.size() ? keys_[index] : QVariant();
}

void DbLookupComboBox::PickIndex(int index) {
    // Out-of-range indices are ignored. setCurrentIndex does not emit activated, so Activated is
    // called by hand to act as a user pick.
    if (index < 0 || index >= count()) return;
    setCurrentIndex(index);
    Activated(index);
}

void DbLookupComboBox::Activated(int index) {
    if (index < 0 || index >= keys_.size()) return;
    // Picking again the key a bound field already holds does nothing; an unbound box always goes
    // on.
    if (SameKey(keys_[index], FieldValue()) && GetField()) return;
    if (syncListCursor_) {
        DataSet* list = listLink_->GetDataSet();
        // The list's cursor is moved before UserChanged, so the list's current row already matches
        // when the field is written.
        if (list && list->Active()) list->Locate(keyField_, keys_[index]);
    }
    // Nothing is reported when UserChanged refuses the change.
    if (!UserChanged()) return;
    emit PropertiesChange();
}

// --- DbCheckBox ---

DbCheckBox::DbCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    // clicked comes only from the user, not from setChecked in ShowFieldValue.
    connect(this, &QCheckBox::clicked, this, [this] {
        if (UserChanged()) emit PropertiesChange();
    });
}

void DbCheckBox::ShowFieldValue(const QVariant& value) {
    const QSignalBlocker blocker(this);
    // Only a value matching valueChecked_ checks the box. With the default "1", stored 1, 1.0 or
    // "1" check it, while "true", null or any unknown value shows unchecked.
    setChecked(!fieldvalue::IsNull(value) && SameKey(value, valueChecked_));
}

QVariant DbCheckBox::EditValue() const {
    return isChecked() ? valueChecked_ : valueUnchecked_;
}

// --- DbSpinEdit ---

SpinFastButtons::SpinFastButtons(QAbstractSpinBox& spin, std::function<void(int direction)> step)
    : down_(new QToolButton(&spin)), up_(new QToolButton(&spin)) {
    // Both buttons take no focus, so clicking one leaves the caret in the spin's text. They
    // auto-repeat while held and stay hidden until SetVisible. Each connection lives as long as
    // the spin and keeps its own copy of step with its direction.
    for (auto [button, name, text, direction] : {std::tuple{down_, "FastDown", "<<", -1}, {up_, "FastUp", ">>", 1}}) {
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QString::fromLatin1(text));
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        button->hide();
        QObject::connect(button, &QToolButton::clicked, &spin, [step, direction] { step(direction); });
    }
}

void SpinFastButtons::SetVisible(bool visible) {
    visible_ = visible;
    down_->setVisible(visible);
    up_->setVisible(visible);
}

int SpinFastButtons::Width() const {
    // Hidden buttons take no width, so the spin's size hint is then unchanged.
    return visible_ ? down_->sizeHint().width() + up_->sizeHint().width() : 0;
}

void SpinFastButtons::Place(QLineEdit& text) {
    if (!visible_) return;
    QRect room = text.geometry();
    const int downWidth = down_->sizeHint().width();
    const int upWidth = up_->sizeHint().width();
    // The text's rectangle loses both buttons' widths from its right end, never going below zero.
    // For a 100-wide text and two 24-wide buttons the text keeps 52 and the buttons fill the strip
    // after it, down first, then up.
    room.setWidth(std::max(0, room.width() - downWidth - upWidth));
    text.setGeometry(room);
    down_->setGeometry(room.right() + 1, room.top(), downWidth, room.height());
    up_->setGeometry(room.right() + 1 + downWidth, room.top(), upWidth, room.height());
}

DbSpinEdit::DbSpinEdit(QWidget* parent) : LargeStepSpin(parent, 10) {
    // Without keyboard tracking, valueChanged waits for Enter, leaving or a step instead of firing
    // for each typed digit.
    setKeyboardTracking(false);
    SetLimits(0, 0);
    connect(this, &QSpinBox::valueChanged, this, [this] {
        // Changes made while a value is being shown are not reported.
        if (Showing()) return;
        if (UserChanged()) emit PropertiesChange();
    });
}

void DbSpinEdit::SetLimits(int minValue, int maxValue) {
    const QSignalBlocker blocker(this);
    // The pair (0, 0) means no limits and opens the full int range; any other pair is taken as
    // inclusive limits.
    if (minValue == 0 && maxValue == 0)
        setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    else
        setRange(minValue, maxValue);
}

void DbSpinEdit::SetSpinOnly(bool spinOnly) {
    lineEdit()->setReadOnly(spinOnly);
}

void DbSpinEdit::SetSpinButtonsVisible(bool visible) {
    setButtonSymbols(visible ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
}

void DbSpinEdit::ShowFieldValue(const QVariant& value) {
    const QSignalBlocker blocker(this);
    bool ok = false;
    const double number = ValueText(value).toDouble(&ok);
    // Parsed through text and rounded, so "12.6" shows 13. Null or non-numeric values show 0, and
    // values outside the range are clamped by QSpinBox.
    setValue(ok ? static_cast<int>(qRound64(number)) : 0);
}

// --- DbRealSpinEdit ---

DbRealSpinEdit::DbRealSpinEdit(QWidget* parent) : LargeStepSpin(parent, 1.0) {
    setKeyboardTracking(false);
    // Two decimals: a stored 3.14159 shows and is then returned as 3.14.
    setDecimals(2);
    SetLimits(0, 0);
    connect(this, &QDoubleSpinBox::valueChanged, this, [this] {
        if (Showing()) return;
        if (UserChanged()) emit PropertiesChange();
    });
}

void DbRealSpinEdit::SetLimits(double minValue, double maxValue) {
    const QSignalBlocker blocker(this);
    // The pair (0, 0) means no limits, here taken as plus or minus 1e12.
    if (minValue == 0 && maxValue == 0)
        setRange(-1e12, 1e12);
    else
        setRange(minValue, maxValue);
}

void DbRealSpinEdit::SetSpinOnly(bool spinOnly) {
    lineEdit()->setReadOnly(spinOnly);
}

void DbRealSpinEdit::ShowFieldValue(const QVariant& value) {
    const QSignalBlocker blocker(this);
    bool ok = false;
    const double number = ValueText(value).toDouble(&ok);
    // Null or non-numeric values show 0.0.
    setValue(ok ? number : 0.0);
}

// --- DbColorEdit ---

namespace {

struct PaletteEntry {
    const char* name;
    WindowsColor colour;
};

// The sixteen standard colours followed by the extended ones; values are Windows colour values.
constexpr PaletteEntry kExtendedPalette[] = {
    {"Black", 0x000000},       {"Maroon", 0x000080},     {"Green", 0x008000},       {"Olive", 0x008080},
    {"Navy", 0x800000},        {"Purple", 0x800080},     {"Teal", 0x808000},        {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},      {"Red", 0x0000FF},        {"Lime", 0x00FF00},        {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},        {"Fuchsia", 0xFF00FF},    {"Aqua", 0xFFFF00},        {"White", 0xFFFFFF},
    {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xF0CAA6},   {"Cream", 0xF0FBFF},       {"Medium Gray", 0xA4A0A0},
    {"Dark Green", 0x003300},  {"Orange", 0x00A5FF},     {"Dark Orange", 0x008CFF}, {"Gold", 0x00D7FF},
    {"Brown", 0x2A2AA5},       {"Pink", 0xCBC0FF},       {"Light Blue", 0xE6D8AD},  {"Dark Blue", 0x8B0000},
    {"Dark Red", 0x00008B},    {"Light Gray", 0xD3D3D3}, {"Dark Gray", 0x404040},   {"Amber", 0x00BFFF},
};

// Drawn when first shown: a colour box holds forty swatches and shows one.
QIcon Swatch(WindowsColor colour) {
    return DeferredIcon([colour] {
        QPixmap pixmap(16, 12);
        pixmap.fill(ColorFromWindows(colour));
        QPainter painter(&pixmap);
        painter.setPen(Qt::black);
        painter.drawRect(0, 0, 15, 11);
        painter.end();
        return QIcon(pixmap);
    });
}

QString ColourName(WindowsColor colour) {
    for (const PaletteEntry& entry : kExtendedPalette)
        if (entry.colour == colour) return QString::fromLatin1(entry.name);
    // Colours outside the palette are named by their RGB hex text in upper case, such as
    // "#1A2B3C".
    return ColorFromWindows(colour).name(QColor::HexRgb).toUpper();
}

}  // namespace

DbColorEdit::DbColorEdit(QWidget* parent) : QComboBox(parent) {
    for (const PaletteEntry& entry : kExtendedPalette)
        addItem(Swatch(entry.colour), QString::fromLatin1(entry.name), entry.colour);
    addItem(tr("Custom..."));
    connect(this, &QComboBox::activated, this, &DbColorEdit::Activated);
    ShowColor(0);
}

void DbColorEdit::SetDefaultColor(WindowsColor colour) {
    defaultColor_ = colour;
    // A bound editor uses the default only when the field's value does not read as a number.
    if (!GetField()) ShowColor(colour);
}

void DbColorEdit::PickColor(WindowsColor colour) {
    // Re-picking the shown colour is a no-op only when a bound field already holds a value; a null
    // field still gets the colour written.
    if (colour == colour_ && GetField() && !fieldvalue::IsNull(FieldValue())) return;
    ShowColor(colour);
    if (UserChanged()) emit PropertiesChange();
}

void DbColorEdit::ShowFieldValue(const QVariant& value) {
    bool ok = false;
    const int stored = ValueText(value).toInt(&ok);
    // Null or non-integer values show the default colour.
    ShowColor(ok ? stored : defaultColor_);
}

int DbColorEdit::IndexOfColor(WindowsColor colour) {
    const int customIndex = count() - 1;
    for (int i = 0; i < customIndex; ++i)
        if (itemData(i).isValid() && itemData(i).toInt() == colour) return i;
    // A colour outside the palette gets an entry of its own just before "Custom...".
    const int paletteSize = static_cast<int>(std::size(kExtendedPalette));
    while (count() - 1 > paletteSize) removeItem(paletteSize);
    insertItem(count() - 1, Swatch(colour), ColourName(colour), colour);
    return count() - 2;
}

void DbColorEdit::ShowColor(WindowsColor colour) {
    // colour_ is set before the index moves, and signals are blocked, so the change of index is
    // not taken for a pick.
    const QSignalBlocker blocker(this);
    colour_ = colour;
    setCurrentIndex(IndexOfColor(colour));
}

void DbColorEdit::Activated(int index) {
    const QVariant data = itemData(index);
    // The item without data is "Custom...". The dialog starts at the current colour, and a
    // cancelled dialog (an invalid colour) shows the current colour again, moving the box off
    // "Custom...".
    if (!data.isValid()) {
        const QColor chosen = QColorDialog::getColor(ColorFromWindows(colour_), this);
        if (!chosen.isValid()) {
            ShowColor(colour_);
            return;
        }
        PickColor(WindowsFromColor(chosen));
        return;
    }
    PickColor(data.toInt());
}

// --- DbDateEdit ---

DbDateEdit::DbDateEdit(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    // The minimum date marks a blank value: with special value text, QDateEdit shows that text,
    // here a space, whenever the date equals the minimum.
    setMinimumDate(QDate(1752, 9, 14));
    setSpecialValueText(QStringLiteral(" "));
    setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    SetBlank();
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (Showing()) return;
        if (UserChanged()) emit PropertiesChange();
    });
}

void DbDateEdit::SetBlank() {
    setDate(minimumDate());
}

void DbDateEdit::ShowFieldValue(const QVariant& value) {
    const QSignalBlocker blocker(this);
    QDate date;
    if (!fieldvalue::IsNull(value)) {
        // A QDate is used as it is; text is read as an ISO date, then as an ISO date-time whose
        // date part is kept.
        date = value.typeId() == QMetaType::QDate ? value.toDate() : QDate::fromString(ValueText(value), Qt::ISODate);
        if (!date.isValid()) date = QDateTime::fromString(ValueText(value), Qt::ISODate).date();
    }
    // Invalid dates and dates on or before the minimum show blank, since the minimum itself means
    // blank.
    if (date.isValid() && date > minimumDate())
        setDate(date);
    else
        SetBlank();
}

QVariant DbDateEdit::EditValue() const {
    // A blank editor gives a null value; otherwise the date goes out as ISO date text.
    if (IsBlank()) return {};
    return date().toString(Qt::ISODate);
}

void DbDateEdit::keyPressEvent(QKeyEvent* event) {
    // Delete or Backspace empties the date only when the caret is in the first section and the
    // whole text is selected; any other Delete edits a section as usual.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !isReadOnly() &&
        currentSection() == sectionAt(0) && lineEdit()->selectedText() == lineEdit()->text()) {
        SetBlank();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

// --- DbFontNameComboBox ---

DbFontNameComboBox::DbFontNameComboBox(QWidget* parent) : QFontComboBox(parent) {
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this, &DbFontNameComboBox::Picked);
    // editingFinished also fires on leaving without an edit; isModified filters those, and
    // clearing it keeps the same edit from being reported twice.
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (lineEdit()->isModified()) {
            lineEdit()->setModified(false);
            Picked();
        }
    });
}

void DbFontNameComboBox::SetFixedPitchOnly(bool fixedOnly) {
    // The current name is kept across the change of filter, even when the new filter no longer
    // lists it.
    const QString name = currentText();
    const QSignalBlocker blocker(this);
    setFontFilters(fixedOnly ? QFontComboBox::MonospacedFonts : QFontComboBox::AllFonts);
    SetFontName(name);
}

void DbFontNameComboBox::SetFontName(const QString& name) {
    const QSignalBlocker blocker(this);
    // The match ignores case; an unlisted name stays as edit text, so a stored name the system
    // lacks is still shown and returned.
    const int index = findText(name, Qt::MatchFixedString);
    if (index >= 0)
        setCurrentIndex(index);
    else
        setEditText(name);
}

void DbFontNameComboBox::PickFontName(const QString& name) {
    SetFontName(name);
    Picked();
}

void DbFontNameComboBox::Picked() {
    if (Showing()) return;
    if (UserChanged()) emit PropertiesChange();
}

void DbFontNameComboBox::ShowFieldValue(const QVariant& value) {
    SetFontName(ValueText(value));
}

// --- DbCheckList ---

DbCheckList::DbCheckList(QWidget* parent) : QToolButton(parent), menu_(new QMenu(this)) {
    // The menu opens on a click anywhere on the button.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMenu(menu_);
    ShowMask(0);
}

void DbCheckList::SetItems(const QStringList& items) {
    items_ = items;
    menu_->clear();
    for (int i = 0; i < items.size(); ++i) {
        QAction* action = menu_->addAction(items[i]);
        action->setCheckable(true);
        // Each action's handler carries its own index, so bit i follows item i.
        connect(action, &QAction::toggled, this, [this, i](bool checked) { SetItemChecked(i, checked); });
    }
    // The old mask is applied to the new items; bits beyond the item count stay in mask_ but are
    // not shown.
    ShowMask(mask_);
}

void DbCheckList::SetEmptySelectionText(const QString& text) {
    emptyText_ = text;
    ShowMask(mask_);
}

void DbCheckList::SetItemChecked(int index, bool checked) {
    if (index < 0 || index >= items_.size() || Showing()) return;
    // With mask 5 (items 0 and 2), unchecking item 2 gives 1 and checking item 1 gives 7; an
    // unchanged mask ends here without a report.
    const int mask = checked ? (mask_ | (1 << index)) : (mask_ & ~(1 << index));
    if (mask == mask_) return;
    ShowMask(mask);
    if (UserChanged()) emit PropertiesChange();
}

void DbCheckList::ShowFieldValue(const QVariant& value) {
    bool ok = false;
    const int mask = ValueText(value).toInt(&ok);
    // Null or non-integer values show nothing checked.
    ShowMask(ok ? mask : 0);
}

void DbCheckList::ShowMask(int mask) {
    mask_ = mask;
    QStringList checked;
    const QList<QAction*> actions = menu_->actions();
    for (int i = 0; i < items_.size(); ++i) {
        const bool on = (mask & (1 << i)) != 0;
        if (on) checked << items_[i];
        if (i < actions.size()) {
            // The check is set with the action's signals blocked, so toggled does not loop back
            // into SetItemChecked.
            const QSignalBlocker blocker(actions[i]);
            actions[i]->setChecked(on);
        }
    }
    // For items [A, B, C] and mask 5 the button reads "A, C".
    setText(checked.isEmpty() ? emptyText_ : checked.join(QStringLiteral(", ")));
}

}  // namespace kestrelon::platform
