// The program's conventions for its kit controls in one place: docking panels shown and hidden
// safely, colours of the active look, the quick access toolbar's item links in the settings
// store, and a tree's selection saved and restored. Every operation checks the class of the
// object it is given; a wrong class is logged (or ignored where noted) and never an error.
#pragma once

#include <QColor>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>

#include "core/Fxn.Cli.Services.h"
#include "core/Fxn.Cli.Types.h"
#include "core/Fxn.Cli.Services.Utils.h"

class QObject;

namespace fxn {

namespace container {
class Container;
}
class IFxnCliOptionsGlobal;
class IFxnCliOptionsSettings;
class IFxnServiceDebugLogging;

using TFxnTreeListNodeList = QList<QPersistentModelIndex>;

class IFxnCliServiceDevExpress : public virtual IFxnCliService {
public:
    // The recent fonts of a font box (ui::FontComboBox), most recent first; empty for another
    // object. A failure while reading ends the list there and is logged.
    virtual QStringList BarEditItem_GetMRUFontNames(QObject* aFontBox) = 0;
    // Replaces a font box's recent fonts by the list (its first name on top) without the box's
    // recent-font signals; a failure is logged and not passed on.
    virtual void BarEditItem_SetMRUFontNames(QObject* aFontBox, const QStringList& aNames) = 0;
    // A docked or floating visible panel is hidden; anything else is left alone.
    virtual void DockPanelHide(QObject* aDockPanel) = 0;
    // A hidden or undocked panel of the site (a main window with a dock manager) is docked with
    // the type at the position (when undocked) and shown.
    virtual void DockPanelShow(QObject* aDockPanel, QObject* aDockSite, TFxnDockingType aDockType,
                               int aDockPosition) = 0;
    // The colour of an element of the look, else the default.
    virtual TColor GetSkinColorFor(const QString& aGroupName, const QString& anElementName,
                                   TColor aDefaultValue) = 0;
    // The quick access toolbar's links under aRootKey\<toolbar name>\ItemLinkNNN ("ItemName",
    // "Visible"). Loading with no stored link leaves the toolbar as designed; a save replaces
    // the toolbar's subkey whole, so a removed link stays removed.
    virtual void LoadFromRegistry_BarItems(QObject* aBar, const QString& aRootKey) = 0;
    virtual void SaveToRegistry_BarItems(QObject* aBar, const QString& aRootKey) = 0;
    // The common set-up of a grid (ui::GridView): no odd and even row styles, the find bar opened
    // when the settings remember it open for the grid's object name (not with the reset option)
    // and every later opening and closing stored there. Another object is logged as "Object
    // passed as parameter is not a TcxGridTableView"; errors are logged and raised again.
    virtual void SetupCommonProperties_GridView(QObject* aGridView) = 0;
    // The common set-up of a vertical grid (ui::PropertyGrid): the class is checked ("Object
    // passed as parameter is not a TcxCustomVerticalGrid") and nothing else is applied yet.
    virtual void SetupCommonProperties_VerticalGrid(QObject* aVerticalGrid) = 0;
    // Selects exactly the listed nodes of a tree view; nothing for another object.
    virtual void TreeList_RestoreSelection(QObject* aTreeList,
                                           const TFxnTreeListNodeList& aNodeList) = 0;
    // The selected nodes (first column) in selection order; empty for another object.
    virtual TFxnTreeListNodeList TreeList_SaveSelection(QObject* aTreeList) = 0;
};

class TFxnCliServiceDevExpress : public TFxnCliService, public IFxnCliServiceDevExpress {
public:
    FXN_CLASS_NAME(TFxnCliServiceDevExpress)
    void inject(container::Container& c);

    QStringList BarEditItem_GetMRUFontNames(QObject* aFontBox) override;
    void BarEditItem_SetMRUFontNames(QObject* aFontBox, const QStringList& aNames) override;
    void DockPanelHide(QObject* aDockPanel) override;
    void DockPanelShow(QObject* aDockPanel, QObject* aDockSite, TFxnDockingType aDockType,
                       int aDockPosition) override;
    TColor GetSkinColorFor(const QString& aGroupName, const QString& anElementName,
                           TColor aDefaultValue) override;
    void LoadFromRegistry_BarItems(QObject* aBar, const QString& aRootKey) override;
    void SaveToRegistry_BarItems(QObject* aBar, const QString& aRootKey) override;
    void SetupCommonProperties_GridView(QObject* aGridView) override;
    void SetupCommonProperties_VerticalGrid(QObject* aVerticalGrid) override;
    void TreeList_RestoreSelection(QObject* aTreeList,
                                   const TFxnTreeListNodeList& aNodeList) override;
    TFxnTreeListNodeList TreeList_SaveSelection(QObject* aTreeList) override;

    // The section name of a link: "<toolbar>\ItemLink000".
    static QString ItemLinkSection(const QString& aBarName, int anIndex);

private:
    IFxnCliOptionsGlobal* FOptionsGlobal = nullptr;
    IFxnCliOptionsSettings* FOptionsSettings = nullptr;
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
};

namespace services_devexpress {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
