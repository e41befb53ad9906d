// The in-process stand-in of the Windows registry: keys by path under a root, named values of text or integer.
#pragma once

#include <QString>
#include <optional>

namespace kestrelon::platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

// Key paths use backslashes, ignore letter case and a leading or trailing backslash, as Windows does;
// value names ignore letter case too. Values keep their type: a text value does not read as an integer.
// Safe from any thread. Nothing is persisted; each process starts empty.
class Registry {
public:
    static bool KeyExists(RegistryRoot root, const QString& key);
    // Creates the key and its parents.
    static void CreateKey(RegistryRoot root, const QString& key);
    // Deletes the key with its sub-keys and values; returns whether it existed.
    static bool DeleteKey(RegistryRoot root, const QString& key);

    static bool ValueExists(RegistryRoot root, const QString& key, const QString& name);
    // Absent when the key or value is missing or the value has the other type.
    static std::optional<QString> ReadString(RegistryRoot root, const QString& key, const QString& name);
    static std::optional<qint32> ReadInteger(RegistryRoot root, const QString& key, const QString& name);

    // Create the key when missing.
    static void WriteString(RegistryRoot root, const QString& key, const QString& name, const QString& value);
    static void WriteInteger(RegistryRoot root, const QString& key, const QString& name, qint32 value);
    static bool DeleteValue(RegistryRoot root, const QString& key, const QString& name);

    // Empties both roots.
    static void Clear();
};

}  // namespace kestrelon::platform
