/*
 * Drives the scale settings page through its test connection, its log and its gauge preview, and
 * checks what the operator would see. Each test builds the page with MakePage from the shared
 * fixture. It sets the device and weight-page ports through the page's own editors or through the
 * settings queries, flips the open/close toggle, and waits on the event loop with WaitUntil until
 * the outcome settles. A simulator process, local sockets held open, a port nothing listens on, or
 * a locked pseudo-terminal serves as the scale's peer, so that success, refusal, a port in use and
 * a dropped link can each be produced when a test needs it. Edited values reach the module only
 * after PostPendingChanges, so every setup posts before the toggle is turned on.
 */
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>
#include <QUdpSocket>

#include "platform/core/Launcher.h"
#include "platform/widgets/DbCardView.h"
#include "platform/widgets/DbNavigator.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/FormattedLabel.h"
#include "platform/widgets/GaugeControl.h"
#include "support/Screenshot.h"
#include "support/SerialTestSupport.h"
#include "tests/ui/SettingsScaleTestSupport.h"

using namespace kestrelon;
using namespace kestrelon::test;
using platform::DialogButton;
using platform::ScopedDialogAnswerer;
namespace nav = platform::NavigatorButton;

namespace {

// Adds helpers to the shared settings-scale fixture that set the shown scale's connection through
// the page editors. Each change goes through the same signal-and-post path as an operator's
// typing, rather than being written straight into the record.
class SettingsScaleConnectionTest : public SettingsScaleTest {
protected:
    // Replaces the text as typing does, and leaves the editor.
    static void Type(platform::DbTextEdit* edit, const QString& text) {
        // A line edit's setText raises no textEdited by itself, so the signal is emitted by hand
        // below. That way the handlers that react to user edits run, just as they would for real
        // typing.
        edit->setText(text);
        emit edit->textEdited(text);
        // Pushes the editor's text into the record, as leaving the field would; without this the
        // typed value could stay only in the widget.
        edit->PostEditValue();
    }

    // The shown scale as a TCP client of 127.0.0.1:port.
    void UseTcpPort(TFrameSettingsScale& f, quint16 port) {
        // The layer is picked first so that the address and port editors typed into next are the
        // ones the TCP layer uses.
        Pick(f.DevicePort->DeviceLayer, "TCP");
        Type(f.DevicePort->IPAddress, "127.0.0.1");
        Type(f.DevicePort->TCPPort, QString::number(port));
        // Posts the edits so that the module reads this address and port when the toggle is turned
        // on.
        Settings().PostPendingChanges();
    }

    // The shown scale as a TCP client of the simulator, with its weight page on a free port.
    void UseSimulator(TFrameSettingsScale& f, quint16 simulatorPort, quint16 serverPort) {
        UseTcpPort(f, simulatorPort);
        // The weight page's listening port; tests pass 0 when they need the page not to listen.
        Type(f.cxDBTextEditServerPort, QString::number(serverPort));
        // The end string is written in caret notation, matching the simulator's \r\n terminator.
        // setEditText raises no textEdited, so the line edit's signal is emitted by hand, as in
        // Type.
        f.cxDBComboBoxEndString->setEditText("^M^J");
        emit f.cxDBComboBoxEndString->lineEdit()->textEdited("^M^J");
        f.cxDBComboBoxEndString->PostEditValue();
        // Posted again because the server port and the end string were edited after UseTcpPort's
        // own post.
        Settings().PostPendingChanges();
    }
};

}  // namespace

TEST_F(SettingsScaleConnectionTest, TheToggleOverTheSimulatorLogsPacketsAndLocksTheConnectionEditors) {
    // The simulator sends a start byte, alternates two weights with a kg suffix, and ends each
    // packet with \r\n every 100 ms. Port 0 is resolved by the simulator, and the real port is
    // read back through ListeningPort.
    Simulator sim({"--tcp-server", "0", "--start", "\\x02", "--weights", "1250,1260", "--suffix", "kg", "--end",
                   "\\r\\n", "--interval", "100"});
    const quint16 simPort = sim.ListeningPort();
    // A zero port means the simulator never listened, and every check below would fail for that
    // reason rather than because of the page.
    ASSERT_NE(simPort, 0);
    TFrameSettingsScale& f = MakePage();
    f.show();
    // A port the weight page can bind, so that the link markup checked below gains this port.
    const quint16 serverPort = FreeTcpPort();
    UseSimulator(f, simPort, serverPort);
    // Kept so that the test can show the link changes once the connection opens.
    const QString before = f.Preview->LinkMarkup();

    // Turning the toggle on connects within this call; the very next line checks IsConnected
    // without waiting.
    f.Preview->dxToggleSwitchPortOpenClose->setChecked(true);
    ASSERT_TRUE(f.Preview->TestScale->IsConnected());
    EXPECT_EQ(f.Preview->dxToggleSwitchPortOpenClose->text(), "Opened");
    // The first weight can take some time to arrive, so the log is polled for up to 30 s.
    ASSERT_TRUE(WaitUntil([&] { return f.Log->cxMemo1->toPlainText().contains("1250"); }, 30s));
    EXPECT_TRUE(f.Log->cxMemo1->toPlainText().contains("^M^J"));  // control characters shown
    // While the test connection is open, every connection editor, the test-value field and the
    // second properties tab are locked, so the settings in use cannot change under the open link.
    for (QWidget* editor :
         {static_cast<QWidget*>(f.DevicePort->DeviceLayer), static_cast<QWidget*>(f.DevicePort->IPAddress),
          static_cast<QWidget*>(f.DevicePort->TCPPort), static_cast<QWidget*>(f.cxDBTextEditServerPort),
          static_cast<QWidget*>(f.Preview->cxMaskEditTestValue), f.dxLayoutControl1GroupProperties->widget(1)})
        EXPECT_FALSE(editor->isEnabled()) << editor->objectName().toStdString();
    // While the connection is open, the link is URL markup wrapped around the module's server
    // address, and that address carries the weight page's port.
    EXPECT_EQ(f.Preview->LinkMarkup(),
              QString("[URL=http://%1]%1[/URL]").arg(f.Preview->TestScale->GetServerAddress()));
    EXPECT_TRUE(f.Preview->LinkMarkup().contains(":" + QString::number(serverPort)));
    EXPECT_NE(f.Preview->LinkMarkup(), before);
    // The copy button puts exactly the server address, without the markup, on the clipboard.
    f.Preview->cxButton2->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), f.Preview->TestScale->GetServerAddress());
    // The weighing screen's module stays disconnected.
    EXPECT_FALSE(weighing->IsConnected());

    // Closing reverses each change: the module disconnects, the label reads Closed, and the link
    // falls back to the bare address without any port.
    f.Preview->dxToggleSwitchPortOpenClose->setChecked(false);
    EXPECT_FALSE(f.Preview->TestScale->IsConnected());
    EXPECT_EQ(f.Preview->dxToggleSwitchPortOpenClose->text(), "Closed");
    EXPECT_EQ(f.Preview->LinkMarkup(), f.Preview->TestScale->GetServerAddress());
    EXPECT_FALSE(f.Preview->LinkMarkup().contains(':'));
    EXPECT_TRUE(f.DevicePort->IPAddress->isEnabled());
    EXPECT_TRUE(f.dxLayoutControl1GroupProperties->widget(1)->isEnabled());
}

// A serial layer pointed at the Not connected entry cannot open. The toggle must undo itself and
// leave the editors unlocked.
TEST_F(SettingsScaleConnectionTest, AFailedConnectTurnsTheToggleBackOff) {
    TFrameSettingsScale& f = MakePage();
    f.show();
    Pick(f.DevicePort->DeviceLayer, "Serial");
    Pick(f.DevicePort->PortName, "Not connected");
    // Answers the error dialog with OK, so the connect attempt does not block the test on a modal
    // dialog.
    ScopedDialogAnswerer answers(DialogButton::OK);
    f.Preview->dxToggleSwitchPortOpenClose->setChecked(true);
    EXPECT_FALSE(f.Preview->TestScale->IsConnected());
    // The toggle unchecks itself on failure; nothing in the test turns it off.
    EXPECT_FALSE(f.Preview->dxToggleSwitchPortOpenClose->isChecked());
    EXPECT_EQ(f.Preview->dxToggleSwitchPortOpenClose->text(), "Closed");
    EXPECT_TRUE(f.DevicePort->PortName->isEnabled());
    EXPECT_TRUE(f.dxLayoutControl1GroupProperties->widget(1)->isEnabled());
}

// Nothing listens on the port FreeTcpPort returns, so the TCP connect is refused. Unlike the
// serial case, the toggle turns back off later, which is why the test waits for it.
TEST_F(SettingsScaleConnectionTest, ARefusedTcpTestConnectionTurnsTheToggleBackOffAndIsShownInTheAlert) {
    TFrameSettingsScale& f = MakePage();
    f.show();
    const quint16 refusing = FreeTcpPort();
    UseTcpPort(f, refusing);
    // A long display time keeps each alert window open while the loop below reads the alert texts.
    f.Preview->TestScale->dxAlertWindowManager1.SetDisplayTime(600000);
    f.Preview->dxToggleSwitchPortOpenClose->setChecked(true);
    // The refusal arrives after setChecked returns, so the toggle is polled until it has switched
    // itself off.
    ASSERT_TRUE(WaitUntil([&] { return !f.Preview->dxToggleSwitchPortOpenClose->isChecked(); }, 30s));
    EXPECT_EQ(f.Preview->dxToggleSwitchPortOpenClose->text(), "Closed");
    EXPECT_FALSE(f.Preview->TestScale->IsConnected());
    EXPECT_TRUE(f.DevicePort->TCPPort->isEnabled());
    // Only the address and port prefix are fixed; the reason after the colon is left unchecked
    // here.
    const QString expected = QString("127.0.0.1:%1 cannot be reached: ").arg(refusing);
    QString shown;
    EXPECT_TRUE(WaitUntil(
        [&] {
            // The text is rebuilt on every poll, so the failure message shows the alerts as they
            // were on the last try.
            shown.clear();
            for (int i = 0; i < f.Preview->TestScale->dxAlertWindowManager1.Count(); ++i)
                shown += f.Preview->TestScale->dxAlertWindowManager1.Items(i)->CurrentMessage().Text + "\n";
            return shown.contains(expected);
        },
        30s))
        << shown.toStdString();
}

namespace {

// The message beside the toggle, as the operator reads it.
QString FailureShown(const TFrameSettingsScale& f) {
    // Reads the failure label's plain text rather than its markup, so the checks compare what the
    // operator reads.
    return f.Preview->dxFormattedLabelPortFailure->PlainText();
}

// Turns the toggle on and waits until the attempt has settled: connected, or turned back to Closed.
void ToggleOn(TFrameSettingsScale& f, bool expectConnected) {
    f.Preview->dxToggleSwitchPortOpenClose->setChecked(true);
    if (expectConnected) {
        ASSERT_TRUE(WaitUntil([&] {
            // Either the underlying socket or the module counts as connected, so this wait ends as
            // soon as either one reports the link.
            return f.Preview->TestScale->ApdWinsockPort1.IsConnected() || f.Preview->TestScale->IsConnected();
        }));
    } else {
        // On a failed attempt the toggle switches itself back off; the wait ends when it does, and
        // the label must then read Closed.
        ASSERT_TRUE(WaitUntil([&] { return !f.Preview->dxToggleSwitchPortOpenClose->isChecked(); }));
        EXPECT_EQ(f.Preview->dxToggleSwitchPortOpenClose->text(), "Closed");
    }
}

}  // namespace

TEST_F(SettingsScaleConnectionTest, AUdpTestConnectionOnAPortInUseNamesAddressPortAndReasonBesideTheToggle) {
    // Two sockets hold two different UDP ports, so each attempt below must name the port it
    // actually tried, not a port left over from an earlier try.
    QUdpSocket holderA;
    QUdpSocket holderB;
    // Port 0 makes the system pick a free port, which localPort reports after the bind.
    ASSERT_TRUE(holderA.bind(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(holderB.bind(QHostAddress::LocalHost, 0));
    TFrameSettingsScale& f = MakePage();
    f.show();
    // A new page shows no failure before any attempt has been made.
    EXPECT_TRUE(FailureShown(f).isEmpty());
    Pick(f.DevicePort->DeviceLayer, "UDP");
    auto attempt = [&](quint16 port) {
        Type(f.DevicePort->TCPPort, QString::number(port));
        Settings().PostPendingChanges();
        ToggleOn(f, false);
        // The address the module listens on, with the port.
        const QString link = QString("0.0.0.0:%1").arg(port);
        EXPECT_TRUE(WaitUntil([&] { return FailureShown(f).contains(link); })) << FailureShown(f).toStdString();
        EXPECT_TRUE(FailureShown(f).contains("in use")) << FailureShown(f).toStdString();
    };
    // Trying A, then B, then A again shows the label follows each attempt's own port, even when
    // the second failure on A raises no fresh alert.
    attempt(holderA.localPort());
    attempt(holderB.localPort());
    // The module alerts a repeated failure only once; the page still names the port it tried.
    attempt(holderA.localPort());

    // Read before close, because the module retries this exact port once it is free.
    const quint16 freed = holderA.localPort();
    holderA.close();
    Type(f.DevicePort->TCPPort, QString::number(freed));
    Settings().PostPendingChanges();
    // With the port freed, the bind succeeds and the failure label clears.
    ToggleOn(f, true);
    EXPECT_TRUE(WaitUntil([&] { return FailureShown(f).isEmpty(); })) << FailureShown(f).toStdString();
    EXPECT_EQ(f.Preview->dxToggleSwitchPortOpenClose->text(), "Opened");
}

TEST_F(SettingsScaleConnectionTest, ARefusedTcpTestConnectionIsNamedBesideTheToggleUntilAConnectionIsMade) {
    TFrameSettingsScale& f = MakePage();
    f.show();
    // Nothing listens on this port, so the connect is refused.
    const quint16 refusing = FreeTcpPort();
    UseTcpPort(f, refusing);
    ToggleOn(f, false);
    const QString expected = QString("127.0.0.1:%1 cannot be reached: Connection refused").arg(refusing);
    // The full text, reason included, must match exactly.
    EXPECT_TRUE(WaitUntil([&] { return FailureShown(f) == expected; })) << FailureShown(f).toStdString();

    // A listening server on loopback; connecting to it must clear the earlier refusal.
    QTcpServer indicator;
    ASSERT_TRUE(indicator.listen(QHostAddress::LocalHost, 0));
    // The toggle is still off here after the refusal, so the port editor can be changed.
    UseTcpPort(f, indicator.serverPort());
    ToggleOn(f, true);
    EXPECT_TRUE(WaitUntil([&] { return FailureShown(f).isEmpty(); })) << FailureShown(f).toStdString();
    EXPECT_TRUE(f.Preview->dxToggleSwitchPortOpenClose->isChecked());
}

TEST_F(SettingsScaleConnectionTest, AWeightPageThatCannotListenIsNamedBesideTheOpenedToggle) {
    // Holds a TCP port that the weight page then cannot listen on.
    QTcpServer held;
    ASSERT_TRUE(held.listen(QHostAddress::LocalHost, 0));
    // Binding and then closing yields a UDP port that is free at this moment, for the device link
    // itself.
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 freeUdpPort = probe.localPort();
    probe.close();
    TFrameSettingsScale& f = MakePage();
    f.show();
    Pick(f.DevicePort->DeviceLayer, "UDP");
    Type(f.DevicePort->TCPPort, QString::number(freeUdpPort));
    Type(f.cxDBTextEditServerPort, QString::number(held.serverPort()));
    Settings().PostPendingChanges();
    // The device link still opens; only the weight page fails, and that failure is shown beside an
    // Opened toggle.
    ToggleOn(f, true);
    EXPECT_EQ(f.Preview->dxToggleSwitchPortOpenClose->text(), "Opened");
    const QString expected = QString("the weight page cannot listen on port %1").arg(held.serverPort());
    EXPECT_TRUE(WaitUntil([&] { return FailureShown(f).contains(expected); })) << FailureShown(f).toStdString();

    // Turned off first, because the server-port editor stays locked while the connection is open.
    f.Preview->dxToggleSwitchPortOpenClose->setChecked(false);
    // Port 0 keeps the weight page from listening, so no failure remains to show.
    Type(f.cxDBTextEditServerPort, "0");
    Settings().PostPendingChanges();
    ToggleOn(f, true);
    EXPECT_TRUE(WaitUntil([&] { return FailureShown(f).isEmpty(); })) << FailureShown(f).toStdString();
}

TEST_F(SettingsScaleConnectionTest, ASerialPortInUseIsNamedBesideTheToggleUntilItOpens) {
    // A pseudo-terminal pair under the test home, with COM5 linked to its A side, gives the page a
    // serial port the test controls.
    const PtyPair pair(TestHome(), "com5A", "com5B");
    LinkPort(5, pair.LinkA());
    // Holds the port's lock, so the page finds COM5 already in use. Kept in a unique_ptr so that
    // the lock can be released partway through the test.
    auto holder = std::make_unique<LockHolder>(pair.LinkA());
    TFrameSettingsScale& f = MakePage();
    f.show();
    Pick(f.DevicePort->DeviceLayer, "Serial");
    // The port name is written through the port query rather than the combo box, so that the
    // record itself names COM5.
    Port().Edit();
    Port().FieldByName("port_name").SetAsString("COM5");
    Port().Post();
    {
        // Scoped so that the answerer only covers the failed attempt, which must raise exactly one
        // dialog.
        ScopedDialogAnswerer answers(DialogButton::OK);
        ToggleOn(f, false);
        ASSERT_EQ(answers.Dialogs().size(), 1u);
    }
    EXPECT_TRUE(FailureShown(f).contains("serial port COM5")) << FailureShown(f).toStdString();
    EXPECT_TRUE(FailureShown(f).contains("already in use by another application")) << FailureShown(f).toStdString();
    // Switches to the first tab so the screenshot and the visibility checks show the device tab
    // beside the toggle.
    f.dxLayoutControl1GroupProperties->setCurrentIndex(0);
    SaveScreenshot(&f, "SettingsScale_Device_PortInUse", QSize(1280, 800));
    EXPECT_TRUE(ShownInside(&f, f.Preview->dxFormattedLabelPortFailure));
    EXPECT_TRUE(ShownInside(&f, f.Preview->dxToggleSwitchPortOpenClose));

    // Releasing the lock frees COM5, so the next attempt opens and the failure label clears and
    // hides.
    holder.reset();
    ToggleOn(f, true);
    EXPECT_TRUE(WaitUntil([&] { return FailureShown(f).isEmpty(); })) << FailureShown(f).toStdString();
    EXPECT_FALSE(f.Preview->dxFormattedLabelPortFailure->isVisible());
}

TEST_F(SettingsScaleConnectionTest, LeavingThePageClosesTheTestConnection) {
    Simulator sim({"--tcp-server", "0", "--weights", "1250", "--end", "\\r\\n", "--interval", "100"});
    const quint16 simPort = sim.ListeningPort();
    TFrameSettingsScale& f = MakePage();
    f.show();
    UseSimulator(f, simPort, FreeTcpPort());
    f.Preview->dxToggleSwitchPortOpenClose->setChecked(true);
    ASSERT_TRUE(f.Preview->TestScale->IsConnected());
    // Hiding the page closes the test connection, turns the toggle off and detaches the module
    // from the page's log memo.
    f.hide();
    EXPECT_FALSE(f.Preview->TestScale->IsConnected());
    EXPECT_FALSE(f.Preview->dxToggleSwitchPortOpenClose->isChecked());
    EXPECT_EQ(f.Preview->TestScale->LogControl, nullptr);
    // Showing the page again re-attaches the log but leaves the connection closed.
    f.show();
    EXPECT_EQ(f.Preview->TestScale->LogControl, f.Log->cxMemo1);
    EXPECT_EQ(f.Preview->dxToggleSwitchPortOpenClose->text(), "Closed");
}

TEST_F(SettingsScaleConnectionTest, FocusingAnotherScaleTurnsTheToggleOff) {
    Simulator sim({"--tcp-server", "0", "--weights", "1250", "--end", "\\r\\n", "--interval", "100"});
    const quint16 simPort = sim.ListeningPort();
    TFrameSettingsScale& f = MakePage();
    f.show();
    // Insert adds a second scale so that Next has another record to move to; First returns to the
    // original scale before it is set up.
    f.cxDBNavigator1->ClickButton(nav::Insert);
    f.cxDBNavigator1->ClickButton(nav::First);
    UseSimulator(f, simPort, 0);
    f.Preview->dxToggleSwitchPortOpenClose->setChecked(true);
    ASSERT_TRUE(f.Preview->TestScale->IsConnected());
    // Moving the list to another scale closes the connection that was opened for the first one.
    f.cxDBNavigator1->ClickButton(nav::Next);
    EXPECT_FALSE(f.Preview->TestScale->IsConnected());
    EXPECT_FALSE(f.Preview->dxToggleSwitchPortOpenClose->isChecked());
}

TEST_F(SettingsScaleConnectionTest, SaveAsOnAnEmptyLogOpensNoDialogAndAFilledLogIsWrittenLineByLine) {
    TFrameSettingsScale& f = MakePage();
    const QString target = TestHome() + "/saved scale data.txt";
    // Every save dialog is answered with the target path, and each request is recorded, so the
    // test can count the dialogs.
    platform::ScopedFileDialogAnswerer files([&](const platform::FileDialogRequest&) { return target; });
    // With an empty log, Save As returns before any dialog is raised.
    f.Log->cxButtonSaveAs->click();
    EXPECT_TRUE(files.Requests().empty());
    // The memo text already holds caret-notation markers; the file must receive it byte for byte.
    f.Log->cxMemo1->SetText("^B 1250kg^M^J\r\n^B 1260kg^M^J\r\n");
    f.Log->cxButtonSaveAs->click();
    ASSERT_EQ(files.Requests().size(), 1u);
    // The dialog proposes a fixed default name and the Save As caption.
    EXPECT_EQ(files.Requests()[0].FileName, "Scale data.txt");
    EXPECT_EQ(files.Requests()[0].Caption, "Save As");
    EXPECT_EQ(files.Requests()[0].Kind, platform::FileDialogKind::SaveFile);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("^B 1250kg^M^J\r\n^B 1260kg^M^J\r\n"));
}

// The log's font, size and control-character options act on the memo and on the module as soon as
// they change.
TEST_F(SettingsScaleConnectionTest, LogOptionsSetTheMemoFontAndTheControlCharacters) {
    TFrameSettingsScale& f = MakePage();
    // The picker and the memo start on the same default family.
    EXPECT_EQ(f.Log->cxFontNameComboBox1->FontName(), "Fixedsys");
    EXPECT_EQ(f.Log->cxMemo1->font().family(), "Fixedsys");
    f.Log->cxSpinEdit1->setValue(14);
    EXPECT_EQ(f.Log->cxMemo1->font().pointSize(), 14);
    // Unticking the box turns off the module's control-character display.
    f.Log->cxCheckBox1->setChecked(false);
    EXPECT_FALSE(f.Preview->TestScale->ShowControlChars);
    f.Log->cxMemo1->SetText("one\r\ntwo\r\n");
    EXPECT_EQ(f.Log->cxMemo1->LineCount(), 2);
    // The memo's Tag carries the line spacing of its current font, so it follows the size set
    // above.
    EXPECT_EQ(f.Log->cxMemo1->Tag(), QFontMetrics(f.Log->cxMemo1->font()).lineSpacing());
    // This button copies the machine's address label to the clipboard.
    f.cxButton3->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), f.cxLabelMyIPAddress->text());
}

// Takes a screenshot of every properties tab for a serial scale and for a TCP scale, and checks
// that the main panels fit the page on each tab.
TEST_F(SettingsScaleConnectionTest, ScreenshotsOfEveryTabForASerialAndATcpScale) {
    TFrameSettingsScale& f = MakePage();
    f.Log->cxMemo1->SetText("^B   12320KG ^M^J\r\n^B   12340KG ^M^J\r\n");
    for (const char* layer : {"Serial", "TCP"}) {
        Pick(f.DevicePort->DeviceLayer, layer);
        // Only the TCP layer gets an address, so its device tab is drawn with a filled editor.
        if (QString(layer) == "TCP") {
            Type(f.DevicePort->IPAddress, "127.0.0.1");
        }
        for (int tab = 0; tab < f.dxLayoutControl1GroupProperties->count(); ++tab) {
            f.dxLayoutControl1GroupProperties->setCurrentIndex(tab);
            QString name = f.dxLayoutControl1GroupProperties->tabText(tab);
            // Spaces are removed so that the tab caption can be used in a file name.
            name.remove(' ');
            SaveScreenshot(&f, QString("SettingsScale_%1_%2").arg(layer, name), QSize(1280, 800));
            // The tab, the list, the preview and the log all fit the page.
            EXPECT_TRUE(ShownInside(&f, f.dxLayoutControl1GroupProperties->currentWidget())) << name.toStdString();
            EXPECT_TRUE(ShownInside(&f, f.cxGridScalesDBCardView1));
            EXPECT_TRUE(ShownInside(&f, f.Preview->dxGaugeControl1));
            EXPECT_TRUE(ShownInside(&f, f.Log->cxMemo1));
        }
        f.dxLayoutControl1GroupProperties->setCurrentIndex(0);
        // The address editor shows only for TCP, and the baud-rate editor shows only for Serial.
        EXPECT_EQ(ShownInside(&f, f.DevicePort->IPAddress), QString(layer) == "TCP") << layer;
        EXPECT_EQ(ShownInside(&f, f.DevicePort->BaudRate), QString(layer) == "Serial") << layer;
    }
}

TEST_F(SettingsScaleConnectionTest, TheLogPrintsOnLetterLandscapeUnderItsCaption) {
    TFrameSettingsScale& f = MakePage();
    QStringList lines;
    // 120 lines, from 12000KG to 12119KG, enough that the page footer is checked against a log
    // that fills more than a few lines.
    for (int i = 0; i < 120; ++i) lines << QString("^B   %1KG ^M^J").arg(12000 + i);
    f.Log->cxMemo1->SetText(lines.join("\r\n"));
    const QString pdf = TestHome() + "/scale data.pdf";
    QPrinter printer(QPrinter::HighResolution);
    // The log's own printer setup chooses the page; the PDF output is set after it, so the page
    // choice under test is the log's own.
    TScaleDataLog::SetUpPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    f.Log->Print(printer);
    QProcess info;
    info.start("pdfinfo", {pdf});
    // pdfinfo must be installed; without it the wait fails and so does the test.
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString details = QString::fromUtf8(info.readAllStandardOutput());
    // 792 x 612 points is 11 by 8.5 inches at 72 points per inch, which is letter size in
    // landscape.
    EXPECT_TRUE(details.contains(QRegularExpression(R"(Page size:\s+792 x 612 pts)"))) << details.toStdString();
    EXPECT_TRUE(details.contains(QRegularExpression(R"(Creator:\s+Haulmark)"))) << details.toStdString();
    const QString printed = ToolOutput("pdftotext", {"-layout", pdf, "-"});
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_TRUE(printed.contains("Scale data"));
    // The first and last lines both print, and the caption heads the page; the total page count is
    // left unchecked.
    EXPECT_TRUE(printed.contains("12000KG ^M^J"));
    EXPECT_TRUE(printed.contains("12119KG ^M^J"));
    EXPECT_TRUE(printed.contains("Page 1 of"));
}

TEST_F(SettingsScaleConnectionTest, TheTestValueBecomesTheNotConnectedTextOnlyWhileTheToggleIsOff) {
    TFrameSettingsScale& f = MakePage();
    // With the toggle off, a typed test value becomes the module's not-connected text.
    f.Preview->cxMaskEditTestValue->setText("-42.5");
    emit f.Preview->cxMaskEditTestValue->textEdited("-42.5");
    EXPECT_EQ(f.Preview->TestScale->NotConnectedText, "-42.5");
    // While closed and with no server port, the link points at the machine's own address.
    EXPECT_EQ(f.Preview->LinkMarkup(), QString("[URL=http://%1]%1[/URL]").arg(f.cxLabelMyIPAddress->text()));
    // Records launches instead of running them, so clicking the link starts no real program.
    platform::ScopedLaunchRecorder launches;
    // The label's own link, as a click on it reports it.
    emit f.Preview->dxFormattedLabel1->linkActivated("#0");
    ASSERT_EQ(launches.Launches().size(), 1u);
    EXPECT_EQ(launches.Launches()[0].Program, "xdg-open");
    EXPECT_EQ(launches.Launches()[0].Arguments, QStringList{"http://" + f.cxLabelMyIPAddress->text()});

    // With the toggle on, typing a test value changes neither the not-connected text nor the preview.
    Simulator sim(
        {"--tcp-server", "0", "--start", "\\x02", "--weights", "1250", "--end", "\\r\\n", "--interval", "100"});
    const quint16 simPort = sim.ListeningPort();
    f.show();
    UseSimulator(f, simPort, 0);
    f.Preview->dxToggleSwitchPortOpenClose->setChecked(true);
    ASSERT_TRUE(f.Preview->TestScale->IsConnected());
    // The preview is the digital gauge; polled until the live weight reaches it.
    auto* digital = dynamic_cast<platform::GaugeDigitalScale*>(f.Preview->PreviewScale());
    ASSERT_NE(digital, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return digital->Value().contains("1250"); })) << digital->Value().toStdString();
    const QString live = digital->Value();
    // While the connection is open, the test value changes neither the not-connected text, which
    // keeps -42.5, nor the live reading.
    f.Preview->cxMaskEditTestValue->setText("777");
    emit f.Preview->cxMaskEditTestValue->textEdited("777");
    EXPECT_EQ(f.Preview->TestScale->NotConnectedText, "-42.5");
    EXPECT_EQ(digital->Value(), live);
    // Turned off, the preview shows the test value again.
    f.Preview->dxToggleSwitchPortOpenClose->setChecked(false);
    // On close the preview takes the field's current text, 777, rather than the stored
    // not-connected text.
    EXPECT_EQ(digital->Value(), "777");
}

TEST_F(SettingsScaleConnectionTest, AScaleWhoseServerPortIsZeroLeavesTheLinkAsItWasWhenConnecting) {
    Simulator sim({"--tcp-server", "0", "--weights", "1250", "--end", "\\r\\n", "--interval", "100"});
    const quint16 simPort = sim.ListeningPort();
    TFrameSettingsScale& f = MakePage();
    f.show();
    // Server port 0 keeps the weight page from listening, so connecting has no address to put in
    // the link.
    UseSimulator(f, simPort, 0);
    const QString before = f.Preview->LinkMarkup();
    ASSERT_EQ(before, QString("[URL=http://%1]%1[/URL]").arg(f.cxLabelMyIPAddress->text()));
    f.Preview->dxToggleSwitchPortOpenClose->setChecked(true);
    ASSERT_TRUE(f.Preview->TestScale->IsConnected());
    // Connected without a weight page, the link keeps the markup it had before connecting.
    EXPECT_EQ(f.Preview->LinkMarkup(), before);
    f.Preview->dxToggleSwitchPortOpenClose->setChecked(false);
    // Closing still turns the link into the bare server address.
    EXPECT_EQ(f.Preview->LinkMarkup(), f.Preview->TestScale->GetServerAddress());
}

TEST_F(SettingsScaleConnectionTest, ThePreviewTakesTheAnimationTabsEffectModeIntervalAndEnabledFlag) {
    TFrameSettingsScale& f = MakePage();
    // Only a quantitative gauge animates, so the circular type is picked first.
    Pick(f.cxDBLookupComboBoxScaleType, "Circular");
    const QVariantAnimation& animation = f.Preview->ValueAnimation();
    // A new scale: Accelerate/Decelerate over 700 ms, enabled.
    EXPECT_TRUE(f.Preview->AnimationEnabled());
    // A new scale's defaults: 700 ms, on an in/out sine curve.
    EXPECT_EQ(animation.duration(), 700);
    EXPECT_EQ(animation.easingCurve().type(), QEasingCurve::InOutSine);
    const struct {
        const char* effect;
        const char* mode;
        QEasingCurve::Type curve;
    } cases[] = {
        {"Bounce", "Out", QEasingCurve::OutBounce}, {"Cubic", "In/Out", QEasingCurve::InOutCubic},
        {"Quartic", "In", QEasingCurve::InQuart},   {"Linear", "Out", QEasingCurve::Linear},
        {"Tanh", "In", QEasingCurve::Custom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.effect) + " " + c.mode);
        Pick(f.cxDBLookupComboBoxTransitionEffect, c.effect);
        Pick(f.cxDBLookupComboBoxTransitionEffectMode, c.mode);
        EXPECT_EQ(animation.easingCurve().type(), c.curve);
    }
    // The Tanh forms start slow (In) and end slow (Out).
    EXPECT_LT(TransitionEasingCurve(3, 0).valueForProgress(0.25), 0.25);
    EXPECT_GT(TransitionEasingCurve(3, 1).valueForProgress(0.25), 0.25);
    f.cxDBSpinEditAnimationInterval->setValue(300);
    EXPECT_EQ(animation.duration(), 300);

    // A new value is reached over the interval, through values between the two.
    auto* circular = dynamic_cast<platform::GaugeCircularScale*>(f.Preview->PreviewScale());
    ASSERT_NE(circular, nullptr);
    // Waits for any earlier animation to finish, so that start is a settled needle value.
    ASSERT_TRUE(WaitUntil([&] { return animation.state() == QAbstractAnimation::Stopped; }));
    const float start = circular->Value();
    std::vector<float> passed;
    // Records each value the animation passes through, to prove it moved through intermediate
    // values.
    QObject::connect(&animation, &QVariantAnimation::valueChanged,
                     [&](const QVariant& value) { passed.push_back(value.toFloat()); });
    QElapsedTimer clock;
    clock.start();
    // On the circular gauge the needle sits at the typed value divided by 1000: 90000 puts it at
    // 90, 45000 at 45 and 20000 at 20.
    f.Preview->cxMaskEditTestValue->setText("90000");
    emit f.Preview->cxMaskEditTestValue->textEdited("90000");
    EXPECT_EQ(animation.state(), QAbstractAnimation::Running);
    // Straight after the edit the needle has not yet arrived, which shows that it animates rather
    // than jumps.
    EXPECT_NE(circular->Value(), 90.0f);
    ASSERT_TRUE(WaitUntil([&] { return circular->Value() == 90.0f; })) << circular->Value();
    // Reaching 90 took at least the 300 ms interval that was set above.
    EXPECT_GE(clock.elapsed(), 300);
    // At least one recorded value lies strictly between the start and 90.
    EXPECT_TRUE(std::any_of(passed.begin(), passed.end(),
                            [&](float v) { return v > std::min(start, 90.0f) && v < std::max(start, 90.0f); }));

    // Disabled, the needle jumps.
    f.cxDBCheckBoxAnimationEnabled->click();
    EXPECT_FALSE(f.Preview->AnimationEnabled());
    f.Preview->cxMaskEditTestValue->setText("20000");
    emit f.Preview->cxMaskEditTestValue->textEdited("20000");
    EXPECT_FLOAT_EQ(circular->Value(), 20.0f);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
}

TEST_F(SettingsScaleConnectionTest, ThePreviewShowsTheTestValueWithTheDigitsOfTheFormat) {
    TFrameSettingsScale& f = MakePage();
    auto* digital = dynamic_cast<platform::GaugeDigitalScale*>(f.Preview->PreviewScale());
    ASSERT_NE(digital, nullptr);
    // The preview starts on the default test value.
    EXPECT_EQ(digital->Value(), "123456");
    // The scale made for an empty database is drawn with its own display settings.
    EXPECT_EQ(digital->StyleName(), "Classic");
    EXPECT_TRUE(digital->ShowBackground());
    EXPECT_NE(f.Preview->TestScale->GaugeScale, nullptr);

    f.Preview->cxMaskEditTestValue->setText("-42.5");
    emit f.Preview->cxMaskEditTestValue->textEdited("-42.5");
    // Fetched again after each change, because the preview gauge object can be replaced.
    digital = dynamic_cast<platform::GaugeDigitalScale*>(f.Preview->PreviewScale());
    ASSERT_NE(digital, nullptr);
    EXPECT_EQ(digital->Value(), "-42.5");

    // The digit count follows the length of the format, for example 2 for "00". The shown value is
    // unchanged.
    for (const char* format : {"000000", "00", "00000000"}) {
        f.cxDBMaskEditCaptionFormat->setText(format);
        emit f.cxDBMaskEditCaptionFormat->textEdited(format);
        digital = dynamic_cast<platform::GaugeDigitalScale*>(f.Preview->PreviewScale());
        ASSERT_NE(digital, nullptr);
        EXPECT_EQ(digital->DigitCount(), static_cast<int>(strlen(format))) << format;
        EXPECT_EQ(digital->Value(), "-42.5");
    }
}

TEST_F(SettingsScaleConnectionTest, AQuantitativePreviewShowsTheTestValueAndTakesTheCaptionAndLayoutRows) {
    TFrameSettingsScale& f = MakePage();
    Pick(f.cxDBLookupComboBoxScaleType, "Circular");
    auto* circular = dynamic_cast<platform::GaugeCircularScale*>(f.Preview->PreviewScale());
    ASSERT_NE(circular, nullptr);
    // The circular preview has exactly one caption, and it shows the test value.
    ASSERT_EQ(circular->Captions().Count(), 1);
    EXPECT_EQ(circular->Captions().Item(0)->Text(), "123456");
    f.Preview->cxMaskEditTestValue->setText("45000");
    emit f.Preview->cxMaskEditTestValue->textEdited("45000");
    // The needle moves there as the Animation tab says.
    EXPECT_TRUE(WaitUntil([&] { return circular->Value() == 45.0f; })) << circular->Value();
    // The caption follows the test value once the needle has arrived.
    EXPECT_EQ(circular->Captions().Item(0)->Text(), "45000");

    // Caption settings as the operator sets them reach the preview's caption.
    f.cxDBSpinEditCaptionFactorX->setValue(0.25);
    f.cxDBCheckBoxCaptionVisible->click();
    circular = dynamic_cast<platform::GaugeCircularScale*>(f.Preview->PreviewScale());
    ASSERT_NE(circular, nullptr);
    EXPECT_DOUBLE_EQ(circular->Captions().Item(0)->CenterPositionFactorX(), 0.25);
    EXPECT_FALSE(circular->Captions().Item(0)->Visible());

    // A linear preview takes the layout row and the stored rotation.
    Pick(f.cxDBLookupComboBoxRotation, f.cxDBLookupComboBoxRotation->itemText(1));
    Pick(f.cxDBLookupComboBoxScaleType, "Linear");
    auto* linear = dynamic_cast<platform::GaugeLinearScale*>(f.Preview->PreviewScale());
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(static_cast<int>(linear->Rotation()), 1);
    // Pixel positioning shows the pixel X row and hides the factor row.
    Pick(f.cxDBLookupComboBoxPositionType, "Pixels");
    linear = dynamic_cast<platform::GaugeLinearScale*>(f.Preview->PreviewScale());
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->Layout().PositionType, platform::GaugeLayoutPositionType::Pixels);
    EXPECT_TRUE(f.RowShown(f.cxDBSpinEditLayoutX));
    EXPECT_FALSE(f.RowShown(f.cxDBSpinEditLayoutFactorX));
}

// Each stored caption and layout setting reaches a linear preview as it is typed and stays once posted; a
// later post of other columns leaves it.
TEST_F(SettingsScaleConnectionTest, EachCaptionAndLayoutSettingReachesALinearPreview) {
    namespace caption_columns = schema::scale_display_scale_caption;
    namespace layout_columns = schema::scale_display_scale_layout;
    TFrameSettingsScale& f = MakePage();
    Pick(f.cxDBLookupComboBoxScaleType, "Linear");
    auto* linear = dynamic_cast<platform::GaugeLinearScale*>(f.Preview->PreviewScale());
    ASSERT_NE(linear, nullptr);
    // References into the preview are taken once. The later checks read through them, so they also
    // show that each setting reaches this same gauge.
    const platform::GaugeCaption& caption = *linear->Captions().Item(0);
    const platform::GaugeRectangularLayout& layout = linear->Layout();
    const struct {
        platform::Query& query;
        const char* column;
        QVariant value;
        std::function<bool()> shown;
    } cases[] = {
        {Settings().QueryScaleDisplayCaption, caption_columns::pos_factor_y, 0.125,
         [&] { return caption.CenterPositionFactorY() == 0.125; }},
        {Settings().QueryScaleDisplayCaption, caption_columns::font_color, 0x0000FF,
         [&] { return caption.FontColor() == 0x0000FF; }},
        {Settings().QueryScaleDisplayCaption, caption_columns::font_name, "Liberation Mono",
         [&] { return caption.Font().family() == "Liberation Mono"; }},
        {Settings().QueryScaleDisplayCaption, caption_columns::font_size, 17,
         [&] { return caption.Font().pointSize() == 17; }},
        {Settings().QueryScaleDisplayCaption, caption_columns::rotation_angle, 30.0,
         [&] { return caption.RotationAngle() == 30.0; }},
        {Settings().QueryScaleDisplayLayout, layout_columns::pos_factor_x, 0.25,
         [&] { return layout.CenterPositionFactor.x() == 0.25; }},
        {Settings().QueryScaleDisplayLayout, layout_columns::pos_factor_y, 0.75,
         [&] { return layout.CenterPositionFactor.y() == 0.75; }},
        {Settings().QueryScaleDisplayLayout, layout_columns::pos_x, 40,
         [&] { return layout.CenterPosition.x() == 40; }},
        {Settings().QueryScaleDisplayLayout, layout_columns::pos_y, 12,
         [&] { return layout.CenterPosition.y() == 12; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        c.query.Edit();
        c.query.FieldByName(c.column).SetValue(c.value);
        // Checked before Post, so the setting must reach the preview while the record is still
        // being edited.
        EXPECT_TRUE(c.shown()) << "while edited";
        c.query.Post();
        // Checked again after Post, so posting must not reset the preview to the old value.
        EXPECT_TRUE(c.shown()) << "once posted";
    }
    // An empty font name and a size of 0 keep the caption's font.
    Settings().QueryScaleDisplayCaption.Edit();
    Settings().QueryScaleDisplayCaption.FieldByName(caption_columns::font_name).SetAsString("");
    Settings().QueryScaleDisplayCaption.FieldByName(caption_columns::font_size).SetAsInteger(0);
    Settings().QueryScaleDisplayCaption.Post();
    EXPECT_EQ(caption.Font().family(), "Liberation Mono");
    EXPECT_EQ(caption.Font().pointSize(), 17);
    // The post of only the font columns leaves every earlier setting as it was.
    for (const auto& c : cases) EXPECT_TRUE(c.shown()) << c.column << " after the last post";
}

TEST_F(SettingsScaleConnectionTest, ScreenshotsOfTheDisplayTabForADigitalAndACircularScale) {
    TFrameSettingsScale& f = MakePage();
    f.show();
    // The second properties tab; the digital preview shows the display-mode combo.
    f.dxLayoutControl1GroupProperties->setCurrentIndex(1);
    SaveScreenshot(&f, "SettingsScale_Display_Digital", QSize(1280, 800));
    EXPECT_TRUE(ShownInside(&f, f.cxDBLookupComboBoxDisplayMode));
    EXPECT_TRUE(ShownInside(&f, f.Preview->cxMaskEditTestValue));
    EXPECT_TRUE(ShownInside(&f, f.Preview->dxGaugeControl1));
    Pick(f.cxDBLookupComboBoxScaleType, "Circular");
    // The second display sub-tab holds the caption settings. The display-mode combo is not shown
    // for a circular gauge.
    f.dxLayoutControl1GroupDisplayTabs->setCurrentIndex(1);
    // Taken once the needle has reached the test value.
    ASSERT_TRUE(WaitUntil([&] { return f.Preview->ValueAnimation().state() == QAbstractAnimation::Stopped; }));
    SaveScreenshot(&f, "SettingsScale_Display_Circular", QSize(1280, 800));
    EXPECT_FALSE(ShownInside(&f, f.cxDBLookupComboBoxDisplayMode));
    EXPECT_TRUE(ShownInside(&f, f.cxDBSpinEditCaptionFactorX));
    EXPECT_TRUE(ShownInside(&f, f.cxDBCheckBoxCaptionVisible));
}

TEST_F(SettingsScaleConnectionTest, PrintShowsThePreviewOfTheLogOnLetterLandscape) {
    TFrameSettingsScale& f = MakePage();
    f.Log->cxMemo1->SetText("^B   12320KG ^M^J\r\n^B   12340KG ^M^J\r\n");
    const QString pdf = TestHome() + "/scale data preview.pdf";
    int previews = 0;
    // Replaces the preview dialog with a function that checks the page is letter landscape, sends
    // the output to a PDF and paints once.
    f.Log->SetPreviewDialog([&](QPrinter& printer, const std::function<void(QPrinter&)>& paint) {
        ++previews;
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
        EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        paint(printer);
    });
    f.Log->cxButtonPrint->click();
    // One click opens exactly one preview.
    EXPECT_EQ(previews, 1);
    const QString printed = ToolOutput("pdftotext", {"-layout", pdf, "-"});
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_TRUE(printed.contains("Scale data"));
    EXPECT_TRUE(printed.contains("12340KG ^M^J"));
    // Two lines fit on a single page, so the footer reads Page 1 of 1.
    EXPECT_TRUE(printed.contains("Page 1 of 1"));
}

TEST_F(SettingsScaleConnectionTest, CopyAndClearRunTheScaleModulesLogActionsOnThePagesMemo) {
    TFrameSettingsScale& f = MakePage();
    f.show();
    // The module writes into the page's memo while the page is shown.
    ASSERT_EQ(f.Preview->TestScale->LogControl, f.Log->cxMemo1);
    f.Log->cxMemo1->SetText("one\r\ntwo\r\n");
    int copies = 0;
    int clears = 0;
    // Each handler counts its run and then calls the module's own execute method, so the buttons
    // are shown to go through the module's actions without changing what those actions do.
    f.Preview->TestScale->LogControlCopyToClipboard->SetOnExecute([&] {
        ++copies;
        f.Preview->TestScale->LogControlCopyToClipboardExecute();
    });
    f.Preview->TestScale->LogControlClear->SetOnExecute([&] {
        ++clears;
        f.Preview->TestScale->LogControlClearExecute();
    });
    f.Log->cxButtonCopyToClipboard->click();
    EXPECT_EQ(copies, 1);
    // The copy keeps the last line's break, as the module copies a memo.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "one\r\ntwo\r\n");
    f.Log->cxButtonLogClear->click();
    EXPECT_EQ(clears, 1);
    // Clearing leaves no lines and no text.
    EXPECT_EQ(f.Log->cxMemo1->LineCount(), 0);
    EXPECT_TRUE(f.Log->cxMemo1->toPlainText().isEmpty());
}

TEST_F(SettingsScaleConnectionTest, EachScaleShowsItsOwnLastConnectionFailureAndANewScaleNone) {
    TFrameSettingsScale& f = MakePage();
    f.show();
    // The first scale's name, used later to return to it.
    const QString first = Settings().GetScaleName();
    const quint16 refusingFirst = FreeTcpPort();
    UseTcpPort(f, refusingFirst);
    ToggleOn(f, false);
    const QString firstFailure = QString("127.0.0.1:%1 cannot be reached: Connection refused").arg(refusingFirst);
    // The first scale fails with its own port, and the exact message is awaited.
    ASSERT_TRUE(WaitUntil([&] { return FailureShown(f) == firstFailure; })) << FailureShown(f).toStdString();

    // A new scale starts with no failure, and the label is hidden.
    f.cxDBNavigator1->ClickButton(nav::Insert);
    const QString second = Settings().GetScaleName();
    ASSERT_NE(second, first);
    EXPECT_TRUE(FailureShown(f).isEmpty()) << FailureShown(f).toStdString();
    EXPECT_FALSE(f.Preview->dxFormattedLabelPortFailure->isVisible());

    // The new scale's own failure, then each scale's own as the list moves between them.
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
    const quint16 refusingSecond = gone.serverPort();
    gone.close();
    UseTcpPort(f, refusingSecond);
    ToggleOn(f, false);
    const QString secondFailure = QString("127.0.0.1:%1 cannot be reached: Connection refused").arg(refusingSecond);
    ASSERT_TRUE(WaitUntil([&] { return FailureShown(f) == secondFailure; })) << FailureShown(f).toStdString();
    // Goes to First, then steps Next once if needed. That reaches any scale only while two scales
    // exist.
    const auto showScale = [&](const QString& name) {
        for (int button : {nav::First, nav::Next})
            if (Settings().GetScaleName() != name) f.cxDBNavigator1->ClickButton(button);
        ASSERT_EQ(Settings().GetScaleName(), name);
    };
    showScale(first);
    // The first scale shows its own failure again, and the label is visible.
    EXPECT_EQ(FailureShown(f), firstFailure);
    EXPECT_TRUE(f.Preview->dxFormattedLabelPortFailure->isVisibleTo(&f));
    showScale(second);
    EXPECT_EQ(FailureShown(f), secondFailure);

    // A deleted scale takes its failure with it: a later scale of its name starts with none.
    f.cxDBNavigator1->ClickButton(nav::Delete);
    f.cxDBNavigator1->ClickButton(nav::Insert);
    ASSERT_EQ(Settings().GetScaleName(), second);
    EXPECT_TRUE(FailureShown(f).isEmpty()) << FailureShown(f).toStdString();
}

TEST_F(SettingsScaleConnectionTest, ATestConnectionWhoseIndicatorGoesAwayClosesTheToggleAndSaysWhy) {
    // Held in a unique_ptr so that the simulator can be stopped while the connection is open.
    auto sim = std::make_unique<Simulator>(
        QStringList{"--tcp-server", "0", "--weights", "1250", "--end", "\\r\\n", "--interval", "100"});
    const quint16 simPort = sim->ListeningPort();
    ASSERT_NE(simPort, 0);
    TFrameSettingsScale& f = MakePage();
    f.show();
    UseSimulator(f, simPort, 0);
    ToggleOn(f, true);
    ASSERT_TRUE(WaitUntil([&] { return f.Log->cxMemo1->toPlainText().contains("1250"); }, 30s));
    EXPECT_TRUE(FailureShown(f).isEmpty()) << FailureShown(f).toStdString();

    // Stopping the simulator ends the link from its side; the toggle must close by itself and say
    // why.
    sim.reset();
    ASSERT_TRUE(WaitUntil([&] { return !f.Preview->dxToggleSwitchPortOpenClose->isChecked(); }, 30s));
    EXPECT_EQ(f.Preview->dxToggleSwitchPortOpenClose->text(), "Closed");
    EXPECT_FALSE(f.Preview->TestScale->IsConnected());
    EXPECT_TRUE(f.DevicePort->TCPPort->isEnabled());
    // The message names the peer's address and port and says that it closed the connection.
    EXPECT_EQ(FailureShown(f), QString("127.0.0.1:%1 closed the connection.").arg(simPort));
    // Shows the device tab so the screenshot and the checks have the message beside the toggle.
    f.dxLayoutControl1GroupProperties->setCurrentIndex(0);
    SaveScreenshot(&f, "SettingsScale_Device_LinkEnded", QSize(1280, 800));
    EXPECT_TRUE(ShownInside(&f, f.Preview->dxFormattedLabelPortFailure));
    EXPECT_TRUE(ShownInside(&f, f.Preview->dxToggleSwitchPortOpenClose));
}
