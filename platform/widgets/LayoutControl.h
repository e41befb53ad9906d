// The layout control: a tree of groups and items, each item holding a real widget, that the user may
// rearrange in a customisation window and that saves its arrangement as INI text.
//
// Building a screen:
//   auto* layout = new LayoutControl(parent);                 // the root group is layout->Root()
//   LayoutGroup* g = layout->AddGroup(layout->Root(), "GroupWeight", "Weight", LayoutDirection::Horizontal);
//   layout->AddItem(g, "ItemWeight", "Weight:", new QLineEdit);
//   layout->AddSeparator(layout->Root(), "SeparatorBottom");
// Every element needs a name unique in the control (it keys the saved arrangement); Find(name) returns it.
// Items and groups belong to the control; their widgets are reparented into it and deleted with it.
//
// Arrangement text (SaveToText / LoadFromText): one "[Layout]" section, then one section per element in
// the order of element names, each listing its parent and index in that parent, caption, caption and
// border visibility, direction, expansion and whether it is hidden. No sizes are stored, so the text
// depends only on the arrangement: equal arrangements give equal text. Loading is tolerant: unknown names
// are skipped, elements the text does not name keep their place, and text that names no element of the
// control (or is no arrangement at all) changes nothing and reports failure.
//
// Customisation (SetCustomization(true)) opens a window listing the tree and the hidden items: drag items
// between groups, hide and restore them, add a "New Group", rename captions, undo. Every such change is
// an undo step (UndoCount, Undo, ClearUndoHistory); CustomizationChanged fires when the mode starts or ends.
// Changes between BeginUpdate and EndUpdate are laid out once at the last EndUpdate and save no undo step.
// A frame that the screen hides itself (Frame()->setVisible(false)) stays hidden through every relayout,
// expand, collapse, move and font change until the screen shows it again.
// The control takes its parent's font, so a frame zooms it by changing its own font.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace kestrelon::platform {

class LayoutControl;
class LayoutCustomizeForm;
class LayoutGroup;

enum class LayoutDirection { Vertical, Horizontal, Tabbed };
enum class LayoutElementKind { Group, Item, Label, Separator, Splitter, RadioButton };
// Along a group's direction Start/End pack the element to that side, Client shares the free space;
// across it Start/Center/End align and Client fills.
enum class LayoutAlign { Start, Center, End, Client };
enum class LayoutCaptionPosition { Left, Top };

// One node of the tree: a group or an item. Its Frame() is the widget the control lays out for it.
class LayoutElement : public QObject {
    Q_OBJECT

public:
    ~LayoutElement() override;

    LayoutElementKind Kind() const { return kind_; }
    bool IsGroup() const { return kind_ == LayoutElementKind::Group; }
    QString Name() const { return objectName(); }
    LayoutControl* Control() const { return control_; }
    // Null for the root group and for hidden elements.
    LayoutGroup* Parent() const { return parent_; }
    // Position among the parent's children; -1 without a parent.
    int Index() const;

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    bool ShowCaption() const { return showCaption_; }
    void SetShowCaption(bool show);

    LayoutAlign AlignHorz() const { return alignHorz_; }
    void SetAlignHorz(LayoutAlign align);
    LayoutAlign AlignVert() const { return alignVert_; }
    void SetAlignVert(LayoutAlign align);

    // In the control's list of hidden items rather than in the tree.
    bool Hidden() const { return hidden_; }
    // Created in a customisation window (a "New Group"), so a saved arrangement creates it again.
    bool Custom() const { return custom_; }

    QWidget* Frame() const { return frame_; }

protected:
    LayoutElement(LayoutControl* control, LayoutElementKind kind, const QString& name);
    virtual void CaptionChanged() {}
    // Shows the frame in its group, unless the screen hid it itself (a frame the control hid while the
    // element was in the hidden list comes back as it was before).
    void ShowFrameInGroup();

    friend class LayoutControl;
    friend class LayoutGroup;

    LayoutControl* control_;
    LayoutElementKind kind_;
    LayoutGroup* parent_ = nullptr;
    QString caption_;
    bool showCaption_ = true;
    LayoutAlign alignHorz_ = LayoutAlign::Client;
    LayoutAlign alignVert_ = LayoutAlign::Start;
    bool hidden_ = false;
    bool custom_ = false;
    // The control has hidden the frame because the element is in the hidden list; whether the frame was
    // shown (not hidden by the screen) when that happened.
    bool parked_ = false;
    bool shownWhenParked_ = true;
    QFrame* frame_ = nullptr;
};

// An element that shows a widget (or, for labels, separators and splitters, only itself).
class LayoutItem : public LayoutElement {
    Q_OBJECT

public:
    // The widget the item holds: the one given to AddItem, the radio button of AddRadioButton; null otherwise.
    QWidget* Widget() const { return widget_; }
    QLabel* CaptionLabel() const { return captionLabel_; }
    LayoutCaptionPosition CaptionPosition() const { return captionPosition_; }
    void SetCaptionPosition(LayoutCaptionPosition position);

private:
    friend class LayoutControl;
    LayoutItem(LayoutControl* control, LayoutElementKind kind, const QString& name, QWidget* widget);
    void CaptionChanged() override;
    void Relayout();

    QWidget* widget_ = nullptr;
    QLabel* captionLabel_ = nullptr;
    QFrame* separatorLine_ = nullptr;
    QBoxLayout* box_ = nullptr;
    LayoutCaptionPosition captionPosition_ = LayoutCaptionPosition::Left;
};

// A group: children laid out in a direction, optionally with a border, a caption and an expand button.
class LayoutGroup : public LayoutElement {
    Q_OBJECT

public:
    const std::vector<LayoutElement*>& Children() const { return children_; }
    int Count() const { return static_cast<int>(children_.size()); }

    LayoutDirection Direction() const { return direction_; }
    void SetDirection(LayoutDirection direction);
    bool ShowBorder() const { return showBorder_; }
    void SetShowBorder(bool show);
    // A collapsible group shows an expand button beside its caption; collapsed, only the caption shows.
    bool Collapsible() const { return collapsible_; }
    void SetCollapsible(bool collapsible);
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool expanded);

    // Whether element is this group or lies inside it.
    bool Contains(const LayoutElement* element) const;

private:
    friend class LayoutControl;
    friend class LayoutElement;
    LayoutGroup(LayoutControl* control, const QString& name);
    void CaptionChanged() override;
    void Relayout();
    void UpdateHeader();

    std::vector<LayoutElement*> children_;
    LayoutDirection direction_ = LayoutDirection::Vertical;
    bool showBorder_ = true;
    bool collapsible_ = false;
    bool expanded_ = true;

    QWidget* header_ = nullptr;
    QToolButton* expandButton_ = nullptr;
    QLabel* captionLabel_ = nullptr;
    QWidget* content_ = nullptr;
    QBoxLayout* contentBox_ = nullptr;
    QTabWidget* tabs_ = nullptr;
};

class LayoutControl : public QWidget {
    Q_OBJECT

public:
    explicit LayoutControl(QWidget* parent = nullptr, const QString& name = QStringLiteral("LayoutControl"));
    ~LayoutControl() override;

    // The group every element hangs from; named "<control name>Group_Root", no border, no caption.
    LayoutGroup* Root() const { return root_; }

    // --- Building (not undo steps). An index of -1 (or past the end) appends. ---
    // Throws platform::Exception for a name that is empty or already used.
    LayoutGroup* AddGroup(LayoutGroup* parent, const QString& name, const QString& caption = {},
                          LayoutDirection direction = LayoutDirection::Vertical, int index = -1);
    // The control takes the widget (it may be null: an item with a caption only).
    LayoutItem* AddItem(LayoutGroup* parent, const QString& name, const QString& caption, QWidget* widget,
                        int index = -1);
    // A caption shown as text, with no widget.
    LayoutItem* AddLabel(LayoutGroup* parent, const QString& name, const QString& caption, int index = -1);
    // A line across the parent's direction.
    LayoutItem* AddSeparator(LayoutGroup* parent, const QString& name, int index = -1);
    // A handle that resizes the element before it along the parent's direction.
    LayoutItem* AddSplitter(LayoutGroup* parent, const QString& name, int index = -1);
    // An item holding a radio button captioned with the item's caption (the item shows no separate caption).
    LayoutItem* AddRadioButton(LayoutGroup* parent, const QString& name, const QString& caption, int index = -1);

    // By name, exact; null when absent.
    LayoutElement* Find(const QString& name) const;
    LayoutGroup* FindGroup(const QString& name) const;
    // Every element but the root, in creation order (hidden ones included).
    const std::vector<LayoutElement*>& Items() const { return elements_; }
    int ItemCount() const { return static_cast<int>(elements_.size()); }
    std::vector<LayoutElement*> HiddenItems() const;

    // --- Customisation operations: each one that changes something is one undo step. ---
    // Moves an element (a hidden one is restored) into group at index; refused (false) when group lies
    // inside the element, or for the root.
    bool MoveElement(LayoutElement* element, LayoutGroup* group, int index = -1);
    bool HideElement(LayoutElement* element);
    // Back into group at index, or at the end of the root group without one.
    bool RestoreElement(LayoutElement* element, LayoutGroup* group = nullptr, int index = -1);
    // A group captioned "New Group" at the end of parent (root without one), named "NewGroup<n>".
    LayoutGroup* AddNewGroup(LayoutGroup* parent = nullptr);
    bool RenameElement(LayoutElement* element, const QString& caption);
    // Removes a custom group whose children have gone; refused for the built-in groups.
    bool DeleteCustomGroup(LayoutGroup* group);

    int UndoCount() const { return static_cast<int>(undo_.size()); }
    // Returns the arrangement to the state before the last step; false when there is none.
    bool Undo();
    void ClearUndoHistory() { undo_.clear(); }

    void BeginUpdate();
    void EndUpdate();
    bool IsUpdateLocked() const { return updateCount_ > 0; }

    // --- Arrangement ---
    QString SaveToText() const;
    // False (and nothing changed) for text that is no arrangement or names no element of the control;
    // error receives why.
    bool LoadFromText(const QString& text, QString* error = nullptr);

    // --- Customisation mode ---
    bool Customization() const { return customization_; }
    void SetCustomization(bool on);
    // The open customisation window, or null.
    LayoutCustomizeForm* CustomizeForm() const;

signals:
    // After the customisation mode starts or ends.
    void CustomizationChanged();
    // After any change of the arrangement.
    void ArrangementChanged();

private:
    friend class LayoutElement;
    friend class LayoutGroup;
    friend class LayoutItem;
    friend class LayoutCustomizeForm;

    void Register(LayoutElement* element, LayoutGroup* parent, int index);
    void CheckNewName(const QString& name) const;
    void Attach(LayoutElement* element, LayoutGroup* group, int index);
    void Detach(LayoutElement* element);
    void PushUndo();
    void Changed();
    void Relayout();
    void DeleteElement(LayoutElement* element);
    QString UniqueName(const QString& stem) const;

    LayoutGroup* root_ = nullptr;
    QBoxLayout* rootBox_ = nullptr;
    std::vector<LayoutElement*> elements_;
    std::vector<QString> undo_;
    int updateCount_ = 0;
    bool dirty_ = false;
    bool customization_ = false;
    QPointer<LayoutCustomizeForm> customizeForm_;
};

}  // namespace kestrelon::platform
