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

void Substitute(const QString& family, const QStringList& installed) {
    if (QFontDatabase::hasFamily(family)) return;
    QFont::removeSubstitutions(family);
    QFont::insertSubstitutions(family, installed);
}

}  // namespace

void InstallFontSubstitutes() {
    const QString fixed = InstalledFamilyOf(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QString general = InstalledFamilyOf(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    for (const char* family : {"Fixedsys", "Terminal", "Consolas", "Lucida Console"})
        Substitute(QString::fromLatin1(family), {fixed});
    Substitute(QStringLiteral("Courier New"), {QStringLiteral("Liberation Mono"), fixed});
    for (const char* family : {"Segoe UI", "Tahoma", "MS Sans Serif"})
        Substitute(QString::fromLatin1(family), {general});
}

}  // namespace kestrelon::platform
