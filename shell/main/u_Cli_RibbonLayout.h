// Where every command of the main window stands: the ribbon's tabs (key tips, contexts), groups
// and items, the backstage view's command buttons, the quick access toolbar's designed content,
// the status bar's toolbars, the find results toolbar and the context menus of the three trees.
// One table of rows in the notation of the layout: items separated by ",", a drop-down's items
// in brackets after it, "-" a separator ("-Caption" one with a caption), "[Caption]" a text box,
// "{Caption}" a spin box, "#name" a gallery, "S:" a small button, "C:" a check button, "^name"
// the command of the group's launcher (the corner button that opens the group's dialog).
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QLineEdit;
class QMenu;
class QSpinBox;
class QToolBar;
class QWidget;

namespace fxn {

namespace ui {
class ActionRegistry;
class Gallery;
class Ribbon;
}  // namespace ui

struct TFxnRibbonTabRow {
    const char* Caption;
    const char* KeyTip;
    int Context;  // -1: always shown; 0 "Picture Tools", 1 "Table Tools"
};

struct TFxnRibbonGroupRow {
    const char* Tab;
    const char* Group;
    const char* Items;
};

// The surfaces outside the ribbon's tabs, by name: "quickaccess", "backstage",
// "status.stats", "status.spell", "findresults", "menu.toc", "menu.keywords", "menu.library",
// and the pop-up editor's two toolbars "editorpopup.main" and "editorpopup.secondary".
struct TFxnRibbonSurfaceRow {
    const char* Surface;
    const char* Items;
};

const QList<TFxnRibbonTabRow>& FxnRibbonTabs();
const QList<TFxnRibbonGroupRow>& FxnRibbonGroups();
const QList<TFxnRibbonSurfaceRow>& FxnRibbonSurfaces();
QString FxnRibbonSurface(const QString& aSurface);

// Every action name the layout places (once each), in order.
QStringList FxnRibbonLayoutActionNames();

// The named controls the layout made, for the main window to bind.
struct TFxnRibbonControls {
    QHash<QString, QLineEdit*> TextBoxes;
    QHash<QString, QSpinBox*> SpinBoxes;
    QHash<QString, ui::Gallery*> Galleries;
    // Drop-down menus by the name of their action.
    QHash<QString, QMenu*> Menus;
};

// Whether a widget is one of the layout's text or spin boxes, or inside one.
bool FxnRibbonBoxOf(const TFxnRibbonControls& aControls, const QWidget* aWidget);

// Builds the tabs and groups into the ribbon from the actions of the registry; an action the
// registry lacks is skipped.
void FxnBuildRibbon(ui::Ribbon& aRibbon, ui::ActionRegistry& anActions,
                    TFxnRibbonControls& aControls);
// Fills a menu or a toolbar with the items of a surface.
void FxnBuildMenu(QMenu& aMenu, const QString& anItems, ui::ActionRegistry& anActions,
                  TFxnRibbonControls& aControls);
// A toolbar's drop-down menus join aControls' menus when given.
void FxnBuildToolBar(QToolBar& aBar, const QString& anItems, ui::ActionRegistry& anActions,
                     TFxnRibbonControls* aControls = nullptr);
// The action names of a flat item list (separators and boxes left out).
QStringList FxnRibbonItemActions(const QString& anItems);

}  // namespace fxn
