// The per-user settings tree that stands in for the registry: keys with typed values (strings and
// 32-bit integers), kept in one file and saved atomically under a file lock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <QHash>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <vector>

namespace fxn::settings {

// The form of a name under which names that differ only in case are one (the key of the indexes).
inline QString foldedName(const QString& name) {
    return name.toCaseFolded();
}

// A name as the key of the indexes: hashed and compared in its folded form, which is only made for
// names that are not ASCII.
struct FoldedKey {
    QString name;
};
bool operator==(const FoldedKey& a, const FoldedKey& b);
size_t qHash(const FoldedKey& key, size_t seed = 0);

enum class ValueType { String, Integer };

struct RegistryValue {
    QString name;
    ValueType type = ValueType::String;
    QString text;       // for String
    qint32 number = 0;  // for Integer
};

// One key of the tree. Names of values and subkeys compare without regard to case and keep the
// spelling they were first written with; both are enumerated in the order they were first written
// (rewriting a value keeps its place).
//
// A key is shared on copy: copying a tree costs nothing until one side changes, and a change
// copies only the keys on its way down (their values and the handles of their subkeys). A pointer
// or reference obtained into a key stays valid until the key is copied or changed otherwise.
class RegistryKey {
public:
    explicit RegistryKey(QString name = {});
    RegistryKey(const RegistryKey& other) = default;
    RegistryKey& operator=(const RegistryKey& other) = default;
    ~RegistryKey();

    const QString& name() const { return d->name; }

    // Values.
    const RegistryValue* value(const QString& name) const;
    bool valueExists(const QString& name) const { return value(name) != nullptr; }
    // The text of a string value, or the default when the value is missing or not a string.
    QString readString(const QString& name, const QString& defaultValue = {}) const;
    // The number of an integer value, or the default when missing or not an integer.
    qint32 readInteger(const QString& name, qint32 defaultValue = 0) const;
    // Room for n more values (a bulk load grows the list and its index once).
    void reserveValues(std::size_t n);
    // Writes the values one after another, as writeString and writeInteger would (a later value
    // of a name rewrites the earlier one in its place); into a key without values the list itself
    // is taken, with no copy.
    void takeValues(std::vector<RegistryValue>&& values);
    void writeString(const QString& name, const QString& text);
    void writeInteger(const QString& name, qint32 number);
    bool deleteValue(const QString& name);
    // Removes every value (the subkeys stay).
    void clearValues();
    QStringList valueNames() const;
    const std::vector<RegistryValue>& values() const { return d->values; }

    // Subkeys.
    const RegistryKey* subKey(const QString& name) const;
    RegistryKey* subKey(const QString& name);
    RegistryKey& createSubKey(const QString& name);
    // Adds the key as the last subkey, unless one of its name is there already (false, the key
    // is left as it was).
    bool addSubKey(RegistryKey&& key);
    bool deleteSubKey(const QString& name);
    QStringList keyNames() const;
    const std::vector<std::unique_ptr<RegistryKey>>& subKeys() const { return d->keys; }

    // Paths: names separated by "\" (empty parts ignored), relative to this key.
    const RegistryKey* openKey(const QString& path) const;
    RegistryKey* openKey(const QString& path);
    RegistryKey& createKey(const QString& path);
    // Removes the key at the path with everything below it; false when there is none.
    bool deleteKey(const QString& path);
    // Puts a copy of content (renamed to the path's last name) at the path, replacing what was
    // there; the key keeps its place among its siblings.
    void replaceKey(const QString& path, const RegistryKey& content);

    void clear();
    bool operator==(const RegistryKey& other) const;

    static QStringList splitPath(const QString& path);

private:
    struct Data : QSharedData {
        Data() = default;
        Data(const Data& other);
        QString name;
        std::vector<RegistryValue> values;
        std::vector<std::unique_ptr<RegistryKey>> keys;
        // Positions by folded name, so that finding and writing stay constant time in big keys
        // (made once a list is longer than a few names; shorter ones are searched in place).
        QHash<FoldedKey, std::size_t> valueIndex;
        QHash<FoldedKey, std::size_t> keyIndex;
    };

    RegistryValue& valueSlot(const QString& name);

    QSharedDataPointer<Data> d;
};

// The file that holds one user's tree. Reading takes a snapshot of the whole file; every change
// goes through edit(), which holds an exclusive lock (flock on a companion ".lock" file), re-reads
// the file, applies the change to what is on disk now, writes a temporary file beside it and
// renames it over the old one. Two processes therefore never lose each other's keys, and a crash
// leaves either the old or the new file, never a partial one.
class RegistryStore {
public:
    explicit RegistryStore(QString filePath) : filePath_(std::move(filePath)) {}

    // "$XDG_CONFIG_HOME/folionix/registry.json" (XDG_CONFIG_HOME defaults to "~/.config").
    static QString defaultFilePath();
    static RegistryStore currentUser() { return RegistryStore(defaultFilePath()); }

    const QString& filePath() const { return filePath_; }

    // The whole tree as it is on disk now; empty when the file is missing or unreadable.
    RegistryKey read(QString* error = nullptr) const;

    // Applies change to the tree as it is on disk under the lock and saves the result. Answers
    // false (with the reason in error) when the file could not be locked or written; the file is
    // then unchanged. An unreadable file is kept beside the new one as "<file>.corrupt".
    bool edit(const std::function<void(RegistryKey& root)>& change, QString* error = nullptr) const;

    // The tree of a file's text (false, with an empty tree, when the text is no settings file), and
    // the text of a tree: the reader and writer of read() and edit().
    static bool parseText(const QByteArray& text, RegistryKey& root);
    static QByteArray formatText(const RegistryKey& root);

    // How long a save waits for another process's lock before it fails (default 5 s).
    static void setLockWaitLimit(std::chrono::milliseconds limit);

    // For fault-injection tests: called after the temporary file is complete, before the rename.
    // A hook that throws aborts the save as a crash at that point would.
    static void setBeforeRenameHook(std::function<void()> hook);

private:
    QString filePath_;
};

}  // namespace fxn::settings
