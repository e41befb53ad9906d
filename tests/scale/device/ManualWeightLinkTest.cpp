// The weight lock over the indicator simulator and the indicator commands on a pty.
#include <gtest/gtest.h>

#include <QProcess>

#include "ScaleDeviceTestSupport.h"

namespace kestrelon::test {
namespace {

using namespace kestrelon::platform;
using ManualWeightLink = ScaleModuleTest;

TEST_F(ManualWeightLink, LockedWeightHoldsTheGaugeOverTheSimulatorUntilUnlocked) {
    QProcess simulator;
    const QString port =
        QString::number(StartIndicatorServer(simulator, {"--start", "\\x02", "--width", "6", "--suffix", " kg",
                                                         "--weights", "1250,1300", "--interval", "40"}));
    SetPort({{"device_layer", 1}, {"ip_address", "127.0.0.1"}, {"tcp_port", port}, {"mode", 0}});
    TDMScale& module = Connect(&gauge, &log);
    // Two logged packets show data is flowing before the lock.
    ASSERT_TRUE(WaitUntil([&] { return log.ItemCount() >= 2; }, 30s));

    module.ScaleLockWeight->Execute();
    const size_t shown = gauge.Values.size();
    const int relayed = recorder->Count(WM_SCALE_WEIGHT);
    const int logged = log.ItemCount();
    // Four more packets reach the log while locked, but neither the gauge nor the WM_SCALE_WEIGHT
    // relay moves.
    ASSERT_TRUE(WaitUntil([&] { return log.ItemCount() >= logged + 4; }, 30s));
    EXPECT_EQ(gauge.Values.size(), shown);
    EXPECT_EQ(recorder->Count(WM_SCALE_WEIGHT), relayed);

    // A second Execute lifts the lock, and gauge updates and relays resume.
    module.ScaleLockWeight->Execute();
    EXPECT_TRUE(WaitUntil([&] { return gauge.Values.size() >= shown + 2; }, 30s));
    EXPECT_GT(recorder->Count(WM_SCALE_WEIGHT), relayed);
    // The module goes first, closing its link before the simulator is killed.
    scale.reset();
    simulator.kill();
    simulator.waitForFinished(5000);
}

TEST_F(ManualWeightLink, CommandsReachThePtyAsAnsiBytesOnlyWhileThePortIsOpen) {
    SerialIndicator indicator(6, "com6");
    SetPort({{"port_name", "COM6"}});
    // The condition text mixes quoted parts, a #39 code and ^M. The pty must receive exactly the
    // bytes listed below, with é as the single byte 0xE9 rather than a two-byte UTF-8 sequence.
    AddCondition("CmdZero", "'Z#^'#39'é'^M");
    AddCondition("CmdTare", "'T'^M");
    AddCondition("CmdGrossNet", "'G'^M");
    AddCondition("CmdUnits", "'U'^M");
    TDMScale& module = Connect(&gauge, &log);
    ASSERT_TRUE(module.IsConnected());
    ASSERT_TRUE(module.ScaleZero->Enabled());
    EXPECT_FALSE(module.ScaleRead->Enabled());

    module.ScaleZero->Execute();
    EXPECT_TRUE(indicator.WaitForCommand(QByteArray("Z#^'\xE9\r"), 30s)) << indicator.Received().toHex().constData();
    module.ScaleTare->Execute();
    module.ScaleGrossNet->Execute();
    module.ScaleUnits->Execute();
    // The three commands arrive back to back, in order, with nothing between them.
    EXPECT_TRUE(indicator.WaitForCommand("T\rG\rU\r", 30s)) << indicator.Received().toHex().constData();

    module.PortDisconnect->Execute();
    ASSERT_FALSE(module.IsConnected());
    indicator.ClearReceived();
    // Commands run while disconnected send nothing and are not queued.
    for (Action* command : {module.ScaleZero, module.ScaleTare, module.ScaleGrossNet, module.ScaleUnits})
        command->Execute();
    // Connected again, the first bytes to arrive are those of the next command: none were held back.
    module.PortConnect->Execute();
    ASSERT_TRUE(module.IsConnected());
    module.ScaleTare->Execute();
    ASSERT_TRUE(WaitUntil([&] { return indicator.Received().contains("T\r"); }, 30s));
    // The received bytes equal "T\r" alone, so nothing from the disconnected commands came
    // through.
    EXPECT_EQ(indicator.Received(), QByteArray("T\r"));
}

}  // namespace
}  // namespace kestrelon::test
