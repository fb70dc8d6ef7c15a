// Global command-line options and the run mode.
#include "core/Fxn.Cli.Options.Global.h"

#include <QDir>

namespace fxn {

// Stores the project path in a form that no longer depends on the current folder, and registers
// the options as a singleton. Only relative paths are cleaned: in "/srv", "a/../b" becomes
// "/srv/b".
void TFxnCliOptionsGlobal::SetProjectPath(const QString& aValue) {
    if (aValue == FProjectPath) return;
    const QString trimmed = aValue.trimmed();
    if (trimmed.isEmpty()) {
        FProjectPath.clear();
        return;
    }
    if (QDir::isRelativePath(trimmed))
        FProjectPath = QDir::cleanPath(QDir::current().absoluteFilePath(trimmed));
    else
        FProjectPath = trimmed;
}

namespace options_global {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliOptionsGlobal, TFxnCliOptionsGlobal>("TFxnCliOptionsGlobal");
}
}  // namespace options_global

}  // namespace fxn
