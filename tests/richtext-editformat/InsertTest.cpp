// Notes, lines, symbols and links inserted at the caret, and text typed at a link's ends.
#include <gtest/gtest.h>

#include "EditFormatFixture.h"
#include "richtext/RVNumbering.h"

using namespace fxn;
using namespace fxn::test;

// The default document has one text item per paragraph, so items 0, 1 and 2 are "alpha beta",
// "gamma" and "delta". Whatever a command inserts shifts the items behind it, which is why the
// checks use other indexes than the set-ups.
TEST(InsertFormat, NotesLinesSymbols) {
    RunFormatCases({
        {"a footnote with its reference and a space to type at",
         [](Edited& e) { e.editor.SetCaret(1, 5); }, [](Edited& e) { e.format.InsertNote(false); },
         [](Edited& e) {
             EXPECT_EQ(e.shape(), QStringLiteral("alpha beta|gamma[%1]|delta").arg(rvsFootnote));
             auto* note = dynamic_cast<TRVFootnoteItemInfo*>(e.doc.GetItem(2));
             ASSERT_NE(note, nullptr);
             // The note has a document of its own, read here with the same shape(). No bar stands
             // between the reference and the space, so both are in one paragraph.
             EXPECT_EQ(e.shape(note->Document.get()),
                       QStringLiteral("[%1] ").arg(rvsNoteReference));
             EXPECT_EQ(note->Text, "1") << "numbered";
             EXPECT_EQ(e.style.TextStyles[size_t(note->TextStyleNo)].SubSuperScriptType,
                       rvsssSuperScript);
             // Item 2 is the note, and offset 1 is the place behind it.
             EXPECT_EQ(e.editor.Caret(), (TRVEditPosition{2, 1}));
         }},
        {"an endnote after a footnote counts on its own",
         [](Edited& e) {
             e.editor.SetCaret(0, 5);
             e.format.InsertNote(false);
             // The first note adds items before "delta", so that paragraph is no longer item 2 and
             // is reached as the last item.
             e.editor.SetCaret(e.doc.ItemCount() - 1, 5);
         },
         [](Edited& e) { e.format.InsertNote(true); },
         [](Edited& e) {
             auto* note = dynamic_cast<TRVEndnoteItemInfo*>(e.doc.GetItem(e.doc.ItemCount() - 1));
             ASSERT_NE(note, nullptr);
             // A count shared with the footnote would have made this the second note; "i" shows
             // that endnotes start at one.
             EXPECT_EQ(note->Text, "i");
         }},
        {"a horizontal line on its own line", [](Edited& e) { e.editor.SetCaret(0, 5); },
         [](Edited& e) { e.format.InsertLine(); },
         [](Edited& e) {
             // The line cuts "alpha beta" at offset 5, so the space stays at the start of the
             // second part.
             EXPECT_EQ(e.shape(), QStringLiteral("alpha|[%1]| beta|gamma|delta").arg(rvsBreak));
         }},
        {"a symbol in its font", [](Edited& e) { e.editor.SetCaret(1, 0); },
         [](Edited& e) { e.format.InsertSymbol(0x2211, "DejaVu Sans"); },
         [](Edited& e) {
             EXPECT_EQ(e.shape(), QStringLiteral("alpha beta|%1gamma|delta").arg(QChar(0x2211)));
             // font() finds an item only by its whole text, so this also shows that the symbol is
             // an item apart from "gamma".
             EXPECT_EQ(e.font(QString(QChar(0x2211))).FontName, "DejaVu Sans");
             EXPECT_EQ(e.font("gamma").FontName, "Arial");
         }},
        {"a symbol outside the basic plane", [](Edited& e) { e.editor.SetCaret(2, 5); },
         [](Edited& e) { e.format.InsertSymbol(0x1F600); },
         [](Edited& e) {
             // A code point above 0xFFFF takes two UTF-16 units in a QString, so the expected text
             // is built with fromUcs4 and not from one QChar. Without a font name the symbol joins
             // the item "delta".
             EXPECT_EQ(e.doc.GetItem(2)->ItemText,
                       QStringLiteral("delta") + QString::fromUcs4(U"\U0001F600"));
         }},
        {"a link: text in a jump style with its target", [](Edited& e) { e.select("gamma", 0, 5); },
         [](Edited& e) { e.format.InsertHyperlink("site", "https://example.org/"); },
         [](Edited& e) {
             TCustomRVItemInfo* link = e.find("site");
             ASSERT_NE(link, nullptr);
             EXPECT_TRUE(e.font("site").Jump);
             EXPECT_EQ(link->Tag, "https://example.org/");
         }},
    });
}

TEST(InsertFormat, TextTypedAtALinksEndsIsNotPartOfIt) {
    struct Case {
        const char* name;
        int styleNo;      // the link's text style
        const char* tag;  // its target
        int offset;       // where the text is typed
        const char* typed;
        const char* expectedLink;
    };
    const Case cases[] = {
        {"after a link in a jump style", 4, "#a", 4, "x", "link"},
        {"after a tagged link in a plain style", 0, "#a", 4, "x", "link"},
        {"before a link", 4, "#a", 0, "x", "link"},
        {"a pasted line after a link", 0, "#a", 4, "more text", "link"},
        {"inside a link it stays in the link", 4, "#a", 2, "x", "lixnk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The slashes make three items on one line: "see ", "link" and " here". The link is item
        // 1, with text in style 0 on both sides.
        Edited e({"see /link/ here"});
        // Style and target are set on the item directly, so a case can pair a target with the
        // plain style 0.
        e.doc.GetItem(1)->StyleNo = c.styleNo;
        e.doc.GetItem(1)->Tag = c.tag;
        e.editor.SetCaret(1, c.offset);
        e.editor.InsertText(c.typed);
        TCustomRVItemInfo* link = e.find(c.expectedLink);
        ASSERT_NE(link, nullptr) << e.shape().toStdString();
        EXPECT_EQ(link->Tag, c.tag);
        TCustomRVItemInfo* typed = e.find(c.typed);
        // Typed inside, "x" becomes part of "lixnk" and has no item of its own to check. In the
        // other cases the link is still "link", which contains neither "x" nor "more text", so the
        // checks below run.
        if (QString(c.expectedLink).contains(c.typed)) continue;
        ASSERT_NE(typed, nullptr) << e.shape().toStdString();
        EXPECT_TRUE(typed->Tag.isEmpty());
        EXPECT_FALSE(e.style.TextStyles[size_t(typed->StyleNo)].Jump);
        // It looks as the text beside the link.
        EXPECT_EQ(typed->StyleNo, 0);
    }
    // A link alone on its line: the typed text keeps its font but not the link's look.
    Edited alone({"link"});
    // The link's style is a copy of style 0 with four changes: jump, colour and underline make the
    // link's look, while bold stands for the font that must survive.
    TFontInfo link = alone.style.TextStyles[0];
    link.Jump = true;
    link.Color = 0xFF0000;
    link.Style.Include(fsUnderline);
    link.Style.Include(fsBold);
    alone.doc.GetItem(0)->StyleNo = alone.style.FindOrAddTextStyle(link);
    alone.doc.GetItem(0)->Tag = "#a";
    alone.editor.SetCaret(0, 4);
    alone.editor.InsertText("x");
    TCustomRVItemInfo* typed = alone.find("x");
    ASSERT_NE(typed, nullptr) << alone.shape().toStdString();
    const TFontInfo& font = alone.style.TextStyles[size_t(typed->StyleNo)];
    EXPECT_FALSE(font.Jump);
    EXPECT_EQ(font.Color, alone.style.TextStyles[0].Color);
    EXPECT_FALSE(font.Style.Has(fsUnderline));
    // Bold tells the two possible results apart: falling back to style 0 would also pass the
    // checks above, but would lose it.
    EXPECT_TRUE(font.Style.Has(fsBold));
}
