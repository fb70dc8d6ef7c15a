// The headless editing layer: inserting and deleting at the caret keep the line structure,
// styles apply to the selection, the selection streams and reads back.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "richtext/RVEdit.h"
#include "richtext/RVTable.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Documents as text: "|" starts a paragraph, "^" a line break, "/" the next item on the line.
void build(TRVDocument& d, const QString& shape) {
    // Paragraph styles count up from 0 with each "|", so the nth paragraph gets style n - 1.
    // "|ab/c^de|f" gives "ab" in style 0, "c" joined to it, "de" in style 0 after a line break,
    // and "f" in style 1.
    int para = -1;
    QString text;
    QChar mark = u'|';
    // The mark belongs to the text that follows it, so an item can be added only when the next
    // mark or the end of the shape is reached.
    auto flush = [&] {
        if (mark == u'/')
            d.AddText(text, 0, -1);
        else if (mark == u'^')
            d.AddText(text, 0, para).SetBR(true);
        else
            d.AddText(text, 0, ++para);
        text.clear();
    };
    // The first character is skipped without a look: a shape has to begin with "|", which is the
    // mark set above.
    for (int i = 1; i < shape.size(); ++i) {
        if (shape[i] == u'|' || shape[i] == u'^' || shape[i] == u'/') {
            flush();
            mark = shape[i];
        } else {
            text += shape[i];
        }
    }
    // The last text has no mark after it. This call also turns the shape "|" into one empty item,
    // so a built document is never without items.
    flush();
}

// The reverse of build, used to compare documents as text. Joining the previous item is tested
// before the line break, so a joined item shows as "/" whatever its BR says. Items with a negative
// style number are not text and appear as that number in brackets. Text and paragraph styles are
// left out; styledShapeOf shows them.
QString shapeOf(TCustomRVData& d) {
    QString s;
    for (int i = 0; i < d.ItemCount(); ++i) {
        const TCustomRVItemInfo& item = *d.GetItem(i);
        s += item.SameAsPrev() ? u'/' : item.BR() ? u'^' : u'|';
        s += item.StyleNo >= 0 ? item.ItemText : QStringLiteral("[%1]").arg(item.StyleNo);
    }
    return s;
}

}  // namespace

TEST(Edit, InsertAndDeleteKeepTheLines) {
    // Positions are an item number and an offset in that item. Where from equals to there is no
    // selection, and the text goes in at the caret.
    struct Case {
        const char* name;
        const char* shape;
        TRVEditPosition from, to;
        const char* insert;  // null: delete the selection
        const char* expected;
        TRVEditPosition caret;
    };
    // Plain typing goes into the item at the caret, while text with line feeds brings items of its
    // own. "x\ny" in the middle of "abcd" leaves "ab", "x", "y" and "cd", and the caret {2, 1} is
    // after "y", the third item. In the CR LF case the empty line counts as item 1, so "z" is item
    // 2.
    const Case cases[] = {
        {"typing extends the item", "|abc", {0, 1}, {0, 1}, "XY", "|aXYbc", {0, 3}},
        {"typing replaces the selection", "|abcdef", {0, 1}, {0, 4}, "Z", "|aZef", {0, 2}},
        {"a line feed splits the paragraph", "|abcd", {0, 2}, {0, 2}, "x\ny", "|ab/x|y/cd", {2, 1}},
        {"CR LF is one break, empty lines stay",
         "|ab",
         {0, 2},
         {0, 2},
         "\r\n\r\nz",
         "|ab||z",
         {2, 1}},
        {"delete inside one item", "|abcdef", {0, 2}, {0, 4}, nullptr, "|abef", {0, 2}},
        {"delete across a break joins paragraphs",
         "|abc|def",
         {0, 1},
         {1, 2},
         nullptr,
         "|af",
         {0, 1}},
        {"delete up to the next paragraph's start joins",
         "|abc|def",
         {0, 3},
         {1, 0},
         nullptr,
         "|abcdef",
         {0, 3}},
        {"delete a whole line leaves an empty one",
         "|abc|def|ghi",
         {1, 0},
         {1, 3},
         nullptr,
         "|abc||ghi",
         {1, 0}},
        {"delete from a line start keeps its flags",
         "|abc^def",
         {1, 0},
         {1, 2},
         nullptr,
         "|abc^f",
         {1, 0}},
        {"delete everything leaves one empty line",
         "|abc|def",
         {0, 0},
         {1, 3},
         nullptr,
         "|",
         {0, 0}},
        {"typing at a paragraph start", "|ab|cd", {1, 0}, {1, 0}, "Q", "|ab|Qcd", {1, 1}},
        {"delete a paragraph break only", "|ab|cd", {0, 2}, {1, 0}, nullptr, "|abcd", {0, 2}},
        {"delete a break and the last line after it",
         "|ab|cd",
         {0, 2},
         {1, 2},
         nullptr,
         "|ab",
         {0, 2}},
        {"typing over a paragraph's last word stays in it",
         "|ab cd|ef",
         {0, 3},
         {0, 5},
         "Q",
         "|ab Q|ef",
         {0, 4}},
        {"delete a paragraph's end keeps the caret there",
         "|ab cd|ef",
         {0, 3},
         {0, 5},
         nullptr,
         "|ab |ef",
         {0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        build(*d, QString::fromUtf8(c.shape));
        TRVEditor ed(*d);
        // The second position is where the caret goes, and the first is the other end of the
        // selection.
        ed.SetSelection(c.from, c.to);
        // An insertion over a selection is not preceded by a deletion here: InsertText has to
        // remove the selected text itself.
        if (c.insert)
            ed.InsertText(QString::fromUtf8(c.insert));
        else
            EXPECT_TRUE(ed.DeleteSelection());
        EXPECT_EQ(shapeOf(*d), QString::fromUtf8(c.expected));
        EXPECT_EQ(ed.Caret(), c.caret);
    }
}

TEST(Edit, ItemsTakeTheLineTheyAreInsertedInto) {
    Doc d;
    build(*d, "|ab|cd");
    TRVEditor ed(*d);
    // before a paragraph's first item: the new item starts the paragraph
    ed.SetCaret(1, 0);
    // The tab takes over the paragraph start from "cd", which becomes a continuation of its line.
    // The caret then stands at offset 1 of the tab, the place after an item that has no
    // characters.
    auto tab = std::make_unique<TRVTabItemInfo>(d.doc.get());
    tab->StyleNo = rvsTab;
    ed.InsertItem(std::move(tab));
    EXPECT_EQ(shapeOf(*d), QStringLiteral("|ab|[%1]/cd").arg(rvsTab));
    EXPECT_EQ(ed.Caret(), (TRVEditPosition{1, 1}));
    // a full-line item in the middle of a line splits it into two lines
    ed.SetCaret(0, 1);
    // "ab" is cut at the caret, and both the break and the remaining "b" begin lines of their own.
    // The two extra items move the tab from item 1 to item 3.
    auto line = std::make_unique<TRVBreakItemInfo>(d.doc.get());
    line->StyleNo = rvsBreak;
    ed.InsertItem(std::move(line));
    EXPECT_EQ(shapeOf(*d), QStringLiteral("|a|[%1]|b|[%2]/cd").arg(rvsBreak).arg(rvsTab));
}

TEST(Edit, FlagsAndStylesFollowTheCaretAndSelection) {
    Doc d;
    build(*d, "|abc|def|ghi");
    TRVEditor ed(*d);
    ed.SetCaret(1, 2);
    ed.SetLineBreak(true);
    EXPECT_EQ(shapeOf(*d), QStringLiteral("|abc^def|ghi"));
    ed.SetCaret(0, 0);
    ed.SetLineBreak(true);  // the first line stays a paragraph start
    EXPECT_EQ(shapeOf(*d), QStringLiteral("|abc^def|ghi"));
    ed.SetCaret(2, 1);
    ed.SetPageBreak(true);
    EXPECT_TRUE(d->GetItem(2)->PageBreakBefore());

    // The ends of the selection fall inside "abc" and "ghi", so both are cut in two, and the parts
    // outside keep style 0. This renumbers the items: "bc" is now item 1 and "def" item 2, which
    // the next selection relies on.
    ed.SetSelection({0, 1}, {2, 1});
    ed.ApplyTextStyle(3);
    EXPECT_EQ(shapeOf(*d), QStringLiteral("|a/bc^def|g/hi"));
    std::vector<int> styles;
    for (int i = 0; i < d->ItemCount(); ++i) styles.push_back(d->GetItem(i)->StyleNo);
    EXPECT_EQ(styles, (std::vector<int>{0, 3, 3, 3, 0}));
    ed.SetSelection({1, 0}, {2, 1});
    ed.ApplyParaStyle(5);  // the paragraphs touched: the first (with its line break) only
    std::vector<int> paras;
    for (int i = 0; i < d->ItemCount(); ++i) paras.push_back(d->GetItem(i)->ParaNo);
    // "a" lies outside the selection but in the same paragraph, so it changes as well. "g" and
    // "hi" keep the style 2 that build gave the third paragraph.
    EXPECT_EQ(paras, (std::vector<int>{5, 5, 5, 2, 2}));
}

TEST(Edit, SelectionStreamsAndReadsBack) {
    Doc d;
    build(*d, "|abc|def");
    TRVEditor ed(*d);
    // The caret end comes first in the document here, and the stream must still hold "bc" and "de"
    // in reading order.
    ed.SetSelection({1, 2}, {0, 1});  // backwards
    const QByteArray stream = ed.SelectionAsRVF();
    ASSERT_FALSE(stream.isEmpty());
    Doc other;
    build(*other, "|xy");
    TRVEditor target(*other);
    target.SetCaret(0, 1);
    ASSERT_TRUE(target.InsertRVF(stream));
    // The first line of the stream continues the line of the caret and the rest of that line
    // continues its last one, so "x" and "y" end up in different paragraphs.
    EXPECT_EQ(shapeOf(*other), QStringLiteral("|x/bc|de/y"));
    ed.SetCaret(0, 0);
    // With a bare caret there is nothing to stream or delete, and both calls say so by their
    // result without raising an error.
    EXPECT_TRUE(ed.SelectionAsRVF().isEmpty());
    EXPECT_FALSE(ed.DeleteSelection());
}

TEST(Edit, ACellIsEditedOnItsOwn) {
    Doc d;
    build(*d, "|a");
    auto table = std::make_unique<TRVTableItemInfo>(d.doc.get(), 1, 2);
    // Taken before the table is handed over. The item itself stays where it is when its owner
    // changes, so the pointer remains good for the checks below.
    TRVTableItemInfo* t = table.get();
    d->AddItem(std::move(table), 1);
    TRVEditor ed(*d);
    // From here on the editor's calls work on the cell's items, until a null cell leads them back
    // to the document.
    ed.SetEditedCell(t->Cell(0, 1));
    ed.InsertText("in cell");
    EXPECT_EQ(shapeOf(*t->Cell(0, 1)), QStringLiteral("|in cell"));
    EXPECT_TRUE(ed.SetCellVAlign(rvcMiddle));
    EXPECT_EQ(t->Cell(0, 1)->VAlign, rvcMiddle);
    // Bytes that are not a native stream are refused with false.
    EXPECT_FALSE(ed.InsertRVF(QByteArray("x")));
    ed.SetEditedCell(nullptr);
    EXPECT_FALSE(ed.SetCellVAlign(rvcBottom));
    // The document around the cell still has its two items, so none of the text typed in the cell
    // went into it.
    EXPECT_EQ(shapeOf(*d), QStringLiteral("|a|[%1]").arg(d->GetItem(1)->StyleNo));
}

// A stream inserted where whole lines were removed (or into an empty line) takes their place:
// no empty line is left behind it.
TEST(Edit, AStreamReplacingWholeLinesTakesTheirPlace) {
    Doc source;
    build(*source, "|abc|def");
    TRVEditor from(*source);
    // The stream has two lines, "bc" and "de", both cut out of longer ones. Whether they join
    // their surroundings depends on the place they are put into, not on the stream.
    from.SetSelection({0, 1}, {1, 2});
    const QByteArray stream = from.SelectionAsRVF();
    struct Case {
        const char* shape;
        TRVEditPosition start, end;
        const char* expected;
    };
    // In the first four cases the line is empty once the selection has gone, so "bc" takes its
    // place along with its kind of start. In the last two "a" remains in front, and "bc" is joined
    // to it with "/".
    const Case cases[] = {
        {"|xy|zw", {0, 0}, {1, 2}, "|bc|de"},       // the whole document
        {"|a|xy|b", {1, 0}, {1, 2}, "|a|bc|de|b"},  // one whole line
        {"|a||b", {1, 0}, {1, 0}, "|a|bc|de|b"},    // an empty line
        {"|a^xy|b", {1, 0}, {1, 2}, "|a^bc|de|b"},  // a line after a line break keeps it
        {"|axy|b", {0, 1}, {0, 3}, "|a/bc|de|b"},   // part of a line: joined as before
        {"|a|xy", {0, 1}, {1, 2}, "|a/bc|de"},      // from inside a line to the end
    };
    for (const Case& c : cases) {
        Doc d;
        build(*d, c.shape);
        TRVEditor ed(*d);
        ed.SetSelection(c.start, c.end);
        ASSERT_TRUE(ed.InsertRVF(stream)) << c.shape;
        EXPECT_EQ(shapeOf(*d), QString(c.expected)) << c.shape;
        // The caret belongs in "de", the last item inserted. That is the last item of the
        // document, or the one before it where "b" follows: "|a|bc|de|b" has four items and the
        // caret in item 2.
        EXPECT_EQ(ed.Caret().ItemNo, d->ItemCount() - (QString(c.expected).endsWith("|b") ? 2 : 1))
            << c.shape;
    }
    // A page break before the replaced line stays before what replaced it.
    Doc d;
    build(*d, "|a|xy");
    // The flag sits on the very item that is about to be deleted, so it has to be carried over to
    // "bc".
    d->GetItem(1)->SetPageBreakBefore(true);
    TRVEditor ed(*d);
    ed.SetSelection({1, 0}, {1, 2});
    ASSERT_TRUE(ed.InsertRVF(stream));
    EXPECT_EQ(shapeOf(*d), QStringLiteral("|a|bc|de"));
    EXPECT_TRUE(d->GetItem(1)->PageBreakBefore());
}

TEST(Edit, CaretStepsByCharacterLineAndParagraph) {
    // Items: 0 "ab", 1 "c" on the same line, 2 "de" after a line break, 3 "f" a new paragraph.
    struct Case {
        TRVEditPosition start;
        TRVCaretMove move;
        TRVEditPosition expected;
    };
    // Two positions can mean one place: {0, 2} and {1, 0} are both between "b" and "c". A step
    // therefore counts from the place, not from the offset: right from {0, 2} passes "c" to {1,
    // 1}, and left from {1, 0} passes "b" to {0, 1}.
    const Case cases[] = {
        {{0, 2}, rvcmRight, {1, 1}},  // the end of "ab" is the start of "c"
        {{1, 1}, rvcmRight, {2, 0}},  // over the line break
        {{3, 1}, rvcmRight, {3, 1}},  // the document's end
        {{2, 0}, rvcmLeft, {1, 1}},
        {{1, 0}, rvcmLeft, {0, 1}},
        {{0, 0}, rvcmLeft, {0, 0}},
        {{1, 1}, rvcmHome, {0, 0}},
        {{2, 1}, rvcmHome, {2, 0}},  // a line break starts a line
        {{0, 1}, rvcmEnd, {1, 1}},
        {{2, 1}, rvcmParaBeginning, {0, 0}},
        {{3, 0}, rvcmParaBeginning, {0, 0}},  // already there: the previous paragraph
        {{0, 1}, rvcmNextParaBeginning, {3, 0}},
        {{3, 0}, rvcmNextParaBeginning, {3, 1}},  // no next paragraph: the end
        {{2, 1}, rvcmTop, {0, 0}},
        {{0, 1}, rvcmBottom, {3, 1}},
        {{2, 1}, rvcmUp, {2, 1}},  // lines above and below need a layout
        {{2, 1}, rvcmDown, {2, 1}},
    };
    Doc d;
    build(*d, "|ab/c^de|f");
    TRVEditor ed(*d);
    for (const Case& c : cases) {
        // Selecting from the document's start gives the move something to drop in nearly all
        // cases, so the check below shows that a move ends the selection even when the caret stays
        // put.
        ed.SetSelection({0, 0}, c.start);
        ed.MoveCaret(c.move);
        EXPECT_EQ(ed.Caret(), c.expected)
            << int(c.move) << " from " << c.start.ItemNo << "," << c.start.Offset;
        EXPECT_FALSE(ed.SelectionExists());
        // The view's steps answer the same position and leave the caret alone.
        if (c.move == rvcmLeft || c.move == rvcmRight) {
            // The caret is parked at the start, so a step that moved it would be noticed, and the
            // answer can only come from the position passed in.
            ed.SetCaret(0, 0);
            EXPECT_EQ(c.move == rvcmLeft ? ed.StepLeft(c.start) : ed.StepRight(c.start), c.expected)
                << int(c.move) << " from " << c.start.ItemNo << "," << c.start.Offset;
            EXPECT_EQ(ed.Caret(), (TRVEditPosition{0, 0}));
        }
    }
    // A character outside the basic plane is one step.
    Doc wide;
    // Offsets count UTF-16 units, and this character takes two of them. A step from 1 must reach
    // 3, because 2 would lie inside the pair.
    wide->AddText(QString::fromUtf8("a\xF0\x9F\x98\x80"
                                    "b"),
                  0, 0);
    TRVEditor w(*wide);
    w.SetCaret(0, 1);
    w.MoveCaret(rvcmRight);
    EXPECT_EQ(w.Caret(), (TRVEditPosition{0, 3}));
    w.MoveCaret(rvcmLeft);
    EXPECT_EQ(w.Caret(), (TRVEditPosition{0, 1}));
}

// Unused styles go; what stays keeps its look (styles found by name) and its references.
TEST(Edit, UnusedStylesAreRemovedAndReferencesRenumbered) {
    Doc d;
    TRVStyle& st = *d.style;
    // Returns the number of the style it appends. The test goes by these numbers, since the style
    // list already has entries of its own.
    const auto addText = [&](const QString& name) {
        TFontInfo f;
        f.StyleName = name;
        st.TextStyles.push_back(f);
        return int(st.TextStyles.size()) - 1;
    };
    const auto addPara = [&](const QString& name) {
        TParaInfo p;
        p.StyleName = name;
        st.ParaStyles.push_back(p);
        return int(st.ParaStyles.size()) - 1;
    };
    // An unused style in front of the used ones makes their numbers shift when it goes. Without
    // it, references left as they were could still be right.
    addText("unused A");
    const int body = addText("body");
    const int next = addText("next of body");
    const int label = addText("label");
    const int inCell = addText("in cell");
    const int paraDefault = addText("default of para");
    addText("unused B");
    addPara("unused para");
    const int para = addPara("para");
    for (const char* name : {"list 0", "list 1"}) {
        TRVListInfo l;
        l.StyleName = name;
        st.ListStyles.push_back(l);
    }
    // These two styles are not used by any item. They are reached only through another style, as
    // the next style of "body" and the default style of "para", and must survive for that reason.
    st.TextStyles[size_t(body)].NextStyleNo = next;
    st.ParaStyles[size_t(para)].DefStyleNo = paraDefault;
    d->AddText("text", body, para);
    // A label is not text, so its text style is held in a field of its own and not in StyleNo.
    auto lab = std::make_unique<TRVLabelItemInfo>(d.doc.get());
    lab->TextStyleNo = label;
    // The label is put on the line of the text before it, although it is added with a paragraph
    // style.
    d->AddItem(std::move(lab), para).SetSameAsPrev(true);
    auto marker = std::make_unique<TRVMarkerItemInfo>(d.doc.get());
    marker->ListNo = 1;
    d->AddItem(std::move(marker), para);
    auto table = std::make_unique<TRVTableItemInfo>(d.doc.get(), 1, 1);
    // A style used only inside a table cell counts as used, so the search has to go down into the
    // cells.
    table->Cell(0, 0)->AddText("cell", inCell, 0);
    d->AddItem(std::move(table), 0);

    TRVEditor ed(*d);
    // The editor's own current style is a number as well, and it must follow "label" to its new
    // place.
    ed.CurrentTextStyle = label;
    ed.DeleteUnusedStyles();

    // at() throws for a number outside the list, so a reference that was not renumbered cannot
    // read past the end unnoticed.
    const auto textName = [&](int i) { return st.TextStyles.at(size_t(i)).StyleName; };
    QStringList texts, paras, lists;
    for (const TFontInfo& f : st.TextStyles) texts << f.StyleName;
    for (const TParaInfo& p : st.ParaStyles) paras << p.StyleName;
    for (const TRVListInfo& l : st.ListStyles) lists << l.StyleName;
    // The first text and paragraph styles are expected to stay in front, under the names a new
    // TRVStyle gives them.
    const QString first = TRVStyle().TextStyles[0].StyleName;
    const QString firstPara = TRVStyle().ParaStyles[0].StyleName;
    EXPECT_EQ(texts,
              (QStringList{first, "body", "next of body", "label", "in cell", "default of para"}));
    EXPECT_EQ(paras, (QStringList{firstPara, "para"}));
    EXPECT_EQ(lists, QStringList{"list 1"});
    const TCustomRVItemInfo& text = *d->GetItem(0);
    EXPECT_EQ(textName(text.StyleNo), QStringLiteral("body"));
    EXPECT_EQ(textName(st.TextStyles[size_t(text.StyleNo)].NextStyleNo),
              QStringLiteral("next of body"));
    EXPECT_EQ(st.ParaStyles.at(size_t(text.ParaNo)).StyleName, QStringLiteral("para"));
    EXPECT_EQ(textName(st.ParaStyles[size_t(text.ParaNo)].DefStyleNo),
              QStringLiteral("default of para"));
    EXPECT_EQ(textName(d->GetItem(1)->GetAssociatedTextStyleNo()), QStringLiteral("label"));
    EXPECT_EQ(textName(ed.CurrentTextStyle), QStringLiteral("label"));
    // "list 0" was unused and went, so the marker's list moved from 1 to 0.
    EXPECT_EQ(static_cast<TRVMarkerItemInfo*>(d->GetItem(2))->ListNo, 0);
    auto* t = static_cast<TRVTableItemInfo*>(d->GetItem(3));
    TRVTableCellData& cell = *t->Cell(0, 0);
    // The last item is taken because a cell can begin with an empty text of its own before the one
    // added.
    EXPECT_EQ(textName(cell.GetItem(cell.ItemCount() - 1)->StyleNo), QStringLiteral("in cell"));
    // Nothing more to remove the second time.
    ed.DeleteUnusedStyles();
    EXPECT_EQ(st.TextStyles.size(), 6u);
}

namespace {

// The shape with styles: "{n}" after a text in text style n > 0, "(n)" after the mark of a line
// in paragraph style n > 0 (build gives each paragraph the next style).
QString styledShapeOf(TCustomRVData& d) {
    QString s;
    for (int i = 0; i < d.ItemCount(); ++i) {
        const TCustomRVItemInfo& item = *d.GetItem(i);
        s += item.SameAsPrev() ? u'/' : item.BR() ? u'^' : u'|';
        // The paragraph style is written once for each line, at the item that starts it. In
        // "|a/bc{2}|(1)d{2}/ef" the second paragraph has style 1, while "a" and "ef" have text
        // style 0 and so no number.
        if (!item.SameAsPrev() && item.ParaNo > 0) s += QStringLiteral("(%1)").arg(item.ParaNo);
        s += item.StyleNo >= 0 ? item.ItemText : QStringLiteral("[%1]").arg(item.StyleNo);
        if (item.StyleNo > 0) s += QStringLiteral("{%1}").arg(item.StyleNo);
    }
    return s;
}

// Types as a keyboard does, with one call for each character. The split matters for undo: single
// characters join into a run, while a longer text passed in one call is a step of its own.
void type(TRVEditor& ed, const QString& text) {
    for (const QChar c : text) ed.InsertText(QString(c));
}

}  // namespace

TEST(EditUndo, EachOperationIsOneStepAndTypingRunsJoin) {
    // The edit may call the editor several times; steps is the number of undos needed to get back
    // to the start.
    struct Case {
        const char* name;
        const char* shape;
        TRVEditPosition from, to;  // the selection before the edit
        std::function<void(TRVEditor&)> edit;
        const char* edited;
        int steps;
    };
    const Case cases[] = {
        {"characters typed one after another",
         "|ab",
         {0, 2},
         {0, 2},
         [](TRVEditor& ed) { type(ed, "cde"); },
         "|abcde",
         1},
        {"typing elsewhere starts a step",
         "|ab",
         {0, 2},
         {0, 2},
         [](TRVEditor& ed) {
             type(ed, "x");
             // Moving the caret away ends the run, so "x" and "yz" are undone separately.
             ed.SetCaret(0, 0);
             type(ed, "yz");
         },
         "|yzabx",
         2},
        {"a line feed ends the run and is a step",
         "|ab",
         {0, 2},
         {0, 2},
         [](TRVEditor& ed) {
             type(ed, "c");
             // The break is neither added to the run before it nor continued by the one after it,
             // which makes three steps of "c", the break and "d".
             ed.InsertText("\n");
             type(ed, "d");
         },
         "|abc|d",
         3},
        {"pasted text is a step, typing after it another",
         "|ab",
         {0, 1},
         {0, 1},
         [](TRVEditor& ed) {
             ed.InsertText("XY");
             type(ed, "z");
         },
         "|aXYzb",
         2},
        {"a run ended from outside",
         "|ab",
         {0, 2},
         {0, 2},
         [](TRVEditor& ed) {
             type(ed, "c");
             ed.EndTypingRun();
             type(ed, "d");
         },
         "|abcd",
         2},
        {"typing over a selection: the deletion and the run",
         "|abcdef",
         {0, 1},
         {0, 3},
         [](TRVEditor& ed) { type(ed, "XY"); },
         "|aXYdef",
         1},
        {"deleting the selection",
         "|abc|def",
         {0, 1},
         {1, 2},
         [](TRVEditor& ed) { ed.DeleteSelection(); },
         "|af",
         1},
        {"each deletion",
         "|abcd",
         {0, 2},
         {0, 2},
         [](TRVEditor& ed) {
             // The second range refers to the text as the first deletion left it: "abcd" becomes
             // "acd" and then "cd". Deletions side by side are not joined as typing is.
             ed.DeleteRange({0, 1}, {0, 2});
             ed.DeleteRange({0, 0}, {0, 1});
         },
         "|cd",
         2},
        {"a native stream",
         "|ab",
         {0, 1},
         {0, 1},
         [](TRVEditor& ed) {
             // The source can go when the edit returns, since the stream holds all that is
             // inserted. "zw" arrives with its paragraph style 1.
             Doc source;
             build(*source, "|xy|zw");
             TRVEditor from(*source);
             from.SelectAll();
             ed.InsertRVF(from.SelectionAsRVF());
         },
         "|a/xy|(1)zw/b",
         1},
        {"a text style",
         "|abc|def",
         {0, 1},
         {1, 1},
         [](TRVEditor& ed) { ed.ApplyTextStyle(2); },
         "|a/bc{2}|(1)d{2}/ef",
         1},
        {"a paragraph style and a line break",
         "|abc|def",
         {1, 1},
         {1, 1},
         [](TRVEditor& ed) {
             // "def" already has style 1 from build, yet applying it counts as a step. The line
             // break then draws "def" into the paragraph above, whose style 0 it takes, so the
             // result shows no "(1)".
             ed.ApplyParaStyle(1);
             ed.SetLineBreak(true);
         },
         "|abc^def",
         2},
        {"a step from outside holds what is done meanwhile",
         "|abc",
         {0, 0},
         {0, 3},
         [](TRVEditor& ed) {
             // Steps opened by calls in between are absorbed by the outer one, so a single undo
             // takes back both styles. The two calls must be paired.
             ed.BeginUndoStep(TRVUndoKind::Style);
             ed.ApplyTextStyle(1);
             ed.ApplyParaStyle(2);
             ed.EndUndoStep(true);
         },
         "|(2)abc{1}",
         1},
        {"a step from outside that changed nothing is forgotten",
         "|abc",
         {0, 1},
         {0, 1},
         [](TRVEditor& ed) {
             ed.BeginUndoStep(TRVUndoKind::Paragraph);
             ed.EndUndoStep(false);
         },
         "|abc",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        build(*d, c.shape);
        TRVEditor ed(*d);
        // History is off until a limit is set, so this has to come before the edit. A negative
        // limit sets no number of steps.
        ed.SetUndoLimit(-1);
        ed.SetSelection(c.from, c.to);
        // The styled shape is compared, so an undo that brought back the text but not its styles
        // would fail.
        const QString before = styledShapeOf(*d);
        c.edit(ed);
        const QString after = styledShapeOf(*d);
        EXPECT_EQ(after, QString::fromUtf8(c.edited));
        const TRVEditPosition caret = ed.Caret();
        // Undo answers false once nothing is left, which ends the loop and makes the number of
        // successful calls the number of steps. The redo loop counts the same number back down to
        // 0.
        int steps = 0;
        while (ed.Undo()) ++steps;
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(styledShapeOf(*d), before);
        EXPECT_EQ(ed.SelectionBounds(), std::pair(c.from, c.to));  // the selection comes back
        while (ed.Redo()) --steps;
        EXPECT_EQ(steps, 0);
        EXPECT_EQ(styledShapeOf(*d), after);
        // Redo must restore the caret as it was after the edit, just as undo restores the
        // selection from before it.
        EXPECT_EQ(ed.Caret(), caret);
        EXPECT_FALSE(ed.CanRedo());
    }
}

TEST(EditUndo, TheLimitANewEditAndRenumberedStylesBoundTheHistory) {
    Doc d;
    build(*d, "|abc");
    TRVEditor ed(*d);
    ed.SetCaret(0, 3);
    type(ed, "d");
    EXPECT_FALSE(ed.CanUndo());  // no history by default

    ed.SetUndoLimit(2);
    // Ending the run before each digit makes three steps out of what would otherwise be one. With
    // a limit of 2 the step for "1" is dropped, so two undos lead from "abcd123" back to "abcd1"
    // and no further.
    for (const char* text : {"1", "2", "3"}) {
        ed.EndTypingRun();
        type(ed, text);
    }
    EXPECT_TRUE(ed.Undo());
    EXPECT_TRUE(ed.Undo());
    EXPECT_FALSE(ed.Undo());  // the oldest went
    EXPECT_EQ(shapeOf(*d), "|abcd1");
    EXPECT_TRUE(ed.CanRedo());
    type(ed, "x");  // a new edit drops what could be redone
    EXPECT_FALSE(ed.CanRedo());
    EXPECT_EQ(ed.UndoKind(), TRVUndoKind::Typing);

    // With exactly three styles and all the text in style 2, style 1 is unused. Removing it moves
    // style 2 to 1, the number checked at the end.
    d.style->TextStyles.resize(3);
    ed.SelectAll();
    ed.ApplyTextStyle(2);
    ASSERT_TRUE(ed.CanUndo());
    ed.DeleteUnusedStyles();  // the states kept would name styles that moved
    EXPECT_FALSE(ed.CanUndo());
    EXPECT_EQ(d->GetItem(0)->StyleNo, 1);
}

TEST(EditUndo, AnEditInACellComesBackWithTheCellEdited) {
    Doc d;
    build(*d, "|a");
    d->AddItem(std::make_unique<TRVTableItemInfo>(d.doc.get(), 1, 2), 1);
    // Looks the cell up anew on each call. Undo and redo put another table in the document, so a
    // pointer kept from before would refer to one that is gone.
    auto cell = [&] { return static_cast<TRVTableItemInfo*>(d->GetItem(1))->Cell(0, 1); };
    TRVEditor ed(*d);
    ed.SetUndoLimit(-1);
    ed.SetEditedCell(cell());
    // The typed text is one step and the alignment a second, so the first undo resets the
    // alignment alone and leaves the text.
    type(ed, "in cell");
    ed.SetCellVAlign(rvcBottom);
    ASSERT_TRUE(ed.Undo());
    EXPECT_EQ(cell()->VAlign, rvcVDefault);
    EXPECT_EQ(shapeOf(*cell()), "|in cell");
    ASSERT_TRUE(ed.Undo());
    EXPECT_EQ(shapeOf(*cell()), "|");
    EXPECT_EQ(ed.EditedCell(), cell());  // the restored table's cell, not the one that went
    ASSERT_TRUE(ed.Redo());
    EXPECT_EQ(shapeOf(*cell()), "|in cell");
    EXPECT_EQ(ed.EditedCell(), cell());
    EXPECT_EQ(ed.Caret(), (TRVEditPosition{0, 7}));
}

TEST(EditUndo, UnlimitedUndoKeepsTheNewestStatesItsBudgetHolds) {
    Doc d;
    d->AddText(QString(2'000'000, u'x'), 0, 0);
    TRVEditor ed(*d);
    ed.SetUndoLimit(-1);
    ed.SetCaret(0, 0);
    for (int i = 0; i < 20; ++i) {
        // Without this the twenty letters would join into a single step, and the budget would
        // never be reached.
        ed.EndTypingRun();
        ed.InsertText("a");
    }
    int steps = 0;
    while (ed.Undo()) ++steps;
    EXPECT_EQ(steps, 8);  // eight states of two million characters fit in sixteen million
    // Twenty letters less the eight undone leave twelve in front of the first "x". The older steps
    // can no longer be undone, but their text stays in the document.
    EXPECT_EQ(d->GetItem(0)->ItemText.indexOf(u'x'), 12);
    while (ed.Redo()) --steps;
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(d->GetItem(0)->ItemText.indexOf(u'x'), 20);
}
