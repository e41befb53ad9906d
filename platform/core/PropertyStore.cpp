/*
 * Binds component properties to an INI file through getter and setter callbacks, kept in the order
 * AddProperty received them. RestoreFrom loads the file and feeds each stored text to its setter.
 * StoreTo fills a fresh IniFile from the getters and saves it over the file, falling back to the
 * old file's value when a getter throws. The free functions give shared text forms for booleans
 * and integers.
 */
#include "platform/core/PropertyStore.h"

#include <QDebug>
#include <QDir>
#include <exception>
#include <optional>

#include "platform/core/Application.h"
#include "platform/core/BoundedFile.h"
#include "platform/core/IniFile.h"

namespace kestrelon::platform {

void PropertyStore::AddProperty(const QString& component, const QString& property, Getter getter, Setter setter) {
    // No duplicate check: the same component and name added twice gives two entries, and both are
    // visited.
    properties_.push_back(Property{component, property, std::move(getter), std::move(setter)});
}

bool PropertyStore::RestoreFrom() {
    IniFile ini;
    // An empty storage name returns false before any load is tried.
    if (storageName_.isEmpty() || !ini.Load(storageName_)) return false;
    for (const Property& property : properties_) {
        // Properties without a setter, and keys the file lacks, are skipped, so their current
        // values stay.
        if (!property.setter || !ini.ValueExists(property.component, property.name)) continue;
        try {
            property.setter(ini.ReadString(property.component, property.name));
        } catch (...) {
            qWarning("%s: property %s.%s not restored: %s", qPrintable(storageName_), qPrintable(property.component),
                     qPrintable(property.name), qPrintable(Application::ExceptionMessage(std::current_exception())));
        }
    }
    return true;
}

bool PropertyStore::StoreTo() {
    if (storageName_.isEmpty()) return false;
    // What the file held is read only when a getter fails: most stores never need it.
    std::optional<IniFile> old;
    IniFile ini;
    // Components first, so that each section holds all its properties in the order they were added.
    QStringList components;
    for (const Property& property : properties_)
        if (!components.contains(property.component)) components << property.component;
    for (const QString& component : components) {
        for (const Property& property : properties_) {
            // Since ini starts empty, a property without a getter is left out of the written
            // contents.
            if (property.component != component || !property.getter) continue;
            try {
                ini.WriteString(component, property.name, property.getter());
            } catch (...) {
                qWarning("%s: property %s.%s not stored: %s", qPrintable(storageName_), qPrintable(component),
                         qPrintable(property.name),
                         qPrintable(Application::ExceptionMessage(std::current_exception())));
                // The old file is opened at most once per call, on the first failing getter; if it
                // lacks the key too, the property is absent from the new file.
                if (!old) old.emplace(storageName_);
                if (old->ValueExists(component, property.name))
                    ini.WriteString(component, property.name, old->ReadString(component, property.name));
            }
        }
    }
    QString errorText;
    if (ini.SaveAs(storageName_, &errorText)) return true;
    // Every system services module stores system.ini: a disk that refuses one refuses them all.
    const QString message = QStringLiteral("Settings file \"%1\" could not be written (%2); the old file is kept")
                                .arg(QDir::toNativeSeparators(storageName_), errorText);
    // The warning is printed only when FirstReport returns true for this message.
    if (FirstReport(message)) qWarning().noquote() << message;
    return false;
}

QString PropertyBoolText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<bool> ParsePropertyBool(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    // Integers count too: " 2 " gives true, "0" gives false, "yes" gives nullopt.
    if (const std::optional<int> number = ParsePropertyInteger(trimmed)) return *number != 0;
    return std::nullopt;
}

std::optional<int> ParsePropertyInteger(const QString& text) {
    bool ok = false;
    // toInt reads base 10 and fails outside the int range, so "99999999999" gives nullopt.
    const int value = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace kestrelon::platform
