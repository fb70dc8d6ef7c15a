// The server's global options.
#include "server/Fxn.Svr.Options.Global.h"

#include <QDir>

#include "platform/container/Container.h"

namespace fxn::svr {

// Works out the default projects folder from the environment and registers the options that hold
// it.
QString SvrDocumentsFolder() {
    QString folder = qEnvironmentVariable("XDG_DOCUMENTS_DIR");
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/Documents");
    // The constructor appends to this text without a separator: /home/u/docs gives
    // /home/u/docs/Folionix/Projects/.
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

TFxnSvrOptionsGlobal::TFxnSvrOptionsGlobal()
    : FProjectsPath(SvrDocumentsFolder() + QStringLiteral("Folionix/Projects/")) {}

namespace svr_options_global {
void RegisterTypes(fxn::container::Container& aContainer) {
    aContainer.registerSingleton<IFxnSvrOptionsGlobal, TFxnSvrOptionsGlobal>(
        "TFxnSvrOptionsGlobal");
}
}  // namespace svr_options_global

}  // namespace fxn::svr
