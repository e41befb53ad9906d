/*
 * Checks ReadBoundedFile, which fills a buffer only from a regular file no larger than a byte
 * limit, and otherwise returns Missing, Skipped or Unreadable with a reason. Each PathCase puts
 * one kind of thing at a path. The parameterised test reads it twice through std::async with a
 * five-second wait, so a read blocked on a FIFO fails the test instead of hanging it. It then
 * checks the result, the buffer and how many warnings named the path. A separate test reruns as an
 * unprivileged user to provoke a permission failure.
 */
#include "platform/core/BoundedFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <functional>
#include <future>
#include <ostream>

#include "support/TestSupport.h"

using namespace kestrelon::platform;
using kestrelon::test::CapturedWarnings;
using kestrelon::test::TestHome;

namespace {

// A small limit keeps the boundary cases cheap: 4096 bytes are read, 4097 are skipped.
constexpr qint64 kLimit = 4096;

void WriteBytes(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

struct PathCase {
    const char* name;
    // Puts something at the path.
    std::function<void(const QString& path)> make;
    FileRead expected;
    // A text of the warning and the reason; empty when nothing is said.
    const char* said;
};

// A dangling link counts as Missing, like an absent file. A FIFO, a link to a device and a folder
// are all Skipped, since reading any of them gives no ordinary end of file.
const PathCase kCases[] = {
    {"RegularFile", [](const QString& path) { WriteBytes(path, "[A]\nKey=1\n"); }, FileRead::Read, ""},
    {"FileAtTheLimit", [](const QString& path) { WriteBytes(path, QByteArray(kLimit, 'x')); }, FileRead::Read, ""},
    {"Missing", [](const QString&) {}, FileRead::Missing, ""},
    {"LinkToNothing", [](const QString& path) { ASSERT_TRUE(QFile::link(path + ".gone", path)); }, FileRead::Missing,
     ""},
    {"FileAboveTheLimit", [](const QString& path) { WriteBytes(path, QByteArray(kLimit + 1, 'x')); }, FileRead::Skipped,
     "4097 bytes, above the limit of 4096"},
    {"Fifo", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
     FileRead::Skipped, "a FIFO, not a regular file"},
    {"LinkToDevZero", [](const QString& path) { ASSERT_TRUE(QFile::link("/dev/zero", path)); }, FileRead::Skipped,
     "a device, not a regular file"},
    {"Folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, FileRead::Skipped,
     "a folder, not a regular file"},
};

// The case by its name in test output.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class BoundedFileRead : public testing::TestWithParam<PathCase> {};

// Read twice, as several modules read one settings file: what is not read is still told only once.
TEST_P(BoundedFileRead, ReadsOnlyARegularFileWithinTheLimitAndTellsOnceWhatItSkips) {
    // The case name makes the path unique, so the cases never see each other's files.
    const QString path = TestHome() + "/bounded-" + GetParam().name + ".ini";
    GetParam().make(path);
    const CapturedWarnings warnings;
    for (int time = 0; time < 2; ++time) {
        // The buffer starts non-empty, so a failed read is seen to clear it rather than leave old
        // bytes behind.
        QByteArray content = "stale";
        QString reason;
        auto read = std::async(std::launch::async, [&] { return ReadBoundedFile(path, kLimit, content, &reason); });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // A reader stuck on the FIFO is let go before the test fails.
            ::close(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK));
            FAIL() << "the read did not return";
        }
        EXPECT_EQ(read.get(), GetParam().expected);
        if (GetParam().expected == FileRead::Read) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(content, file.readAll());
        } else {
            EXPECT_TRUE(content.isEmpty()) << content.left(64).toStdString();
            EXPECT_TRUE(reason.contains(GetParam().said)) << reason.toStdString();
        }
    }
    const QString said = GetParam().said;
    // Across both reads a skipped path is warned about exactly once, and a path that was read or
    // is missing is never warned about.
    EXPECT_EQ(warnings.Count({QDir::toNativeSeparators(path)}), said.isEmpty() ? 0 : 1)
        << warnings.Messages().join('\n').toStdString();
    if (!said.isEmpty()) {
        EXPECT_EQ(warnings.Count({path, said}), 1) << warnings.Messages().join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, BoundedFileRead, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(BoundedFileRead, AFileThatCannotBeOpenedIsUnreadableAndSaysWhy) {
    // Root bypasses file permission bits, so the body runs in a rerun as an unprivileged user;
    // when a rerun happened, only its outcome is checked here.
    if (const auto child = kestrelon::test::RerunAsNobody()) {
        EXPECT_TRUE(child->Passed()) << child->output.toStdString();
        return;
    }
    const QString path = TestHome() + "/bounded-no-permission.ini";
    WriteBytes(path, "[A]\n");
    // With every permission bit cleared, open fails with EACCES, whose message is "Permission
    // denied".
    ASSERT_TRUE(QFile::setPermissions(path, QFile::Permissions()));
    const CapturedWarnings warnings;
    QByteArray content;
    QString reason;
    EXPECT_EQ(ReadBoundedFile(path, kLimit, content, &reason), FileRead::Unreadable);
    EXPECT_EQ(reason, "Permission denied");
    EXPECT_EQ(warnings.Count({path, "Permission denied"}), 1);
}

}  // namespace
