// The HTML reader: HTML read into the expected structure, character sets found as browsers
// find them, style sheet rules applied, our own HTML read back to its document, hostile input
// read into a bounded document.
#include <gtest/gtest.h>

#include <set>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "richtext/RVHTML.h"
#include "richtext/RVHTMLReader.h"
#include "richtext/RVNumbering.h"
#include "richtext/RVReadBuilder.h"
#include "tests/Fxn7Process.h"
#include "tests/richtext-readers/ReaderFixtures.h"

namespace fxn::test {
namespace {

// Reads HTML bytes into a fresh document and checks what comes out, mostly as a one-string outline
// of paragraphs, items, lists and tables. The base argument is the folder against which relative
// pictures and style sheets are resolved. What the outline leaves out, such as colours, sizes and
// alignment, is looked up through the style numbers stored in the items. Style templates must be
// added to the target before reading, since the reader ties headings and links to them. Later
// tests save a document and read it back, and measure the size of what very large or deep input
// produces.
QString readHTML(Target& t, const QByteArray& html, const QString& base = {}) {
    QString error;
    EXPECT_TRUE(RVLoadHTMLFromBytes(*t, html, error, base)) << error.toStdString();
    return outline(*t);
}

// The outline field holds whatever text the test compares: document outlines in one test, marker
// kinds in another.
struct Case {
    const char* name;
    const char* html;
    const char* outline;
};

TEST(HTMLReader, Structure) {
    // P0 and P1 are paragraph style numbers, so "P1" for pre means it got a style of its own.
    // Blanks collapse and vanish at a block's end, but the one in "<pre>d </pre>" stays. The
    // number after "list" is a style index, not a count of lists: a lone ol holding a ul comes out
    // as list1. A script link loses its address but keeps its text. In tables "2x1" means two
    // columns by one row.
    const Case cases[] = {
        {"paragraphs and blanks", "<p>  a\n  b </p><p>c</p>", "P0|a b\nP0|c"},
        {"a caption is a paragraph above its table",
         "<table><caption>Cap</caption><tr><td>a</td></tr></table>", "P0|Cap\nP0|T1x1[0,0:P0|a]"},
        {"buttons keep their labels",
         "<p>Press <button>Go</button> or <input type=\"submit\" value=\"Send\"><input "
         "type=\"text\" value=\"typed\"></p>",
         "P0|Press Go or Send"},
        {"blanks a browser collapses at a block's end",
         "<p>a <b>b </b> </p><ul><li>c\n</li></ul><pre>d </pre>", "P0|a |b\nP0|[list0.0]|c\nP1|d "},
        {"textless anchors in an item stay in its paragraph",
         "<ul><li><a name=\"x\"></a>a <a id=\"y\"></a>b</li><li><a name=\"z\"></a></li>"
         "<li>c</li></ul>",
         "P0|[list0.0]{#x}|a {#y}|b\nP0{#z}|[list0.0]\nP0|[list0.0]|c"},
        {"textless anchors opening or ending an item's paragraph",
         "<ul><li><a id=\"y\"/><a id=\"z\"/>b</li></ul><ol><li><p>a <a id=\"q\"></a></p>"
         "<ul><li>b</li></ul></li></ol>",
         "P0|[list0.0]{#y}|{#z}|b\nP0|[list2.0 from 1]{#q}|a\nP0|[list2.1]|b"},
        {"textless anchors ending a division stay with what it held",
         "<div><p>one</p><a id=\"x\"></a></div><p>two</p><div>three<a id=\"y\"></a></div>"
         "<p>four</p>",
         "P0|one{#x}|\nP0|two\nP0{#y}|three\nP0|four"},
        {"a division holding only an anchor leaves it to what follows",
         "<p>one</p><div><a id=\"x\"></a></div><p>two</p>", "P0|one\nP0{#x}|two"},
        {"implied paragraph end", "<p>a<p>b<div>c</div>", "P0|a\nP0|b\nP0|c"},
        {"formatting runs", "<p>a<b>b<i>c</i></b></p>", "P0|a|b|c"},
        {"breaks and rules", "<p>a<br>b</p><hr><p>c</p>", "P0|a<br>|b\nP0|[-1]\nP0|c"},
        {"links and anchors",
         "<p><a name=\"top\"></a><a href=\"x.htm#m\" target=\"_blank\">go</a> "
         "<a href=\"javascript:alert(1)\">js</a></p>",
         "P0{#top}|go(link:x.htm#m)| js"},
        {"an item's first paragraph holds its marker", "<ul><li><p>a</p><p>b</p></li></ul>",
         "P0|[list0.0]|a\nP0|b"},
        {"nested lists with a start", "<ol start=\"3\"><li>a<ul><li>b</li></ul></li><li>c</ol>",
         "P0|[list1.0 from 3]|a\nP0|[list1.1]|b\nP0|[list1.0]|c"},
        {"table with spans",
         "<table><tr><td colspan=2>a</td></tr><tr><td rowspan=2>b</td><td>c</td></tr>"
         "<tr><td>d</td></tr></table>",
         "P0|T3x2[0,0 2x1:P0|a][1,0 1x2:P0|b][1,1:P0|c][2,1:P0|d]"},
        {"nested table", "<table><tr><td><table><tr><td>n</td></tr></table></td></tr></table>",
         "P0|T1x1[0,0:P0|T1x1[0,0:P0|n]]"},
        {"scripts, styles and heads dropped",
         "<head><title>T</title><script>var a='<p>x</p>';</script></head><body>b</body>", "P0|b"},
        {"pre keeps its blanks", "<pre>a  b\nc</pre>", "P1|a  b<br>|c"},
        {"deep nesting ends", "<div><div><div><p>x</p></div></div></div>", "P0|x"},
    };
    for (const Case& c : cases) {
        // List and paragraph styles pile up in a target, so each case needs its own for the
        // numbers in its outline to hold.
        Target t;
        EXPECT_EQ(readHTML(t, c.html).toStdString(), c.outline) << c.name;
    }
}

// Each marker as its level shows it: "*" bullets or "1" numbers, then the level.
QString markerKinds(Target& t) {
    QStringList out;
    for (int i = 0; i < t->ItemCount(); ++i)
        if (auto* m = dynamic_cast<TRVMarkerItemInfo*>(t->GetItem(i))) {
            // A marker stores only indexes: ListNo picks the list style and Level the level within
            // it, and the level says whether it is a bullet or a number.
            const TRVListLevel& lv =
                t.style->ListStyles[size_t(m->ListNo)].Levels[size_t(m->Level)];
            // The digits are a kind and a level side by side: a numbered marker at level 2 gives
            // "12", a bullet at level 0 gives "*0".
            out << (lv.ListType == rvlstBullet ? "*" : "1") + QString::number(m->Level);
        }
    return out.join(u' ');
}

TEST(HTMLReader, NestedListsKeepTheirKind) {
    // In the last case level 1 holds numbers in the first list and bullets in the second, so the
    // second list must not take over the levels of the first.
    const Case cases[] = {
        {"numbers in bullets", "<ul><li>a<ol><li>b</li><li>c</li></ol></li><li>d</li></ul>",
         "*0 11 11 *0"},
        {"bullets in numbers", "<ol><li>a<ul><li>b</li></ul></li><li>c</li></ol>", "10 *1 10"},
        {"three levels", "<ul><li>a<ul><li>b<ol><li>c</li></ol></li></ul></li></ul>", "*0 *1 12"},
        {"a later list starts afresh",
         "<ul><li>a<ol><li>b</li></ol></li></ul><p>x</p><ul><li>c<ul><li>d</li></ul></li></ul>",
         "*0 11 *0 *1"},
    };
    for (const Case& c : cases) {
        Target t;
        readHTML(t, c.html);
        EXPECT_EQ(markerKinds(t).toStdString(), c.outline) << c.name;
    }
    // Markers read before the nested list share the style of those read after it.
    Target t;
    readHTML(t, "<ul><li>a<ol><li>b</li></ol></li><li>c</li></ul>");
    // A set drops duplicates, so the size is 1 only if the markers of a, b and c all name the same
    // list style.
    std::set<int> lists;
    for (int i = 0; i < t->ItemCount(); ++i)
        if (auto* m = dynamic_cast<TRVMarkerItemInfo*>(t->GetItem(i))) lists.insert(m->ListNo);
    EXPECT_EQ(lists.size(), 1u);
}

TEST(HTMLReader, CharacterSets) {
    // The byte E9 is é in iso-8859-1 and й in windows-1251, so the result shows which declaration
    // was followed. In the last case E9 80 begins a three-byte UTF-8 sequence that the "<" cuts
    // short; the bytes are therefore not valid UTF-8 and are read as Windows-1252, where 80 is the
    // euro sign.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF<p>\xC3\xA9</p>"},
        {"meta charset", "<meta charset=\"windows-1251\"><p>\xE9</p>"},
        {"meta http-equiv",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"><p>\xE9</p>"},
        {"valid UTF-8", "<p>\xC3\xA9</p>"},
        {"otherwise Windows-1252", "<p>\xE9\x80</p>"},
    };
    // Matched to the cases by position, so both arrays must keep the same order and length.
    const char* expected[] = {"\u00e9", "\u0439", "\u00e9", "\u00e9", "\u00e9\u20ac"};
    // Takes the text of the last element. For "<p>é</p>" the second field from the end, split at
    // ">", is "é</p", and the part before "<" is "é". Counting from the end skips a meta tag in
    // front.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(RVDecodeHTMLBytes(cases[i].bytes)
                      .section(u'>', -2, -2)
                      .section(u'<', 0, 0)
                      .toStdString(),
                  expected[i])
            << cases[i].name;
}

TEST(HTMLReader, StylesAndTemplates) {
    Target t;
    // Added before reading, as the heading and the link are expected to take their looks from
    // these templates.
    t.style->StyleTemplates.AddStandardStyleTemplates();
    readHTML(
        t,
        "<style>.red { color: #ff0000 } p.big { font-size: 20pt } #c { text-align: center }"
        "</style><h2>Head</h2><p class=\"big\"><span class=\"red\">r</span>"
        "<span style=\"font-weight:bold\">b</span><a href=\"l.htm\">l</a></p><p id=\"c\">c</p>");
    TRVDocument& d = *t;
    // The items are Head, r, b, l and c, at indexes 0 to 4; the checks below use those indexes
    // directly.
    ASSERT_GE(d.ItemCount(), 5);
    const TParaInfo& head = t.style->ParaStyles[size_t(d.GetItem(0)->ParaNo)];
    EXPECT_EQ(head.OutlineLevel, 2);
    EXPECT_EQ(head.StyleTemplateId, t.style->StyleTemplates.FindByName("heading 2")->Id);
    const TFontInfo& red = t.style->TextStyles[size_t(d.GetItem(1)->StyleNo)];
    EXPECT_EQ(red.Color, clRed);
    // SizeDouble counts half points, so 20pt is 40. The span sets only a colour and takes its size
    // from the rule for the paragraph around it.
    EXPECT_EQ(red.SizeDouble, 40);
    EXPECT_TRUE(t.style->TextStyles[size_t(d.GetItem(2)->StyleNo)].Style.Has(fsBold));
    const TFontInfo& link = t.style->TextStyles[size_t(d.GetItem(3)->StyleNo)];
    EXPECT_TRUE(link.Jump);
    EXPECT_EQ(link.Color, clBlue);  // from the "Hyperlink" template
    // The centring comes from the "#c" rule, which matches the paragraph's id, not its class.
    EXPECT_EQ(t.style->ParaStyles[size_t(d.GetItem(4)->ParaNo)].Alignment, rvaCenter);
}

TEST(HTMLReader, Pictures) {
    QTemporaryDir dir;
    QFile png(dir.filePath("p.png"));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(pngPicture(5, 4)->Data());
    // Closed before reading, so that the bytes are on disk when the reader opens the file.
    png.close();
    // A data URL carries the picture inside the page, so it needs no folder. Its size, 3x2,
    // differs from the file's 5x4 so that the outline tells the two apart.
    const QByteArray inline64 = "data:image/png;base64," + pngPicture(3, 2)->Data().toBase64();
    Target t;
    // The remote picture is represented by its alternative text alone.
    EXPECT_EQ(readHTML(t,
                       "<p><img src=\"p.png\"><img src=\"" + inline64 +
                           "\"><img src=\"http://example.com/r.png\" alt=\"remote\"></p>",
                       dir.path())
                  .toStdString(),
              "P0|[picture 5x4]|[picture 3x2]|remote");
}

TEST(HTMLReader, LinkedStyleSheetsAreReadFromInsideTheFilesFolderOnly) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("site"));
    // ASSERT leaves only this lambda when opening fails, not the test. The file is closed when f
    // goes out of scope, before the page is read.
    const auto write = [&](const QString& aName, const QByteArray& aText) {
        QFile f(dir.filePath(aName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aText);
    };
    write("site/in.css", ".a { font-weight: bold }");
    // Written for real, so that "y" staying plain shows the sheet outside the folder was left
    // alone, not merely absent.
    write("out.css", ".b { font-weight: bold }");
    Target t;
    // The base is the site folder: "in.css" lies in it, "../out.css" climbs out of it and the
    // third sheet is remote.
    readHTML(t,
             "<link rel=\"stylesheet\" href=\"in.css\"><link rel=\"stylesheet\" "
             "href=\"../out.css\"><link rel=\"stylesheet\" href=\"http://example.com/r.css\">"
             "<p class=\"a\">x</p><p class=\"b\">y</p>",
             dir.filePath("site"));
    ASSERT_EQ(t->ItemCount(), 2);
    EXPECT_TRUE(t.style->TextStyles[size_t(t->GetItem(0)->StyleNo)].Style.Has(fsBold));
    EXPECT_FALSE(t.style->TextStyles[size_t(t->GetItem(1)->StyleNo)].Style.Has(fsBold));
}

// What a browser hides on a wide screen is not read: the sheet's rules as a browser takes them
// ("<!-- -->" around them, "@media" blocks for the screen but not for print or a narrow one,
// "@import" of a sheet inside the folder, other at-rules skipped whole with their blocks).
TEST(HTMLReader, TextHiddenByTheStyleSheetIsNotRead) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("site/css"));
    const auto write = [&](const QString& aName, const QByteArray& aText) {
        QFile f(dir.filePath(aName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aText);
    };
    // The import is written relative to the sheet's own folder, css, and not to the page's. Two
    // ways of hiding are covered, visibility here and display in the imported sheet.
    write("site/css/base.css", "@import \"deeper.css\";\na.headerlink { visibility: hidden }");
    write("site/css/deeper.css", ".mobile { display: none }");
    // Would hide the "shown" paragraph if the link's media attribute were ignored.
    write("site/css/print.css", ".shown { display: none }");
    Target t;
    // Each class checks one rule: "menu" goes because a wide screen meets min-width 800px, while
    // "wide" stays because it does not meet max-width 600px. "gone" comes after @keyframes, whose
    // block has braces inside braces, so hiding it shows that reading resumed after the outer one.
    const QString outline = readHTML(
        t,
        "<link rel=\"stylesheet\" href=\"css/base.css\">"
        "<link rel=\"stylesheet\" href=\"css/print.css\" media=\"print\">"
        "<style><!--\n@charset \"utf-8\";\n@font-face { font-family: x; src: url(x.woff) }\n"
        "@media screen and (min-width: 800px) { .menu { display: none } }\n"
        "@media print { .shown { display: none } }\n"
        "@media (max-width: 600px) { .wide { display: none } }\n"
        "@keyframes k { from { color: red } to { color: blue } }\n"
        ".gone { display: none }\n--></style>"
        "<h1>Title<a class=\"headerlink\" href=\"#t\">\u00b6</a></h1>"
        "<div class=\"mobile\">m</div><ul class=\"menu\"><li>menu</li></ul>"
        "<p class=\"shown\">shown</p><p class=\"wide\">wide</p><p class=\"gone\">gone</p>",
        dir.filePath("site"));
    // The heading keeps "Title" but loses the sign in its hidden link, and the hidden blocks leave
    // no empty paragraphs behind.
    EXPECT_EQ(outline.toStdString(), "P1|Title\nP0|shown\nP0|wide");
}

// The page's background colours the document, never each text run; a span's own stays on it.
TEST(HTMLReader, TheBodyBackgroundColoursThePage) {
    // One page with its colour given in three ways: an attribute, an inline style and a sheet
    // rule. The checks are the same for all three.
    struct Case {
        const char* name;
        const char* html;
    } cases[] = {{"attribute",
                  "<body bgcolor=\"#ff0000\"><p>x <span style=\"background: "
                  "#00ff00\">y</span></p></body>"},
                 {"style",
                  "<body style=\"background: #ff0000\"><p>x <span style=\"background: "
                  "#00ff00\">y</span></p></body>"},
                 {"sheet",
                  "<style>body { background-color: red }</style><body><p>x <span "
                  "style=\"background: #00ff00\">y</span></p></body>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target t;
        readHTML(t, c.html);
        EXPECT_EQ(t->RootProperties.Color, clRed);
        // The differing background splits the paragraph into two items, "x " and "y".
        ASSERT_EQ(t->ItemCount(), 2);
        // clNone means the run has no background of its own, so the page colour shows through.
        EXPECT_EQ(t.style->TextStyles[size_t(t->GetItem(0)->StyleNo)].BackColor, clNone);
        EXPECT_EQ(t.style->TextStyles[size_t(t->GetItem(1)->StyleNo)].BackColor, TColor(0x00FF00));
    }
}

// Links look like links whatever the page's sheet makes of them: the "Hyperlink" template's
// look where the target has it, a browser's blue and underline where not.
TEST(HTMLReader, LinksLookLikeLinks) {
    // The sheet works against links twice: it makes them black and removes the underline, while
    // the paragraph gets a grey that the link could inherit.
    const QByteArray html =
        "<style>a { color: black; text-decoration: none } p { color: #333333 }</style>"
        "<p>see <a href=\"x.html\">there</a></p>";
    for (const bool templates : {false, true}) {
        SCOPED_TRACE(templates);
        Target t;
        if (templates) {
            t.style->StyleTemplates.AddStandardStyleTemplates();
            // Adding the templates is not enough for this variant; the document is also told to
            // use them, and both happen before reading.
            t->RootProperties.UseStyleTemplates = true;
        }
        readHTML(t, html);
        ASSERT_EQ(t->ItemCount(), 2);
        const TFontInfo& link = t.style->TextStyles[size_t(t->GetItem(1)->StyleNo)];
        EXPECT_TRUE(link.Jump);
        EXPECT_TRUE(link.Style.Has(fsUnderline));
        // The exact colour depends on the variant, so the test only rules out the two wrong ones:
        // the sheet's black and the colour of the text around the link.
        EXPECT_NE(link.Color, clBlack);
        EXPECT_NE(link.Color, t.style->TextStyles[size_t(t->GetItem(0)->StyleNo)].Color);
    }
}

TEST(HTMLReader, OurOwnHTMLReadsBack) {
    Target source;
    // The new styles come after the ones already there, so bold text and centred paragraphs both
    // get number 1 in their own lists.
    TFontInfo bold;
    bold.Style.Include(fsBold);
    source.style->TextStyles.push_back(bold);
    TParaInfo centred;
    centred.Alignment = rvaCenter;
    source.style->ParaStyles.push_back(centred);
    TRVDocument& d = *source;
    d.AddText(QStringLiteral("plain "), 0, 0);
    d.AddText(QStringLiteral("bold"), 1, -1);
    d.AddText(QStringLiteral("centred"), 0, 1);
    auto table = std::make_unique<TRVTableItemInfo>(&d, 2, 2);
    // A new cell already holds one text item, so its text is set instead of adding another. Row 1,
    // column 0 reads "c10".
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            table->Cell(r, c)->GetItem(0)->ItemText = QStringLiteral("c%1%2").arg(r).arg(c);
    d.AddItem(std::move(table), 0);
    // a page with its style sheet, and content with inline styles
    for (const TRVSaveOptions options :
         {TRVSaveOptions{rvsoUTF8}, TRVSaveOptions{rvsoUTF8, rvsoInlineCSS, rvsoMiddleOnly}}) {
        // Each set of options writes to its own buffer and is read into its own target, so nothing
        // of the first pass reaches the second.
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(RVSaveHTMLToStreamEx(d, out, QString(), QStringLiteral("t"), QString(),
                                         QString(), QString(), QString(), options));
        Target back;
        readHTML(back, out.data());
        TRVDocument& b = *back;
        // The four items are plain, bold, centred and the table. If the count differs, the outline
        // and the saved HTML are printed and the test stops before using fixed indexes.
        ASSERT_EQ(b.ItemCount(), 4) << outline(b).toStdString() << "\n" << out.data().toStdString();
        EXPECT_TRUE(back.style->TextStyles[size_t(b.GetItem(1)->StyleNo)].Style.Has(fsBold));
        EXPECT_EQ(back.style->ParaStyles[size_t(b.GetItem(2)->ParaNo)].Alignment, rvaCenter);
        // Skips the first two paragraphs, which were checked by item above, and compares from the
        // third line, the table.
        EXPECT_EQ(outline(*back).section(u'\n', 2).toStdString(),
                  "P0|T2x2[0,0:P0|c00][0,1:P0|c01][1,0:P0|c10][1,1:P0|c11]");
    }
}

// Hostile nesting and sizes are read, and what comes out stays bounded: nesting is cut at the
// reader's depth limit, spans at the table's size, so the work done is linear in the input
// (a hang or quadratic reading runs into the test's time limit).
TEST(HTMLReader, HostileInputIsReadIntoABoundedDocument) {
    // The numbers are upper limits, so reading less also passes. A cell tag outside a table must
    // open none, hence 0 for table depth there; within a table the same huge spans leave one cell
    // and at most two items, the table and its text. In the last case 200000 open styles meet
    // 100000 stray end tags: searching all open elements for each tag would take about 20 billion
    // steps.
    const struct {
        const char* name;
        QByteArray html;
        int maxItems, maxTableDepth, maxCells, maxListLevel;
    } cases[] = {
        {"a million open blocks", QByteArray("<div>").repeated(1000000), 2, 0, 0, 0},
        {"tables in tables", QByteArray("<table><tr><td>").repeated(20000), 32, 16, 16, 0},
        {"lists in lists", QByteArray("<ul><li>").repeated(50000), 256, 0, 0, 8},
        {"huge spans", "<td colspan=99999999 rowspan=99999999>x", 1, 0, 0, 0},
        {"huge spans in a table", "<table><tr><td colspan=99999999 rowspan=99999999>x", 2, 1, 1, 0},
        {"a hundred thousand open styles",
         QByteArray("<b><i>").repeated(100000) + "x" + QByteArray("</p>").repeated(100000), 2, 0, 0,
         0},
    };
    for (const auto& c : cases) {
        Target t;
        QString error;
        // Loading must succeed: oversized input is cut down, not refused.
        EXPECT_TRUE(RVLoadHTMLFromBytes(*t, c.html, error)) << c.name;
        const Extent e = extent(*t);
        EXPECT_LE(e.items, c.maxItems) << c.name;
        EXPECT_LE(e.tableDepth, c.maxTableDepth) << c.name;
        EXPECT_LE(e.cells, c.maxCells) << c.name;
        EXPECT_LE(e.listLevel, c.maxListLevel) << c.name;
    }
}

// The frame and title a document gives a link reach the link's extras as attribute values only,
// whatever they hold.
TEST(ReadBuilder, LinkExtrasHoldTheDocumentsFrameAndTitleAsValues) {
    // An empty frame or title gives no attribute at all, and "_blank" loses its underscore. In the
    // last case the quotes in the frame become &quot;, so the onclick text stays inside the target
    // value instead of becoming an attribute; "<", ">" and "&" in the title are escaped too.
    const struct {
        const char* frame;
        const char* title;
        const char* extras;
    } cases[] = {
        {"_blank", "", "target=\"blank\""},
        {"", "Plain title", "title=\"Plain title\""},
        {"top\" onclick=\"x()", "a\"b <i> & c",
         "target=\"top&quot; onclick=&quot;x()\" "
         "title=\"a&quot;b &lt;i&gt; &amp; c\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRVReadBuilder::LinkExtras(c.frame, c.title).toStdString(), c.extras) << c.title;
}

}  // namespace
}  // namespace fxn::test
