// The ribbon's dynamic menus.
#include "shell/main/u_Cli_RibbonMenus.h"

#include <algorithm>
#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <exception>

#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "editor/u_Fxn_Editor.h"
#include "platform/container/Container.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/generation/m_Cli_GenerationCommands.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/templates/u_Cli_TemplateToolCommands.h"
#include "shell/generation/w_Cli_Generator.h"
#include "shell/generation/w_Cli_HttpServer.h"
#include "templates/u_Cli_Templates.h"

namespace fxn {

namespace {

// Refills the ribbon's drop-down menus as they open. Joining a menu connects its aboutToShow
// signal to a slot that reads current data through a set of source functions, turns it into plain
// entry records and swaps these in for the items the previous opening added. Items made here carry
// a dynamic property, so the next refill can delete them while actions made elsewhere survive. A
// click hands the entry back to the matching source function, and steps that open windows are
// queued until the event loop runs again. The scripts menu is not refilled here but handed to
// JoinScriptsMenu.
constexpr int kScriptImage = 135;
constexpr int kFolderImage = 195;
constexpr int kFileImage = 0;
// Dynamic property marking an action that AddEntries created; DropItem deletes only actions that
// carry it.
constexpr const char* kAddedItem = "fxnMenuEntry";
constexpr const char* kKeepOpen = "fxnKeepOpen";

void LogError(const std::exception& e, const QString& aWhere) {
    // Without a logging service the error is dropped silently, so reporting it cannot raise a
    // second one.
    if (auto* log = container::ServiceLocator::tryResolve<IFxnServiceDebugLogging>())
        log->LogException(e, aWhere);
}

// A click on an item that keeps the menu open triggers it there and leaves the menu shown.
class TFxnKeepOpenFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Looks for the item under a left button release, or the highlighted one on Return, Enter or
    // Space, and acts only if it is enabled and marked to keep the menu open. Everything else
    // returns false, so QMenu handles it as usual and closes.
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override {
        auto* menu = qobject_cast<QMenu*>(aWatched);
        if (!menu) return false;
        QAction* action = nullptr;
        if (anEvent->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(anEvent);
            if (e->button() == Qt::LeftButton) action = menu->actionAt(e->position().toPoint());
        } else if (anEvent->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(anEvent)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
                action = menu->activeAction();
        }
        if (!action || !action->property(kKeepOpen).toBool() || !action->isEnabled()) return false;
        // trigger() also flips the check mark of a checkable action, which keeps the open menu
        // right without a refill. Returning true then hides the event from QMenu, which would
        // otherwise close.
        action->trigger();
        return true;
    }
};

// The menu's updates are off for a scope, on again on every way out.
class TFxnMenuUpdate {
public:
    // Remembers the earlier state instead of assuming true, so a guard on a menu whose updates
    // were already off does not switch them on at its end.
    explicit TFxnMenuUpdate(QMenu& aMenu) : FMenu(aMenu), FWasEnabled(aMenu.updatesEnabled()) {
        FMenu.setUpdatesEnabled(false);
    }
    ~TFxnMenuUpdate() { FMenu.setUpdatesEnabled(FWasEnabled); }
    TFxnMenuUpdate(const TFxnMenuUpdate&) = delete;
    TFxnMenuUpdate& operator=(const TFxnMenuUpdate&) = delete;

private:
    QMenu& FMenu;
    bool FWasEnabled;
};

// Accepts the caption both as written and translated, so the section is found whichever of the two
// the separator carries.
bool IsSectionNamed(const QAction* anAction, const char* aCaption) {
    if (!anAction->isSeparator()) return false;
    const QString text = anAction->text();
    return text == QLatin1String(aCaption) || text == FxnTr(aCaption);
}

// Removes an item; the items the menu added go with it, the commands of the layout stay.
void DropItem(QMenu& aMenu, QAction* anAction) {
    aMenu.removeAction(anAction);
    if (!anAction->property(kAddedItem).toBool()) return;
    // A submenu owns its menu action, so the submenu is what must be deleted; deleting the action
    // alone would leave the QMenu alive as a child of aMenu, one more with each opening.
    if (QMenu* sub = anAction->menu(); sub && sub->parent() == &aMenu)
        delete sub;  // its menu action goes with it
    else
        delete anAction;
}

// Zero is a valid image index; only negative values mean no icon.
QIcon EntryIcon(const TFxnMenuEntry& anEntry) {
    return anEntry.Image < 0
               ? QIcon()
               : shell::FxnImageListIcon(shell::TFxnImageListKind::Small, anEntry.Image);
}

// Inserts the entries in order in front of aBefore, or at the end when it is null. Submenus are
// filled by recursion, and their items belong to the submenu, so dropping it removes them too.
void AddEntries(QMenu& aMenu, QAction* aBefore, const TFxnMenuEntries& anEntries,
                const std::function<void(const TFxnMenuEntry&)>& anActivate) {
    for (const TFxnMenuEntry& entry : anEntries) {
        if (entry.BeginGroup) {
            auto* separator = new QAction(&aMenu);
            separator->setSeparator(true);
            // Separators are marked as well; otherwise each opening would leave one more behind.
            separator->setProperty(kAddedItem, true);
            aMenu.insertAction(aBefore, separator);
        }
        QAction* action = nullptr;
        if (!entry.Children.empty()) {
            auto* sub = new QMenu(entry.Caption, &aMenu);
            sub->setIcon(EntryIcon(entry));
            AddEntries(*sub, nullptr, entry.Children, anActivate);
            action = sub->menuAction();
            aMenu.insertMenu(aBefore, sub);
        } else {
            action = new QAction(EntryIcon(entry), entry.Caption, &aMenu);
            action->setEnabled(entry.Enabled);
            action->setCheckable(entry.Checkable);
            action->setChecked(entry.Checked);
            action->setProperty(kKeepOpen, entry.KeepOpen);
            // A text datum wins over the number, so an entry meant to carry IntTag must leave Tag
            // empty.
            if (entry.Tag.isEmpty())
                action->setData(entry.IntTag);
            else
                action->setData(entry.Tag);
            // The entry and the callback are copied into the connection because the caller's list
            // is gone by the time of a click.
            QObject::connect(action, &QAction::triggered, &aMenu,
                             [anActivate, entry] { anActivate(entry); });
            aMenu.insertAction(aBefore, action);
        }
        action->setProperty(kAddedItem, true);
    }
}

// Runs a step once the menu that asked for it has closed (the steps open modal windows).
void AfterMenu(std::function<void()> aStep) {
    // Queued on the application object, so the step runs from the event loop after the click
    // handler has returned. It must therefore own what it uses, not refer to the caller's locals.
    QMetaObject::invokeMethod(qApp, std::move(aStep), Qt::QueuedConnection);
}

}  // namespace

// An entry with its caption, text datum and image.
static TFxnMenuEntry Entry(const QString& aCaption, const QString& aTag = QString(),
                           int anImage = -1) {
    TFxnMenuEntry e;
    e.Caption = aCaption;
    e.Tag = aTag;
    e.Image = anImage;
    return e;
}

TFxnMenuEntries FxnHighlighterMenuEntries(const TFxnSyntaxHighlighterClassArray& aHighlighters) {
    TFxnMenuEntries entries;
    for (const TFxnSyntaxHighlighterClass& h : aHighlighters)
        entries.push_back(Entry(h.FriendlyName, h.Name));
    if (entries.empty()) {
        // The placeholder has an empty Tag besides being disabled, so activating it would do
        // nothing either.
        entries.push_back(Entry(FxnTr(kFxnNoHighlighters)));
        entries.back().Enabled = false;
    }
    // Puts a separator between the designed first item and the list. front() is valid here because
    // an empty list has just received the placeholder.
    entries.front().BeginGroup = true;
    return entries;
}

TFxnMenuEntries FxnDictionaryMenuEntries(const TFxnDictionaryInfoArray& aDictionaries) {
    TFxnMenuEntries entries;
    for (const TFxnDictionaryInfo& d : aDictionaries) {
        TFxnMenuEntry e = Entry(d.name);
        // Tag stays empty, so the locale id becomes the action's datum and is what
        // SwitchDictionary receives.
        e.IntTag = d.localeid;
        e.Checkable = true;
        e.Checked = d.active;
        e.KeepOpen = true;
        entries.push_back(std::move(e));
    }
    return entries;
}

// Goes one level deep: two code templates, one of them with three sub-templates, give one button
// and one submenu of three buttons. The kind is checked on the top level only.
TFxnMenuEntries FxnCodeTemplateMenuEntries(const TFxnTemplateHierarchyArray& aHierarchy) {
    const auto button = [](const TFxnTemplateHierarchy& t) {
        return Entry(t.name, t.folder, kScriptImage);
    };
    TFxnMenuEntries entries;
    for (const TFxnTemplateHierarchy& t : aHierarchy) {
        if (!FxnSameTextAscii(t.kind, QStringLiteral("code"))) continue;
        if (t.subtemplates.empty()) {
            entries.push_back(button(t));
            continue;
        }
        // The family has no folder in its Tag since it only opens its submenu; the buttons inside
        // carry the folders to build from.
        TFxnMenuEntry family = Entry(t.name, QString(), kScriptImage);
        for (const TFxnTemplateHierarchy& sub : t.subtemplates)
            family.Children.push_back(button(sub));
        entries.push_back(std::move(family));
    }
    return entries;
}

TFxnMenuEntries FxnRecentPlaceMenuEntries(const TFxnRecentList& aPlaces,
                                          const std::function<bool(const QString&)>& anIsFolder) {
    TFxnMenuEntries entries;
    for (const TFxnCliOptionsSettingsRecentItem& place : aPlaces) {
        // Checked before adding, so with seven places the sixth ends the loop and the first five
        // remain, in the order given.
        if (int(entries.size()) == kFxnRecentPlacesShown) break;
        // Without a test function every place gets the file image.
        const bool folder = anIsFolder && anIsFolder(place.path);
        entries.push_back(Entry(place.path, place.path, folder ? kFolderImage : kFileImage));
    }
    return entries;
}

QString FxnRibbonMenuName(TFxnRibbonMenu aMenu) {
    switch (aMenu) {
        case TFxnRibbonMenu::SyntaxHighlighters:
            return QStringLiteral("barBtnSyntaxHighlighter");
        case TFxnRibbonMenu::Dictionaries:
            return QStringLiteral("barBtnLanguages");
        case TFxnRibbonMenu::Scripts:
            return QStringLiteral("mnuScripts");
        case TFxnRibbonMenu::GenerateHelp:
            return QStringLiteral("mnuGenerateHelp");
        case TFxnRibbonMenu::RecentPlaces:
            return QStringLiteral("mnuHttpServerRecentPlaces");
    }
    return QString();
}

// The key by which JoinRibbonMenus asks the main window for the drop-down. It differs from the
// object name, so the two switches must be kept in step when a menu is added.
QString FxnRibbonMenuAction(TFxnRibbonMenu aMenu) {
    switch (aMenu) {
        case TFxnRibbonMenu::SyntaxHighlighters:
            return QStringLiteral("actnTextSyntaxHighlight");
        case TFxnRibbonMenu::Dictionaries:
            return QStringLiteral("actnSpellLanguage");
        case TFxnRibbonMenu::Scripts:
            return QStringLiteral("actnScriptEditor");
        case TFxnRibbonMenu::GenerateHelp:
            return QStringLiteral("actnGenerate");
        case TFxnRibbonMenu::RecentPlaces:
            return QStringLiteral("actnLaunchWebServer");
    }
    return QString();
}

void FxnReplaceMenuEntries(QMenu& aMenu, TFxnRibbonMenu aKind, const TFxnMenuEntries& anEntries,
                           const std::function<void(const TFxnMenuEntry&)>& anActivate) {
    TFxnMenuUpdate update(aMenu);
    // A copy of the action list, so removing items from the menu does not disturb the loops below.
    const QList<QAction*> items = aMenu.actions();
    QAction* before = nullptr;
    switch (aKind) {
        case TFxnRibbonMenu::SyntaxHighlighters:
            // Keeps item 0 and drops the rest, including the separator added last time. This
            // relies on the designed command being first.
            for (int i = 1; i < items.size(); ++i) DropItem(aMenu, items[i]);
            break;
        case TFxnRibbonMenu::Dictionaries: {
            // The last two items stay. With five items, kept is 3: items 0 to 2 go and the new
            // ones are inserted before item 3, the separator. With fewer than two items nothing is
            // dropped, and an empty menu leaves before null, so the entries are appended.
            const int kept = std::max(0, int(items.size()) - 2);
            for (int i = 0; i < kept; ++i) DropItem(aMenu, items[i]);
            if (kept < items.size()) before = items[kept];
            break;
        }
        case TFxnRibbonMenu::Scripts:
            for (QAction* a : items) DropItem(aMenu, a);
            break;
        case TFxnRibbonMenu::GenerateHelp:
        case TFxnRibbonMenu::RecentPlaces: {
            const char* section = aKind == TFxnRibbonMenu::GenerateHelp ? kFxnCodeGenerationSection
                                                                        : kFxnRecentPlacesSection;
            // Walks back from the end to the section's separator, which stays. With items A,
            // section, x, y it drops y and x, then stops. If the section is not found, every item
            // is taken out of the menu, though unmarked ones are not deleted.
            for (int i = int(items.size()) - 1; i >= 0 && !IsSectionNamed(items[i], section); --i)
                DropItem(aMenu, items[i]);
            break;
        }
    }
    AddEntries(aMenu, before, anEntries, anActivate);
}

// Each function looks up its service when called, not here, so the menus can be joined before the
// services exist; a missing one yields an empty list or no action. aMain is held by reference and
// must outlive the returned functions.
TFxnRibbonMenuSources FxnRibbonMenuProgramSources(IFxnCliMainWindow& aMain) {
    TFxnRibbonMenuSources s;
    s.Highlighters = [] {
        auto* service = container::ServiceLocator::tryResolve<IFxnCliServiceSyntaxHighlighter>();
        return service ? service->GetAvailableHighlighters() : TFxnSyntaxHighlighterClassArray();
    };
    s.Dictionaries = [] {
        TmodDataConnection* connection = TmodDataConnection::Instance();
        IFxnDictionaries* dictionaries = connection ? connection->Dictionaries() : nullptr;
        return dictionaries ? dictionaries->GetDictionariesList() : TFxnDictionaryInfoArray();
    };
    s.Templates = [] {
        TFxnTemplates* templates = TFxnTemplates::Global();
        return templates ? templates->GetTemplateCategoryHierarchy() : TFxnTemplateHierarchyArray();
    };
    s.RecentPlaces = [] {
        auto* settings = container::ServiceLocator::tryResolve<IFxnCliOptionsSettings>();
        return settings ? settings->GetRecentHttpServerPaths() : TFxnRecentList();
    };
    s.IsFolder = [](const QString& aPath) {
        // A trailing slash counts as a folder without asking the disk. Other paths are looked up,
        // so one that no longer exists is shown as a file.
        return aPath.endsWith(QLatin1Char('/')) || QFileInfo(aPath).isDir();
    };
    s.HighlightSelection = [&aMain](const QString& aLanguageCode) {
        // Does nothing unless the current frame is a topic editor that has a document editor.
        auto* frame = qobject_cast<TfrmTopicEditor*>(aMain.CurrentFrame());
        if (!frame || !frame->DocumentEditor()) return;
        TFxnEditor::Instance().SyntaxHighlightSelection(frame->DocumentEditor(), aLanguageCode);
    };
    s.SwitchDictionary = [](std::uint32_t aLocaleId) {
        TmodDataConnection* connection = TmodDataConnection::Instance();
        if (IFxnDictionaries* d = connection ? connection->Dictionaries() : nullptr)
            d->SwitchDictionaryStatus(aLocaleId);
    };
    s.GenerateCode = [](const QString& aFolder) {
        // The folder is copied into the queued step because the clicked entry may be gone when it
        // runs.
        AfterMenu([aFolder] {
            TwinGenerator* window = FxnGenerationWindow();
            if (!window) return;
            FxnRunQuickGeneration(QStringLiteral("code"), [window, &aFolder](const auto& aClass) {
                return window->RunQuickBuild(aClass, aFolder);
            });
        });
    };
    s.ServePlace = [&aMain](const QString& aPath) {
        // The window may be destroyed before the queued step runs; the QPointer then becomes null,
        // and the server window is created without a parent instead of with a dangling one.
        QPointer<QWidget> owner = aMain.Window();
        AfterMenu([owner, aPath] {
            auto* settings = container::ServiceLocator::tryResolve<IFxnCliOptionsSettings>();
            TwinHttpServer server(owner);
            server.LaunchServer(aPath, settings ? settings->GetHttpServerPortDefault() : -1, true);
        });
    };
    return s;
}

// Call once per menu: a second call would connect a second refill, and for the dictionaries a
// second event filter.
void FxnJoinRibbonMenu(QMenu& aMenu, TFxnRibbonMenu aKind, TFxnRibbonMenuSources aSources) {
    aMenu.setObjectName(FxnRibbonMenuName(aKind));
    // Only dictionary entries set KeepOpen. The filter is a child of the menu and is deleted with
    // it.
    if (aKind == TFxnRibbonMenu::Dictionaries)
        aMenu.installEventFilter(new TFxnKeepOpenFilter(&aMenu));
    QMenu* menu = &aMenu;
    // aboutToShow fires before the menu is displayed, so the new items are in place when it
    // appears. The slot owns the sources and reads them anew at each opening.
    QObject::connect(&aMenu, &QMenu::aboutToShow, &aMenu, [menu, aKind, s = std::move(aSources)] {
        try {
            TFxnMenuEntries entries;
            std::function<void(const TFxnMenuEntry&)> activate;
            switch (aKind) {
                case TFxnRibbonMenu::SyntaxHighlighters:
                    entries = FxnHighlighterMenuEntries(
                        s.Highlighters ? s.Highlighters() : TFxnSyntaxHighlighterClassArray());
                    // The sources are copied into the callback, which is copied on into each
                    // item's connection, so a click does not depend on this slot's locals.
                    activate = [s](const TFxnMenuEntry& e) {
                        if (!e.Tag.isEmpty() && s.HighlightSelection) s.HighlightSelection(e.Tag);
                    };
                    break;
                case TFxnRibbonMenu::Dictionaries:
                    entries = FxnDictionaryMenuEntries(s.Dictionaries ? s.Dictionaries()
                                                                      : TFxnDictionaryInfoArray());
                    activate = [s](const TFxnMenuEntry& e) {
                        if (s.SwitchDictionary) s.SwitchDictionary(e.IntTag);
                    };
                    break;
                case TFxnRibbonMenu::GenerateHelp:
                    entries = FxnCodeTemplateMenuEntries(
                        s.Templates ? s.Templates() : TFxnTemplateHierarchyArray());
                    activate = [s](const TFxnMenuEntry& e) {
                        if (!e.Tag.isEmpty() && s.GenerateCode) s.GenerateCode(e.Tag);
                    };
                    break;
                case TFxnRibbonMenu::RecentPlaces:
                    entries = FxnRecentPlaceMenuEntries(
                        s.RecentPlaces ? s.RecentPlaces() : TFxnRecentList(), s.IsFolder);
                    activate = [s](const TFxnMenuEntry& e) {
                        if (!e.Tag.isEmpty() && s.ServePlace) s.ServePlace(e.Tag);
                    };
                    break;
                case TFxnRibbonMenu::Scripts:
                    // Leaves before the replacement, which would otherwise empty the scripts menu.
                    return;
            }
            // Reached only after the data has been read, so a source that throws leaves the items
            // of the previous opening in place.
            FxnReplaceMenuEntries(*menu, aKind, entries, activate);
        } catch (const std::exception& e) {
            // Exceptions must not travel through Qt's signal delivery, so they end here as a log
            // entry and the menu still opens.
            LogError(e, FxnRibbonMenuName(aKind) + QStringLiteral("Popup"));
        }
    });
}

// Needs the ribbon's menus to exist already: a menu the main window does not return is skipped and
// stays unfilled.
void JoinRibbonMenus(IFxnCliMainWindow& aMain) {
    const TFxnRibbonMenuSources sources = FxnRibbonMenuProgramSources(aMain);
    for (const TFxnRibbonMenu kind :
         {TFxnRibbonMenu::SyntaxHighlighters, TFxnRibbonMenu::Dictionaries, TFxnRibbonMenu::Scripts,
          TFxnRibbonMenu::GenerateHelp, TFxnRibbonMenu::RecentPlaces}) {
        QMenu* menu = aMain.RibbonMenu(FxnRibbonMenuAction(kind));
        if (!menu) continue;
        if (kind == TFxnRibbonMenu::Scripts) {
            // The name is set here because this menu does not pass through FxnJoinRibbonMenu,
            // which names the others.
            menu->setObjectName(FxnRibbonMenuName(kind));
            JoinScriptsMenu(aMain);
        } else {
            FxnJoinRibbonMenu(*menu, kind, sources);
        }
    }
}

}  // namespace fxn
