/*
 * Turns the path and port text of a launch into a folder, a port and a browser address, and drives
 * a server service with them. Launch works out the target first, notes the path, then configures
 * and starts the server; a failed start and the destructor both end in Stop. The server pointer
 * may be null, which Stop and IsActive accept and Launch answers with an exception.
 */
#include "generators/u_Cli_HttpServerLogic.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.HttpServer.h"

namespace fxn {

TFxnHttpServerTarget FxnHttpServerTarget(const QString& aPath, const QString& aPortText,
                                         int aDefaultPort) {
    TFxnHttpServerTarget t;
    bool ok = false;
    // " 8080 " reads as 8080; an empty text or "80a" leaves ok false and takes aDefaultPort.
    const int port = aPortText.trimmed().toInt(&ok);
    t.Port = ok ? port : aDefaultPort;
    const QString path = QDir::fromNativeSeparators(aPath.trimmed());
    QString name;
    // "/srv/docs/" is its own root and leaves name empty; "/srv/docs/index.html" gives the root
    // "/srv/docs/" and the name "index.html".
    if (path.endsWith(u'/')) {
        t.Root = path;
    } else {
        const QFileInfo info(path);
        t.Root = info.path() + u'/';
        name = info.fileName();
    }
    t.Address = QStringLiteral("http://localhost:%1/").arg(t.Port) +
                QString::fromLatin1(QUrl::toPercentEncoding(name));
    return t;
}

TFxnHttpServerLogic::TFxnHttpServerLogic(IFxnCliOptionsSettings& aSettings,
                                         std::shared_ptr<IFxnCliServiceHttpServer> aServer)
    : FSettings(aSettings), FServer(std::move(aServer)) {}

TFxnHttpServerLogic::~TFxnHttpServerLogic() {
    // No server outlives its window.
    Stop();
}

QString TFxnHttpServerLogic::RecentPath() {
    const TFxnRecentList& recent = FSettings.GetRecentHttpServerPaths();
    return recent.empty() ? QString() : recent.front().path;
}

int TFxnHttpServerLogic::DefaultPort() {
    return FSettings.GetHttpServerPortDefault();
}

TFxnHttpServerTarget TFxnHttpServerLogic::Launch(const QString& aPath, const QString& aPortText) {
    const TFxnHttpServerTarget t = FxnHttpServerTarget(aPath, aPortText, DefaultPort());
    // Noted before the server is touched, so a path whose launch fails is still handed to the
    // recent list.
    FSettings.AddRecentHttpServerPaths(aPath);
    if (!FServer) throw EFxnHttpServer(QStringLiteral("HTTP Server initialization failed"));
    try {
        FServer->SetBasePath(t.Root);
        FServer->SetPort(t.Port);
        FServer->Start();
    } catch (...) {
        // The start may have got halfway; the server is stopped before the same exception goes on
        // to the caller.
        Stop();
        throw;
    }
    return t;
}

void TFxnHttpServerLogic::Stop() {
    if (FServer) FServer->Stop();
}

bool TFxnHttpServerLogic::IsActive() const {
    return FServer && FServer->IsActive();
}

QString TFxnHttpServerLogic::LaunchErrorText(const QString& aDetails) {
    return QStringLiteral(
               "An error occurred while starting the local web-server. Please make sure you "
               "authorize access to Folionix's web-server on your firewall, or try another "
               "port. Error details: \"%1\"")
        .arg(aDetails);
}

}  // namespace fxn
