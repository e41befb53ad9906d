#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/core/AtomicSave.h"
#include "support/TestSupport.h"

using kestrelon::platform::FailWritesPastFileSizeLimit;
using kestrelon::platform::SaveFileAtomically;
using kestrelon::test::ReadBytes;
using kestrelon::test::TestHome;

// A start-up that stores what is stored already writes nothing; a change is still written whole.
TEST(AtomicSave, AFileThatHoldsTheContentAlreadyIsNotWrittenAgain) {
    const QString path = QDir(TestHome()).filePath("atomic-same.ini");
    ASSERT_TRUE(SaveFileAtomically(path, "[A]\nKey=1\n"));
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-2);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }

    EXPECT_TRUE(SaveFileAtomically(path, "[A]\nKey=1\n"));
    EXPECT_EQ(QFileInfo(path).lastModified().toUTC().toSecsSinceEpoch(), old.toSecsSinceEpoch());

    for (const QByteArray& changed : {QByteArray("[A]\nKey=2\n"), QByteArray("[A]\nKey=22\n"), QByteArray()}) {
        EXPECT_TRUE(SaveFileAtomically(path, changed));
        EXPECT_EQ(ReadBytes(path), changed);
    }
    EXPECT_NE(QFileInfo(path).lastModified().toUTC().toSecsSinceEpoch(), old.toSecsSinceEpoch());
}

// A file-size limit (RLIMIT_FSIZE) below the new content, as quotas and service managers set: the save fails
// as on a full disk instead of ending the process. The limit holds for the whole process, so each limit is
// tried in a child of its own, which starts with SIGXFSZ at its default action as the program does.
TEST(AtomicSave, AFileSizeLimitFailsTheSaveWithTheOldFileKeptAndNoTemporaryFile) {
    constexpr const char* kChild = "KESTRELON_TEST_FILE_SIZE_LIMIT";
    const char* const test = "AtomicSave.AFileSizeLimitFailsTheSaveWithTheOldFileKeptAndNoTemporaryFile";
    if (!qEnvironmentVariableIsSet(kChild)) {
        // 0 refuses the first byte; 16 lets a part of the content be written before the limit is reached.
        for (const char* limit : {"0", "16"}) {
            const kestrelon::test::ChildRun child =
                kestrelon::test::RunTestInChild(test, {{kChild, limit}}, QStringLiteral("offscreen"));
            EXPECT_TRUE(child.Passed()) << "limit " << limit << ":\n" << child.output.toStdString();
        }
        return;
    }
    const QString folder = QDir(TestHome()).filePath("file-size-limit");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/system.ini";
    const QByteArray old = "[A]\nKey=1\n";
    ASSERT_TRUE(SaveFileAtomically(path, old));

    FailWritesPastFileSizeLimit();
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    limit.rlim_cur = qEnvironmentVariable(kChild).toULongLong();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

    QString error;
    EXPECT_FALSE(SaveFileAtomically(path, "[A]\nKey=" + QByteArray(64, '2') + "\n", &error));
    // "File too large"
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"system.ini"});
}
