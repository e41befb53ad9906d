// A weight page whose server stops by itself says so where the link's other failures are shown.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "ScaleDeviceTestSupport.h"
#include "support/FailingServerWait.h"

namespace kestrelon::test {
namespace {

class WeightPageStoppedTest : public ScaleModuleTest {
protected:
    // Outlives the module (reset at TearDown), whose server uses it.
    FailingServerWait seam;
};

TEST_F(WeightPageStoppedTest, IsShownInTheScalesAlertAndTheLinkStaysUp) {
    SerialIndicator indicator(5, "com5");
    SetPort({{"port_name", "COM5"}});
    TDMScale& module = MakeModule(&gauge, &log);
    module.dxAlertWindowManager1.SetDisplayTime(600000);
    module.IdTCPServer1.SetSeam(&seam);
    module.EnableDataSources();
    module.PortConnect->Execute();
    ASSERT_TRUE(module.IdTCPServer1.Active());
    EXPECT_EQ(module.dxAlertWindowManager1.Count(), 0);

    seam.failing = true;
    ASSERT_TRUE(WaitUntil([&] { return module.dxAlertWindowManager1.Count() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(module.dxAlertWindowManager1.Items(0)->CurrentMessage().Text,
              scaleName + ": the weight page stopped: waiting for clients failed: " +
                  QString::fromLocal8Bit(std::strerror(ENOMEM)));
    EXPECT_FALSE(module.IdTCPServer1.Active());
    EXPECT_TRUE(module.ApdWinsockPort1.IsOpen());
    indicator.Write("\x02  1250 kg\r\n");
    EXPECT_TRUE(WaitUntil([&] { return module.WeightText == "1250"; }, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace kestrelon::test
