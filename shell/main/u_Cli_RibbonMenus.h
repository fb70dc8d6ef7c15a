// The ribbon's menus filled each time they open: the syntax highlighters ("Customize syntax
// highlighters..." kept first), the spell-check dictionaries (the separator and "Install more
// dictionaries..." kept last), the code templates of "Generate help" (after "Code generation")
// and the web server's recent places (after "Recent places"). The scripts menu of the script
// editor button is the template tools' (JoinScriptsMenu). Each list of items is a function of its
// data alone; the menus apply it under one update guard and keep their designed items.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>
#include <QString>

#include "core/Fxn.Cli.Dictionaries.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.SyntaxHighlighter.h"
#include "core/Fxn.Cli.Types.h"

class QMenu;

namespace fxn {

class IFxnCliMainWindow;

// One item a menu adds: a button, a check button or a submenu (Children not empty). Its datum
// is a text (Tag: a language code, a template folder, a path) or a number (IntTag: a locale id).
struct TFxnMenuEntry {
    QString Caption;
    QString Tag;
    std::uint32_t IntTag = 0;
    int Image = -1;  // small image, -1 none
    bool BeginGroup = false;
    bool Enabled = true;
    bool Checkable = false;
    bool Checked = false;
    bool KeepOpen = false;  // a click leaves the menu open
    std::vector<TFxnMenuEntry> Children;
};
using TFxnMenuEntries = std::vector<TFxnMenuEntry>;

// The placeholder of an empty highlighter list.
inline constexpr const char* kFxnNoHighlighters = "(no highlighters available)";
// The sections after which the generate and recent places menus add their items.
inline constexpr const char* kFxnCodeGenerationSection = "Code generation";
inline constexpr const char* kFxnRecentPlacesSection = "Recent places";
// The recent places listed at most.
inline constexpr int kFxnRecentPlacesShown = 5;

TFxnMenuEntries FxnHighlighterMenuEntries(const TFxnSyntaxHighlighterClassArray& aHighlighters);
TFxnMenuEntries FxnDictionaryMenuEntries(const TFxnDictionaryInfoArray& aDictionaries);
// The code templates (kind "code"): a family with sub-templates as a submenu, else a button.
TFxnMenuEntries FxnCodeTemplateMenuEntries(const TFxnTemplateHierarchyArray& aHierarchy);
// The first five places; image 195 for a folder, 0 for a file.
TFxnMenuEntries FxnRecentPlaceMenuEntries(const TFxnRecentList& aPlaces,
                                          const std::function<bool(const QString&)>& anIsFolder);

// The five menus.
enum class TFxnRibbonMenu { SyntaxHighlighters, Dictionaries, Scripts, GenerateHelp, RecentPlaces };

// The object name of a menu (barBtnSyntaxHighlighter, barBtnLanguages, mnuScripts,
// mnuGenerateHelp, mnuHttpServerRecentPlaces) and the action whose drop-down it is.
QString FxnRibbonMenuName(TFxnRibbonMenu aMenu);
QString FxnRibbonMenuAction(TFxnRibbonMenu aMenu);

// Replaces a menu's added items by the entries, its designed items kept as the menu keeps them;
// anActivate runs with the entry of a clicked item. The menu's updates are off meanwhile and on
// again also after an error.
void FxnReplaceMenuEntries(QMenu& aMenu, TFxnRibbonMenu aKind, const TFxnMenuEntries& anEntries,
                           const std::function<void(const TFxnMenuEntry&)>& anActivate);

// Where the menus read their data and what their items do.
struct TFxnRibbonMenuSources {
    std::function<TFxnSyntaxHighlighterClassArray()> Highlighters;
    std::function<TFxnDictionaryInfoArray()> Dictionaries;
    std::function<TFxnTemplateHierarchyArray()> Templates;
    std::function<TFxnRecentList()> RecentPlaces;
    std::function<bool(const QString&)> IsFolder;
    std::function<void(const QString& aLanguageCode)> HighlightSelection;
    std::function<void(std::uint32_t aLocaleId)> SwitchDictionary;
    std::function<void(const QString& aTemplateFolder)> GenerateCode;
    std::function<void(const QString& aPath)> ServePlace;
};
// The program's: the services of the service locator, the data connection's dictionaries, the
// template catalogue, the topic editor of the main window, the generation window and the local
// web server window.
TFxnRibbonMenuSources FxnRibbonMenuProgramSources(IFxnCliMainWindow& aMain);

// Refills the menu from the sources each time it opens (not the scripts menu).
void FxnJoinRibbonMenu(QMenu& aMenu, TFxnRibbonMenu aKind, TFxnRibbonMenuSources aSources);
// Joins the five menus of the main window's ribbon and status bar.
void JoinRibbonMenus(IFxnCliMainWindow& aMain);

}  // namespace fxn
