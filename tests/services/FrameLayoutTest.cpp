/*
 * Tests TFrameLayout, a frame built from a name and a builder callback that fills its layout
 * control. The frame keeps its arrangement in <layout folder>/<name>/<name>_layout.ini and its UI
 * state in <name>_ui.ini, and writes them when it is destroyed. Before each test the fixture
 * deletes both files and switches customisation on in the application settings, so every test
 * starts like a first start. Customise drives one customisation session and answers the save
 * question through ScopedDialogAnswerer. The tests cover saving, resetting, the customisation
 * switch, zoom, font choice, bad, oversized or special files, and write failures, which are
 * checked through captured warnings and AlertWindow messages.
 */
#include "services/FvFrameLayout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <functional>
#include <memory>

#include "ServicesTestSupport.h"
#include "platform/core/DialogService.h"
#include "platform/widgets/AlertWindow.h"
#include "platform/widgets/LayoutCustomizeForm.h"
#include "platform/widgets/LayoutFontDialog.h"
#include "services/FvDMAppSettings.h"
#include "services/LayoutControlHelpers.h"
#include "services/TImageLists.h"

using namespace kestrelon;
using namespace kestrelon::platform;
using namespace kestrelon::test;

namespace {

// kName names the frame's folder, prefixes both file names and is the section the UI-state test
// writes.
const QString kName = QStringLiteral("FrameLayoutSample");

// GroupA (EditOne, EditTwo) and GroupB (EditThree) in the frame's layout control.
void BuildSample(TFrameLayout& frame) {
    LayoutControl& c = *frame.dxLayoutControlFrameLayout;
    LayoutGroup* a = c.AddGroup(c.Root(), "GroupA", "Vehicle");
    LayoutGroup* b = c.AddGroup(c.Root(), "GroupB", "Axles");
    // Makes ItemOne and ItemTwo in GroupA and ItemThree in GroupB, holding EditOne to EditThree.
    // The edits are created without a parent and are later found as children of the control.
    for (auto [group, name] : {std::pair{a, "One"}, {a, "Two"}, {b, "Three"}}) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("Edit") + name);
        c.AddItem(group, QStringLiteral("Item") + name, QString(name) + ":", edit);
    }
}

class FrameLayout : public ::testing::Test {
protected:
    // A previous test may have switched customisation off in the persisted settings, so it is
    // switched back on here.
    void SetUp() override {
        UseNoSessionBus();
        SetAllowCustomization(true);
        QFile::remove(LayoutFile());
        QFile::remove(UiFile());
    }

    // Writes the setting through a temporary TAppSettings; frames made afterwards read it when
    // they are constructed.
    static void SetAllowCustomization(bool allow) {
        TAppSettings settings;
        settings.SetLayoutAllowCustomization(allow);
    }
    // The builder runs during construction, so anything it registers is already restored when the
    // constructor returns.
    static std::unique_ptr<TFrameLayout> MakeFrame() {
        return std::make_unique<TFrameLayout>(nullptr, kName, BuildSample);
    }
    static QString Folder() { return TDMFolderUtils::GetLayoutFolder() + "/" + kName; }
    static QString LayoutFile() { return Folder() + "/" + kName + "_layout.ini"; }
    static QString UiFile() { return Folder() + "/" + kName + "_ui.ini"; }
    static LayoutGroup* ParentOf(TFrameLayout& frame, const QString& item) {
        return frame.dxLayoutControlFrameLayout->Find(item)->Parent();
    }

    // Customise: run the operation in customisation mode and end it, answering the save question.
    static std::vector<DialogRequest> Customise(TFrameLayout& frame, const std::function<void(LayoutControl&)>& change,
                                                DialogButton answer = DialogButton::Yes) {
        // The answerer is in place from Execute until the customise form closes, so it records
        // every question the session asks; an empty result means nothing was asked.
        ScopedDialogAnswerer answerer(answer);
        EXPECT_TRUE(frame.ActionLayoutCustomize->Execute());
        LayoutControl& control = *frame.dxLayoutControlFrameLayout;
        EXPECT_TRUE(control.Customization());
        change(control);
        // Closing the customise form ends customisation mode, and this is where the save question
        // comes.
        control.CustomizeForm()->close();
        EXPECT_FALSE(control.Customization());
        return answerer.Dialogs();
    }
    static void MoveOneToAxles(LayoutControl& c) {
        // Without an index ItemOne is appended to GroupB. MoveOneBack puts it at index 0 of
        // GroupA, which restores the built-in order.
        EXPECT_TRUE(c.MoveElement(c.Find("ItemOne"), c.FindGroup("GroupB")));
    }
    static void MoveOneBack(LayoutControl& c) {
        EXPECT_TRUE(c.MoveElement(c.Find("ItemOne"), c.FindGroup("GroupA"), 0));
    }
};

}  // namespace

// On a first start only UI state is written: an unchanged arrangement leaves no layout file.
TEST_F(FrameLayout, FirstStartWritesOnlyTheUiFile) {
    auto frame = MakeFrame();
    EXPECT_EQ(frame->LayoutFolder(), Folder());
    EXPECT_TRUE(frame->ActionLayoutCustomize->Enabled());
    frame.reset();
    EXPECT_TRUE(QFileInfo::exists(UiFile()));
    EXPECT_FALSE(QFileInfo::exists(LayoutFile()));
    EXPECT_TRUE(ReadBytes(UiFile()).contains("[dxOpenFileDialogLayout]"));
}

TEST_F(FrameLayout, ActionsAndPopupMenuCarryTheirCaptionsAndShortcuts) {
    auto frame = MakeFrame();
    QStringList captions;
    for (QAction* entry : frame->PopupMenuFrameLayout->actions())
        captions << (entry->isSeparator() ? QString("-") : entry->text().section('\t', 0, 0));
    EXPECT_EQ(captions,
              QStringList({"Open...", "Save", "Save As...", "Reset", "-", "Customize...", "Allow Customization", "-",
                           "Font...", "Zoom In", "Zoom Out", "Zoom 100%", "-", "Print..."}));
    // Zoom In is Ctrl with the keypad plus key, not the main-keyboard plus.
    EXPECT_EQ(frame->ActionZoomIn->Shortcut(),
              QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)));
    EXPECT_EQ(frame->ActionFilePrint->Shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_FALSE(frame->ActionFilePrint->Enabled());
    EXPECT_EQ(frame->ActionFileClose->Caption(), "OK");
    EXPECT_EQ(frame->ActionListFrameLayoutImages, &MenuImages().cxImageListFrameEditorNavBar);
}

TEST_F(FrameLayout, AMoveSavedOnYesIsShownByTheNextFrameAndMovingBackDeletesTheFile) {
    {
        auto frame = MakeFrame();
        // What a save cut off earlier left beside the file goes with the next save.
        const QString leftover = LayoutFile() + ".Xy12Ab";
        {
            QFile stale(leftover);
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        }
        const auto dialogs = Customise(*frame, MoveOneToAxles);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].Text, "Would you like to save the new layout?");
        EXPECT_EQ(dialogs[0].Type, DialogType::Information);
        EXPECT_EQ(dialogs[0].Buttons, DialogButton::Yes | DialogButton::No);
        EXPECT_TRUE(QFileInfo::exists(LayoutFile()));
        EXPECT_FALSE(QFileInfo::exists(leftover));
    }
    auto frame = MakeFrame();
    EXPECT_EQ(ParentOf(*frame, "ItemOne")->Name(), "GroupB");
    // The move must reach the widgets too: EditOne has to sit inside GroupB's frame widget, not
    // only be listed under GroupB.
    EXPECT_TRUE(frame->dxLayoutControlFrameLayout->FindGroup("GroupB")->Frame()->isAncestorOf(
        frame->findChild<QLineEdit*>("EditOne")));

    // Moving back makes the arrangement equal to the built-in one, so answering Yes deletes the
    // file instead of writing it, and destruction does not create it again.
    Customise(*frame, MoveOneBack);
    EXPECT_FALSE(QFileInfo::exists(LayoutFile()));
    frame.reset();
    EXPECT_FALSE(QFileInfo::exists(LayoutFile()));
}

TEST_F(FrameLayout, AnsweringNoKeepsTheArrangementUnsavedAndAnEmptyHistoryAsksNothing) {
    auto frame = MakeFrame();
    // A session with no steps asks nothing.
    EXPECT_TRUE(Customise(*frame, [](LayoutControl&) {}).empty());
    const auto dialogs = Customise(*frame, MoveOneToAxles, DialogButton::No);
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(LayoutFile()));
    // Answering No writes no file but keeps the move on screen.
    EXPECT_EQ(ParentOf(*frame, "ItemOne")->Name(), "GroupB");
    // The earlier steps keep the history, so an unchanged session asks again.
    EXPECT_EQ(Customise(
                  *frame, [](LayoutControl&) {}, DialogButton::No)
                  .size(),
              1u);
}

// The first frame saves the move. The second hides ItemTwo and answers No, so it has steps in its
// history but no new file.
TEST_F(FrameLayout, ResetUndoesThisRunsStepsAndKeepsTheFile) {
    { Customise(*MakeFrame(), MoveOneToAxles); }
    auto frame = MakeFrame();
    Customise(
        *frame, [](LayoutControl& c) { EXPECT_TRUE(c.HideElement(c.Find("ItemTwo"))); }, DialogButton::No);
    // With steps in the history, Reset only undoes this run's steps: ItemTwo shows again, ItemOne
    // stays in GroupB as the file says, and the file stays.
    ASSERT_TRUE(frame->ActionLayoutReset->Execute());
    EXPECT_FALSE(frame->dxLayoutControlFrameLayout->Find("ItemTwo")->Hidden());
    EXPECT_EQ(ParentOf(*frame, "ItemOne")->Name(), "GroupB");
    EXPECT_EQ(frame->dxLayoutControlFrameLayout->UndoCount(), 0);
    EXPECT_TRUE(QFileInfo::exists(LayoutFile()));

    // With the history empty Reset goes back to the built-in arrangement and deletes the file.
    ASSERT_TRUE(frame->ActionLayoutReset->Execute());
    EXPECT_EQ(ParentOf(*frame, "ItemOne")->Name(), "GroupA");
    EXPECT_FALSE(QFileInfo::exists(LayoutFile()));
    // After the second Reset the control's text equals the frame's built-in arrangement exactly.
    EXPECT_EQ(frame->dxLayoutControlFrameLayout->SaveToText(), frame->BuiltInLayout());
    EXPECT_TRUE(frame->ActionLayoutReset->Execute());  // no file at all: still fine
}

TEST_F(FrameLayout, SwitchedOffTheEditingActionsAreDisabledOnLaterFramesButZoomWorks) {
    {
        auto frame = MakeFrame();
        ASSERT_TRUE(frame->ActionLayoutAllowCustomization->Checked());
        // Executing the checked toggle switches customisation off, and the setting outlives the
        // frame.
        ASSERT_TRUE(frame->ActionLayoutAllowCustomization->Execute());
        EXPECT_FALSE(frame->ActionLayoutAllowCustomization->Checked());
    }
    EXPECT_FALSE(TAppSettings().LayoutAllowCustomization);
    auto frame = MakeFrame();
    EXPECT_FALSE(frame->ActionLayoutAllowCustomization->Checked());
    for (Action* action : {frame->ActionLayoutOpen, frame->ActionLayoutSave, frame->ActionLayoutSaveAs,
                           frame->ActionLayoutCustomize, frame->ActionLayoutReset, frame->ActionFontChoose})
        EXPECT_FALSE(action->Enabled()) << action->Name().toStdString();
    const int size = frame->font().pointSize();
    EXPECT_TRUE(frame->ActionZoomIn->Execute());
    EXPECT_EQ(frame->font().pointSize(), size + 1);
    // Zoom changes the frame's font by one point, and the edits inside the control follow it.
    EXPECT_EQ(frame->dxLayoutControlFrameLayout->findChild<QLineEdit*>("EditOne")->font().pointSize(), size + 1);
    // Nothing is saved while switched off, even a changed arrangement.
    frame->dxLayoutControlFrameLayout->MoveElement(frame->dxLayoutControlFrameLayout->Find("ItemOne"),
                                                   frame->dxLayoutControlFrameLayout->FindGroup("GroupB"));
    frame.reset();
    EXPECT_FALSE(QFileInfo::exists(LayoutFile()));
}

TEST_F(FrameLayout, ZoomOutStopsAtOnePointAndFontChoiceApplies) {
    auto frame = MakeFrame();
    QFont small = frame->font();
    small.setPointSize(2);
    frame->setFont(small);
    frame->ActionZoomOut->Execute();
    // Zoom Out takes 2 to 1 and then stays at 1.
    EXPECT_EQ(frame->font().pointSize(), 1);
    frame->ActionZoomOut->Execute();
    EXPECT_EQ(frame->font().pointSize(), 1);

    QFont chosen("Liberation Mono", 15);
    ScopedFontDialogAnswerer answerer([&](const QFont&) { return std::optional<QFont>(chosen); });
    frame->ActionFontChoose->Execute();
    ASSERT_EQ(answerer.Requests().size(), 1u);
    // The dialog is offered the frame's current font (1 point), and the font it returns (15
    // points) is applied.
    EXPECT_EQ(answerer.Requests()[0].pointSize(), 1);
    EXPECT_EQ(frame->font().pointSize(), 15);
}

TEST_F(FrameLayout, ABadOrForeignLayoutFileLoadsTheBuiltInArrangementAndStays) {
    // One file cannot be parsed at all; the other is well formed but names an item this frame does
    // not have.
    const QByteArray files[] = {
        "garbage without sections\n[unterminated",
        "[Layout]\nFormat=1\nRoot=x\n\n[Item:SomeOtherScreenItem]\nKind=Item\nParent=x\nIndex=0\n",
    };
    QString builtIn;
    {
        auto frame = MakeFrame();
        builtIn = frame->dxLayoutControlFrameLayout->SaveToText();
    }
    for (const QByteArray& content : files) {
        WriteBytes(LayoutFile(), content);
        auto frame = MakeFrame();
        // Both fall back to the arrangement a frame with no file gets.
        EXPECT_EQ(frame->dxLayoutControlFrameLayout->SaveToText(), builtIn);
        EXPECT_EQ(frame->dxLayoutControlFrameLayout->ItemCount(), 5);
        frame.reset();  // saves the unchanged arrangement: the file is not taken for a stale one
        // The bytes stay as written, so the unchanged arrangement neither overwrites nor deletes a
        // file the frame could not use.
        EXPECT_EQ(ReadBytes(LayoutFile()), content);
    }
}

// Borders go only on groups whose caption shows and is exactly "New Group", "Remove Me" or "To
// Remove". "new group" keeps its border because the match depends on case, and "New Group" keeps
// it when its caption is hidden.
TEST(LayoutControlHelpers, HideNewGroupBordersHidesNewAndRemoveGroupsOnly) {
    LayoutControl control;
    const struct {
        const char* caption;
        bool showCaption;
        bool borderAfter;
    } cases[] = {
        {"New Group", true, false}, {"Remove Me", true, false}, {"To Remove", true, false}, {"new group", true, true},
        {"remove me", true, true},  {"New Group", false, true}, {"Weight", true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Both loops produce the names Group1 to Group7 in the same order, so the second loop
        // finds each case's group.
        LayoutGroup* group = control.AddGroup(control.Root(), QString("Group%1").arg(++n), c.caption);
        group->SetShowCaption(c.showCaption);
    }
    HideNewGroupBorders(control);
    n = 0;
    for (const auto& c : cases) {
        LayoutGroup* group = control.FindGroup(QString("Group%1").arg(++n));
        EXPECT_EQ(group->ShowBorder(), c.borderAfter) << c.caption << " shown " << c.showCaption;
    }
}

TEST_F(FrameLayout, Zoom100ReturnsToTheApplicationFontAtNinetySixPixelsPerInch) {
    auto frame = MakeFrame();
    // The check needs a 96-dpi screen: Zoom 100% is compared with the application font as it is.
    ASSERT_EQ(qRound(frame->screen()->logicalDotsPerInch()), 96);
    for (int i = 0; i < 3; ++i) frame->ActionZoomIn->Execute();
    EXPECT_EQ(frame->font().pointSize(), QApplication::font().pointSize() + 3);
    frame->ActionZoomReset->Execute();
    // The whole font is compared, not only its size.
    EXPECT_EQ(frame->font(), QApplication::font());
}

TEST_F(FrameLayout, UiStateIsRestoredFromTheUiFileIncludingWhatTheScreenAdds) {
    // A prewritten UI file holds dialog state and a section named kName that only the builder's
    // property reads.
    WriteBytes(UiFile(),
               "[dxOpenFileDialogLayout]\nFileName=saved.ini\nFilterIndex=3\n\n[FrameLayoutSample]\nNote=kept\n");
    QString note;
    auto frame = std::make_unique<TFrameLayout>(nullptr, kName, [&](TFrameLayout& f) {
        BuildSample(f);
        // A property registered inside the builder is read from the UI file during construction
        // and written back at destruction.
        f.cxPropertiesStoreFrameLayout.AddProperty(
            kName, "Note", [&] { return note; }, [&](const QString& v) { note = v; });
    });
    EXPECT_EQ(frame->dxOpenFileDialogLayout.FileName, "saved.ini");
    EXPECT_EQ(frame->dxOpenFileDialogLayout.FilterIndex, 3);
    EXPECT_EQ(note, "kept");
    note = "changed";
    frame.reset();
    EXPECT_TRUE(ReadBytes(UiFile()).contains("Note=changed"));
}

TEST_F(FrameLayout, ALayoutThatCannotBeSavedAtDestructionKeepsTheOldFileAndIsReportedOnce) {
    // When a child run is returned, this process only reports that run's result; the rest of the
    // test runs in the child.
    if (const auto child = RerunAsNobody()) {
        EXPECT_TRUE(child->Passed()) << child->output.toStdString();
        return;
    }
    { Customise(*MakeFrame(), MoveOneToAxles); }
    const QByteArray old = ReadBytes(LayoutFile());
    ASSERT_FALSE(old.isEmpty());
    auto frame = MakeFrame();
    LayoutControl& c = *frame->dxLayoutControlFrameLayout;
    ASSERT_TRUE(c.MoveElement(c.Find("ItemTwo"), c.FindGroup("GroupB")));
    // The folder's permissions are kept and restored right after destruction, so later steps can
    // still write and delete there.
    const QFile::Permissions writable = QFile(Folder()).permissions();
    // Owner read and search only: no file can be created in the folder, so the layout save fails.
    ASSERT_TRUE(QFile::setPermissions(Folder(), QFile::ReadOwner | QFile::ExeOwner));
    const CapturedWarnings warnings;
    frame.reset();  // with customisation on, destruction saves the changed arrangement
    QFile::setPermissions(Folder(), writable);

    EXPECT_EQ(ReadBytes(LayoutFile()), old);
    const QString file = QDir::toNativeSeparators(LayoutFile());
    // "ermission denied" matches whether or not the first letter is capitalised; the warning must
    // also name the file with native separators.
    EXPECT_EQ(warnings.Count({file, "ermission denied"}), 1) << warnings.Messages().join('\n').toStdString();
    EXPECT_TRUE(WaitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<AlertWindow*>(widget))
                for (const AlertMessage& message : alert->Messages())
                    if (message.Text.contains(file)) return true;
        return false;
    })) << "the operator is told as well";
}

TEST_F(FrameLayout, ALayoutFileAboveTheSizeCapIsSkippedWithOneWarningAndLeftInPlace) {
    QString builtIn;
    {
        auto frame = MakeFrame();
        builtIn = frame->dxLayoutControlFrameLayout->SaveToText();
    }
    // A valid arrangement, padded with comment lines to 2 MiB.
    QByteArray content = builtIn.toUtf8();
    // Makes the file a valid arrangement that differs from the built-in one, so reading it would
    // show in SaveToText.
    content.replace("Parent=GroupA", "Parent=GroupB");
    // Each padding line is 2 + 1022 + 1 = 1025 bytes, appended until the file is at least 2097152
    // bytes, twice the 1048576-byte limit.
    const QByteArray padding = "; " + QByteArray(1022, 'x') + "\n";
    while (content.size() < 2 * 1024 * 1024) content += padding;
    WriteBytes(LayoutFile(), content);
    const CapturedWarnings warnings;
    auto frame = MakeFrame();
    EXPECT_EQ(frame->dxLayoutControlFrameLayout->SaveToText(), builtIn);
    frame.reset();
    EXPECT_EQ(warnings.Count({LayoutFile(), QString("is not read"), QString("above the limit of 1048576")}), 1)
        << warnings.Messages().join('\n').toStdString();
    EXPECT_EQ(ReadBytes(LayoutFile()), content);
}

// The arrangement and the UI state are stored at destruction; on a full disk both old files stay whole, and each
// failure is told once, the layout's also to the operator.
TEST_F(FrameLayout, OnAFullDiskTheLayoutAndTheUiStateKeepTheirOldFilesAndEachFailureIsToldOnce) {
    // When a child run is returned, only that run's result is checked here.
    if (const auto child = RerunUnlessRoot()) {
        EXPECT_TRUE(child->Passed()) << child->output.toStdString();
        return;
    }
    FullDisk disk(Folder());
    // An empty Problem means the full-disk setup could be prepared.
    ASSERT_TRUE(disk.Problem().isEmpty()) << disk.Problem().toStdString();
    { Customise(*MakeFrame(), MoveOneToAxles); }
    const QByteArray oldLayout = ReadBytes(LayoutFile());
    const QByteArray oldUi = ReadBytes(UiFile());
    ASSERT_FALSE(oldLayout.isEmpty());
    ASSERT_FALSE(oldUi.isEmpty());
    // Hidden files are listed so that a leftover temporary would show up; ".filler" is removed
    // from the later list because the full-disk setup adds it.
    const QStringList before = QDir(Folder()).entryList(QDir::Files | QDir::Hidden);

    auto frame = MakeFrame();
    LayoutControl& c = *frame->dxLayoutControlFrameLayout;
    ASSERT_TRUE(c.MoveElement(c.Find("ItemTwo"), c.FindGroup("GroupB")));
    // A changed open-dialog folder gives the UI state something new to write, so its save fails on
    // the full disk too.
    frame->dxOpenFileDialogLayout.InitialDir = TestHome();
    disk.Fill();
    const CapturedWarnings warnings;
    frame.reset();

    EXPECT_EQ(ReadBytes(LayoutFile()), oldLayout);
    EXPECT_EQ(ReadBytes(UiFile()), oldUi);
    QStringList after = QDir(Folder()).entryList(QDir::Files | QDir::Hidden);
    after.removeAll(".filler");
    EXPECT_EQ(after, before) << "no temporary file is left";
    const QString failure = disk.Failure();
    EXPECT_EQ(warnings.Count({QDir::toNativeSeparators(LayoutFile()), failure}), 1)
        << warnings.Messages().join('\n').toStdString();
    EXPECT_EQ(warnings.Count({QDir::toNativeSeparators(UiFile()), failure}), 1)
        << warnings.Messages().join('\n').toStdString();
    // Exactly the two failures are reported, one for each file.
    EXPECT_EQ(warnings.Messages().size(), 2) << warnings.Messages().join('\n').toStdString();
    EXPECT_TRUE(WaitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<AlertWindow*>(widget))
                for (const AlertMessage& message : alert->Messages())
                    if (message.Text.contains(QDir::toNativeSeparators(LayoutFile())) && message.Text.contains(failure))
                        return true;
        return false;
    })) << "the operator is told as well";
}

// A FIFO, a link to /dev/zero or a folder in place of the layout or the UI-state file: the frame is built with
// its built-in arrangement without blocking, and each is told once.
TEST_F(FrameLayout, ASpecialFileInPlaceOfTheLayoutOrUiFileLeavesTheBuiltInStateAndIsToldOnce) {
    QString builtIn;
    {
        auto frame = MakeFrame();
        builtIn = frame->dxLayoutControlFrameLayout->SaveToText();
    }
    // Each special kind is tried in place of each of the two files, one at a time, starting from a
    // folder that holds neither file.
    for (const SpecialFileKind& kind : SpecialFileKinds()) {
        for (const QString& file : {LayoutFile(), UiFile()}) {
            SCOPED_TRACE(std::string(kind.said) + " as " + file.toStdString());
            QFile::remove(LayoutFile());
            QFile::remove(UiFile());
            // Removes a directory that an earlier kind may have left at this path, since
            // QFile::remove does not delete folders.
            QDir(file).removeRecursively();
            ASSERT_TRUE(kind.make(file));
            const CapturedWarnings warnings;
            auto frame = MakeFrame();
            EXPECT_EQ(frame->dxLayoutControlFrameLayout->SaveToText(), builtIn);
            frame.reset();
            // Exactly one warning, naming the file with native separators and the kind's
            // description.
            EXPECT_EQ(warnings.Count({QDir::toNativeSeparators(file), kind.said}), 1)
                << warnings.Messages().join('\n').toStdString();
            QDir(file).removeRecursively();
        }
    }
}
