/*
 * Tests the layout control, which arranges named groups, items holding widgets, labels, radio
 * buttons, separators and splitters in a tree under a root group. The control saves that tree as
 * text of [Item:name] sections. Screen builds one small tree either forward or reversed with
 * explicit indices, and tests compare the saved texts. Loading must apply known names, skip
 * unknown ones, reject bad text whole and keep groups out of themselves. Each customisation step
 * adds an undo step unless made inside an update bracket. Further tests drive the customize form,
 * collapsing, splitters, tab pages and widgets the screen itself hid.
 */
#include "platform/widgets/LayoutControl.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "platform/core/Exception.h"
#include "platform/widgets/LayoutCustomizeForm.h"
#include "support/QStringPrinter.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"

using namespace kestrelon::platform;

namespace {

// Root: GroupTop (horizontal: EditA, EditB), Separator1, GroupBottom (Note label, Radio), with the parts
// created in the order given.
struct Screen {
    // The Screen owns its control. Tests that put the control into a window either release it or
    // take it out of the window again before the window is destroyed.
    std::unique_ptr<LayoutControl> control = std::make_unique<LayoutControl>();
    LayoutGroup* top = nullptr;
    LayoutGroup* bottom = nullptr;

    // The reversed build adds every element in the opposite order and uses explicit indices to end
    // up with the same tree. GroupBottom goes first, GroupTop goes to index 0, and Separator1 goes
    // to index 1 between them. Likewise ItemA goes to index 0 before ItemB.
    explicit Screen(bool reverse = false) {
        LayoutControl& c = *control;
        if (!reverse) {
            top = c.AddGroup(c.Root(), "GroupTop", "Top", LayoutDirection::Horizontal);
            Edit(top, "ItemA", "A:");
            Edit(top, "ItemB", "B:");
            c.AddSeparator(c.Root(), "Separator1");
            bottom = c.AddGroup(c.Root(), "GroupBottom", "Bottom");
            c.AddLabel(bottom, "LabelNote", "A note");
            c.AddRadioButton(bottom, "RadioOne", "One");
        } else {
            bottom = c.AddGroup(c.Root(), "GroupBottom", "Bottom");
            c.AddRadioButton(bottom, "RadioOne", "One");
            c.AddLabel(bottom, "LabelNote", "A note", 0);
            top = c.AddGroup(c.Root(), "GroupTop", "Top", LayoutDirection::Horizontal, 0);
            Edit(top, "ItemB", "B:");
            Edit(top, "ItemA", "A:", 0);
            c.AddSeparator(c.Root(), "Separator1", 1);
        }
    }
    // Each edit gets the object name "Edit" plus its element name, so Widget can find it. The
    // forward build leaves the index at -1 when appending.
    void Edit(LayoutGroup* group, const QString& name, const QString& caption, int index = -1) const {
        auto* edit = new QLineEdit;
        edit->setObjectName("Edit" + name);
        control->AddItem(group, name, caption, edit, index);
    }
    LayoutElement* operator[](const QString& name) const { return control->Find(name); }
    QWidget* Widget(const QString& name) const { return control->findChild<QWidget*>(name); }
    QStringList Order(LayoutGroup* group) const {
        QStringList names;
        for (LayoutElement* e : group->Children()) names << e->Name();
        return names;
    }
};

// MD5 of the UTF-8 text, used only to compare two saved texts after one of the controls got a
// larger font and size.
QByteArray Md5(const QString& text) {
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5);
}

}  // namespace

TEST(LayoutControl, EqualArrangementsGiveEqualTextWhateverTheBuildOrderOrFont) {
    Screen built;
    Screen reversed(true);
    EXPECT_EQ(built.control->SaveToText(), reversed.control->SaveToText());
    EXPECT_EQ(built.Order(built.control->Root()), QStringList({"GroupTop", "Separator1", "GroupBottom"}));

    // A 30 point font and a 900 by 700 size must not change the saved text, so the text holds no
    // font or size.
    QFont big = reversed.control->font();
    big.setPointSize(30);
    reversed.control->setFont(big);
    reversed.control->resize(900, 700);
    EXPECT_EQ(Md5(built.control->SaveToText()), Md5(reversed.control->SaveToText()));

    const QString text = built.control->SaveToText();
    // Sections are not written in tree order: GroupBottom's comes before GroupTop's, and a group's
    // section comes before its child's. For these three the order matches the order of their
    // names.
    EXPECT_LT(text.indexOf("[Item:GroupBottom]"), text.indexOf("[Item:GroupTop]"));
    EXPECT_LT(text.indexOf("[Item:GroupTop]"), text.indexOf("[Item:ItemA]"));
}

TEST(LayoutControl, NamesMustBeUniqueAndUsable) {
    Screen screen;
    // Each name is refused with an exception: a duplicate of ItemA, an empty name, one with a
    // leading space, and one containing ], the character that closes a section header.
    for (const QString name : {"ItemA", "", " Padded", "Bad]Name"})
        EXPECT_THROW(screen.control->AddLabel(nullptr, name, "x"), Exception) << name.toStdString();
}

TEST(LayoutControl, ItemsHoldTheirWidgetsInTheGroupFrames) {
    Screen screen;
    EXPECT_TRUE(screen.top->Frame()->isAncestorOf(screen.Widget("EditItemA")));
    EXPECT_TRUE(screen.bottom->Frame()->isAncestorOf(screen.Widget("RadioOne")));
    EXPECT_EQ(static_cast<LayoutItem*>(screen["ItemA"])->CaptionLabel()->text(), "A:");

    // Moving an item reparents its widget into the target group's frame, at index 0 here, ahead of
    // the label and the radio button.
    ASSERT_TRUE(screen.control->MoveElement(screen["ItemA"], screen.bottom, 0));
    EXPECT_TRUE(screen.bottom->Frame()->isAncestorOf(screen.Widget("EditItemA")));
    EXPECT_EQ(screen.Order(screen.bottom), QStringList({"ItemA", "LabelNote", "RadioOne"}));

    // A tabbed group shows one page per child. ItemA has moved away, so only ItemB remains, and
    // its caption becomes the tab text.
    screen.top->SetDirection(LayoutDirection::Tabbed);
    auto* tabs = screen.top->Frame()->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "B:");
}

TEST(LayoutControl, SavedArrangementLoadsIntoAFreshScreen) {
    Screen edited;
    LayoutControl& c = *edited.control;
    // Makes each kind of change once: a move, a hide, a rename, a new custom group with a child
    // moved into it, and a collapsed group. A fresh screen loading the result must save exactly
    // the same text.
    c.MoveElement(edited["ItemB"], edited.bottom, 1);
    c.HideElement(edited["Separator1"]);
    c.RenameElement(edited["GroupTop"], "Upper");
    LayoutGroup* added = c.AddNewGroup(edited.bottom);
    c.MoveElement(edited["RadioOne"], added);
    edited.top->SetCollapsible(true);
    edited.top->SetExpanded(false);
    const QString text = c.SaveToText();

    Screen fresh;
    QString error;
    ASSERT_TRUE(fresh.control->LoadFromText(text, &error)) << error.toStdString();
    EXPECT_EQ(fresh.control->SaveToText(), text);
    // NewGroup1 is the name the first added group gets. Loading recreates it as a custom group
    // with the default caption and puts RadioOne back inside it.
    EXPECT_EQ(fresh.Order(fresh.bottom), QStringList({"LabelNote", "ItemB", "NewGroup1"}));
    EXPECT_TRUE(fresh["Separator1"]->Hidden());
    EXPECT_EQ(fresh["GroupTop"]->Caption(), "Upper");
    EXPECT_FALSE(fresh.top->Expanded());
    LayoutGroup* recreated = fresh.control->FindGroup("NewGroup1");
    ASSERT_NE(recreated, nullptr);
    EXPECT_TRUE(recreated->Custom());
    EXPECT_EQ(recreated->Caption(), "New Group");
    EXPECT_TRUE(recreated->Frame()->isAncestorOf(fresh.Widget("RadioOne")));
}

TEST(LayoutControl, LoadingSkipsUnknownNamesAndLeavesUnnamedItemsInPlace) {
    Screen source;
    source.control->MoveElement(source["ItemA"], source.bottom, 0);
    QString text = source.control->SaveToText();
    // Another build of the screen: one item gone from the file, one the screen no longer has.
    const qsizetype from = text.indexOf("[Item:ItemB]");
    const qsizetype to = text.indexOf("[Item:", from + 1);
    text.remove(from, to - from);
    text += "\n[Item:Obsolete]\nKind=Item\nParent=GroupBottom\nIndex=0\n";
    text += "\n[Item:LabelNote]\n";  // a second section for the same item: not an arrangement

    Screen target;
    const QString before = target.control->SaveToText();
    QString error;
    // The duplicate section makes the whole load fail with an error message. The arrangement is
    // left exactly as it was, with nothing of the text half applied.
    EXPECT_FALSE(target.control->LoadFromText(text, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(target.control->SaveToText(), before);

    // Without the duplicate the load succeeds. Obsolete is skipped, and ItemA moves into the
    // bottom group as saved. ItemB has no section, so it stays where the screen built it.
    text.chop(QString("\n[Item:LabelNote]\n").size());
    ASSERT_TRUE(target.control->LoadFromText(text, &error)) << error.toStdString();
    EXPECT_EQ(target.control->Find("Obsolete"), nullptr);
    EXPECT_EQ(target.Order(target.bottom), QStringList({"ItemA", "LabelNote", "RadioOne"}));
    EXPECT_EQ(target.Order(target.top), QStringList({"ItemB"}));
    // Still the seven elements the screen built; no element was created for Obsolete.
    EXPECT_EQ(target.control->ItemCount(), 7);
}

TEST(LayoutControl, TextThatIsNoArrangementOfThisScreenChangesNothing) {
    const struct {
        const char* why;
        QString text;
    } cases[] = {
        {"garbage", "this is not ini\n\x01\x02"},
        {"no header", "[Item:ItemA]\nParent=GroupBottom\nIndex=0\n"},
        {"other screen", "[Layout]\nFormat=1\nRoot=X\n\n[Item:Foreign]\nKind=Item\nParent=X\nIndex=0\n"},
        {"empty", ""},
    };
    // Each text fails as a whole. The cases are bytes that are no arrangement, sections without
    // the [Layout] header, a header naming another root, and an empty string. Each time the saved
    // text and the seven elements stay unchanged.
    for (const auto& c : cases) {
        Screen screen;
        const QString before = screen.control->SaveToText();
        EXPECT_FALSE(screen.control->LoadFromText(c.text)) << c.why;
        EXPECT_EQ(screen.control->SaveToText(), before) << c.why;
        EXPECT_EQ(screen.control->ItemCount(), 7) << c.why;
    }
}

TEST(LayoutControl, AGroupCannotBeMovedIntoItselfEvenByAFile) {
    Screen screen;
    LayoutControl& c = *screen.control;
    LayoutGroup* inner = c.AddGroup(screen.top, "GroupInner", "Inner");
    // Moving a group into its own child or into itself is refused and records no undo step.
    EXPECT_FALSE(c.MoveElement(screen.top, inner));
    EXPECT_FALSE(c.MoveElement(screen.top, screen.top));
    EXPECT_EQ(c.UndoCount(), 0);

    QString text = c.SaveToText();
    // Edits the saved text so that GroupTop's parent becomes its own child GroupInner. The load
    // still succeeds, but the tree keeps no cycle: GroupTop stays under the root and GroupInner
    // under GroupTop.
    text.replace(QRegularExpression("\\[Item:GroupTop\\]\nKind=Group\nParent=[^\n]*"),
                 "[Item:GroupTop]\nKind=Group\nParent=GroupInner");
    ASSERT_TRUE(c.LoadFromText(text));
    EXPECT_EQ(screen.top->Parent(), c.Root());
    EXPECT_EQ(inner->Parent(), screen.top);
}

TEST(LayoutControl, EveryCustomisationStepUndoesBackToTheBuiltInArrangement) {
    Screen screen;
    LayoutControl& c = *screen.control;
    const QString builtIn = c.SaveToText();
    EXPECT_FALSE(c.MoveElement(screen["ItemA"], screen.top, 0));  // already there: no step
    EXPECT_TRUE(c.MoveElement(screen["ItemA"], screen.bottom));
    EXPECT_TRUE(c.HideElement(screen["LabelNote"]));
    EXPECT_TRUE(c.RenameElement(screen["RadioOne"], "First"));
    LayoutGroup* added = c.AddNewGroup();
    EXPECT_TRUE(c.RestoreElement(screen["LabelNote"], added));
    // Five steps are recorded; the refused move above added none.
    EXPECT_EQ(c.UndoCount(), 5);
    EXPECT_EQ(qobject_cast<QRadioButton*>(screen.Widget("RadioOne"))->text(), "First");

    // Undo takes steps back newest first: the restore, then the new group.
    ASSERT_TRUE(c.Undo());
    EXPECT_TRUE(screen["LabelNote"]->Hidden());
    ASSERT_TRUE(c.Undo());
    EXPECT_EQ(c.FindGroup("NewGroup1"), nullptr);
    // Undo returns false once the history is empty, which ends the loop.
    while (c.Undo()) {
    }
    EXPECT_EQ(c.SaveToText(), builtIn);
    EXPECT_EQ(qobject_cast<QRadioButton*>(screen.Widget("RadioOne"))->text(), "One");
    // After every step is undone, the label's frame is back inside the bottom group's frame.
    EXPECT_TRUE(screen.bottom->Frame()->isAncestorOf(screen["LabelNote"]->Frame()));
}

TEST(LayoutControl, ChangesInsideAnUpdateAreLaidOutOnce) {
    Screen screen;
    LayoutControl& c = *screen.control;
    QSignalSpy changed(&c, &LayoutControl::ArrangementChanged);
    // Brackets nest: ArrangementChanged is raised once for both changes together, when the
    // outermost EndUpdate closes.
    c.BeginUpdate();
    c.BeginUpdate();
    c.MoveElement(screen["ItemA"], screen.bottom);
    c.RenameElement(screen["ItemB"], "Bee");
    c.EndUpdate();
    EXPECT_EQ(changed.count(), 0);
    c.EndUpdate();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(screen.bottom->Frame()->isAncestorOf(screen.Widget("EditItemA")));
}

// A screen building itself hidden items inside an update leaves the user nothing to undo.
TEST(LayoutControl, ChangesInsideAnUpdateSaveNoUndoStep) {
    Screen screen;
    LayoutControl& c = *screen.control;
    c.BeginUpdate();
    EXPECT_TRUE(c.HideElement(screen["LabelNote"]));
    EXPECT_TRUE(c.MoveElement(screen["ItemA"], screen.bottom));
    c.EndUpdate();
    // Changes made inside the bracket count as the built arrangement. The first step outside it is
    // the only one Undo can take back, and a second Undo finds nothing.
    EXPECT_EQ(c.UndoCount(), 0);
    EXPECT_TRUE(screen["LabelNote"]->Hidden());
    const QString built = c.SaveToText();
    EXPECT_TRUE(c.HideElement(screen["ItemB"]));
    EXPECT_EQ(c.UndoCount(), 1);
    ASSERT_TRUE(c.Undo());
    EXPECT_EQ(c.SaveToText(), built);
    EXPECT_FALSE(c.Undo());
}

TEST(LayoutControl, CustomizeWindowMovesHidesRestoresAndRenames) {
    Screen screen;
    LayoutControl& c = *screen.control;
    QSignalSpy mode(&c, &LayoutControl::CustomizationChanged);
    // Turning customization on creates the customize form and raises CustomizationChanged once.
    c.SetCustomization(true);
    LayoutCustomizeForm* form = c.CustomizeForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(mode.count(), 1);

    // Dropped above the label: into the bottom group before it.
    EXPECT_TRUE(form->DropElement(screen["ItemA"], form->TreeItemOf(screen["LabelNote"]), LayoutDropPosition::Above));
    EXPECT_EQ(screen.Order(screen.bottom), QStringList({"ItemA", "LabelNote", "RadioOne"}));
    // Dropped onto a group: at its end; below a row of the same group: after it.
    EXPECT_TRUE(form->DropElement(screen["ItemB"], form->TreeItemOf(screen.bottom), LayoutDropPosition::Onto));
    EXPECT_TRUE(form->DropElement(screen["ItemA"], form->TreeItemOf(screen["LabelNote"]), LayoutDropPosition::Below));
    EXPECT_EQ(screen.Order(screen.bottom), QStringList({"LabelNote", "ItemA", "RadioOne", "ItemB"}));

    // A drop below the last row of a group: after it.
    EXPECT_TRUE(form->DropElement(screen["RadioOne"], form->TreeItemOf(screen["ItemB"]), LayoutDropPosition::Below));
    EXPECT_EQ(screen.Order(screen.bottom), QStringList({"LabelNote", "ItemA", "ItemB", "RadioOne"}));
    // A group dropped among its own children stays.
    EXPECT_FALSE(form->DropElement(screen.bottom, form->TreeItemOf(screen["RadioOne"]), LayoutDropPosition::Above));

    QTreeWidget* tree = form->TreeViewItems();
    // Hiding the selected row puts the label into the available list, shown by its caption.
    // Restoring it from that list puts it under the root.
    tree->setCurrentItem(form->TreeItemOf(screen["LabelNote"]));
    form->findChild<QPushButton*>("ButtonHide")->click();
    EXPECT_TRUE(screen["LabelNote"]->Hidden());
    ASSERT_EQ(form->ListViewAvailableItems()->count(), 1);
    EXPECT_EQ(form->ListViewAvailableItems()->item(0)->text(), "A note");
    form->ListViewAvailableItems()->setCurrentRow(0);
    form->findChild<QPushButton*>("ButtonRestore")->click();
    EXPECT_FALSE(screen["LabelNote"]->Hidden());
    EXPECT_EQ(screen["LabelNote"]->Parent(), c.Root());

    form->findChild<QPushButton*>("ButtonNewGroup")->click();
    ASSERT_NE(c.FindGroup("NewGroup1"), nullptr);
    // Editing a row's text in the tree renames its element. The Undo button takes back that
    // rename, the newest step, and lowers the count by one.
    form->TreeItemOf(screen["ItemB"])->setText(0, "Bee:");
    EXPECT_EQ(screen["ItemB"]->Caption(), "Bee:");
    const int steps = c.UndoCount();
    form->findChild<QPushButton*>("ButtonUndo")->click();
    EXPECT_EQ(c.UndoCount(), steps - 1);
    EXPECT_EQ(screen["ItemB"]->Caption(), "B:");

    // Closing the window ends customization and raises CustomizationChanged a second time.
    form->close();
    EXPECT_FALSE(c.Customization());
    EXPECT_EQ(mode.count(), 2);
    EXPECT_GT(c.UndoCount(), 0);  // the history outlives the window
}

TEST(LayoutControl, CustomizeWindowScreenshot) {
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    Screen screen;
    // The window's layout takes over the released control, which then belongs to the window.
    box->addWidget(screen.control.release());
    auto* control = window.findChild<LayoutControl*>();
    control->HideElement(control->Find("Separator1"));
    control->AddNewGroup();
    control->SetCustomization(true);
    LayoutCustomizeForm* form = control->CustomizeForm();
    form->TreeViewItems()->setCurrentItem(form->TreeItemOf(control->Find("ItemB")));
    const QString path = kestrelon::test::SaveScreenshot(form, "LayoutCustomizeForm", {560, 400});
    EXPECT_FALSE(QImage(path).isNull());
    EXPECT_TRUE(kestrelon::test::ShownInside(form, form->TreeViewItems()));
    EXPECT_EQ(form->TreeViewItems()->currentItem(), form->TreeItemOf(control->Find("ItemB")));
    EXPECT_TRUE(kestrelon::test::ShownInside(form, form->findChild<QPushButton*>("ButtonUndo")));
    kestrelon::test::SaveScreenshot(&window, "LayoutControl", {480, 300});
    EXPECT_TRUE(kestrelon::test::ShownInside(&window, control));
    // The control takes the window's width, inside its layout's margins.
    EXPECT_GT(control->width(), window.width() * 3 / 4);
    control->SetCustomization(false);
}

TEST(LayoutControl, ExpandButtonCollapsesAGroupAndTheStateIsSaved) {
    Screen screen;
    screen.top->SetCollapsible(true);
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    box->addWidget(screen.control.get());
    // The screen keeps the control: taken out of the window before the window goes.
    const std::unique_ptr<LayoutControl, void (*)(LayoutControl*)> unparent(
        screen.control.get(), [](LayoutControl* c) { c->setParent(nullptr); });
    // unparent is declared after window, so it is destroyed first. The control leaves the window
    // before the window deletes its children, and the Screen's pointer still owns a live control.
    window.show();
    QWidget* edit = screen.Widget("EditItemA");
    ASSERT_TRUE(kestrelon::test::WaitUntil([&] { return edit->isVisible(); }));
    auto* button = screen.top->Frame()->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    // Clicking the group's expand button collapses the group, hides its edit and is saved as
    // Expanded=0 in the group's section.
    button->click();
    EXPECT_FALSE(screen.top->Expanded());
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(
        screen.control->SaveToText().contains("[Item:GroupTop]\nKind=Group\nParent=LayoutControlGroup_Root\n"
                                              "Index=0\nHidden=0\nCaption=Top\nShowCaption=1\n"
                                              "Direction=Horizontal\nShowBorder=1\nExpanded=0\n"));
    button->click();
    EXPECT_TRUE(edit->isVisible());
}

TEST(LayoutControl, SplitterDragResizesTheElementBeforeIt) {
    LayoutControl control;
    LayoutGroup* row = control.AddGroup(control.Root(), "Row", {}, LayoutDirection::Horizontal);
    auto* left = new QLineEdit;
    control.AddItem(row, "ItemLeft", {}, left);
    LayoutItem* splitter = control.AddSplitter(row, "Splitter1");
    control.AddItem(row, "ItemRight", {}, new QLineEdit);
    control.resize(600, 200);
    control.show();
    QWidget* handle = splitter->Frame();
    QWidget* leftFrame = control.Find("ItemLeft")->Frame();
    ASSERT_TRUE(kestrelon::test::WaitUntil([&] { return handle->isVisible() && leftFrame->width() > 0; }));
    const int before = leftFrame->width();
    // Drags the handle 40 pixels right with a press, a move and a release. The element before the
    // splitter must grow by exactly those 40 pixels.
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // The move is sent directly to the handle with the left button in the buttons state, so the
    // handle sees a drag in progress.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(40, 0)),
                     handle->mapToGlobal(QPointF(start + QPoint(40, 0))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(40, 0));
    EXPECT_TRUE(kestrelon::test::WaitUntil([&] { return leftFrame->width() == before + 40; }))
        << before << " -> " << leftFrame->width();
}

TEST(LayoutControl, TabbedGroupKeepsItsFrontPageWhenTheArrangementChanges) {
    Screen screen;
    screen.bottom->SetDirection(LayoutDirection::Tabbed);
    auto* tabs = screen.bottom->Frame()->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    // Page 1 is RadioOne. Inserting ItemA at index 0 shifts RadioOne to page 2, and the group must
    // keep RadioOne in front rather than keep index 1.
    tabs->setCurrentIndex(1);
    screen.control->MoveElement(screen["ItemA"], screen.bottom, 0);
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->currentWidget(), screen["RadioOne"]->Frame());
    EXPECT_EQ(tabs->tabText(0), "A:");
}

TEST(LayoutControl, AnElementTheScreenHidStaysHiddenThroughEveryRelayout) {
    Screen screen;
    LayoutControl& c = *screen.control;
    screen.top->SetCollapsible(true);
    screen.bottom->SetCollapsible(true);
    c.resize(480, 300);
    c.show();
    QWidget* item = screen["ItemA"]->Frame();
    QWidget* group = screen.bottom->Frame();
    ASSERT_TRUE(kestrelon::test::WaitUntil([&] { return item->isVisible() && group->isVisible(); }));
    // The screen hides an item and a whole group by setting their widgets' visibility directly,
    // bypassing HideElement.
    item->setVisible(false);
    group->setVisible(false);

    // Each step triggers a relayout of a different kind. After each one, events are processed, and
    // both hidden widgets must still be hidden. The ItemB and top group frames must stay shown.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"collapse", [&] { screen.top->SetExpanded(false); }},
        {"expand", [&] { screen.top->SetExpanded(true); }},
        {"collapse the hidden group", [&] { screen.bottom->SetExpanded(false); }},
        {"expand the hidden group", [&] { screen.bottom->SetExpanded(true); }},
        {"font change in an update",
         [&] {
             c.BeginUpdate();
             QFont bigger = c.font();
             bigger.setPointSize(bigger.pointSize() + 3);
             c.setFont(bigger);
             screen.top->SetCaption("Top again");
             c.EndUpdate();
         }},
        {"move into another group", [&] { EXPECT_TRUE(c.MoveElement(screen["ItemA"], screen.bottom)); }},
        {"undo the move", [&] { EXPECT_TRUE(c.Undo()); }},
        {"move the group to the top", [&] { EXPECT_TRUE(c.MoveElement(screen.bottom, c.Root(), 0)); }},
        {"hide and restore a sibling",
         [&] {
             EXPECT_TRUE(c.HideElement(screen["ItemB"]));
             EXPECT_TRUE(c.RestoreElement(screen["ItemB"], screen.top));
         }},
        {"hide and restore the element itself",
         [&] {
             EXPECT_TRUE(c.HideElement(screen["ItemA"]));
             EXPECT_TRUE(c.RestoreElement(screen["ItemA"], screen.top));
         }},
        {"load the arrangement again", [&] { EXPECT_TRUE(c.LoadFromText(c.SaveToText())); }},
    };
    for (const auto& [name, step] : steps) {
        step();
        QCoreApplication::processEvents();
        EXPECT_TRUE(item->isHidden()) << name;
        EXPECT_TRUE(group->isHidden()) << name;
        EXPECT_FALSE(screen["ItemB"]->Frame()->isHidden()) << name;
        EXPECT_FALSE(screen.top->Frame()->isHidden()) << name;
    }

    // Shown again by the screen, they take part as before; a hidden element comes back shown.
    item->setVisible(true);
    group->setVisible(true);
    EXPECT_TRUE(c.HideElement(screen["ItemA"]));
    EXPECT_FALSE(item->isVisible());
    // After HideElement and RestoreElement, ItemA is shown again. The collapse and expand that
    // follow keep both widgets shown, so the screen's own hiding left no lasting mark.
    EXPECT_TRUE(c.RestoreElement(screen["ItemA"], screen.top));
    screen.top->SetExpanded(false);
    screen.top->SetExpanded(true);
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(group->isVisible());
}
