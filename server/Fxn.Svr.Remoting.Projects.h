// The project list service "Fxn.RO.Service.Projects": one object for the server's life, needs a
// session. Lists the projects the server offers (none in the in-process library) and reads the
// table of contents of any project file without opening it in the session.
#pragma once

#include "platform/container/Container.h"
#include "platform/remoting/Dispatcher.h"

namespace fxn::svr {

class TFxnSvrRemotingProjects : public remoting::RemoteService {
public:
    explicit TFxnSvrRemotingProjects(container::Container& c);

    remoting::Value ListProjects();
};

}  // namespace fxn::svr
