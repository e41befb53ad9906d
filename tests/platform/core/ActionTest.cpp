/*
 * Tests for Action and ShortcutDispatcher. The Action tests cover how an Action executes: the
 * enabled check, the update hook, auto-check toggling, group exclusivity, suspension through its
 * list, and the Changed signal. Actions are made either standalone or through ActionList::Add,
 * which returns a reference to the new action. The dispatcher tests build three lists in a fixture
 * and register them in priority order. They check that the first enabled match wins, that
 * destroyed lists drop out, that keypad keys stay distinct, and that an attached window sees keys
 * before its focused widget.
 */
#include "platform/core/Action.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

using namespace kestrelon::platform;

namespace {

// A disabled execute must return false, skip the handler and leave Checked unchanged, so the
// auto-check toggle only happens on a successful execute.
TEST(ActionTest, ExecuteWhileDisabledDoesNothing) {
    ActionList list("ActionList1");
    Action& action = list.Add("ActionAxle");
    int runs = 0;
    action.SetOnExecute([&] { ++runs; });
    action.SetAutoCheck(true);
    action.SetEnabled(false);

    EXPECT_FALSE(action.Execute());
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(action.Checked());

    // Re-enabling shows the earlier refusal came from the enabled flag alone.
    action.SetEnabled(true);
    EXPECT_TRUE(action.Execute());
    EXPECT_EQ(runs, 1);
}

// The handler records Checked on each call, so the sequence true then false proves the flip
// precedes the handler every time.
TEST(ActionTest, AutoCheckTogglesBeforeTheHandlerRuns) {
    Action action("ActionViewFullScreen");
    action.SetAutoCheck(true);
    std::vector<bool> seen;
    action.SetOnExecute([&] { seen.push_back(action.Checked()); });
    action.Execute();
    action.Execute();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

// Only metric and imperial share group 1; other is checked by hand to show the group rule does not
// reach it.
TEST(ActionTest, CheckedActionOfAGroupStaysCheckedAndUnchecksItsSiblings) {
    ActionList list;
    Action& metric = list.Add("ActionMetric");
    Action& imperial = list.Add("ActionImperial");
    Action& other = list.Add("ActionOther");
    for (Action* a : {&metric, &imperial}) {
        a->SetGroupIndex(1);
        a->SetAutoCheck(true);
    }
    other.SetChecked(true);

    metric.Execute();
    EXPECT_TRUE(metric.Checked());
    imperial.Execute();
    EXPECT_TRUE(imperial.Checked());
    EXPECT_FALSE(metric.Checked());
    // Auto-check alone would toggle imperial off here, but as the checked member of a group it
    // must stay checked.
    imperial.Execute();
    EXPECT_TRUE(imperial.Checked()) << "executing the checked action of a group keeps it checked";
    EXPECT_TRUE(other.Checked()) << "actions outside the group are left alone";
}

// The update hook disables the action before the enabled check is made, so Execute returns false
// and the handler never runs.
TEST(ActionTest, OnUpdateRunsBeforeExecutionAndMayDisable) {
    Action action;
    int runs = 0;
    action.SetOnExecute([&] { ++runs; });
    action.SetOnUpdate([&] { action.SetEnabled(false); });
    EXPECT_FALSE(action.Execute());
    EXPECT_EQ(runs, 0);
}

// With the list suspended, both Execute and the list's shortcut lookup refuse, even for a
// registered shortcut.
TEST(ActionTest, SuspendedListExecutesNothing) {
    ActionList list;
    Action& action = list.Add("ActionReset");
    action.SetShortcut(QKeySequence("Ctrl+R"));
    int runs = 0;
    action.SetOnExecute([&] { ++runs; });
    list.SetState(ActionList::ActionListState::Suspended);
    EXPECT_FALSE(action.Execute());
    EXPECT_FALSE(list.IsShortCut(QKeySequence("Ctrl+R")));
    EXPECT_EQ(runs, 0);
}

// Seven setter calls, but two repeat the current value, so five signals are expected: caption,
// enabled, image index, shortcut and checked.
TEST(ActionTest, ChangedFiresOnceForEachRealChange) {
    Action action;
    QSignalSpy changed(&action, &Action::Changed);
    action.SetCaption("&Axle");
    action.SetCaption("&Axle");
    action.SetEnabled(false);
    action.SetEnabled(false);
    action.SetImageIndex(3);
    action.SetShortcut(QKeySequence("Ctrl+A"));
    action.SetChecked(true);
    EXPECT_EQ(changed.count(), 5);
}

// Lookup by "actionreset" still finds ActionReset, an unknown name gives nullptr, and each action
// points back to its list.
TEST(ActionTest, ListKeepsOrderAndFindsByNameIgnoringCase) {
    ActionList list;
    Action& a = list.Add("ActionAxle");
    Action& r = list.Add("ActionReset");
    ASSERT_EQ(list.Actions().size(), 2u);
    EXPECT_EQ(list.Actions()[0], &a);
    EXPECT_EQ(list.Actions()[1], &r);
    EXPECT_EQ(list.Find("actionreset"), &r);
    EXPECT_EQ(list.Find("ActionPrint"), nullptr);
    EXPECT_EQ(a.List(), &list);
}

// Three lists as the main window orders them: its own, then the pages it owns in creation order.
class ShortcutDispatcherTest : public testing::Test {
protected:
    // Declaration order matches the order the tests register the lists with the dispatcher.
    ActionList window{"ActionList1"};
    ActionList frame{"ActionListFrameLayout"};
    ActionList screen{"ActionListMain"};
    std::vector<QString> ran;

    // Each action made here appends its name to ran when executed, so tests compare names rather
    // than counters.
    Action& Add(ActionList& list, const QString& name, const char* key, bool enabled = true) {
        Action& action = list.Add(name);
        action.SetShortcut(QKeySequence(QString::fromLatin1(key)));
        action.SetEnabled(enabled);
        action.SetOnExecute([this, name] { ran.push_back(name); });
        return action;
    }
};

// For Ctrl+P, frame's action is disabled and skipped, so screen's runs. Ctrl+Alt+P hits window
// first, and Ctrl+Q matches nothing and returns false.
TEST_F(ShortcutDispatcherTest, FirstEnabledMatchInTheGivenOrderExecutes) {
    Add(window, "ActionPrintAndReset", "Ctrl+Alt+P");
    Add(frame, "ActionFilePrint", "Ctrl+P", false);
    Add(screen, "ActionPrint", "Ctrl+P");
    Add(screen, "ActionPrintAndReset", "Ctrl+Alt+P");
    Add(screen, "ActionAxle", "Ctrl+A");
    ShortcutDispatcher dispatcher;
    dispatcher.SetActionLists({&window, &frame, &screen});

    struct Case {
        const char* key;
        bool handled;
        std::vector<QString> ran;
    } cases[] = {
        {"Ctrl+Alt+P", true, {"ActionPrintAndReset"}},
        {"Ctrl+P", true, {"ActionPrint"}},
        {"Ctrl+A", true, {"ActionAxle"}},
        {"Ctrl+Q", false, {}},
    };
    for (const Case& c : cases) {
        // Cleared per case so each expectation sees only its own run.
        ran.clear();
        EXPECT_EQ(dispatcher.Dispatch(QKeySequence(QString::fromLatin1(c.key))), c.handled) << c.key;
        EXPECT_EQ(ran, c.ran) << c.key;
    }
}

// The first match is enabled but has no handler, yet it still consumes the key, so screen's action
// never runs.
TEST_F(ShortcutDispatcherTest, EnabledMatchWithoutVisibleEffectStillConsumesTheKey) {
    Action& first = window.Add("ActionPrint");
    first.SetShortcut(QKeySequence("Ctrl+P"));
    Add(screen, "ActionPrint", "Ctrl+P");
    ShortcutDispatcher dispatcher;
    dispatcher.SetActionLists({&window, &screen});
    EXPECT_TRUE(dispatcher.Dispatch(QKeySequence("Ctrl+P")));
    EXPECT_TRUE(ran.empty());
}

// The page list is destroyed after registration; the dispatcher must skip it and reach screen.
TEST_F(ShortcutDispatcherTest, DestroyedListDropsOutOfTheOrder) {
    auto page = std::make_unique<ActionList>("ActionListPage");
    Add(*page, "ActionPagePrint", "Ctrl+P");
    Add(screen, "ActionPrint", "Ctrl+P");
    ShortcutDispatcher dispatcher;
    dispatcher.SetActionLists({page.get(), &screen});
    page.reset();
    EXPECT_TRUE(dispatcher.Dispatch(QKeySequence("Ctrl+P")));
    EXPECT_EQ(ran, (std::vector<QString>{"ActionPrint"}));
}

// The shortcut carries the keypad modifier, so plain Ctrl+Plus is unhandled and only the keypad
// variant runs the action.
TEST_F(ShortcutDispatcherTest, KeypadKeysMatchOnlyKeypadShortcuts) {
    Add(frame, "ActionZoomIn", "Ctrl+Num++");
    ShortcutDispatcher dispatcher;
    dispatcher.AppendActionList(&frame);
    EXPECT_FALSE(dispatcher.Dispatch(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Plus))));
    EXPECT_TRUE(
        dispatcher.Dispatch(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus))));
    EXPECT_EQ(ran, (std::vector<QString>{"ActionZoomIn"}));
}

// Attaching lets the dispatcher take mainWindow's keys first; without it the line edit would treat
// Ctrl+A as select-all.
TEST_F(ShortcutDispatcherTest, AttachedWindowOffersKeysBeforeTheFocusedWidget) {
    Add(screen, "ActionAxle", "Ctrl+A");
    QWidget mainWindow;
    auto* edit = new QLineEdit("1250", &mainWindow);
    (new QVBoxLayout(&mainWindow))->addWidget(edit);
    QWidget otherWindow;
    auto* otherEdit = new QLineEdit(&otherWindow);
    ShortcutDispatcher dispatcher;
    dispatcher.AppendActionList(&screen);
    dispatcher.Attach(&mainWindow);
    mainWindow.show();
    otherWindow.show();

    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(ran, (std::vector<QString>{"ActionAxle"}));
    EXPECT_FALSE(edit->hasSelectedText()) << "the line edit must not see Ctrl+A";
    // Key 5 has no action, so it reaches the edit and "1250" becomes "12505".
    QTest::keyClick(edit, Qt::Key_5);
    EXPECT_EQ(edit->text(), "12505") << "keys without an action still reach the widget";

    // otherWindow was never attached, so its Ctrl+A runs nothing.
    QTest::keyClick(otherEdit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(ran.size(), 1u) << "keys of other windows are not offered";
}

}  // namespace
