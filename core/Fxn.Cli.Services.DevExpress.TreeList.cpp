// The tree-list conventions: common set-up and selections.
#include "core/Fxn.Cli.Services.DevExpress.TreeList.h"

#include <QPointer>
#include <exception>

#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "platform/ui/TreeList.h"

namespace fxn {

bool FxnFindBarRemembered(const QObject* aControl, IFxnCliOptionsGlobal& aOptionsGlobal,
                          IFxnCliOptionsSettings& aOptionsSettings) {
    // aControl must not be null; the set-up methods pass it only after their class check.
    const QString name = aControl->objectName();
    // The reset option is tested first and wins over whatever is stored. A control without a name
    // has no entry of its own to look up, so its bar stays closed at set-up.
    return !aOptionsGlobal.GetResetSettings() && !name.isEmpty() &&
           aOptionsSettings.IsFindPanelVisible(name);
}

std::function<void(bool visible)> FxnFindBarStore(QObject* aControl,
                                                  IFxnCliOptionsSettings& aOptionsSettings,
                                                  IFxnServiceDebugLogging* aLog,
                                                  const QString& aLogContext) {
    // The guarded pointer turns null when the control is destroyed, so a late call finds an empty
    // name and ends in the log instead of reading a dead object. The settings and the log are
    // plain pointers and must outlive the handler.
    QPointer<QObject> control(aControl);
    IFxnCliOptionsSettings* settings = &aOptionsSettings;
    return [control, settings, aLog, aLogContext](bool visible) {
        // The name is read at each call, not at set-up, so a control renamed in between is stored
        // under its new name.
        const QString name = control ? control->objectName() : QString();
        if (name.isEmpty()) {
            if (aLog)
                aLog->LogError(QStringLiteral("Object passed as parameter is not a TComponent"));
            return;
        }
        try {
            settings->SetFindPanelVisible(name, visible);
        } catch (const std::exception& e) {
            if (aLog)
                aLog->LogException(e, aLogContext,
                                   {visible ? QStringLiteral("True") : QStringLiteral("False")});
        }
    };
}

TFxnTreeListConventions::TFxnTreeListConventions(IFxnCliOptionsGlobal& aOptionsGlobal,
                                                 IFxnCliOptionsSettings& aOptionsSettings,
                                                 IFxnServiceDebugLogging* aLog)
    : FOptionsGlobal(aOptionsGlobal), FOptionsSettings(aOptionsSettings), FLog(aLog) {}

void TFxnTreeListConventions::SetupCommonProperties_TreeList(QObject* aTreeList) {
    // The cast also gives null for a null pointer, so that case is logged and left in the same way
    // as a wrong class.
    auto* tree = qobject_cast<ui::TreeList*>(aTreeList);
    if (!tree) {
        if (FLog)
            FLog->LogError(QStringLiteral("Object passed as parameter is not a TcxCustomTreeList"));
        return;
    }
    try {
        tree->View()->setAlternatingRowColors(false);
        // The remembered bar is opened before the handler is attached, so restoring the state is
        // not itself stored as a change made by the user.
        if (FxnFindBarRemembered(tree, FOptionsGlobal, FOptionsSettings)) tree->ShowFindBar(true);
        tree->SetFindBarHandler(FxnFindBarStore(
            tree, FOptionsSettings, FLog,
            QStringLiteral(
                "TFxnCliServiceDevExpress.DoOnTreeList_FindPanelVisibilityChanged(OBJECT, %s)")));
    } catch (const std::exception& e) {
        if (FLog)
            FLog->LogException(
                e,
                QStringLiteral("TFxnCliServiceDevExpress.SetupCommonProperties_TreeList(OBJECT)"));
        // Unlike a failure inside the find bar handler, a failed set-up reaches the caller after
        // it is logged.
        throw;
    }
}

QStringList TFxnTreeListConventions::TreeList_SaveSelection(QObject* aTreeList) const {
    auto* tree = qobject_cast<ui::TreeList*>(aTreeList);
    // The ids do not depend on the nodes staying alive, so the list can be kept while the tree is
    // refilled and then handed to TreeList_RestoreSelection.
    return tree ? tree->SelectedIds() : QStringList();
}

void TFxnTreeListConventions::TreeList_RestoreSelection(QObject* aTreeList,
                                                        const QStringList& aSelection) const {
    if (auto* tree = qobject_cast<ui::TreeList*>(aTreeList)) tree->RestoreSelection(aSelection);
}

}  // namespace fxn
