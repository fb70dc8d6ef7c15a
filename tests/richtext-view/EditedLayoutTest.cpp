// A document edited through the editing layer and laid out again where the edit changed it
// gives the layout a fresh one gives: blocks, line breaks, units with their footnotes and boxes,
// heights, item places and drawing.
#include <gtest/gtest.h>

#include <functional>

#include <QPainter>

#include "EveryKind.h"
#include "richtext/RVEdit.h"
#include "richtext/RVEditFormat.h"
#include "richtext/RVFStream.h"
#include "richtext/RVNumbering.h"

namespace fxn::viewtest {
namespace {

constexpr double kWidth = 6000;

// Paragraphs, a numbered list, a footnote, a horizontal line, a table, a paragraph starting a
// page and a sidenote: 0..2 paragraphs, 3..8 the list, 9..11 the footnote's paragraph, 12 the
// line, 13 the table, 14 the page's first paragraph, 15..16 the sidenote's, 17 the last.
void Build(Doc& d) {
    const int list = AddDecimalList(d, 36);
    TRVDocument& doc = *d.doc;
    doc.AddText(Words(40), 0, 0);
    doc.AddText(Words(12, 1), 1, 2);
    doc.AddText(Words(25, 2), 0, 10);
    for (int k = 0; k < 3; ++k) {
        auto m = std::make_unique<TRVMarkerItemInfo>(&doc);
        m->ListNo = list;
        doc.AddItem(std::move(m), 0);
        doc.AddText(QStringLiteral("List item %1 ").arg(k + 1) + Words(6, k), 0, -1);
    }
    doc.AddText(Words(20, 3), 0, 0);
    AddNote<TRVFootnoteItemInfo>(doc, QStringLiteral("The footnote text."));
    doc.AddText(QStringLiteral(" after the note"), 0, -1);
    doc.AddItem(std::make_unique<TRVBreakItemInfo>(&doc), 0);
    auto table = std::make_unique<TRVTableItemInfo>(&doc, 2, 2);
    table->BorderWidth = 1;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            table->Cell(r, c)->GetItem(0)->ItemText = QStringLiteral("cell %1 %2").arg(r).arg(c);
    doc.AddItem(std::move(table), 0);
    doc.AddText(QStringLiteral("On a page of its own"), 5, 4).SetPageBreakBefore(true);
    auto side = std::make_unique<TRVSidenoteItemInfo>(&doc);
    side->TextStyleNo = 4;
    side->Document->AddText(QStringLiteral("A sidenote"), 7, 0);
    doc.AddText(Words(15, 4), 0, 0);
    doc.AddItem(std::move(side), -1);
    doc.AddText(Words(30, 5), 0, 6);
    RVUpdateListMarkers(doc);
    RVUpdateSeqNumbers(doc);
}

TRVEditPosition End(TRVEditor& e, int item) {
    return {item, e.ItemEndOffset(item)};
}

// Where the layout puts things that depend on every block: what two layouts must share.
struct Shape {
    std::vector<std::vector<int>> lines;
    std::vector<std::tuple<double, double, int, int, bool, bool>> units;
    std::vector<std::vector<QString>> notes;
    std::vector<std::vector<int>> boxes;
    std::vector<QRectF> carets, items;
    std::vector<int> hits;
    double height = 0, natural = 0;
    QImage drawn;
    bool operator==(const Shape&) const = default;
};

Shape ShapeOf(const TRVDocLayout& l, TCustomRVData& d) {
    Shape s;
    for (int b = 0; b < l.BlockCount(); ++b) s.lines.push_back(l.LineStarts(b));
    for (const TRVLayoutUnit& u : l.Units()) {
        s.units.emplace_back(u.Top, u.Height, u.Block, u.Index, u.PageBreakBefore, u.KeepWithNext);
        std::vector<QString> notes;
        for (TCustomRVItemInfo* note : l.Footnotes(u))
            notes.push_back(static_cast<TCustomRVNoteItemInfo*>(note)->Text);
        s.notes.push_back(notes);
        s.boxes.emplace_back(l.Boxes(u).begin(), l.Boxes(u).end());
    }
    for (int i = 0; i < d.ItemCount(); ++i) {
        s.carets.push_back(l.CaretRect({&d, i, 0}));
        s.items.push_back(l.ItemRect(&d, i));
    }
    for (double y = 0; y < l.Height(); y += 150)
        s.hits.push_back(l.PointToPosition(QPointF(900, y)).ItemNo);
    s.height = l.Height();
    s.natural = l.NaturalWidth();
    s.drawn = QImage(650, int(l.Height() / 10) + 10, QImage::Format_RGB32);
    s.drawn.fill(Qt::white);
    QPainter p(&s.drawn);
    p.scale(0.1, 0.1);
    l.Draw(p, QPointF(0, 0), 0, 0, {});
    return s;
}

// The layout of an edited document against a fresh layout of the same document.
void ExpectLaidOutAsFresh(const TRVDocLayout& again, Doc& edited, Doc& fresh) {
    TRVDocLayout scratch(*fresh.doc, *fresh.style);
    scratch.Format(kWidth);
    const Shape a = ShapeOf(again, *edited.doc), b = ShapeOf(scratch, *fresh.doc);
    EXPECT_EQ(a.lines, b.lines);
    // The blocks moved keep their units' tops to the last bits of a sum taken in another order.
    ASSERT_EQ(a.units.size(), b.units.size());
    for (size_t i = 0; i < a.units.size(); ++i) {
        auto [topA, heightA, blockA, indexA, breakA, keepA] = a.units[i];
        auto [topB, heightB, blockB, indexB, breakB, keepB] = b.units[i];
        EXPECT_NEAR(topA, topB, 1e-6) << "unit " << i;
        EXPECT_NEAR(heightA, heightB, 1e-6) << "unit " << i;
        EXPECT_EQ(std::tie(blockA, indexA, breakA, keepA), std::tie(blockB, indexB, breakB, keepB))
            << "unit " << i;
    }
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_EQ(a.boxes, b.boxes);
    EXPECT_EQ(a.carets, b.carets);
    EXPECT_EQ(a.items, b.items);
    EXPECT_EQ(a.hits, b.hits);
    EXPECT_DOUBLE_EQ(a.height, b.height);
    EXPECT_DOUBLE_EQ(a.natural, b.natural);
    EXPECT_TRUE(a.drawn == b.drawn);
}

TEST(LayoutAgain, AnEditLaidOutWhereItChangedEqualsAFreshLayout) {
    struct Case {
        const char* name;
        // edits the document; answers the root item whose cell was edited (-1: none)
        std::function<int(TRVEditor&)> edit;
        bool whole = false;  // the edit lays the whole document out
    };
    const std::vector<Case> cases = {
        {"nothing", [](TRVEditor&) { return -1; }},
        {"a character typed",
         [](TRVEditor& e) {
             e.SetCaret(0, 5);
             e.InsertText(QStringLiteral("x"));
             return -1;
         }},
        {"the first character deleted",
         [](TRVEditor& e) {
             e.DeleteRange({0, 0}, {0, 1});
             return -1;
         }},
        {"a paragraph split",
         [](TRVEditor& e) {
             e.SetCaret(0, 20);
             e.InsertText(QStringLiteral("\n"));
             return -1;
         }},
        {"two paragraphs joined",
         [](TRVEditor& e) {
             e.DeleteRange(End(e, 0), {1, 0});
             return -1;
         }},
        {"words that add lines before the footnote",
         [](TRVEditor& e) {
             e.SetCaret(9, 3);
             e.InsertText(Words(60, 7));
             return -1;
         }},
        {"a new list item numbers the items after it again",
         [](TRVEditor& e) {
             const TRVListInfo list = e.Document().GetRVStyle()->ListStyles[0];
             e.SetCaret(4, 4);
             e.InsertText(QStringLiteral("\n"));
             TRVEditFormat(e).ApplyList(list, 0);
             return -1;
         }},
        {"the footnote deleted",
         [](TRVEditor& e) {
             e.DeleteRange(End(e, 9), End(e, 10));
             return -1;
         }},
        {"the line deleted",
         [](TRVEditor& e) {
             e.DeleteRange(End(e, 11), End(e, 12));
             return -1;
         }},
        {"the paragraph before the table emptied",
         [](TRVEditor& e) {
             e.DeleteRange({9, 0}, End(e, 11));
             return -1;
         }},
        {"text typed in a cell",
         [](TRVEditor& e) {
             auto* table = static_cast<TRVTableItemInfo*>(e.Document().GetItem(13));
             e.SetEditedCell(table->Cell(1, 0));
             e.InsertText(Words(30, 3));
             return 13;
         }},
        {"a page's first paragraph joined with the one after",
         [](TRVEditor& e) {
             e.DeleteRange(End(e, 14), {15, 0});
             return -1;
         }},
        {"the last paragraph deleted",
         [](TRVEditor& e) {
             e.DeleteRange(End(e, 16), End(e, 17));
             return -1;
         }},
        {"a text style added while typing",
         [](TRVEditor& e) {
             TRVStyle& style = *e.Document().GetRVStyle();
             style.TextStyles.push_back(style.TextStyles[1]);
             e.SetCaret(2, 3);
             e.CurrentTextStyle = int(style.TextStyles.size()) - 1;
             e.InsertText(QStringLiteral("bold"));
             return -1;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc edited, fresh;
        Build(edited);
        Build(fresh);
        TRVDocLayout again(*edited.doc, *edited.style);
        again.Format(kWidth);
        TRVEditor e1(*edited.doc), e2(*fresh.doc);
        const int cell = c.edit(e1);
        c.edit(e2);
        const TRVDocLayout::TEdited done = again.FormatEdited(kWidth, {}, cell);
        EXPECT_EQ(done.Whole, c.whole);
        // Only the paragraphs about the edit (the list's items after a new one) are laid out.
        if (!c.whole) EXPECT_LE(done.End - done.First, 10);
        ExpectLaidOutAsFresh(again, edited, fresh);
        // A second pass finds nothing changed.
        const TRVDocLayout::TEdited none = again.FormatEdited(kWidth);
        EXPECT_EQ(none.First, none.End);
        EXPECT_FALSE(none.Whole);
    }
}

// A picture of its own document, as a native stream (what a copy of it in another place gives).
QByteArray PictureStream(int w, int h) {
    Doc d;
    AddPicture(*d, Png(w, h, QColor(30, 120, 200)), 0);
    d->RootProperties.RVFOptions.Include(rvfoSavePicturesBody);
    return SaveRVFToBytes(*d);
}

// What the document's own selection gives as a native stream.
QByteArray Copied(TRVEditor& e, TRVEditPosition from, TRVEditPosition to) {
    e.Document().RootProperties.RVFOptions.Include(rvfoSavePicturesBody);
    e.SetSelection(from, to);
    return e.SelectionAsRVF();
}

TEST(LayoutAgain, APasteOrACutLaidOutWhereItChangedEqualsAFreshLayout) {
    struct Case {
        const char* name;
        // edits the document before it is laid out (none: as built)
        std::function<void(TRVEditor&)> before;
        // pastes or cuts; answers the root items the paste put in, [first, end) ({-1, -1}: none)
        std::function<std::pair<int, int>(TRVEditor&)> edit;
    };
    // What a paste put in: from where the selection started to the caret's item.
    const auto pasted = [](TRVEditor& e, const std::function<void()>& paste) {
        const int from = e.SelectionBounds().first.ItemNo;
        paste();
        return std::pair{from, e.Caret().ItemNo + 1};
    };
    const std::vector<Case> cases = {
        {"lines of plain text pasted inside a paragraph",
         {},
         [&](TRVEditor& e) {
             e.SetCaret(0, 10);
             return pasted(e, [&] { e.InsertText(QStringLiteral("one\ntwo words\nthree")); });
         }},
        {"paragraphs of the document pasted further on",
         {},
         [&](TRVEditor& e) {
             const QByteArray stream = Copied(e, {0, 5}, {2, 7});
             e.SetCaret(16, 3);
             return pasted(e, [&] { e.InsertRVF(stream); });
         }},
        {"paragraphs pasted over a selection of list items",
         {},
         [&](TRVEditor& e) {
             const QByteArray stream = Copied(e, {1, 0}, {2, 9});
             e.SetSelection({4, 3}, {6, 2});
             return pasted(e, [&] { e.InsertRVF(stream); });
         }},
        {"the table pasted inside a paragraph",
         {},
         [&](TRVEditor& e) {
             const QByteArray stream = Copied(e, {12, 1}, {13, 1});
             e.SetCaret(2, 5);
             return pasted(e, [&] { e.InsertRVF(stream); });
         }},
        {"a picture pasted inside a paragraph",
         {},
         [&](TRVEditor& e) {
             e.SetCaret(0, 7);
             return pasted(e, [&] { e.InsertRVF(PictureStream(60, 40)); });
         }},
        // The new picture is read after the old one is freed and may take its address.
        {"a picture pasted in place of another",
         [](TRVEditor& e) {
             e.SetCaret(0, 3);
             e.InsertItem(std::make_unique<TRVGraphicItemInfo>(&e.Document()));
             static_cast<TRVGraphicItemInfo*>(e.Document().GetItem(1))->Image =
                 TRVGraphicObject::FromData(Png(20, 15, QColor(200, 30, 30)));
         },
         [&](TRVEditor& e) {
             e.SetSelection({1, 0}, {1, 1});
             return pasted(e, [&] { e.InsertRVF(PictureStream(120, 90)); });
         }},
        {"a stream whose styles are added",
         {},
         [&](TRVEditor& e) {
             TRVStyle& style = *e.Document().GetRVStyle();
             const QByteArray stream = Copied(e, {0, 0}, {0, 12});
             style.TextStyles.push_back(style.TextStyles[1]);
             style.TextStyles.back().SizeDouble = 40;
             e.SetCaret(0, 12);
             e.CurrentTextStyle = int(style.TextStyles.size()) - 1;
             return pasted(e, [&] {
                 e.InsertText(QStringLiteral("large"));
                 e.InsertRVF(stream);
             });
         }},
        {"text pasted into a cell",
         {},
         [](TRVEditor& e) {
             auto* table = static_cast<TRVTableItemInfo*>(e.Document().GetItem(13));
             e.SetEditedCell(table->Cell(0, 1));
             e.SetCaret(0, 2);
             e.InsertText(Words(30, 2) + QStringLiteral("\n") + Words(5, 1));
             return std::pair{13, 14};
         }},
        {"paragraphs cut",
         {},
         [](TRVEditor& e) {
             e.SetSelection({1, 3}, {4, 2});
             e.DeleteSelection();
             return std::pair{-1, -1};
         }},
        {"the table cut with the paragraphs about it",
         {},
         [](TRVEditor& e) {
             e.SetSelection({11, 4}, {14, 3});
             e.DeleteSelection();
             return std::pair{-1, -1};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc edited, fresh;
        Build(edited);
        Build(fresh);
        TRVEditor e1(*edited.doc), e2(*fresh.doc);
        if (c.before) {
            c.before(e1);
            c.before(e2);
        }
        TRVDocLayout again(*edited.doc, *edited.style);
        again.Format(kWidth);
        const auto [first, end] = c.edit(e1);
        c.edit(e2);
        again.TakeAddedStyles();
        const TRVDocLayout::TEdited done = again.FormatEdited(kWidth, {}, first, end);
        EXPECT_FALSE(done.Whole);
        // Only the paragraphs about the edit and what it put in are laid out.
        EXPECT_LE(done.End - done.First, std::max(0, end - first) + 6);
        ExpectLaidOutAsFresh(again, edited, fresh);
        const TRVDocLayout::TEdited none = again.FormatEdited(kWidth);
        EXPECT_EQ(none.First, none.End);
    }
}

// Styles fewer than at the last pass are not taken for added ones.
TEST(LayoutAgain, RemovedStylesLayTheWholeDocumentOut) {
    Doc d;
    Build(d);
    TRVDocLayout layout(*d.doc, *d.style);
    layout.Format(kWidth);
    d.style->TextStyles.pop_back();
    layout.TakeAddedStyles();
    EXPECT_TRUE(layout.FormatEdited(kWidth).Whole);
}

}  // namespace
}  // namespace fxn::viewtest
