// The tree-list half of the program's control conventions: the common set-up every tree list
// gets (no odd and even row styles, the find bar shown on demand and remembered open per control)
// and saving and putting back a tree list's selection. Each operation takes the control as a
// plain object and checks its class first.
//
// Choices made here:
// - The find bar's 500 ms delay, its close and clear buttons and its search syntax are the tree
//   list's own (platform/ui); the set-up switches on what the tree list leaves to its owner.
// - A failure while storing the find bar's visibility is logged and not passed on: it happens in
//   an event handler, which no exception leaves.
// - Selections are lists of node ids (the tree list keeps nodes by id).
#pragma once

#include <QStringList>
#include <functional>

class QObject;

namespace fxn {

class IFxnCliOptionsGlobal;
class IFxnCliOptionsSettings;
class IFxnServiceDebugLogging;

// The find bar memory shared by tree lists and grids. Whether the control's find bar opens at
// set-up: the settings remember it open for its object name and the reset option is off.
bool FxnFindBarRemembered(const QObject* aControl, IFxnCliOptionsGlobal& aOptionsGlobal,
                          IFxnCliOptionsSettings& aOptionsSettings);
// The handler that stores each later opening and closing under the control's object name; a
// control without a name is logged as "Object passed as parameter is not a TComponent", a failure
// to store is logged under aLogContext (its %s the visibility) and not passed on.
std::function<void(bool visible)> FxnFindBarStore(QObject* aControl,
                                                  IFxnCliOptionsSettings& aOptionsSettings,
                                                  IFxnServiceDebugLogging* aLog,
                                                  const QString& aLogContext);

class TFxnTreeListConventions {
public:
    // The services are not owned and must outlive the tree lists set up; aLog may be null.
    TFxnTreeListConventions(IFxnCliOptionsGlobal& aOptionsGlobal,
                            IFxnCliOptionsSettings& aOptionsSettings,
                            IFxnServiceDebugLogging* aLog);

    // Logs "Object passed as parameter is not a TcxCustomTreeList" for another object. Opens the
    // find bar when the settings remember it open for the control's object name (not with the
    // reset option) and stores every later opening and closing there. Errors are logged under
    // "TFxnCliServiceDevExpress.SetupCommonProperties_TreeList(OBJECT)" and raised again.
    void SetupCommonProperties_TreeList(QObject* aTreeList);
    // The selected nodes' ids in selection order; empty for another object.
    QStringList TreeList_SaveSelection(QObject* aTreeList) const;
    // Selects exactly the listed nodes that still exist; nothing for another object.
    void TreeList_RestoreSelection(QObject* aTreeList, const QStringList& aSelection) const;

private:
    IFxnCliOptionsGlobal& FOptionsGlobal;
    IFxnCliOptionsSettings& FOptionsSettings;
    IFxnServiceDebugLogging* FLog;
};

}  // namespace fxn
