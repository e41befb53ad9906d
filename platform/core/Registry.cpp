/*
 * Keeps registry-style keys and values in one process-wide map guarded by a mutex. Each public
 * call normalises the key path, locks, then reads or changes the map. Keys are flat entries under
 * their full path, so parent and child are related only by path prefix, which Create fills in and
 * DeleteKey matches.
 */
#include "platform/core/Registry.h"

#include <QStringList>
#include <map>
#include <mutex>
#include <variant>

namespace kestrelon::platform {
namespace {

using Value = std::variant<QString, qint32>;

// Keys by root and case-folded path ("a\b\c"); each key holds its values by case-folded name.
struct Store {
    std::mutex mutex;
    std::map<std::pair<RegistryRoot, QString>, std::map<QString, Value>> keys;
};

Store& Keys() {
    // A function-local static, built on first use with initialisation the language makes
    // thread-safe.
    static Store store;
    return store;
}

QString Normalised(const QString& key) {
    // Example: "\Software\\App\" becomes "software\app". Empty parts from doubled, leading or
    // trailing backslashes are dropped before case folding.
    const QStringList parts = key.split('\\', Qt::SkipEmptyParts);
    return parts.join('\\').toCaseFolded();
}

// Creates the key and every parent of it.
std::map<QString, Value>& Create(Store& store, RegistryRoot root, const QString& path) {
    const QStringList parts = path.split('\\', Qt::SkipEmptyParts);
    QString partial;
    for (const QString& part : parts) {
        // For "a\b\c" this creates "a", "a\b" and "a\b\c"; existing entries keep their values
        // because operator[] only inserts when missing.
        partial = partial.isEmpty() ? part : partial + '\\' + part;
        store.keys[{root, partial}];
    }
    return store.keys[{root, path}];
}

template <typename T>
std::optional<T> Read(RegistryRoot root, const QString& key, const QString& name) {
    Store& store = Keys();
    std::lock_guard lock(store.mutex);
    const auto found = store.keys.find({root, Normalised(key)});
    if (found == store.keys.end()) return std::nullopt;
    const auto value = found->second.find(name.toCaseFolded());
    // A value of the other type reads as absent rather than being converted.
    if (value == found->second.end() || !std::holds_alternative<T>(value->second)) return std::nullopt;
    return std::get<T>(value->second);
}

void Write(RegistryRoot root, const QString& key, const QString& name, const Value& value) {
    Store& store = Keys();
    std::lock_guard lock(store.mutex);
    // Assigning replaces any earlier value of that name, whatever its type.
    Create(store, root, Normalised(key))[name.toCaseFolded()] = value;
}

}  // namespace

bool Registry::KeyExists(RegistryRoot root, const QString& key) {
    Store& store = Keys();
    std::lock_guard lock(store.mutex);
    return store.keys.contains({root, Normalised(key)});
}

void Registry::CreateKey(RegistryRoot root, const QString& key) {
    Store& store = Keys();
    std::lock_guard lock(store.mutex);
    Create(store, root, Normalised(key));
}

bool Registry::DeleteKey(RegistryRoot root, const QString& key) {
    const QString path = Normalised(key);
    // An empty path, the root itself, is refused rather than wiping every key of the root.
    if (path.isEmpty()) return false;
    Store& store = Keys();
    std::lock_guard lock(store.mutex);
    bool existed = false;
    for (auto it = store.keys.begin(); it != store.keys.end();) {
        // The trailing backslash in the prefix test keeps "app" from also deleting "apple".
        const bool match =
            it->first.first == root && (it->first.second == path || it->first.second.startsWith(path + '\\'));
        if (match) {
            existed = true;
            it = store.keys.erase(it);
        } else {
            ++it;
        }
    }
    return existed;
}

bool Registry::ValueExists(RegistryRoot root, const QString& key, const QString& name) {
    // Two separate locked reads; both fail when the key or name is missing.
    return Read<QString>(root, key, name).has_value() || Read<qint32>(root, key, name).has_value();
}

std::optional<QString> Registry::ReadString(RegistryRoot root, const QString& key, const QString& name) {
    return Read<QString>(root, key, name);
}

std::optional<qint32> Registry::ReadInteger(RegistryRoot root, const QString& key, const QString& name) {
    return Read<qint32>(root, key, name);
}

void Registry::WriteString(RegistryRoot root, const QString& key, const QString& name, const QString& value) {
    Write(root, key, name, value);
}

void Registry::WriteInteger(RegistryRoot root, const QString& key, const QString& name, qint32 value) {
    Write(root, key, name, value);
}

bool Registry::DeleteValue(RegistryRoot root, const QString& key, const QString& name) {
    Store& store = Keys();
    std::lock_guard lock(store.mutex);
    const auto found = store.keys.find({root, Normalised(key)});
    // False when the key is missing or holds no such name; the key itself stays even when left
    // with no values.
    return found != store.keys.end() && found->second.erase(name.toCaseFolded()) > 0;
}

void Registry::Clear() {
    Store& store = Keys();
    std::lock_guard lock(store.mutex);
    store.keys.clear();
}

}  // namespace kestrelon::platform
