// The rules of the local web server windows without their widgets: the address and root served
// for a path and a port, the recent paths, starting and stopping the server.
#pragma once

#include <memory>
#include <QString>

namespace fxn {

class IFxnCliOptionsSettings;
class IFxnCliServiceHttpServer;

// What a launch serves: the folder, the port and the address to open.
struct TFxnHttpServerTarget {
    QString Root;
    int Port = 0;
    QString Address;
    bool operator==(const TFxnHttpServerTarget&) const = default;
};

// The port text read as a number (aDefaultPort when it is none); the root is the path's folder
// (the path itself when it ends with a delimiter); the address "http://localhost:<port>/" and
// the file name, percent-encoded as one path segment.
TFxnHttpServerTarget FxnHttpServerTarget(const QString& aPath, const QString& aPortText,
                                         int aDefaultPort);

class TFxnHttpServerLogic {
public:
    // aServer may be null (the service could not be made): every launch then fails.
    TFxnHttpServerLogic(IFxnCliOptionsSettings& aSettings,
                        std::shared_ptr<IFxnCliServiceHttpServer> aServer);
    ~TFxnHttpServerLogic();

    // The most recently served path (empty when none) and the default port.
    QString RecentPath();
    int DefaultPort();
    // Serves the path on the port (noted among the recent paths); raises when the server cannot
    // start, which is then stopped.
    TFxnHttpServerTarget Launch(const QString& aPath, const QString& aPortText);
    void Stop();
    bool IsActive() const;
    // The message shown when a launch failed.
    static QString LaunchErrorText(const QString& aDetails);

private:
    IFxnCliOptionsSettings& FSettings;
    std::shared_ptr<IFxnCliServiceHttpServer> FServer;
};

}  // namespace fxn
