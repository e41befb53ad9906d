// What the user's locale says, and the system's own text for an error code.
#pragma once

#include <QString>

namespace kestrelon {

enum class LocaleInformation {
    Measure,   // "0" metric, "1" U.S. system
    Language,  // the language and territory in English, "English (Canada)"
};

// A locale by its glibc name ("en_CA.UTF-8"); the empty name is the user's default locale.
inline const QString LocaleUserDefault;

// Empty when the system knows no such locale or gives no text.
QString GetLocaleString(const QString& locale, LocaleInformation type);

// True unless the user's locale measures in metric; a locale that gives no answer counts as U.S.
bool IsUSMeasurementSystem();

QString GetLocaleLanguageName();

// A modal error box (OK button) with the system's message for the errno value.
void ShowSystemErrorMessage(int errorCode);

}  // namespace kestrelon
