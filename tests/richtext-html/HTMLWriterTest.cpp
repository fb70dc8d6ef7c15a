// The HTML writer, its CSS and the item writers on small documents built in code.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "richtext/RVCSS.h"
#include "richtext/RVHTMLText.h"
#include "tests/richtext-html/HTMLFixtures.h"

namespace fxn::test {
namespace {

// Builds small rich-text documents in memory, saves them as HTML and checks the bytes that come
// out; other tests here call the stylesheet, colour, charset and text-escaping functions directly.
// Each writer test fills its own HDoc, changes its styles where needed and passes it to html() or
// RVSaveHTMLEx. Short outputs are compared whole, longer ones by substring, by tag counts or by
// the order of positions. Two tests also hand the markup to xmllint: the list test leaves that
// step out when the tool is missing, while the page test, fed by buildShowcase, skips itself.
TEST(HTMLWriter, TwoPlainParagraphsAreTwoBareParagraphLines) {
    HDoc d;
    d->AddText(QStringLiteral("First"), 0, 0);
    d->AddText(QStringLiteral("Second & <more>"), 0, 0);
    // Style 0 text in paragraph style 0 gets neither a class nor a span, and the last paragraph
    // ends in CR LF like the first.
    EXPECT_EQ(html(*d, editorOptions()),
              QByteArray("<p>First</p>\r\n<p>Second &amp; &lt;more&gt;</p>\r\n"));
}

TEST(HTMLWriter, TextStyleSpansAndSpaces) {
    HDoc d;
    // Browsers collapse a run of spaces into one, so the second of the two spaces has to come out
    // as &nbsp; to keep the width.
    d->AddText(QStringLiteral("a  b"), 3, 0);
    const QByteArray out = html(*d, editorOptions());
    // The default style 3 is italic: stressed text inside its span.
    EXPECT_EQ(out, QByteArray("<p><span class=rvts3><em>a &nbsp;b</em></span></p>\r\n"));
    // The same document is saved again as XHTML, where attribute values must be quoted:
    // class=rvts3 becomes class="rvts3".
    TRVSaveOptions x = editorOptions();
    x.Include(rvsoXHTML);
    EXPECT_TRUE(html(*d, x).contains("<span class=\"rvts3\">"));
}

// Bold and italic against the normal text are stressed inside the style's span; a heading's
// bold is its own, and a style as bold as the normal text stresses nothing.
TEST(HTMLWriter, BoldAndItalicStylesAreStrongAndEm) {
    // The field style goes to text style 1, normal to text style 0, and para is the paragraph
    // style number of the text, where 1 is the heading.
    const struct {
        const char* name;
        TFontStyles style, normal;
        int para;
        const char* want;
    } cases[] = {
        {"bold", {fsBold}, {}, 0, "<span class=rvts1><strong>x</strong></span>"},
        {"italic", {fsItalic}, {}, 0, "<span class=rvts1><em>x</em></span>"},
        {"both", {fsBold, fsItalic}, {}, 0, "<span class=rvts1><strong><em>x</em></strong></span>"},
        {"bold normal text", {fsBold}, {fsBold}, 0, "<span class=rvts1>x</span>"},
        {"heading", {fsBold}, {}, 1, "<span class=rvts1>x</span>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HDoc d;
        // Both font style sets are assigned outright, so the outcome doesn't depend on what a new
        // document gives these two styles.
        d.style->TextStyles[0].Style = c.normal;
        d.style->TextStyles[1].Style = c.style;
        // An outline level of 1 turns paragraph style 1 into a heading; it is set for each case
        // but matters only where para is 1.
        d.style->ParaStyles[1].OutlineLevel = 1;
        d->AddText(QStringLiteral("x"), 1, c.para);
        const QByteArray out = html(*d, editorOptions());
        // Only the span is looked for, because the tag around it differs between a plain paragraph
        // and a heading.
        EXPECT_TRUE(out.contains(c.want)) << out.constData();
    }
}

// A paragraph without content would collapse to no height in a browser, so the writer puts a break
// in it. With rvsoXHTML the break must be self-closed.
TEST(HTMLWriter, EmptyParagraphHoldsLineBreak) {
    HDoc d;
    d->AddText(QString(), 0, 0);
    TRVSaveOptions x = editorOptions();
    x.Include(rvsoXHTML);
    EXPECT_EQ(html(*d, x), QByteArray("<p><br /></p>\r\n"));
}

TEST(CSS, OneStyleCollectionIsExactText) {
    TRVStyle st;
    // One text style and one paragraph style are left, so the sheet holds just the base rules and
    // can be compared whole.
    st.TextStyles.resize(1);
    st.ParaStyles.resize(1);
    // Style names are printed as CSS comments after the selector. The empty paragraph style name
    // shows the other case: "p,ul,ol" has no comment at all.
    st.TextStyles[0].StyleName = QStringLiteral("Normal text");
    st.ParaStyles[0].StyleName = QString();
    const QByteArray expected =
        "/* ========== Text Styles ========== */\r\n"
        "hr { color: #000000}\r\n"
        "body, table, span.rvts0 /* Normal text */\r\n"
        "{\r\n"
        " font-size: 10pt;\r\n"
        " font-family: 'Arial', 'Helvetica', sans-serif;\r\n"
        " font-style: normal;\r\n"
        " font-weight: normal;\r\n"
        " color: #000000;\r\n"
        " text-decoration: none;\r\n"
        "}\r\n"
        "/* ========== Para Styles ========== */\r\n"
        "p,ul,ol\r\n"
        "{\r\n"
        " text-align: left;\r\n"
        " text-indent: 0px;\r\n"
        " padding: 0px 0px 0px 0px;\r\n"
        " margin: 0px 0px 0px 0px;\r\n"
        "}\r\n";
    // Both sides become std::string so that a mismatch is printed as readable text.
    EXPECT_EQ(RVStyleCSS(st, {rvcssUTF8}).toStdString(), expected.toStdString());
}

// With rvcssDefault0Style no rule is written for text style 0, and a later style lists only the
// properties that differ from it.
TEST(CSS, DifferenceFromStyleZeroAndUnits) {
    TRVStyle st;
    st.TextStyles.resize(1);
    // A new TFontInfo differs from style 0 only by the bold added next, hence the single
    // font-weight line in the expected rule.
    TFontInfo bold;
    bold.Style.Include(fsBold);
    st.TextStyles.push_back(bold);
    const QByteArray css = RVStyleCSS(st, {rvcssUTF8, rvcssDefault0Style});
    EXPECT_FALSE(css.contains("span.rvts0"));
    EXPECT_TRUE(css.contains("span.rvts1 /* Font Style */\r\n{\r\n font-weight: bold;\r\n}\r\n"))
        << css.constData();
    // A twip is a twentieth of a point, so 300 twips give 300 / 20 = 15pt.
    st.Units = rvstuTwips;
    EXPECT_EQ(RVGetCSSSize(st, 300), QByteArray("15pt"));
    // Fractions keep only the digits they need: two for 10.25, one for 10.5, not 10.50.
    EXPECT_EQ(RVCSSPoints(10.25), QByteArray("10.25pt"));
    EXPECT_EQ(RVCSSPoints(10.5), QByteArray("10.5pt"));
}

// Goes from level 0 straight to level 2 and back, so the writer has to open two lists at once and
// later close both.
TEST(HTMLWriter, ListLevelJumpOpensAndClosesNestedLists) {
    HDoc d;
    const int list = addList(*d.style);
    addListItem(*d, list, 0, QStringLiteral("one"));
    addListItem(*d, list, 2, QStringLiteral("deep"));
    addListItem(*d, list, 0, QStringLiteral("back"));
    const QByteArray out = html(*d, editorOptions());
    // Level 0 is the bulleted list; it stays open across all three items, so it is opened and
    // closed once.
    EXPECT_EQ(out.count("<ul "), 1) << out.constData();
    EXPECT_EQ(out.count("<ol "), 2) << out.constData();  // levels 1 and 2 are numbered
    EXPECT_EQ(out.count("</ol>"), 2);
    EXPECT_EQ(out.count("</ul>"), 1);
    // The skipped level 1 sits in an li without a marker: a list holds only li elements.
    EXPECT_EQ(out.count("<li"), 4);
    // Of the four li elements, three are the items added above and one stands in for the skipped
    // level; only that one hides its marker.
    EXPECT_EQ(out.count("<li style=\"list-style-type: none\">"), 1);
    // Matches a list tag followed by nothing but white space and another list tag, which is a list
    // placed directly inside a list.
    static const QRegularExpression listInList("<[ou]l[^>]*>\\s*<[ou]l");
    EXPECT_FALSE(listInList.match(QString::fromUtf8(out)).hasMatch()) << out.constData();
    // xmllint gives a second opinion from a real HTML parser; without it the checks on the raw
    // text still run.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (!xmllint.isEmpty()) {
        QProcess p;
        // The XPath expression counts lists whose parent is a list, and "-" makes xmllint read the
        // page from standard input.
        p.start(xmllint, {"--html", "--xpath", "count(//ul/ul|//ul/ol|//ol/ul|//ol/ol)", "-"});
        p.write(out);
        // Closing the channel signals the end of the input; without it xmllint would wait for more
        // and the test would run into the 30 second limit.
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.readAllStandardOutput().trimmed(), "0");
    }
    // Level 1 and 2 both open before "deep", both close before "back".
    const int deep = out.indexOf("deep"), back = out.indexOf("back");
    // lastIndexOf searches backwards from the given position, so it finds the nearest tag before
    // the item's text.
    EXPECT_LT(out.lastIndexOf("<ol ", deep), deep);
    EXPECT_GT(out.indexOf("</ol>", deep), deep);
    EXPECT_LT(out.lastIndexOf("</ol>", back), back);
}

TEST(HTMLWriter, LinkTargetIsPercentEncoded) {
    HDoc d;
    // Jump makes text style 4 a hyperlink style; the writer then takes the item's Tag as the link
    // target.
    d.style->TextStyles[4].Jump = true;
    d->AddText(QStringLiteral("go"), 4, 0).Tag = QStringLiteral("my page 100%.html?a=1&b=2");
    const QByteArray out = html(*d, editorOptions());
    // Two encodings are layered here: the spaces become %20 and the percent sign %25 for the URL,
    // then & becomes &amp; for the HTML attribute. The characters ? and = stay, so the query part
    // still works.
    EXPECT_TRUE(out.contains("<a class=rvts4 href=\"my%20page%20100%25.html?a=1&amp;b=2\">go</a>"))
        << out.constData();
}

TEST(HTMLWriter, FootnoteAnchorsAndNotesAfterContent) {
    HDoc d;
    d->AddText(QStringLiteral("Word"), 0, 0);
    auto fn = std::make_unique<TRVFootnoteItemInfo>(d.doc.get());
    // The note has a document of its own, which is filled before the move below leaves fn empty.
    fn->Document->AddText(QStringLiteral("Note text"), 0, 0);
    d->AddItem(std::move(fn), -1);
    const QByteArray out = html(*d, editorOptions());
    // The visible number starts at 1 while the anchor name counts from 0.
    EXPECT_TRUE(out.contains("<a href=\"#_footnote0\">1</a>")) << out.constData();
    const int hr = out.indexOf("<hr noshade");
    // This has to stop the test: with hr at -1, finding the note at any position would satisfy the
    // next check.
    ASSERT_GT(hr, 0);
    EXPECT_GT(out.indexOf("<a name=\"_footnote0\"></a><p>Note text</p>"), hr) << out.constData();
}

TEST(HTMLWriter, MergedAndEmptyCells) {
    HDoc d;
    auto t = std::make_unique<TRVTableItemInfo>(d.doc.get(), 2, 2);
    // Clearing first makes the added text the only item of the cell.
    t->Cell(0, 0)->Items.clear();
    t->Cell(0, 0)->AddText(QStringLiteral("wide"), 0, 0);
    // The last two arguments are the column span and the row span, so both cells of the top row
    // become one.
    ASSERT_TRUE(t->MergeCells(0, 0, 2, 1));
    t->Cell(1, 0)->Items.clear();
    t->Cell(1, 0)->AddText(QStringLiteral("left"), 0, 0);
    d->AddItem(std::move(t), 0);
    const QByteArray out = html(*d, editorOptions());
    // One merged cell above two single ones gives three td elements instead of four.
    EXPECT_EQ(out.count("<td"), 3) << out.constData();
    EXPECT_TRUE(out.contains("<td colspan=2"));
    EXPECT_TRUE(out.contains("<br>\r\n")) << out.constData();  // the empty cell
    EXPECT_TRUE(out.contains("<p>wide</p>"));
}

TEST(HTMLWriter, SamePictureTwiceIsSavedOnce) {
    QTemporaryDir dir;
    HDoc d;
    // The same picture value goes into two items, and the writer is expected to reuse the file it
    // saved for the first.
    TRVGraphic pic = pngPicture(qRgb(200, 30, 30));
    for (int i = 0; i < 2; ++i) {
        auto g = std::make_unique<TRVGraphicItemInfo>(d.doc.get());
        g->Image = pic;
        d->AddItem(std::move(g), 0);
    }
    // A picture of another colour must get a file of its own, which takes the next number, 2.png.
    auto other = std::make_unique<TRVGraphicItemInfo>(d.doc.get());
    other->Image = pngPicture(qRgb(0, 0, 200));
    d->AddItem(std::move(other), 0);
    const QByteArray out = html(*d, editorOptions(), dir.path() + "/");
    EXPECT_EQ(out.count("src=\"1.png\""), 2) << out.constData();
    EXPECT_EQ(out.count("src=\"2.png\""), 1);
    // Three picture items leave two files on disk; the src counts alone wouldn't show an extra
    // file that no tag refers to.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// A full page of every main element, for validation and for looking at.
void buildShowcase(HDoc& d, const QString& picDir) {
    Q_UNUSED(picDir);
    d.style->TextStyles[1].Style.Include(fsBold);
    d.style->TextStyles[1].Color = clRed;
    d.style->TextStyles[4].Jump = true;
    d.style->ParaStyles[1].OutlineLevel = 1;
    d->AddText(QStringLiteral("A heading"), 0, 1);
    d->AddText(QStringLiteral("Plain text, "), 0, 0);
    addRun(*d, QStringLiteral("bold red"), 1);
    addRun(*d, QStringLiteral(" and "), 0);
    // AddText with a paragraph number starts a new paragraph, so the link is joined to the line
    // before it by SetSameAsPrev.
    d->AddText(QStringLiteral("a link"), 4, 0).SetSameAsPrev(true);
    d->GetItem(d->ItemCount() - 1)->Tag = QStringLiteral("other page.html");
    const int list = addList(*d.style);
    addListItem(*d, list, 0, QStringLiteral("first bullet"));
    addListItem(*d, list, 1, QStringLiteral("nested"));
    addListItem(*d, list, 0, QStringLiteral("second bullet"));
    auto t = std::make_unique<TRVTableItemInfo>(d.doc.get(), 2, 2);
    t->BorderWidth = 1;
    t->CellBorderWidth = 1;
    t->Cell(0, 0)->Items.clear();
    t->Cell(0, 0)->AddText(QStringLiteral("merged cell"), 0, 0);
    // Cell (1, 0) gets no text, so the page also holds an empty cell beside the merged one.
    t->MergeCells(0, 0, 2, 1);
    t->Cell(1, 1)->Items.clear();
    t->Cell(1, 1)->AddText(QStringLiteral("cell"), 0, 0);
    d->AddItem(std::move(t), 0);
    const TRVGraphic box = pngPicture(qRgb(30, 120, 200), 40, 20);
    for (int i = 0; i < 2; ++i) {
        auto g = std::make_unique<TRVGraphicItemInfo>(d.doc.get());
        g->Image = box;
        // The quotes in the alternative text would end the attribute early if they weren't
        // escaped, and validation would then fail.
        g->Alt = QStringLiteral("a \"box\"");
        d->AddItem(std::move(g), 0);
    }
    d->AddItem(std::make_unique<TRVBreakItemInfo>(d.doc.get()), 0);
    d->AddText(QStringLiteral("With a note"), 0, 0);
    auto fn = std::make_unique<TRVFootnoteItemInfo>(d.doc.get());
    fn->Document->AddText(QStringLiteral("The note."), 0, 0);
    d->AddItem(std::move(fn), -1);
}

TEST(HTMLWriter, XHTMLPageIsValid) {
    // Validation needs the XHTML DTD. As --nonet forbids fetching it, it has to come through the
    // local XML catalogue, so both the tool and the catalogue are required.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty() || !QFile::exists(QStringLiteral("/etc/xml/catalog")))
        GTEST_SKIP() << "xmllint or the XML catalogue is not installed";
    QTemporaryDir dir;
    HDoc d;
    buildShowcase(d, dir.path());
    TRVSaveOptions o{rvsoUTF8, rvsoXHTML, rvsoNoHypertextImageBorders};
    const QString file = dir.path() + "/page.html";
    ASSERT_TRUE(RVSaveHTMLEx(*d, file, QStringLiteral("Showcase"), {}, {}, {}, {}, o));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XML_CATALOG_FILES"), QStringLiteral("/etc/xml/catalog"));
    p.setProcessEnvironment(env);
    p.start(xmllint, {"--nonet", "--valid", "--noout", file});
    ASSERT_TRUE(p.waitForFinished(60000));
    // With --valid, xmllint returns a code other than 0 when the page breaks the DTD, and its
    // messages are added to the failure text.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    // When this variable names a file, the same page is saved there too, for viewing in a browser.
    if (!qEnvironmentVariableIsEmpty("FXN_HTML_SHOWCASE"))
        RVSaveHTMLEx(*d, qEnvironmentVariable("FXN_HTML_SHOWCASE"), QStringLiteral("Showcase"), {},
                     {}, {}, {}, o);
}

TEST(HTMLText, ConversionCases) {
    struct Case {
        QString text;
        // A space at the start or end of a line would be dropped by a browser, so these flags turn
        // it into &nbsp;. Note that RVMakeHTMLText takes the line end before the line start.
        bool utf8, lineStart, lineEnd;
        QByteArray expected;
    };
    // Without UTF-8, characters outside ASCII become decimal references. A surrogate pair is
    // joined first, so U+1F600 gives 128512, and a lone half gives nothing. In a run of three
    // spaces only the middle one becomes &nbsp;.
    const Case cases[] = {
        {QStringLiteral("a<b&\"'"), true, false, false, "a&lt;b&amp;\"'"},
        {QString(QChar(0xE9)), true, false, false, "\xC3\xA9"},
        {QString(QChar(0xE9)), false, false, false, "&#233;"},
        {QString::fromUcs4(U"\U0001F600"), false, false, false, "&#128512;"},
        {QString(QChar(0xDC00)), false, false, false, ""},
        {QStringLiteral("\t"), false, false, false, "?"},
        {QStringLiteral("a   b"), true, false, false, "a &nbsp; b"},
        {QStringLiteral(" a "), true, true, true, "&nbsp;a&nbsp;"},
        {QStringLiteral(" a "), true, false, false, " a "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RVMakeHTMLText(c.text, QStringLiteral("Arial"), false, false, c.lineEnd,
                                 c.lineStart, c.utf8),
                  c.expected)
            << c.text.toStdString();
    // With the third argument true the text is taken as ready HTML and passes through unescaped.
    EXPECT_EQ(RVMakeHTMLText(QStringLiteral("<b>x</b>"), {}, true, false, false, false, false),
              QByteArray("<b>x</b>"));
    // Attribute values have both kinds of quote escaped, unlike body text, and an entity already
    // in the text is escaped again: &amp; becomes &amp;amp;.
    EXPECT_EQ(RVEscapeHTMLAttr(QStringLiteral("it's \"&amp;\"")),
              QStringLiteral("it&apos;s &quot;&amp;amp;&quot;"));
    EXPECT_EQ(RVHTMLColor(clRed), QByteArray("#ff0000"));
    // clNone stands for no colour and gives an empty result, not black.
    EXPECT_TRUE(RVHTMLColor(clNone).isEmpty());
    EXPECT_EQ(RVCharsetName(204), QByteArray("Windows-1251"));
    EXPECT_TRUE(RVCharsetName(1).isEmpty());
    // U+0416 is the single byte C6 in code page 1251.
    EXPECT_EQ(RVEncodeToCodePage(QString(QChar(0x0416)), 1251), QByteArray("\xC6"));
}

}  // namespace
}  // namespace fxn::test
