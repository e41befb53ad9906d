// The weighing screen as the operator uses it: a scale module fed over TCP, the axle list, Reset, the
// state kept from one run to the next, printing, and how it looks with a three-axle vehicle.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "platform/widgets/GaugeControl.h"
#include "platform/widgets/LayoutFontDialog.h"
#include "scale/device/ScaleDeviceTestSupport.h"
#include "services/FvDMAppSettings.h"
#include "support/Screenshot.h"
#include "tests/ui/TicketPrinterTestSupport.h"
#include "ui/FvFrameLayoutMain.h"
#include "ui/FvFrameLayoutMainTicket.h"

namespace kestrelon::test {
namespace {

// A weight as the scale module publishes it.
TScaleWeight Weight(const QString& text) {
    // Unlike the fixture helper in the axle tests, this one leaves the Scale Weight gauge alone.
    // Text that does not parse reads as 0.
    return {text, text.toInt(), 0, QDateTime::currentDateTime()};
}

constexpr auto kLimit = std::chrono::seconds(30);

class WeighingScreenTest : public ScaleModuleTest {
protected:
    void SetUp() override {
        ScaleModuleTest::SetUp();
        // Every print in these tests goes to this PDF unless a test changes the output file.
        ticketPrinter.PrintToPdf(TestHome() + "/ticket.pdf");
    }

    void TearDown() override {
        // The screen goes before the base TearDown, while the test environment it was built in
        // still exists.
        screen.reset();
        ScaleModuleTest::TearDown();
    }

    TFrameLayoutMain& MakeScreen() {
        // Assigning destroys an earlier screen only after the new one is built. Tests that need
        // stored state carried over therefore call screen.reset() first.
        screen = std::make_unique<TFrameLayoutMain>(nullptr);
        return *screen;
    }

    // A scale that is a TCP client of an indicator on 127.0.0.1 at the port.
    void PointScaleAt(quint16 port) {
        // This only stores settings; the screen connects later in ConnectScale.
        SetPort({{"device_layer", 1}, {"ip_address", "127.0.0.1"}, {"tcp_port", QString::number(port)}, {"mode", 0}});
        SetPacket({{"start_string", "^B"}, {"end_string", "^J"}, {"length", 0}});
    }

    QString AxleWeight() const { return screen->dxGaugeControlAxleWeightDigitalScale->Value(); }
    QString Total() const { return screen->dxGaugeControlTotalWeightDigitalScale->Value(); }
    QString Count() const { return screen->dxGaugeControlAxleCountDigitalScale->Value(); }
    QStringList Lines() const { return screen->Weighing().AxleLines(); }

    // The indicator shows the weight; the screen's Axle Weight follows it.
    void Weigh(TcpIndicator& indicator, int scaleWeight, const QString& axleWeight) {
        // The packet is the 0x02 start byte, the weight right-justified to six characters, " kg"
        // and "\r\n". 6500 becomes "  6500 kg".
        indicator.Write("\x02" + QByteArray::number(scaleWeight).rightJustified(6, ' ') + " kg\r\n");
        // A fatal failure here ends only this helper, not the calling test.
        ASSERT_TRUE(WaitUntil([&] { return AxleWeight() == axleWeight; }, kLimit)) << AxleWeight().toStdString();
    }

    static QRadioButton* Radio(platform::LayoutItem* item) { return static_cast<QRadioButton*>(item->Widget()); }

    ScopedTicketPrinter ticketPrinter;
    std::unique_ptr<TFrameLayoutMain> screen;
};

TEST_F(WeighingScreenTest, AxleFromTheSimulatorIsListedCountedAndTotalled) {
    QProcess simulator;
    const quint16 port = StartIndicatorServer(simulator, {"--start", "\\x02", "--weights", "12320", "--width", "6",
                                                          "--suffix", " kg", "--end", "\\r\\n", "--interval", "50"});
    PointScaleAt(port);
    TFrameLayoutMain& main = MakeScreen();
    main.ConnectScale();
    ASSERT_TRUE(WaitUntil([&] { return AxleWeight() == "12320"; }, kLimit)) << AxleWeight().toStdString();
    EXPECT_EQ(main.dxGaugeControlScaleWeightDigitalScale->Value(), "12320");
    // The picker lists the module's scales, and the other read-outs wear the scale weight's display.
    EXPECT_EQ(main.cxLookupComboBoxScaleName->ListSource(), &main.DMScale->DataSourceScaleGeneral);
    EXPECT_GE(main.cxLookupComboBoxScaleName->count(), 1);
    for (platform::GaugeDigitalScale* other :
         {main.dxGaugeControlTotalWeightDigitalScale, main.dxGaugeControlAxleWeightDigitalScale,
          main.dxGaugeControlAxleCountDigitalScale}) {
        // The other three read-outs take the Scale Weight gauge's digit count and style.
        EXPECT_EQ(other->DigitCount(), main.dxGaugeControlScaleWeightDigitalScale->DigitCount());
        EXPECT_EQ(other->StyleName(), main.dxGaugeControlScaleWeightDigitalScale->StyleName());
    }
    EXPECT_EQ(Count(), "0") << "the values stay when the display settings are copied";

    main.ActionAxle->Execute();
    EXPECT_EQ(Lines(), QStringList{"Axle  1  12320 kg"});
    EXPECT_EQ(Count(), "1");
    EXPECT_EQ(Total(), "12320");
    // With an axle listed, the scale settings frame is disabled and the mode-two radio cannot be
    // chosen.
    EXPECT_FALSE(main.dxLayoutGroupScaleSettings1->Frame()->isEnabled());
    EXPECT_FALSE(Radio(main.dxLayoutRadioButtonItem2)->isEnabledTo(&main)) << "no mode change while axles are listed";

    // After a time-out the last weight is stale: the Axle Weight is blank and Axle records nothing.
    main.DisconnectScale();
    simulator.kill();
    simulator.waitForFinished(30000);
    // processEvents dispatches the posted time-out message, which the screen treats as a stale
    // weight.
    platform::PostMessage(main.Handle(), WM_SCALE_TIMEOUT);
    QCoreApplication::processEvents();
    EXPECT_EQ(AxleWeight(), "");
    main.ActionAxle->Execute();
    EXPECT_EQ(Lines(), QStringList{"Axle  1  12320 kg"});
}

// The darkest pixel of the screenshot inside the descendant: its text, on a button.
int DarkestIn(const QImage& shot, const QWidget* top, const QWidget* child) {
    // The child's origin is mapped into the top widget's coordinates and scaled by the device
    // pixel ratio. At ratio 2, a child at (10,20) of size 80×30 covers image pixels (20,40) to
    // (179,99).
    const QRect area(child->mapTo(top, QPoint(0, 0)) * shot.devicePixelRatio(),
                     child->size() * shot.devicePixelRatio());
    // An empty area leaves 255, the lightest value.
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            darkest = std::min(darkest, shot.pixelColor(x, y).lightness());
    return darkest;
}

// What the operator sees of Axle: the button enabled with its hint "Axle", or greyed saying there is no
// live weight; the action follows it.
bool AxleShowsLive(const TFrameLayoutMain& main, bool live) {
    // The button, the action and the tool tip must all agree for the state to count.
    return main.cxButtonAxle->isEnabled() == live && main.ActionAxle->Enabled() == live &&
           main.cxButtonAxle->toolTip() == (live ? QString("Axle") : kAxleNoLiveWeightHint);
}

TEST_F(WeighingScreenTest, AKilledIndicatorGreysAxleSayingThereIsNoLiveWeightUntilItIsBack) {
    const QStringList packet{"--start", "\\x02", "--width", "6",          "--suffix",
                             " kg",     "--end", "\\r\\n",  "--interval", "50"};
    QProcess simulator;
    // The same packet options serve both runs; only the weight and, later, the port binding
    // differ.
    const quint16 port = StartIndicatorServer(simulator, QStringList{"--weights", "5000"} + packet);
    PointScaleAt(port);
    TFrameLayoutMain& main = MakeScreen();
    EXPECT_TRUE(AxleShowsLive(main, false)) << "not connected yet";
    main.ConnectScale();
    ASSERT_TRUE(WaitUntil([&] { return AxleWeight() == "5000"; }, kLimit)) << AxleWeight().toStdString();
    EXPECT_TRUE(AxleShowsLive(main, true));

    simulator.kill();
    simulator.waitForFinished(30000);
    ASSERT_TRUE(WaitUntil([&] { return AxleShowsLive(main, false); }, kLimit))
        << main.cxButtonAxle->toolTip().toStdString();
    const QImage shot(SaveScreenshot(&main, "FrameLayoutMainNoLiveWeight", {1000, 620}));
    EXPECT_TRUE(ShownInside(&main, main.cxButtonAxle));
    // Greyed text has to be at least 40 lightness levels lighter than Print's text.
    EXPECT_GT(DarkestIn(shot, &main, main.cxButtonAxle), DarkestIn(shot, &main, main.cxButtonPrint) + 40)
        << "Axle is drawn greyed beside Print";
    // Clicking the disabled button and executing the action both record nothing.
    main.cxButtonAxle->click();
    EXPECT_FALSE(main.ActionAxle->Execute());
    EXPECT_EQ(main.cxListBoxAxleWeights->count(), 0);

    QProcess again;
    // The new server listens on the same port, so the screen gets back its weight without being
    // pointed anywhere again.
    StartIndicatorServer(again, QStringList{"--tcp-server", QString::number(port), "--weights", "7000"} + packet);
    ASSERT_TRUE(WaitUntil([&] { return AxleWeight() == "7000"; }, kLimit)) << AxleWeight().toStdString();
    EXPECT_TRUE(AxleShowsLive(main, true));
    main.cxButtonAxle->click();
    EXPECT_EQ(Lines(), QStringList{"Axle  1   7000 kg"});
    main.DisconnectScale();
    // Disconnecting greys Axle at once, without waiting for a time-out.
    EXPECT_TRUE(AxleShowsLive(main, false)) << "disconnected when another page is shown";
}

TEST_F(WeighingScreenTest, AnIndicatorSilentPastTheTimeOutGreysAxleUntilItsNextPacket) {
    TcpIndicator indicator;
    PointScaleAt(indicator.Port());
    // The 500 time-out is stored before the screen builds its module.
    SetPort({{"time_out", 500}});
    TFrameLayoutMain& main = MakeScreen();
    main.ConnectScale();
    ASSERT_TRUE(indicator.WaitForPeer());
    Weigh(indicator, 6000, "6000");
    EXPECT_TRUE(AxleShowsLive(main, true));
    // One packet, then silence. The connection stays up, but the weight must still go stale.
    ASSERT_TRUE(WaitUntil([&] { return AxleShowsLive(main, false); }, kLimit)) << "the link stays open, but silent";
    EXPECT_EQ(AxleWeight(), "");
    Weigh(indicator, 6100, "6100");
    EXPECT_TRUE(AxleShowsLive(main, true));
    main.DisconnectScale();
}

TEST_F(WeighingScreenTest, ResetClearsTheNoteOnlyWhenAskedAndNeverTheLocation) {
    for (const bool clearNote : {false, true}) {
        TFrameLayoutMain& main = MakeScreen();
        EXPECT_FALSE(main.cxCheckBoxClearNote->isChecked()) << "every run starts with it unchecked";
        // The weight is fed straight to the weighing, bypassing the scale.
        main.Weighing().UpdateAxleWeight(Weight("7000"));
        main.ActionAxle->Execute();
        main.cxMemoNote->setPlainText("Load covered");
        main.cxMemoLocation->setPlainText("Gate 3");
        main.cxMRUEditOperator->SetText("Officer Dale");
        // The box is set only after editing, so the second pass checks that it still comes back
        // unchecked.
        main.cxCheckBoxClearNote->setChecked(clearNote);
        main.ActionReset->Execute();
        EXPECT_EQ(main.cxListBoxAxleWeights->count(), 0);
        EXPECT_EQ(Total(), "0");
        EXPECT_EQ(Count(), "0");
        // Reset keeps the Axle Weight showing.
        EXPECT_EQ(AxleWeight(), "7000");
        EXPECT_TRUE(main.dxLayoutGroupScaleSettings1->Frame()->isEnabled());
        EXPECT_EQ(main.cxMemoNote->toPlainText(), clearNote ? "" : "Load covered") << clearNote;
        EXPECT_EQ(main.cxMemoLocation->toPlainText(), "Gate 3");
        EXPECT_EQ(main.cxMRUEditOperator->Text(), "Officer Dale");
        // This stores the pass's state before the next pass builds a new screen.
        screen.reset();
    }
}

TEST_F(WeighingScreenTest, UiStateAndListsAreRestoredAtTheNextConstruction) {
    {
        TFrameLayoutMain& main = MakeScreen();
        main.cxMRUEditOperator->SetText("Officer Dale");
        main.cxMRUEditEnforcementEntity->SetText("County Roads");
        // Each print adds the current operator to the most-recently-used list. After two prints it
        // holds both names.
        main.ActionPrint->Execute();
        main.cxMRUEditOperator->SetText("Officer Ruiz");
        main.ActionPrint->Execute();
        Radio(main.dxLayoutRadioButtonItem2)->click();
        main.cxMemoLocation->setPlainText("Route 9\nmile 12\\n\n");
        main.cxMemoNote->setPlainText("  two lines\n\nof note ");
        main.cxSpinEditMarginTop->setValue(250);
        main.cxSpinEditMarginLeft->setValue(520);
        main.cxCheckBoxUseDefaultPrinter->setChecked(false);
        main.cxCheckBoxClearNote->setChecked(true);
        main.dxLayoutGroupPrintSettings1->SetExpanded(true);
        // Removed with the edit's button, but nothing printed afterwards: the file still lists it.
        main.cxMRUEditOperator->SetText("Officer Dale");
        // The edit's button clears the text and removes the name from the in-memory list only.
        main.cxMRUEditOperator->Button()->trigger();
        EXPECT_EQ(main.cxMRUEditOperator->Text(), "");
        EXPECT_EQ(main.cxEditRepository1MRUOperator.LookupItems, QStringList{"Officer Ruiz"});
        screen.reset();
    }
    TFrameLayoutMain& main = MakeScreen();
    EXPECT_EQ(main.cxMRUEditOperator->Text(), "");
    EXPECT_EQ(main.cxMRUEditEnforcementEntity->Text(), "County Roads");
    EXPECT_EQ(main.cxEditRepository1MRUOperator.LookupItems, (QStringList{"Officer Dale", "Officer Ruiz"}));
    EXPECT_EQ(main.cxMRUEditOperator->count(), 2);
    EXPECT_EQ(main.cxEditRepository1MRUEnforcementEntity.LookupItems, QStringList{"County Roads"});
    // Trailing blank lines are trimmed, and the typed backslash-n stays as text.
    EXPECT_EQ(main.cxMemoLocation->toPlainText(), "Route 9\nmile 12\\n") << "trimmed, line breaks kept";
    // Leading and trailing spaces are trimmed; the blank line inside is kept.
    EXPECT_EQ(main.cxMemoNote->toPlainText(), "two lines\n\nof note");
    EXPECT_EQ(main.cxSpinEditMarginTop->value(), 250);
    EXPECT_EQ(main.cxSpinEditMarginLeft->value(), 520);
    EXPECT_FALSE(main.cxCheckBoxUseDefaultPrinter->isChecked());
    // The clear-note choice is not restored, although it was checked before the restart.
    EXPECT_FALSE(main.cxCheckBoxClearNote->isChecked());
    EXPECT_TRUE(Radio(main.dxLayoutRadioButtonItem2)->isChecked());
    EXPECT_FALSE(Radio(main.dxLayoutRadioButtonItem1)->isChecked());
    EXPECT_EQ(main.Weighing().Mode(), AxleMode::ScaleWeightMinusTotal);
    // Mode two shows the Scale Weight group.
    EXPECT_FALSE(main.dxLayoutGroupScaleWeight->Frame()->isHidden());
    EXPECT_TRUE(main.dxLayoutGroupPrintSettings1->Expanded());
    // Only one settings group can be expanded; Print Settings won.
    EXPECT_FALSE(main.dxLayoutGroupScaleSettings1->Expanded());
}

TEST_F(WeighingScreenTest, ExpandingOneSettingsGroupCollapsesTheOther) {
    TFrameLayoutMain& main = MakeScreen();
    EXPECT_FALSE(main.dxLayoutGroupPrintSettings1->Expanded());
    EXPECT_FALSE(main.dxLayoutGroupScaleSettings1->Expanded());
    // The group frame's only tool button is taken as its expand button.
    auto expand = [](platform::LayoutGroup* group) { group->Frame()->findChild<QToolButton*>()->click(); };
    expand(main.dxLayoutGroupScaleSettings1);
    EXPECT_TRUE(main.dxLayoutGroupScaleSettings1->Expanded());
    expand(main.dxLayoutGroupPrintSettings1);
    EXPECT_TRUE(main.dxLayoutGroupPrintSettings1->Expanded());
    EXPECT_FALSE(main.dxLayoutGroupScaleSettings1->Expanded());
    expand(main.dxLayoutGroupScaleSettings1);
    EXPECT_FALSE(main.dxLayoutGroupPrintSettings1->Expanded());
}

TEST_F(WeighingScreenTest, ChoosingAModeResetsTheVehicleAndShowsTheScaleWeightOnlyInModeTwo) {
    TFrameLayoutMain& main = MakeScreen();
    EXPECT_TRUE(Radio(main.dxLayoutRadioButtonItem1)->isChecked());
    EXPECT_TRUE(main.dxLayoutGroupScaleWeight->Frame()->isHidden());
    // A Total typed into the gauge is enough to see the mode change reset it to 0.
    main.dxGaugeControlTotalWeightDigitalScale->SetValue("8000");
    Radio(main.dxLayoutRadioButtonItem2)->click();
    EXPECT_EQ(Total(), "0");
    EXPECT_FALSE(main.dxLayoutGroupScaleWeight->Frame()->isHidden());
    main.Weighing().UpdateAxleWeight(Weight("8000"));
    main.ActionAxle->Execute();
    EXPECT_EQ(Total(), "8000");
    main.Weighing().UpdateAxleWeight(Weight("12000"));
    EXPECT_EQ(AxleWeight(), "4000");
    // Reset comes first because the mode radios are disabled while axles are listed.
    main.ActionReset->Execute();
    Radio(main.dxLayoutRadioButtonItem1)->click();
    EXPECT_TRUE(main.dxLayoutGroupScaleWeight->Frame()->isHidden());
    main.Weighing().UpdateAxleWeight(Weight("12000"));
    EXPECT_EQ(AxleWeight(), "12000");
}

TEST_F(WeighingScreenTest, PrintAndResetKeepsTheVehicleWhenPrintingFailed) {
    TFrameLayoutMain& main = MakeScreen();
    main.Weighing().UpdateAxleWeight(Weight("9100"));
    main.ActionAxle->Execute();
    // The output folder does not exist, so printing fails and Print and Reset throws before
    // resetting.
    CurrentTicketPrinter().setOutputFileName(TestHome() + "/no-such-folder/ticket.pdf");
    EXPECT_THROW(main.ActionPrintAndReset->Execute(), std::exception);
    EXPECT_EQ(main.cxListBoxAxleWeights->count(), 1);
    EXPECT_EQ(Total(), "9100");

    CurrentTicketPrinter().setOutputFileName(TestHome() + "/ticket.pdf");
    main.ActionPrintAndReset->Execute();
    EXPECT_TRUE(QFile::exists(TestHome() + "/ticket.pdf"));
    EXPECT_EQ(main.cxListBoxAxleWeights->count(), 0);
    EXPECT_EQ(Total(), "0");
}

// The screenshot shows the three gauges of the vehicle and every axle line inside the screen, the gauges painted.
void ExpectScreenShowsItsWeighing(TFrameLayoutMain& main, const QImage& shot) {
    // The shot is 1000×620 in logical pixels, multiplied by the device pixel ratio.
    ASSERT_EQ(shot.size(), QSize(1000, 620) * shot.devicePixelRatio());
    for (platform::GaugeControl* gauge :
         {main.dxGaugeControlTotalWeight, main.dxGaugeControlAxleWeight, main.dxGaugeControlAxleCount}) {
        EXPECT_TRUE(ShownInside(&main, gauge)) << gauge->objectName().toStdString();
        // A positive paint count shows each gauge was actually drawn, not merely laid out.
        EXPECT_GT(gauge->PaintCount(), 0) << gauge->objectName().toStdString();
    }
    QListWidget* list = main.cxListBoxAxleWeights;
    EXPECT_TRUE(ShownInside(&main, list));
    for (int row = 0; row < list->count(); ++row)
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(row)))) << row;
}

TEST_F(WeighingScreenTest, TheScaleWeightGroupKeepsItsModesVisibilityThroughGroupsZoomAndFont) {
    {
        // The settings object is scoped so it is gone before any screen is built.
        TAppSettings settings;
        settings.SetLayoutAllowCustomization(true);
    }
    QFont chosen("Liberation Sans", 14);
    // Every font dialog in this test answers with 14-point Liberation Sans.
    platform::ScopedFontDialogAnswerer font([&](const QFont&) { return std::optional<QFont>(chosen); });
    auto toggle = [](platform::LayoutGroup* group) { group->Frame()->findChild<QToolButton*>()->click(); };
    for (const bool modeTwo : {false, true}) {
        TFrameLayoutMain& main = MakeScreen();
        Radio(modeTwo ? main.dxLayoutRadioButtonItem2 : main.dxLayoutRadioButtonItem1)->click();
        main.resize(1000, 700);
        main.show();
        ASSERT_TRUE(WaitUntil([&] { return main.dxGaugeControlTotalWeight->isVisible(); }, kLimit));
        const std::pair<const char*, std::function<void()>> steps[] = {
            {"expand Print Settings", [&] { toggle(main.dxLayoutGroupPrintSettings1); }},
            {"collapse Print Settings", [&] { toggle(main.dxLayoutGroupPrintSettings1); }},
            {"expand Scale Settings", [&] { toggle(main.dxLayoutGroupScaleSettings1); }},
            {"expand Print Settings over Scale Settings", [&] { toggle(main.dxLayoutGroupPrintSettings1); }},
            {"collapse Print Settings again", [&] { toggle(main.dxLayoutGroupPrintSettings1); }},
            {"zoom in", [&] { EXPECT_TRUE(main.ActionZoomIn->Execute()); }},
            {"zoom out", [&] { EXPECT_TRUE(main.ActionZoomOut->Execute()); }},
            {"zoom 100%", [&] { EXPECT_TRUE(main.ActionZoomReset->Execute()); }},
            {"font", [&] { EXPECT_TRUE(main.ActionFontChoose->Execute()); }},
        };
        for (const auto& [name, step] : steps) {
            step();
            QCoreApplication::processEvents();
            // After each step the Scale Weight gauge is visible only in mode two, and Total is
            // always visible.
            EXPECT_EQ(main.dxGaugeControlScaleWeight->isVisible(), modeTwo) << name << " in mode " << (modeTwo ? 2 : 1);
            EXPECT_TRUE(main.dxGaugeControlTotalWeight->isVisible()) << name;
        }
        EXPECT_EQ(main.font().pointSize(), 14) << "the font choice applied";
        screen.reset();
    }

    // Stored with mode 1 and Scale Settings expanded: hidden after the restart and through the groups' changes.
    {
        TFrameLayoutMain& main = MakeScreen();
        Radio(main.dxLayoutRadioButtonItem1)->click();
        // This stores mode 1 with Scale Settings expanded for the restart below.
        main.dxLayoutGroupScaleSettings1->SetExpanded(true);
        screen.reset();
    }
    TFrameLayoutMain& main = MakeScreen();
    main.show();
    ASSERT_TRUE(WaitUntil([&] { return main.dxGaugeControlTotalWeight->isVisible(); }, kLimit));
    EXPECT_TRUE(main.dxLayoutGroupScaleSettings1->Expanded());
    EXPECT_FALSE(main.dxGaugeControlScaleWeight->isVisible());
    // Toggling the groups after the restart must not bring the hidden Scale Weight gauge back.
    toggle(main.dxLayoutGroupPrintSettings1);
    toggle(main.dxLayoutGroupScaleSettings1);
    EXPECT_FALSE(main.dxGaugeControlScaleWeight->isVisible());
}

TEST_F(WeighingScreenTest, AScreenWhoseConstructionFailedLeavesTheStoredUiStateAsItWas) {
    {
        TFrameLayoutMain& main = MakeScreen();
        Radio(main.dxLayoutRadioButtonItem2)->click();
        main.cxMRUEditOperator->SetText("Officer Dale");
        screen.reset();
    }
    const QString uiFile = TDMFolderUtils::GetLayoutFolder() + "/FrameLayoutMain/FrameLayoutMain_ui.ini";
    QFile stored(uiFile);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The stored bytes are captured so the failed construction can be compared against them.
    const QByteArray before = stored.readAll();
    stored.close();
    ASSERT_TRUE(before.contains("Officer Dale"));

    // A scale-settings.sqlite in the current folder is used first; a folder of that name cannot be opened.
    ASSERT_TRUE(QDir(TestHome()).mkdir("scale-settings.sqlite"));
    // The folder named like the settings database makes construction throw. The temporary is never
    // completed, so no state is written.
    EXPECT_THROW(TFrameLayoutMain{nullptr}, std::exception);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), before);
}

// Three axles in each mode, saved for a person to look at.
TEST_F(WeighingScreenTest, ThreeAxleVehicleInEitherModeLooksRight) {
    TcpIndicator indicator;
    PointScaleAt(indicator.Port());
    TFrameLayoutMain& main = MakeScreen();
    main.ConnectScale();
    ASSERT_TRUE(indicator.WaitForPeer());
    main.cxMRUEditOperator->SetText("Officer Dale");
    main.cxMRUEditEnforcementEntity->SetText("County Roads Department");
    main.cxMemoLocation->setPlainText("Route 9, mile 12\nNorthbound station");
    main.cxMemoNote->setPlainText("Load covered");

    // In the default mode each axle is weighed on its own.
    for (int weight : {6500, 11200, 10800}) {
        Weigh(indicator, weight, QString::number(weight));
        main.ActionAxle->Execute();
    }
    EXPECT_EQ(Lines(), (QStringList{"Axle  1   6500 kg", "Axle  2  11200 kg", "Axle  3  10800 kg"}));
    EXPECT_EQ(Total(), "28500");
    EXPECT_EQ(Count(), "3");
    ExpectScreenShowsItsWeighing(main, QImage(SaveScreenshot(&main, "FrameLayoutMainMode1", {1000, 620})));

    main.ActionReset->Execute();
    Radio(main.dxLayoutRadioButtonItem2)->click();
    // In mode two the scale carries the growing total: 6500, then 17700 − 6500 = 11200, then 28500
    // − 17700 = 10800.
    const std::pair<int, const char*> steps[] = {{6500, "6500"}, {17700, "11200"}, {28500, "10800"}};
    for (const auto& [scaleWeight, axleWeight] : steps) {
        Weigh(indicator, scaleWeight, axleWeight);
        main.ActionAxle->Execute();
    }
    EXPECT_EQ(Lines(), (QStringList{"Axle  1   6500 kg", "Axle  2  11200 kg", "Axle  3  10800 kg"}));
    EXPECT_EQ(Total(), "28500");
    // After the last axle, 28500 − 28500 leaves 0.
    EXPECT_EQ(AxleWeight(), "0");
    ExpectScreenShowsItsWeighing(main, QImage(SaveScreenshot(&main, "FrameLayoutMainMode2", {1000, 620})));
    main.DisconnectScale();
}

// The control that has the keyboard focus, by object name; a settings group's expand button by its group's.
QString FocusName(TFrameLayoutMain& main) {
    // Checks run in this order: no focus, an object name, an unnamed control inside a settings
    // group (taken to be its expand button), then the class name.
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return "(none)";
    if (!focus->objectName().isEmpty()) return focus->objectName();
    for (platform::LayoutGroup* group : {main.dxLayoutGroupPrintSettings1, main.dxLayoutGroupScaleSettings1})
        if (group->Frame()->isAncestorOf(focus)) return group->Name() + " expand button";
    return focus->metaObject()->className();
}

TEST_F(WeighingScreenTest, TabWalksEveryControlInReadingOrderAndLeavesTheMemosAsTyped) {
    TFrameLayoutMain& main = MakeScreen();
    main.Weighing().UpdateAxleWeight(Weight("9100"));
    main.cxMemoLocation->setPlainText("Route 9");
    main.cxMemoNote->setPlainText("seal 42");
    main.resize(1000, 620);
    main.show();
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    const QStringList right{"cxListBoxAxleWeights",       "cxButtonAxle",   "cxButtonPrint",
                            "cxButtonPrintAndReset",      "cxButtonReset",  "cxMRUEditOperator",
                            "cxMRUEditEnforcementEntity", "cxMemoLocation", "cxMemoNote"};
    const QString printExpand = "dxLayoutGroupPrintSettings1 expand button";
    const QString scaleExpand = "dxLayoutGroupScaleSettings1 expand button";
    struct Case {
        const char* name;
        platform::LayoutGroup* expanded;
        platform::LayoutItem* mode;
        QStringList left;  // the left column's controls, top to bottom
    } cases[] = {
        {"print settings shown",
         main.dxLayoutGroupPrintSettings1,
         main.dxLayoutRadioButtonItem1,
         {printExpand, "cxCheckBoxUseDefaultPrinter", "cxCheckBoxClearNote", "cxSpinEditMarginTop",
          "cxSpinEditMarginLeft", scaleExpand}},
        // The mode choice is one stop, on the mode chosen; the arrow keys choose the other.
        {"scale settings shown, mode 1",
         main.dxLayoutGroupScaleSettings1,
         main.dxLayoutRadioButtonItem1,
         {printExpand, scaleExpand, "dxLayoutRadioButtonItem1", "cxLookupComboBoxScaleName"}},
        {"scale settings shown, mode 2",
         main.dxLayoutGroupScaleSettings1,
         main.dxLayoutRadioButtonItem2,
         {printExpand, scaleExpand, "dxLayoutRadioButtonItem2", "cxLookupComboBoxScaleName"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly one group is expanded per case, since the left column's stops depend on which
        // one.
        main.dxLayoutGroupPrintSettings1->SetExpanded(c.expanded == main.dxLayoutGroupPrintSettings1);
        main.dxLayoutGroupScaleSettings1->SetExpanded(c.expanded == main.dxLayoutGroupScaleSettings1);
        Radio(c.mode)->click();
        // A fresh live weight keeps cxButtonAxle enabled; Qt skips disabled widgets when tabbing.
        main.Weighing().UpdateAxleWeight(Weight("9100"));
        QApplication::processEvents();
        const QStringList order = c.left + right;
        // The Print Settings expand button is the first stop in every case.
        main.dxLayoutGroupPrintSettings1->Frame()->findChild<QToolButton*>()->setFocus(Qt::TabFocusReason);
        // Once round, back to the first control.
        QStringList forward{FocusName(main)};
        for (qsizetype i = 0; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << FocusName(main);
        }
        // Tabbing once per control goes all the way round, so the last stop is the first control
        // again.
        EXPECT_EQ(forward, order + QStringList{order.first()});
        QStringList backward{FocusName(main)};
        for (qsizetype i = 0; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward << FocusName(main);
        }
        QStringList reversed(order.rbegin(), order.rend());
        // Shift+Tab from the first control goes to the last, then back up the order.
        EXPECT_EQ(backward, QStringList{order.first()} + reversed);
    }
    // Tabbing through the memos moved focus without typing tab characters into them.
    EXPECT_EQ(main.cxMemoLocation->toPlainText(), "Route 9");
    EXPECT_EQ(main.cxMemoNote->toPlainText(), "seal 42");
    // From the Tab stop of the choice, the arrow key chooses the other mode.
    Radio(main.dxLayoutRadioButtonItem1)->click();
    Radio(main.dxLayoutRadioButtonItem1)->setFocus(Qt::TabFocusReason);
    // From mode 1's tab stop, Down both focuses and chooses mode 2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(FocusName(main), "dxLayoutRadioButtonItem2");
    EXPECT_EQ(main.Mode(), AxleMode::ScaleWeightMinusTotal);
}

}  // namespace
}  // namespace kestrelon::test
