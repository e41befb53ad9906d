/*
 * Checks memory figures parsed from text in the kernel's meminfo format, the ComputerInfo reader
 * that takes that text from a chosen file, and the identity fields reported for the running
 * machine. ParseMemInfo turns kB lines into byte counts and a load percentage. ComputerInfo built
 * with a path reads from that path, while the default one describes this machine.
 */
#include "platform/core/ComputerInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>

#include "support/TestSupport.h"

using namespace kestrelon::platform;

namespace {

// The text gives kB and the results are in bytes, so each expected figure is multiplied by this.
constexpr std::uint64_t KiB = 1024;

}  // namespace

TEST(ParseMemInfo, TakesTotalAvailableAndLoadFromTheKernelsFigures) {
    struct Case {
        const char* text;
        std::uint64_t total, free;
        int load;
    } cases[] = {
        {"MemTotal:       1000 kB\nMemFree:         100 kB\nMemAvailable:    250 kB\nBuffers: 10 kB\nCached: 20 kB\n",
         1000 * KiB, 250 * KiB, 75},
        // Without MemAvailable: free plus buffers plus page cache.
        {"MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 150 kB\n", 1000 * KiB, 300 * KiB, 70},
        // Rounds the load to the nearest percent.
        {"MemTotal: 3 kB\nMemAvailable: 1 kB\n", 3 * KiB, 1 * KiB, 67},
        {"MemTotal: 1000 kB\nMemAvailable: 1000 kB\n", 1000 * KiB, 1000 * KiB, 0},
        // More available than total (a broken source) is capped.
        {"MemTotal: 1000 kB\nMemAvailable: 5000 kB\n", 1000 * KiB, 1000 * KiB, 0},
        {"", 0, 0, 0},
        {"MemTotal: lots kB\nMemAvailable: 12 MB\ngarbage\n", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const MemoryStatus status = ParseMemInfo(c.text);
        EXPECT_EQ(status.TotalPhysical, c.total) << c.text;
        EXPECT_EQ(status.FreePhysical, c.free) << c.text;
        EXPECT_EQ(status.MemoryLoad, c.load) << c.text;
    }
}

TEST(ComputerInfo, ReadsMemoryFromItsFileAndGivesZerosWhenTheFileIsMissing) {
    const QString path = QDir(kestrelon::test::TestHome()).filePath("meminfo");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("MemTotal: 2048 kB\nMemFree: 1 kB\nMemAvailable: 512 kB\n");
    file.close();

    const MemoryStatus status = ComputerInfo(path).Memory();
    EXPECT_EQ(status.TotalPhysical, 2048 * KiB);
    EXPECT_EQ(status.FreePhysical, 512 * KiB);
    EXPECT_EQ(status.MemoryLoad, 75);

    // A missing file gives zero figures instead of an error.
    const MemoryStatus missing = ComputerInfo(path + ".missing").Memory();
    EXPECT_EQ(missing.TotalPhysical, 0u);
    EXPECT_EQ(missing.MemoryLoad, 0);
}

TEST(ComputerInfo, ReportsThisMachinesIdentityAndMemory) {
    const ComputerInfo info;
    QHostAddress address;
    ASSERT_TRUE(address.setAddress(info.IPAddress())) << info.IPAddress().toStdString();
    EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol);
    EXPECT_FALSE(info.ComputerName().isEmpty());
    EXPECT_FALSE(info.UserName().isEmpty());
    EXPECT_FALSE(info.OperatingSystemName().isEmpty());
    // The version text is expected to include the system name.
    EXPECT_TRUE(info.OperatingSystemVersion().contains(info.OperatingSystemName()));
    EXPECT_FALSE(info.ProcessorName().isEmpty());

    const MemoryStatus memory = info.Memory();
    EXPECT_GT(memory.TotalPhysical, 0u);
    EXPECT_LE(memory.FreePhysical, memory.TotalPhysical);
    EXPECT_GE(memory.MemoryLoad, 0);
    EXPECT_LE(memory.MemoryLoad, 100);
}
