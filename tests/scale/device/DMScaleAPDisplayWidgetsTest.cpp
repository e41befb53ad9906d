// The scale module driving the real widgets a page attaches: a gauge control's scales through their
// views, a memo and a list box as the raw-data log.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>

#include "LogViews.h"
#include "ScaleDeviceTestSupport.h"
#include "scale/settings/Packethelpers.h"
#include "support/Screenshot.h"

namespace kestrelon::test {
namespace {

using platform::GaugeControl;
using platform::GaugeDigitalScale;
using platform::GaugeQuantitativeScale;

// Upper bound on the wait for each fed packet to produce its weight message; thirty seconds covers
// slow widget painting on a loaded machine.
constexpr auto kLimit = std::chrono::seconds(30);

// Builds the scale module against a real gauge control, memo and list box, with no fake widgets in
// between.
class RealWidgetsTest : public ScaleModuleTest {
protected:
    // Makes the module with no gauge, and with the given log view or none; the data sources and
    // the packet source must be enabled before Feed, or AddData would reach no decoding.
    TDMScale& FedModule(RawDataLogControl* logView = nullptr) {
        TDMScale& module = MakeModule(nullptr, logView);
        module.EnableDataSources();
        module.ApdDataPacket1.SetEnabled(true);
        return module;
    }
    void Feed(TDMScale& module, const QString& text) {
        const QByteArray packet = text.toLatin1();
        // The count is taken before the packet goes in, so the wait below sees only the weight
        // message that this packet produced.
        const int before = recorder->Count(WM_SCALE_WEIGHT);
        module.ApdDataPacket1.AddData(packet);
        ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) > before; }, kLimit));
    }

    // Views attached to the module; like the widgets they outlive it, as on a page.
    template <typename View, typename Scale>
    View& Attach(TDMScale& module, Scale& scale) {
        // The fixture owns the view, and an earlier view is destroyed when a new one is attached;
        // the module keeps only a pointer to it.
        auto view = std::make_unique<View>(scale);
        View& attached = *view;
        gaugeView = std::move(view);
        module.SetGaugeScale(&attached);
        return attached;
    }

    // Every scale that AddGaugeScale creates belongs to this control, and the screenshots are
    // taken of it.
    GaugeControl control;
    QPlainTextEdit memoWidget;
    QListWidget listWidget;
    // Holds the view from the latest Attach, so the gauge scale it wraps stays driven for the
    // whole test.
    std::unique_ptr<WeightGaugeScale> gaugeView;
    std::unique_ptr<MemoLogView> memoView;
    std::unique_ptr<ListBoxLogView> listView;
};

// A caption format with the digit count the digital scale is expected to take from it.
struct FormatCase {
    const char* format;
    int digits;
};

// Lets gtest print a failing case as its quoted format instead of raw bytes.
void PrintTo(const FormatCase& formatCase, std::ostream* out) {
    *out << '"' << formatCase.format << '"';
}

class DigitCountTest : public RealWidgetsTest, public ::testing::WithParamInterface<FormatCase> {};

// The stored caption format is read when the view is attached; "0000.00" gives 6 because only the
// zeros count, and an empty format gives 0.
TEST_P(DigitCountTest, DigitCountComesFromTheCaptionFormat) {
    ScaleDatabase().Update("scale_display", scaleName, {{"caption_format", GetParam().format}});
    auto* digital = static_cast<GaugeDigitalScale*>(AddGaugeScale(1, control));
    TDMScale& module = FedModule();
    Attach<GaugeDigitalScaleView>(module, *digital);
    EXPECT_EQ(digital->DigitCount(), GetParam().digits);
}

INSTANTIATE_TEST_SUITE_P(Formats, DigitCountTest,
                         ::testing::Values(FormatCase{"000000", 6}, FormatCase{"0000.00", 6}, FormatCase{"", 0},
                                           FormatCase{"00000000", 8}),
                         [](const auto& info) {
                             // Names each case from its digit count and format length, so the two
                             // six-digit cases stay distinct: "000000" gives Digits6_6 and
                             // "0000.00" gives Digits6_7.
                             return "Digits" + std::to_string(info.param.digits) + "_" +
                                    std::to_string(std::string(info.param.format).size());
                         });

// With background_visible 0, the stored colours replace the style's colours, and the motion colour
// lights the segments only while a packet is flagged as moving.
TEST_F(RealWidgetsTest, HiddenBackgroundTakesTheStoredColoursAndMotionLightsTheSegmentsUntilTheNextPacket) {
    ScaleDatabase().Update("scale_display", scaleName,
                           {{"background_visible", 0},
                            {"style_name", "DarkNight"},
                            {"display_mode", 0},
                            {"pixel_color_on", 0x00FF00},
                            {"pixel_color_off", 0x002200},
                            {"pixel_color_motion", 0x0000FF},
                            {"background_color", 0x101010}});
    // A packet whose text after STX starts with "M" counts as moving.
    AddCondition("Motion", "M");
    auto* digital = static_cast<GaugeDigitalScale*>(AddGaugeScale(1, control));
    TDMScale& module = FedModule();
    Attach<GaugeDigitalScaleView>(module, *digital);
    EXPECT_EQ(digital->StyleName(), "DarkNight");
    // A display_mode of 0 selects fourteen-segment digits.
    EXPECT_EQ(digital->DisplayMode(), platform::GaugeDigitalDisplayMode::Segment14);
    EXPECT_FALSE(digital->ShowBackground());
    EXPECT_EQ(digital->SegmentColorOff(), 0x002200);
    // When the background is hidden, the stored background colour goes to the control, which then
    // stops being transparent.
    EXPECT_EQ(control.Color(), 0x101010);
    EXPECT_FALSE(control.Transparent());

    // The moving packet shows 12320 in the motion colour 0x0000FF; the next, unflagged packet
    // brings back the on colour 0x00FF00.
    Feed(module, "\x02M 12320 kg\r\n");
    EXPECT_EQ(digital->Value(), "12320");
    EXPECT_EQ(digital->SegmentColorOn(), 0x0000FF);
    Feed(module, "\x02  12340 kg\r\n");
    EXPECT_EQ(digital->Value(), "12340");
    EXPECT_EQ(digital->SegmentColorOn(), 0x00FF00);
}

// With the background shown, the control is transparent, and the style's default colours win over
// pixel_color_on even while moving.
TEST_F(RealWidgetsTest, ShownBackgroundKeepsTheStylesColoursWhileMoving) {
    ScaleDatabase().Update("scale_display", scaleName, {{"background_visible", 1}, {"pixel_color_on", 0x00FF00}});
    AddCondition("Motion", "M");
    auto* digital = static_cast<GaugeDigitalScale*>(AddGaugeScale(1, control));
    TDMScale& module = FedModule();
    Attach<GaugeDigitalScaleView>(module, *digital);
    EXPECT_TRUE(control.Transparent());
    Feed(module, "\x02M 12320 kg\r\n");
    EXPECT_EQ(digital->SegmentColorOn(), platform::kGaugeDefaultColor);
    EXPECT_EQ(digital->SegmentColorOff(), platform::kGaugeDefaultColor);
}

// Packets write their numbers with "." in every locale; a comma-decimal user locale must not freeze the
// dial. The user's locale is fixed when the process starts, so the check runs again in a child process
// started under de_DE.
TEST_F(RealWidgetsTest, DecimalWeightMovesTheDialUnderAGermanLocale) {
    // The parent run sets the variable only for its child, so the child takes the else path and
    // does not spawn again.
    if (!qEnvironmentVariableIsSet("KESTRELON_TEST_GERMAN_CHILD")) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // All three variables are set, so whichever one the C library consults first still gives
        // de_DE.
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) environment.insert(name, "de_DE.UTF-8");
        environment.insert("KESTRELON_TEST_GERMAN_CHILD", "1");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The gtest filter makes the child run only this test, in the same binary.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=RealWidgetsTest.DecimalWeightMovesTheDialUnderAGermanLocale"});
        // Waits up to 120000 ms for the child to exit.
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // An exit code of 0 alone would also come from a run in which the filter matched nothing,
        // so the passed line is required as well.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    // Without a comma decimal point in the child, the checks below would prove nothing about
    // locales.
    ASSERT_EQ(QLocale::system().decimalPoint(), ",");
    auto* circular = static_cast<GaugeQuantitativeScale*>(AddGaugeScale(0, control));
    AddGaugeScaleCaption(*circular);
    TDMScale& module = FedModule();
    Attach<GaugeQuantitativeScaleView>(module, *circular);
    Feed(module, "\x02 12.5 kg\r\n");
    // The dial shows thousands: 12.5 kg reads 0.0125, and 12320.5 kg reads 12.3205.
    EXPECT_FLOAT_EQ(circular->Value(), 0.0125f);
    Feed(module, "\x02 12320.5 kg\r\n");
    EXPECT_FLOAT_EQ(circular->Value(), 12.3205f);
    EXPECT_EQ(circular->Captions().Item(0)->Text(), "12320.5");
}

TEST_F(RealWidgetsTest, CircularScaleShowsTheWeightInThousandsAndItsCaption) {
    auto* circular = static_cast<GaugeQuantitativeScale*>(AddGaugeScale(0, control));
    // The range is in the dial's thousands, so 0 to 60 spans 0 to 60000 kg.
    circular->SetRange(0, 60);
    circular->SetTickCounts(7, 4);
    AddGaugeScaleCaption(*circular);
    TDMScale& module = FedModule();
    Attach<GaugeQuantitativeScaleView>(module, *circular);
    Feed(module, "\x02 12320 kg\r\n");
    EXPECT_FLOAT_EQ(circular->Value(), 12.32f);
    EXPECT_EQ(circular->Captions().Item(0)->Text(), "12320");
    // A packet with no number leaves both the needle and the caption at the last weight.
    Feed(module, "\x02 kg\r\n");
    EXPECT_FLOAT_EQ(circular->Value(), 12.32f);
    EXPECT_EQ(circular->Captions().Item(0)->Text(), "12320");
    // Renders at 320 by 320; the needle and face colours must each cover enough pixels to show the
    // dial was really drawn.
    const QImage shot(SaveScreenshot(&control, "ScaleModule_CircularGauge", {320, 320}));
    EXPECT_GT(CountPixels(shot, circular->Scheme().Needle), 40);
    EXPECT_GT(CountPixels(shot, circular->Scheme().Face, 4), 10000);
}

TEST_F(RealWidgetsTest, WeighingScreenReadOutShowsTheFedWeight) {
    // Background shown and display_mode 1; the screenshot checks that the lit segments are
    // painted.
    ScaleDatabase().Update("scale_display", scaleName, {{"background_visible", 1}, {"display_mode", 1}});
    auto* digital = static_cast<GaugeDigitalScale*>(AddGaugeScale(1, control));
    TDMScale& module = FedModule();
    Attach<GaugeDigitalScaleView>(module, *digital);
    Feed(module, "\x02 12320 kg\r\n");
    EXPECT_EQ(digital->Value(), "12320");
    const QImage shot(SaveScreenshot(&control, "ScaleModule_DigitalGauge", {420, 130}));
    EXPECT_GT(CountPixels(shot, digital->Scheme().SegmentOn), 150);
}

// A memo 180 pixels high with 13-pixel lines holds 13 lines; the 14th packet clears it first.
TEST_F(RealWidgetsTest, MemoLogIsClearedWhenTheNextLineWouldNotFit) {
    QPlainTextEdit& memo = memoWidget;
    // Thirteen lines of 13 pixels take 169 of the 180 pixels; a fourteenth would need 182, so it
    // clears the memo first.
    memo.setFixedHeight(180);
    memoView = std::make_unique<MemoLogView>(memo, 13);
    MemoLogView& view = *memoView;
    TDMScale& module = FedModule(&view);
    // Feeds the weights 10, 20, up to 130.
    for (int i = 1; i <= 13; ++i) Feed(module, QString("\x02 %1 kg\r\n").arg(i * 10));
    EXPECT_EQ(view.LineCount(), 13);
    // The CR LF at the end of each packet becomes a single line break in the memo.
    EXPECT_TRUE(memo.toPlainText().startsWith("\x02 10 kg\n"));
    Feed(module, "\x02 999 kg\r\n");
    EXPECT_EQ(view.LineCount(), 1);
    EXPECT_EQ(memo.toPlainText(), "\x02 999 kg\n");

    // The copy command copies the memo's text, holding only the line written after the clear.
    module.LogControlCopyToClipboard->Execute();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "\x02 999 kg\n");
    module.LogControlClear->Execute();
    EXPECT_TRUE(memo.toPlainText().isEmpty());
}

TEST_F(RealWidgetsTest, MemoLogWritesControlCharactersInNotationWithALineBreak) {
    QPlainTextEdit& memo = memoWidget;
    memo.setFixedHeight(180);
    memoView = std::make_unique<MemoLogView>(memo, 13);
    MemoLogView& view = *memoView;
    TDMScale& module = FedModule(&view);
    // With control characters shown, the whole packet including its CR LF is written in notation,
    // and one line break is added after it, so the memo holds one line.
    module.ShowControlChars = true;
    Feed(module,
         "\x02"
         "1250\r\n");
    EXPECT_EQ(memo.toPlainText(), StrToCtrlStr("\x02"
                                               "1250\r\n") +
                                      "\n");
    EXPECT_EQ(view.LineCount(), 1);
}

TEST_F(RealWidgetsTest, ListBoxLogKeepsOnlyWhatItsHeightShows) {
    QListWidget& listBox = listWidget;
    const int itemHeight = 16;
    // 16 × 3 + 8 = 56 pixels: three 16-pixel items fit, and a fourth, ending at 64, does not.
    listBox.setFixedHeight(itemHeight * 3 + itemHeight / 2);
    listView = std::make_unique<ListBoxLogView>(listBox, itemHeight);
    TDMScale& module = FedModule(listView.get());
    for (int i = 1; i <= 3; ++i) Feed(module, QString("\x02 %1 kg\r\n").arg(i));
    EXPECT_EQ(listBox.count(), 3);
    // The fourth packet empties the list before it is added, so it is left as the only item.
    Feed(module, "\x02 4 kg\r\n");
    ASSERT_EQ(listBox.count(), 1);
    // Items are stored without CR LF, but copying to the clipboard ends each one with CR LF again.
    EXPECT_EQ(listBox.item(0)->text(), "\x02 4 kg");
    module.LogControlCopyToClipboard->Execute();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "\x02 4 kg\r\n");
}

}  // namespace
}  // namespace kestrelon::test
