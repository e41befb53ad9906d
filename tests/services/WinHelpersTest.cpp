/*
 * Tests the locale lookups and the system error box. ScopedUserLocale sets LC_ALL for one scope so
 * GetLocaleString and IsUSMeasurementSystem see a known locale, then restores the previous state.
 * ScopedDialogAnswerer records the dialog that ShowSystemErrorMessage raises, so its type, buttons
 * and text can be checked.
 */
#include "services/WinHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/core/DialogService.h"

using namespace kestrelon;
using kestrelon::platform::DialogButton;
using kestrelon::platform::DialogButtons;
using kestrelon::platform::DialogType;
using kestrelon::platform::ScopedDialogAnswerer;

namespace {

// Points the user's locale at a name for the life of the object.
class ScopedUserLocale {
public:
    explicit ScopedUserLocale(const char* name)
        : old_(qgetenv("LC_ALL")), hadOld_(qEnvironmentVariableIsSet("LC_ALL")) {
        // LC_ALL overrides the other locale variables, so this one setting fixes the locale the
        // helpers see.
        qputenv("LC_ALL", name);
    }
    ~ScopedUserLocale() {
        // Restores the earlier value, or removes the variable entirely if it had not been set
        // before.
        if (hadOld_)
            qputenv("LC_ALL", old_);
        else
            qunsetenv("LC_ALL");
    }

private:
    QByteArray old_;
    bool hadOld_;
};

}  // namespace

TEST(LocaleHelpers, MeasurementSystemFollowsTheUsersLocale) {
    {
        ScopedUserLocale locale("C");
        EXPECT_EQ(GetLocaleString(LocaleUserDefault, LocaleInformation::Measure), "0");
        // The C locale reports measurement "0", which IsUSMeasurementSystem treats as not the U.S.
        // system.
        EXPECT_FALSE(IsUSMeasurementSystem());
    }
    {
        // A locale the system does not know gives no text, which counts as the U.S. system.
        ScopedUserLocale locale("xx_YY.UTF-8");
        EXPECT_EQ(GetLocaleString(LocaleUserDefault, LocaleInformation::Measure), "");
        EXPECT_TRUE(IsUSMeasurementSystem());
    }
}

TEST(LocaleHelpers, NamedLocalesAnswerForThemselves) {
    // An explicitly named locale is looked up as given, whatever the user's own locale is.
    EXPECT_EQ(GetLocaleString("C", LocaleInformation::Measure), "0");
    EXPECT_EQ(GetLocaleString("xx_YY", LocaleInformation::Measure), "");
    EXPECT_EQ(GetLocaleString("en_CA.UTF-8", LocaleInformation::Language), "English (Canada)");
    EXPECT_EQ(GetLocaleString("fr_CA", LocaleInformation::Language), "French (Canada)");
    EXPECT_FALSE(GetLocaleLanguageName().isEmpty());
}

TEST(ShowSystemErrorMessage, ShowsTheSystemsTextInAnErrorBoxWithOK) {
    ScopedDialogAnswerer answerer;
    ShowSystemErrorMessage(ENOENT);
    // The answerer records each dialog shown, so exactly one entry must exist.
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    const auto& dialog = answerer.Dialogs().front();
    EXPECT_EQ(dialog.Type, DialogType::Error);
    EXPECT_EQ(dialog.Buttons, DialogButtons(DialogButton::OK));
    // The message text is strerror's text for the code, decoded as local 8-bit text.
    EXPECT_EQ(dialog.Text, QString::fromLocal8Bit(std::strerror(ENOENT)));
}
