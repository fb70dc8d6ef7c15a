// The project list service.
#include "server/Fxn.Svr.Remoting.Projects.h"

#include "server/Fxn.Svr.Errors.h"

namespace fxn::svr {

using remoting::CallContext;
using remoting::Value;

TFxnSvrRemotingProjects::TFxnSvrRemotingProjects(container::Container&) {
    Handle(QStringLiteral("ListProjects"),
           [this](CallContext& call) { call.SetResult(ListProjects()); });
}

Value TFxnSvrRemotingProjects::ListProjects() {
    try {
        return Value::Array(QStringLiteral("AFxnProjectInfo"));
    } catch (const std::exception& e) {
        LogException(QStringLiteral("TFxnSvrRemotingProjects.ListProjects"), e);
        throw;
    }
}

}  // namespace fxn::svr
