// The e-mail account stored onto a full disk: the stored account stays whole and is there at the next use.
#include "email/FvDMEmailSettings.h"

#include <gtest/gtest.h>

#include <QDir>

#include "EmailTestSupport.h"
#include "support/TestSupport.h"

using namespace kestrelon;
using namespace kestrelon::test;

namespace {

TEST(EmailSettingsOnAFullDisk, AnAccountThatCannotBeStoredLeavesTheStoredOneWholeAndSaysWhyOnce) {
    // When a child run is returned, this process only reports the child's result and stops.
    if (const auto child = RerunUnlessRoot()) {
        EXPECT_TRUE(child->Passed()) << child->output.toStdString();
        return;
    }
    FullDisk disk(SettingsFolder());
    ASSERT_TRUE(disk.Problem().isEmpty()) << disk.Problem().toStdString();
    WriteDeploymentFile({kMailjet, kSmtp2Go}, "127.0.0.1");
    {
        TDMEmailSettings settings;
        settings.ActionEmailUseSMTP2GoExecute();
    }
    const QByteArray stored = ReadBytes(EmailSettingsFile());
    ASSERT_TRUE(stored.contains(kSmtp2Go.Host.toUtf8())) << stored.toStdString();
    // Listing the files before filling the disk means the filler file is the only newcomer
    // expected.
    const QStringList before = QDir(SettingsFolder()).entryList(QDir::Files | QDir::Hidden);
    disk.Fill();

    QStringList warnings;
    {
        // Warnings are captured only while the second object lives, so the one warning expected
        // comes from its failed attempt to store Mailjet.
        const CapturedWarnings captured;
        {
            TDMEmailSettings settings;
            settings.ActionEmailUseMailjetExecute();
        }
        warnings = captured.Messages();
    }
    EXPECT_EQ(ReadBytes(EmailSettingsFile()), stored);
    QStringList after = QDir(SettingsFolder()).entryList(QDir::Files | QDir::Hidden);
    after.removeAll(".filler");
    EXPECT_EQ(after, before) << "no temporary file is left";
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].contains(QDir::toNativeSeparators(EmailSettingsFile()))) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(disk.Failure())) << warnings[0].toStdString();

    // A fresh object reads what is on disk, so its host shows whether the stored account survived.
    const TDMEmailSettings next;
    EXPECT_EQ(next.IdSMTPSettings.Host, kSmtp2Go.Host) << "the account is not lost";
}

}  // namespace
