/*
 * Answers questions about a locale through glibc and Qt, and shows the system's message for an
 * error code. GetLocaleString picks the source by kind: Measure queries a glibc locale made only
 * for that query, and Language asks QLocale. The two helpers without arguments pass the empty,
 * user-default name.
 */
#include "services/WinHelpers.h"

#include <langinfo.h>
#include <locale.h>

#include <QLocale>
#include <system_error>

#include "platform/core/DialogService.h"

namespace kestrelon {
namespace {

// glibc's LC_MEASUREMENT says 1 for metric and 2 for the U.S. system; newlocale with an empty name
// reads LC_ALL, LC_MEASUREMENT and LANG as they stand now.
QString MeasureText(const QString& locale) {
    const locale_t handle = newlocale(LC_MEASUREMENT_MASK, locale.toLocal8Bit().constData(), locale_t{});
    // A locale name that glibc does not know gives a null handle, and the answer is empty.
    if (handle == locale_t{}) return {};
    const char* value = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, handle);
    // The answer is the value of the result's first byte. A null result counts as 0, which falls
    // to the empty default below.
    const int measurement = value != nullptr ? static_cast<unsigned char>(value[0]) : 0;
    freelocale(handle);
    switch (measurement) {
        case 1:
            return "0";
        case 2:
            return "1";
        default:
            return {};
    }
}

QString LanguageText(const QString& locale) {
    // QLocale gets only the part before the first dot, so "en_CA.UTF-8" is read as "en_CA".
    const QLocale qtLocale = locale.isEmpty() ? QLocale::system() : QLocale(locale.section('.', 0, 0));
    QString text = QLocale::languageToString(qtLocale.language());
    if (qtLocale.territory() != QLocale::AnyTerritory)
        text += " (" + QLocale::territoryToString(qtLocale.territory()) + ")";
    return text;
}

}  // namespace

QString GetLocaleString(const QString& locale, LocaleInformation type) {
    switch (type) {
        case LocaleInformation::Measure:
            return MeasureText(locale);
        case LocaleInformation::Language:
            return LanguageText(locale);
    }
    return {};
}

bool IsUSMeasurementSystem() {
    return GetLocaleString(LocaleUserDefault, LocaleInformation::Measure) != "0";
}

QString GetLocaleLanguageName() {
    return GetLocaleString(LocaleUserDefault, LocaleInformation::Language);
}

void ShowSystemErrorMessage(int errorCode) {
    const QString text = QString::fromStdString(std::system_category().message(errorCode));
    platform::MessageDlg(text, platform::DialogType::Error, platform::DialogButton::OK);
}

}  // namespace kestrelon
