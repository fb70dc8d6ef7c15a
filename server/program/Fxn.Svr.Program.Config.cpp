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

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr qint64 kMaxConfigBytes = 4 * 1024 * 1024;

bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}

int intIn(const QJsonObject& o, const char* key, int fallback, int low, int high) {
    QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return fallback;
    if (!v.isDouble() || v.toDouble() < low || v.toDouble() > high ||
        v.toDouble() != static_cast<double>(v.toInt()))
        throw EFxnSvrConfigError(QStringLiteral("The setting \"%1\" must be a whole number from "
                                                "%2 to %3")
                                     .arg(QLatin1String(key))
                                     .arg(low)
                                     .arg(high));
    return v.toInt();
}

}  // namespace

QString TFxnSvrProgramConfig::DefaultPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Folionix/fxn7svr.json");
}

QByteArray TFxnSvrProgramConfig::HashPassword(const QString& aPassword, const QByteArray& aSalt,
                                              int aIterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, aPassword.toUtf8(), aSalt,
                                              aIterations, kHashBytes);
}

void TFxnSvrProgramConfig::Load(const QString& aPath) {
    QFile file(aPath);
    if (!file.exists()) return;
    QByteArray native = QFile::encodeName(aPath);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && (st.st_mode & 077) != 0) {
        ::chmod(native.constData(), 0600);
        std::fprintf(stderr, "fxn7svr: %s was readable by others; its mode is now 0600\n",
                     native.constData());
    }
    if (!file.open(QIODevice::ReadOnly))
        throw EFxnSvrConfigError(QStringLiteral("The configuration \"%1\" cannot be read: %2")
                                     .arg(aPath, file.errorString()));
    if (file.size() > kMaxConfigBytes)
        throw EFxnSvrConfigError(
            QStringLiteral("The configuration \"%1\" is too large").arg(aPath));
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject())
        throw EFxnSvrConfigError(QStringLiteral("The configuration \"%1\" is not valid: %2")
                                     .arg(aPath, error.errorString()));
    QJsonObject o = doc.object();
    ListenAddress = o.value(QLatin1String("listen")).toString(ListenAddress);
    Port = intIn(o, "port", Port, 0, 65535);
    ProjectsFolder = o.value(QLatin1String("projects")).toString(ProjectsFolder);
    MaxMessageBytes = static_cast<std::uint32_t>(
        intIn(o, "maxMessageBytes", static_cast<int>(MaxMessageBytes), 65536, 1 << 30));
    IdleTimeoutSeconds = intIn(o, "idleTimeoutSeconds", IdleTimeoutSeconds, 1, 86400 * 7);
    FrameTimeoutSeconds = intIn(o, "frameTimeoutSeconds", FrameTimeoutSeconds, 1, 3600);
    MaxConnections = intIn(o, "maxConnections", MaxConnections, 1, 4096);
    Users.clear();
    QJsonObject users = o.value(QLatin1String("users")).toObject();
    for (auto it = users.begin(); it != users.end(); ++it) {
        QJsonObject u = it.value().toObject();
        TFxnSvrUser user;
        user.Salt = QByteArray::fromBase64(u.value(QLatin1String("salt")).toString().toLatin1());
        user.Hash = QByteArray::fromBase64(u.value(QLatin1String("hash")).toString().toLatin1());
        user.Iterations = intIn(u, "iterations", 0, kMinIterations, kMaxIterations);
        if (user.Salt.isEmpty() || user.Hash.size() != kHashBytes)
            throw EFxnSvrConfigError(
                QStringLiteral("The user \"%1\" of the configuration has no valid hash")
                    .arg(it.key()));
        Users[it.key()] = user;
    }
}

void TFxnSvrProgramConfig::Save(const QString& aPath) const {
    QJsonObject o;
    o[QLatin1String("listen")] = ListenAddress;
    o[QLatin1String("port")] = Port;
    o[QLatin1String("projects")] = ProjectsFolder;
    o[QLatin1String("maxMessageBytes")] = static_cast<qint64>(MaxMessageBytes);
    o[QLatin1String("idleTimeoutSeconds")] = IdleTimeoutSeconds;
    o[QLatin1String("frameTimeoutSeconds")] = FrameTimeoutSeconds;
    o[QLatin1String("maxConnections")] = MaxConnections;
    QJsonObject users;
    for (const auto& [name, u] : Users) {
        QJsonObject j;
        j[QLatin1String("salt")] = QString::fromLatin1(u.Salt.toBase64());
        j[QLatin1String("iterations")] = u.Iterations;
        j[QLatin1String("hash")] = QString::fromLatin1(u.Hash.toBase64());
        users[name] = j;
    }
    o[QLatin1String("users")] = users;
    const QByteArray bytes = QJsonDocument(o).toJson();

    QDir().mkpath(QFileInfo(aPath).absolutePath());
    const QByteArray target = QFile::encodeName(aPath);
    const QByteArray temp = target + ".tmp";
    ::unlink(temp.constData());
    int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    auto failed = [&](const char* what) {
        int error = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.constData());
        throw EFxnSvrConfigError(
            QStringLiteral("The configuration \"%1\" cannot be %2: %3")
                .arg(aPath, QLatin1String(what), QString::fromLocal8Bit(std::strerror(error))));
    };
    if (fd < 0) failed("written");
    ::fchmod(fd, 0600);
    qsizetype done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failed("written");
        done += n;
    }
    if (::fsync(fd) != 0) failed("written");
    ::close(fd);
    fd = -1;
    if (::rename(temp.constData(), target.constData()) != 0) failed("replaced");
}

void TFxnSvrProgramConfig::SetUser(const QString& aName, const QString& aPassword,
                                   int aIterations) {
    if (aName.trimmed().isEmpty())
        throw EFxnSvrConfigError(QStringLiteral("The user name is empty"));
    if (aPassword.isEmpty()) throw EFxnSvrConfigError(QStringLiteral("The password is empty"));
    if (aIterations < kMinIterations || aIterations > kMaxIterations)
        throw EFxnSvrConfigError(QStringLiteral("The iteration count must be from %1 to %2")
                                     .arg(kMinIterations)
                                     .arg(kMaxIterations));
    TFxnSvrUser u;
    u.Salt.resize(kSaltBytes);
    QRandomGenerator::system()->generate(u.Salt.begin(), u.Salt.end());
    u.Iterations = aIterations;
    u.Hash = HashPassword(aPassword, u.Salt, aIterations);
    Users[aName] = u;
}

bool TFxnSvrProgramConfig::CheckCredentials(const QString& aName, const QString& aPassword) const {
    static const TFxnSvrUser kNobody{QByteArray(kSaltBytes, '\0'), kDefaultIterations,
                                     QByteArray(kHashBytes, '\0')};
    auto it = Users.find(aName);
    const bool known = it != Users.end();
    const TFxnSvrUser& u = known ? it->second : kNobody;
    const bool match = sameBytes(HashPassword(aPassword, u.Salt, u.Iterations), u.Hash);
    return known && match && !aName.isEmpty() && !aPassword.isEmpty();
}

}  // namespace fxn::svr
