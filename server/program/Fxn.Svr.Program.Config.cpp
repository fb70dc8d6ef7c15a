// The server program's configuration file.
#include "server/program/Fxn.Svr.Program.Config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace fxn::svr {

namespace {

// Used for new salts and the stand-by record of CheckCredentials; Load accepts any salt that is
// not empty.
constexpr int kSaltBytes = 16;
// Length of each derived hash. Load refuses a user whose stored hash has another length, so a new
// value here makes existing files unreadable.
constexpr int kHashBytes = 32;
constexpr qint64 kMaxConfigBytes = 4 * 1024 * 1024;

// Collects the differing bits of all bytes instead of returning at the first difference: 0x0F
// against 0x0E leaves 0x01, and later equal bytes cannot clear it. Only the length test returns
// early.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}

// A missing key gives the fallback, but an explicit null is refused like a text. Fractions fail
// the last test, because toInt() answers 0 for a number that is not whole: 8095.5 is compared with
// 0 and throws.
int intIn(const QJsonObject& o, const char* key, int fallback, int low, int high) {
    QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return fallback;
    if (!v.isDouble() || v.toDouble() < low || v.toDouble() > high ||
        v.toDouble() != static_cast<double>(v.toInt()))
        throw EServerConfigError(QStringLiteral("The setting \"%1\" must be a whole number from "
                                                "%2 to %3")
                                     .arg(QLatin1String(key))
                                     .arg(low)
                                     .arg(high));
    return v.toInt();
}

}  // namespace

QString ServerProgramConfig::DefaultPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A variable that is set but empty counts as unset; otherwise the path would begin at the root
    // folder.
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Folionix/fxn7svr.json");
}

// SetUser and CheckCredentials both derive through here, so a change of the digest, the text
// encoding or the length invalidates every stored password.
QByteArray ServerProgramConfig::HashPassword(const QString& password, const QByteArray& salt,
                                             int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, kHashBytes);
}

// Each field's current value is its own fallback, so a key left out keeps the default. Fields are
// assigned as they are read: after an exception the object is partly changed and should be
// dropped.
void ServerProgramConfig::Load(const QString& path) {
    QFile file(path);
    if (!file.exists()) return;
    QByteArray native = QFile::encodeName(path);
    // The mask 077 covers every permission of group and others: 0640 leaves 040 and triggers the
    // chmod, 0600 leaves 0 and does not.
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && (st.st_mode & 077) != 0) {
        ::chmod(native.constData(), 0600);
        std::fprintf(stderr, "fxn7svr: %s was readable by others; its mode is now 0600\n",
                     native.constData());
    }
    if (!file.open(QIODevice::ReadOnly))
        throw EServerConfigError(QStringLiteral("The configuration \"%1\" cannot be read: %2")
                                     .arg(path, file.errorString()));
    // Tested before readAll(), so an oversized file is never taken into memory; a file of exactly
    // the limit passes.
    if (file.size() > kMaxConfigBytes)
        throw EServerConfigError(QStringLiteral("The configuration \"%1\" is too large").arg(path));
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject())
        throw EServerConfigError(QStringLiteral("The configuration \"%1\" is not valid: %2")
                                     .arg(path, error.errorString()));
    QJsonObject o = doc.object();
    listenAddress = o.value(QLatin1String("listen")).toString(listenAddress);
    port = intIn(o, "port", port, 0, 65535);
    projectsFolder = o.value(QLatin1String("projects")).toString(projectsFolder);
    // The upper bound 1 << 30 fits an int, so the casts between int and uint32 lose nothing; the
    // same holds for the two other byte limits.
    maxMessageBytes = static_cast<std::uint32_t>(
        intIn(o, "maxMessageBytes", static_cast<int>(maxMessageBytes), 65536, 1 << 30));
    idleTimeoutSeconds = intIn(o, "idleTimeoutSeconds", idleTimeoutSeconds, 1, 86400 * 7);
    frameTimeoutSeconds = intIn(o, "frameTimeoutSeconds", frameTimeoutSeconds, 1, 3600);
    maxConnections = intIn(o, "maxConnections", maxConnections, 1, 4096);
    handshakeTimeoutSeconds = intIn(o, "handshakeTimeoutSeconds", handshakeTimeoutSeconds, 1, 3600);
    loginTimeoutSeconds = intIn(o, "loginTimeoutSeconds", loginTimeoutSeconds, 1, 86400);
    guestGraceSeconds = intIn(o, "guestGraceSeconds", guestGraceSeconds, 0, 60);
    maxWaitingConnections = intIn(o, "maxWaitingConnections", maxWaitingConnections, 1, 4096);
    maxGuestConnections = intIn(o, "maxGuestConnections", maxGuestConnections, 1, 4096);
    maxGuestConnectionsPerPeer =
        intIn(o, "maxGuestConnectionsPerPeer", maxGuestConnectionsPerPeer, 1, 4096);
    maxGuestMessageBytes = static_cast<std::uint32_t>(
        intIn(o, "maxGuestMessageBytes", static_cast<int>(maxGuestMessageBytes), 4096, 1 << 30));
    maxUnfinishedBytes = static_cast<std::uint32_t>(
        intIn(o, "maxUnfinishedBytes", static_cast<int>(maxUnfinishedBytes), 65536, 1 << 30));
    // The file holds the complete list, so users from before the call must not remain beside it.
    users.clear();
    QJsonObject jsonUsers = o.value(QLatin1String("users")).toObject();
    for (auto it = jsonUsers.begin(); it != jsonUsers.end(); ++it) {
        QJsonObject u = it.value().toObject();
        ServerUser user;
        user.salt = QByteArray::fromBase64(u.value(QLatin1String("salt")).toString().toLatin1());
        user.hash = QByteArray::fromBase64(u.value(QLatin1String("hash")).toString().toLatin1());
        user.iterations = intIn(u, "iterations", 0, kMinIterations, kMaxIterations);
        // fromBase64 skips characters it does not know, so a damaged text shows only by its
        // decoded size. One bad user rejects the whole file, and an entry that is not an object
        // ends here too, with an empty salt.
        if (user.salt.isEmpty() || user.hash.size() != kHashBytes)
            throw EServerConfigError(
                QStringLiteral("The user \"%1\" of the configuration has no valid hash")
                    .arg(it.key()));
        users[it.key()] = user;
    }
}

// The keys must stay the same as in Load. The target is untouched until the final rename, so a
// failure before it leaves the old configuration in force.
void ServerProgramConfig::Save(const QString& path) const {
    QJsonObject o;
    o[QLatin1String("listen")] = listenAddress;
    o[QLatin1String("port")] = port;
    o[QLatin1String("projects")] = projectsFolder;
    // QJsonValue has no constructor for unsigned integers; qint64 holds every uint32 value.
    o[QLatin1String("maxMessageBytes")] = static_cast<qint64>(maxMessageBytes);
    o[QLatin1String("idleTimeoutSeconds")] = idleTimeoutSeconds;
    o[QLatin1String("frameTimeoutSeconds")] = frameTimeoutSeconds;
    o[QLatin1String("maxConnections")] = maxConnections;
    o[QLatin1String("handshakeTimeoutSeconds")] = handshakeTimeoutSeconds;
    o[QLatin1String("loginTimeoutSeconds")] = loginTimeoutSeconds;
    o[QLatin1String("guestGraceSeconds")] = guestGraceSeconds;
    o[QLatin1String("maxWaitingConnections")] = maxWaitingConnections;
    o[QLatin1String("maxGuestConnections")] = maxGuestConnections;
    o[QLatin1String("maxGuestConnectionsPerPeer")] = maxGuestConnectionsPerPeer;
    o[QLatin1String("maxGuestMessageBytes")] = static_cast<qint64>(maxGuestMessageBytes);
    o[QLatin1String("maxUnfinishedBytes")] = static_cast<qint64>(maxUnfinishedBytes);
    QJsonObject jsonUsers;
    for (const auto& [name, u] : users) {
        QJsonObject j;
        j[QLatin1String("salt")] = QString::fromLatin1(u.salt.toBase64());
        j[QLatin1String("iterations")] = u.iterations;
        j[QLatin1String("hash")] = QString::fromLatin1(u.hash.toBase64());
        jsonUsers[name] = j;
    }
    o[QLatin1String("users")] = jsonUsers;
    const QByteArray bytes = QJsonDocument(o).toJson();

    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray target = QFile::encodeName(path);
    // The temporary file lies beside the target because rename() is atomic only within one file
    // system. A leftover of an interrupted run is removed first, as O_EXCL would fail on it.
    const QByteArray temp = target + ".tmp";
    ::unlink(temp.constData());
    // The umask can take bits from the mode given here, so fchmod sets 0600 again once the file is
    // open.
    int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Always throws, so the code after a call can rely on success. errno is saved first because
    // close and unlink may change it.
    auto failed = [&](const char* what) {
        int error = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.constData());
        throw EServerConfigError(
            QStringLiteral("The configuration \"%1\" cannot be %2: %3")
                .arg(path, QLatin1String(what), QString::fromLocal8Bit(std::strerror(error))));
    };
    if (fd < 0) failed("written");
    ::fchmod(fd, 0600);
    qsizetype done = 0;
    // write() may take only a part: of 5000 bytes it might accept 4096, and the next round sends
    // the remaining 904 from offset 4096.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failed("written");
        done += n;
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (::fsync(fd) != 0) failed("written");
    ::close(fd);
    // The lambda sees fd by reference; -1 keeps it from closing the descriptor a second time when
    // the rename fails.
    fd = -1;
    if (::rename(temp.constData(), target.constData()) != 0) failed("replaced");
}

// Changes only the object in memory; the caller must call Save to keep it. The name is trimmed for
// the test alone and stored as given.
void ServerProgramConfig::SetUser(const QString& name, const QString& password, int iterations) {
    if (name.trimmed().isEmpty())
        throw EServerConfigError(QStringLiteral("The user name is empty"));
    if (password.isEmpty()) throw EServerConfigError(QStringLiteral("The password is empty"));
    // The same bounds as in Load, so a saved user can be read back.
    if (iterations < kMinIterations || iterations > kMaxIterations)
        throw EServerConfigError(QStringLiteral("The iteration count must be from %1 to %2")
                                     .arg(kMinIterations)
                                     .arg(kMaxIterations));
    ServerUser u;
    u.salt.resize(kSaltBytes);
    // A fresh salt from the system's generator on each call gives two users with the same password
    // different hashes.
    QRandomGenerator::system()->generate(u.salt.begin(), u.salt.end());
    u.iterations = iterations;
    u.hash = HashPassword(password, u.salt, iterations);
    users[name] = u;
}

bool ServerProgramConfig::CheckCredentials(const QString& name, const QString& password) const {
    // Gives an unknown name a salt and an iteration count, so the derivation below runs for it as
    // well.
    static const ServerUser kNobody{QByteArray(kSaltBytes, '\0'), kDefaultIterations,
                                    QByteArray(kHashBytes, '\0')};
    auto it = users.find(name);
    const bool known = it != users.end();
    const ServerUser& u = known ? it->second : kNobody;
    const bool match = sameBytes(HashPassword(password, u.salt, u.iterations), u.hash);
    // The verdict comes after the hashing, and `known` refuses a missing user whatever the
    // comparison gave.
    return known && match && !name.isEmpty() && !password.isEmpty();
}

}  // namespace fxn::svr
