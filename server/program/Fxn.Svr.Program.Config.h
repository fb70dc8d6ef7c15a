// The server program's configuration file: where it listens, the projects folder, the limits of
// the TCP channel and the users, each with a salted password hash (PBKDF2-HMAC-SHA256, a random
// salt of 16 bytes and the iteration count it was made with). The file holds no password, is
// written atomically and has mode 0600.
#pragma once

#include <cstdint>
#include <map>
#include <QByteArray>
#include <QString>
#include "platform/container/Exception.h"

namespace fxn::svr {

FXN_DECLARE_EXCEPTION(EServerConfigError, fxn::Exception);

struct ServerUser {
    QByteArray salt;
    int iterations = 0;
    QByteArray hash;
};

class ServerProgramConfig {
public:
    static constexpr int kDefaultIterations = 100000;
    static constexpr int kMinIterations = 1000;
    static constexpr int kMaxIterations = 10000000;

    // $XDG_CONFIG_HOME/Folionix/fxn7svr.json (~/.config when unset).
    static QString DefaultPath();

    QString listenAddress = QStringLiteral("127.0.0.1");
    int port = 8095;
    QString projectsFolder;  // empty: the server options' projects path
    std::uint32_t maxMessageBytes = 128u * 1024 * 1024;
    int idleTimeoutSeconds = 900;
    int frameTimeoutSeconds = 30;
    int maxConnections = 64;
    // Connections that have not logged in: closed without a request within the handshake time
    // or without a login within the login time, capped per peer address and in all (a guest
    // whose last request came within the grace time is in a login and not counted; a new one past
    // a cap waits in a queue of maxWaitingConnections), frames of a small size only.
    int handshakeTimeoutSeconds = 10;
    int loginTimeoutSeconds = 300;
    int guestGraceSeconds = 2;
    int maxGuestConnections = 256;
    int maxGuestConnectionsPerPeer = 64;
    int maxWaitingConnections = 64;
    std::uint32_t maxGuestMessageBytes = 1024 * 1024;
    // The memory held for unfinished frames over all connections.
    std::uint32_t maxUnfinishedBytes = 160u * 1024 * 1024;
    std::map<QString, ServerUser> users;

    // Reads the file; a missing file gives the defaults. Raises EServerConfigError for a file
    // that cannot be read or holds wrong values. A file readable by others is made 0600.
    void Load(const QString& path);
    // Writes the file (mode 0600) through a temporary file renamed over it.
    void Save(const QString& path) const;

    // Adds the user or replaces its password. Raises for an empty name or password.
    void SetUser(const QString& name, const QString& password, int iterations = kDefaultIterations);
    // Whether the user exists and the password matches; the hashes are compared in constant
    // time, and an unknown user costs the same work as a known one.
    bool CheckCredentials(const QString& name, const QString& password) const;

    static QByteArray HashPassword(const QString& password, const QByteArray& salt, int iterations);
};

}  // namespace fxn::svr
