/*
 * Builds the editor's context menu from the state at the caret and passes the user's choice back
 * to the editor or to the service's events. A fill first condenses the control into a plain
 * context, then a builder that sees only the menu interface turns it into items: spelling, font
 * and paragraph, table, hyperlink. Commands come from an action registry by name, while spelling
 * items call back through the menu's handlers, which Setup connects to the service. Setup must run
 * first, because filling and popping up do nothing without a menu.
 */
#include "richtext/view/actions/Fxn.Cli.Services.RichView.DevExpressPopupMenu.h"

#include <QApplication>
#include <QGuiApplication>

#include "platform/ui/Actions.h"
#include "richtext/RVItem.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"

namespace fxn {

namespace {
constexpr int kIndexProperty = 0;  // the item's tag is kept in the action's data
}

// ---- context ----------------------------------------------------------------------------------

TRVAPopupContext TRVAPopupContext::Of(TRVEditControl* aControl) {
    TRVAPopupContext c;
    // Without a control or its editor the context goes back as constructed, so RichEditor is set
    // only past this check and the builder leaves out the spelling section.
    if (!aControl || !aControl->Editor()) return c;
    c.RichEditor = true;
    TRVEditor& e = *aControl->Editor();
    // The word is looked up at the caret, not at the point where the menu opens.
    const TRVEditControl::TMisspelling word = aControl->MisspellingAt(e.Caret());
    c.MisspelledWord = word.Word;
    c.MisspelledStyleNo = word.StyleNo;
    TCustomRVData& d = e.EditedData();
    // The caret's item number is compared with the item count before GetItem is called, so an
    // index past the last item simply means no properties. Of the negative styles, a list marker
    // is the one left out.
    const int n = e.Caret().ItemNo;
    // Pictures, lines and tables have properties of their own.
    c.ItemHasProperties =
        n < d.ItemCount() && d.GetItem(n)->StyleNo < 0 && d.GetItem(n)->StyleNo != rvsListMarker;
    if (TRVTableItemInfo* table = e.EditedTable()) {
        c.InTable = true;
        c.CellSelection = e.CellSelectionExists();
        const TRVCellRange r = e.CellSelection();
        // Whole columns means the selection runs from the first row to the last. In a table of 3
        // rows and 4 columns, rows 0 to 2 with columns 1 to 2 give WholeColumns (0 and 3 - 1) but
        // not WholeRows, as the left column is 1. Selecting the full table sets both.
        c.WholeColumns = c.CellSelection && r.TopRow == 0 && r.BottomRow == table->RowCount() - 1;
        c.WholeRows = c.CellSelection && r.LeftCol == 0 && r.RightCol == table->ColCount() - 1;
        c.CanMerge = e.CanMergeCells();
    }
    return c;
}

// ---- the builder --------------------------------------------------------------------------------

void RVABuildPopupMenu(IRVAPopupMenu& m, const TRVAPopupContext& c) {
    m.ClearItems();
    ui::ActionRegistry* list = m.GetActionList();
    // Without a registry the menu stays empty, spelling items included, since the old items are
    // already cleared.
    if (!list) return;
    auto add = [&](const char* name) {
        // A name for which the registry returns no action is passed over, so a section can come
        // out shorter or empty.
        if (QAction* a = list->action(QLatin1String(name))) m.AddActionItem(a, QString());
    };
    // 1. Spelling suggestions for a misspelled word at the caret.
    if (c.RichEditor && !c.MisspelledWord.isEmpty()) {
        QStringList suggestions;
        if (m.WantLiveSpellGetSuggestions()) {
            // Override cursors stack in Qt, so this one needs its matching restore once the
            // suggestions are in.
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
            m.LiveSpellGetSuggestions(m.GetOwnerComponent(), c.MisspelledWord, suggestions,
                                      c.MisspelledStyleNo);
            QGuiApplication::restoreOverrideCursor();
        }
        // A maximum of 0 means no limit: with 8 suggestions, 5 shows the first five and 0 shows
        // all eight.
        const int max = m.GetMaxSuggestionsCount();
        for (int i = 0; i < suggestions.size() && (max == 0 || i < max); ++i) {
            const QString word = suggestions[i];
            // The click comes after this function has returned, and the caller's context may be a
            // temporary, so c is captured by copy. The menu is captured by reference and must
            // outlive its items; the owner is asked for at the click.
            m.AddClickItem(word, true, true, [&m, c, word] {
                m.LiveSpellWordReplace(m.GetOwnerComponent(), c.MisspelledWord, word,
                                       c.MisspelledStyleNo);
            });
        }
        if (!suggestions.isEmpty()) m.AddSeparatorItem();
        if (m.WantLiveSpellIgnoreAll())
            m.AddClickItem(QStringLiteral("&Ignore All"), true, false, [&m, c] {
                m.LiveSpellIgnoreAll(m.GetOwnerComponent(), c.MisspelledWord, c.MisspelledStyleNo);
            });
        if (m.WantLiveSpellAdd())
            m.AddClickItem(QStringLiteral("&Add to Dictionary"), true, false, [&m, c] {
                m.LiveSpellAdd(m.GetOwnerComponent(), c.MisspelledWord, c.MisspelledStyleNo);
            });
        m.AddSeparatorItem();
    }
    // 2. Font and paragraph (cut, copy and paste are the frame's own).
    m.AddSeparatorItem();
    add("rvActionFontEx");
    add("rvActionParagraph");
    add("rvActionParaList");
    // 3. The item's caption and properties have no action in the command set.
    if (c.RichEditor && c.ItemHasProperties) m.AddSeparatorItem();
    // 4. The table.
    if (c.InTable) {
        m.AddSeparatorItem();
        if (c.CellSelection) {
            add("rvActionTableInsertRowsAbove");
            add("rvActionTableInsertRowsBelow");
            m.AddSeparatorItem();
            add("rvActionTableInsertColLeft");
            add("rvActionTableInsertColRight");
            if (c.WholeColumns) add("rvActionTableDeleteCols");
            if (c.WholeRows) add("rvActionTableDeleteRows");
            m.AddSeparatorItem();
        }
        // One of the two is offered: splitting takes the place of merging whenever the cells
        // cannot be merged.
        add(c.CanMerge ? "rvActionTableMergeCells" : "rvActionTableSplitCells");
        add("rvActionTableProperties");
    }
    // 5. The hyperlink, and no separator at the end.
    m.AddSeparatorItem();
    add("rvActionInsertHyperlink");
    // A separator is last here only if the hyperlink action was not found.
    m.DeleteLastSeparatorItem();
}

// ---- the menu -----------------------------------------------------------------------------------

TRVADVXPopupMenu::TRVADVXPopupMenu(QWidget* aParent) : QMenu(aParent) {
    setAccessibleName(QStringLiteral("Editor menu"));
}

ui::ActionRegistry* TRVADVXPopupMenu::GetActionList() {
    // Null once the list is destroyed, and the builder then leaves the menu empty.
    return actions_.data();
}

void TRVADVXPopupMenu::SetActionList(ui::ActionRegistry* aList) {
    // A list that goes away is forgotten (the guarded pointer clears itself).
    actions_ = aList;
}

void TRVADVXPopupMenu::ClearItems() {
    // This deletes the items the menu made for itself. The registry's actions are never added
    // directly, so they survive a refill.
    clear();
    currentIndex_ = 0;
}

void TRVADVXPopupMenu::AddActionItem(QAction* anAction, const QString& aCaption) {
    // A button bound to the action: it runs the action and shows its state.
    QAction* item = addAction(anAction->icon(), aCaption.isEmpty() ? anAction->text() : aCaption);
    // Enabled and checked states are copied now; a later change of the action shows only after the
    // next fill.
    item->setEnabled(anAction->isEnabled());
    item->setCheckable(anAction->isCheckable());
    item->setChecked(anAction->isChecked());
    item->setData(currentIndex_++);
    // With the action as context, the connection ends when the action is destroyed.
    connect(item, &QAction::triggered, anAction, [anAction] { anAction->trigger(); });
}

void TRVADVXPopupMenu::AddSeparatorItem() {
    const QList<QAction*> items = actions();
    // Refusing a leading or doubled separator lets each section of the builder ask for one without
    // knowing what came before. A separator takes an index too: one suggestion, the line and
    // Ignore All get 0, 1 and 2.
    if (items.isEmpty() || items.back()->isSeparator()) return;
    addSeparator()->setData(currentIndex_++);
}

void TRVADVXPopupMenu::DeleteLastSeparatorItem() {
    const QList<QAction*> items = actions();
    if (!items.isEmpty() && items.back()->isSeparator()) {
        // removeAction only detaches the item, so it is deleted separately; the local list still
        // holds the pointer.
        removeAction(items.back());
        delete items.back();
    }
}

QString TRVADVXPopupMenu::GetItemCaption(QAction* anItem) {
    return anItem ? anItem->text() : QString();
}

int TRVADVXPopupMenu::GetItemIndex(QAction* anItem) {
    // Indexes start at 0, so -1 stands for no item.
    return anItem ? anItem->data().toInt() : -1;
}

void TRVADVXPopupMenu::AddClickItem(const QString& aCaption, bool isEnabled, bool isDefault,
                                    std::function<void()> aClick) {
    QAction* item = addAction(aCaption);
    item->setEnabled(isEnabled);
    item->setData(currentIndex_++);
    // The builder marks the suggestions as default, which sets them in bold apart from the
    // commands.
    if (isDefault) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
    }
    connect(item, &QAction::triggered, this, [aClick] {
        if (aClick) aClick();
    });
}

void TRVADVXPopupMenu::LiveSpellGetSuggestions(QObject* anEditor, const QString& aWord,
                                               QStringList& aList, int aStyleNo) {
    // With no handler set the list stays as it came, and the builder adds no suggestions.
    if (OnLiveSpellGetSuggestions) OnLiveSpellGetSuggestions(anEditor, aWord, aList, aStyleNo);
}

void TRVADVXPopupMenu::LiveSpellWordReplace(QObject* anEditor, const QString& aWord,
                                            const QString& aReplacement, int aStyleNo) {
    if (OnLiveSpellWordReplace) OnLiveSpellWordReplace(anEditor, aWord, aReplacement, aStyleNo);
}

void TRVADVXPopupMenu::LiveSpellIgnoreAll(QObject* anEditor, const QString& aWord, int aStyleNo) {
    if (OnLiveSpellIgnoreAll) OnLiveSpellIgnoreAll(anEditor, aWord, aStyleNo);
}

void TRVADVXPopupMenu::LiveSpellAdd(QObject* anEditor, const QString& aWord, int aStyleNo) {
    if (OnLiveSpellAdd) OnLiveSpellAdd(anEditor, aWord, aStyleNo);
}

// ---- the service --------------------------------------------------------------------------------

TFxnCliServiceRichViewDevExpressPopupMenu::~TFxnCliServiceRichViewDevExpressPopupMenu() = default;

void TFxnCliServiceRichViewDevExpressPopupMenu::Setup(QObject*, QObject*, QObject* anActionList) {
    // A second Setup replaces the menu, and the earlier one goes with its items, handlers and
    // connections.
    menu_ = std::make_unique<TRVADVXPopupMenu>();
    // An object of another type casts to null, which gives an empty menu.
    menu_->SetActionList(qobject_cast<ui::ActionRegistry*>(anActionList));
    QObject* menu = menu_.get();
    menu_->OnLiveSpellAdd = [this, menu](QObject* editor, const QString& word, int style) {
        add_.Invoke(menu, editor, word, style);
    };
    menu_->OnLiveSpellGetSuggestions = [this, menu](QObject* editor, const QString& word,
                                                    QStringList& list, int style) {
        // The event takes the style before the list, the reverse of the menu's handler.
        suggestions_.Invoke(menu, editor, word, style, list);
    };
    menu_->OnLiveSpellIgnoreAll = [this, menu](QObject* editor, const QString& word, int style) {
        ignoreAll_.Invoke(menu, editor, word, style);
    };
    // A suggestion replaces the word in the editor the menu was opened for.
    menu_->OnLiveSpellWordReplace = [](QObject* editor, const QString&, const QString& replacement,
                                       int) {
        // Replacing goes straight to the control without a service event, and an owner of another
        // type is left alone.
        if (auto* control = qobject_cast<TRVEditControl*>(editor))
            control->ReplaceMisspelling(replacement);
    };
    // The signal comes from popup, after PopupForComponent has filled the menu, so the event's
    // handlers find the items in place.
    QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(),
                     [this, menu] { popup_.Invoke(menu); });
}

void TFxnCliServiceRichViewDevExpressPopupMenu::Fill(QObject* anOwner) {
    if (!menu_) return;
    // The owner is set before building because the builder already needs it when it asks for
    // suggestions.
    menu_->SetOwnerComponent(anOwner);
    RVABuildPopupMenu(*menu_, TRVAPopupContext::Of(qobject_cast<TRVEditControl*>(anOwner)));
}

void TFxnCliServiceRichViewDevExpressPopupMenu::PopupForComponent(int X, int Y, QObject* anOwner) {
    if (!menu_) return;
    Fill(anOwner);
    // The point is in screen coordinates and only places the menu. popup returns at once, so the
    // choice arrives later through the items' connections.
    menu_->popup(QPoint(X, Y));
}

namespace services_richview_devexpresspopupmenu {
void RegisterTypes(container::Container& c) {
    c.registerNewInstance<IFxnCliServiceRichViewDevExpressPopupMenu,
                          TFxnCliServiceRichViewDevExpressPopupMenu>(
        "TFxnCliServiceRichViewDevExpressPopupMenu");
}
}  // namespace services_richview_devexpresspopupmenu

}  // namespace fxn
