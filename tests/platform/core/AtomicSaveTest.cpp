#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/core/AtomicSave.h"
#include "support/TestSupport.h"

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
