// Paths named by clients of the TCP channel: a relative name is taken inside the projects
// folder, and the canonical result (symbolic links resolved; for a file that does not exist yet,
// its folder) must lie inside that folder. Paths of in-process calls pass unchanged.
#pragma once

#include <QString>
#include "platform/remoting/RequestChannel.h"

namespace fxn::svr {

// The path a call may use, or raises fxn::Exception "The path \"%s\" lies outside the projects
// folder". `clientPath` is trimmed first; an empty path stays empty.
QString ConfineClientPath(const remoting::RequestChannel& channel, const QString& projectsFolder,
                          const QString& clientPath);

// The canonical projects folder (created when missing), without a trailing separator.
QString CanonicalProjectsFolder(const QString& projectsFolder);

}  // namespace fxn::svr
