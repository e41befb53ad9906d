// The weighing screen as it goes while its scale sends: no scale message reaches the screen once it is being
// destroyed, and its message handling copes with no scale module.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "scale/device/ScaleDeviceTestSupport.h"
#include "ui/FvFrameLayoutMain.h"

namespace kestrelon::test {
namespace {

class WeighingScreenTeardownTest : public ScaleModuleTest {
protected:
    // A scale that is a TCP client of the indicator, and the screen on it showing the indicator's weight.
    std::unique_ptr<TFrameLayoutMain> ScreenWeighingOn(TcpIndicator& indicator) {
        SetPort({{"device_layer", 1},
                 {"ip_address", "127.0.0.1"},
                 {"tcp_port", QString::number(indicator.Port())},
                 {"mode", 0}});
        SetPacket({{"start_string", "^B"}, {"end_string", "^J"}, {"length", 0}});
        auto screen = std::make_unique<TFrameLayoutMain>(nullptr);
        screen->ConnectScale();
        EXPECT_TRUE(indicator.WaitForPeer());
        indicator.Write("\x02 12320 kg\r\n");
        EXPECT_TRUE(WaitUntil([&] { return screen->dxGaugeControlAxleWeightDigitalScale->Value() == "12320"; }));
        return screen;
    }
};

// The state of a screen in its destructor, once its module is gone: each scale message is handled without one.
TEST_F(WeighingScreenTeardownTest, ScaleMessagesAndAxleWithoutAModuleLeaveTheScreenAsItWas) {
    TcpIndicator indicator;
    std::unique_ptr<TFrameLayoutMain> screen = ScreenWeighingOn(indicator);
    screen->DMScale.reset();
    for (unsigned msg : {WM_SCALE_WEIGHT, WM_SCALE_CHANGED, WM_SCALE_WEIGHT})
        ASSERT_TRUE(platform::PostMessage(screen->Handle(), msg));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(screen->dxGaugeControlAxleWeightDigitalScale->Value(), "12320");
    screen->ActionAxle->Execute();
    EXPECT_TRUE(screen->Weighing().AxleLines().isEmpty());
}

// The module's disconnect at the end shows "... is closed", and the alert turns the event loop: a weight the
// module relayed just before, and the packets still arriving, must not reach the screen then.
TEST_F(WeighingScreenTeardownTest, DestroyedWhileItsScaleSendsTheScreenGetsNoMoreScaleMessages) {
    TcpIndicator indicator;
    std::unique_ptr<TFrameLayoutMain> screen = ScreenWeighingOn(indicator);
    for (int i = 0; i < 5; ++i) indicator.Write("\x02 12340 kg\r\n");
    ASSERT_TRUE(WaitUntil([&] { return screen->DMScale->LastWeight().Text == "12340"; }));
    ASSERT_TRUE(platform::PostMessage(screen->Handle(), WM_SCALE_WEIGHT));
    ASSERT_TRUE(platform::PostMessage(screen->DMScale->Handle(), WM_SCALE_WEIGHT));
    const platform::WindowHandle window = screen->Handle();
    screen.reset();
    EXPECT_FALSE(platform::IsWindow(window));
}

}  // namespace
}  // namespace kestrelon::test
