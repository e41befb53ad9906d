// Keeps named properties of components in an INI file: one section per component, one key per property
// ("Font.Size" style names for nested ones), values as the property's text.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kestrelon::platform {

class PropertyStore {
public:
    using Getter = std::function<QString()>;
    using Setter = std::function<void(const QString& value)>;

    PropertyStore() = default;
    explicit PropertyStore(const QString& storageName) : storageName_(storageName) {}

    // The file path.
    QString StorageName() const { return storageName_; }
    void SetStorageName(const QString& storageName) { storageName_ = storageName; }

    // Whether the owner restores and stores this store by itself at creation and destruction; the store
    // takes no step of its own, and RestoreFrom and StoreTo work either way.
    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }

    // Properties are stored in the order added, grouped by component in the order components first appear.
    void AddProperty(const QString& component, const QString& property, Getter getter, Setter setter);

    // When the file can be read (IniFile::Load): passes each stored value to its property's setter; properties
    // the file does not hold keep their values. The setter judges the text and may ignore it; a setter that
    // throws leaves its property as it was and the others are still restored. Returns whether the file was
    // read: a missing one, and one that is not a regular file or too large (with a warning), restore nothing.
    bool RestoreFrom();

    // Replaces the file with the current values of all properties, atomically. A getter that throws keeps the
    // value the file had for that property. Returns false (the old file stays whole) when the file cannot be
    // written, after a warning that names it and why (once per file and reason in a process); callers add none.
    bool StoreTo();

private:
    struct Property {
        QString component;
        QString name;
        Getter getter;
        Setter setter;
    };

    QString storageName_;
    bool active_ = true;
    std::vector<Property> properties_;
};

// The texts the store uses for common property types, so every module writes them alike.
QString PropertyBoolText(bool value);                          // "True" / "False"
std::optional<bool> ParsePropertyBool(const QString& text);    // "True"/"False" (any case), or an integer
std::optional<int> ParsePropertyInteger(const QString& text);  // decimal, surrounding blanks allowed

}  // namespace kestrelon::platform
