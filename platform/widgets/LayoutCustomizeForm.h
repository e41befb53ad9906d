// The customisation window of a layout control: the tree of groups and items, the hidden items, and the
// buttons that rearrange them. Closing it ends the control's customisation mode.
#pragma once

#include <QListWidget>
#include <QTreeWidget>
#include <QWidget>

class QPushButton;

namespace kestrelon::platform {

class LayoutControl;
class LayoutElement;
class LayoutGroup;

// Where a drop lands relative to the row under the pointer.
enum class LayoutDropPosition { Above, Onto, Below };

class LayoutCustomizeForm : public QWidget {
    Q_OBJECT

public:
    explicit LayoutCustomizeForm(LayoutControl& control);
    ~LayoutCustomizeForm() override;

    LayoutControl& Control() const { return control_; }
    QTreeWidget* TreeViewItems() const { return tree_; }
    QListWidget* ListViewAvailableItems() const { return available_; }

    // The row of an element in the tree, or null (hidden elements are in the list instead).
    QTreeWidgetItem* TreeItemOf(const LayoutElement* element) const;
    // What a drag of element dropped at that row does: onto a group, into it at its end; otherwise
    // beside the row. Returns whether the arrangement changed.
    bool DropElement(LayoutElement* element, QTreeWidgetItem* target, LayoutDropPosition position);

    // Rebuilds both views from the control, keeping the selection.
    void Refresh();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class TreeView;
    class AvailableList;

    LayoutElement* SelectedElement() const;
    void UpdateButtons();
    void AddTreeRows(QTreeWidgetItem* parentRow, LayoutGroup& group);

    LayoutControl& control_;
    QTreeWidget* tree_;
    QListWidget* available_;
    QPushButton* buttonUndo_;
    QPushButton* buttonNewGroup_;
    QPushButton* buttonRename_;
    QPushButton* buttonHide_;
    QPushButton* buttonRestore_;
    QPushButton* buttonClose_;
    bool refreshing_ = false;
};

}  // namespace kestrelon::platform
