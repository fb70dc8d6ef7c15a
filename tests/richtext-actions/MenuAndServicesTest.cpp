// The editor's context menu by the builder's steps and separator rules, and the two rich-text
// services through the service locator.
#include <gtest/gtest.h>

#include <QMenu>

#include "ActionsFixture.h"
#include "platform/container/Container.h"
#include "platform/ui/Actions.h"
#include "richtext/view/actions/Fxn.Cli.Services.RichView.DevExpressPopupMenu.h"
#include "richtext/view/actions/Fxn.Cli.Services.RichView.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// An action list holding the rich-text actions the menu uses, captioned by their names.
std::unique_ptr<ui::ActionRegistry> actionList(bool withTableActions = true) {
    auto list = std::make_unique<ui::ActionRegistry>();
    // The names come from TRVActions itself, so the list follows the real set of actions. Without
    // table actions, any name containing "Table" is left out.
    for (const QString& name : TRVActions::Names())
        if (withTableActions || !name.contains("Table")) list->add({name, "RVE", name});
    return list;
}

// The menu's entries: captions, "-" for separators.
QString entries(QMenu& menu) {
    QStringList out;
    // Each caption is the action's name, so the result reads as a line of names. Captions with
    // spaces, such as "&Ignore All", are not marked off from their neighbours.
    for (QAction* a : menu.actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out.join(u' ');
}

}  // namespace

TEST(PopupMenu, TheBuildersSteps) {
    struct Case {
        const char* name;
        TRVAPopupContext context;
        bool spelling;  // suggestion, ignore and add handlers set
        const char* expected;
    };
    // The contexts build on each other by copying. The one for whole rows, for example, carries
    // the flags of plain, cell and range and adds WholeRows.
    TRVAPopupContext plain;
    plain.RichEditor = true;
    TRVAPopupContext misspelled = plain;
    misspelled.MisspelledWord = "teh";
    TRVAPopupContext picture = plain;
    picture.ItemHasProperties = true;
    TRVAPopupContext cell = plain;
    cell.InTable = true;
    TRVAPopupContext range = cell;
    range.CellSelection = true;
    range.CanMerge = true;
    TRVAPopupContext rows = range;
    rows.WholeRows = true;
    TRVAPopupContext columns = range;
    columns.WholeColumns = true;
    const QString basic = "rvActionFontEx rvActionParagraph rvActionParaList";
    const Case cases[] = {
        {"a plain paragraph", plain, false,
         "rvActionFontEx rvActionParagraph rvActionParaList - rvActionInsertHyperlink"},
        {"a misspelled word with suggestions", misspelled, true,
         "the then - &Ignore All &Add to Dictionary - rvActionFontEx rvActionParagraph "
         "rvActionParaList - rvActionInsertHyperlink"},
        {"a misspelled word without handlers", misspelled, false,
         "rvActionFontEx rvActionParagraph rvActionParaList - rvActionInsertHyperlink"},
        {"an item with properties: its entries have no action, one separator stays", picture, false,
         "rvActionFontEx rvActionParagraph rvActionParaList - rvActionInsertHyperlink"},
        {"a cell", cell, false,
         "rvActionFontEx rvActionParagraph rvActionParaList - rvActionTableSplitCells "
         "rvActionTableProperties - rvActionInsertHyperlink"},
        {"a cell range that can merge", range, false,
         "rvActionFontEx rvActionParagraph rvActionParaList - rvActionTableInsertRowsAbove "
         "rvActionTableInsertRowsBelow - rvActionTableInsertColLeft rvActionTableInsertColRight "
         "- rvActionTableMergeCells rvActionTableProperties - rvActionInsertHyperlink"},
        {"whole rows", rows, false,
         "rvActionFontEx rvActionParagraph rvActionParaList - rvActionTableInsertRowsAbove "
         "rvActionTableInsertRowsBelow - rvActionTableInsertColLeft rvActionTableInsertColRight "
         "rvActionTableDeleteRows - rvActionTableMergeCells rvActionTableProperties - "
         "rvActionInsertHyperlink"},
        {"whole columns", columns, false,
         "rvActionFontEx rvActionParagraph rvActionParaList - rvActionTableInsertRowsAbove "
         "rvActionTableInsertRowsBelow - rvActionTableInsertColLeft rvActionTableInsertColRight "
         "rvActionTableDeleteCols - rvActionTableMergeCells rvActionTableProperties - "
         "rvActionInsertHyperlink"},
    };
    // One list serves all cases, while each case gets a new menu, so handlers and tags don't carry
    // over.
    auto list = actionList();
    for (const Case& c : cases) {
        TRVADVXPopupMenu menu;
        menu.SetActionList(list.get());
        // A misspelled word alone adds nothing to the menu. The spelling entries appear once the
        // handlers are set, with the suggestions first.
        if (c.spelling) {
            menu.OnLiveSpellGetSuggestions = [](QObject*, const QString&, QStringList& out, int) {
                out << "the"
                    << "then";
            };
            menu.OnLiveSpellIgnoreAll = [](QObject*, const QString&, int) {};
            menu.OnLiveSpellAdd = [](QObject*, const QString&, int) {};
        }
        // Take the cell range: CellSelection brings the row and column insertions, CanMerge
        // replaces splitting with merging, and WholeRows or WholeColumns would add the matching
        // delete entry.
        RVABuildPopupMenu(menu, c.context);
        EXPECT_EQ(entries(menu).toStdString(), c.expected) << c.name;
        QAction* first = menu.actions().front();
        EXPECT_EQ(menu.GetItemIndex(first), 0) << "tags count from 0";
    }
}

TEST(PopupMenu, SeparatorRulesAndMissingActions) {
    TRVADVXPopupMenu menu;
    // The builder can ask for a separator after every group, even an empty one, because the menu
    // drops those that would come first or follow another.
    menu.AddSeparatorItem();
    EXPECT_TRUE(menu.actions().isEmpty()) << "no separator starts the menu";
    menu.AddClickItem("one", true, false, {});
    menu.AddSeparatorItem();
    menu.AddSeparatorItem();
    EXPECT_EQ(entries(menu), "one -") << "nor doubles";
    // Removes a separator left at the end when no entry came after it.
    menu.DeleteLastSeparatorItem();
    EXPECT_EQ(entries(menu), "one");
    menu.ClearItems();
    menu.AddClickItem("again", true, true, {});
    EXPECT_EQ(menu.GetItemIndex(menu.actions().front()), 0) << "clearing starts the tags again";
    EXPECT_TRUE(menu.actions().front()->font().bold()) << "a default item in bold";

    TRVAPopupContext cell;
    cell.RichEditor = cell.InTable = true;
    auto list = actionList(false);
    menu.SetActionList(list.get());
    // Building clears the menu first, so "again" is gone. The table group has no actions in this
    // list, and the separators on both sides of it shrink to one.
    RVABuildPopupMenu(menu, cell);
    EXPECT_EQ(entries(menu),
              "rvActionFontEx rvActionParagraph rvActionParaList - "
              "rvActionInsertHyperlink")
        << "actions not in the list are left out";
    // The menu doesn't own the list. It must notice that the list was destroyed and build nothing,
    // instead of reaching through the old pointer.
    list.reset();
    RVABuildPopupMenu(menu, cell);
    EXPECT_TRUE(menu.actions().isEmpty()) << "a list that is gone: an empty menu";
}

TEST(PopupMenu, TheServiceFillsForAnEditorAndRaisesItsEvents) {
    ActionsFixture f;
    f.addTable();
    // The range covers all of the 2 x 2 table, so it counts as whole rows and whole columns at
    // once and both delete entries are expected.
    f.editor.SetCellSelection(0, 0, 1, 1);
    auto list = actionList();
    TFxnCliServiceRichViewDevExpressPopupMenu service;
    service.Setup(nullptr, nullptr, list.get());
    int popups = 0;
    service.OnPopup().Add([&](QObject* menu) {
        EXPECT_EQ(menu, service.Menu());
        ++popups;
    });
    QStringList asked;
    service.OnLiveSpellGetSuggestions().Add(
        [&](QObject*, QObject*, QString word, int, QStringList& out) { asked << word; });
    // Fill works out the context from the control's editor, so the selection has to be made before
    // this call.
    service.Fill(&f.control);
    EXPECT_EQ(service.Menu()->GetOwnerComponent(), &f.control);
    const QString menu = entries(*service.Menu());
    EXPECT_TRUE(
        menu.contains("rvActionTableDeleteCols rvActionTableDeleteRows - "
                      "rvActionTableMergeCells"))
        << menu.toStdString();
    // popup() returns at once, unlike exec(), so the test can process the events and hide the menu
    // itself. Only showing it raises OnPopup; Fill does not.
    service.Menu()->popup(QPoint(10, 10));
    QApplication::processEvents();
    service.Menu()->hide();
    EXPECT_EQ(popups, 1);
    QStringList out;
    // Calls the menu's request directly, without a misspelled word in the text, to check that it
    // is passed on to the service's event.
    service.Menu()->LiveSpellGetSuggestions(&f.control, "teh", out, 0);
    EXPECT_EQ(asked, QStringList{"teh"}) << "the menu's requests reach the service's event";
}

TEST(RichViewServices, ThroughTheLocator) {
    // Both services are registered before build(), and the interfaces are asked for only after it.
    container::Container c;
    services_richview::RegisterTypes(c);
    services_richview_devexpresspopupmenu::RegisterTypes(c);
    c.build();
    IFxnCliServiceRichView* rv = &c.resolve<IFxnCliServiceRichView>();
    EXPECT_EQ(rv, &c.resolve<IFxnCliServiceRichView>()) << "one instance";
    // create() hands out a new object at each call, while resolve() above returned the same one
    // twice.
    auto m1 = c.create<IFxnCliServiceRichViewDevExpressPopupMenu>();
    auto m2 = c.create<IFxnCliServiceRichViewDevExpressPopupMenu>();
    ASSERT_TRUE(m1 && m2);
    EXPECT_NE(m1.get(), m2.get()) << "a menu per editor";

    struct Unit {
        TFxnDisplayUnit fxn;
        TRVUnits rv;
    };
    for (const Unit u :
         {Unit{TFxnDisplayUnit::hduPixels, rvuPixels}, Unit{TFxnDisplayUnit::hduInches, rvuInches},
          Unit{TFxnDisplayUnit::hduCentimeters, rvuCentimeters},
          Unit{TFxnDisplayUnit::hduMillimeters, rvuMillimeters},
          Unit{TFxnDisplayUnit::hduPicas, rvuPicas}, Unit{TFxnDisplayUnit::hduPoints, rvuPoints}}) {
        // Each pair is checked in both directions, so no two units may share a counterpart.
        EXPECT_EQ(rv->ConvertFxnUnitToRvUnit(u.fxn), u.rv);
        EXPECT_EQ(rv->ConvertRvUnitToFxnUnit(u.rv), u.fxn);
    }
    // Values outside the six pairs are an error and do not fall back to some default unit.
    EXPECT_THROW(rv->ConvertFxnUnitToRvUnit(TFxnDisplayUnit(9)), EFxnRichViewError);
    EXPECT_THROW(rv->ConvertRvUnitToFxnUnit(TRVUnits(17)), EFxnRichViewError);
}

TEST(RichViewServices, WalksVisitCellsRowByRow) {
    ActionsFixture f({"a", "b"});
    TRVTableItemInfo* t = f.addTable();
    // Each cell gets its row and column as text, so "01" is row 0, column 1 and the order of a
    // walk can be read from the results.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            t->Cell(r, c)->GetItem(0)->ItemText = QStringLiteral("%1%2").arg(r).arg(c);
    // Records each visited item and returns false to end the walk, after the item has been noted.
    struct Collect : TFxnRVItemIterateFunc {
        QStringList seen;
        QString stopAt;
        bool Invoke(TCustomRVData*, TCustomRVItemInfo* item, int custom) override {
            // Text items have a style number of 0 or more. The table's is negative, so it is noted
            // as "T" with the caller's number, which shows that the 7 is passed through.
            seen << (item->StyleNo >= 0 ? item->ItemText : QStringLiteral("T%1").arg(custom));
            return seen.back() != stopAt;
        }
    };
    TFxnCliServiceRichView rv;
    Collect forward;
    EXPECT_TRUE(rv.IterateRVItems_Forward(&f.doc, &forward, 7));
    EXPECT_EQ(forward.seen, QStringList({"a", "b", "T7", "00", "01", "10", "11"}));
    Collect backward;
    EXPECT_TRUE(rv.IterateRVItems_Backward(&f.doc, &backward, 7));
    // This is not the forward order reversed: the table still comes before its cells, and only the
    // cells and the paragraphs run from last to first.
    EXPECT_EQ(backward.seen, QStringList({"T7", "11", "10", "01", "00", "b", "a"}));
    Collect stopped;
    stopped.stopAt = "01";
    // A walk that was stopped returns false, and "01" is the last item seen, so "10" and "11" were
    // not visited.
    EXPECT_FALSE(rv.IterateRVItems_Forward(&f.doc, &stopped, 0));
    EXPECT_EQ(stopped.seen.back(), "01");
    EXPECT_THROW(rv.IterateRVItems_Forward(nullptr, &forward, 0), EFxnRichViewError);
}
