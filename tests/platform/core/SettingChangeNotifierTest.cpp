/*
 * Checks that SettingChangeNotifier::Broadcast, called from any thread, makes the single instance
 * emit SettingChange later on the main thread with the flag and section it was given, in the order
 * the calls were made.
 */
#include "platform/core/SettingChangeNotifier.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

using namespace kestrelon::platform;

namespace {

TEST(SettingChangeNotifierTest, BroadcastFromAnyThreadReachesSubscribersOnTheMainThread) {
    struct Heard {
        int flag;
        QString section;
        bool onMainThread;
    };
    std::vector<Heard> heard;
    // Using this QObject as the connect context makes the lambda run on its thread, the main one,
    // and ends the connection when the test ends.
    QObject subscriber;
    QObject::connect(&SettingChangeNotifier::Instance(), &SettingChangeNotifier::SettingChange, &subscriber,
                     [&](int flag, const QString& section) {
                         heard.push_back({flag, section, QThread::currentThread() == qApp->thread()});
                     });

    // One broadcast comes from a worker thread that is joined first and one from the main thread;
    // both must wait for the event loop.
    std::thread([] { SettingChangeNotifier::Broadcast(0, "intl"); }).join();
    SettingChangeNotifier::Broadcast(47, "");
    EXPECT_TRUE(heard.empty()) << "a broadcast arrives through the event loop";

    ASSERT_TRUE(kestrelon::test::WaitUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[0].flag, 0);
    EXPECT_EQ(heard[0].section, "intl");
    EXPECT_TRUE(heard[0].onMainThread);
    EXPECT_EQ(heard[1].flag, 47);
    EXPECT_TRUE(heard[1].onMainThread);
}

}  // namespace
