// The customisation window: drags between the tree and the hidden list become control operations.
#include "platform/widgets/LayoutCustomizeForm.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/widgets/LayoutControl.h"

namespace kestrelon::platform {

namespace {

// Drag payload format; both views accept only drags that carry it, and its data is the element's
// name as UTF-8, so drags from anywhere else are refused.
const QString kMime = QStringLiteral("application/x-kestrelon-layout-element");
// Every row stores its element's name under this role; rows are matched to elements by name
// through Find, never by their text, because captions can repeat or be edited.
constexpr int kNameRole = Qt::UserRole + 1;

// Row label: the caption if there is one, otherwise a kind word for separators and splitters,
// otherwise the name in parentheses; an item named "ItemWeight" with no caption shows
// "(ItemWeight)". The rename handler also compares edited text against this to decide whether a
// rename happened.
QString RowText(const LayoutElement& element) {
    if (!element.Caption().isEmpty()) return element.Caption();
    switch (element.Kind()) {
        case LayoutElementKind::Separator:
            return QStringLiteral("Separator");
        case LayoutElementKind::Splitter:
            return QStringLiteral("Splitter");
        default:
            return QStringLiteral("(%1)").arg(element.Name());
    }
}

// The drag machinery takes the returned object.
QMimeData* ElementMime(const QString& name) {
    auto* mime = new QMimeData;
    mime->setData(kMime, name.toUtf8());
    return mime;
}

// Empty when there is no payload or it lacks kMime; callers treat empty as not a layout drag.
QString MimeName(const QMimeData* mime) {
    return mime && mime->hasFormat(kMime) ? QString::fromUtf8(mime->data(kMime)) : QString();
}

}  // namespace

// The tree accepts drags of elements from itself and from the hidden list and hands them to the form.
class LayoutCustomizeForm::TreeView : public QTreeWidget {
public:
    // Drop events arrive at the viewport, so it must accept drops as well as the view.
    explicit TreeView(LayoutCustomizeForm& form) : form_(form) {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
    }

protected:
    // Only the first dragged row's name travels.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        if (items.isEmpty()) return nullptr;
        return ElementMime(items.first()->data(0, kNameRole).toString());
    }
    QStringList mimeTypes() const override { return {kMime}; }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (!MimeName(event->mimeData()).isEmpty())
            event->acceptProposedAction();
        else
            event->ignore();
    }
    // The base call positions the drop indicator and may reject the spot; accepting afterwards
    // allows a drop on any row, even one without ItemIsDropEnabled, and leaves the decision to
    // DropElement.
    void dragMoveEvent(QDragMoveEvent* event) override {
        QTreeWidget::dragMoveEvent(event);
        if (!MimeName(event->mimeData()).isEmpty()) event->acceptProposedAction();
    }
    // An unknown name, such as one from a stale payload, is refused.
    void dropEvent(QDropEvent* event) override {
        LayoutElement* element = form_.Control().Find(MimeName(event->mimeData()));
        if (!element) {
            event->ignore();
            return;
        }
        // Zones within the target row: the top quarter means Above, the bottom quarter Below, the
        // rest Onto. For a 20-pixel row at top 100, rect.bottom() is 119, so y below 105 is Above,
        // y above 114 is Below, and 105 to 114 is Onto. A drop on empty space has no target and
        // stays Onto, which DropElement treats as the root.
        const QPoint pos = event->position().toPoint();
        QTreeWidgetItem* target = itemAt(pos);
        LayoutDropPosition where = LayoutDropPosition::Onto;
        if (target) {
            const QRect rect = visualItemRect(target);
            if (pos.y() < rect.top() + rect.height() / 4)
                where = LayoutDropPosition::Above;
            else if (pos.y() > rect.bottom() - rect.height() / 4)
                where = LayoutDropPosition::Below;
        }
        // The views are rebuilt after the drag has finished with them.
        event->setDropAction(Qt::IgnoreAction);
        // Reporting IgnoreAction stops the source view from deleting the dragged row itself as it
        // would after a move.
        event->accept();
        // The form is the context object, so the call is skipped if the form has gone. Names
        // rather than pointers are captured, and both element and target row are looked up again
        // when the call runs. A target that was hidden by then has no row, so the drop lands at
        // the end of the root.
        QTimer::singleShot(0, &form_,
                           [form = &form_, name = element->Name(),
                            targetName = target ? target->data(0, kNameRole).toString() : QString(), where] {
                               LayoutElement* dragged = form->Control().Find(name);
                               QTreeWidgetItem* row =
                                   targetName.isEmpty() ? nullptr : form->TreeItemOf(form->Control().Find(targetName));
                               form->DropElement(dragged, row, where);
                           });
    }

private:
    LayoutCustomizeForm& form_;
};

// The hidden items: a drop here hides the element, a drag from here restores it where it lands.
class LayoutCustomizeForm::AvailableList : public QListWidget {
public:
    // The list's dragMoveEvent skips the base class, so it draws no drop indicator and accepts a
    // drop anywhere in the list.
    explicit AvailableList(LayoutCustomizeForm& form) : form_(form) {
        setDragEnabled(true);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
    }

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
        if (items.isEmpty()) return nullptr;
        return ElementMime(items.first()->data(kNameRole).toString());
    }
    QStringList mimeTypes() const override { return {kMime}; }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (!MimeName(event->mimeData()).isEmpty())
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (!MimeName(event->mimeData()).isEmpty()) event->acceptProposedAction();
    }
    // Any drop here hides the element, including a drag from the list itself. The lookup happens
    // in the deferred call, and an element no longer found does nothing.
    void dropEvent(QDropEvent* event) override {
        const QString name = MimeName(event->mimeData());
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        QTimer::singleShot(0, &form_, [form = &form_, name] {
            if (LayoutElement* element = form->Control().Find(name)) form->Control().HideElement(element);
        });
    }

private:
    LayoutCustomizeForm& form_;
};

// A top-level window with no parent, not deleted on close: closing only hides it. The tree takes
// three parts of the width and the list two.
LayoutCustomizeForm::LayoutCustomizeForm(LayoutControl& control) : QWidget(nullptr, Qt::Window), control_(control) {
    setObjectName(QStringLiteral("CustomizeForm"));
    setWindowTitle(QStringLiteral("Customize"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(560, 420);

    auto* outer = new QVBoxLayout(this);
    auto* views = new QHBoxLayout;
    auto* treeColumn = new QVBoxLayout;
    treeColumn->addWidget(new QLabel(QStringLiteral("Layout Tree")));
    tree_ = new TreeView(*this);
    tree_->setObjectName(QStringLiteral("TreeViewItems"));
    tree_->setHeaderHidden(true);
    // Double-click or the edit key opens an inline editor. The edited text reaches the control
    // through the itemChanged handler below.
    tree_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    treeColumn->addWidget(tree_);
    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(new QLabel(QStringLiteral("Available Items")));
    available_ = new AvailableList(*this);
    available_->setObjectName(QStringLiteral("ListViewAvailableItems"));
    listColumn->addWidget(available_);
    views->addLayout(treeColumn, 3);
    views->addLayout(listColumn, 2);
    outer->addLayout(views, 1);

    auto* buttons = new QHBoxLayout;
    // Buttons get object names so they can be found by name. The stretch added after Restore
    // pushes Close to the far side.
    auto makeButton = [&](const QString& name, const QString& caption) {
        auto* button = new QPushButton(caption);
        button->setObjectName(name);
        buttons->addWidget(button);
        return button;
    };
    buttonUndo_ = makeButton(QStringLiteral("ButtonUndo"), QStringLiteral("Undo"));
    buttonNewGroup_ = makeButton(QStringLiteral("ButtonNewGroup"), QStringLiteral("New Group"));
    buttonRename_ = makeButton(QStringLiteral("ButtonRename"), QStringLiteral("Rename"));
    buttonHide_ = makeButton(QStringLiteral("ButtonHide"), QStringLiteral("Hide"));
    buttonRestore_ = makeButton(QStringLiteral("ButtonRestore"), QStringLiteral("Restore"));
    buttons->addStretch(1);
    buttonClose_ = makeButton(QStringLiteral("ButtonClose"), QStringLiteral("Close"));
    outer->addLayout(buttons);

    connect(buttonUndo_, &QPushButton::clicked, this, [this] { control_.Undo(); });
    // Parent for the new group: the selected group itself when it is shown, otherwise the selected
    // element's parent, otherwise null, which AddNewGroup takes as the root. With the root
    // selected, the root is the parent.
    connect(buttonNewGroup_, &QPushButton::clicked, this, [this] {
        LayoutElement* selected = SelectedElement();
        LayoutGroup* parent = selected && selected->IsGroup() && !selected->Hidden()
                                  ? static_cast<LayoutGroup*>(selected)
                                  : (selected && selected->Parent() ? selected->Parent() : nullptr);
        control_.AddNewGroup(parent);
    });
    connect(buttonRename_, &QPushButton::clicked, this, [this] {
        // Only opens the editor; the rename happens when editing commits.
        if (QTreeWidgetItem* row = tree_->currentItem()) tree_->editItem(row, 0);
    });
    connect(buttonHide_, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* row = tree_->currentItem())
            control_.HideElement(control_.Find(row->data(0, kNameRole).toString()));
    });
    connect(buttonRestore_, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem* row = available_->currentItem())
            control_.RestoreElement(control_.Find(row->data(kNameRole).toString()));
    });
    connect(buttonClose_, &QPushButton::clicked, this, &QWidget::close);
    // itemChanged also fires while Refresh builds rows, hence the guard. The RowText comparison
    // ignores changes that leave the label as it was, so editing a caption to its current text
    // adds no undo step.
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int) {
        if (refreshing_) return;
        LayoutElement* element = control_.Find(row->data(0, kNameRole).toString());
        if (element && row->text(0) != RowText(*element)) control_.RenameElement(element, row->text(0));
    });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    connect(available_, &QListWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    // Every arrangement change rebuilds both views, whether it comes from this window, from Undo
    // or from code outside it.
    connect(&control_, &LayoutControl::ArrangementChanged, this, &LayoutCustomizeForm::Refresh);
    Refresh();
}

LayoutCustomizeForm::~LayoutCustomizeForm() = default;

// Depth-first rows in children order. Every row can be dragged and edited, but only group rows
// take Onto drops.
void LayoutCustomizeForm::AddTreeRows(QTreeWidgetItem* parentRow, LayoutGroup& group) {
    for (LayoutElement* child : group.Children()) {
        auto* row = new QTreeWidgetItem(parentRow);
        row->setText(0, RowText(*child));
        row->setData(0, kNameRole, child->Name());
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEditable;
        if (child->IsGroup()) flags |= Qt::ItemIsDropEnabled;
        row->setFlags(flags);
        if (child->IsGroup()) AddTreeRows(row, static_cast<LayoutGroup&>(*child));
    }
}

// Selections are kept by name because clear() destroys the rows. A moved element stays selected.
// One that became hidden loses its tree selection, since TreeItemOf gives no row for hidden
// elements.
void LayoutCustomizeForm::Refresh() {
    refreshing_ = true;
    const QString treeSelection =
        tree_->currentItem() ? tree_->currentItem()->data(0, kNameRole).toString() : QString();
    const QString listSelection =
        available_->currentItem() ? available_->currentItem()->data(kNameRole).toString() : QString();
    tree_->clear();
    // The root row shows "Root" and can be neither dragged nor edited, only dropped onto.
    auto* rootRow = new QTreeWidgetItem(tree_);
    rootRow->setText(0, QStringLiteral("Root"));
    rootRow->setData(0, kNameRole, control_.Root()->Name());
    rootRow->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
    AddTreeRows(rootRow, *control_.Root());
    tree_->expandAll();
    if (QTreeWidgetItem* row = TreeItemOf(control_.Find(treeSelection))) tree_->setCurrentItem(row);
    available_->clear();
    for (LayoutElement* element : control_.HiddenItems()) {
        auto* row = new QListWidgetItem(RowText(*element), available_);
        row->setData(kNameRole, element->Name());
        if (element->Name() == listSelection) available_->setCurrentItem(row);
    }
    // The guard is lifted before UpdateButtons so later edits count as renames.
    refreshing_ = false;
    UpdateButtons();
}

// Linear walk over all rows. Hidden elements have no tree row, so they return null at once.
QTreeWidgetItem* LayoutCustomizeForm::TreeItemOf(const LayoutElement* element) const {
    if (!element || element->Hidden()) return nullptr;
    const QString name = element->Name();
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if ((*it)->data(0, kNameRole).toString() == name) return *it;
    return nullptr;
}

// Resolves a drop into a MoveElement call. A null target means the root, and a drop onto itself is
// refused. Onto the root, or Onto a group, appends to that group. Otherwise the element is
// inserted before or after the target in the target's parent, so a drop on the middle of a plain
// item inserts before it.
bool LayoutCustomizeForm::DropElement(LayoutElement* element, QTreeWidgetItem* target, LayoutDropPosition position) {
    if (!element) return false;
    LayoutElement* onto = target ? control_.Find(target->data(0, kNameRole).toString()) : control_.Root();
    if (!onto || onto == element) return false;
    if (onto == control_.Root() || (onto->IsGroup() && position == LayoutDropPosition::Onto))
        return control_.MoveElement(element, static_cast<LayoutGroup*>(onto), -1);
    LayoutGroup* group = onto->Parent();
    if (!group) return false;
    int index = onto->Index() + (position == LayoutDropPosition::Below ? 1 : 0);
    // Moving down within the same group: the element's own place closes up first.
    if (element->Parent() == group && element->Index() < index) --index;
    return control_.MoveElement(element, group, index);
}

// Only the tree's current row counts; the list's selection is read separately by Restore.
LayoutElement* LayoutCustomizeForm::SelectedElement() const {
    QTreeWidgetItem* row = tree_->currentItem();
    return row ? control_.Find(row->data(0, kNameRole).toString()) : nullptr;
}

// Runs at the end of every Refresh, so Undo follows the control's undo count. The root can be
// neither renamed nor hidden, and New Group stays enabled.
void LayoutCustomizeForm::UpdateButtons() {
    LayoutElement* selected = SelectedElement();
    const bool isRoot = selected == control_.Root();
    buttonUndo_->setEnabled(control_.UndoCount() > 0);
    buttonRename_->setEnabled(selected && !isRoot);
    buttonHide_->setEnabled(selected && !isRoot);
    buttonRestore_->setEnabled(available_->currentItem() != nullptr);
}

// Both the title-bar close and the Close button come through here, so either one ends
// customisation mode on the control.
void LayoutCustomizeForm::closeEvent(QCloseEvent* event) {
    event->accept();
    control_.SetCustomization(false);
}

}  // namespace kestrelon::platform
