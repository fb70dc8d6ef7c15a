// The non-printing characters of the editing widget: which marks a document shows and where,
// and that they are drawn over the document only while shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVItem.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/RVLayout.h"
#include "WindowFocus.h"

using namespace fxn;

namespace {

// A part of a document: '|' starts a paragraph, '/' a line break, '-' continues the line;
// a text of "~" is a tab item.
struct Part {
    char join;
    QString text;
};

struct Shown {
    TRVStyle style;
    TRVDocument doc{&style};
    std::unique_ptr<TRVEditor> editor;
    TRVEditControl control;

    explicit Shown(const std::vector<Part>& parts) {
        for (const Part& p : parts) {
            const int para = p.join == '-' ? -1 : 0;
            TCustomRVItemInfo& item =
                p.text == "~" ? doc.AddItem(std::make_unique<TRVTabItemInfo>(&doc), para)
                              : doc.AddText(p.text, 0, para);
            if (p.join == '/') item.SetBR(true);
        }
        editor = std::make_unique<TRVEditor>(doc);
        control.resize(400, 300);
        control.SetEditor(editor.get());
        control.show();
        QApplication::processEvents();
    }
    // The marks as one character each.
    QString kinds(TCustomRVData& aData) const {
        QString out;
        for (const auto& m : control.SpecialMarks(aData, 0, aData.ItemCount()))
            out += QLatin1Char(".o>/P"[m.Kind]);
        return out;
    }
};

}  // namespace

TEST(SpecialMarks, EachNonPrintingCharacterHasItsMark) {
    const QString nbsp(QChar(0xA0));
    struct Case {
        const char* what;
        std::vector<Part> parts;
        const char* marks;  // . space, o no-break space, > tab, / line break, P paragraph end
    } cases[] = {
        {"a word", {{'|', "Word"}}, "P"},
        {"spaces between words", {{'|', "a b c"}}, "..P"},
        {"a no-break space", {{'|', "a" + nbsp + "b"}}, "oP"},
        {"a tab character", {{'|', "a\tb"}}, ">P"},
        {"a tab item", {{'|', "a"}, {'-', "~"}, {'-', "b"}}, ">P"},
        {"two paragraphs", {{'|', "One"}, {'|', "Two"}}, "PP"},
        {"an empty paragraph between", {{'|', "One"}, {'|', ""}, {'|', "Three"}}, "PPP"},
        {"a line break", {{'|', "One"}, {'/', "Two"}}, "/P"},
        {"two styles on one line", {{'|', "one "}, {'-', "two"}}, ".P"},
    };
    for (const Case& c : cases) {
        Shown s(c.parts);
        EXPECT_EQ(s.kinds(s.doc), QString::fromLatin1(c.marks)) << c.what;
        // Each mark stands on its item's line; an end mark after the item's last character.
        for (const auto& m : s.control.SpecialMarks(s.doc, 0, s.doc.ItemCount())) {
            // An empty text item has no box: the caret's stands for it.
            QRectF item = s.control.Layout()->ItemRect(&s.doc, m.ItemNo);
            if (item.isNull()) item = s.control.Layout()->CaretRect({&s.doc, m.ItemNo, 0});
            EXPECT_GE(m.Rect.center().y(), item.top()) << c.what;
            EXPECT_LE(m.Rect.center().y(), item.bottom()) << c.what;
            if (m.Kind == m.ParagraphEnd || m.Kind == m.LineBreak)
                EXPECT_GE(m.Rect.left() + 0.5, item.right()) << c.what;
            else
                EXPECT_TRUE(item.adjusted(-0.5, -0.5, 0.5, 0.5).contains(m.Rect.center()))
                    << c.what;
        }
    }
    // An empty document shows none.
    Shown empty({});
    EXPECT_EQ(empty.kinds(empty.doc), "");
}

TEST(SpecialMarks, ACellShowsItsOwnMarksAndTheTableNone) {
    Shown s({{'|', "Before"}});
    s.editor->SetCaret(0, 6);
    ASSERT_TRUE(s.editor->InsertTable(1, 2));
    s.editor->InsertText("a b");
    s.control.Format();
    // The paragraph before, then the cells in order (the second one empty); no mark for the
    // table itself.
    QString all = s.kinds(s.doc);
    EXPECT_TRUE(all.startsWith("P.PP")) << all.toStdString();
    EXPECT_EQ(all.count('.'), 1);
}

TEST(SpecialMarks, TheyAreDrawnOnlyWhileShown) {
    Shown s({{'|', "one two"}, {'|', "three"}});
    EXPECT_FALSE(s.control.ShowSpecialCharacters());
    const QImage plain = s.control.grab().toImage();
    s.control.SetShowSpecialCharacters(true);
    EXPECT_TRUE(s.control.ShowSpecialCharacters());
    const QImage marked = s.control.grab().toImage();
    EXPECT_NE(plain, marked);
    s.control.SetShowSpecialCharacters(false);
    EXPECT_EQ(s.control.grab().toImage(), plain);
}
