// Actions and action lists: named commands that controls bind to, and the shortcut dispatch over them.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;

namespace kestrelon::platform {

class ActionList;

// A command with the state that bound controls show. Changed() fires after any property changes.
class Action : public QObject {
    Q_OBJECT

public:
    explicit Action(const QString& name = {}, QObject* parent = nullptr);

    QString Name() const { return name_; }
    void SetName(const QString& name);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);
    QString Category() const { return category_; }
    void SetCategory(const QString& category);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Checked() const { return checked_; }
    // Checking an action of a group (GroupIndex > 0) unchecks the others of that group in its list.
    void SetChecked(bool checked);
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool autoCheck);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int groupIndex);
    QKeySequence Shortcut() const { return shortcut_; }
    void SetShortcut(const QKeySequence& shortcut);

    void SetOnExecute(std::function<void()> handler) { onExecute_ = std::move(handler); }
    // Called by Update, before every execution and whenever the UI asks, to refresh Enabled, Checked, ...
    void SetOnUpdate(std::function<void()> handler) { onUpdate_ = std::move(handler); }

    // Runs OnUpdate, then, unless disabled or its list is suspended: toggles Checked when AutoCheck (a checked
    // action of a group stays checked) and runs OnExecute. Returns whether it ran; without a handler an
    // enabled action still counts as run.
    bool Execute();

    // Runs OnUpdate when one is set; returns whether there was one.
    bool Update();

    // The list that owns the action, or null.
    ActionList* List() const;

signals:
    void Changed();

private:
    friend class ActionList;

    QString name_;
    QString caption_;
    QString hint_;
    QString category_;
    int imageIndex_ = -1;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    bool autoCheck_ = false;
    int groupIndex_ = 0;
    QKeySequence shortcut_;
    std::function<void()> onExecute_;
    std::function<void()> onUpdate_;
    ActionList* list_ = nullptr;
};

// Owns actions in the order they were added.
class ActionList : public QObject {
    Q_OBJECT

public:
    // Suspended: no action of the list executes, neither directly nor by shortcut.
    enum class ActionListState { Normal, Suspended };

    explicit ActionList(const QString& name = {}, QObject* parent = nullptr);

    QString Name() const { return name_; }
    void SetName(const QString& name) {
        name_ = name;
        setObjectName(name);
    }
    ActionListState State() const { return state_; }
    void SetState(ActionListState state) { state_ = state; }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // Creates an action owned by the list, appended at the end.
    Action& Add(const QString& name);

    // By name, ignoring letter case (component names are unique regardless of case); null when absent.
    Action* Find(const QString& name) const;

    const std::vector<Action*>& Actions() const { return actions_; }

    // Runs OnUpdate of every action.
    void UpdateActions();

    // Executes the first enabled action of the list whose shortcut is the key; returns whether one ran.
    bool IsShortCut(const QKeySequence& key);

private:
    friend class Action;

    QString name_;
    ActionListState state_ = ActionListState::Normal;
    int tag_ = 0;
    std::vector<Action*> actions_;
};

// Offers a key to action lists in the order it is given; the first enabled action with that shortcut
// executes and the key counts as handled, also when the handler does nothing. Lists that are destroyed
// drop out of the order by themselves.
class ShortcutDispatcher : public QObject {
    Q_OBJECT

public:
    explicit ShortcutDispatcher(QObject* parent = nullptr);

    void SetActionLists(const std::vector<ActionList*>& lists);
    void AppendActionList(ActionList* list);
    // Runs before each key is offered, so that the owner can finish making the lists first.
    void SetBeforeDispatch(std::function<void()> hook) { beforeDispatch_ = std::move(hook); }

    bool Dispatch(const QKeySequence& key);
    bool Dispatch(const QKeyEvent& event);

    // Offers every key pressed in that window (any of its child widgets) before the focused widget sees it.
    void Attach(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QPointer<ActionList>> lists_;
    QPointer<QWidget> window_;
    std::function<void()> beforeDispatch_;
};

}  // namespace kestrelon::platform
