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

FXN_DECLARE_EXCEPTION(EFxnSvrConfigError, fxn::Exception);

struct TFxnSvrUser {
    QByteArray Salt;
    int Iterations = 0;
    QByteArray Hash;
};

class TFxnSvrProgramConfig {
public:
    static constexpr int kDefaultIterations = 100000;
    static constexpr int kMinIterations = 1000;
    static constexpr int kMaxIterations = 10000000;

    // $XDG_CONFIG_HOME/Folionix/fxn7svr.json (~/.config when unset).
    static QString DefaultPath();

    QString ListenAddress = QStringLiteral("127.0.0.1");
    int Port = 8095;
    QString ProjectsFolder;  // empty: the server options' projects path
    std::uint32_t MaxMessageBytes = 128u * 1024 * 1024;
    int IdleTimeoutSeconds = 900;
    int FrameTimeoutSeconds = 30;
    int MaxConnections = 64;
    std::map<QString, TFxnSvrUser> Users;

    // Reads the file; a missing file gives the defaults. Raises EFxnSvrConfigError for a file
    // that cannot be read or holds wrong values. A file readable by others is made 0600.
    void Load(const QString& aPath);
    // Writes the file (mode 0600) through a temporary file renamed over it.
    void Save(const QString& aPath) const;

    // Adds the user or replaces its password. Raises for an empty name or password.
    void SetUser(const QString& aName, const QString& aPassword,
                 int aIterations = kDefaultIterations);
    // Whether the user exists and the password matches; the hashes are compared in constant
    // time, and an unknown user costs the same work as a known one.
    bool CheckCredentials(const QString& aName, const QString& aPassword) const;

    static QByteArray HashPassword(const QString& aPassword, const QByteArray& aSalt,
                                   int aIterations);
};

}  // namespace fxn::svr
