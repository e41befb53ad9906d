/*
 * Actions keep the state that bound controls show, and each setter emits Changed only when a value
 * really differs. An ActionList owns its actions as Qt children and sets each action's list_ back
 * pointer. SetChecked uses that pointer to uncheck the rest of a group, and Execute uses it to
 * check whether the list is suspended. An attached ShortcutDispatcher filters key presses across
 * the application and turns them into key sequences. It offers each sequence to its lists in
 * order, and a list runs its first enabled action bound to that key.
 */
#include "platform/core/Action.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace kestrelon::platform {
namespace {

// T needs operator==. A false return lets the setters skip Changed when nothing changed.
template <typename T>
bool Assign(T& member, const T& value) {
    if (member == value) return false;
    member = value;
    return true;
}

}  // namespace

Action::Action(const QString& name, QObject* parent) : QObject(parent), name_(name) {
    setObjectName(name);
}

void Action::SetName(const QString& name) {
    if (!Assign(name_, name)) return;
    setObjectName(name);
    emit Changed();
}

void Action::SetCaption(const QString& caption) {
    if (Assign(caption_, caption)) emit Changed();
}

void Action::SetHint(const QString& hint) {
    if (Assign(hint_, hint)) emit Changed();
}

void Action::SetCategory(const QString& category) {
    if (Assign(category_, category)) emit Changed();
}

void Action::SetImageIndex(int index) {
    if (Assign(imageIndex_, index)) emit Changed();
}

void Action::SetEnabled(bool enabled) {
    if (Assign(enabled_, enabled)) emit Changed();
}

void Action::SetVisible(bool visible) {
    if (Assign(visible_, visible)) emit Changed();
}

void Action::SetChecked(bool checked) {
    if (!Assign(checked_, checked)) return;
    // Group 0 means no group. Each sibling's SetChecked(false) emits its own Changed before this
    // action's Changed. A sibling that is already unchecked stops at Assign, so the recursion goes
    // no deeper.
    if (checked_ && groupIndex_ > 0 && list_ != nullptr) {
        for (Action* other : list_->actions_)
            if (other != this && other->groupIndex_ == groupIndex_) other->SetChecked(false);
    }
    emit Changed();
}

void Action::SetAutoCheck(bool autoCheck) {
    if (Assign(autoCheck_, autoCheck)) emit Changed();
}

void Action::SetGroupIndex(int groupIndex) {
    if (Assign(groupIndex_, groupIndex)) emit Changed();
}

void Action::SetShortcut(const QKeySequence& shortcut) {
    if (Assign(shortcut_, shortcut)) emit Changed();
}

bool Action::Update() {
    if (!onUpdate_) return false;
    // The handler is copied first, so a handler that calls SetOnUpdate does not destroy the
    // function object while it runs.
    const std::function<void()> handler = onUpdate_;
    handler();
    return true;
}

bool Action::Execute() {
    if (list_ != nullptr && list_->State() == ActionList::ActionListState::Suspended) return false;
    // Update runs before the enabled check, so OnUpdate can disable the action in time to stop it.
    Update();
    if (!enabled_) return false;
    // Take autoCheck in group 2. A checked action stays checked. An unchecked action becomes
    // checked and unchecks its group siblings. In group 0 the action simply toggles.
    if (autoCheck_ && (!checked_ || groupIndex_ == 0)) SetChecked(!checked_);
    const std::function<void()> handler = onExecute_;
    if (handler) handler();
    return true;
}

ActionList* Action::List() const {
    return list_;
}

ActionList::ActionList(const QString& name, QObject* parent) : QObject(parent), name_(name) {
    setObjectName(name);
}

Action& ActionList::Add(const QString& name) {
    // The list becomes the Qt parent, so the action is deleted with the list.
    auto* action = new Action(name, this);
    action->list_ = this;
    actions_.push_back(action);
    return *action;
}

Action* ActionList::Find(const QString& name) const {
    // Names are compared in insertion order, and the first match wins.
    for (Action* action : actions_)
        if (action->Name().compare(name, Qt::CaseInsensitive) == 0) return action;
    return nullptr;
}

void ActionList::UpdateActions() {
    for (Action* action : actions_) action->Update();
}

bool ActionList::IsShortCut(const QKeySequence& key) {
    if (key.isEmpty() || state_ == ActionListState::Suspended) return false;
    for (Action* action : actions_) {
        // Execute calls Update again, so OnUpdate runs twice for a matching action. The key counts
        // as handled whatever Execute returns.
        if (action->Shortcut() != key) continue;
        action->Update();
        if (action->Enabled()) {
            action->Execute();
            return true;
        }
    }
    return false;
}

ShortcutDispatcher::ShortcutDispatcher(QObject* parent) : QObject(parent) {}

void ShortcutDispatcher::SetActionLists(const std::vector<ActionList*>& lists) {
    // QPointer entries become null when their list is destroyed. Dispatch then skips them.
    lists_.assign(lists.begin(), lists.end());
}

void ShortcutDispatcher::AppendActionList(ActionList* list) {
    lists_.emplace_back(list);
}

bool ShortcutDispatcher::Dispatch(const QKeySequence& key) {
    if (beforeDispatch_) beforeDispatch_();
    // A copy: a handler may change the order (a page created by an action, for one).
    const std::vector<QPointer<ActionList>> lists = lists_;
    for (const QPointer<ActionList>& list : lists)
        if (list != nullptr && list->IsShortCut(key)) return true;
    return false;
}

bool ShortcutDispatcher::Dispatch(const QKeyEvent& event) {
    switch (event.key()) {
        // A press of a modifier key alone is never offered, so it cannot match a shortcut.
        case Qt::Key_unknown:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
            return false;
        default:
            return Dispatch(QKeySequence(event.keyCombination()));
    }
}

void ShortcutDispatcher::Attach(QWidget* window) {
    window_ = window;
    // The filter is removed first, so repeated Attach calls never install it twice. Passing null
    // only detaches.
    qApp->removeEventFilter(this);
    if (window != nullptr) qApp->installEventFilter(this);
}

bool ShortcutDispatcher::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the press before the focused widget gets it. Presses in other
    // windows pass through untouched.
    if (event->type() != QEvent::KeyPress || window_ == nullptr || !watched->isWidgetType()) return false;
    if (static_cast<QWidget*>(watched)->window() != window_) return false;
    return Dispatch(*static_cast<QKeyEvent*>(event));
}

}  // namespace kestrelon::platform
