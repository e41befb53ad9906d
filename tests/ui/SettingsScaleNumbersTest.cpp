// The numbers the scale settings page refuses: what is no port in a port editor, Esc, leaving the page and
// closing the window with a refused text.
#include <QApplication>
#include <QTabWidget>
#include <QTest>

#include "tests/ui/SettingsScaleTestSupport.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFrameAbout.h"

using namespace kestrelon;
using namespace kestrelon::test;
using platform::DialogButton;
using platform::ScopedDialogAnswerer;

namespace {

// The stored value of a column of the one scale, as the database file holds it.
QString Stored(const char* table, const char* column) {
    // Opens a new connection to the database file on each call, so the value read is what was
    // written to the file and not what the page's query holds in memory. It takes the first column
    // of the first row and expects at least one row, since the page keeps a single scale.
    auto db = OpenDatabase(ScaleDatabasePath());
    return Rows(*db, QString("SELECT %1 FROM %2").arg(column, table))[0][0].toString();
}

// Replaces the text at once, as pasting does.
void Paste(platform::DbTextEdit* edit, const QString& text) {
    // setText alone is a programmatic change, so the signal an operator's edit gives is emitted by
    // hand. The editor then treats the whole new text as typed at once.
    edit->setText(text);
    emit edit->textEdited(text);
}

// Keeps the recorded dialogs' texts in the order they were shown, so one comparison checks both
// the number of messages and their wording.
QStringList Texts(const ScopedDialogAnswerer& answers) {
    QStringList texts;
    for (const platform::DialogRequest& dialog : answers.Dialogs()) texts << dialog.Text;
    return texts;
}

}  // namespace

// For each of the four port editors: a good value is stored, every refused text gives one message
// naming the editor's caption and leaves the file unchanged, Esc brings the stored value back with
// nothing left pending, and the accepted values are stored.
TEST_F(SettingsScaleTest, EveryPortEditorRefusesWhatIsNoPortByItsCaptionAndEscBringsBackTheStoredValue) {
    TFrameSettingsScale& f = MakePage();
    const struct {
        platform::DbTextEdit* edit;
        const char* caption;
        const char* table;
        const char* column;
        // Whether 0 is taken as a value. It is taken for the server and UDP ports and refused for
        // both tcp_port columns.
        bool zeroIsAPort;
    } editors[] = {
        // 0: the system picks the weight page's port.
        {f.cxDBTextEditServerPort, "Port", "scale_server", "port", true},
        // 0: a new scale's client without a destination.
        {f.cxDBTextEditUDPPort, "Port", "scale_udp_client", "port", true},
        {f.DevicePort->TCPPort, "Port number", "scale_port", "tcp_port", false},
        {f.RemoteDisplayPort->TCPPort, "Port", "scale_remote_display_port", "tcp_port", false},
    };
    for (const auto& e : editors) {
        SCOPED_TRACE(e.edit->objectName().toStdString());
        // A known value is stored first, so every refusal below can be checked against "4001" in
        // the file.
        Paste(e.edit, "4001");
        e.edit->PostEditValue();
        ASSERT_EQ(Stored(e.table, e.column), "4001");
        // 65536 is one past 65535, the highest port. 2147483648 is one past the largest 32-bit
        // signed int. 4294967297 is 2^32+1, which would become 1 if cut to 32 bits. "ten" and
        // "80.5" are no integers, and the twenty-digit text overflows 64 bits.
        QStringList refused = {"65536", "-1", "2147483648", "4294967297", "ten", "80.5", "99999999999999999999"};
        if (!e.zeroIsAPort) refused << "0";
        for (const QString& text : refused) {
            SCOPED_TRACE(text.toStdString());
            const ScopedDialogAnswerer answers(DialogButton::OK);
            Paste(e.edit, text);
            // The message comes only when the value is posted, never while the text is being
            // replaced.
            EXPECT_TRUE(answers.Dialogs().empty()) << "nothing is said before leaving";
            e.edit->PostEditValue();
            // Exactly one message of the form "<caption>: '<text>' is not a valid number", for
            // example "Port number: '0' is not a valid number" for the device's TCP port.
            EXPECT_EQ(Texts(answers), QStringList{QString("%1: '%2' is not a valid number").arg(e.caption, text)});
            EXPECT_EQ(e.edit->text(), text) << "kept for the user to correct";
            EXPECT_EQ(Stored(e.table, e.column), "4001");

            // Esc drops the refused text and shows the stored value again. Posting afterwards must
            // add no dialog, so the count in this answerer's scope stays at one.
            QTest::keyClick(e.edit, Qt::Key_Escape);
            EXPECT_EQ(e.edit->text(), "4001");
            e.edit->PostEditValue();
            EXPECT_EQ(answers.Dialogs().size(), 1u) << "nothing is pending after Esc";
            EXPECT_EQ(Stored(e.table, e.column), "4001");
        }
        // 1 and 65535 are the two ends of the port range and 80 is an ordinary port. 0 is added
        // only where zeroIsAPort allows it.
        QStringList taken = {"1", "65535", "80"};
        if (e.zeroIsAPort) taken << "0";
        for (const QString& text : taken) {
            const ScopedDialogAnswerer answers(DialogButton::OK);
            Paste(e.edit, text);
            e.edit->PostEditValue();
            EXPECT_TRUE(answers.Dialogs().empty()) << text.toStdString();
            EXPECT_EQ(Stored(e.table, e.column), text);
        }
    }
}

// Each spin editor's limits are checked, and then three out-of-range numbers are typed and
// confirmed with Return. Whatever the editor does with the digits, the stored field must stay
// inside its limits.
TEST_F(SettingsScaleTest, TypedNumbersOutsideASpinEditorsLimitsAreNeverStored) {
    TFrameSettingsScale& f = MakePage();
    const struct {
        platform::DbSpinEdit* spin;
        int lowest;
        int highest;
    } spins[] = {
        {f.DevicePort->TimeOut, 0, 600000},         {f.DevicePort->DelayAfterPortClose, 0, 2000},
        {f.RemoteDisplayPort->TimeOut, 0, 5000},    {f.RemoteDisplayPort->DelayAfterPortClose, 0, 2000},
        {f.cxDBSpinEditAnimationInterval, 0, 5000}, {f.cxDBSpinEditPacketLength, 0, 64},
        {f.cxDBSpinEditStartPosition, 1, 256},      {f.cxDBSpinEditEndPosition, 1, 256},
        {f.cxDBSpinEditUpdateInterval, 0, 60000},
    };
    for (const auto& s : spins) {
        SCOPED_TRACE(s.spin->objectName().toStdString());
        EXPECT_EQ(s.spin->minimum(), s.lowest);
        EXPECT_EQ(s.spin->maximum(), s.highest);
        // qint64 lets highest+1, lowest-1 and 4294967297 be formed without int overflow. For the
        // packet length, limited to 0..64, the typed texts are "65", "-1" and "4294967297".
        for (const qint64 typed : {qint64(s.highest) + 1, qint64(s.lowest) - 1, qint64(4294967297)}) {
            // Selecting all first makes the typed digits replace the current value instead of
            // being added to it.
            s.spin->selectAll();
            QTest::keyClicks(s.spin, QString::number(typed));
            QTest::keyClick(s.spin, Qt::Key_Return);
            // Reads the bound field, not the editor's text, so the check covers what actually
            // reaches the data set.
            const int stored = s.spin->GetField()->AsInteger();
            EXPECT_GE(stored, s.lowest) << typed;
            EXPECT_LE(stored, s.highest) << typed;
        }
    }
}

TEST_F(SettingsScaleTest, EscInAnEditorThatPostsOnLeavingDropsTheTypedText) {
    TFrameSettingsScale& f = MakePage();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    auto* description = f.findChild<platform::DbTextEdit*>("cxGridScalesDBCardView1description");
    ASSERT_NE(description, nullptr);
    // The test depends on this post mode: with OnExit the typed text stays in the editor until
    // focus leaves, so Esc can still drop it.
    ASSERT_EQ(description->PostMode(), platform::DbPostMode::OnExit);
    const QString stored = Stored("scale_general", "description");
    description->setFocus();
    description->selectAll();
    QTest::keyClicks(description, "typed, then not wanted");
    QTest::keyClick(description, Qt::Key_Escape);
    EXPECT_EQ(description->text(), stored);
    description->PostEditValue();
    // Flushes anything left pending, so the file read below shows the final state after Esc.
    Settings().PostPendingChanges();
    EXPECT_EQ(Stored("scale_general", "description"), stored);
    // With nothing pending Esc passes on.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(description, &escape);
    EXPECT_FALSE(escape.isAccepted());
}

namespace {

// The program's main window with the settings page over a stand-in weighing screen.
class SettingsScaleInTheWindow : public SettingsScaleTest {
protected:
    // Every test in this fixture starts with the program window already open on the scale settings
    // page.
    void SetUp() override {
        SettingsScaleTest::SetUp();
        OpenWindow();
    }
    // Destroys the window. The close test may already have reset it, which leaves nothing to do
    // here.
    void TearDown() override { window.reset(); }

    // The window on the settings page, its Server tab in front.
    void OpenWindow() {
        window = ShowProgramWindow(MakeWeighingStandIn);
        ASSERT_NE(window, nullptr);
        window->ActionSettingsScale.Execute();
        page = qobject_cast<TFrameSettingsScale*>(window->FrameSettingsScale);
        ASSERT_NE(page, nullptr);
        // The server port's grandparent is taken to be the tab page that holds it. The visibility
        // check below asserts that this tab really came to the front.
        page->dxLayoutControl1GroupProperties->setCurrentWidget(
            page->cxDBTextEditServerPort->parentWidget()->parentWidget());
        ASSERT_TRUE(page->cxDBTextEditServerPort->isVisible());
    }

    // Types into the server port with the focus in it, as the operator does.
    void TypeIntoServerPort(const QString& text) {
        // Focus arrives as it does by Tab, and the text is selected, so the typed keys replace the
        // stored port.
        page->cxDBTextEditServerPort->setFocus(Qt::TabFocusReason);
        page->cxDBTextEditServerPort->selectAll();
        QTest::keyClicks(page->cxDBTextEditServerPort, text);
    }

    // Declared before the window, so it is destroyed after the window, in reverse order of
    // declaration.
    TDMSkinController skins;
    std::unique_ptr<TFormMain> window;
    TFrameSettingsScale* page = nullptr;
};

}  // namespace

TEST_F(SettingsScaleInTheWindow, LeavingThePageWithARefusedTextBringsBackTheStoredValueAndSaysSoOnce) {
    const QString before = Stored("scale_server", "port");
    {
        const ScopedDialogAnswerer answers(DialogButton::OK);
        TypeIntoServerPort("ten");
        // Showing the About page is how the settings page is left. The assertion checks that the
        // refused text did not stop the switch.
        window->ActionAbout.Execute();
        ASSERT_EQ(window->ShownPage(), window->FrameAbout);
        // The single message names the refused text and the stored value that is shown again, and
        // the editor holds that value right after it.
        EXPECT_EQ(Texts(answers), QStringList{QString("Port: 'ten' is not a valid number; the stored value '%1' is "
                                                      "shown again.")
                                                  .arg(before)});
        EXPECT_EQ(page->cxDBTextEditServerPort->text(), before);
    }
    {
        const ScopedDialogAnswerer answers(DialogButton::OK);
        // Coming back and leaving again says nothing, because the editor already shows the stored
        // value and nothing is pending.
        window->ActionSettingsScale.Execute();
        EXPECT_EQ(page->cxDBTextEditServerPort->text(), before);
        window->ActionAbout.Execute();
        EXPECT_TRUE(answers.Dialogs().empty()) << Texts(answers).join('\n').toStdString();
    }
    EXPECT_EQ(Stored("scale_server", "port"), before);
    // The weighing screen's own query must also still hold the old port, not only the database
    // file.
    EXPECT_EQ(window->WeighingScreen.DMScale->GetScaleSettings()->QueryScaleServer.FieldByName("port").AsString(),
              before);
}

// The closing window asks only its exit question, answered Yes. No refusal message may follow it,
// and the stored port stays as it was.
TEST_F(SettingsScaleInTheWindow, ARefusedTextAtTheCloseOfTheWindowAsksAndShowsNothingAfterTheExitQuestion) {
    // Text that is no number, and a number that is no port.
    for (const char* typed : {"ten", "-1"}) {
        SCOPED_TRACE(typed);
        // The previous pass reset the window, so it is opened again.
        if (!window) OpenWindow();
        const QString before = Stored("scale_server", "port");
        const ScopedDialogAnswerer answers(DialogButton::Yes);
        TypeIntoServerPort(typed);
        ASSERT_TRUE(window->close());
        // The window is destroyed inside the answerer's scope, so any message shown while it is
        // torn down would also be recorded.
        window.reset();
        EXPECT_EQ(Texts(answers), QStringList{"Are you sure you want to exit?"});
        EXPECT_EQ(Stored("scale_server", "port"), before);
    }
}
