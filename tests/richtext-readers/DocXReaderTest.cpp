// The DOCX reader: packages made here part by part read into the expected structure, our own
// DOCX read back to the document it came from, and hostile packages refused or read safely.
#include <gtest/gtest.h>

#include <QBuffer>

#include "richtext/RVDocX.h"
#include "richtext/RVDocXReader.h"
#include "richtext/RVNumbering.h"
#include "richtext/RVZip.h"
#include "tests/richtext-readers/ReaderFixtures.h"

namespace fxn::test {
namespace {

// Builds small Word packages in memory, reads them into a document and compares the result with a
// short text outline. Small helpers write paragraphs and runs as XML, package() wraps them with
// fixed styles, numbering, notes and pictures, and readDocX() loads the bytes and returns the
// outline. The outline shows paragraphs, item borders, links, anchors, lists and tables; fonts,
// colours and alignment do not appear in it, so the tests look those up in the target's style
// lists. Two tests go the other way round, saving a document first and reading the saved bytes
// back. The last one expects loading to fail.
const char* const W =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math")";

// A package of the given parts; the document relationships name styles, numbering, notes, a
// picture, an outside link and one target that climbs out of the package.
QByteArray package(const QByteArray& body, const QByteArray& extraParts = {},
                   const QByteArray& documentHead = {}) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TRVZipPacker zip;
    zip.CreateZipInStream(&out);
    // The relationship types are shortened to "x/...", so the reader has to recognise a type by
    // what follows the slash. This first part leads from the package to word/document.xml.
    zip.Add(
        "_rels/.rels",
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="x/officeDocument" Target="word/document.xml"/></Relationships>)");
    // Targets are relative to the word folder: "media/p.png" means word/media/p.png. The bodies
    // name these ids, so renaming one here silently changes what a case tests.
    zip.Add(
        "word/_rels/document.xml.rels",
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rS" Type="x/styles" Target="styles.xml"/>)"
        R"(<Relationship Id="rN" Type="x/numbering" Target="numbering.xml"/>)"
        R"(<Relationship Id="rF" Type="x/footnotes" Target="footnotes.xml"/>)"
        R"(<Relationship Id="rP" Type="x/image" Target="media/p.png"/>)"
        R"(<Relationship Id="rOut" Type="x/image" Target="../../outside.png"/>)"
        R"(<Relationship Id="rL" Type="x/hyperlink" Target="http://example.com/" TargetMode="External"/>)"
        R"x(<Relationship Id="rJ" Type="x/hyperlink" Target="javascript:alert(1)" TargetMode="External"/>)x"
        R"(</Relationships>)");
    // Quote is based on Base and Base on Quote, a deliberate loop. Heading1 names no font and
    // Strong neither font nor size, so those values can only come from the document defaults,
    // Calibri and 22.
    zip.Add(
        "word/styles.xml",
        QByteArray("<w:styles ") + W + ">" +
            R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri"/><w:sz w:val="22"/></w:rPr></w:rPrDefault></w:docDefaults>)"
            R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style>)"
            R"(<w:style w:type="paragraph" w:styleId="Quote"><w:name w:val="Quote"/><w:basedOn w:val="Base"/><w:rPr><w:i/></w:rPr></w:style>)"
            R"(<w:style w:type="paragraph" w:styleId="Base"><w:name w:val="Base"/><w:basedOn w:val="Quote"/><w:pPr><w:jc w:val="center"/></w:pPr></w:style>)"
            R"(<w:style w:type="character" w:styleId="Strong"><w:name w:val="Strong"/><w:rPr><w:b/></w:rPr></w:style>)"
            "</w:styles>");
    // Numbers 1 and 2 share abstract list 0 and differ only in the start value 5; number 3 uses
    // the bullet list. The raw string with the x delimiter is needed because its XML contains a
    // bracket followed by a quote, which would end a plain raw string early.
    zip.Add(
        "word/numbering.xml",
        QByteArray("<w:numbering ") + W + ">" +
            R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/><w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl>)"
            R"x(<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%2)"/></w:lvl></w:abstractNum>)x"
            R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val="&#xF0B7;"/></w:lvl></w:abstractNum>)"
            R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"
            R"(<w:num w:numId="2"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="5"/></w:lvlOverride></w:num>)"
            R"(<w:num w:numId="3"><w:abstractNumId w:val="1"/></w:num>)"
            "</w:numbering>");
    // The separator note has id -1 and is not a real note; the bodies refer to id 1. The blank
    // before "note" survives because of xml:space, and the expected outline includes it.
    zip.Add(
        "word/footnotes.xml",
        QByteArray("<w:footnotes ") + W + ">" +
            R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)"
            R"(<w:footnote w:id="1"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> note</w:t></w:r></w:p></w:footnote>)"
            "</w:footnotes>");
    zip.Add("word/media/p.png", pngPicture(4, 3)->Data());
    // This picture really exists at the package root. If "../../outside.png" were clamped to the
    // root instead of rejected, it would be found and the picture case would show two pictures.
    zip.Add("outside.png", pngPicture(4, 3)->Data());
    if (!extraParts.isEmpty()) zip.Add("word/extra.xml", extraParts);
    // The body is pasted in unescaped, so it must be well-formed unless a test wants it broken.
    // documentHead goes before the root element, the only place where an XML declaration or a
    // DOCTYPE may stand.
    zip.Add("word/document.xml",
            documentHead + "<w:document " + W + "><w:body>" + body + "</w:body></w:document>");
    // A ZIP archive has its central directory at the end, so the packer is closed before the
    // buffer's bytes are taken.
    zip.Close();
    return out.data();
}

// A failed load is recorded with EXPECT and the outline is still returned: gtest's ASSERT macros
// need a function returning void. Callers may therefore ignore the result and still have the load
// checked.
QString readDocX(Target& t, const QByteArray& docx, const TRVDocXReaderProperties& props = {}) {
    QString error;
    EXPECT_TRUE(RVLoadDocXFromBytes(*t, docx, error, props)) << error.toStdString();
    return outline(*t);
}

// Takes a plain pointer, so callers pass constData() of a temporary; that works because the
// temporary lives until the end of the full expression. The properties come before the runs, as
// WordprocessingML orders them. Empty runs give an empty paragraph.
QByteArray p(const char* runs, const char* props = "") {
    return QByteArray("<w:p><w:pPr>") + props + "</w:pPr>" + runs + "</w:p>";
}
// The text is not escaped, so an ampersand or a "<" in it would break the part. Without xml:space,
// blanks at either end of the text could be lost.
QByteArray r(const char* text, const char* props = "") {
    return QByteArray("<w:r><w:rPr>") + props + "</w:rPr><w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r>";
}

// One package body and the outline it must give; the name is printed when the comparison fails.
struct Case {
    const char* name;
    QByteArray body;
    const char* outline;
};

TEST(DocXReader, Structure) {
    // The extent is in EMU, 9525 to a pixel at 96 dpi: 38100 / 9525 = 4 and 28575 / 9525 = 3, the
    // size of the stored picture.
    const QByteArray pic =
        R"(<w:r><w:drawing><wp:inline><wp:extent cx="38100" cy="28575"/><wp:docPr id="1" descr="alt text"/>)"
        R"(<a:graphic><a:graphicData><a:blip r:embed="rP"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
    // In the outlines "|" separates items and a new line starts a paragraph. Equal neighbouring
    // runs merge, so "a" and "b" give "ab". In the list case numbers 1 and 2 both become list0
    // because they share an abstract list, the second with "from 5", and number 3 becomes list1.
    // In the table, "2x1" is two columns by one row, and the "restart" cell takes in the vMerge
    // cell below it, giving "1x2". The nested table's cell ends with an empty paragraph, hence the
    // "P0|" after it.
    const Case cases[] = {
        {"runs join, breaks and tabs",
         p((r("a") + r("b") + "<w:r><w:tab/><w:t>c</w:t><w:br/><w:t>d</w:t></w:r>").constData()),
         "P0|ab|[-12]|c<br>|d"},
        {"page break starts a paragraph",
         p((r("a") + "<w:r><w:br w:type=\"page\"/></w:r>" + r("b")).constData()), "P0|a\nP0|b"},
        {"links: outside, anchor, script dropped",
         p((QByteArray("<w:hyperlink r:id=\"rL\" w:anchor=\"s\">") + r("out") + "</w:hyperlink>" +
            "<w:hyperlink w:anchor=\"top\">" + r("in") + "</w:hyperlink>" +
            "<w:hyperlink r:id=\"rJ\">" + r("js") + "</w:hyperlink>")
               .constData()),
         "P0|out(link:http://example.com/#s)|in(link:#top)|js"},
        {"field link and page label",
         p((QByteArray("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> "
                       "HYPERLINK \"b.htm\" </w:instrText></w:r>"
                       "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>") +
            r("shown") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" +
            "<w:fldSimple w:instr=\"PAGE\">" + r("9") + "</w:fldSimple>")
               .constData()),
         "P0|shown(link:b.htm)|[-208]"},
        {"bookmarks, the editor's own dropped",
         p((QByteArray("<w:bookmarkStart w:id=\"0\" w:name=\"_GoBack\"/><w:bookmarkStart "
                       "w:id=\"1\" w:name=\"m\"/>") +
            r("x"))
               .constData()),
         "P0{#m}|x"},
        {"tracked changes accepted",
         p((QByteArray("<w:ins>") + r("kept") +
            "</w:ins><w:del><w:r><w:delText>gone</w:delText></w:r></w:del>")
               .constData()),
         "P0|kept"},
        {"footnote with its number",
         p((r("x") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>").constData()),
         "P0|x|[note-203:P0|[-205]| note]"},
        {"picture inside the package, one outside it dropped",
         p((pic + QByteArray(pic).replace("rP", "rOut")).constData()), "P0|[picture 4x3]"},
        {"lists: restart by override",
         p(r("a").constData(), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>") +
             p(r("b").constData(),
               "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>") +
             p(r("c").constData(),
               "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr>") +
             p(r("d").constData(),
               "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr>"),
         "P0|[list0.0]|a\nP0|[list0.1]|b\nP0|[list0.0 from 5]|c\nP0|[list1.0]|d"},
        {"table with spans and a nested table",
         "<w:tbl><w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/></w:tblGrid>"
         "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>" +
             p(r("ab").constData()) +
             "</w:tc></w:tr>"
             "<w:tr><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>" +
             p(r("v").constData()) +
             "</w:tc>"
             "<w:tc><w:tbl><w:tr><w:tc>" +
             p(r("n").constData()) + "</w:tc></w:tr></w:tbl>" + p("") +
             "</w:tc></w:tr>"
             "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr>" +
             p("") + "</w:tc><w:tc>" + p(r("z").constData()) + "</w:tc></w:tr></w:tbl>",
         "P0|T3x2[0,0 2x1:P0|ab][1,0 1x2:P0|v][1,1:P0|T1x1[0,0:P0|n]\nP0|][2,1:P0|z]"},
        {"equation keeps its text", p("<m:oMath><m:r><m:t>x=1</m:t></m:r></m:oMath>"), "P0|x=1"},
    };
    for (const Case& c : cases) {
        // A fresh target for each case keeps list numbers starting at 0; a shared one would shift
        // the "list0" of later cases.
        Target t;
        EXPECT_EQ(readDocX(t, package(c.body)).toStdString(), c.outline) << c.name;
    }
}

TEST(DocXReader, StyleChainsAndHeadings) {
    Target t;
    // The templates have to be there before the load, because the heading is expected to be tied
    // to one of them by its id.
    t.style->StyleTemplates.AddStandardStyleTemplates();
    readDocX(
        t,
        package(
            p(r("Title").constData(), "<w:pStyle w:val=\"Heading1\"/>") +
            p(r("quoted").constData(), "<w:pStyle w:val=\"Quote\"/>") +
            p(r("strong", "<w:rStyle w:val=\"Strong\"/><w:color w:val=\"FF0000\"/>").constData())));
    TRVDocument& d = *t;
    // One item per paragraph; the fixed indexes below rely on this, so the test stops here if the
    // count differs.
    ASSERT_EQ(d.ItemCount(), 3);
    const TParaInfo& heading = t.style->ParaStyles[size_t(d.GetItem(0)->ParaNo)];
    // The package states no outline level for Heading1, so the 1 must come from the style being a
    // heading.
    EXPECT_EQ(heading.OutlineLevel, 1);
    EXPECT_EQ(heading.StyleTemplateId, t.style->StyleTemplates.FindByName("heading 1")->Id);
    const TFontInfo& title = t.style->TextStyles[size_t(d.GetItem(0)->StyleNo)];
    EXPECT_TRUE(title.Style.Has(fsBold));
    // Both w:sz and SizeDouble count half points, so 32 is 16 pt. It replaces the default of 22.
    EXPECT_EQ(title.SizeDouble, 32);
    EXPECT_EQ(title.FontName.toStdString(), "Calibri");
    // a circular chain ends; its own properties still count
    EXPECT_EQ(t.style->ParaStyles[size_t(d.GetItem(1)->ParaNo)].Alignment, rvaCenter);
    EXPECT_TRUE(t.style->TextStyles[size_t(d.GetItem(1)->StyleNo)].Style.Has(fsItalic));
    // Three sources meet in this run: bold from the character style, red from the run's own
    // properties and size 22 from the document defaults.
    const TFontInfo& strong = t.style->TextStyles[size_t(d.GetItem(2)->StyleNo)];
    EXPECT_TRUE(strong.Style.Has(fsBold));
    EXPECT_EQ(strong.Color, clRed);
    EXPECT_EQ(strong.SizeDouble, 22);
}

TEST(DocXReader, NumberedListsReuseOnlyWhenAsked) {
    const QByteArray docx = package(
        p(r("a").constData(), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>"));
    // The same package is read twice into one target. With reuse the second read finds the list
    // style made by the first, leaving one; without it a second is added.
    for (bool reuse : {true, false}) {
        Target t;
        TRVDocXReaderProperties props;
        props.CanReuseNumberedLists = reuse;
        readDocX(t, docx, props);
        readDocX(t, docx, props);
        EXPECT_EQ(t.style->ListStyles.size(), reuse ? 1u : 2u);
        // Word counts levels from 1 in "%1.", while the format string counts its arguments from 0,
        // so "%1." becomes "%0:s.".
        EXPECT_EQ(t.style->ListStyles[0].Levels[0].FormatString.toStdString(), "%0:s.");
    }
}

TEST(DocXReader, OurOwnDocXReadsBack) {
    Target source;
    // Style 0 is already in the target, so the bold style pushed first becomes number 1 and the
    // link style number 2, the numbers used by the AddText calls below.
    TFontInfo bold;
    bold.Style.Include(fsBold);
    bold.FontName = QStringLiteral("Arial");
    source.style->TextStyles.push_back(bold);
    TFontInfo link;
    link.Jump = true;
    source.style->TextStyles.push_back(link);
    TRVDocument& d = *source;
    d.AddText(QStringLiteral("plain "), 0, 0);
    // A paragraph number of -1 continues the current paragraph; 0 or more starts a new one in that
    // paragraph style.
    d.AddText(QStringLiteral("bold"), 1, -1);
    // SetBR starts a new line within the same paragraph, which the outline shows as "<br>".
    d.AddText(QStringLiteral("second line"), 0, -1).SetBR(true);
    // The link is made of two parts: the style with Jump set and the address in the item's Tag.
    d.AddText(QStringLiteral("a link"), 2, 0).Tag = QStringLiteral("http://example.com/");
    auto cp = std::make_unique<TRVCPInfo>();
    cp->Name = QStringLiteral("mark");
    // The checkpoint goes to the item added last, the link, so this has to run before the note is
    // added.
    d.GetItem(d.ItemCount() - 1)->Checkpoint = std::move(cp);
    auto note = std::make_unique<TRVFootnoteItemInfo>(&d);
    // The reference item is created for the note's own document, not the outer one, and comes
    // first so that the note's number precedes its text.
    note->Document->AddItem(std::make_unique<TRVNoteReferenceItemInfo>(note->Document.get()), 0);
    note->Document->AddText(QStringLiteral(" in the note"), 0, -1);
    d.AddItem(std::move(note), -1);
    // Runs once the note is in the document, so that the numbering takes it in before saving.
    RVUpdateSeqNumbers(d);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(SaveDocXToStream(d, out));
    Target back;
    // The expected value is the source's own outline rather than fixed text, so both sides are
    // printed by the same function.
    EXPECT_EQ(readDocX(back, out.data()).toStdString(), outline(d).toStdString());
}

// Text holding characters XML cannot carry: controls are left out (never "?"), tabs and line
// breaks become Word's own elements and read back as a tab item and a new line.
TEST(DocXReader, ControlCharactersInTextReadBackWithout) {
    // The literals are split after each escape because a hex escape takes all the hex digits that
    // follow: "\x01b" would be the single character 0x1B, not a control and a "b". XML 1.0 allows
    // only tab, line feed and carriage return below 0x20, and excludes 0xFFFE and 0xFFFF.
    const struct {
        const char* what;
        QString text;
        const char* outline;
    } cases[] = {
        {"controls left out",
         QStringLiteral("a\x01"
                        "b\x1F"
                        "c\x0B"
                        "d\x0C"
                        "e\x07"),
         "P0|abcde"},
        {"only controls", QStringLiteral("\x01\x02"), "P0|"},
        {"tab", QStringLiteral("left\tright"), "P0|left|[-12]|right"},
        {"line feed", QStringLiteral("one\ntwo"), "P0|one<br>|two"},
        {"carriage return and line feed once", QStringLiteral("one\r\ntwo"), "P0|one<br>|two"},
        {"line separator", QStringLiteral("one") + QChar(0x2028) + QStringLiteral("two"),
         "P0|one<br>|two"},
        {"non-characters", QStringLiteral("x") + QChar(0xFFFE) + QChar(0xFFFF) + "y", "P0|xy"},
    };
    for (const auto& c : cases) {
        Target source;
        source->AddText(c.text, 0, 0);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(SaveDocXToStream(*source, out)) << c.what;
        EXPECT_FALSE(out.data().isEmpty()) << c.what;
        Target back;
        QString read = readDocX(back, out.data());
        // Turns "one|<br>|two" into "one<br>|two", so a break counts the same whether or not it
        // stands apart from the text before it.
        read.replace(QStringLiteral("|<br>"), QStringLiteral("<br>"));
        EXPECT_EQ(read.toStdString(), c.outline) << c.what;
        // No input holds a question mark, so one found here could only have replaced a character.
        EXPECT_FALSE(read.contains(u'?')) << c.what;
    }
}

TEST(DocXReader, HostilePackages) {
    Target t;
    QString error;
    EXPECT_FALSE(RVLoadDocXFromBytes(*t, "not a zip", error));
    EXPECT_FALSE(error.isEmpty());
    const QByteArray dtd =
        package(p(r("x").constData()), {},
                "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY a \"aaaa\">]>");
    EXPECT_FALSE(RVLoadDocXFromBytes(*t, dtd, error));
    // Checking the message shows that the load failed over the DOCTYPE and not over something else
    // in the package.
    EXPECT_TRUE(error.contains("DOCTYPE")) << error.toStdString();
    // deep nesting, a broken part: read safely as far as it goes
    QByteArray deep;
    // Opens 10000 elements and closes none, so the part is both very deep and not well-formed. The
    // reader must return an error without exhausting the stack.
    for (int i = 0; i < 5000; ++i) deep += "<w:sdt><w:sdtContent>";
    Target t2;
    EXPECT_FALSE(RVLoadDocXFromBytes(*t2, package(deep), error));
}

}  // namespace
}  // namespace fxn::test
