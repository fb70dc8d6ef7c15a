// The project list service "Fxn.RO.Service.Projects": one object for the server's life, needs a
// session. Lists the projects the server offers (over TCP the ".fxn" files of the projects
// folder, by names relative to it; in-process none) and reads the table of contents of a project
// file without opening it in the session (over TCP only inside the projects folder).
#pragma once

#include "platform/container/Container.h"
#include "platform/remoting/Dispatcher.h"

namespace fxn {
class IFxnServiceDatabase;
}

namespace fxn::svr {

class IFxnSvrOptionsGlobal;

// The table of contents is read without opening the project in the session: a file that this
// server holds open is read through its pooled connection; any other file is opened without
// being created and closed at once. A missing file or one that is not an SQLite database is
// refused.
class TFxnSvrRemotingProjects : public remoting::RemoteService {
public:
    explicit TFxnSvrRemotingProjects(container::Container& c);

    QString GetTableOfContentsAsIndentedString(const QString& aProjectPath);
    // `aProjectsFolder` empty: the in-process list (empty).
    remoting::Value ListProjects(const QString& aProjectsFolder = {});

private:
    IFxnServiceDatabase& FSvcDatabase;
    IFxnSvrOptionsGlobal& FOptions;
};

}  // namespace fxn::svr
