// The UI control conventions service over the widget kit.
#include "core/Fxn.Cli.Services.DevExpress.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QPalette>
#include <QToolBar>
#include <algorithm>
#include <utility>

#include "core/Fxn.Cli.Forms.h"
#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "platform/container/Container.h"
#include "platform/settings/RegistryStore.h"
#include "core/Fxn.Cli.Services.DevExpress.TreeList.h"
#include "platform/ui/Docking.h"
#include "platform/ui/FontComboBox.h"
#include "platform/ui/GridView.h"
#include "platform/ui/PropertyGrid.h"
#include "platform/ui/Ribbon.h"

namespace fxn {
namespace {

const char* const kNotABar = "Object passed as parameter is not a TcxBar";

// Finds the manager through the dock's parent, which stays the main window while the dock floats.
// Only direct children are searched, so the manager of a main window nested deeper is not taken by
// mistake. Null when the parent is not a main window or has no manager.
ui::DockManager* dockManagerOf(QDockWidget* dock) {
    auto* window = qobject_cast<QMainWindow*>(dock->parentWidget());
    return window ? window->findChild<ui::DockManager*>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

Qt::DockWidgetArea areaOf(TFxnDockingType aType) {
    switch (aType) {
        case TFxnDockingType::hdtLeft:
            return Qt::LeftDockWidgetArea;
        case TFxnDockingType::hdtTop:
            return Qt::TopDockWidgetArea;
        case TFxnDockingType::hdtRight:
            return Qt::RightDockWidgetArea;
        case TFxnDockingType::hdtBottom:
            return Qt::BottomDockWidgetArea;
        // Any other docking type names no side. DockPanelShow then leaves the dock where it is
        // instead of adding it to an area.
        default:
            return Qt::NoDockWidgetArea;
    }
}

// The ribbon whose quick access toolbar the object is.
ui::Ribbon* ribbonOf(QObject* aBar) {
    auto* bar = qobject_cast<QToolBar*>(aBar);
    if (!bar) return nullptr;
    // The nearest ribbon above the toolbar decides: the walk stops there and answers null when the
    // toolbar is not its quick access one, so other toolbars inside a ribbon are refused.
    for (QObject* p = bar->parent(); p; p = p->parent())
        if (auto* ribbon = qobject_cast<ui::Ribbon*>(p))
            return ribbon->quickAccessToolbar() == bar ? ribbon : nullptr;
    return nullptr;
}

}  // namespace

// Must run before the other methods: saving, loading and the grid set-up use these pointers
// without a null check. The services are not owned.
void TFxnCliServiceDevExpress::inject(container::Container& c) {
    FOptionsGlobal = &c.resolve<IFxnCliOptionsGlobal>();
    FOptionsSettings = &c.resolve<IFxnCliOptionsSettings>();
    FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
}

// The section of one link with its index padded to three digits: bar "Quick" and index 7 give
// "Quick\ItemLink007". SaveToRegistry_BarItems builds the same "ItemLink007" part itself, so the
// two formats must change together.
QString TFxnCliServiceDevExpress::ItemLinkSection(const QString& aBarName, int anIndex) {
    return QStringLiteral("%1\\ItemLink%2").arg(aBarName).arg(anIndex, 3, 10, QLatin1Char('0'));
}

void TFxnCliServiceDevExpress::DockPanelHide(QObject* aDockPanel) {
    try {
        auto* dock = qobject_cast<QDockWidget*>(aDockPanel);
        if (!dock) return;
        ui::DockManager* manager = dockManagerOf(dock);
        // The manager knows panels by object name. A panel that is already hidden is left alone.
        if (!manager || !manager->isPanelVisible(dock->objectName())) return;
        manager->hidePanel(dock->objectName());
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e, QStringLiteral("TFxnCliServiceDevExpress.DockPanelHide(OBJECT)"));
    }
}

void TFxnCliServiceDevExpress::DockPanelShow(QObject* aDockPanel, QObject* aDockSite,
                                             TFxnDockingType aDockType, int aDockPosition) {
    try {
        auto* dock = qobject_cast<QDockWidget*>(aDockPanel);
        auto* site = qobject_cast<QMainWindow*>(aDockSite);
        if (!dock || !site) return;
        ui::DockManager* manager = dockManagerOf(dock);
        if (!manager) return;
        const QString name = dock->objectName();
        // Undocked means neither floating nor placed in any area of the site. A floating dock also
        // reports no area, hence the separate test.
        const bool undocked =
            !dock->isFloating() && site->dockWidgetArea(dock) == Qt::NoDockWidgetArea;
        // Being visible to the manager is enough only for a dock that has a place; an undocked one
        // goes on to be added to an area first.
        if (!undocked && manager->isPanelVisible(name)) return;
        const Qt::DockWidgetArea area = areaOf(aDockType);
        // aDockType matters only for an undocked panel: one that is floating or already docked
        // comes back where it was, even if another side is asked for.
        if (undocked && area != Qt::NoDockWidgetArea) site->addDockWidget(area, dock);
        if (manager->isAutoHide(name)) {
            manager->beginUpdate();
            manager->showPanel(name);
            manager->endUpdate();
        } else {
            manager->showPanel(name);
        }
    } catch (const std::exception& e) {
        // Showing and hiding a panel log a failure and return normally, whereas saving and loading
        // the toolbar raise it again.
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e,
                QStringLiteral("TFxnCliServiceDevExpress.DockPanelShow(OBJECT, OBJECT, OBJECT, %1)")
                    .arg(aDockPosition));
    }
}

// Both names are compared without regard to case: "palette" and "base" give the palette's Base
// colour. Another group or an unknown element gives aDefaultValue. The palette is read at each
// call, so a colour follows later changes of the look; callers that keep the result do not.
TColor TFxnCliServiceDevExpress::GetSkinColorFor(const QString& aGroupName,
                                                 const QString& anElementName,
                                                 TColor aDefaultValue) {
    // The look is the application palette: its roles stand for the elements of one group.
    static const struct {
        // The name callers pass, which need not match the role's own: "HighlightText" stands for
        // HighlightedText.
        const char* element;
        QPalette::ColorRole role;
    } kElements[] = {
        {"Window", QPalette::Window},       {"WindowText", QPalette::WindowText},
        {"Base", QPalette::Base},           {"Text", QPalette::Text},
        {"Highlight", QPalette::Highlight}, {"HighlightText", QPalette::HighlightedText},
        {"Button", QPalette::Button},       {"ButtonText", QPalette::ButtonText}};
    if (aGroupName.compare(QLatin1String("Palette"), Qt::CaseInsensitive) != 0)
        return aDefaultValue;
    for (const auto& e : kElements)
        if (anElementName.compare(QLatin1String(e.element), Qt::CaseInsensitive) == 0)
            return QColorToFxnColor(QApplication::palette().color(e.role));
    return aDefaultValue;
}

void TFxnCliServiceDevExpress::SaveToRegistry_BarItems(QObject* aBar, const QString& aRootKey) {
    // Null for anything but a ribbon's quick access toolbar, a null aBar included; that is logged
    // and nothing is written.
    ui::Ribbon* ribbon = ribbonOf(aBar);
    if (!ribbon) {
        FSvcDebugLogging->LogError(QLatin1String(kNotABar));
        return;
    }
    try {
        const QString barName = aBar->objectName();
        // The whole list is built in memory first, so the edit of the store below is a single
        // replacement.
        settings::RegistryKey links;
        const QStringList items = ribbon->quickAccessItems();
        for (int i = 0; i < items.size(); ++i) {
            // The padding keeps text order equal to toolbar order for indexes up to 999:
            // "ItemLink002" sorts before "ItemLink010", while a plain "ItemLink10" would come
            // before "ItemLink2". Loading relies on this when it sorts the sections.
            settings::RegistryKey& link =
                links.createSubKey(QStringLiteral("ItemLink%1").arg(i, 3, 10, QLatin1Char('0')));
            link.writeString(QStringLiteral("ItemName"), items[i]);
            // Written as 1 for every item, since the list holds just the items on the toolbar;
            // loading skips links where it is 0.
            link.writeInteger(QStringLiteral("Visible"), 1);
        }
        QString error;
        const bool saved = settings::RegistryStore::currentUser().edit(
            [&](settings::RegistryKey& root) {
                // The toolbar's subkey is replaced whole: links of a longer, earlier list go.
                root.replaceKey(aRootKey + QLatin1Char('\\') + barName, links);
            },
            &error);
        // The store reports failure by its result and a text; it is turned into an exception so
        // that the caller cannot take a failed save for a good one.
        if (!saved) throw Exception(error);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TFxnCliServiceDevExpress.SaveToRegistry_BarItems(OBJECT, \"%1\")")
                   .arg(aRootKey));
        throw;
    }
}

namespace {

// Commands whose name changed: the toolbar stores its items by name, so a link saved under the
// old name is read as the new one (and saved under it next time).
QString FxnRenamedCommand(const QString& aName) {
    // Pairs of old name and current name. The result is not looked up again, so a command renamed
    // twice needs each old name paired directly with the newest one. The comparison is
    // case-sensitive.
    static const std::pair<const char*, const char*> kRenamed[] = {
        {"acntStatusManage", "actnStatusManage"},
    };
    for (const auto& [old, current] : kRenamed)
        if (aName == QLatin1String(old)) return QLatin1String(current);
    return aName;
}

}  // namespace

void TFxnCliServiceDevExpress::LoadFromRegistry_BarItems(QObject* aBar, const QString& aRootKey) {
    ui::Ribbon* ribbon = ribbonOf(aBar);
    if (!ribbon) {
        FSvcDebugLogging->LogError(QLatin1String(kNotABar));
        return;
    }
    try {
        // Kept in a local for the whole method, because key and link below are pointers obtained
        // from it.
        const settings::RegistryKey root = settings::RegistryStore::currentUser().read();
        const settings::RegistryKey* key =
            root.openKey(aRootKey + QLatin1Char('\\') + aBar->objectName());
        // With no saved key, or one without sections, the toolbar keeps the items it has. This is
        // what a first run gets.
        if (!key) return;
        QStringList sections = key->keyNames();
        if (sections.isEmpty()) return;
        // The toolbar order lives only in the section names, so they are sorted here rather than
        // taken in the order the store lists them.
        std::sort(sections.begin(), sections.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        QStringList names;
        for (const QString& section : sections) {
            const settings::RegistryKey* link = key->subKey(section);
            const QString name = link ? link->readString(QStringLiteral("ItemName")) : QString();
            // A link without the value counts as visible. A link that is hidden or has no item
            // name is left out and the others close up.
            const bool visible = !link || link->readInteger(QStringLiteral("Visible"), 1) != 0;
            if (!name.isEmpty() && visible) names.append(FxnRenamedCommand(name));
        }
        // Replaces all items at once. When sections exist but none of them yields a name, the
        // toolbar becomes empty.
        ribbon->setQuickAccessItems(names);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TFxnCliServiceDevExpress.LoadFromRegistry_BarItems(OBJECT, \"%1\")")
                   .arg(aRootKey));
        throw;
    }
}

QStringList TFxnCliServiceDevExpress::BarEditItem_GetMRUFontNames(QObject* aFontBox) {
    // Declared outside the try, so after a failure the caller still gets the names collected up to
    // then; another kind of object gives an empty list.
    QStringList names;
    try {
        if (auto* box = qobject_cast<ui::FontComboBox*>(aFontBox))
            for (const QString& name : box->RecentFonts()) names << name;
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TFxnCliServiceDevExpress.BarEditItem_GetMRUFontNames(OBJECTS)"));
    }
    return names;
}

void TFxnCliServiceDevExpress::BarEditItem_SetMRUFontNames(QObject* aFontBox,
                                                           const QStringList& aNames) {
    auto* box = qobject_cast<ui::FontComboBox*>(aFontBox);
    if (!box) return;
    try {
        // Refilling tells nobody: the box's signals stay blocked until the end, also on error.
        const QSignalBlocker quiet(box);
        // The limit is read before it is set to 0, since it has to be put back before the names
        // are added.
        const int most = box->MaxRecentCount();
        box->SetMaxRecentCount(0);
        box->SetMaxRecentCount(most);
        // Names are added from last to first, so that the first one is added last and ends as the
        // most recent: for A, B, C the calls are C, B, A.
        for (auto it = aNames.crbegin(); it != aNames.crend(); ++it) box->AddRecentFont(*it);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e,
            QStringLiteral("TFxnCliServiceDevExpress.BarEditItem_SetMRUFontNames(OBJECT, LIST)"));
    }
}

void TFxnCliServiceDevExpress::SetupCommonProperties_GridView(QObject* aGridView) {
    auto* grid = qobject_cast<ui::GridView*>(aGridView);
    if (!grid) {
        FSvcDebugLogging->LogError(
            QStringLiteral("Object passed as parameter is not a TcxGridTableView"));
        return;
    }
    try {
        grid->View()->setAlternatingRowColors(false);
        // As for tree lists, the remembered bar opens before the handler is attached, so restoring
        // it is not stored as a new change. The bar's state is kept under the grid's object name
        // by the same two helpers.
        if (FxnFindBarRemembered(grid, *FOptionsGlobal, *FOptionsSettings)) grid->ShowFindBar(true);
        grid->SetFindBarHandler(FxnFindBarStore(
            grid, *FOptionsSettings, FSvcDebugLogging,
            QStringLiteral(
                "TFxnCliServiceDevExpress.DoOnGridView_FindPanelVisibilityChanged(GRIDTABLEVIEW, "
                "%s)")));
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TFxnCliServiceDevExpress.SetupCommonProperties_GridView(OBJECT)"));
        // The caller learns of a failed set-up; failures while storing a later opening or closing
        // stay inside the handler.
        throw;
    }
}

void TFxnCliServiceDevExpress::SetupCommonProperties_VerticalGrid(QObject* aVerticalGrid) {
    // A property grid needs no common settings, so only its class is checked. A null pointer is
    // logged like a wrong class.
    if (!qobject_cast<ui::PropertyGrid*>(aVerticalGrid))
        FSvcDebugLogging->LogError(
            QStringLiteral("Object passed as parameter is not a TcxCustomVerticalGrid"));
}

// Takes any item view and works on model indexes, unlike TFxnTreeListConventions, which restores
// by node id.
void TFxnCliServiceDevExpress::TreeList_RestoreSelection(QObject* aTreeList,
                                                         const TFxnTreeListNodeList& aNodeList) {
    auto* view = qobject_cast<QAbstractItemView*>(aTreeList);
    // A view has no selection model until a model is set, so there is nothing to restore into.
    if (!view || !view->selectionModel()) return;
    QItemSelectionModel* selection = view->selectionModel();
    // Cleared first because each select call below only adds its row; without this the present
    // selection would be mixed with the saved one.
    selection->clearSelection();
    for (const QPersistentModelIndex& node : aNodeList)
        if (node.isValid() && node.model() == view->model())
            selection->select(QModelIndex(node),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Gives one column 0 index per row of each range, so a range over rows 2 to 4 gives three nodes
// whatever columns it covers. Persistent indexes follow their rows through insertions and moves
// and turn invalid when a row is removed, which is what TreeList_RestoreSelection tests. They
// belong to the model, so a saved list does not survive a model reset.
TFxnTreeListNodeList TFxnCliServiceDevExpress::TreeList_SaveSelection(QObject* aTreeList) {
    TFxnTreeListNodeList nodes;
    auto* view = qobject_cast<QAbstractItemView*>(aTreeList);
    if (!view || !view->selectionModel()) return nodes;
    // The selection's ranges keep the order in which they were selected.
    for (const QItemSelectionRange& range : view->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            nodes.append(QPersistentModelIndex(range.model()->index(row, 0, range.parent())));
    return nodes;
}

namespace services_devexpress {
void RegisterTypes(container::Container& c) {
    // One shared instance serves all users of the interface, so the services it was injected with
    // are shared as well.
    c.registerSingleton<IFxnCliServiceDevExpress, TFxnCliServiceDevExpress>(
        "TFxnCliServiceDevExpress");
}
}  // namespace services_devexpress

}  // namespace fxn
