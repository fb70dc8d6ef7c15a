// The tree-list conventions: common set-up and selections.
#include "core/Fxn.Cli.Services.DevExpress.TreeList.h"

#include <exception>

#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "platform/ui/TreeList.h"

namespace fxn {

TFxnTreeListConventions::TFxnTreeListConventions(IFxnCliOptionsGlobal& aOptionsGlobal,
                                                 IFxnCliOptionsSettings& aOptionsSettings,
                                                 IFxnServiceDebugLogging* aLog)
    : FOptionsGlobal(aOptionsGlobal), FOptionsSettings(aOptionsSettings), FLog(aLog) {}

void TFxnTreeListConventions::SetupCommonProperties_TreeList(QObject* aTreeList) {
    auto* tree = qobject_cast<ui::TreeList*>(aTreeList);
    if (!tree) {
        if (FLog)
            FLog->LogError(QStringLiteral("Object passed as parameter is not a TcxCustomTreeList"));
        return;
    }
    try {
        tree->View()->setAlternatingRowColors(false);
        const QString name = tree->objectName();
        if (!FOptionsGlobal.GetResetSettings() && !name.isEmpty() &&
            FOptionsSettings.IsFindPanelVisible(name))
            tree->ShowFindBar(true);
        IFxnCliOptionsSettings* settings = &FOptionsSettings;
        IFxnServiceDebugLogging* log = FLog;
        tree->SetFindBarHandler([tree, settings, log](bool visible) {
            const QString control = tree->objectName();
            if (control.isEmpty()) {
                if (log)
                    log->LogError(QStringLiteral("Object passed as parameter is not a TComponent"));
                return;
            }
            try {
                settings->SetFindPanelVisible(control, visible);
            } catch (const std::exception& e) {
                if (log)
                    log->LogException(e,
                                      QStringLiteral("TFxnCliServiceDevExpress.DoOnTreeList_"
                                                     "FindPanelVisibilityChanged(OBJECT, %s)"),
                                      {visible ? QStringLiteral("True") : QStringLiteral("False")});
            }
        });
    } catch (const std::exception& e) {
        if (FLog)
            FLog->LogException(
                e,
                QStringLiteral("TFxnCliServiceDevExpress.SetupCommonProperties_TreeList(OBJECT)"));
        throw;
    }
}

QStringList TFxnTreeListConventions::TreeList_SaveSelection(QObject* aTreeList) const {
    auto* tree = qobject_cast<ui::TreeList*>(aTreeList);
    return tree ? tree->SelectedIds() : QStringList();
}

void TFxnTreeListConventions::TreeList_RestoreSelection(QObject* aTreeList,
                                                        const QStringList& aSelection) const {
    if (auto* tree = qobject_cast<ui::TreeList*>(aTreeList)) tree->RestoreSelection(aSelection);
}

}  // namespace fxn
