#include "platform/core/FontSubstitutes.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include <fontconfig/fontconfig.h>

namespace kestrelon::platform {
namespace {

// Generic names that Qt lists among the installed families but that fontconfig resolves to a real one.
bool IsGenericFamily(const QString& family) {
    for (const char* generic : {"Serif", "Sans Serif", "Sans-Serif", "Monospace"})
        if (family.compare(QLatin1String(generic), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The installed family a system font is drawn in: the first installed family of fontconfig's substitution
// for its name, as Qt resolves a name. Asking Qt for the font's family instead would load a font engine and
// its fallbacks only to read the name.
QString InstalledFamilyOf(const QFont& font, const QStringList& installed) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return QFontInfo(font).family();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.family().toUtf8().constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    QString resolved;
    FcChar8* name = nullptr;
    for (int index = 0; resolved.isEmpty() && FcPatternGetString(pattern, FC_FAMILY, index, &name) == FcResultMatch;
         ++index) {
        const QString candidate = QString::fromUtf8(reinterpret_cast<const char*>(name));
        if (!IsGenericFamily(candidate) && installed.contains(candidate, Qt::CaseInsensitive)) resolved = candidate;
    }
    FcPatternDestroy(pattern);
    return resolved.isEmpty() ? QFontInfo(font).family() : resolved;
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
    // One list of the installed families answers for every name.
    const QStringList installed = QFontDatabase::families();
    const QString fixed = InstalledFamilyOf(QFontDatabase::systemFont(QFontDatabase::FixedFont), installed);
    const QString general = InstalledFamilyOf(QFontDatabase::systemFont(QFontDatabase::GeneralFont), installed);
    for (const char* family : {"Fixedsys", "Terminal", "Consolas", "Lucida Console"})
        Substitute(QString::fromLatin1(family), installed, {fixed});
    Substitute(QStringLiteral("Courier New"), installed, {QStringLiteral("Liberation Mono"), fixed});
    for (const char* family : {"Segoe UI", "Tahoma", "MS Sans Serif"})
        Substitute(QString::fromLatin1(family), installed, {general});
}

}  // namespace kestrelon::platform
