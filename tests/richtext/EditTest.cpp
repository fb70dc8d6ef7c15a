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
    int para = -1;
    QString text;
    QChar mark = u'|';
    auto flush = [&] {
        if (mark == u'/')
            d.AddText(text, 0, -1);
        else if (mark == u'^')
            d.AddText(text, 0, para).SetBR(true);
        else
            d.AddText(text, 0, ++para);
        text.clear();
    };
    for (int i = 1; i < shape.size(); ++i) {
        if (shape[i] == u'|' || shape[i] == u'^' || shape[i] == u'/') {
            flush();
            mark = shape[i];
        } else {
            text += shape[i];
        }
    }
    flush();
}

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
    struct Case {
        const char* name;
        const char* shape;
        TRVEditPosition from, to;
        const char* insert;  // null: delete the selection
        const char* expected;
        TRVEditPosition caret;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        build(*d, QString::fromUtf8(c.shape));
        TRVEditor ed(*d);
        ed.SetSelection(c.from, c.to);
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
    auto tab = std::make_unique<TRVTabItemInfo>(d.doc.get());
    tab->StyleNo = rvsTab;
    ed.InsertItem(std::move(tab));
    EXPECT_EQ(shapeOf(*d), QStringLiteral("|ab|[%1]/cd").arg(rvsTab));
    EXPECT_EQ(ed.Caret(), (TRVEditPosition{1, 1}));
    // a full-line item in the middle of a line splits it into two lines
    ed.SetCaret(0, 1);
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
    EXPECT_EQ(paras, (std::vector<int>{5, 5, 5, 2, 2}));
}

TEST(Edit, SelectionStreamsAndReadsBack) {
    Doc d;
    build(*d, "|abc|def");
    TRVEditor ed(*d);
    ed.SetSelection({1, 2}, {0, 1});  // backwards
    const QByteArray stream = ed.SelectionAsRVF();
    ASSERT_FALSE(stream.isEmpty());
    Doc other;
    build(*other, "|xy");
    TRVEditor target(*other);
    target.SetCaret(0, 1);
    ASSERT_TRUE(target.InsertRVF(stream));
    EXPECT_EQ(shapeOf(*other), QStringLiteral("|x/bc|de/y"));
    ed.SetCaret(0, 0);
    EXPECT_TRUE(ed.SelectionAsRVF().isEmpty());
    EXPECT_FALSE(ed.DeleteSelection());
}

TEST(Edit, ACellIsEditedOnItsOwn) {
    Doc d;
    build(*d, "|a");
    auto table = std::make_unique<TRVTableItemInfo>(d.doc.get(), 1, 2);
    TRVTableItemInfo* t = table.get();
    d->AddItem(std::move(table), 1);
    TRVEditor ed(*d);
    ed.SetEditedCell(t->Cell(0, 1));
    ed.InsertText("in cell");
    EXPECT_EQ(shapeOf(*t->Cell(0, 1)), QStringLiteral("|in cell"));
    EXPECT_TRUE(ed.SetCellVAlign(rvcMiddle));
    EXPECT_EQ(t->Cell(0, 1)->VAlign, rvcMiddle);
    EXPECT_FALSE(ed.InsertRVF(QByteArray("x")));
    ed.SetEditedCell(nullptr);
    EXPECT_FALSE(ed.SetCellVAlign(rvcBottom));
    EXPECT_EQ(shapeOf(*d), QStringLiteral("|a|[%1]").arg(d->GetItem(1)->StyleNo));
}
