/*
 * Checks when Timer runs and which changes restart its interval, driving the event loop with
 * PumpEvents and WaitUntil. The parameterized suite takes a timer that has run for 600 ms of a
 * 2000 ms interval and applies one change per case. RemainingTime then tells a restarted interval
 * from one that runs on. The plain tests cover a zero interval, the defaults, and handlers that
 * disable or replace themselves while firing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>

#include "platform/core/Timer.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;
using kestrelon::platform::Timer;
using kestrelon::test::PumpEvents;
using kestrelon::test::WaitUntil;

namespace {

// Shared by the restart cases: ChangingTheInterval adds 100 so the value really differs, and
// SettingTheSameInterval passes it back unchanged.
constexpr int Interval = 2000;

// One restart rule: name labels the generated test, change acts on the running timer, and restarts
// says whether RemainingTime must come back near a full interval.
struct RestartCase {
    const char* name;
    std::function<void(Timer&)> change;
    bool restarts;
};

class TimerRestartTest : public testing::TestWithParam<RestartCase> {};

// Found by GoogleTest through argument-dependent lookup, so a failure prints the case name instead
// of the bytes of the std::function.
void PrintTo(const RestartCase& c, std::ostream* out) {
    *out << c.name;
}

// The remaining time tells a restarted interval from a running one without racing the clock. Coarse timers
// may be placed up to 5% off, so after 600 ms of a 2000 ms interval a running timer has at most 1500 ms
// left and a restarted one at least 1900 ms.
TEST_P(TimerRestartTest, ChangeRestartsTheIntervalOnlyAsThePlatformDoes) {
    Timer timer;
    timer.SetInterval(Interval);
    // The timer is enabled by default, so with an interval set it is the handler that starts it,
    // as the next line asserts.
    timer.SetOnTimer([] {});
    ASSERT_TRUE(timer.IsRunning());
    PumpEvents(600ms);
    ASSERT_TRUE(timer.IsRunning());

    GetParam().change(timer);

    ASSERT_TRUE(timer.IsRunning());
    // 1700 lies between the two limits: running on leaves at most 2000 - 600 + 100 = 1500 ms, and
    // a restart keeps at least 2000 - 100 = 1900 ms.
    if (GetParam().restarts)
        EXPECT_GT(timer.RemainingTime(), 1700);
    else
        EXPECT_LE(timer.RemainingTime(), 1700);
}

// The last argument turns each case's name into its test name; GoogleTest needs these names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, TimerRestartTest,
    testing::Values(RestartCase{"EnablingARunningTimer", [](Timer& t) { t.SetEnabled(true); }, false},
                    RestartCase{"DisablingThenEnabling",
                                [](Timer& t) {
                                    // Disabling stops the timer, so enabling it again starts a
                                    // fresh interval, unlike enabling a timer that is already
                                    // running.
                                    t.SetEnabled(false);
                                    t.SetEnabled(true);
                                },
                                true},
                    RestartCase{"ChangingTheInterval", [](Timer& t) { t.SetInterval(Interval + 100); }, true},
                    RestartCase{"SettingTheSameInterval", [](Timer& t) { t.SetInterval(Interval); }, false},
                    RestartCase{"SettingANewHandler", [](Timer& t) { t.SetOnTimer([] {}); }, true}),
    [](const testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// A zero interval keeps the timer stopped even when it is enabled and has a handler.
TEST(TimerTest, IntervalZeroNeverFires) {
    int ticks = 0;
    Timer timer;
    timer.SetInterval(0);
    timer.SetOnTimer([&] { ++ticks; });
    timer.SetEnabled(true);
    EXPECT_FALSE(timer.IsRunning());
    PumpEvents(300ms);
    EXPECT_EQ(ticks, 0);
}

TEST(TimerTest, DisabledOrHandlerlessTimerDoesNotRun) {
    Timer timer;
    // The defaults are enabled with a 1000 ms interval, yet the timer is not running because it
    // has no handler.
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000);
    EXPECT_FALSE(timer.IsRunning());
    timer.SetEnabled(false);
    timer.SetOnTimer([] {});
    EXPECT_FALSE(timer.IsRunning());
}

TEST(TimerTest, HandlerThatDisablesTheTimerMakesItFireOnce) {
    int ticks = 0;
    Timer timer;
    timer.SetInterval(20);
    timer.SetOnTimer([&] {
        ++ticks;
        // Disabling from inside the handler stops later ticks; the 200 ms pump spans ten 20 ms
        // intervals, so any further tick would raise the count.
        timer.SetEnabled(false);
    });
    ASSERT_TRUE(WaitUntil([&] { return ticks > 0; }));
    PumpEvents(200ms);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer.IsRunning());
}

TEST(TimerTest, KeepsFiringWhileEnabled) {
    int ticks = 0;
    Timer timer;
    timer.SetInterval(10);
    timer.SetOnTimer([&] { ++ticks; });
    // Three ticks show that the timer re-arms after each fire rather than firing once.
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 3; }));
}

TEST(TimerTest, HandlerMayReplaceItselfWhileRunning) {
    int first = 0;
    int second = 0;
    Timer timer;
    timer.SetInterval(10);
    timer.SetOnTimer([&] {
        ++first;
        // Replacing the handler from inside its own call must take effect at once: first stays at
        // 1 while the new handler gets the later ticks.
        timer.SetOnTimer([&] { ++second; });
    });
    ASSERT_TRUE(WaitUntil([&] { return second > 0; }));
    EXPECT_EQ(first, 1);
}

}  // namespace
