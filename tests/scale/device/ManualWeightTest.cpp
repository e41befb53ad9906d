// The manual weight dialog, entering and ending a manual weight, and the scale picker definition.
#include "scale/device/ManualWeight.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ScaleDeviceTestSupport.h"
#include "platform/core/DialogService.h"
#include "platform/widgets/FormattedLabel.h"
#include "services/HelpTopics.h"
#include "support/Screenshot.h"

namespace kestrelon::test {
namespace {

using namespace kestrelon::platform;

// Runs the action on the manual weight dialog once it is shown modally, then lets the test go on.
void WhenDialogShows(const std::function<void(TManualWeight&)>& action) {
    // The modal dialog runs its own event loop, and this parentless timer fires inside it every 10
    // ms. It stops and deletes itself on the first pass that finds the dialog visible, so the
    // action runs once.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        auto* dialog = qobject_cast<TManualWeight*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        action(*dialog);
    });
    poll->start();
}

void Type(TManualWeight& dialog, const QString& text) {
    QLineEdit* edit = dialog.FrameLayoutManualWeight->EditWeight->LineEdit();
    // Clearing first makes the typed text replace the weight instead of extending it.
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Halves round away from zero: 1234.5 gives 1235 and −2.5 gives −3. A comma works as the decimal
// mark but not as a thousands separator. 2147483647.5 rounds past the 32-bit maximum and fails.
// INT_MIN is written as −2147483647−1 because 2147483648 does not fit a 32-bit int literal.
TEST(ManualWeightRounding, HalvesGoAwayFromZeroAndOnlyThirtyTwoBitsPass) {
    const struct {
        const char* text;
        std::optional<qint32> expected;
    } cases[] = {
        {"1234.5", 1235},
        {"-2.5", -3},
        {"0.4", 0},
        {"-0.4", 0},
        {"1234,5", 1235},
        {"2147483647.4", 2147483647},
        {"-2147483648.4", -2147483647 - 1},
        {"2147483647.5", std::nullopt},
        {"4294967296", std::nullopt},
        {"1e400", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1,234.5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundManualWeight(c.text), c.expected) << c.text;
}

class ManualWeightDialog : public ::testing::Test {
protected:
    // Makes the test home the working directory, so files the dialog resolves relative to it stay
    // there.
    void SetUp() override { QDir::setCurrent(TestHome()); }
};

// An empty weight with Manual set. OK is enabled only while there is text, and the default button
// moves to OK and back with it.
TEST_F(ManualWeightDialog, OkFollowsTheTextAndTakesTheDefaultFromCancel) {
    TManualWeightData data{QString(), true};
    TManualWeight dialog(nullptr, &data);
    TFrameLayoutManualWeight& frame = *dialog.FrameLayoutManualWeight;
    EXPECT_EQ(dialog.windowTitle(), "Manual Weight");
    EXPECT_EQ(frame.objectName(), "FrameLayoutManualWeight");
    EXPECT_EQ(frame.LayoutFileName(), frame.LayoutFolder() + "/FrameLayoutManualWeight_layout.ini");
    EXPECT_FALSE(frame.cxButtonOk->isEnabled());
    EXPECT_TRUE(frame.cxButtonCancel->isDefault());

    QLineEdit* edit = frame.EditWeight->LineEdit();
    QTest::keyClicks(edit, "7");
    EXPECT_TRUE(frame.cxButtonOk->isEnabled());
    EXPECT_TRUE(frame.cxButtonOk->isDefault());
    EXPECT_FALSE(frame.cxButtonCancel->isDefault());
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_FALSE(frame.cxButtonOk->isEnabled());
    EXPECT_FALSE(frame.cxButtonOk->isDefault());
    EXPECT_TRUE(frame.cxButtonCancel->isDefault());
    QTest::keyClicks(edit, "x-");  // the edit takes numbers only
    EXPECT_EQ(edit->text(), "-");
}

// F1 from the edit, the check box or the dialog itself opens the same keyword's topic. While the
// topic is not registered, a message naming the keyword appears instead. In both cases the dialog
// stays open and the data is untouched.
TEST_F(ManualWeightDialog, F1ShowsTheTopicOfItsHelpKeywordFromAnyControl) {
    TManualWeightData data{QString(), true};
    TManualWeight dialog(nullptr, &data);
    dialog.show();
    const QString keyword = "Weighing_Operations\\Manual_weights.htm";
    {
        ScopedDialogAnswerer answerer(DialogButton::OK);
        QTest::keyClick(dialog.FrameLayoutManualWeight->EditWeight->LineEdit(), Qt::Key_F1);
        ASSERT_EQ(answerer.Dialogs().size(), 1u);
        EXPECT_EQ(answerer.Dialogs()[0].Text, "No help is installed for this topic (" + keyword + ").");
    }
    RegisterHelpTopic(keyword, "Manual weight: type the weight to use instead of the indicator's.");
    ScopedDialogAnswerer answerer(DialogButton::OK);
    QTest::keyClick(dialog.FrameLayoutManualWeight->cxCheckBoxManual, Qt::Key_F1);
    QTest::keyClick(&dialog, Qt::Key_F1);
    ASSERT_EQ(answerer.Dialogs().size(), 2u);
    for (const DialogRequest& help : answerer.Dialogs()) {
        EXPECT_EQ(help.Type, DialogType::Information);
        EXPECT_EQ(help.Text, "Manual weight: type the weight to use instead of the indicator's.");
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(data.Weight, "");
}

// A record in force arrives as "880" with Manual off. OK starts enabled because the edit already
// holds text.
TEST_F(ManualWeightDialog, ARecordInForceIsShownAndCancelLeavesItAlone) {
    TManualWeightData data{"880", false};
    TManualWeight dialog(nullptr, &data);
    TFrameLayoutManualWeight& frame = *dialog.FrameLayoutManualWeight;
    EXPECT_EQ(frame.EditWeight->Text(), "880");
    EXPECT_FALSE(frame.cxCheckBoxManual->isChecked());
    EXPECT_TRUE(frame.cxButtonOk->isEnabled());
    Type(dialog, "5");
    frame.cxButtonCancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(data.Weight, "880");
}

TEST_F(ManualWeightDialog, AWeightBeyondThirtyTwoBitsIsRefusedWithAMessageAndTheDialogStays) {
    TManualWeightData data{QString(), true};
    TManualWeight dialog(nullptr, &data);
    TFrameLayoutManualWeight& frame = *dialog.FrameLayoutManualWeight;
    dialog.show();
    // 4294967296 is past the 32-bit maximum, so OK shows an error and keeps the dialog open.
    Type(dialog, "4294967296");
    {
        ScopedDialogAnswerer answerer(DialogButton::OK);
        frame.cxButtonOk->click();
        ASSERT_EQ(answerer.Dialogs().size(), 1u);
        EXPECT_EQ(answerer.Dialogs()[0].Type, DialogType::Error);
        EXPECT_EQ(answerer.Dialogs()[0].Text,
                  "The weight \"4294967296\" cannot be used: enter a number from -2147483648 to 2147483647.");
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(data.Weight, "");

    // −2.5 is stored as −3, and the unchecked box is stored as Manual false.
    Type(dialog, "-2.5");
    frame.cxCheckBoxManual->setChecked(false);
    frame.cxButtonOk->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(data.Weight, "-3");
    EXPECT_FALSE(data.Manual);
}

TEST_F(ManualWeightDialog, CalculatorResultReplacesTheWeight) {
    TManualWeightData data{"12", true};
    TManualWeight dialog(nullptr, &data);
    TCalcEdit& edit = *dialog.FrameLayoutManualWeight->EditWeight;
    edit.DropDownButton()->click();
    ASSERT_NE(edit.Calculator(), nullptr);
    // Starting from 12: 12 × 3.5 = 42, then + 1 = 43. Pressing "=" writes 43 back and closes the
    // calculator.
    for (const char* key : {"*", "3", ".", "5", "+", "1", "="}) edit.PressKey(key);
    EXPECT_EQ(edit.Text(), "43");
    EXPECT_TRUE(WaitUntil([&] { return edit.Calculator() == nullptr; }));
    for (const char* key : {"C", "1", "/", "0", "="}) edit.PressKey(key);
    EXPECT_EQ(edit.Text(), "43");  // a division by zero changes nothing
}

TEST_F(ManualWeightDialog, Screenshot) {
    TManualWeightData data{"1235", true};
    TManualWeight dialog(nullptr, &data);
    const QString path = SaveScreenshot(&dialog, "ManualWeight", {384, 361});
    EXPECT_FALSE(QImage(path).isNull());
    // Every part of the content fits the client area.
    TFrameLayoutManualWeight& frame = *dialog.FrameLayoutManualWeight;
    // Each listed control's rectangle, mapped into dialog coordinates, must lie inside the
    // dialog's rect.
    for (QWidget* part : std::initializer_list<QWidget*>{frame.dxFormattedLabelInstructions, frame.cxButtonOk,
                                                         frame.cxButtonCancel, frame.EditWeight})
        EXPECT_TRUE(dialog.rect().contains(QRect(part->mapTo(&dialog, QPoint(0, 0)), part->size())))
            << part->objectName().toStdString();
    // Tags closing out of order still give well-nested rich text.
    EXPECT_TRUE(frame.dxFormattedLabelWarning->text().contains("<i><b>may </b></i>"));
    EXPECT_EQ(frame.dxFormattedLabelWarning->PlainText(),
              "Failing to record that a weight has been entered manually may be considered an act of fraud.");
}

// --- The module ---

using ManualWeightModule = ScaleModuleTest;

TEST_F(ManualWeightModule, OkShowsTheRoundedWeightAndStopsTheSilenceTimer) {
    TDMScale& module = MakeModule(&gauge, &log);
    module.EnableDataSources();
    module.TimerDataPacketTimeout.SetEnabled(true);
    // Types 1234.5 and accepts from inside the modal loop that Execute starts.
    WhenDialogShows([](TManualWeight& dialog) {
        Type(dialog, "1234.5");
        dialog.FrameLayoutManualWeight->cxButtonOk->click();
    });
    // Execute returns true after OK. The stored weight is the rounded text, and WeightStatus 0
    // comes with the relayed weight.
    ASSERT_TRUE(module.ScaleManualWeightEnter->Execute());
    ASSERT_NE(module.ManualWeightData, nullptr);
    EXPECT_EQ(module.ManualWeightData->Weight, "1235");
    EXPECT_TRUE(module.ManualWeightData->Manual);
    EXPECT_FALSE(module.TimerDataPacketTimeout.Enabled());
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 1; }));
    EXPECT_EQ(module.WeightText, "1235");
    EXPECT_EQ(module.LastPacket, "1235");
    EXPECT_EQ(module.WeightStatus, 0);
    EXPECT_EQ(gauge.Value(), "1235");
}

TEST_F(ManualWeightModule, CancelOfALaterDialogEndsTheEarlierManualWeight) {
    TDMScale& module = MakeModule(&gauge, &log);
    module.EnableDataSources();
    // A manual weight of 500 is already in force before the dialog opens.
    module.ManualWeightData = std::make_unique<TManualWeightData>(TManualWeightData{"500", true});
    module.WeightText = "500";
    QString shownInDialog;
    WhenDialogShows([&](TManualWeight& dialog) {
        shownInDialog = dialog.FrameLayoutManualWeight->EditWeight->Text();
        dialog.FrameLayoutManualWeight->cxButtonCancel->click();
    });
    module.EnterManualWeight();
    EXPECT_EQ(shownInDialog, "500");
    // Cancel discards the earlier record and weight text and restarts the silence timer. A timeout
    // is then relayed instead of a weight.
    EXPECT_EQ(module.ManualWeightData, nullptr);
    EXPECT_TRUE(module.WeightText.isEmpty());
    EXPECT_TRUE(module.TimerDataPacketTimeout.Enabled());
    EXPECT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_TIMEOUT) >= 1; }));
    EXPECT_EQ(recorder->Count(WM_SCALE_WEIGHT), 0);
}

// The picker lists DataSourceScaleGeneral rows by description, keyed on name, with no header or
// grid lines.
TEST_F(ManualWeightModule, ScalePickerListsScalesByNameAndAChangeReconnects) {
    TDMScale& module = MakeModule();
    const TScaleLookupEditProperties& picker = module.cxEditRepositoryScaleLookupComboBoxScaleName;
    EXPECT_EQ(picker.ListSource, &module.DataSourceScaleGeneral);
    EXPECT_EQ(picker.KeyFieldNames, "name");
    EXPECT_EQ(picker.ListFieldNames, "description");
    EXPECT_FALSE(picker.ShowHeader);
    EXPECT_FALSE(picker.GridLines);
    EXPECT_TRUE(picker.SyncMode);
    ASSERT_TRUE(picker.OnChange);
    module.EnableDataSources();
    // A change relays WM_SCALE_CHANGED and then begins a connect.
    picker.OnChange();
    EXPECT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_CHANGED) == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_TIMEOUT) >= 1; }));  // the connect began
}

TEST_F(ManualWeightDialog, ZoomShortcutsWorkInsideTheDialog) {
    TManualWeightData data{QString(), true};
    TManualWeight dialog(nullptr, &data);
    dialog.show();
    TFrameLayoutManualWeight& frame = *dialog.FrameLayoutManualWeight;
    const int size = frame.font().pointSize();
    // Ctrl with keypad plus raises the frame font by one point.
    QTest::keyClick(frame.EditWeight->LineEdit(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(frame.font().pointSize(), size + 1);
    EXPECT_EQ(frame.EditWeight->Text(), "");  // the key went to the frame, not into the edit
}

}  // namespace
}  // namespace kestrelon::test
