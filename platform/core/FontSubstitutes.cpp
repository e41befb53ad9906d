#include "platform/core/FontSubstitutes.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace kestrelon::platform {
namespace {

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
    // The system fonts go by the names fontconfig resolves ("Monospace", "Sans Serif"), so naming them resolves
    // through fontconfig when a font is first drawn, without matching and loading one now.
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    const QString general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const QStringList installed = QFontDatabase::families();
    for (const char* family : {"Fixedsys", "Terminal", "Consolas", "Lucida Console"})
        Substitute(QString::fromLatin1(family), installed, {fixed});
    Substitute(QStringLiteral("Courier New"), installed, {QStringLiteral("Liberation Mono"), fixed});
    for (const char* family : {"Segoe UI", "Tahoma", "MS Sans Serif"})
        Substitute(QString::fromLatin1(family), installed, {general});
}

}  // namespace kestrelon::platform
