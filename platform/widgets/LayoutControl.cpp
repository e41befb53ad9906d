// The layout control's tree, its Qt layout and its arrangement text.
#include "platform/widgets/LayoutControl.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <set>

#include "platform/core/Exception.h"
#include "platform/widgets/LayoutCustomizeForm.h"

// Only LoadFromText writes to this category, to report named items that are not on this screen.
Q_LOGGING_CATEGORY(lcLayout, "kestrelon.platform.layout")

namespace kestrelon::platform {

namespace {

// The arrangement text's header section, the prefix of each element's section name, and the format
// number LoadFromText insists on.
constexpr auto kHeaderSection = "Layout";
constexpr auto kItemPrefix = "Item:";
constexpr int kFormat = 1;

// Spellings written as Kind values; the loader reads Kind only to recognise a custom Group it must
// create.
QString KindText(LayoutElementKind kind) {
    switch (kind) {
        case LayoutElementKind::Group:
            return QStringLiteral("Group");
        case LayoutElementKind::Item:
            return QStringLiteral("Item");
        case LayoutElementKind::Label:
            return QStringLiteral("Label");
        case LayoutElementKind::Separator:
            return QStringLiteral("Separator");
        case LayoutElementKind::Splitter:
            return QStringLiteral("Splitter");
        case LayoutElementKind::RadioButton:
            return QStringLiteral("RadioButton");
    }
    return {};
}

QString DirectionText(LayoutDirection direction) {
    switch (direction) {
        case LayoutDirection::Vertical:
            return QStringLiteral("Vertical");
        case LayoutDirection::Horizontal:
            return QStringLiteral("Horizontal");
        case LayoutDirection::Tabbed:
            return QStringLiteral("Tabbed");
    }
    return {};
}

// The inverse of DirectionText; unknown text gives nullopt, and the loader then keeps the group's
// current direction.
std::optional<LayoutDirection> ParseDirection(const QString& text) {
    for (auto d : {LayoutDirection::Vertical, LayoutDirection::Horizontal, LayoutDirection::Tabbed})
        if (text == DirectionText(d)) return d;
    return std::nullopt;
}

// Values stay on one line and keep their blanks.
QString Escape(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        // The backslash is doubled first so the escapes stay unambiguous: a real line break
        // becomes \n, while a literal backslash followed by n becomes \\n and reads back as those
        // two characters.
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString Unescape(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A lone backslash at the very end is kept; before any character other than n or r the
        // backslash is dropped, so a doubled backslash reads back as one.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        if (next == u'n')
            out += u'\n';
        else if (next == u'r')
            out += u'\r';
        else
            out += next;
    }
    return out;
}

QString BoolText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Only 1 and 0 are accepted; anything else is nullopt, so the loader leaves that property
// unchanged.
std::optional<bool> ParseBool(const QString& text) {
    if (text == u"1") return true;
    if (text == u"0") return false;
    return std::nullopt;
}

using Section = std::map<QString, QString>;

// Sections by name; false for text that is not of that form.
bool ParseIni(const QString& text, std::map<QString, Section>& sections, QString& error) {
    QString current;
    bool inSection = false;
    int lineNumber = 0;
    // Splits on line feeds and chops a trailing carriage return, so text with either line ending
    // parses alike; blank lines and lines starting with ; or # are skipped.
    for (QString line : text.split(u'\n')) {
        ++lineNumber;
        if (line.endsWith(u'\r')) line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#')) continue;
        if (trimmed.startsWith(u'[')) {
            // A header needs at least one character between its brackets, so [] fails; a section
            // seen twice fails the whole parse rather than merging.
            if (!trimmed.endsWith(u']') || trimmed.size() < 3) {
                error = QStringLiteral("line %1 is not a section header").arg(lineNumber);
                return false;
            }
            current = trimmed.mid(1, trimmed.size() - 2);
            if (sections.contains(current)) {
                error = QStringLiteral("section [%1] appears twice").arg(current);
                return false;
            }
            // Creates the section even when no key follows, so a header alone still counts as
            // present.
            sections[current];
            inSection = true;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // No equals sign, an empty key, or a pair before any header fails the parse.
        if (eq <= 0 || !inSection) {
            error = QStringLiteral("line %1 is not a key=value pair of a section").arg(lineNumber);
            return false;
        }
        // Only the key is trimmed; the value keeps its leading and trailing blanks, and a key
        // repeated within a section keeps its last value.
        sections[current][line.left(eq).trimmed()] = Unescape(line.mid(eq + 1));
    }
    return true;
}

// Alignment across the group's direction: in a vertical group AlignHorz chooses left, centre or
// right. Client gives no alignment flag, which lets the box layout stretch the frame over the
// whole cross axis.
Qt::Alignment CrossAlignment(const LayoutElement& element, bool vertical) {
    const LayoutAlign align = vertical ? element.AlignHorz() : element.AlignVert();
    switch (align) {
        case LayoutAlign::Start:
            return vertical ? Qt::AlignLeft : Qt::AlignTop;
        case LayoutAlign::Center:
            return vertical ? Qt::AlignHCenter : Qt::AlignVCenter;
        case LayoutAlign::End:
            return vertical ? Qt::AlignRight : Qt::AlignBottom;
        case LayoutAlign::Client:
            return {};
    }
    return {};
}

// Alignment along the group's direction; Relayout turns Client into a stretch factor and End into
// the place of the spring.
LayoutAlign MainAlign(const LayoutElement& element, bool vertical) {
    return vertical ? element.AlignVert() : element.AlignHorz();
}

// Hidden by a call of hide() or setVisible(false), not only for want of a shown parent.
bool ExplicitlyHidden(const QWidget& widget) {
    return widget.isHidden() && widget.testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// Shows or hides only where that changes something: a widget put into a parent that is not on screen yet is
// already shown with it, and showing it there anyway would lay out its whole subtree (text measured, fonts
// loaded) long before, or without, the screen ever showing.
void SetShown(QWidget& widget, bool shown) {
    // isHidden() equal to shown means the widget is in the opposite state from the one wanted.
    if (widget.isHidden() == shown) widget.setVisible(shown);
}

// Drags resize the element before the handle along the group's direction.
class SplitterHandle : public QFrame {
public:
    // Without mouse tracking, move events arrive only while a button is held, which is all a drag
    // needs.
    explicit SplitterHandle(LayoutElement& owner) : owner_(owner) { setMouseTracking(false); }

    // Six pixels thick along the group's direction and free across it: in a vertical group the
    // handle is a full-width bar of fixed height.
    void SetOrientation(bool vertical) {
        vertical_ = vertical;
        setCursor(vertical ? Qt::SplitVCursor : Qt::SplitHCursor);
        if (vertical) {
            setFixedHeight(6);
            setMinimumWidth(0);
            setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            setFixedWidth(6);
            setMinimumHeight(0);
            setMaximumHeight(QWIDGETSIZE_MAX);
        }
    }

protected:
    // The target is looked up at each press, so the handle follows any reordering; a handle first
    // in its group has no element before it and ignores drags.
    void mousePressEvent(QMouseEvent* event) override {
        target_ = Previous();
        if (!target_ || event->button() != Qt::LeftButton) return;
        start_ = vertical_ ? event->globalPosition().y() : event->globalPosition().x();
        startSize_ = vertical_ ? target_->height() : target_->width();
    }
    // The size is the size at press plus the whole offset since, in global coordinates so the
    // handle's own movement does not feed back. E.g. width 120 at press x 300, now x 340: width
    // 160. Never below 0, and the element keeps that fixed size after the drag.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!target_ || !(event->buttons() & Qt::LeftButton)) return;
        const double now = vertical_ ? event->globalPosition().y() : event->globalPosition().x();
        const int size = std::max(0, startSize_ + static_cast<int>(now - start_));
        if (vertical_)
            target_->setFixedHeight(size);
        else
            target_->setFixedWidth(size);
    }

private:
    // Hidden elements are detached from their group, so the neighbour found is one the group
    // holds.
    QWidget* Previous() const {
        LayoutGroup* parent = owner_.Parent();
        const int index = owner_.Index();
        if (!parent || index <= 0) return nullptr;
        return parent->Children()[static_cast<size_t>(index - 1)]->Frame();
    }

    // The item whose frame this handle is; its parent and index are read at each press.
    LayoutElement& owner_;
    bool vertical_ = true;
    QWidget* target_ = nullptr;
    double start_ = 0;
    int startSize_ = 0;
};

}  // namespace

// --- LayoutElement ---

LayoutElement::LayoutElement(LayoutControl* control, LayoutElementKind kind, const QString& name)
    : QObject(control), control_(control), kind_(kind) {
    // The element is a QObject child of the control, so the control's destruction deletes it; the
    // name is kept as the object name.
    setObjectName(name);
}

LayoutElement::~LayoutElement() = default;

// Position among the parent's children, found by a linear search; -1 for the root and for
// detached, that is hidden, elements.
int LayoutElement::Index() const {
    if (!parent_) return -1;
    const auto& siblings = parent_->children_;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

// A frame parked while its element was hidden comes back shown only if it was not explicitly
// hidden when parked; a frame never parked is left hidden if screen code hid it. Either way,
// visibility set by the screen survives relayouts.
void LayoutElement::ShowFrameInGroup() {
    if (parked_) {
        parked_ = false;
        if (!shownWhenParked_) return;
    } else if (ExplicitlyHidden(*frame_)) {
        return;
    }
    SetShown(*frame_, true);
}

void LayoutElement::SetCaption(const QString& caption) {
    // Equal values return early, so no relayout; otherwise the widgets update and Changed
    // relayouts the whole control, or only marks it dirty inside BeginUpdate.
    if (caption_ == caption) return;
    caption_ = caption;
    CaptionChanged();
    control_->Changed();
}

void LayoutElement::SetShowCaption(bool show) {
    if (showCaption_ == show) return;
    showCaption_ = show;
    CaptionChanged();
    control_->Changed();
}

void LayoutElement::SetAlignHorz(LayoutAlign align) {
    // Unlike the caption setters, the alignment setters call Changed even when the value is the
    // same.
    alignHorz_ = align;
    control_->Changed();
}

void LayoutElement::SetAlignVert(LayoutAlign align) {
    alignVert_ = align;
    control_->Changed();
}

// --- LayoutItem ---

LayoutItem::LayoutItem(LayoutControl* control, LayoutElementKind kind, const QString& name, QWidget* widget)
    : LayoutElement(control, kind, name), widget_(widget) {
    // A splitter's frame is the handle itself, with no box, caption label or widget.
    if (kind == LayoutElementKind::Splitter) {
        frame_ = new SplitterHandle(*this);
        return;
    }
    frame_ = new QFrame;
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, frame_);
    box_->setContentsMargins(0, 0, 0, 0);
    // A separator holds only its line and drops any widget; with no caption label, CaptionChanged
    // leaves it alone.
    if (kind == LayoutElementKind::Separator) {
        auto* line = new QFrame;
        line->setFrameShadow(QFrame::Sunken);
        line->setFrameShape(QFrame::HLine);
        box_->addWidget(line);
        widget_ = nullptr;
        separatorLine_ = line;
        return;
    }
    captionLabel_ = new QLabel;
    box_->addWidget(captionLabel_);
    if (widget_) {
        // Stretch 1 gives the widget the room beyond its caption; as buddy it takes focus from the
        // label's mnemonic.
        box_->addWidget(widget_, 1);
        captionLabel_->setBuddy(widget_);
    }
    if (kind == LayoutElementKind::Label) captionLabel_->setWordWrap(true);
    CaptionChanged();
}

void LayoutItem::SetCaptionPosition(LayoutCaptionPosition position) {
    captionPosition_ = position;
    // Top stacks the caption over the widget; every other position puts it to the left. Splitters
    // have no box, and separators keep theirs as it is.
    if (box_ && kind_ != LayoutElementKind::Separator)
        box_->setDirection(position == LayoutCaptionPosition::Top ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    control_->Changed();
}

void LayoutItem::CaptionChanged() {
    // A radio button shows its caption as its own text and keeps the separate label hidden. A
    // Label item shows its label even when the caption is empty or ShowCaption is off.
    if (kind_ == LayoutElementKind::RadioButton) {
        if (auto* radio = qobject_cast<QRadioButton*>(widget_)) radio->setText(Caption());
        if (captionLabel_) captionLabel_->hide();
        return;
    }
    if (!captionLabel_) return;
    captionLabel_->setText(Caption());
    const bool shown = kind_ == LayoutElementKind::Label || (ShowCaption() && !Caption().isEmpty());
    SetShown(*captionLabel_, shown);
}

void LayoutItem::Relayout() {
    // Only a horizontal parent lays out sideways; a tabbed parent, or none, counts as vertical, so
    // there a separator draws a horizontal line.
    const bool vertical = !parent_ || parent_->Direction() != LayoutDirection::Horizontal;
    if (kind_ == LayoutElementKind::Separator && separatorLine_) {
        separatorLine_->setFrameShape(vertical ? QFrame::HLine : QFrame::VLine);
    } else if (kind_ == LayoutElementKind::Splitter) {
        static_cast<SplitterHandle*>(frame_)->SetOrientation(vertical);
    }
}

// --- LayoutGroup ---

LayoutGroup::LayoutGroup(LayoutControl* control, const QString& name)
    : LayoutElement(control, LayoutElementKind::Group, name) {
    // The frame stacks a header, made of the expand button and a bold caption, over the content
    // widget, whose box direction Relayout sets.
    frame_ = new QFrame;
    auto* outer = new QVBoxLayout(frame_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    header_ = new QWidget;
    auto* headerBox = new QHBoxLayout(header_);
    headerBox->setContentsMargins(0, 0, 0, 0);
    expandButton_ = new QToolButton;
    expandButton_->setAutoRaise(true);
    expandButton_->setFixedSize(16, 16);
    QObject::connect(expandButton_, &QToolButton::clicked, this, [this] { SetExpanded(!expanded_); });
    captionLabel_ = new QLabel;
    QFont bold;
    bold.setBold(true);
    captionLabel_->setFont(bold);
    headerBox->addWidget(expandButton_);
    headerBox->addWidget(captionLabel_, 1);
    outer->addWidget(header_);
    content_ = new QWidget;
    contentBox_ = new QBoxLayout(QBoxLayout::TopToBottom, content_);
    contentBox_->setContentsMargins(0, 0, 0, 0);
    contentBox_->setSpacing(6);
    outer->addWidget(content_, 1);
    SetShowBorder(true);
    UpdateHeader();
}

void LayoutGroup::SetDirection(LayoutDirection direction) {
    if (direction_ == direction) return;
    direction_ = direction;
    control_->Changed();
}

void LayoutGroup::SetShowBorder(bool show) {
    showBorder_ = show;
    // A bordered group gets inner margins of 8, 6, 8 and 8 pixels around header and content; a
    // borderless one gets none. The frame's layout is the QVBoxLayout made in the constructor.
    frame_->setFrameShape(show ? QFrame::StyledPanel : QFrame::NoFrame);
    frame_->setFrameShadow(QFrame::Plain);
    auto* outer = static_cast<QVBoxLayout*>(frame_->layout());
    outer->setContentsMargins(show ? QMargins(8, 6, 8, 8) : QMargins(0, 0, 0, 0));
    control_->Changed();
}

void LayoutGroup::SetCollapsible(bool collapsible) {
    collapsible_ = collapsible;
    UpdateHeader();
    control_->Changed();
}

void LayoutGroup::SetExpanded(bool expanded) {
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    UpdateHeader();
    control_->Changed();
}

// Walks up from the element through its parents and is true for the group itself too; this is how
// MoveElement and the loader refuse to put a group inside itself or one of its descendants.
bool LayoutGroup::Contains(const LayoutElement* element) const {
    for (const LayoutElement* e = element; e; e = e->Parent())
        if (e == this) return true;
    return false;
}

void LayoutGroup::CaptionChanged() {
    UpdateHeader();
}

void LayoutGroup::UpdateHeader() {
    captionLabel_->setText(Caption());
    const bool captionShown = ShowCaption() && !Caption().isEmpty();
    SetShown(*captionLabel_, captionShown);
    SetShown(*expandButton_, collapsible_);
    expandButton_->setArrowType(expanded_ ? Qt::DownArrow : Qt::RightArrow);
    // The header shows while there is a caption or an expand button; content hides only when the
    // group is both collapsible and collapsed, so expanded_ has no effect on a group that cannot
    // collapse.
    SetShown(*header_, captionShown || collapsible_);
    SetShown(*content_, expanded_ || !collapsible_);
}

void LayoutGroup::Relayout() {
    UpdateHeader();
    while (QLayoutItem* old = contentBox_->takeAt(0)) delete old;
    // The box's layout items are deleted, but not the frames, which are added back below; the page
    // in front is remembered before the tabs are emptied.
    QWidget* currentPage = nullptr;
    if (tabs_) {
        currentPage = tabs_->currentWidget();
        while (tabs_->count() > 0) tabs_->removeTab(0);
    }
    if (direction_ == LayoutDirection::Tabbed) {
        // The tab widget is made once per group and kept; outside the tabbed direction it is only
        // hidden.
        if (!tabs_) tabs_ = new QTabWidget(content_);
        contentBox_->addWidget(tabs_);
        SetShown(*tabs_, true);
        for (LayoutElement* child : children_) {
            // The tab widget shows its pages itself.
            child->parked_ = false;
            // The tab shows the caption, or the element's name when the caption is empty.
            tabs_->addTab(child->Frame(), child->Caption().isEmpty() ? child->Name() : child->Caption());
        }
        // The page in front stays in front across changes of the arrangement.
        if (currentPage && tabs_->indexOf(currentPage) >= 0) tabs_->setCurrentWidget(currentPage);
        return;
    }
    if (tabs_) tabs_->hide();
    const bool vertical = direction_ == LayoutDirection::Vertical;
    contentBox_->setDirection(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // A Client child takes all the free space, so no spring is needed. Otherwise one stretch goes
    // before the first End child, pushing it and every later child to the end, or, with no End
    // child, after the last one. E.g. children A Start, B End, C Start in a vertical group: A,
    // stretch, B, C.
    const bool anyClient = std::any_of(children_.begin(), children_.end(), [vertical](LayoutElement* child) {
        return MainAlign(*child, vertical) == LayoutAlign::Client;
    });
    bool stretchAdded = anyClient;
    for (LayoutElement* child : children_) {
        const LayoutAlign main = MainAlign(*child, vertical);
        if (!stretchAdded && main == LayoutAlign::End) {
            contentBox_->addStretch(1);
            stretchAdded = true;
        }
        // Client children get stretch 1, others 0; adding the frame moves it into this group's
        // content, including a frame parked on the control.
        contentBox_->addWidget(child->Frame(), main == LayoutAlign::Client ? 1 : 0, CrossAlignment(*child, vertical));
        child->ShowFrameInGroup();
    }
    if (!stretchAdded) contentBox_->addStretch(1);
}

// --- LayoutControl ---

LayoutControl::LayoutControl(QWidget* parent, const QString& name) : QWidget(parent) {
    // The root group is named after the control with Group_Root appended, has no border or
    // caption, and is not held in elements_; Find checks it apart.
    setObjectName(name);
    rootBox_ = new QVBoxLayout(this);
    rootBox_->setContentsMargins(8, 8, 8, 8);
    root_ = new LayoutGroup(this, name + QStringLiteral("Group_Root"));
    root_->SetShowBorder(false);
    root_->SetShowCaption(false);
    rootBox_->addWidget(root_->Frame());
}

LayoutControl::~LayoutControl() {
    // The customisation form is deleted with the control if it still exists.
    if (customizeForm_) delete customizeForm_.data();
}

void LayoutControl::CheckNewName(const QString& name) const {
    // A name must be non-empty, without leading or trailing blanks, brackets or line breaks, and
    // not used by the root or by any element, hidden ones included; otherwise Exception is thrown
    // before anything is made. A line break would split the section header SaveToText writes.
    if (name.isEmpty() || name.trimmed() != name || name.contains(u'[') || name.contains(u']') ||
        name.contains(u'\n') || name.contains(u'\r'))
        throw Exception(QStringLiteral("\"%1\" is not a valid layout item name.").arg(name));
    if (Find(name)) throw Exception(QStringLiteral("The layout already has an item named \"%1\".").arg(name));
}

void LayoutControl::Register(LayoutElement* element, LayoutGroup* parent, int index) {
    elements_.push_back(element);
    LayoutGroup* group = parent ? parent : root_;
    Attach(element, group, index);
    // Inside BeginUpdate the element is only attached and the control marked dirty; EndUpdate then
    // relayouts everything once.
    if (updateCount_ > 0) {
        dirty_ = true;
        return;
    }
    // A new element changes only the group it joins: building a screen stays linear in its elements.
    group->Relayout();
    if (element->IsGroup())
        static_cast<LayoutGroup*>(element)->Relayout();
    else
        static_cast<LayoutItem*>(element)->Relayout();
    emit ArrangementChanged();
}

LayoutGroup* LayoutControl::AddGroup(LayoutGroup* parent, const QString& name, const QString& caption,
                                     LayoutDirection direction, int index) {
    CheckNewName(name);
    auto* group = new LayoutGroup(this, name);
    // Caption and direction are set on the fields, not through the setters, whose Changed would
    // relayout the control before the group is registered.
    group->caption_ = caption;
    group->direction_ = direction;
    group->UpdateHeader();
    Register(group, parent, index);
    return group;
}

LayoutItem* LayoutControl::AddItem(LayoutGroup* parent, const QString& name, const QString& caption, QWidget* widget,
                                   int index) {
    CheckNewName(name);
    auto* item = new LayoutItem(this, LayoutElementKind::Item, name, widget);
    item->SetCaption(caption);
    Register(item, parent, index);
    return item;
}

LayoutItem* LayoutControl::AddLabel(LayoutGroup* parent, const QString& name, const QString& caption, int index) {
    CheckNewName(name);
    auto* item = new LayoutItem(this, LayoutElementKind::Label, name, nullptr);
    item->SetCaption(caption);
    Register(item, parent, index);
    return item;
}

LayoutItem* LayoutControl::AddSeparator(LayoutGroup* parent, const QString& name, int index) {
    CheckNewName(name);
    auto* item = new LayoutItem(this, LayoutElementKind::Separator, name, nullptr);
    // Separators and splitters start with their caption turned off.
    item->showCaption_ = false;
    Register(item, parent, index);
    return item;
}

LayoutItem* LayoutControl::AddSplitter(LayoutGroup* parent, const QString& name, int index) {
    CheckNewName(name);
    auto* item = new LayoutItem(this, LayoutElementKind::Splitter, name, nullptr);
    item->showCaption_ = false;
    Register(item, parent, index);
    return item;
}

LayoutItem* LayoutControl::AddRadioButton(LayoutGroup* parent, const QString& name, const QString& caption, int index) {
    CheckNewName(name);
    auto* radio = new QRadioButton;
    // The radio button takes the element's name as its object name; its text comes from the
    // caption via CaptionChanged.
    radio->setObjectName(name);
    auto* item = new LayoutItem(this, LayoutElementKind::RadioButton, name, radio);
    item->SetCaption(caption);
    Register(item, parent, index);
    return item;
}

LayoutElement* LayoutControl::Find(const QString& name) const {
    // The root first, then a linear scan of elements_, hidden ones included; the first match wins.
    if (root_ && root_->Name() == name) return root_;
    for (LayoutElement* element : elements_)
        if (element->Name() == name) return element;
    return nullptr;
}

LayoutGroup* LayoutControl::FindGroup(const QString& name) const {
    LayoutElement* element = Find(name);
    return element && element->IsGroup() ? static_cast<LayoutGroup*>(element) : nullptr;
}

std::vector<LayoutElement*> LayoutControl::HiddenItems() const {
    // Hidden elements in the order of elements_, groups among them.
    std::vector<LayoutElement*> hidden;
    for (LayoutElement* element : elements_)
        if (element->hidden_) hidden.push_back(element);
    return hidden;
}

void LayoutControl::Attach(LayoutElement* element, LayoutGroup* group, int index) {
    auto& children = group->children_;
    // A negative or too large index appends. Attaching clears hidden_, which is how a hidden
    // element comes back; the Qt layout is not touched until the next relayout.
    if (index < 0 || index > static_cast<int>(children.size())) index = static_cast<int>(children.size());
    children.insert(children.begin() + index, element);
    element->parent_ = group;
    element->hidden_ = false;
}

void LayoutControl::Detach(LayoutElement* element) {
    // Leaves hidden_ as it is; the frame stays where it is until a relayout moves or parks it.
    if (LayoutGroup* parent = element->parent_) {
        auto& siblings = parent->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), element), siblings.end());
    }
    element->parent_ = nullptr;
}

void LayoutControl::PushUndo() {
    // A screen arranging itself inside an update is no customisation the user could undo.
    if (updateCount_ > 0) return;
    // The snapshot is the whole arrangement text taken before the change, which Undo loads back.
    undo_.push_back(SaveToText());
}

bool LayoutControl::MoveElement(LayoutElement* element, LayoutGroup* group, int index) {
    // Refuses the root, elements or groups of another control, and a group moved into itself or
    // into one of its descendants.
    if (!element || !group || element == root_ || element->control_ != this || group->control_ != this) return false;
    if (element->IsGroup() && static_cast<LayoutGroup*>(element)->Contains(group)) return false;
    const int count = group->Count();
    if (element->parent_ == group) {
        const int from = element->Index();
        // Within the same group the index is clamped to the last place, since after detaching
        // there are count-1 siblings and Attach appends there; e.g. in a group of 4, moving the
        // element at 1 to index 9 gives 3, the last place. A move to its own place returns false
        // without an undo entry.
        int to = (index < 0 || index >= count) ? count - 1 : index;
        if (from == to) return false;
        PushUndo();
        Detach(element);
        Attach(element, group, to);
    } else {
        PushUndo();
        // A hidden element has no parent, so it always comes this way; Attach clamps the index and
        // clears hidden_.
        Detach(element);
        Attach(element, group, index);
    }
    Changed();
    return true;
}

bool LayoutControl::HideElement(LayoutElement* element) {
    // The element leaves its group at once; its frame is parked on the control at the next
    // relayout.
    if (!element || element == root_ || element->hidden_ || element->control_ != this) return false;
    PushUndo();
    Detach(element);
    element->hidden_ = true;
    Changed();
    return true;
}

bool LayoutControl::RestoreElement(LayoutElement* element, LayoutGroup* group, int index) {
    if (!element || !element->hidden_) return false;
    // A null group means the root.
    return MoveElement(element, group ? group : root_, index);
}

LayoutGroup* LayoutControl::AddNewGroup(LayoutGroup* parent) {
    if (parent && parent->control_ != this) return nullptr;
    PushUndo();
    // Named NewGroup1, NewGroup2 and so on, the first one unused. custom_ makes the group
    // deletable while empty and makes SaveToText mark it Custom=1, so LoadFromText can recreate
    // it.
    auto* group = new LayoutGroup(this, UniqueName(QStringLiteral("NewGroup")));
    group->caption_ = QStringLiteral("New Group");
    group->custom_ = true;
    group->UpdateHeader();
    Register(group, parent ? parent : root_, -1);
    return group;
}

bool LayoutControl::RenameElement(LayoutElement* element, const QString& caption) {
    // An undo entry is pushed only when the caption changes; SetCaption does the relayout.
    if (!element || element == root_ || element->caption_ == caption) return false;
    PushUndo();
    element->SetCaption(caption);
    return true;
}

bool LayoutControl::DeleteCustomGroup(LayoutGroup* group) {
    // Only an empty group the user made can go; elements the screen created can only be hidden.
    if (!group || !group->custom_ || group->Count() > 0) return false;
    PushUndo();
    DeleteElement(group);
    Changed();
    return true;
}

void LayoutControl::DeleteElement(LayoutElement* element) {
    Detach(element);
    elements_.erase(std::remove(elements_.begin(), elements_.end(), element), elements_.end());
    // The frame is a widget apart from the element object and is deleted on its own.
    delete element->frame_;
    delete element;
}

QString LayoutControl::UniqueName(const QString& stem) const {
    // Counts up from 1 until Find gives nothing, e.g. NewGroup3 when NewGroup1 and NewGroup2
    // exist.
    for (int n = 1;; ++n) {
        const QString name = stem + QString::number(n);
        if (!Find(name)) return name;
    }
}

bool LayoutControl::Undo() {
    if (undo_.empty()) return false;
    const QString previous = undo_.back();
    undo_.pop_back();
    // Loading does not push an undo entry, so repeated calls walk back through the snapshots.
    LoadFromText(previous);
    return true;
}

void LayoutControl::BeginUpdate() {
    // Calls nest; painting stops at the outermost BeginUpdate.
    if (updateCount_++ == 0) setUpdatesEnabled(false);
}

void LayoutControl::EndUpdate() {
    // Extra EndUpdate calls are ignored; only the outermost one runs the single relayout the whole
    // update owes, if anything marked the control dirty.
    if (updateCount_ == 0) return;
    if (--updateCount_ > 0) return;
    setUpdatesEnabled(true);
    if (dirty_) Changed();
}

void LayoutControl::Changed() {
    // Every change ends here; inside an update it only marks the control dirty.
    if (!root_) return;
    if (updateCount_ > 0) {
        dirty_ = true;
        return;
    }
    dirty_ = false;
    Relayout();
    emit ArrangementChanged();
}

void LayoutControl::Relayout() {
    // Order matters. Frames of hidden elements are parked first, reparented to the control and
    // hidden, so no group lays them out. Visible groups and the root follow, then hidden groups,
    // whose own children are still attached to them; items set their line or handle orientation
    // last.
    std::vector<LayoutGroup*> groups{root_};
    for (LayoutElement* element : elements_)
        if (element->IsGroup()) groups.push_back(static_cast<LayoutGroup*>(element));
    for (LayoutElement* element : elements_) {
        if (element->hidden_) {
            if (!element->parked_) {
                // Whether the frame was shown is recorded only on first parking, before it is
                // hidden, so later relayouts do not overwrite it with the parked state.
                element->parked_ = true;
                element->shownWhenParked_ = !ExplicitlyHidden(*element->frame_);
            }
            element->frame_->hide();
            element->frame_->setParent(this);
            element->frame_->hide();
        }
    }
    for (LayoutGroup* group : groups)
        if (!group->hidden_ || group == root_) group->Relayout();
    for (LayoutGroup* group : groups)
        if (group->hidden_) group->Relayout();
    for (LayoutElement* element : elements_)
        if (!element->IsGroup()) static_cast<LayoutItem*>(element)->Relayout();
}

QString LayoutControl::SaveToText() const {
    // Elements are written sorted by name, so the same arrangement always gives the same text
    // whatever the order of creation. The root appears only as Root in the header; a hidden
    // element gets an empty Parent and Index -1.
    std::vector<const LayoutElement*> sorted(elements_.begin(), elements_.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const LayoutElement* a, const LayoutElement* b) { return a->Name() < b->Name(); });
    QString text;
    text += QStringLiteral("[%1]\nFormat=%2\nRoot=%3\n").arg(kHeaderSection).arg(kFormat).arg(root_->Name());
    for (const LayoutElement* e : sorted) {
        text += QStringLiteral("\n[%1%2]\n").arg(kItemPrefix, e->Name());
        text += QStringLiteral("Kind=%1\n").arg(KindText(e->kind_));
        text += QStringLiteral("Parent=%1\n").arg(e->parent_ ? e->parent_->Name() : QString());
        text += QStringLiteral("Index=%1\n").arg(e->Index());
        text += QStringLiteral("Hidden=%1\n").arg(BoolText(e->hidden_));
        text += QStringLiteral("Caption=%1\n").arg(Escape(e->caption_));
        text += QStringLiteral("ShowCaption=%1\n").arg(BoolText(e->showCaption_));
        if (e->IsGroup()) {
            const auto* g = static_cast<const LayoutGroup*>(e);
            text += QStringLiteral("Direction=%1\n").arg(DirectionText(g->direction_));
            text += QStringLiteral("ShowBorder=%1\n").arg(BoolText(g->showBorder_));
            text += QStringLiteral("Expanded=%1\n").arg(BoolText(g->expanded_));
            if (g->custom_) text += QStringLiteral("Custom=1\n");
        }
    }
    return text;
}

bool LayoutControl::LoadFromText(const QString& text, QString* error) {
    // On failure error gets the reason and nothing changes; on success it is cleared.
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    std::map<QString, Section> sections;
    QString parseError;
    if (!ParseIni(text, sections, parseError)) return fail(parseError);
    auto header = sections.find(QString::fromLatin1(kHeaderSection));
    if (header == sections.end() || header->second[QStringLiteral("Format")] != QString::number(kFormat))
        return fail(QStringLiteral("no [Layout] section of format %1").arg(kFormat));

    // The elements the text names, known ones and custom groups to make; others are skipped.
    std::map<QString, const Section*> named;
    std::vector<QString> toCreate;
    int known = 0;
    // Sections come out of the map sorted by name, so named, and the placing below, run in name
    // order.
    for (const auto& [sectionName, section] : sections) {
        if (!sectionName.startsWith(QString::fromLatin1(kItemPrefix))) continue;
        const QString name = sectionName.mid(qsizetype(std::char_traits<char>::length(kItemPrefix)));
        LayoutElement* element = Find(name);
        // The root's place is fixed; a section naming it is ignored.
        if (element == root_) continue;
        if (element) {
            ++known;
            named[name] = &section;
        } else if (section.count(QStringLiteral("Custom")) && section.at(QStringLiteral("Custom")) == u"1" &&
                   section.count(QStringLiteral("Kind")) && section.at(QStringLiteral("Kind")) == u"Group") {
            // An unknown element is created only as a custom group, and only with a non-empty name
            // without outer blanks.
            bool validName = !name.isEmpty() && name.trimmed() == name;
            if (validName) {
                named[name] = &section;
                toCreate.push_back(name);
            }
        } else {
            qCDebug(lcLayout) << "layout item" << name << "is not on this screen; skipped";
        }
    }
    // Text that names only custom groups, or only items of another screen, is rejected.
    if (known == 0) return fail(QStringLiteral("it names no item of this screen"));

    // All changes below are gathered into one relayout at EndUpdate.
    BeginUpdate();
    // Custom groups the text does not hold go; their children step up into the group's place.
    std::vector<LayoutGroup*> stale;
    for (LayoutElement* element : elements_)
        if (element->custom_ && element->IsGroup() && !named.count(element->Name()))
            stale.push_back(static_cast<LayoutGroup*>(element));
    for (LayoutGroup* group : stale) {
        // Children move up into the stale group's place in their order: a group at index 2 with
        // children X and Y leaves X at 2 and Y at 3. A hidden stale group has no parent, so its
        // children go to the end of the root.
        LayoutGroup* up = group->parent_ ? group->parent_ : root_;
        int at = group->parent_ ? group->Index() : -1;
        const std::vector<LayoutElement*> children = group->children_;
        for (LayoutElement* child : children) {
            Detach(child);
            Attach(child, up, at < 0 ? -1 : at++);
        }
        DeleteElement(group);
    }
    for (const QString& name : toCreate) {
        // New custom groups start at the end of the root, uncaptioned until the properties below;
        // they skip Register, so nothing is laid out yet.
        auto* group = new LayoutGroup(this, name);
        group->custom_ = true;
        elements_.push_back(group);
        Attach(group, root_, -1);
    }

    // Properties.
    for (const auto& [name, section] : named) {
        LayoutElement* e = Find(name);
        auto value = [section](const char* key) -> std::optional<QString> {
            auto it = section->find(QString::fromLatin1(key));
            return it == section->end() ? std::nullopt : std::optional<QString>(it->second);
        };
        // Values that are missing or do not parse leave the property unchanged. Fields are set
        // directly, except ShowBorder, whose setter also restyles the frame; its Changed is only
        // recorded as dirty here.
        if (auto caption = value("Caption")) e->caption_ = *caption;
        if (auto show = value("ShowCaption"); show && ParseBool(*show)) e->showCaption_ = *ParseBool(*show);
        if (e->IsGroup()) {
            auto* g = static_cast<LayoutGroup*>(e);
            if (auto d = value("Direction"); d && ParseDirection(*d)) g->direction_ = *ParseDirection(*d);
            if (auto b = value("ShowBorder"); b && ParseBool(*b)) g->SetShowBorder(*ParseBool(*b));
            if (auto x = value("Expanded"); x && ParseBool(*x)) g->expanded_ = *ParseBool(*x);
            g->UpdateHeader();
        } else {
            static_cast<LayoutItem*>(e)->CaptionChanged();
        }
    }

    // Places: parents in name order (a move that would put a group inside itself is skipped), then each
    // group's order. Elements without a place in the text keep their position.
    std::map<LayoutElement*, int> wanted;
    // Each attached element's index in its parent before any move, so elements the text does not
    // place can keep their old position.
    std::map<LayoutGroup*, std::map<LayoutElement*, int>> before;
    for (LayoutElement* element : elements_)
        if (element->parent_) before[element->parent_][element] = element->Index();
    for (const auto& [name, section] : named) {
        LayoutElement* e = Find(name);
        auto hiddenIt = section->find(QStringLiteral("Hidden"));
        // Hidden=1 detaches the element. Any other value attaches a hidden element again, since
        // Attach clears hidden_.
        if (hiddenIt != section->end() && hiddenIt->second == u"1") {
            Detach(e);
            e->hidden_ = true;
            continue;
        }
        auto parentIt = section->find(QStringLiteral("Parent"));
        LayoutGroup* target = parentIt != section->end() ? FindGroup(parentIt->second) : nullptr;
        // A Parent that is missing, unknown or inside the element itself leaves the element where
        // it is, or puts a hidden one in the root.
        if (target && e->IsGroup() && static_cast<LayoutGroup*>(e)->Contains(target)) target = nullptr;
        if (!target) target = e->parent_ ? e->parent_ : root_;
        if (target != e->parent_) {
            Detach(e);
            Attach(e, target, -1);
        }
        bool ok = false;
        auto indexIt = section->find(QStringLiteral("Index"));
        // A missing, non-numeric or negative index gives no wanted slot, and the element is then
        // ordered like one the text does not place.
        const int index = indexIt != section->end() ? indexIt->second.toInt(&ok) : -1;
        if (ok && index >= 0) wanted[e] = index;
    }
    std::vector<LayoutGroup*> groups{root_};
    for (LayoutElement* element : elements_)
        if (element->IsGroup()) groups.push_back(static_cast<LayoutGroup*>(element));
    for (LayoutGroup* group : groups) {
        // Placed children sort by wanted index, ties by name; the others are inserted at their old
        // index, clamped to the list's end, and those new to the group (INT_MAX) go last. E.g. old
        // order A B C, text places C at 0 and A at 1, B has no index: C, A, then B inserted at 1
        // gives C, B, A.
        std::vector<std::pair<int, LayoutElement*>> placed;
        std::vector<std::pair<int, LayoutElement*>> kept;
        for (LayoutElement* child : group->children_) {
            if (auto it = wanted.find(child); it != wanted.end())
                placed.emplace_back(it->second, child);
            else {
                auto& was = before[group];
                kept.emplace_back(was.count(child) ? was[child] : INT_MAX, child);
            }
        }
        std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second->Name() < b.second->Name();
        });
        std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<LayoutElement*> order;
        for (const auto& p : placed) order.push_back(p.second);
        for (const auto& [at, child] : kept) {
            const size_t position = std::min(static_cast<size_t>(std::max(at, 0)), order.size());
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(position), child);
        }
        group->children_ = order;
    }
    // Set so the closing EndUpdate relayouts even if no setter marked the control; inside a
    // caller's own update the relayout waits for its end.
    dirty_ = true;
    EndUpdate();
    if (error) error->clear();
    return true;
}

LayoutCustomizeForm* LayoutControl::CustomizeForm() const {
    // Null after customisation is turned off.
    return customizeForm_.data();
}

void LayoutControl::SetCustomization(bool on) {
    // Turning on makes and shows a new form; turning off hides it and deletes it through
    // deleteLater, once control is back in the event loop. CustomizationChanged is emitted only on
    // a real change.
    if (customization_ == on) return;
    customization_ = on;
    if (on) {
        auto* form = new LayoutCustomizeForm(*this);
        customizeForm_ = form;
        form->show();
    } else if (customizeForm_) {
        LayoutCustomizeForm* form = customizeForm_;
        customizeForm_ = nullptr;
        form->hide();
        form->deleteLater();
    }
    emit CustomizationChanged();
}

}  // namespace kestrelon::platform
