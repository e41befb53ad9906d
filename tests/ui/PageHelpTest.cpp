// F1 on the pages of the main window's Settings group: each shown page answers with its own topic.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "platform/core/DialogService.h"
#include "support/QStringPrinter.h"
#include "support/TestSupport.h"
#include "tests/ui/SettingsScaleTestSupport.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFormMain.h"
#include "ui/FvFrameAbout.h"
#include "ui/FvFrameSettingsFolders.h"
#include "ui/FvFrameSettingsScaleAPHelp.h"
#include "ui/FvFrameSettingsSystem.h"

using namespace kestrelon;

namespace {

class PageHelp : public ::testing::Test {
protected:
    void SetUp() override {
        window = test::ShowProgramWindow(nullptr);
        ASSERT_NE(window, nullptr);
    }

    // F1 as the operator presses it: to the focused control, or to the window when none has the focus.
    std::vector<platform::DialogRequest> PressF1() {
        const platform::ScopedDialogAnswerer answers(platform::DialogButton::OK);
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused && focused->window() == window.get() ? focused : window.get(), Qt::Key_F1);
        return answers.Dialogs();
    }

    TDMSkinController skins;
    std::unique_ptr<TFormMain> window;
};

}  // namespace

TEST_F(PageHelp, F1OnTheAboutFoldersAndSystemPagesShowsThatPagesTopic) {
    const struct {
        platform::Action* show;
        QWidget* page;
        int context;
    } pages[] = {
        {&window->ActionAbout, window->FrameAbout, TFrameAbout::HelpContext},
        {&window->ActionSettingsFolders, window->FrameSettingsFolders, TFrameSettingsFolders::HelpContext},
        {&window->ActionSettingsSystem, window->FrameSettingsSystem, TFrameSettingsSystem::HelpContext},
        // Back to the first: the pages made after it do not answer for it.
        {&window->ActionAbout, window->FrameAbout, TFrameAbout::HelpContext},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page->objectName().toStdString());
        p.show->Execute();
        ASSERT_EQ(window->ShownPage(), p.page);
        const QString topic = HelpTopicText(p.context);
        ASSERT_FALSE(topic.isEmpty());
        const std::vector<platform::DialogRequest> dialogs = PressF1();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].Caption, "Help");
        EXPECT_EQ(dialogs[0].Text, topic);
    }
}

TEST_F(PageHelp, F1WithTheFocusOnAControlOfThePageShowsThePagesTopic) {
    window->ActionSettingsSystem.Execute();
    auto* button = window->FrameSettingsSystem->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), button);
    const std::vector<platform::DialogRequest> dialogs = PressF1();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Text, HelpTopicText(TFrameSettingsSystem::HelpContext));
}
