// The weighing screen's form, its actions and its link to the scale module.
#include "ui/FvFrameLayoutMain.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/core/TextFormat.h"
#include "schema/SchemaNames.h"
#include "services/LayoutControlHelpers.h"
#include "ui/FvFrameLayoutMainTicket.h"

namespace kestrelon {

using platform::Format;
using platform::LayoutAlign;
using platform::LayoutDirection;
using platform::LayoutGroup;
using platform::LayoutItem;
using platform::PropertyBoolText;

namespace {

// The axle list's row height until the list's font sets it.
constexpr int kAxleLineHeight = 29;
// The ticket margins a first run starts with.
constexpr int kTicketMarginDefault = 400;
// Every read-out gauge is this tall.
constexpr int kGaugeHeight = 60;

// An axle line centred in its row on one line, and every row of the list's item height.
class AxleLineDelegate : public QStyledItemDelegate {
public:
    // Parented to the list, so the list deletes it. It keeps the list to draw with the list's
    // style and font.
    explicit AxleLineDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The style draws the row's background, selection and focus with the text emptied; the
        // text is then drawn by hand, centred over the whole row rather than placed at the left as
        // the default painting would.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        QStyle* style = list_->style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, list_);
        // save and restore keep this row's font and pen from leaking into the next row's painting.
        painter->save();
        painter->setFont(list_->font());
        const bool selected = option.state & QStyle::State_Selected;
        // A selected row takes the palette's highlighted-text colour so the text stays readable on
        // the highlight.
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // TextSingleLine makes a line break in the text draw as a space instead of a second line.
        painter->drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    // The width comes from the default hint and the height is always the stored item height; with
    // uniform item sizes the list may ask for the first row only.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(ItemHeight());
        return size;
    }

    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height) { itemHeight_ = height; }

private:
    QListWidget* list_;
    int itemHeight_ = kAxleLineHeight;
};

// Valid only for cxListBoxAxleWeights, whose delegate BuildForm sets to an AxleLineDelegate;
// static_cast does no check.
AxleLineDelegate* Delegate(QListWidget* list) {
    return static_cast<AxleLineDelegate*>(list->itemDelegate());
}

// Sets the object name and returns the widget, so creating and naming fit in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A gauge with one seven-segment read-out in the "Classic" style.
platform::GaugeControl* MakeGauge(const char* name, platform::GaugeDigitalScale*& scale) {
    auto* gauge = Named(new platform::GaugeControl, name);
    // The scale goes back through the reference parameter so the caller can keep it as a member.
    // The cast relies on AddScale returning a digital scale when asked for the Digital kind.
    scale = static_cast<platform::GaugeDigitalScale*>(gauge->AddScale(platform::GaugeScaleKind::Digital));
    scale->SetStyleName(QStringLiteral("Classic"));
    scale->SetDisplayMode(static_cast<int>(platform::GaugeDigitalDisplayMode::Segment7));
    return gauge;
}

// The gauge above its caption, centred.
QWidget* WithCaptionBelow(QWidget* gauge, const QString& caption) {
    // A bare container with the gauge on top and a centred label below, because the layout items
    // hide their own captions.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(gauge);
    auto* label = new QLabel(caption);
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);
    return box;
}

// Copies the look, never the reading: the target's value is saved first and set again last, so the
// target keeps showing what it showed.
void CopyDigitalScale(const platform::GaugeDigitalScale& from, platform::GaugeDigitalScale& to) {
    const QString value = to.Value();
    to.SetStyleName(from.StyleName());
    to.SetShowBackground(from.ShowBackground());
    to.SetDigitCount(from.DigitCount());
    to.SetDisplayMode(static_cast<int>(from.DisplayMode()));
    to.SetSegmentColorOn(from.SegmentColorOn());
    to.SetSegmentColorOff(from.SegmentColorOff());
    to.SetValue(value);
}

// The memo texts live in single-line values: backslash and line breaks escaped, so any text reads back.
QString EscapeLines(const QString& text) {
    // Example: the two lines A\B and C become the single line A\\B\nC, where a backslash and an n
    // stand for the break.
    QString escaped;
    for (QChar c : text) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

QString UnescapeLines(const QString& text) {
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash that is the last character has nothing after it to escape, so it is kept as
        // it is.
        if (c != u'\\' || i + 1 == text.size()) {
            plain += c;
            continue;
        }
        const QChar next = text.at(++i);
        if (next == u'n')
            plain += u'\n';
        else if (next == u'r')
            plain += u'\r';
        else
            plain += next;
    }
    return plain;
}

}  // namespace

// Receives the scale module's messages for the screen.
class TFrameLayoutMain::ScreenWindow : public platform::MessageWindow {
public:
    explicit ScreenWindow(TFrameLayoutMain& screen) : screen_(screen) {}

protected:
    // Weight messages refresh the axle weight, and a timeout drops the live weight. Change
    // messages are taken and ignored, and every other message goes to the base window's handling.
    void WndProc(platform::Message& message) override {
        switch (message.Msg) {
            case WM_SCALE_WEIGHT:
                screen_.UpdateAxleWeight();
                break;
            case WM_SCALE_TIMEOUT:
                // A weight shown after the scale fell silent is stale: it must not be recorded.
                screen_.weighing_->ScaleLost();
                break;
            // Swallowed here, so the base handler never receives this message.
            case WM_SCALE_CHANGED:
                break;
            default:
                MessageWindow::WndProc(message);
        }
    }

private:
    TFrameLayoutMain& screen_;
};

// Order matters. The message window exists before anything can post to it, and BuildForm creates
// weighing_, which CreateActions reads. The scale module is created only afterwards, and
// FinishConstruction runs last, with the module in place.
TFrameLayoutMain::TFrameLayoutMain(QWidget* owner) : TFrameLayout(owner, QStringLiteral("FrameLayoutMain")) {
    window_ = std::make_unique<ScreenWindow>(*this);
    BuildForm();
    CreateActions();
    AddUiProperties();
    DMScale = std::make_unique<TDMScale>(nullptr, nullptr, nullptr);
    FinishConstruction();
}

TFrameLayoutMain::~TFrameLayoutMain() {
    // Detached first: the module's disconnect may turn the event loop, and a scale message handled then
    // would reach a screen that is going, through a module that is half destroyed.
    if (DMScale) {
        DMScale->NotifyWindow = 0;
        DMScale->SetGaugeScale(nullptr);
    }
    // Messages already queued for the window are dropped before the module goes.
    window_->DiscardMessages();
    // Runs while the widgets still exist, so BeforeDestruction can copy the memos into the hidden
    // edits and store the properties.
    RunBeforeDestruction();
    // The module is destroyed here, explicitly, rather than at whatever point member destruction
    // order would reach it.
    DMScale.reset();
}

// The handle that ConnectScale gives the module as its window to notify.
platform::WindowHandle TFrameLayoutMain::Handle() const {
    return window_->Handle();
}

void TFrameLayoutMain::BuildForm() {
    platform::LayoutControl& c = *dxLayoutControlFrameLayout;
    LayoutGroup* root = c.Root();
    // Three columns across: gauges and settings on the left, the axle list in the middle, and
    // buttons and texts on the right.
    root->SetDirection(LayoutDirection::Horizontal);

    LayoutGroup* left = c.AddGroup(root, "dxLayoutGroupLeft", {}, LayoutDirection::Vertical);
    left->SetShowBorder(false);
    left->SetShowCaption(false);
    left->SetAlignHorz(LayoutAlign::Start);
    // The scale weight gauge gets its own group so that AfterConstruction and ModeClicked can show
    // it only in the Scale Weight minus Total mode.
    dxLayoutGroupScaleWeight = c.AddGroup(left, "dxLayoutGroupScaleWeight", {}, LayoutDirection::Vertical);
    dxLayoutGroupScaleWeight->SetShowBorder(false);
    dxLayoutGroupScaleWeight->SetShowCaption(false);
    dxGaugeControlScaleWeight = MakeGauge("dxGaugeControlScaleWeight", dxGaugeControlScaleWeightDigitalScale);
    dxGaugeControlTotalWeight = MakeGauge("dxGaugeControlTotalWeight", dxGaugeControlTotalWeightDigitalScale);
    dxGaugeControlAxleWeight = MakeGauge("dxGaugeControlAxleWeight", dxGaugeControlAxleWeightDigitalScale);
    dxGaugeControlAxleCount = MakeGauge("dxGaugeControlAxleCount", dxGaugeControlAxleCountDigitalScale);
    auto gaugeItem = [&](LayoutGroup* group, const char* name, platform::GaugeControl* gauge, const char* caption) {
        LayoutItem* item = c.AddItem(group, QString::fromLatin1(name), {}, WithCaptionBelow(gauge, caption));
        item->SetShowCaption(false);
    };
    gaugeItem(dxLayoutGroupScaleWeight, "dxLayoutItemScaleWeight", dxGaugeControlScaleWeight, "Scale Weight");
    gaugeItem(left, "dxLayoutItemTotalWeight", dxGaugeControlTotalWeight, "Total");
    gaugeItem(left, "dxLayoutItemAxleWeight", dxGaugeControlAxleWeight, "Axle Weight");
    gaugeItem(left, "dxLayoutItemAxleCount", dxGaugeControlAxleCount, "Axle Count");

    dxLayoutGroupPrintSettings1 = c.AddGroup(left, "dxLayoutGroupPrintSettings1", QStringLiteral("Print Settings"));
    dxLayoutGroupPrintSettings1->SetCollapsible(true);
    cxCheckBoxUseDefaultPrinter =
        Named(new QCheckBox(QStringLiteral("Use default printer")), "cxCheckBoxUseDefaultPrinter");
    cxCheckBoxUseDefaultPrinter->setChecked(true);
    c.AddItem(dxLayoutGroupPrintSettings1, "dxLayoutItemUseDefaultPrinter", {}, cxCheckBoxUseDefaultPrinter)
        ->SetShowCaption(false);
    cxCheckBoxClearNote = Named(new QCheckBox(QStringLiteral("Clear Note after Reset")), "cxCheckBoxClearNote");
    c.AddItem(dxLayoutGroupPrintSettings1, "dxLayoutItemClearNote", {}, cxCheckBoxClearNote)->SetShowCaption(false);
    // Each margin box accepts 0 to 100000 and starts at kTicketMarginDefault, 400, until a stored
    // value replaces it.
    auto margin = [&](const char* name) {
        auto* spin = Named(new QSpinBox, name);
        spin->setRange(0, 100000);
        spin->setValue(kTicketMarginDefault);
        return spin;
    };
    cxSpinEditMarginTop = margin("cxSpinEditMarginTop");
    c.AddItem(dxLayoutGroupPrintSettings1, "dxLayoutItemMarginTop", QStringLiteral("Margin top:"), cxSpinEditMarginTop);
    cxSpinEditMarginLeft = margin("cxSpinEditMarginLeft");
    c.AddItem(dxLayoutGroupPrintSettings1, "dxLayoutItemMarginLeft", QStringLiteral("Margin left:"),
              cxSpinEditMarginLeft);
    dxLayoutGroupPrintSettings1->SetExpanded(false);

    dxLayoutGroupScaleSettings1 = c.AddGroup(left, "dxLayoutGroupScaleSettings1", QStringLiteral("Scale Settings"));
    dxLayoutGroupScaleSettings1->SetCollapsible(true);
    dxLayoutRadioButtonItem1 = c.AddRadioButton(dxLayoutGroupScaleSettings1, "dxLayoutRadioButtonItem1",
                                                QStringLiteral("Axle Weight = Scale Weight"));
    dxLayoutRadioButtonItem2 = c.AddRadioButton(dxLayoutGroupScaleSettings1, "dxLayoutRadioButtonItem2",
                                                QStringLiteral("Axle Weight = Scale Weight - Total"));
    // The QButtonGroup keeps the two radios exclusive although each sits in its own layout item.
    auto* modes = new QButtonGroup(this);
    modes->addButton(ModeRadio(dxLayoutRadioButtonItem1));
    modes->addButton(ModeRadio(dxLayoutRadioButtonItem2));
    // Axle Weight = Scale Weight is the starting mode until a stored property checks the other
    // radio.
    ModeRadio(dxLayoutRadioButtonItem1)->setChecked(true);
    // The mode choice is one Tab stop, on the mode chosen (the arrow keys choose the other), also when the mode
    // was restored or chosen without the keyboard: Qt moves the stop only when a radio button takes the focus.
    for (LayoutItem* item : {dxLayoutRadioButtonItem1, dxLayoutRadioButtonItem2}) {
        QRadioButton* radio = ModeRadio(item);
        // Checked gives StrongFocus, a Tab stop; unchecked gives ClickFocus, so the mouse still
        // works but Tab skips it.
        const auto tabStop = [radio] { radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus); };
        tabStop();
        connect(radio, &QRadioButton::toggled, radio, tabStop);
    }
    for (LayoutItem* item : {dxLayoutRadioButtonItem1, dxLayoutRadioButtonItem2})
        connect(ModeRadio(item), &QRadioButton::clicked, this, [this] { ModeClicked(); });
    cxLookupComboBoxScaleName = Named(new platform::DbLookupComboBox, "cxLookupComboBoxScaleName");
    c.AddItem(dxLayoutGroupScaleSettings1, "dxLayoutItemScaleName", QStringLiteral("Scale:"),
              cxLookupComboBoxScaleName);
    dxLayoutGroupScaleSettings1->SetExpanded(false);
    // Expanding one settings group collapses the other, so at most one of them is open at a time.
    for (auto [group, other] : {std::pair{dxLayoutGroupPrintSettings1, dxLayoutGroupScaleSettings1},
                                std::pair{dxLayoutGroupScaleSettings1, dxLayoutGroupPrintSettings1}}) {
        // The group's own expand button; the groups hold no other tool button.
        for (QToolButton* button : group->Frame()->findChildren<QToolButton*>())
            connect(button, &QToolButton::clicked, this, [this, group, other] { GroupExpanded(group, other); });
    }

    LayoutGroup* axles = c.AddGroup(root, "dxLayoutGroupAxleWeights", QStringLiteral("Axle Weights"));
    axles->SetAlignVert(LayoutAlign::Client);
    cxListBoxAxleWeights = Named(new QListWidget, "cxListBoxAxleWeights");
    cxListBoxAxleWeights->setToolTip(QStringLiteral("Axle Weights"));
    // All rows share one height, which the delegate's sizeHint supplies.
    cxListBoxAxleWeights->setUniformItemSizes(true);
    cxListBoxAxleWeights->setItemDelegate(new AxleLineDelegate(cxListBoxAxleWeights));
    // A 27-pixel bold font; AfterConstruction derives both the row height and the list's width
    // from it.
    QFont listFont(QStringLiteral("Courier New"));
    listFont.setPixelSize(27);
    listFont.setBold(true);
    cxListBoxAxleWeights->setFont(listFont);
    dxLayoutItemAxleWeights = c.AddItem(axles, "dxLayoutItemAxleWeights", {}, cxListBoxAxleWeights);
    dxLayoutItemAxleWeights->SetShowCaption(false);
    dxLayoutItemAxleWeights->SetAlignVert(LayoutAlign::Client);

    LayoutGroup* right = c.AddGroup(root, "dxLayoutGroupRight", {}, LayoutDirection::Vertical);
    right->SetShowBorder(false);
    right->SetShowCaption(false);
    auto button = [&](const char* name, const char* item) {
        auto* b = Named(new QPushButton, name);
        c.AddItem(right, QString::fromLatin1(item), {}, b)->SetShowCaption(false);
        return b;
    };
    cxButtonAxle = button("cxButtonAxle", "dxLayoutItemButtonAxle");
    cxButtonPrint = button("cxButtonPrint", "dxLayoutItemButtonPrint");
    cxButtonPrintAndReset = button("cxButtonPrintAndReset", "dxLayoutItemButtonPrintAndReset");
    cxButtonReset = button("cxButtonReset", "dxLayoutItemButtonReset");
    cxMRUEditOperator = Named(new platform::MRUComboEdit, "cxMRUEditOperator");
    dxLayoutItemOperator =
        c.AddItem(right, "dxLayoutItemOperator", QStringLiteral("Inspector/Officer:"), cxMRUEditOperator);
    dxLayoutItemOperator->SetCaptionPosition(platform::LayoutCaptionPosition::Top);
    cxMRUEditEnforcementEntity = Named(new platform::MRUComboEdit, "cxMRUEditEnforcementEntity");
    c.AddItem(right, "dxLayoutItemEnforcementEntity", QStringLiteral("Enforcement Entity:"), cxMRUEditEnforcementEntity)
        ->SetCaptionPosition(platform::LayoutCaptionPosition::Top);
    cxMemoLocation = Named(new QPlainTextEdit, "cxMemoLocation");
    cxMemoLocation->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cxMemoLocation->setLineWrapMode(QPlainTextEdit::NoWrap);
    dxLayoutItemLocation = c.AddItem(right, "dxLayoutItemLocation", QStringLiteral("Location:"), cxMemoLocation);
    dxLayoutItemLocation->SetCaptionPosition(platform::LayoutCaptionPosition::Top);
    cxMemoNote = Named(new QPlainTextEdit, "cxMemoNote");
    // The memos take no tabs: Tab and Shift+Tab move on, as in every other control of the screen.
    for (QPlainTextEdit* memo : {cxMemoLocation, cxMemoNote}) memo->setTabChangesFocus(true);
    dxLayoutItemNote = c.AddItem(right, "dxLayoutItemNote", QStringLiteral("Note:"), cxMemoNote);
    dxLayoutItemNote->SetCaptionPosition(platform::LayoutCaptionPosition::Top);
    dxLayoutItemNote->SetAlignVert(LayoutAlign::Client);

    // Hidden single-line edits carry the memo texts through the property store: BeforeDestruction
    // copies the memos into them and AfterConstruction copies them back. Label1 only lends its
    // font for measuring.
    cxTextEditLocation = Named(new QLineEdit, "cxTextEditLocation");
    cxTextEditNote = Named(new QLineEdit, "cxTextEditNote");
    Label1 = Named(new QLabel(QStringLiteral("Used to calculate character width")), "Label1");
    c.BeginUpdate();
    for (auto [name, widget] : {std::pair<const char*, QWidget*>{"dxLayoutItemTextEditLocation", cxTextEditLocation},
                                {"dxLayoutItemTextEditNote", cxTextEditNote},
                                {"dxLayoutItemLabel1", Label1}})
        c.HideElement(c.AddItem(right, QString::fromLatin1(name), {}, widget));
    c.EndUpdate();

    // The edit's button removes the shown entry from that edit's list.
    connect(cxMRUEditOperator, &platform::MRUComboEdit::ButtonClick, this,
            [this] { RemoveMRUEntry(*cxMRUEditOperator, cxEditRepository1MRUOperator); });
    connect(cxMRUEditEnforcementEntity, &platform::MRUComboEdit::ButtonClick, this,
            [this] { RemoveMRUEntry(*cxMRUEditEnforcementEntity, cxEditRepository1MRUEnforcementEntity); });

    // Holds references to the three read-out scales and the list, so it is created only after all
    // of them.
    weighing_ =
        std::make_unique<AxleWeighing>(*dxGaugeControlTotalWeightDigitalScale, *dxGaugeControlAxleWeightDigitalScale,
                                       *dxGaugeControlAxleCountDigitalScale, *cxListBoxAxleWeights);
    // The weighing decides when the scale settings may be changed; the frame only enables or
    // disables the group.
    weighing_->OnScaleSettingsEnabled = [this](bool enabled) {
        dxLayoutGroupScaleSettings1->Frame()->setEnabled(enabled);
    };
    // Reset now, so the gauges and the list start empty before CreateActions reads Live.
    weighing_->Reset();
}

QRadioButton* TFrameLayoutMain::ModeRadio(LayoutItem* item) const {
    // Safe only for the two items made by AddRadioButton; static_cast does no check.
    return static_cast<QRadioButton*>(item->Widget());
}

void TFrameLayoutMain::CreateActions() {
    // One row per action: where to store it, its texts, its shortcut, the handler it runs and the
    // button that shows it.
    struct Spec {
        platform::Action** member;
        const char* name;
        const char* caption;
        const char* hint;
        QKeySequence shortcut;
        void (TFrameLayoutMain::*execute)();
        QPushButton* button;
    };
    const Spec specs[] = {
        {&ActionAxle, "ActionAxle", "&Axle", "Axle", QKeySequence(Qt::CTRL | Qt::Key_A),
         &TFrameLayoutMain::ActionAxleExecute, cxButtonAxle},
        {&ActionReset, "ActionReset", "&Reset", "Reset", QKeySequence(Qt::CTRL | Qt::Key_R),
         &TFrameLayoutMain::ActionResetExecute, cxButtonReset},
        {&ActionPrint, "ActionPrint", "&Print", "Print", QKeySequence(Qt::CTRL | Qt::Key_P),
         &TFrameLayoutMain::ActionPrintExecute, cxButtonPrint},
        {&ActionPrintAndReset, "ActionPrintAndReset", "&Print and Reset", "Print and Reset",
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P), &TFrameLayoutMain::ActionPrintAndResetExecute,
         cxButtonPrintAndReset},
    };
    for (const Spec& spec : specs) {
        platform::Action& action = ActionList1.Add(QString::fromLatin1(spec.name));
        action.SetCaption(QString::fromLatin1(spec.caption));
        action.SetHint(QString::fromLatin1(spec.hint));
        action.SetShortcut(spec.shortcut);
        // Captures the member-function pointer by value, because specs is a local array that is
        // gone once the constructor returns.
        action.SetOnExecute([this, execute = spec.execute] { (this->*execute)(); });
        *spec.member = &action;
        // The caption without its accelerator: the keys are the actions' shortcuts.
        spec.button->setText(QString::fromLatin1(spec.caption).remove(u'&'));
        const auto show = [button = spec.button, &action] {
            button->setEnabled(action.Enabled());
            button->setToolTip(action.Hint());
        };
        // Run now and again on each Changed signal, so the button's enabled state and tooltip
        // follow the action.
        show();
        connect(&action, &platform::Action::Changed, spec.button, show);
        connect(spec.button, &QPushButton::clicked, this, [&action] { action.Execute(); });
    }
    // Without a live weight Axle records nothing; its button says so instead of doing nothing unexplained.
    const auto showLive = [this, hint = ActionAxle->Hint()](bool live) {
        ActionAxle->SetEnabled(live);
        ActionAxle->SetHint(live ? hint : kAxleNoLiveWeightHint);
    };
    // Applied once for the current state, then again on each change the weighing reports.
    showLive(weighing_->Live());
    weighing_->OnLiveChanged = showLive;
}

void TFrameLayoutMain::AddUiProperties() {
    platform::PropertyStore& store = cxPropertiesStoreFrameLayout;
    // Each stored value is a getter and setter pair under a component name and property name, held
    // as text.
    auto boolProperty = [&](const QString& component, const QString& property, std::function<bool()> get,
                            std::function<void(bool)> set) {
        store.AddProperty(
            component, property, [get] { return PropertyBoolText(get()); },
            [set](const QString& text) {
                // Text that does not parse as a boolean leaves the control unchanged.
                if (const auto value = platform::ParsePropertyBool(text)) set(*value);
            });
    };
    auto intProperty = [&](const QString& component, const QString& property, std::function<int()> get,
                           std::function<void(int)> set) {
        store.AddProperty(
            component, property, [get] { return QString::number(get()); },
            [set](const QString& text) {
                // Text that does not parse as an integer leaves the value unchanged.
                if (const auto value = platform::ParsePropertyInteger(text)) set(*value);
            });
    };
    auto textProperty = [&](const QString& component, std::function<QString()> get, std::function<void(QString)> set) {
        // Text values use the property name "Text" and are stored as they stand, with no
        // conversion.
        store.AddProperty(component, QStringLiteral("Text"), get, set);
    };
    const QString checked = QStringLiteral("Checked");
    boolProperty(
        "cxCheckBoxUseDefaultPrinter", checked, [this] { return cxCheckBoxUseDefaultPrinter->isChecked(); },
        [this](bool on) { cxCheckBoxUseDefaultPrinter->setChecked(on); });
    intProperty(
        "cxListBoxAxleWeights", "ItemHeight", [this] { return Delegate(cxListBoxAxleWeights)->ItemHeight(); },
        [this](int height) { Delegate(cxListBoxAxleWeights)->SetItemHeight(height); });
    store.AddProperty(
        "cxListBoxAxleWeights", "Style.Font", [this] { return cxListBoxAxleWeights->font().toString(); },
        [this](const QString& text) {
            QFont font;
            // A font string that QFont cannot parse leaves the list's current font.
            if (font.fromString(text)) cxListBoxAxleWeights->setFont(font);
        });
    textProperty(
        "cxMRUEditEnforcementEntity", [this] { return cxMRUEditEnforcementEntity->Text(); },
        [this](const QString& text) { cxMRUEditEnforcementEntity->SetText(text); });
    textProperty(
        "cxMRUEditOperator", [this] { return cxMRUEditOperator->Text(); },
        [this](const QString& text) { cxMRUEditOperator->SetText(text); });
    intProperty(
        "cxSpinEditMarginLeft", "Value", [this] { return cxSpinEditMarginLeft->value(); },
        [this](int value) { cxSpinEditMarginLeft->setValue(value); });
    intProperty(
        "cxSpinEditMarginTop", "Value", [this] { return cxSpinEditMarginTop->value(); },
        [this](int value) { cxSpinEditMarginTop->setValue(value); });
    // Escaped because the memo text copied into this edit can hold line breaks, and a stored value
    // is one line.
    textProperty(
        "cxTextEditLocation", [this] { return EscapeLines(cxTextEditLocation->text()); },
        [this](const QString& text) { cxTextEditLocation->setText(UnescapeLines(text)); });
    textProperty(
        "cxTextEditNote", [this] { return EscapeLines(cxTextEditNote->text()); },
        [this](const QString& text) { cxTextEditNote->setText(UnescapeLines(text)); });
    const QString expanded = QStringLiteral("Expanded");
    boolProperty(
        "dxLayoutGroupPrintSettings1", expanded, [this] { return dxLayoutGroupPrintSettings1->Expanded(); },
        [this](bool on) { dxLayoutGroupPrintSettings1->SetExpanded(on); });
    boolProperty(
        "dxLayoutGroupScaleSettings1", expanded, [this] { return dxLayoutGroupScaleSettings1->Expanded(); },
        [this](bool on) { dxLayoutGroupScaleSettings1->SetExpanded(on); });
    // Only a checked one is applied, so the two values can never leave both unchecked.
    boolProperty(
        "dxLayoutRadioButtonItem1", checked, [this] { return ModeRadio(dxLayoutRadioButtonItem1)->isChecked(); },
        [this](bool on) {
            if (on) ModeRadio(dxLayoutRadioButtonItem1)->setChecked(true);
        });
    boolProperty(
        "dxLayoutRadioButtonItem2", checked, [this] { return ModeRadio(dxLayoutRadioButtonItem2)->isChecked(); },
        [this](bool on) {
            if (on) ModeRadio(dxLayoutRadioButtonItem2)->setChecked(true);
        });
    // The open-file dialog's settings are plain fields, stored and restored as they are.
    const QString dialog = QStringLiteral("dxOpenFileDialogLayout");
    store.AddProperty(
        dialog, "DefaultExt", [this] { return dxOpenFileDialogLayout.DefaultExt; },
        [this](const QString& text) { dxOpenFileDialogLayout.DefaultExt = text; });
    store.AddProperty(
        dialog, "FileName", [this] { return dxOpenFileDialogLayout.FileName; },
        [this](const QString& text) { dxOpenFileDialogLayout.FileName = text; });
    store.AddProperty(
        dialog, "Filter", [this] { return dxOpenFileDialogLayout.Filter; },
        [this](const QString& text) { dxOpenFileDialogLayout.Filter = text; });
    intProperty(
        dialog, "FilterIndex", [this] { return dxOpenFileDialogLayout.FilterIndex; },
        [this](int index) { dxOpenFileDialogLayout.FilterIndex = index; });
    store.AddProperty(
        dialog, "InitialDir", [this] { return dxOpenFileDialogLayout.InitialDir; },
        [this](const QString& text) { dxOpenFileDialogLayout.InitialDir = text; });
    store.AddProperty(
        dialog, "Name", [this] { return dxOpenFileDialogLayout.Name; },
        [this](const QString& text) { dxOpenFileDialogLayout.Name = text; });
}

void TFrameLayoutMain::AfterConstruction() {
    for (platform::GaugeControl* gauge :
         {dxGaugeControlScaleWeight, dxGaugeControlTotalWeight, dxGaugeControlAxleWeight, dxGaugeControlAxleCount}) {
        // Every gauge is fixed at kGaugeHeight, 60 pixels.
        gauge->setFixedHeight(kGaugeHeight);
        gauge->SetTransparent(true);
    }
    // Label1 takes the list's font so it can be measured.
    Label1->setFont(cxListBoxAxleWeights->font());
    // The width of a 'W' of the list's font itself: the fonts that would draw characters it lacks are looked
    // for only once the list draws text.
    QFont measured = Label1->font();
    measured.setStyleStrategy(QFont::NoFontMerging);
    const int cw = QFontMetrics(measured).horizontalAdvance(u'W');
    // The length of one axle line formatted with two empty fields and the module's units, plus 8
    // characters of room. If that line were 12 characters, the list would be 20 'W' widths wide.
    const int n = static_cast<int>(Format(kAxleLinePattern, {"", "", DMScale->ConditionUnits}).size()) + 8;
    // Minimum equal to maximum fixes the list's width.
    cxListBoxAxleWeights->setMinimumWidth(n * cw);
    cxListBoxAxleWeights->setMaximumWidth(n * cw);
    const QFont& font = cxListBoxAxleWeights->font();
    // pixelSize is 27 from BuildForm, but it is -1 when a stored font uses a point size, and then
    // the font's metrics give the height.
    int itemHeight = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    // Plus a tenth with integer division: 27 gives 27 + 2 = 29, the same as kAxleLineHeight.
    itemHeight += itemHeight / 10;
    Delegate(cxListBoxAxleWeights)->SetItemHeight(itemHeight);
    // The frame owns the view and the module gets only a pointer, which the destructor clears
    // before the view goes.
    scaleWeightView_ = std::make_unique<GaugeDigitalScaleView>(*dxGaugeControlScaleWeightDigitalScale);
    DMScale->SetGaugeScale(scaleWeightView_.get());
    // The mode comes from the radios, which stored properties may have set; the weighing and the
    // scale weight group both follow it.
    weighing_->SetMode(Mode());
    dxLayoutGroupScaleWeight->Frame()->setVisible(Mode() == AxleMode::ScaleWeightMinusTotal);
    // A list file that is missing or unreadable reads as an empty list.
    for (auto [edit, item] : {std::pair{cxMRUEditOperator, &cxEditRepository1MRUOperator},
                              std::pair{cxMRUEditEnforcementEntity, &cxEditRepository1MRUEnforcementEntity}}) {
        // Fills the item's LookupItems from its list file, and the edit then offers those entries.
        TDMFolderUtils::LoadMRUItems(*item);
        edit->SetItems(item->LookupItems);
    }
    // The memos take back the texts that the hidden edits brought from the store.
    cxMemoLocation->setPlainText(cxTextEditLocation->text());
    cxMemoNote->setPlainText(cxTextEditNote->text());
}

void TFrameLayoutMain::BeforeDestruction() {
    // The trimmed memo texts go into the hidden edits first, because StoreUiProperties reads them
    // from there.
    cxTextEditLocation->setText(platform::Trim(cxMemoLocation->toPlainText()));
    cxTextEditNote->setText(platform::Trim(cxMemoNote->toPlainText()));
    StoreUiProperties();
}

AxleMode TFrameLayoutMain::Mode() const {
    // Only radio 2 is tested, so any other state counts as ScaleWeight.
    return ModeRadio(dxLayoutRadioButtonItem2)->isChecked() ? AxleMode::ScaleWeightMinusTotal : AxleMode::ScaleWeight;
}

void TFrameLayoutMain::ConnectScale() {
    // The module gets the window to notify before its data sources and port are started.
    DMScale->NotifyWindow = Handle();
    DMScale->EnableDataSources();
    const TScaleLookupEditProperties& picker = DMScale->cxEditRepositoryScaleLookupComboBoxScaleName;
    // Wired only once: once the list source matches, later connects skip this block, so
    // PropertiesChange is never connected twice.
    if (cxLookupComboBoxScaleName->ListSource() != picker.ListSource) {
        cxLookupComboBoxScaleName->SetListSource(picker.ListSource);
        cxLookupComboBoxScaleName->SetKeyField(picker.KeyFieldNames);
        cxLookupComboBoxScaleName->SetListField(picker.ListFieldNames);
        cxLookupComboBoxScaleName->SetSyncListCursor(picker.SyncMode);
        cxLookupComboBoxScaleName->SetDataSource(&DMScale->DataSourceScaleGeneral);
        cxLookupComboBoxScaleName->SetDataField(QString::fromLatin1(schema::scale_general::name));
        connect(cxLookupComboBoxScaleName, &platform::DbLookupComboBox::PropertiesChange, this, [this] {
            // Forwards a change only when the module has set an OnChange handler.
            if (DMScale->cxEditRepositoryScaleLookupComboBoxScaleName.OnChange)
                DMScale->cxEditRepositoryScaleLookupComboBoxScaleName.OnChange();
        });
    }
    DMScale->PortConnect->Execute();
    // Each of the three read-outs copies the scale weight gauge's look and keeps its own value.
    for (platform::GaugeDigitalScale* scale :
         {dxGaugeControlAxleWeightDigitalScale, dxGaugeControlTotalWeightDigitalScale,
          dxGaugeControlAxleCountDigitalScale})
        CopyDigitalScale(*dxGaugeControlScaleWeightDigitalScale, *scale);
}

void TFrameLayoutMain::DisconnectScale() {
    // Cleared before anything else, and queued weights are then dropped, so no message reaches the
    // screen during the disconnect.
    DMScale->NotifyWindow = 0;
    // A weight relayed before the disconnect is no longer the scale's.
    window_->DiscardMessages();
    DMScale->PortDisconnect->Execute();
    // The shown weight stops being live, so Axle cannot record it.
    weighing_->ScaleLost();
}

// Without a module (the screen is being destroyed) there is no weight to show and no units to record with.
void TFrameLayoutMain::UpdateAxleWeight() {
    // UpdateAxleWeight passes on the module's last weight to the weighing.
    if (DMScale == nullptr) return;
    weighing_->UpdateAxleWeight(DMScale->LastWeight());
}

void TFrameLayoutMain::ActionAxleExecute() {
    if (DMScale == nullptr) return;
    // Records an axle with the module's units; it does nothing once the module is gone.
    weighing_->Axle(DMScale->ConditionUnits);
}

void TFrameLayoutMain::ActionResetExecute() {
    weighing_->Reset();
    // The note is cleared only when the Clear Note after Reset box is checked.
    if (cxCheckBoxClearNote->isChecked()) cxMemoNote->clear();
}

void TFrameLayoutMain::AddMRUEntry(platform::MRUComboEdit& edit, MRURepositoryItem& item) {
    // Adds the edit's text without duplicates, saves the list and refreshes the drop-down.
    TDMFolderUtils::AddMRUItem(item, edit.Text(), MRUDuplicates::NotAllowed);
    TDMFolderUtils::SaveMRUItems(item);
    edit.SetItems(item.LookupItems);
}

void TFrameLayoutMain::ActionPrintExecute() {
    // Both lists are updated and saved before printing, so the entries stay even when the print is
    // cancelled or throws.
    AddMRUEntry(*cxMRUEditOperator, cxEditRepository1MRUOperator);
    AddMRUEntry(*cxMRUEditEnforcementEntity, cxEditRepository1MRUEnforcementEntity);
    PrintTicket();
}

void TFrameLayoutMain::ActionPrintAndResetExecute() {
    // A print that fails throws, so the vehicle is not reset; a cancelled print dialog prints nothing and
    // keeps the vehicle as well.
    if (!ActionPrint->Execute()) return;
    // lastPrintDone_ is set only by a PrintTicket that completed, so a cancelled dialog leaves it
    // false and the vehicle stays.
    if (!lastPrintDone_) return;
    ActionReset->Execute();
}

bool TFrameLayoutMain::PrintTicket() {
    // Cleared first, so any return before the end leaves it false.
    lastPrintDone_ = false;
    TicketContent content;
    content.EnforcementEntity = cxMRUEditEnforcementEntity->Text();
    content.LocationCaption = dxLayoutItemLocation->Caption();
    content.Location = cxMemoLocation->toPlainText();
    content.AxleLines = weighing_->AxleLines();
    content.AxleWeights = weighing_->AxleWeights();
    content.Units = DMScale->ConditionUnits;
    content.OperatorCaption = dxLayoutItemOperator->Caption();
    content.Operator = cxMRUEditOperator->Text();
    content.NoteCaption = dxLayoutItemNote->Caption();
    content.Note = cxMemoNote->toPlainText();
    content.Weighed = QDateTime::currentDateTime();
    TicketMemos memos;
    const PrinterChoice choice =
        cxCheckBoxUseDefaultPrinter->isChecked() ? PrinterChoice::UseDefaultPrinter : PrinterChoice::AskForPrinter;
    // Example: a window titled W gives the title "W Ticket".
    const QString title = window()->windowTitle() + QStringLiteral(" Ticket");
    // On false the memos are left as they were and lastPrintDone_ stays false.
    if (!PrintTicketOn(choice, title, content, cxSpinEditMarginLeft->value(), cxSpinEditMarginTop->value(), memos))
        return false;
    // The memos take back the texts that PrintTicketOn returned in memos.
    cxMemoLocation->setPlainText(memos.Location);
    cxMemoNote->setPlainText(memos.Note);
    lastPrintDone_ = true;
    return true;
}

void TFrameLayoutMain::ModeClicked() {
    // The vehicle is reset before the mode changes, so no axle recorded in one mode stays under
    // the other.
    ActionReset->Execute();
    weighing_->SetMode(Mode());
    dxLayoutGroupScaleWeight->Frame()->setVisible(Mode() == AxleMode::ScaleWeightMinusTotal);
}

void TFrameLayoutMain::RemoveMRUEntry(platform::MRUComboEdit& edit, MRURepositoryItem& item) {
    const QString text = edit.Text();
    // The first matching entry is removed, and the edit is cleared even when the text was not in
    // the list. SaveMRUItems is not called here, so the shortened list reaches the file with the
    // next AddMRUEntry.
    const qsizetype index = item.LookupItems.indexOf(text);
    edit.SetText(QString());
    if (index >= 0) {
        item.LookupItems.removeAt(index);
        edit.SetItems(item.LookupItems);
    }
}

void TFrameLayoutMain::GroupExpanded(LayoutGroup* group, LayoutGroup* other) {
    // Runs after the group's own button has toggled it: only an expand closes the other group, and
    // a collapse leaves both closed.
    if (group->Expanded()) other->SetExpanded(false);
}

}  // namespace kestrelon
