// The per-user settings tree and its file.
#include "platform/settings/RegistryStore.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace fxn::settings {

RegistryKey::RegistryKey(const RegistryKey& other)
    : name_(other.name_),
      values_(other.values_),
      valueIndex_(other.valueIndex_),
      keyIndex_(other.keyIndex_) {
    keys_.reserve(other.keys_.size());
    for (const auto& k : other.keys_) keys_.push_back(std::make_unique<RegistryKey>(*k));
}

void RegistryKey::reindex() {
    valueIndex_.clear();
    keyIndex_.clear();
    for (std::size_t i = 0; i < values_.size(); ++i)
        valueIndex_.insert(foldedName(values_[i].name), i);
    for (std::size_t i = 0; i < keys_.size(); ++i) keyIndex_.insert(foldedName(keys_[i]->name_), i);
}

void RegistryKey::reserveValues(std::size_t n) {
    values_.reserve(values_.size() + n);
    valueIndex_.reserve(qsizetype(values_.size() + n));
}

// The value of that name, appended (as a string) when there is none.
RegistryValue& RegistryKey::valueSlot(const QString& name) {
    const QString folded = foldedName(name);
    auto it = valueIndex_.find(folded);
    if (it == valueIndex_.end()) {
        it = valueIndex_.insert(folded, values_.size());
        values_.push_back({name, ValueType::String, QString(), 0});
    }
    return values_[*it];
}

RegistryKey& RegistryKey::operator=(const RegistryKey& other) {
    if (this != &other) {
        RegistryKey copy(other);
        *this = std::move(copy);
    }
    return *this;
}

const RegistryValue* RegistryKey::value(const QString& name) const {
    const auto it = valueIndex_.constFind(foldedName(name));
    return it == valueIndex_.cend() ? nullptr : &values_[*it];
}

QString RegistryKey::readString(const QString& name, const QString& defaultValue) const {
    const RegistryValue* v = value(name);
    return v && v->type == ValueType::String ? v->text : defaultValue;
}

qint32 RegistryKey::readInteger(const QString& name, qint32 defaultValue) const {
    const RegistryValue* v = value(name);
    return v && v->type == ValueType::Integer ? v->number : defaultValue;
}

void RegistryKey::writeString(const QString& name, const QString& text) {
    RegistryValue& v = valueSlot(name);
    v.type = ValueType::String;
    v.text = text;
    v.number = 0;
}

void RegistryKey::writeInteger(const QString& name, qint32 number) {
    RegistryValue& v = valueSlot(name);
    v.type = ValueType::Integer;
    v.text.clear();
    v.number = number;
}

bool RegistryKey::deleteValue(const QString& name) {
    const auto it = valueIndex_.constFind(foldedName(name));
    if (it == valueIndex_.cend()) return false;
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(*it));
    reindex();
    return true;
}

QStringList RegistryKey::valueNames() const {
    QStringList names;
    for (const RegistryValue& v : values_) names << v.name;
    return names;
}

const RegistryKey* RegistryKey::subKey(const QString& name) const {
    const auto it = keyIndex_.constFind(foldedName(name));
    return it == keyIndex_.cend() ? nullptr : keys_[*it].get();
}

RegistryKey* RegistryKey::subKey(const QString& name) {
    return const_cast<RegistryKey*>(std::as_const(*this).subKey(name));
}

RegistryKey& RegistryKey::createSubKey(const QString& name) {
    const QString folded = foldedName(name);
    auto it = keyIndex_.find(folded);
    if (it == keyIndex_.end()) {
        it = keyIndex_.insert(folded, keys_.size());
        keys_.push_back(std::make_unique<RegistryKey>(name));
    }
    return *keys_[*it];
}

bool RegistryKey::deleteSubKey(const QString& name) {
    const auto it = keyIndex_.constFind(foldedName(name));
    if (it == keyIndex_.cend()) return false;
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(*it));
    reindex();
    return true;
}

QStringList RegistryKey::keyNames() const {
    QStringList names;
    for (const auto& k : keys_) names << k->name_;
    return names;
}

QStringList RegistryKey::splitPath(const QString& path) {
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

const RegistryKey* RegistryKey::openKey(const QString& path) const {
    const RegistryKey* k = this;
    for (const QString& part : splitPath(path)) {
        k = k->subKey(part);
        if (!k) return nullptr;
    }
    return k;
}

RegistryKey* RegistryKey::openKey(const QString& path) {
    return const_cast<RegistryKey*>(std::as_const(*this).openKey(path));
}

RegistryKey& RegistryKey::createKey(const QString& path) {
    RegistryKey* k = this;
    for (const QString& part : splitPath(path)) k = &k->createSubKey(part);
    return *k;
}

bool RegistryKey::deleteKey(const QString& path) {
    QStringList parts = splitPath(path);
    if (parts.isEmpty()) return false;
    const QString last = parts.takeLast();
    RegistryKey* parent = openKey(parts.join(QLatin1Char('\\')));
    return parent && parent->deleteSubKey(last);
}

void RegistryKey::replaceKey(const QString& path, const RegistryKey& content) {
    QStringList parts = splitPath(path);
    if (parts.isEmpty()) {
        const QString keep = name_;
        *this = content;
        name_ = keep;
        return;
    }
    const QString last = parts.takeLast();
    RegistryKey& parent = createKey(parts.join(QLatin1Char('\\')));
    RegistryKey& target = parent.createSubKey(last);
    const QString keep = target.name_;
    target = content;
    target.name_ = keep;
}

void RegistryKey::clear() {
    values_.clear();
    keys_.clear();
    reindex();
}

bool RegistryKey::operator==(const RegistryKey& other) const {
    if (name_ != other.name_ || values_.size() != other.values_.size() ||
        keys_.size() != other.keys_.size())
        return false;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const RegistryValue& a = values_[i];
        const RegistryValue& b = other.values_[i];
        if (a.name != b.name || a.type != b.type || a.text != b.text || a.number != b.number)
            return false;
    }
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (!(*keys_[i] == *other.keys_[i])) return false;
    return true;
}

// ---- the file ----------------------------------------------------------------------------------

namespace {

const char kFormat[] = "folionix-registry";

std::function<void()>& beforeRenameHook() {
    static std::function<void()> hook;
    return hook;
}

QJsonObject keyToJson(const RegistryKey& key) {
    QJsonObject o;
    o.insert(QStringLiteral("name"), key.name());
    QJsonArray values;
    for (const RegistryValue& v : key.values()) {
        QJsonObject jv;
        jv.insert(QStringLiteral("name"), v.name);
        if (v.type == ValueType::String)
            jv.insert(QStringLiteral("string"), v.text);
        else
            jv.insert(QStringLiteral("integer"), v.number);
        values.append(jv);
    }
    if (!values.isEmpty()) o.insert(QStringLiteral("values"), values);
    QJsonArray keys;
    for (const auto& k : key.subKeys()) keys.append(keyToJson(*k));
    if (!keys.isEmpty()) o.insert(QStringLiteral("keys"), keys);
    return o;
}

void keyFromJson(const QJsonObject& o, RegistryKey& key) {
    const QJsonArray values = o.value(QStringLiteral("values")).toArray();
    key.reserveValues(std::size_t(values.size()));
    for (const QJsonValue& jv : values) {
        const QJsonObject v = jv.toObject();
        const QString name = v.value(QStringLiteral("name")).toString();
        if (v.contains(QStringLiteral("integer")))
            key.writeInteger(name,
                             static_cast<qint32>(v.value(QStringLiteral("integer")).toInteger()));
        else
            key.writeString(name, v.value(QStringLiteral("string")).toString());
    }
    for (const QJsonValue& jk : o.value(QStringLiteral("keys")).toArray()) {
        const QJsonObject k = jk.toObject();
        keyFromJson(k, key.createSubKey(k.value(QStringLiteral("name")).toString()));
    }
}

enum class ReadResult { Ok, Missing, Corrupt };

ReadResult readFile(const QString& path, RegistryKey& root, QString* error) {
    root = RegistryKey();
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return ReadResult::Corrupt;
    }
    QByteArray data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buf, n);
    }
    ::close(fd);
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject() ||
        doc.object().value(QStringLiteral("format")).toString() != QLatin1String(kFormat)) {
        if (error) *error = QStringLiteral("unreadable settings file: ") + path;
        return ReadResult::Corrupt;
    }
    keyFromJson(doc.object().value(QStringLiteral("root")).toObject(), root);
    return ReadResult::Ok;
}

bool writeAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

void syncFolder(const QString& folder) {
    int dfd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// A save writes "<file>.save-XXXXXX" (mkstemp) and renames it over the file.
constexpr const char* kTempInfix = ".save-";

std::chrono::milliseconds& lockWaitLimit() {
    static std::chrono::milliseconds limit{5000};
    return limit;
}

// Holds an exclusive flock on a file for its lifetime; gives up after the wait limit.
class FileLock {
public:
    explicit FileLock(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        const auto deadline = std::chrono::steady_clock::now() + lockWaitLimit();
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= deadline) {
                timedOut_ = errno == EWOULDBLOCK;
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    }
    bool held() const { return fd_ >= 0; }
    bool timedOut() const { return timedOut_; }

private:
    int fd_ = -1;
    bool timedOut_ = false;
};

// Removes temporary files a save killed before its rename left beside the file. Only called
// under the lock, when no other save can have one open.
void removeStaleTemporaries(const QFileInfo& info) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{6}$"));
    const QString prefix = info.fileName() + QLatin1String(kTempInfix);
    const QDir folder = info.absoluteDir();
    for (const QString& name : folder.entryList({prefix + QStringLiteral("??????")},
                                                QDir::Files | QDir::Hidden | QDir::System)) {
        if (pattern.match(name.mid(prefix.size())).hasMatch())
            ::unlink(QFile::encodeName(folder.filePath(name)).constData());
    }
}

}  // namespace

QString RegistryStore::defaultFilePath() {
    QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/folionix/registry.json");
}

void RegistryStore::setLockWaitLimit(std::chrono::milliseconds limit) {
    lockWaitLimit() = limit;
}

void RegistryStore::setBeforeRenameHook(std::function<void()> hook) {
    beforeRenameHook() = std::move(hook);
}

RegistryKey RegistryStore::read(QString* error) const {
    RegistryKey root;
    readFile(filePath_, root, error);
    return root;
}

bool RegistryStore::edit(const std::function<void(RegistryKey& root)>& change,
                         QString* error) const {
    const QFileInfo info(filePath_);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("cannot create the folder ") + folder;
        return false;
    }
    FileLock lock(filePath_ + QStringLiteral(".lock"));
    if (!lock.held()) {
        if (error)
            *error = lock.timedOut() ? QStringLiteral(
                                           "The settings file %1 is locked by another process; "
                                           "gave up waiting after %2 ms.")
                                           .arg(filePath_)
                                           .arg(lockWaitLimit().count())
                                     : QStringLiteral("cannot lock ") + filePath_;
        return false;
    }
    removeStaleTemporaries(info);
    RegistryKey root;
    const ReadResult state = readFile(filePath_, root, nullptr);
    if (state == ReadResult::Corrupt) {
        // Keep what we could not read, so that replacing it loses nothing for good.
        const QString aside = filePath_ + QStringLiteral(".corrupt");
        ::rename(QFile::encodeName(filePath_).constData(), QFile::encodeName(aside).constData());
        root = RegistryKey();
    }
    change(root);

    QJsonObject doc;
    doc.insert(QStringLiteral("format"), QLatin1String(kFormat));
    doc.insert(QStringLiteral("version"), 1);
    doc.insert(QStringLiteral("root"), keyToJson(root));
    const QByteArray data = QJsonDocument(doc).toJson(QJsonDocument::Compact);

    QByteArray tmpl =
        QFile::encodeName(filePath_ + QLatin1String(kTempInfix) + QStringLiteral("XXXXXX"));
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        if (error) *error = QStringLiteral("cannot create a temporary file beside ") + filePath_;
        return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
    ::close(fd);
    try {
        if (!written) throw std::runtime_error("cannot write the temporary settings file");
        if (beforeRenameHook()) beforeRenameHook()();
        if (::rename(tmpl.constData(), QFile::encodeName(filePath_).constData()) != 0)
            throw std::runtime_error(std::strerror(errno));
    } catch (const std::exception& e) {
        ::unlink(tmpl.constData());
        if (error) *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    syncFolder(folder);
    return true;
}

}  // namespace fxn::settings
