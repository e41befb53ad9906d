// The data-aware editors: text, masked text, combo text, lookup, check box, integer and real spin, colour,
// date, font name and check list. Each binds as DbDataAware.h describes and works unbound as well.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QSpinBox>
#include <QStringList>
#include <QToolButton>
#include <functional>
#include <memory>

#include "platform/widgets/DbDataAware.h"
#include "platform/widgets/SkinElements.h"

class QMenu;

namespace kestrelon::platform {

// Text. Posts on leaving (or Enter) unless set to Immediate, which posts after every keystroke while the
// caret and the selection stay where the user has them.
class DbTextEdit : public QLineEdit, public DbDataAware {
    Q_OBJECT
public:
    explicit DbTextEdit(QWidget* parent = nullptr);

signals:
    // The user changed the text (after it was stored, in Immediate mode).
    void PropertiesChange();

protected:
    void ShowFieldValue(const QVariant& value) override;
    QVariant EditValue() const override;
    void ReadOnlyChanged(bool readOnly) override { setReadOnly(readOnly); }
    void EditRefused() override;
    void focusOutEvent(QFocusEvent* event) override;
    // Esc drops the pending text: the stored value shows again.
    void keyPressEvent(QKeyEvent* event) override;
};

// Text limited to a regular expression (the whole text must match; partial input is allowed while typing).
class DbMaskEdit : public DbTextEdit {
    Q_OBJECT
public:
    explicit DbMaskEdit(QWidget* parent = nullptr);
    void SetEditMask(const QString& regularExpression);
    QString EditMask() const { return mask_; }
    // Whether the text matches the whole expression.
    bool IsComplete() const;

private:
    QString mask_;
};

// Text with a drop-down of suggestions; any text may be typed.
class DbComboEdit : public QComboBox, public DbDataAware {
    Q_OBJECT
public:
    explicit DbComboEdit(QWidget* parent = nullptr);
    void SetItems(const QStringList& items);
    void SetDropDownRows(int rows) { setMaxVisibleItems(rows); }

signals:
    void PropertiesChange();

protected:
    void ShowFieldValue(const QVariant& value) override;
    QVariant EditValue() const override;
    void ReadOnlyChanged(bool readOnly) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A fixed list of the rows of a choice list (fields key and display). The field stores the key of the picked
// row (the ID, or the description where the key field says so); a stored value the list lacks shows as text
// and stays as it is. The list follows its source: rows filled again appear at once.
class DbLookupComboBox : public QComboBox, public DbDataAware {
    Q_OBJECT
public:
    explicit DbLookupComboBox(QWidget* parent = nullptr);
    ~DbLookupComboBox() override;

    void SetListSource(DataSource* listSource);
    DataSource* ListSource() const;
    void SetKeyField(const QString& keyField);
    void SetListField(const QString& listField);
    // Moves the list's current row to the picked entry (before the field is written).
    void SetSyncListCursor(bool sync) { syncListCursor_ = sync; }
    // The display text of a key (empty when the list has no such row): for grids and cards.
    QString DisplayText(const QVariant& key) const;
    // Picks an entry as the user would.
    void PickIndex(int index);

signals:
    // The user picked another entry; the field holds it already.
    void PropertiesChange();

protected:
    bool event(QEvent* event) override;
    void ShowFieldValue(const QVariant& value) override;
    QVariant EditValue() const override;
    void ReadOnlyChanged(bool readOnly) override { setEnabled(!readOnly); }

private:
    void FillItems();
    void Activated(int index);

    std::unique_ptr<DataLink> listLink_;
    QString keyField_ = QStringLiteral("ID");
    QString listField_ = QStringLiteral("Description");
    QVariantList keys_;
    bool syncListCursor_ = false;
};

// A check box over a field that stores ValueChecked or ValueUnchecked ("1" and "0" by default).
class DbCheckBox : public QCheckBox, public DbDataAware {
    Q_OBJECT
public:
    explicit DbCheckBox(const QString& caption = {}, QWidget* parent = nullptr);
    void SetValueChecked(const QString& value) { valueChecked_ = value; }
    void SetValueUnchecked(const QString& value) { valueUnchecked_ = value; }

signals:
    void PropertiesChange();

protected:
    void ShowFieldValue(const QVariant& value) override;
    QVariant EditValue() const override;
    void ReadOnlyChanged(bool readOnly) override { setEnabled(!readOnly); }

private:
    QString valueChecked_ = QStringLiteral("1");
    QString valueUnchecked_ = QStringLiteral("0");
};

// Integer spin: inclusive limits (both 0: none), step, a large step for Page Up and Page Down, spin-only
// (no typing) and a number edit without spin buttons.
// The fast buttons of a spin edit: "<<" and ">>" beside its spin buttons, stepping by its large increment.
class SpinFastButtons {
public:
    // step(+1) or step(-1) moves the spin by one large increment.
    SpinFastButtons(QAbstractSpinBox& spin, std::function<void(int direction)> step);
    void SetVisible(bool visible);
    bool Visible() const { return visible_; }
    // Called after the spin laid out its text: the buttons take the end of the text's room.
    void Place(QLineEdit& text);
    int Width() const;

private:
    QToolButton* down_;
    QToolButton* up_;
    bool visible_ = false;
};

// A spin box with a large increment, stepped by PageUp/PageDown and by the fast buttons: what the
// whole-number and the real spin edits share.
template <typename Spin, typename Value>
class LargeStepSpin : public Spin {
public:
    LargeStepSpin(QWidget* parent, Value largeIncrement)
        : Spin(parent),
          largeIncrement_(largeIncrement),
          fastButtons_(*this, [this](int direction) { StepLarge(direction); }) {}
    void SetIncrement(Value step) { this->setSingleStep(step); }
    void SetLargeIncrement(Value step) { largeIncrement_ = step; }
    Value LargeIncrement() const { return largeIncrement_; }
    void SetFastButtonsVisible(bool visible) {
        fastButtons_.SetVisible(visible);
        this->updateGeometry();
        // The text's room is laid out afresh before the buttons take their part of it.
        QResizeEvent relayout(this->size(), this->size());
        resizeEvent(&relayout);
    }
    QSize sizeHint() const override { return Spin::sizeHint() + QSize(fastButtons_.Width(), 0); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
            StepLarge(event->key() == Qt::Key_PageUp ? 1 : -1);
            event->accept();
            return;
        }
        Spin::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        Spin::resizeEvent(event);
        fastButtons_.Place(*this->lineEdit());
    }

private:
    void StepLarge(int direction) {
        if (!this->isReadOnly()) this->setValue(this->value() + direction * largeIncrement_);
    }
    Value largeIncrement_;
    SpinFastButtons fastButtons_;
};

class DbSpinEdit : public LargeStepSpin<QSpinBox, int>, public DbDataAware {
    Q_OBJECT
public:
    explicit DbSpinEdit(QWidget* parent = nullptr);
    void SetLimits(int minValue, int maxValue);
    void SetSpinOnly(bool spinOnly);
    void SetSpinButtonsVisible(bool visible);

signals:
    void PropertiesChange();

protected:
    void ShowFieldValue(const QVariant& value) override;
    QVariant EditValue() const override { return value(); }
    void ReadOnlyChanged(bool readOnly) override { setReadOnly(readOnly); }
};

// Real spin with the same options.
class DbRealSpinEdit : public LargeStepSpin<QDoubleSpinBox, double>, public DbDataAware {
    Q_OBJECT
public:
    explicit DbRealSpinEdit(QWidget* parent = nullptr);
    void SetLimits(double minValue, double maxValue);
    void SetSpinOnly(bool spinOnly);

signals:
    void PropertiesChange();

protected:
    void ShowFieldValue(const QVariant& value) override;
    QVariant EditValue() const override { return value(); }
    void ReadOnlyChanged(bool readOnly) override { setReadOnly(readOnly); }
};

// A colour picked from the extended palette (or any colour through "Custom..."), stored as a Windows colour
// value. A null field shows the default colour.
class DbColorEdit : public QComboBox, public DbDataAware {
    Q_OBJECT
public:
    explicit DbColorEdit(QWidget* parent = nullptr);
    void SetDefaultColor(WindowsColor colour);
    WindowsColor DefaultColor() const { return defaultColor_; }
    WindowsColor ColorValue() const { return colour_; }
    // Chooses a colour as the user would.
    void PickColor(WindowsColor colour);

signals:
    void PropertiesChange();

protected:
    void ShowFieldValue(const QVariant& value) override;
    QVariant EditValue() const override { return colour_; }
    void ReadOnlyChanged(bool readOnly) override { setEnabled(!readOnly); }

private:
    void ShowColor(WindowsColor colour);
    int IndexOfColor(WindowsColor colour);
    void Activated(int index);

    WindowsColor defaultColor_ = 0;
    WindowsColor colour_ = 0;
};

// A date with a calendar drop-down; an empty field shows blank, and Delete empties it.
class DbDateEdit : public QDateEdit, public DbDataAware {
    Q_OBJECT
public:
    explicit DbDateEdit(QWidget* parent = nullptr);
    bool IsBlank() const { return date() == minimumDate(); }
    void SetBlank();

signals:
    void PropertiesChange();

protected:
    void ShowFieldValue(const QVariant& value) override;
    QVariant EditValue() const override;
    void ReadOnlyChanged(bool readOnly) override { setReadOnly(readOnly); }
    void keyPressEvent(QKeyEvent* event) override;
};

// Font names of the system, optionally fixed-pitch only. A stored name the system lacks is kept and shown.
class DbFontNameComboBox : public QFontComboBox, public DbDataAware {
    Q_OBJECT
public:
    explicit DbFontNameComboBox(QWidget* parent = nullptr);
    void SetFixedPitchOnly(bool fixedOnly);
    QString FontName() const { return currentText(); }
    // Shows the name (selecting it when listed) without reporting a change.
    void SetFontName(const QString& name);
    // Picks a name as the user would.
    void PickFontName(const QString& name);

signals:
    void PropertiesChange();

protected:
    void ShowFieldValue(const QVariant& value) override;
    QVariant EditValue() const override { return currentText(); }
    void ReadOnlyChanged(bool readOnly) override { setEnabled(!readOnly); }

private:
    void Picked();
};

// A list of checkable items in a drop-down; the field stores the checked items as a bit mask (item i is bit i).
// With nothing checked, or no items at all, it shows the empty text.
class DbCheckList : public QToolButton, public DbDataAware {
    Q_OBJECT
public:
    explicit DbCheckList(QWidget* parent = nullptr);
    void SetItems(const QStringList& items);
    void SetEmptySelectionText(const QString& text);
    int CheckedMask() const { return mask_; }
    void SetItemChecked(int index, bool checked);

signals:
    void PropertiesChange();

protected:
    void ShowFieldValue(const QVariant& value) override;
    QVariant EditValue() const override { return mask_; }
    void ReadOnlyChanged(bool readOnly) override { setEnabled(!readOnly); }

private:
    void ShowMask(int mask);

    QMenu* menu_;
    QStringList items_;
    QString emptyText_;
    int mask_ = 0;
};

}  // namespace kestrelon::platform
