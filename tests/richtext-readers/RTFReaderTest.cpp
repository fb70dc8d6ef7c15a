// The RTF reader: documents written by our writer read back to the same RTF, and RTF from other
// writers read into the expected structure; hostile input ends safely.
#include <gtest/gtest.h>

#include "richtext/RVNumbering.h"
#include "richtext/RVRTFReader.h"
#include "tests/richtext-readers/ReaderFixtures.h"

namespace fxn::test {
namespace {

// Loads RTF into a document with RVLoadRTFFromBytes and compares its outline, and in places its
// styles, with what is expected. The input comes from two sources: the document made by buildRich
// and written by rtfOf, which must survive the way back, and literal RTF in the manner of other
// programs. readRTF loads and flattens in one call, and a failed load is reported without ending
// the test. It adds to the Target it is given, and two tests read twice into the same one to see
// which styles are reused. The tests for refused and for extreme input call the loader directly,
// since there a load may fail.
QString readRTF(Target& t, const QByteArray& rtf, const TRVRTFReaderProperties& props = {}) {
    QString error;
    EXPECT_TRUE(RVLoadRTFFromBytes(*t, rtf, error, props)) << error.toStdString();
    return outline(*t);
}

// A document with each kind of content the writer and reader share.
void buildRich(Target& t) {
    // Items refer to styles by index, so the styles are added first. The indexes 1 and 2 used
    // below rely on a new Target having exactly one text style and one paragraph style, and list 0
    // on it having no list yet.
    TRVStyle& st = *t.style;
    TFontInfo bold;
    bold.Style.Include(fsBold);
    bold.Color = clRed;
    st.TextStyles.push_back(bold);  // 1
    TFontInfo link;
    link.Jump = true;
    link.Color = clBlue;
    link.Style.Include(fsUnderline);
    st.TextStyles.push_back(link);  // 2
    TParaInfo centred;
    centred.Alignment = rvaCenter;
    centred.SpaceBefore = 10;
    centred.Options.Include(rvpaoKeepWithNext);
    st.ParaStyles.push_back(centred);  // 1
    TRVListInfo numbered;
    TRVListLevel l0;
    l0.ListType = rvlstDecimal;
    // The number in the placeholder is the level whose counter is shown. Level 0 shows its own as
    // "1.", and level 1 uses %1 and so shows only its own letter, as in "a)".
    l0.FormatString = QStringLiteral("%0:s.");
    l0.LeftIndent = 24;
    // Starts as a copy, so the two levels differ only in the three fields set below.
    TRVListLevel l1 = l0;
    l1.ListType = rvlstLowerAlpha;
    l1.FormatString = QStringLiteral("%1:s)");
    l1.LeftIndent = 48;
    numbered.Levels = {l0, l1};
    st.ListStyles.push_back(numbered);

    TRVDocument& d = *t;
    // The numbers after the text are the text style and the paragraph style; -1 in place of the
    // latter continues the current paragraph.
    d.AddText(QStringLiteral("Plain "), 0, 0);
    d.AddText(QStringLiteral("bold red"), 1, -1);
    // An accented Latin letter and two Chinese ones, so that characters outside ASCII have to
    // survive the round trip as well.
    d.AddText(QStringLiteral("Centred caf\u00e9 \u4e2d\u6587"), 0, 1);
    auto& linkItem = d.AddText(QStringLiteral("a link"), 2, 0);
    linkItem.Tag = QStringLiteral("http://example.com/x.htm");
    auto cp = std::make_unique<TRVCPInfo>();
    cp->Name = QStringLiteral("here");
    // The last item is the link just added, so the bookmark and the link sit on the same item.
    d.GetItem(d.ItemCount() - 1)->Checkpoint = std::move(cp);
    // The levels run 0, 1, 0, so the list goes down and comes back to the outer level within one
    // list.
    for (int i = 0; i < 3; ++i) {
        auto m = std::make_unique<TRVMarkerItemInfo>(&d);
        m->ListNo = 0;
        m->Level = i == 1 ? 1 : 0;
        d.AddItem(std::move(m), 0);
        d.AddText(QStringLiteral("item %1").arg(i), 0, -1);
    }
    auto table = std::make_unique<TRVTableItemInfo>(&d, 2, 3);
    // Relies on a new cell already holding one item, whose text is replaced here.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            table->Cell(r, c)->GetItem(0)->ItemText = QStringLiteral("c%1%2").arg(r).arg(c);
    // The last two arguments are columns, then rows. This joins the first two cells of the top
    // row; the next call joins both rows of the last column.
    table->MergeCells(0, 0, 2, 1);
    table->MergeCells(0, 2, 1, 2);
    d.AddItem(std::move(table), 0);
    d.AddText(QStringLiteral("before tab"), 0, 0);
    d.AddItem(std::make_unique<TRVTabItemInfo>(&d), -1);
    d.AddText(QStringLiteral("after tab"), 0, -1);
    // A line break within the paragraph, unlike the new paragraphs started by a style number.
    d.AddText(QStringLiteral("next line"), 0, -1).SetBR(true);
    auto pic = std::make_unique<TRVGraphicItemInfo>(&d);
    pic->Image = pngPicture(8, 6);
    d.AddItem(std::move(pic), 0);
    auto note = std::make_unique<TRVFootnoteItemInfo>(&d);
    // The note has a document of its own. Its first item is the reference mark, created with that
    // inner document as its parent rather than the outer one.
    note->Document->AddItem(std::make_unique<TRVNoteReferenceItemInfo>(note->Document.get()), 0);
    note->Document->AddText(QStringLiteral(" note text"), 0, -1);
    d.AddItem(std::move(note), -1);
    // Marker texts and note numbers depend on what stands before them, so both are worked out once
    // the document is complete.
    RVUpdateListMarkers(d);
    RVUpdateSeqNumbers(d);
}

TEST(RTFReader, WriteReadWriteGivesTheSameRTF) {
    Target source;
    buildRich(source);
    const QByteArray first = rtfOf(*source);
    Target back;
    readRTF(back, first);
    const QByteArray second = rtfOf(*back);
    // Latin-1 maps each byte to one character, so no byte is lost in the comparison or in the
    // failure message.
    EXPECT_EQ(QString::fromLatin1(second).toStdString(), QString::fromLatin1(first).toStdString());
    // Equal RTF alone is not enough: content the writer leaves out would be missing from both
    // texts. Comparing with the source document catches that.
    EXPECT_EQ(outline(*back).toStdString(), outline(*source).toStdString());
}

TEST(RTFReader, StylesAreMergedIntoTheTarget) {
    Target source;
    buildRich(source);
    const QByteArray rtf = rtfOf(*source);
    Target t;
    readRTF(t, rtf);
    // Counted after the first read, because that one is expected to add styles to those the Target
    // starts with.
    const size_t texts = t.style->TextStyles.size(), paras = t.style->ParaStyles.size();
    readRTF(t, rtf);  // the same document again: no new styles
    EXPECT_EQ(t.style->TextStyles.size(), texts);
    EXPECT_EQ(t.style->ParaStyles.size(), paras);
}

// Two tests further down declare a local Case with other fields, which hides this one inside them.
struct Case {
    const char* name;
    const char* rtf;
    const char* outline;
};

TEST(RTFReader, ForeignRTF) {
    const Case cases[] = {
        {"unicode with fallback", R"({\rtf1\ansi\uc1 A\u8364?B\uc2\u8212??C\par})",
         "P0|A\u20acB\u2014C"},
        {"code page of the font",
         R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}{\f1\fcharset204 Times;}}\f1 \'c0\'e1\f0\'e9\par})",
         "P0|\u0410\u0431|\u00e9"},
        {"double-byte code page", R"({\rtf1\ansi\ansicpg936 \'d6\'d0\par})", "P0|\u4e2d"},
        {"list tables without the optional mark; a level showing nothing is no list",
         R"({\rtf1{\listtable{\list{\listlevel\levelnfc23{\leveltext \'01\u8226 ?;}{\levelnumbers;}}\listid5})"
         R"({\list{\listlevel\levelnfc255{\leveltext \'00;}{\levelnumbers;}}\listid6}})"
         R"({\listoverridetable{\listoverride\listid5\ls1}{\listoverride\listid6\ls2}})"
         R"(\pard\ls1 a\par\pard\ls2 b\par})",
         "P0|[list0.0]|a\nP0|b"},
        {"a restart shown only in the list texts",
         R"({\rtf1{\*\listtable{\list{\listlevel\levelnfc0{\leveltext \'02\'00.;}{\levelnumbers\'01;}}\listid5}})"
         R"({\*\listoverridetable{\listoverride\listid5\ls1}})"
         R"(\pard\ls1{\listtext 1.\tab}a\par\pard\ls1{\listtext 2.\tab}b\par\pard x\par)"
         R"(\pard\ls1{\listtext 1.\tab}c\par\pard\ls1{\listtext 2.\tab}d\par\pard\ls1 e\par})",
         "P0|[list0.0]|a\nP0|[list0.0]|b\nP0|x\nP0|[list0.0 from "
         "1]|c\nP0|[list0.0]|d\nP0|[list0.0]|e"},
        {"empty cells past the row's definitions dropped",
         R"({\rtf1\trowd\cellx1000\cellx2000\pard\intbl a\cell\cell\cell\cell\row\pard z\par})",
         "P0|T1x2[0,0:P0|a][0,1:P0|]\nP0|z"},
        {"nested table fallback skipped",
         R"({\rtf1\trowd\cellx1000\pard\intbl a\cell\row{\nonesttables\par fallback}\pard b\par})",
         "P0|T1x1[0,0:P0|a]\nP0|b"},
        {"cell edges a twip apart are one",
         R"({\rtf1\trowd\cellx1000\cellx2000\pard\intbl a\cell b\cell\row)"
         R"(\trowd\cellx1001\cellx2000\pard\intbl c\cell d\cell\row\pard e\par})",
         "P0|T2x2[0,0:P0|a][0,1:P0|b][1,0:P0|c][1,1:P0|d]\nP0|e"},
        {"unknown optional destination skipped", R"({\rtf1 a{\*\unknownthing b}c\par})", "P0|ac"},
        {"header, info and comments dropped",
         R"({\rtf1{\info{\title T}}{\header H}a{\*\atnid x}{\annotation note}b\par})", "P0|ab"},
        {"hyperlink with bookmark and frame",
         R"({\rtf1{\field{\*\fldinst HYPERLINK "a.htm" \\l "m" \\t "_blank"}{\fldrslt go}}\par})",
         "P0|go(link:a.htm#m)"},
        {"script link keeps its text",
         R"x({\rtf1{\field{\*\fldinst HYPERLINK "javascript:alert(1)"}{\fldrslt click}}\par})x",
         "P0|click"},
        {"bookmark and line break", R"({\rtf1{\*\bkmkstart top}one\line two\par})",
         "P0{#top}|one<br>|two"},
        {"page field is a label", R"({\rtf1 p{\field{\*\fldinst PAGE}{\fldrslt 7}}\par})",
         "P0|p|[-208]"},
        {"empty paragraphs", R"({\rtf1\par\par x\par})", "P0|\nP0|\nP0|x"},
        {"nested table",
         R"({\rtf1\trowd\cellx2000\pard\intbl\itap2 a\nestcell{\*\nesttableprops\trowd\cellx1000\nestrow}\cell\row\pard z\par})",
         "P0|T1x1[0,0:P0|T1x1[0,0:P0|a]]\nP0|z"},
        {"vertical merge",
         R"({\rtf1\trowd\clvmgf\cellx1000\cellx2000\pard\intbl a\cell b\cell\row)"
         R"(\trowd\clvmrg\cellx1000\cellx2000\pard\intbl\cell c\cell\row\pard\par})",
         "P0|T2x2[0,0 1x2:P0|a][0,1:P0|b][1,1:P0|c]\nP0|"},
        {"old-style bullets", R"({\rtf1{\*\pn\pnlvlblt{\pntxtb \'b7}}one\par})",
         "P0|[list0.0]|one"},
        {"footnote", R"({\rtf1 x\chftn{\footnote\chftn  fn}\par})",
         "P0|x|[note-203:P0|[-205]| fn]"},
        {"hidden text kept", R"({\rtf1 a{\v b}\par})", "P0|a|b"},
        {"text box",
         R"({\rtf1 a{\shp{\*\shpinst{\sp{\sn x}{\sv 1}}{\shptxt box\par}}{\shprslt old}}\par})",
         "P0|a|[note-207:P0|box]"},
    };
    for (const Case& c : cases) {
        Target t;
        EXPECT_EQ(readRTF(t, c.rtf).toStdString(), c.outline) << c.name;
    }
}

// The default properties keep both, as the rows above show. With the hidden run and the note gone,
// "a" and "b" have the same style and become one item.
TEST(RTFReader, OptionsDropNotesAndHiddenText) {
    TRVRTFReaderProperties props;
    props.ReadNotes = false;
    props.KeepHiddenText = false;
    Target t;
    EXPECT_EQ(readRTF(t, R"({\rtf1 a{\v hidden}{\footnote n}b\par})", props).toStdString(),
              "P0|ab");
}

// The same text is read twice into one Target. With reuse the second read finds the list made by
// the first and one list style remains; without it a second one is added, so that numbering can
// start afresh.
TEST(RTFReader, NumberedListsReuseOnlyWhenAsked) {
    const QByteArray rtf =
        R"({\rtf1{\*\listtable{\list{\listlevel\levelnfc0{\leveltext\'02\'00.;}{\levelnumbers\'01;}}\listid5}})"
        R"({\*\listoverridetable{\listoverride\listid5\ls1}}\pard\ls1 a\par})";
    for (bool reuse : {true, false}) {
        Target t;
        TRVRTFReaderProperties props;
        props.CanReuseNumberedLists = reuse;
        readRTF(t, rtf, props);
        readRTF(t, rtf, props);
        EXPECT_EQ(t.style->ListStyles.size(), reuse ? 1u : 2u);
        // In \leveltext the first byte is the length, 2, followed by the placeholder \'00 for
        // level 0 and the dot. The reader turns that into "%0:s.".
        EXPECT_EQ(t.style->ListStyles[0].Levels[0].FormatString.toStdString(), "%0:s.");
    }
}

TEST(RTFReader, RefusesWhatIsNoRTF) {
    Target t;
    QString error;
    EXPECT_FALSE(RVLoadRTFFromBytes(*t, "plain text", error));
    // A refusal must also leave a message, because callers have nothing else to show.
    EXPECT_FALSE(error.isEmpty());
}

TEST(RTFReader, HostileInputEndsSafely) {
    // Far more open groups than a reader recursing once per group could be expected to hold on its
    // stack.
    const QByteArray deep = "{\\rtf1 " + QByteArray(200000, '{') + "x" + QByteArray(200000, '}');
    // Announces 2147483647 bytes of picture data, the largest 32-bit signed value, with only a few
    // bytes following.
    const QByteArray bin = "{\\rtf1{\\pict\\pngblip\\bin2147483647 abc}}";
    // Both numbers are too large for a 32-bit integer, one in each direction.
    const QByteArray huge = "{\\rtf1\\fs99999999999999999999 a\\li-99999999999999\\par}";
    QByteArray tables = "{\\rtf1";
    // Goes one nesting level deeper with each cell, up to 49, while the limit below allows a table
    // depth of 16.
    for (int i = 0; i < 50; ++i) tables += "\\itap" + QByteArray::number(i) + " x\\nestcell";
    tables += "}";
    // Defines 3000 columns ten twips apart and then fills as many cells, so both the definitions
    // and the contents exceed the cap of 1000.
    QByteArray cells = "{\\rtf1\\trowd";
    for (int i = 0; i < 3000; ++i) cells += "\\cellx" + QByteArray::number(i * 10);
    cells += "\\intbl ";
    for (int i = 0; i < 3000; ++i) cells += "a\\cell ";
    cells += "\\row}";
    // What each may come to: cut nesting and capped columns keep it linear in the input.
    const struct {
        const char* name;
        QByteArray rtf;
        int maxItems, maxTableDepth, maxCells;
    } cases[] = {{"deep groups", deep, 1, 0, 0},
                 {"a binary run past the end", bin, 1, 0, 0},
                 {"huge numbers", huge, 1, 0, 0},
                 {"tables nested fifty deep", tables, 100, 16, 100},
                 {"three thousand cells in a row", cells, 1001, 1, 1000}};
    for (const auto& c : cases) {
        Target t;
        QString error;
        // The result is ignored on purpose: refusing such input is as good as reading part of it,
        // as long as the call returns and the document stays within the limits.
        RVLoadRTFFromBytes(*t, c.rtf, error);
        // The output is not used; the call makes the writer, too, go through whatever was built
        // from this input.
        rtfOf(*t);
        const Extent e = extent(*t);
        EXPECT_LE(e.items, c.maxItems) << c.name;
        EXPECT_LE(e.tableDepth, c.maxTableDepth) << c.name;
        EXPECT_LE(e.cells, c.maxCells) << c.name;
    }
}

// Word and LibreOffice write \ltrpar and \ltrch everywhere: a direction is read only where it
// differs from the surrounding one (the document's for paragraphs, the paragraph's for text).
TEST(RTFReader, DirectionsOnlyWhereTheyDifferFromTheSurroundingOne) {
    // rvbdUnspecified is expected where left to right merely repeats the surroundings. In the
    // \rtldoc row the paragraph is therefore rvbdLeftToRight, while its \ltrch run, which agrees
    // with the paragraph, stays unspecified. A \rtlch run is expected as rvbdRightToLeft even in a
    // right-to-left paragraph.
    struct Case {
        const char* name;
        const char* rtf;
        TRVBiDiMode para, text;
    } cases[] = {
        {"left to right everywhere", R"({\rtf1\ansi\pard\ltrpar\plain\ltrch a\par})",
         rvbdUnspecified, rvbdUnspecified},
        {"complex-script pair ending left to right",
         R"({\rtf1\ansi\pard\ltrpar{\rtlch\fcs1 \ltrch\fcs0 a}\par})", rvbdUnspecified,
         rvbdUnspecified},
        {"right-to-left paragraph", R"({\rtf1\ansi\pard\rtlpar\rtlch a\par})", rvbdRightToLeft,
         rvbdRightToLeft},
        {"left-to-right run in a right-to-left paragraph",
         R"({\rtf1\ansi\pard\rtlpar\ltrch a\par})", rvbdRightToLeft, rvbdLeftToRight},
        {"left-to-right paragraph of a right-to-left document",
         R"({\rtf1\ansi\rtldoc\pard\ltrpar\ltrch a\par})", rvbdLeftToRight, rvbdUnspecified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target t;
        readRTF(t, c.rtf);
        // Guards the access to item 0. On failure it leaves the whole test, so the remaining rows
        // are not run.
        ASSERT_GT(t->ItemCount(), 0);
        TCustomRVItemInfo* item = t->GetItem(0);
        // Both directions are looked up through the first item alone, which is why each row holds
        // a single short run.
        EXPECT_EQ(t.style->ParaStyles[size_t(item->ParaNo)].BiDiMode, c.para);
        EXPECT_EQ(t.style->TextStyles[size_t(item->StyleNo)].BiDiMode, c.text);
    }
}

// Lists whose markers are text (a bullet or a number, a tab, a hanging indent: pandoc's RTF)
// become lists at the levels their indents give; other hanging paragraphs stay paragraphs.
TEST(RTFReader, ListsWrittenAsText) {
    // Indents of 360 and 720 twips become levels 0 and 1. "2." carries on from "1." and needs no
    // start value, whereas "4)" after a plain paragraph is given as "from 4". A bullet with
    // nothing after its tab is no list item and keeps both as content.
    struct Case {
        const char* name;
        const char* body;
        const char* outline;
    } cases[] = {
        {"bullets at two levels",
         "{\\pard\\li360\\fi-360 \\bullet\\tx360\\tab one\\par}"
         "{\\pard\\li720\\fi-360 \\endash\\tx360\\tab deep\\par}"
         "{\\pard\\li360\\fi-360 \\bullet\\tx360\\tab two\\par}",
         "P2|[list0.0]|one\nP2|[list0.1]|deep\nP2|[list0.0]|two"},
        {"numbers keep the numbers shown",
         "{\\pard\\li360\\fi-360 1.\\tab a\\par}{\\pard\\li360\\fi-360 2.\\tab b\\par}"
         "{\\pard plain\\par}{\\pard\\li360\\fi-360 4)\\tab c\\par}",
         "P0|[list0.0 from 1]|a\nP0|[list0.0]|b\nP0|plain\nP0|[list0.0 from 4]|c"},
        {"a hanging paragraph without a marker, a marker alone",
         "{\\pard\\li360\\fi-360 Term\\tab text\\par}{\\pard\\li360\\fi-360 \\bullet\\tab\\par}",
         "P1|Term|[-12]|text\nP1|\u2022|[-12]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target t;
        // The rows hold only paragraphs; the header, a font table and the closing brace are added
        // here. Starting from a QByteArray makes + join the texts, which two plain character
        // pointers could not do.
        EXPECT_EQ(readRTF(t, QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}") + c.body + "}")
                      .toStdString(),
                  c.outline);
    }
}

}  // namespace
}  // namespace fxn::test
