#include "platform/core/FontSubstitutes.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace kestrelon::platform {
namespace {

// The family fontconfig gives for a generic or system font, which Qt then knows by its own name.
QString InstalledFamilyOf(const QFont& font) {
    return QFontInfo(font).family();
}

void Substitute(const QString& family, const QStringList& installed, const QStringList& replacements) {
    if (installed.contains(family, Qt::CaseInsensitive)) return;
    QFont::removeSubstitutions(family);
    QFont::insertSubstitutions(family, replacements);
}

}  // namespace

bool FontFamilyInstalled(const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

void InstallFontSubstitutes() {
    const QString fixed = InstalledFamilyOf(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QString general = InstalledFamilyOf(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // One list of the installed families answers for every name.
    const QStringList installed = QFontDatabase::families();
    for (const char* family : {"Fixedsys", "Terminal", "Consolas", "Lucida Console"})
        Substitute(QString::fromLatin1(family), installed, {fixed});
    Substitute(QStringLiteral("Courier New"), installed, {QStringLiteral("Liberation Mono"), fixed});
    for (const char* family : {"Segoe UI", "Tahoma", "MS Sans Serif"})
        Substitute(QString::fromLatin1(family), installed, {general});
}

}  // namespace kestrelon::platform
