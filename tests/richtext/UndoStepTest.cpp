// Undo steps hold only the paragraphs they change: each kind of edit on a document of every item
// kind, taken back and made again, gives the document before and after byte for byte; a step's
// size follows the edit, not the document.
#include <gtest/gtest.h>

#include <functional>

#include "Fixtures.h"
#include "richtext/RVEdit.h"
#include "richtext/RVItem.h"
#include "richtext/RVTable.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// The first text item holding a text (-1: none).
int itemWith(TCustomRVData& d, const QString& text) {
    // The match is on an item's whole text, so once an edit has split or changed an item its old
    // text no longer finds it. The edits below therefore look up their places before they change
    // anything.
    for (int i = 0; i < d.ItemCount(); ++i)
        if (d.GetItem(i)->StyleNo >= 0 && d.GetItem(i)->ItemText == text) return i;
    return -1;
}

// Looks at the items of the given data only; a table inside another table's cell is not found.
int tableItem(TCustomRVData& d) {
    for (int i = 0; i < d.ItemCount(); ++i)
        if (d.GetItem(i)->StyleNo == rvsTable) return i;
    return -1;
}

// One InsertText for each character, so the editor gets "abc" as three calls, as from a keyboard,
// and not as one insertion.
void type(TRVEditor& ed, const QString& text) {
    for (const QChar c : text) ed.InsertText(QString(c));
}

// The item is built for the data it will go into, so pass the same document here that the editor
// then inserts into. The caller owns it until InsertItem takes it.
std::unique_ptr<TCustomRVItemInfo> picture(TCustomRVData& d) {
    auto pic = std::make_unique<TRVGraphicItemInfo>(&d);
    pic->Image = TRVGraphicObject::FromData(samplePng(4, 4));
    pic->ItemText = QStringLiteral("new picture");
    return pic;
}

// What a state of the editor is: the document's stream, the selection and the edited cell's
// place (its table's item and the cell's text).
struct State {
    QByteArray stream;
    std::pair<TRVEditPosition, TRVEditPosition> selection;
    // Empty when no cell is being edited, so leaving or entering a cell shows as a difference
    // between two states.
    QString cell;
    // Compares all three members, so a state with the same stream but another selection or cell
    // counts as different.
    bool operator==(const State&) const = default;
};

// The document's items as a stream, without the styles (an edit may add styles, which undo
// leaves).
QByteArray itemsOf(TRVDocument& d) {
    // The two Exclude calls change the live document, which the tests go on editing and saving, so
    // its options are kept here and put back once the stream is made.
    const TRVFOptions options = d.RootProperties.RVFOptions;
    d.RootProperties.RVFOptions.Exclude(rvfoSaveTextStyles);
    d.RootProperties.RVFOptions.Exclude(rvfoSaveParaStyles);
    const QByteArray out = save(d);
    d.RootProperties.RVFOptions = options;
    return out;
}

State stateOf(TRVEditor& ed) {
    State s{itemsOf(ed.Document()), ed.SelectionBounds(), {}};
    // The cell is told by its first item's text only; a cell without items gets a text of its own,
    // to differ from no cell at all.
    if (TRVTableCellData* cell = ed.EditedCell())
        s.cell = cell->ItemCount() ? cell->GetItem(0)->ItemText : QStringLiteral("(empty)");
    return s;
}

// An edit gets nothing but the editor and finds its places in that editor's document, so the same
// entry can run on any fresh document.
struct Edit {
    const char* name;
    std::function<void(TRVEditor&)> run;
};

// Every kind of edit, each on a fresh document of every item kind.
const std::vector<Edit>& edits() {
    // Built once and shared. The functions capture nothing, so none of them holds on to a document
    // that is gone.
    static const std::vector<Edit> all = {
        {"a character typed inside a paragraph",
         [](TRVEditor& ed) {
             // Offset 2 lies after "li", so the paragraph becomes "lixne 1".
             ed.SetCaret(itemWith(ed.Document(), "line 1"), 2);
             ed.InsertText("x");
         }},
        {"a run of characters typed",
         [](TRVEditor& ed) {
             ed.SetCaret(itemWith(ed.Document(), "line 1"), 2);
             type(ed, "abc");
         }},
        {"a run in another text style splits its item",
         [](TRVEditor& ed) {
             ed.SetCaret(itemWith(ed.Document(), "line 1"), 2);
             // Set after the caret is placed and changed back between the two runs, so "ab" goes
             // in with style 2 and "c" right after it with style 0, all between "li" and "ne 1".
             ed.CurrentTextStyle = 2;
             type(ed, "ab");
             ed.CurrentTextStyle = 0;
             type(ed, "c");
         }},
        {"Enter inside a paragraph",
         [](TRVEditor& ed) {
             ed.SetCaret(itemWith(ed.Document(), "line 1"), 3);
             ed.InsertText("\n");
         }},
        {"Enter at the document's start",
         [](TRVEditor& ed) {
             ed.SetCaret(0, 0);
             ed.InsertText("\n");
         }},
        {"Enter at the document's end",
         [](TRVEditor& ed) {
             const int last = ed.Document().ItemCount() - 1;
             // The last item may be of any kind, so its end is asked for and not taken from a text
             // length.
             ed.SetCaret(last, ed.ItemEndOffset(last));
             ed.InsertText("\n");
         }},
        {"Enter before a line break in a paragraph",
         [](TRVEditor& ed) {
             ed.SetCaret(itemWith(ed.Document(), "broken line"), 0);
             ed.InsertText("\n");
         }},
        {"Backspace at a paragraph's start joins the one before",
         [](TRVEditor& ed) {
             const int k = itemWith(ed.Document(), "line 2");
             ed.DeleteRange({k - 1, ed.ItemEndOffset(k - 1)}, {k, 0});
         }},
        {"Backspace joining a line of several items to a paragraph of another style",
         [](TRVEditor& ed) {
             ed.SetCaret(0, 0);
             // Puts "x" in a paragraph of its own ahead of the old first one, which now begins at
             // item 1. Only the new paragraph then gets style 1, so the join meets two different
             // styles.
             ed.InsertText("x\n");
             ed.SetCaret(0, 1);
             ed.ApplyParaStyle(1);
             ed.DeleteRange({0, 1}, {1, 0});  // the items after the first take its style
         }},
        {"Delete at a list item's end joins the next item",
         [](TRVEditor& ed) {
             const int k = itemWith(ed.Document(), "item at level 0");
             // The range ends at the start of item k + 2, so item k + 1, which stands between the
             // two texts, falls wholly inside it.
             ed.DeleteRange({k, ed.ItemEndOffset(k)}, {k + 2, 0});
         }},
        {"a selection over several paragraphs deleted",
         [](TRVEditor& ed) {
             TCustomRVData& d = ed.Document();
             // Both ends lie inside their texts: "li" stays of the first and " at level 1" of the
             // last, and these two rests have to be joined.
             ed.SetSelection({itemWith(d, "line 0"), 2}, {itemWith(d, "item at level 1"), 4});
             ed.DeleteSelection();
         }},
        {"a deletion from the document's start",
         [](TRVEditor& ed) {
             ed.DeleteRange({0, 0}, {itemWith(ed.Document(), "line 1"), 2});
         }},
        {"a deletion over a table",
         [](TRVEditor& ed) {
             const int t = tableItem(ed.Document());
             // Starts before the item that precedes the table and ends at the start of the item
             // after it, so the neighbour goes together with the table. There must be an item on
             // either side.
             ed.DeleteRange({t - 1, 0}, {t + 1, 0});
         }},
        {"the last paragraph deleted",
         [](TRVEditor& ed) {
             TCustomRVData& d = ed.Document();
             const int last = d.ItemCount() - 1;
             // The last paragraph may consist of several items, so walk back to the one that
             // starts it.
             int first = last;
             while (first > 0 && !d.IsParaStart(first)) --first;
             // Beginning at the end of the item before takes the paragraph break along too; from
             // {first, 0} an empty paragraph would be left. This needs a paragraph before the last
             // one.
             ed.DeleteRange({first - 1, ed.ItemEndOffset(first - 1)},
                            {last, ed.ItemEndOffset(last)});
         }},
        {"lines of text over a selection",
         [](TRVEditor& ed) {
             TCustomRVData& d = ed.Document();
             ed.SetSelection({itemWith(d, "line 0"), 1}, {itemWith(d, "line 2"), 3});
             // The text mixes both kinds of line end, \n and \r\n. The selection leaves "l" before
             // the inserted lines and "e 2" after them.
             ed.InsertText("one\ntwo\r\nthree");
         }},
        {"a picture inserted inside a line",
         [](TRVEditor& ed) {
             ed.SetCaret(itemWith(ed.Document(), "line 1"), 2);
             ed.InsertItem(picture(ed.Document()));
         }},
        {"typing and Enter in a table's cell",
         [](TRVEditor& ed) {
             auto* table =
                 static_cast<TRVTableItemInfo*>(ed.Document().GetItem(tableItem(ed.Document())));
             // From here on the edits go to the cell: {0, 0} and {0, 1} below are places in the
             // cell's own items, not in the document's. The table must have at least two rows and
             // two columns.
             ed.SetEditedCell(table->Cell(1, 1));
             type(ed, "in");
             ed.InsertText("\n");
             ed.DeleteRange({0, 0}, {0, 1});
         }},
        {"a native stream pasted",
         [](TRVEditor& ed) {
             TCustomRVData& d = ed.Document();
             ed.SetSelection({itemWith(d, "line 0"), 1}, {itemWith(d, "line 1"), 1});
             // Copied before the caret moves, as SetCaret replaces the selection that is being
             // read.
             const QByteArray copied = ed.SelectionAsRVF();
             ed.SetCaret(itemWith(d, "line 2"), 2);
             ed.InsertRVF(copied);
         }},
        {"pictures and a table pasted as a native stream",
         [](TRVEditor& ed) {
             const int t = tableItem(ed.Document());
             // Offset 0 is before a table and 1 behind it, so the selection holds the two items
             // before the table and the table as a whole.
             ed.SetSelection({t - 2, 0}, {t, 1});
             const QByteArray copied = ed.SelectionAsRVF();
             ed.SetCaret(itemWith(ed.Document(), "line 1"), 2);
             ed.InsertRVF(copied);
         }},
        {"a native stream pasted at the document's end",
         [](TRVEditor& ed) {
             TCustomRVData& d = ed.Document();
             ed.SetSelection({itemWith(d, "line 0"), 0}, {itemWith(d, "line 2"), 6});
             const QByteArray copied = ed.SelectionAsRVF();
             const int last = d.ItemCount() - 1;
             ed.SetCaret(last, ed.ItemEndOffset(last));
             ed.InsertRVF(copied);
         }},
        {"a native stream pasted over a whole paragraph",
         [](TRVEditor& ed) {
             TCustomRVData& d = ed.Document();
             const int k = itemWith(d, "line 1");
             ed.SetSelection({k, 0}, {k, ed.ItemEndOffset(k)});
             const QByteArray copied = ed.SelectionAsRVF();
             ed.SetSelection({itemWith(d, "line 2"), 0}, {itemWith(d, "line 2"), 6});
             ed.InsertRVF(copied);
         }},
        {"a text style and a paragraph style",
         [](TRVEditor& ed) {
             TCustomRVData& d = ed.Document();
             ed.SetSelection({itemWith(d, "line 0"), 1}, {itemWith(d, "line 2"), 3});
             // Two calls with no step around them, so this edit may leave more than one step; the
             // test undoes until nothing is left and does not count on one.
             ed.ApplyTextStyle(2);
             ed.ApplyParaStyle(1);
         }},
        {"a table inserted and a row added",
         [](TRVEditor& ed) {
             ed.SetCaret(itemWith(ed.Document(), "line 1"), 2);
             ed.InsertTable(2, 2);
             // No place is set between the two calls: the row goes where InsertTable has left the
             // editor.
             ed.InsertRows(true);
         }},
        {"a step from outside around typing and a page break",
         [](TRVEditor& ed) {
             ed.SetCaret(itemWith(ed.Document(), "line 1"), 2);
             // Lives until the function returns, so the typing, the Enter and the page break are
             // all made while this step is open.
             TRVEditor::UndoStep step(ed, TRVUndoKind::Other);
             type(ed, "zz");
             ed.InsertText("\n");
             ed.SetPageBreak(true);
         }},
    };
    return all;
}

}  // namespace

TEST(UndoSteps, EachEditComesBackExactlyAndIsMadeAgain) {
    for (const Edit& e : edits()) {
        SCOPED_TRACE(e.name);
        Doc d;
        BuildEveryKind(d);
        TRVEditor ed(*d);
        ed.SetUndoLimit(-1);
        ed.SetCaret(0, 1);
        const State before = stateOf(ed);
        e.run(ed);
        const State after = stateOf(ed);
        // An edit that changed nothing would pass the way back and forth without proving anything,
        // so this is checked first.
        ASSERT_NE(after.stream, before.stream);
        ASSERT_TRUE(ed.CanUndo());
        // Twice back and forth: the second time the states are the ones the first moved.
        for (int round = 0; round < 2; ++round) {
            // Counts up with each undo and down with each redo: an edit of two steps goes to 2 and
            // back to 0. Any other end means that the redo history was shorter or longer than what
            // was undone.
            int steps = 0;
            while (ed.Undo()) ++steps;
            EXPECT_GT(steps, 0);
            // The caret goes where the edit began, which the edit chose.
            EXPECT_TRUE(stateOf(ed).stream == before.stream) << "round " << round;
            while (ed.Redo()) --steps;
            EXPECT_EQ(steps, 0);
            // After the redo the whole state must match, selection and edited cell included, while
            // after the undo only the stream is compared.
            EXPECT_TRUE(stateOf(ed) == after) << "round " << round;
        }
    }
}

TEST(UndoSteps, EditsOneAfterAnotherComeBackStepByStep) {
    Doc d;
    BuildEveryKind(d);
    TRVEditor ed(*d);
    ed.SetUndoLimit(-1);
    // The text item nearest a share of the document, and an offset inside it.
    const auto textNear = [&](double share) {
        // Starts at the share and walks forward, going round past the end: with 101 items a share
        // of 0.3 starts at item 30 and tries 31, 32 and so on. Texts of more than two characters
        // are wanted so that offsets 1 and 2 lie inside them. The count is read on each call
        // because the edits before have changed it.
        const int n = d->ItemCount();
        for (int k = int(share * (n - 1)), step = 0; step < n; ++step) {
            const int i = (k + step) % n;
            if (d->GetItem(i)->StyleNo >= 0 && d->GetItem(i)->ItemText.size() > 2) return i;
        }
        return 0;
    };
    const std::function<void()> steps[] = {
        [&] { ed.SetCaret(textNear(0.3), 1), type(ed, "abc"); },
        [&] { ed.SetCaret(textNear(0.5), 2), ed.InsertText("\n"); },
        [&] {
            const int k = textNear(0.2);
            ed.DeleteRange({k, 1}, {textNear(0.4), 1});
        },
        [&] { ed.SetCaret(textNear(0.1), 1), ed.InsertItem(picture(*d)); },
        [&] { ed.SetCaret(textNear(0.6), 1), ed.InsertText("x\ny\nz"); },
        [&] {
            ed.SetSelection({textNear(0.0), 1}, {textNear(0.15), 1});
            ed.ApplyParaStyle(1);
        },
        [&] { ed.SetCaret(textNear(0.7), 0), ed.InsertTable(1, 2); },
        [&] {
            const int k = textNear(0.8);
            // The text has at least three characters, so the item keeps some of it and stays.
            ed.DeleteRange({k, 0}, {k, 2});
        },
        [&] { ed.SetCaret(0, 0), ed.InsertText("\n"); },
    };
    // states[i] is the document after i edits and states[0] the untouched one, so the nine edits
    // give ten states.
    std::vector<QByteArray> states{itemsOf(*d)};
    for (const auto& step : steps) {
        step();
        // An edit may leave a cell being edited, while textNear gives item numbers of the
        // document; leaving the cell makes the next edit work on the document.
        ed.SetEditedCell(nullptr);
        // Closes the run, so that later typing can't be taken into this edit's step. The loops
        // below count on one step for each edit.
        ed.EndTypingRun();
        states.push_back(itemsOf(*d));
    }
    // Each step back gives the state before it, each step forward the one after.
    for (size_t i = states.size() - 1; i > 0; --i) {
        // One Undo takes back one whole edit, so the three characters of "abc" have to come back
        // together.
        ASSERT_TRUE(ed.Undo()) << i;
        EXPECT_TRUE(itemsOf(*d) == states[i - 1]) << "back to " << i - 1;
    }
    // With all nine edits taken back nothing may remain; an edit that had made a second step would
    // show here.
    EXPECT_FALSE(ed.CanUndo());
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(ed.Redo()) << i;
        EXPECT_TRUE(itemsOf(*d) == states[i]) << "forward to " << i;
    }
}

TEST(UndoSteps, AStepHoldsWhatTheEditChangesNotTheDocument) {
    struct Case {
        const char* name;
        std::function<void(TRVEditor&)> run;
        bool whole;  // the step holds the whole document
    };
    const Case cases[] = {
        {"Enter", [](TRVEditor& ed) { ed.InsertText("\n"); }, false},
        {"a character", [](TRVEditor& ed) { ed.InsertText("x"); }, false},
        {"Backspace joining two paragraphs",
         [](TRVEditor& ed) {
             // The caret stands in paragraph 1000, so this joins it to 999.
             const int k = ed.Caret().ItemNo;
             ed.DeleteRange({k - 1, ed.ItemEndOffset(k - 1)}, {k, 0});
         },
         false},
        {"a picture", [](TRVEditor& ed) { ed.InsertItem(picture(ed.Document())); }, false},
        {"a native stream pasted",
         [](TRVEditor& ed) {
             // Copies paragraphs 10 and 11 and the first four characters of 12, then pastes them
             // far away: the step should hold the place of the paste, not the source.
             ed.SetSelection({10, 0}, {12, 4});
             const QByteArray copied = ed.SelectionAsRVF();
             ed.SetCaret(1000, 4);
             ed.InsertRVF(copied);
         },
         false},
        {"a selection cut",
         [](TRVEditor& ed) {
             // Touches four paragraphs, 998 to 1001, which is well under the bound of ten below.
             ed.SetSelection({998, 2}, {1001, 3});
             ed.DeleteSelection();
         },
         false},
        {"a paragraph style (a step of the whole document)",
         [](TRVEditor& ed) { ed.ApplyParaStyle(1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        // Each paragraph is a single text item, so item numbers are paragraph numbers and 1000 is
        // in the middle, with many untouched paragraphs on both sides.
        for (int i = 0; i < 2000; ++i) d->AddText(QStringLiteral("paragraph %1").arg(i), 0, 0);
        // The last case applies paragraph style 1, so there must be a second style.
        d.style->ParaStyles.resize(2);
        // Reckoned at 77 for each paragraph, the document comes to 154000. A step of the whole
        // document must hold more than half, 77000, and the others less than 770, so the two
        // bounds are a hundred times apart and the estimate can be rough.
        const qsizetype whole = 2000 * (64 + 13);
        TRVEditor ed(*d);
        ed.SetUndoLimit(-1);
        ed.SetCaret(1000, 4);
        const QByteArray before = itemsOf(*d);
        c.run(ed);
        if (c.whole)
            EXPECT_GT(ed.UndoHeld(), whole / 2);
        else
            EXPECT_LT(ed.UndoHeld(), 10 * 77);  // a few paragraphs
        // A single Undo must bring everything back, so each case has to be one step.
        ASSERT_TRUE(ed.Undo());
        EXPECT_TRUE(itemsOf(*d) == before);
    }
}

TEST(UndoSteps, AHistoryTheDocumentLeftBehindIsDropped) {
    // Items added without a step: the parts kept no longer fit and undo gives up cleanly.
    Doc d;
    for (int i = 0; i < 10; ++i) d->AddText(QStringLiteral("p%1").arg(i), 0, 0);
    TRVEditor ed(*d);
    ed.SetUndoLimit(-1);
    // Inside "p5", so the Enter splits it and the step kept belongs to that part of a document of
    // ten items.
    ed.SetCaret(5, 1);
    ed.InsertText("\n");
    ASSERT_TRUE(ed.CanUndo());
    // Goes straight to the document and not through the editor, so the history knows nothing of
    // it.
    d->AddText(QStringLiteral("added"), 0, 0);
    // Taken after the outside change: the undo that fails must leave the document exactly like
    // this, with no part of the old step put back.
    const QByteArray now = save(*d);
    EXPECT_FALSE(ed.Undo());
    // The history is dropped in both directions, so the step that failed is offered neither for
    // undo nor for redo.
    EXPECT_FALSE(ed.CanUndo());
    EXPECT_FALSE(ed.CanRedo());
    EXPECT_EQ(save(*d), now);
}
