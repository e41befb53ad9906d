/*
 * Tests of the scale settings page on its own, built by the fixture's MakePage. Each test drives
 * the widgets as an operator does and checks the outcome in three places: the widgets' state, the
 * dialogs recorded by ScopedDialogAnswerer, and rows read back through a new connection to the
 * scale database file. The tests cover the scale navigator, which editor rows the device layer and
 * display type show, spin limits, the indicator preset question, help topics, and number editors
 * refusing text. RefusingDatabase makes the file refuse writes in three ways for the refused-save
 * test, and its destructor undoes each way.
 */
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <set>

#include "platform/widgets/DbCardView.h"
#include "platform/widgets/DbNavigator.h"
#include "platform/widgets/DbTableGrid.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/GaugeControl.h"
#include "scale/device/GaugeControlHelpers.h"
#include "tests/ui/SettingsScaleTestSupport.h"

using namespace kestrelon;
using namespace kestrelon::test;
using platform::DialogButton;
using platform::ScopedDialogAnswerer;
namespace nav = platform::NavigatorButton;

TEST_F(SettingsScaleTest, AnEmptyDatabaseGetsOneScaleAndTheTabsAreEnabled) {
    TFrameSettingsScale& frame = MakePage();
    // Creating the page on an empty database adds one scale, so the navigator counts one of one.
    EXPECT_EQ(frame.cxDBNavigator1->InfoPanelText(), "Scale 1 of 1");
    EXPECT_TRUE(frame.dxLayoutControl1GroupProperties->isEnabled());
    EXPECT_EQ(frame.dxLayoutControl1GroupProperties->currentIndex(), 0);
    // The tab order is fixed: the DDE tab sits at index 6.
    EXPECT_EQ(frame.dxLayoutControl1GroupProperties->tabText(6), "DDE");
    auto db = OpenDatabase(ScaleDatabasePath());
    const auto rows = Rows(*db, "SELECT name FROM scale_general");
    ASSERT_EQ(rows.size(), 1u);
    // The port row is found by the scale's name, which is passed as the bound parameter :n. The
    // new scale has exactly one port row.
    EXPECT_EQ(Rows(*db, "SELECT COUNT(*) FROM scale_port WHERE name = :n", {{"n", rows[0][0]}})[0][0].toInt(), 1);
    EXPECT_FALSE(frame.Preview->dxToggleSwitchPortOpenClose->isChecked());
    EXPECT_EQ(frame.Preview->dxToggleSwitchPortOpenClose->text(), "Closed");
    EXPECT_EQ(frame.Preview->cxMaskEditTestValue->text(), "123456");
    EXPECT_TRUE(frame.Log->cxCheckBox1->isChecked());
    EXPECT_TRUE(frame.Preview->TestScale->ShowControlChars);
}

TEST_F(SettingsScaleTest, DeletingTheLastScaleAsksNothingAndDisablesTheTabsUntilNew) {
    TFrameSettingsScale& frame = MakePage();
    // The answerer would say No to any question, but the check below asks for no dialog to be
    // recorded at all.
    ScopedDialogAnswerer answers(DialogButton::No);
    frame.cxDBNavigator1->ClickButton(nav::Delete);
    EXPECT_TRUE(answers.Dialogs().empty());
    EXPECT_EQ(frame.cxDBNavigator1->InfoPanelText(), "Scale 0 of 0");
    EXPECT_FALSE(frame.dxLayoutControl1GroupProperties->isEnabled());
    // Insert is the only way back from zero scales, and it enables the tabs again.
    frame.cxDBNavigator1->ClickButton(nav::Insert);
    EXPECT_EQ(frame.cxDBNavigator1->InfoPanelText(), "Scale 1 of 1");
    EXPECT_TRUE(frame.dxLayoutControl1GroupProperties->isEnabled());
    frame.cxDBNavigator1->ClickButton(nav::Insert);
    EXPECT_EQ(frame.cxDBNavigator1->InfoPanelText(), "Scale 2 of 2");
}

TEST_F(SettingsScaleTest, TheNavigatorShowsOnlyItsButtonsAndTheHelpButtonShowsTheScaleListTopic) {
    TFrameSettingsScale& frame = MakePage();
    // These eight navigator buttons are shown, and the nine below are hidden.
    for (int shown : std::initializer_list<int>{nav::First, nav::Prior, nav::Next, nav::Last, nav::Insert, nav::Delete,
                                                nav::Refresh, nav::FirstCustom})
        EXPECT_TRUE(frame.cxDBNavigator1->ButtonVisible(shown)) << shown;
    for (int hidden : std::initializer_list<int>{nav::PriorPage, nav::NextPage, nav::Append, nav::Edit, nav::Post,
                                                 nav::Cancel, nav::SaveBookmark, nav::GotoBookmark, nav::Filter})
        EXPECT_FALSE(frame.cxDBNavigator1->ButtonVisible(hidden)) << hidden;
    EXPECT_EQ(frame.cxDBNavigator1->Button(nav::Insert)->toolTip(), "New");
    ScopedDialogAnswerer answers;
    frame.cxDBNavigator1->ClickButton(nav::FirstCustom);
    ASSERT_EQ(answers.Dialogs().size(), 1u);
    EXPECT_EQ(answers.Dialogs()[0].Text, HelpTopicText(5100));
    // Without this check the equality above would also pass if both texts were empty.
    EXPECT_FALSE(HelpTopicText(5100).isEmpty());
}

TEST_F(SettingsScaleTest, DeviceAndRemoteDisplayEditorsFollowTheDeviceLayer) {
    TFrameSettingsScale& f = MakePage();
    struct Case {
        const char* layer;
        bool portName, ipAddress, portNumber, serial;
        bool remoteName, remoteAddress;
    };
    // Each row lists the flags for one layer. TCP shows the IP address and port number, UDP only
    // the port number, and Serial the port name and the serial settings.
    const Case cases[] = {
        {"TCP", false, true, true, false, false, true},
        {"UDP", false, false, true, false, false, true},
        {"Serial", true, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        // Both port groups are switched to the same layer, so one case checks the device and the
        // remote display together.
        Pick(f.DevicePort->DeviceLayer, c.layer);
        Pick(f.RemoteDisplayPort->DeviceLayer, c.layer);
        EXPECT_EQ(f.RowShown(f.DevicePort->PortName), c.portName);
        EXPECT_EQ(f.RowShown(f.DevicePort->IPAddress), c.ipAddress);
        EXPECT_EQ(f.RowShown(f.DevicePort->TCPPort), c.portNumber);
        for (QWidget* editor :
             {static_cast<QWidget*>(f.DevicePort->BaudRate), static_cast<QWidget*>(f.DevicePort->DataBits),
              static_cast<QWidget*>(f.DevicePort->Parity), static_cast<QWidget*>(f.DevicePort->StopBits),
              static_cast<QWidget*>(f.DevicePort->DelayAfterPortClose)})
            EXPECT_EQ(f.RowShown(editor), c.serial) << editor->objectName().toStdString();
        // The time-out row is shown for every layer on the device and hidden for every layer on
        // the remote display.
        EXPECT_TRUE(f.RowShown(f.DevicePort->TimeOut));
        EXPECT_EQ(f.RowShown(f.RemoteDisplayPort->PortName), c.remoteName);
        EXPECT_EQ(f.RowShown(f.RemoteDisplayPort->IPAddress), c.remoteAddress);
        EXPECT_EQ(f.RowShown(f.RemoteDisplayPort->TCPPort), c.remoteAddress);
        EXPECT_EQ(f.RowShown(f.RemoteDisplayPort->BaudRate), c.remoteName);
        EXPECT_FALSE(f.RowShown(f.RemoteDisplayPort->TimeOut));
    }
    auto db = OpenDatabase(ScaleDatabasePath());
    // Serial was the last layer picked, and it is stored as 0.
    EXPECT_EQ(Rows(*db, "SELECT device_layer FROM scale_port")[0][0].toInt(), 0);
}

TEST_F(SettingsScaleTest, DisplayTypeSwitchesTabsModeAndTheDigitalColourGroup) {
    TFrameSettingsScale& f = MakePage();
    f.show();
    // A new scale shows a digital gauge that takes its colours from the style.
    EXPECT_TRUE(f.RowShown(f.cxDBLookupComboBoxDisplayMode));
    EXPECT_FALSE(f.dxLayoutControl1GroupDisplayTabs->isTabVisible(1));
    EXPECT_FALSE(f.dxLayoutControl1GroupDisplayTabs->isTabVisible(2));
    // The digital colour group starts hidden, and clicking the background check box shows it.
    EXPECT_FALSE(f.dxLayoutControl1GroupDigitalColors->isHidden() == false);
    f.cxDBCheckBoxBackgroundVisible->click();
    EXPECT_TRUE(f.dxLayoutControl1GroupDigitalColors->isHidden() == false);

    Pick(f.cxDBLookupComboBoxScaleType, "Circular");
    EXPECT_FALSE(f.RowShown(f.cxDBLookupComboBoxDisplayMode));
    EXPECT_TRUE(f.dxLayoutControl1GroupDisplayTabs->isTabVisible(1));
    EXPECT_TRUE(f.dxLayoutControl1GroupDisplayTabs->isTabVisible(2));
    // A circular gauge shows the extra display tabs but never the digital colour group.
    EXPECT_FALSE(f.dxLayoutControl1GroupDigitalColors->isHidden() == false);
    EXPECT_FALSE(f.RowShown(f.cxDBLookupComboBoxRotation));
    Pick(f.cxDBLookupComboBoxScaleType, "Linear");
    EXPECT_TRUE(f.RowShown(f.cxDBLookupComboBoxRotation));
    Pick(f.cxDBLookupComboBoxScaleType, "Digital");
    EXPECT_TRUE(f.RowShown(f.cxDBLookupComboBoxDisplayMode));
    EXPECT_FALSE(f.dxLayoutControl1GroupDisplayTabs->isTabVisible(1));
    // Back on Digital, the colour group shows again because the background check box is still as
    // it was clicked.
    EXPECT_TRUE(f.dxLayoutControl1GroupDigitalColors->isHidden() == false);
    auto db = OpenDatabase(ScaleDatabasePath());
    // After these picks the row holds scale_type 1, which is Digital, and background_visible 0.
    EXPECT_EQ(Rows(*db, "SELECT scale_type, background_visible FROM scale_display")[0], (QVariantList{1, 0}));
}

TEST_F(SettingsScaleTest, ThePositionTypeShowsEitherTheFactorsOrThePixels) {
    TFrameSettingsScale& f = MakePage();
    EXPECT_TRUE(f.RowShown(f.cxDBSpinEditLayoutFactorX));
    EXPECT_FALSE(f.RowShown(f.cxDBSpinEditLayoutX));
    Pick(f.cxDBLookupComboBoxPositionType, "Pixels");
    EXPECT_FALSE(f.RowShown(f.cxDBSpinEditLayoutFactorY));
    EXPECT_TRUE(f.RowShown(f.cxDBSpinEditLayoutY));
    auto db = OpenDatabase(ScaleDatabasePath());
    // Picking Pixels is stored as pos_type 1.
    EXPECT_EQ(Rows(*db, "SELECT pos_type FROM scale_display_scale_layout")[0][0].toInt(), 1);
}

TEST_F(SettingsScaleTest, TheRotationAngleSpinsFromZeroTo360WithFastButtonsAndTakesNoTyping) {
    TFrameSettingsScale& f = MakePage();
    platform::DbRealSpinEdit& spin = *f.cxDBSpinEditCaptionRotation;
    EXPECT_EQ(spin.minimum(), 0);
    EXPECT_EQ(spin.maximum(), 360);
    auto* up = spin.findChild<QToolButton*>("FastUp");
    auto* down = spin.findChild<QToolButton*>("FastDown");
    ASSERT_TRUE(up && down);
    EXPECT_FALSE(up->isHidden());
    EXPECT_FALSE(down->isHidden());
    // The value is read from the file on each call, so each check shows that the step itself wrote
    // the value, with no explicit post.
    auto stored = [&] {
        auto db = OpenDatabase(ScaleDatabasePath());
        return Rows(*db, "SELECT rotation_angle FROM scale_display_scale_caption")[0][0].toDouble();
    };
    spin.setValue(0);
    spin.stepUp();
    EXPECT_DOUBLE_EQ(stored(), 1) << "a spin button steps by one degree";
    up->click();
    // 1 plus one fast step gives 11, so the large step is 10.
    EXPECT_DOUBLE_EQ(stored(), 11) << "a fast button steps by the large step";
    down->click();
    down->click();
    // 11 minus 10 is 1, and 1 minus 10 would be -9, which is held at 0.
    EXPECT_DOUBLE_EQ(stored(), 0) << "kept at the lower limit";
    spin.setValue(355);
    up->click();
    // 355 plus 10 would be 365, which is held at 360.
    EXPECT_DOUBLE_EQ(stored(), 360) << "kept at the upper limit";
    spin.show();
    QTest::keyClicks(&spin, "5");
    EXPECT_DOUBLE_EQ(spin.value(), 360) << "no typing";
}

TEST_F(SettingsScaleTest, DefaultSettingsPutBackTheDisplayDefaults) {
    TFrameSettingsScale& f = MakePage();
    Pick(f.cxDBLookupComboBoxScaleType, "Circular");
    f.cxDBColorEditBackground->PickColor(0x123456);
    // The defaults button puts back a Digital gauge and a background colour of 0.
    f.cxButton1->click();
    EXPECT_EQ(f.cxDBLookupComboBoxScaleType->currentText(), "Digital");
    EXPECT_EQ(f.cxDBColorEditBackground->ColorValue(), 0);
}

TEST_F(SettingsScaleTest, NoToThePresetQuestionKeepsPortAndPacketWithTheTypeChanged) {
    TFrameSettingsScale& f = MakePage();
    Port().Edit();
    Port().FieldByName("baud_rate").SetValue(1200);
    Port().Post();
    // The port's baud rate is set to 1200 first, so keeping the port after No can be seen in the
    // file.
    ScopedDialogAnswerer answers(DialogButton::No);
    auto* type = f.findChild<platform::DbLookupComboBox*>("cxGridScalesDBCardView1type");
    ASSERT_NE(type, nullptr);
    Pick(type, "Varnel-7");
    // The question comes once the lookup has finished its change.
    EXPECT_TRUE(answers.Dialogs().empty());
    ASSERT_TRUE(WaitUntil([&] { return !answers.Dialogs().empty(); }, 30s));
    EXPECT_EQ(answers.Dialogs()[0].Text,
              "Do you want to use the default Port and Data Packet settings for the Varnel-7 indicator?");
    auto db = OpenDatabase(ScaleDatabasePath());
    // The type change itself is stored as 5, while the port's 1200 and the data packet's strings
    // are left as they were.
    EXPECT_EQ(Rows(*db, "SELECT type FROM scale_general")[0][0].toInt(), 5);
    EXPECT_EQ(Rows(*db, "SELECT baud_rate FROM scale_port")[0][0].toInt(), 1200);
    EXPECT_EQ(Rows(*db, "SELECT start_string, end_string FROM scale_data_packet")[0], (QVariantList{"^B", "^J"}));
    // Answering No leaves the port query in Browse, with no edit left open.
    EXPECT_EQ(Port().State(), platform::DataSetState::Browse);
}

TEST_F(SettingsScaleTest, InsertAndDeleteKeysDoNothingInEitherGrid) {
    TFrameSettingsScale& f = MakePage();
    f.show();
    // Insert, Delete and Ctrl+Delete on the card view, and Insert on one of its row editors, must
    // add or remove no scale and leave no insert open.
    QTest::keyClick(f.cxGridScalesDBCardView1, Qt::Key_Insert);
    QTest::keyClick(f.cxGridScalesDBCardView1, Qt::Key_Delete);
    QTest::keyClick(f.cxGridScalesDBCardView1, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(f.cxGridScalesDBCardView1->RowEditor(2), Qt::Key_Insert);
    EXPECT_EQ(Settings().QueryScaleGeneral.RecordCount(), 1);
    EXPECT_EQ(Settings().QueryScaleGeneral.State(), platform::DataSetState::Browse);
    const int conditions = Settings().QueryScaleCondition.RecordCount();
    // The conditions grid ignores the same keys: its count stays the same and its query stays in
    // Browse.
    QTest::keyClick(f.cxGridStatusConditions->View(), Qt::Key_Insert);
    QTest::keyClick(f.cxGridStatusConditions->View(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Settings().QueryScaleCondition.RecordCount(), conditions);
    EXPECT_EQ(Settings().QueryScaleCondition.State(), platform::DataSetState::Browse);
}

TEST_F(SettingsScaleTest, TheScaleFocusedWhenLeavingThePageIsTheOneTheWeighingScreenUses) {
    TFrameSettingsScale& f = MakePage();
    f.cxDBNavigator1->ClickButton(nav::Insert);
    // Two scales exist here: the first is set to TCP, then the second is focused and set to UDP.
    f.cxDBNavigator1->ClickButton(nav::First);
    Pick(f.DevicePort->DeviceLayer, "TCP");
    f.cxDBNavigator1->ClickButton(nav::Next);
    Pick(f.DevicePort->DeviceLayer, "UDP");
    const QString shown = f.cxGridScalesDBCardView1->RowEditor(0)->property("text").toString();
    f.show();
    f.hide();
    // Hiding and then destroying the page is how it is left. The second scale, still focused,
    // becomes the one the settings and the weighing screen use.
    page.reset();
    EXPECT_EQ(Settings().GetScaleName(), shown);
    EXPECT_EQ(weighing->DeviceLayer, schema::DeviceLayer::Udp);
}

TEST_F(SettingsScaleTest, ConditionRowsArePostedWhenAnotherRowIsFocused) {
    TFrameSettingsScale& f = MakePage();
    platform::DbTableModel& model = *f.cxGridStatusConditions->Model();
    platform::Query& conditions = Settings().QueryScaleCondition;
    const int before = model.rowCount();
    for (int i = 0; i < 2; ++i) {
        f.cxGridStatusConditions->Navigator()->ClickButton(nav::Insert);
        f.cxGridStatusConditions->Navigator()->ClickButton(nav::Post);
    }
    ASSERT_EQ(model.rowCount(), before + 2);
    // Columns 1 and 3 of the first row are edited. The query goes into Edit, but nothing is
    // written while that row keeps the focus.
    ASSERT_TRUE(model.setData(model.index(0, 1), "Motion", Qt::EditRole));
    ASSERT_TRUE(model.setData(model.index(0, 3), "M", Qt::EditRole));
    EXPECT_EQ(conditions.State(), platform::DataSetState::Edit);
    auto db = OpenDatabase(ScaleDatabasePath());
    EXPECT_TRUE(Rows(*db, "SELECT 1 FROM scale_condition WHERE condition_str = 'M'").empty());
    // Moving the focus to another row posts the edited one, so the query returns to Browse and the
    // file holds the description.
    f.cxGridStatusConditions->FocusRow(1);
    EXPECT_EQ(conditions.State(), platform::DataSetState::Browse);
    EXPECT_EQ(Rows(*db, "SELECT description FROM scale_condition WHERE condition_str = 'M'"),
              (std::vector<QVariantList>{{"Motion"}}));
    ScopedDialogAnswerer answers;
    // The grid navigator's custom button shows the conditions help topic 5500.
    f.cxGridStatusConditions->Navigator()->ClickButton(nav::FirstCustom);
    ASSERT_EQ(answers.Dialogs().size(), 1u);
    EXPECT_EQ(answers.Dialogs()[0].Text, HelpTopicText(5500));
}

TEST_F(SettingsScaleTest, HelpButtonsAndF1ShowTheirTopics) {
    TFrameSettingsScale& f = MakePage();
    f.show();
    ScopedDialogAnswerer answers;
    f.cxButtonHelpPort->click();
    f.cxButtonHelpDisplay->click();
    f.cxDBMaskEditCaptionFormat->setFocus();
    QTest::keyClick(f.cxDBMaskEditCaptionFormat, Qt::Key_F1);
    // The three topics come in order: the port help button, the display help button, then F1 in
    // the caption format editor.
    ASSERT_EQ(answers.Dialogs().size(), 3u);
    EXPECT_EQ(answers.Dialogs()[0].Text, HelpTopicText(5300));
    EXPECT_EQ(answers.Dialogs()[1].Text, HelpTopicText(5400));
    EXPECT_EQ(answers.Dialogs()[2].Text, HelpTopicText(4107));
    EXPECT_EQ(HelpContextOf(f.Log->cxMemo1), 5800);
    EXPECT_EQ(HelpContextOf(f.cxGridStatusConditions->View()), 4110);
    ShowHelpContext(9999);
    // A help context with no topic shows this fallback text, which names the number.
    EXPECT_EQ(answers.Dialogs().back().Text, "No help is installed for this topic (help context 9999).");
}

TEST_F(SettingsScaleTest, ADisplayTypeChangeKeepsAStyleTheNewTypeOffersAndOtherwiseTakesItsFirst) {
    TFrameSettingsScale& f = MakePage();
    struct Case {
        const char* style;
        const char* type;
        platform::GaugeScaleKind kind;
        const char* expected;
    };
    // The cases run one after another on the same page, so each starts from the type the previous
    // case left. SportCar picked under Circular and then Linear is not offered by Linear, so the
    // style becomes AfricaSunset, the first one expected.
    const Case cases[] = {
        {"Classic", "Circular", platform::GaugeScaleKind::Circular, "Classic"},
        {"SportCar", "Linear", platform::GaugeScaleKind::Linear, "AfricaSunset"},
        {"LinearSportCar", "Circular Wide", platform::GaugeScaleKind::CircularWide, "AfricaSunset"},
        {"DarkNight", "Circular 1/2", platform::GaugeScaleKind::CircularHalf, "DarkNight"},
        {"Classic", "Circular Wide", platform::GaugeScaleKind::CircularWide, "AfricaSunset"},
        {"SilverBlur", "Digital", platform::GaugeScaleKind::Digital, "SilverBlur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.style) + " to " + c.type);
        // The style is looked up in the list of the type left by the previous case, so the order
        // of the cases matters.
        const int styleIndex = f.cxDBComboBoxStyleName->findText(c.style);
        ASSERT_GE(styleIndex, 0);
        f.cxDBComboBoxStyleName->PickIndex(styleIndex);
        Pick(f.cxDBLookupComboBoxScaleType, c.type);
        // The list offers the new type's styles, and the preview holds one scale of that type.
        QStringList offered;
        for (int i = 0; i < f.cxDBComboBoxStyleName->count(); ++i) offered << f.cxDBComboBoxStyleName->itemText(i);
        QStringList names;
        // The style list must equal exactly the names the gauge helpers give for the new kind.
        GetGaugeStyleNames(static_cast<quint8>(c.kind), names);
        EXPECT_EQ(offered, names);
        EXPECT_EQ(f.cxDBComboBoxStyleName->currentText(), c.expected);
        // The preview is rebuilt with exactly one scale of the new kind and style.
        EXPECT_EQ(f.Preview->dxGaugeControl1->ScaleCount(), 1);
        ASSERT_NE(f.Preview->PreviewScale(), nullptr);
        EXPECT_EQ(f.Preview->PreviewScale()->Kind(), c.kind);
        EXPECT_EQ(f.Preview->PreviewScale()->StyleName(), c.expected);
        auto db = OpenDatabase(ScaleDatabasePath());
        EXPECT_EQ(Rows(*db, "SELECT style_name FROM scale_display")[0][0].toString(), c.expected);
    }
}

namespace {

// Makes the scale database refuse writes the way an operator meets it: another program holding a write
// transaction, a read-only file (immutable for root, whom permissions do not stop), or the file deleted.
class RefusingDatabase {
public:
    RefusingDatabase(const QString& how, const QString& path) : how_(how), path_(path) {
        if (how == "locked") {
            // Starts the sqlite3 shell on the file and feeds it BEGIN IMMEDIATE, which takes the
            // write lock and keeps it while the shell keeps running.
            sqlite_.start("sqlite3", {path});
            sqlite_.write("BEGIN IMMEDIATE;\nSELECT 1;\n");
            // Held once a second connection can no longer begin a write.
            auto probe = OpenDatabase(path);
            // A busy timeout of 0 makes the probe fail at once instead of waiting for the lock.
            probe->ExecSQL("PRAGMA busy_timeout = 0");
            // A successful BEGIN IMMEDIATE means the lock is not held yet, so the probe rolls back
            // and tries again. A thrown error means the shell now holds the lock.
            holds_ = WaitUntil([&] {
                try {
                    probe->ExecSQL("BEGIN IMMEDIATE");
                    probe->ExecSQL("ROLLBACK");
                    return false;
                } catch (const std::exception&) {
                    return true;
                }
            });
        } else if (how == "read-only") {
            // Takes away write permission from everyone. Root is not stopped by permission bits,
            // so for root the file is also made immutable with chattr +i.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            immutable_ = ::geteuid() == 0 && QProcess::execute("chattr", {"+i", path}) == 0;
            // For root the refusal holds only if chattr succeeded; for anyone else the permission
            // bits are enough.
            holds_ = ::geteuid() != 0 || immutable_;
        } else {
            // The refusal holds only if the file was really removed.
            holds_ = QFile::remove(path);
        }
    }
    ~RefusingDatabase() {
        if (sqlite_.state() != QProcess::NotRunning) {
            // Closing the shell's input ends it, which releases the lock. The destructor waits up
            // to 5 seconds for it to exit.
            sqlite_.closeWriteChannel();
            sqlite_.waitForFinished(5000);
        }
        if (immutable_) QProcess::execute("chattr", {"-i", path_});
        // Gives write permission back to the owner only, along with read.
        if (how_ == "read-only") QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    }
    bool Holds() const { return holds_; }

private:
    QString how_;
    QString path_;
    QProcess sqlite_;
    bool immutable_ = false;
    bool holds_ = false;
};

}  // namespace

TEST_F(SettingsScaleTest, ARefusedSaveShowsTheStoredValueAgainAndNamesTheCause) {
    const struct {
        const char* how;
        const char* cause;
    } cases[] = {
        {"locked", "the settings database is locked by another program"},
        {"read-only", "the settings database is read-only"},
        {"removed", "the settings database was removed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // SetUp and TearDown are called by hand for each case, so each case gets its own database
        // and page. This is on top of the calls gtest makes around the whole test body.
        SetUp();
        TFrameSettingsScale& f = MakePage();
        ASSERT_EQ(f.cxDBTextEditServerPort->text(), "0");
        {
            // The refusal lasts only for this block. Its destructor runs before the file is read
            // again below.
            const RefusingDatabase refusing(c.how, ScaleDatabasePath());
            ASSERT_TRUE(refusing.Holds());
            const ScopedDialogAnswerer answers(DialogButton::OK);
            f.cxDBTextEditServerPort->setText("8080");
            emit f.cxDBTextEditServerPort->textEdited("8080");
            f.cxDBTextEditServerPort->PostEditValue();

            // One message that names the cause in plain words and does not show the database's raw
            // "attempt to write" wording.
            ASSERT_EQ(answers.Dialogs().size(), 1u);
            const QString message = answers.Dialogs()[0].Text;
            EXPECT_TRUE(message.contains(c.cause)) << message.toStdString();
            EXPECT_FALSE(message.contains("attempt to write")) << message.toStdString();
            EXPECT_EQ(f.cxDBTextEditServerPort->text(), "0");
            EXPECT_EQ(Settings().QueryScaleServer.FieldByName("port").AsInteger(), 0);
            // The editor, the query field and the pending-updates flag all return to the stored 0.
            EXPECT_FALSE(Settings().QueryScaleServer.UpdatesPending());
        }
        // In the "removed" case the file is gone, so there is nothing to read back.
        if (QFile::exists(ScaleDatabasePath())) {
            auto db = OpenDatabase(ScaleDatabasePath());
            EXPECT_EQ(Rows(*db, "SELECT port FROM scale_server")[0][0].toInt(), 0);
        }
        TearDown();
    }
}

TEST_F(SettingsScaleTest, ANumberEditorRefusesTextByItsCaptionAndKeepsTheFocusWithTheTextSelected) {
    // The page's editors of number columns that take typed text (the spin edits take digits only).
    const struct {
        const char* objectName;
        const char* message;
        const char* table;
        const char* column;
    } editors[] = {
        {"cxGridScalesDBCardView1increment_size", "Increment size: 'ten' is not a valid number", "scale_general",
         "increment_size"},
        {"cxDBTextEditServerPort", "Port: 'ten' is not a valid number", "scale_server", "port"},
        {"cxDBTextEditUDPPort", "Port: 'ten' is not a valid number", "scale_udp_client", "port"},
    };
    TFrameSettingsScale& f = MakePage();
    std::set<QString> listed;
    for (const auto& e : editors) listed.insert(e.objectName);
    // Every text editor bound to an Integer or Float field must appear in the list above. A new
    // numeric text editor on the page fails here until it is listed.
    for (platform::DbTextEdit* edit : f.findChildren<platform::DbTextEdit*>()) {
        const platform::Field* field = edit->GetField();
        if (field &&
            (field->DataType() == platform::FieldType::Integer || field->DataType() == platform::FieldType::Float)) {
            EXPECT_TRUE(listed.count(edit->objectName())) << edit->objectName().toStdString() << " is not listed";
        }
    }
    f.show();
    f.activateWindow();
    // The window must be active, because the Tab presses and focus checks below need real keyboard
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    for (const auto& e : editors) {
        SCOPED_TRACE(e.objectName);
        auto* edit = f.findChild<platform::DbTextEdit*>(e.objectName);
        ASSERT_NE(edit, nullptr);
        // Brings to the front the tab that holds the editor, so the editor can take focus and key
        // clicks.
        for (int tab = 0; tab < f.dxLayoutControl1GroupProperties->count(); ++tab)
            if (f.dxLayoutControl1GroupProperties->widget(tab)->isAncestorOf(edit))
                f.dxLayoutControl1GroupProperties->setCurrentIndex(tab);
        const auto stored = [&] {
            auto db = OpenDatabase(ScaleDatabasePath());
            return Rows(*db, QString("SELECT %1 FROM %2").arg(e.column, e.table))[0][0].toString();
        };
        const QString before = stored();
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        const ScopedDialogAnswerer answers(DialogButton::OK);
        QTest::keyClicks(edit, "ten");
        EXPECT_TRUE(answers.Dialogs().empty()) << "nothing is said while typing";
        QTest::keyClick(edit, Qt::Key_Tab);
        ASSERT_EQ(answers.Dialogs().size(), 1u);
        EXPECT_EQ(answers.Dialogs()[0].Text, e.message);
        EXPECT_EQ(answers.Dialogs()[0].Type, platform::DialogType::Error);
        // After the refusal the focus stays in the editor with "ten" selected, so the next keys
        // replace it.
        EXPECT_EQ(QApplication::focusWidget(), edit);
        EXPECT_EQ(edit->text(), "ten");
        EXPECT_EQ(edit->selectedText(), "ten");
        EXPECT_EQ(stored(), before);

        // The next keys replace the text; a number is taken on leaving.
        QTest::keyClicks(edit, "12");
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_EQ(answers.Dialogs().size(), 1u);
        EXPECT_NE(QApplication::focusWidget(), edit);
        // CheckBrowseMode posts the data set, so the accepted 12 can be read back from the file.
        edit->GetDataSource()->GetDataSet()->CheckBrowseMode();
        EXPECT_EQ(stored(), "12");
    }
}
