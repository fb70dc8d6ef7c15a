// Paths named by clients of the TCP channel.
#include "server/Fxn.Svr.ClientPaths.h"

#include <QDir>
#include <QFileInfo>
#include "platform/container/Exception.h"

namespace fxn::svr {

// Turns a path sent over TCP into a canonical one inside the projects folder, or refuses it. Both
// sides are made canonical before they are compared, so links and ".." are resolved first. The
// folder is created before it is resolved, because a missing folder has no canonical path.
QString CanonicalProjectsFolder(const QString& projectsFolder) {
    if (projectsFolder.trimmed().isEmpty())
        throw fxn::Exception(QStringLiteral("The server has no projects folder"));
    QDir().mkpath(projectsFolder);
    QString root = QFileInfo(projectsFolder).canonicalFilePath();
    if (root.isEmpty())
        throw fxn::Exception(
            QStringLiteral("The projects folder \"%1\" is not available").arg(projectsFolder));
    return root;
}

QString ConfineClientPath(const remoting::RequestChannel& channel, const QString& projectsFolder,
                          const QString& clientPath) {
    const QString path = clientPath.trimmed();
    if (!channel.IsTcp() || path.isEmpty()) return path;
    const QString refused =
        QStringLiteral("The path \"%1\" lies outside the projects folder").arg(path);
    // C file functions end a path at a NUL, so they would see a shorter path than the one checked.
    if (path.contains(QChar(u'\0'))) throw fxn::Exception(refused);
    const QString root = CanonicalProjectsFolder(projectsFolder);
    QFileInfo info(QDir::isRelativePath(path) ? root + QLatin1Char('/') + path : path);
    // Empty when nothing exists at the path.
    QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        // A file to be made: its folder must exist and lie inside; its name may not climb.
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        const QString name = info.fileName();
        if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") ||
            name == QLatin1String(".."))
            throw fxn::Exception(refused);
        canonical = folder + QLatin1Char('/') + name;
        if (QFileInfo(canonical).isSymLink()) throw fxn::Exception(refused);  // a dangling link
    }
    // The slash matters: with the root /p/Projects, the path /p/Projects2/a.fxn is refused.
    if (canonical != root && !canonical.startsWith(root + QLatin1Char('/')))
        throw fxn::Exception(refused);
    return canonical;
}

}  // namespace fxn::svr
