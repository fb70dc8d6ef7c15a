// The Markdown writer on small documents built in code: each case has its exact Markdown and,
// with cmark-gfm installed, the HTML that the Markdown must render to.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "platform/graphics/Picture.h"
#include "richtext/RVMarkdown.h"
#include "richtext/RVTable.h"

namespace fxn::test {
namespace {

// Builds small rich-text documents in code, saves them as Markdown and compares the result with
// exact text. Helpers add styles and return their index, then append runs, list items and tables
// that use those indexes. A table of cases pairs a build function and writer options with the
// expected Markdown and, where given, the HTML that cmark-gfm must render from it. One test runs
// the table on a fresh document per case; the others cover wrapping, speed, footnote rendering,
// saved pictures and failed saves. Styles must be added before the text that refers to them.
struct MDoc {
    std::unique_ptr<TRVStyle> style = std::make_unique<TRVStyle>();
    std::unique_ptr<TRVDocument> doc = std::make_unique<TRVDocument>(style.get());
    // Both style lists are reset to one default entry, so index 0 means plain text or a plain
    // paragraph in the cases, and added styles start at 1.
    MDoc() {
        style->TextStyles.assign(1, TFontInfo());
        style->ParaStyles.assign(1, TParaInfo());
        // Style templates are off unless a case turns them on, as the quote cases do.
        doc->RootProperties.UseStyleTemplates = false;
    }
    TRVDocument* operator->() { return doc.get(); }
    TRVDocument& operator*() { return *doc; }
    // Appends a copy of the default font changed by the callback and returns its index, the style
    // number for AddText and run. With one style present the first call returns 1.
    int text(std::function<void(TFontInfo&)> set) {
        TFontInfo f;
        set(f);
        style->TextStyles.push_back(f);
        return int(style->TextStyles.size()) - 1;
    }
    // Does the same for paragraph styles; the index goes in the paragraph argument of AddText,
    // AddItem or item.
    int para(std::function<void(TParaInfo&)> set) {
        TParaInfo p;
        set(p);
        style->ParaStyles.push_back(p);
        return int(style->ParaStyles.size()) - 1;
    }
};

// Appends text to the last paragraph by reusing the paragraph number of the last item and marking
// the new item as a continuation. The document must already hold an item, since the index is
// ItemCount() - 1.
void run(TCustomRVData& d, const QString& text, int style) {
    d.AddText(text, style, d.GetItem(d.ItemCount() - 1)->ParaNo).SetSameAsPrev(true);
}

// Saves into memory and returns the text. The path is needed just where the writer puts pictures
// into files.
QString md(TCustomRVData& d, const TRVMarkdownProperties& p, const QString& path = {}) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    RVSaveMarkdownToStream(d, b, path, p);
    return QString::fromUtf8(b.data());
}

TRVMarkdownProperties defaults() {
    return TRVMarkdownProperties();
}
TRVMarkdownProperties program() {
    return TRVMarkdownProperties::ProgramEditors();
}

// Adds a list style with three levels of one kind and returns its index for item(). Calling it
// twice gives two separate lists that look alike, which the marker toggling case relies on.
int bulletList(TRVStyle& st, bool numbered = false) {
    TRVListInfo l;
    l.Levels.resize(3);
    for (auto& lv : l.Levels) {
        lv.ListType = numbered ? rvlstDecimal : rvlstBullet;
        lv.FormatString = numbered ? QStringLiteral("%0:s.") : QString(QChar(0x2022));
    }
    st.ListStyles.push_back(l);
    return int(st.ListStyles.size()) - 1;
}

// Starts a list paragraph: the marker goes in first and opens the paragraph, then run() finds it
// as the last item and puts the text on the same line. The paragraph style therefore comes from
// the marker.
void item(TCustomRVData& d, int list, int level, const QString& text, int para = 0) {
    auto m = std::make_unique<TRVMarkerItemInfo>(&d);
    m->ListNo = list;
    m->Level = level;
    d.AddItem(std::move(m), para);
    run(d, text, 0);
}

// Appends a table and fills it row by row: with 2 columns, text 2 goes to row 1, column 0. Cells
// beyond the end of the list stay as they were created. The result refers to the table owned by
// the document, so it is valid while the document keeps that table.
TRVTableItemInfo& table(TCustomRVData& d, int rows, int cols, const QStringList& texts) {
    auto t = std::make_unique<TRVTableItemInfo>(&d, rows, cols);
    // The reference is taken before the move, because the pointer is empty afterwards while the
    // table itself stays where it is.
    auto& ref = *t;
    d.AddItem(std::move(t), 0);
    for (int i = 0; i < rows * cols && i < texts.size(); ++i)
        ref.Cell(i / cols, i % cols)->GetItem(0)->ItemText = texts[i];
    return ref;
}

// One row of the test table: build fills an empty document, props selects the writer options, and
// name labels a failure.
struct Case {
    const char* name;
    std::function<void(MDoc&)> build;
    TRVMarkdownProperties props;
    QString markdown;
    QString html;  // empty: not rendered
};

// Renders Markdown with the installed cmark-gfm, with tables and footnotes on. The result is empty
// when the program is missing, so callers check for it first.
QString cmark(const QString& markdown) {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("cmark-gfm"));
    if (exe.isEmpty()) return {};
    QProcess p;
    p.start(exe, {QStringLiteral("-e"), QStringLiteral("table"), QStringLiteral("-e"),
                  QStringLiteral("footnotes")});
    p.write(markdown.toUtf8());
    // Closing the input tells the program that the text is complete; without it the program would
    // wait for more until the time limit.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back({"hello", [](MDoc& d) { d->AddText(QStringLiteral("Hello"), 0, 0); }, defaults(),
                 "Hello\r\n", "<p>Hello</p>\n"});
    // Blank lines alone make no paragraph in Markdown, so the empty one has to be written as a
    // non-breaking space.
    c.push_back({"empty paragraph between two",
                 [](MDoc& d) {
                     d->AddText(QStringLiteral("a"), 0, 0);
                     d->AddText(QString(), 0, 0);
                     d->AddText(QStringLiteral("b"), 0, 0);
                 },
                 defaults(), "a\r\n\r\n&nbsp;\r\n\r\nb\r\n",
                 "<p>a</p>\n<p>\u00a0</p>\n<p>b</p>\n"});
    // Characters with a meaning in Markdown get a backslash. A digit cannot be escaped that way,
    // so one that starts a line becomes a character reference: "2024" gives "&#50;024", 50 being
    // the code of "2". The "#" and "-" are escaped at the line start, where they would open a
    // heading or a list.
    c.push_back(
        {"escapes and references",
         [](MDoc& d) {
             d->AddText(QStringLiteral("2024 a*b_c[d] <x> & |y| `z` ^!\\"), 0, 0);
             d->AddText(QStringLiteral("#tag"), 0, 0);
             d->AddText(QStringLiteral("- not a list"), 0, 0);
         },
         defaults(),
         "&#50;024 a\\*b\\_c\\[d\\] \\<x\\> \\& \\|y\\| \\`z\\` \\^\\!\\\\\r\n\r\n\\#tag\r\n\r\n"
         "\\- not a list\r\n",
         "<p>2024 a*b_c[d] &lt;x&gt; &amp; |y| `z` ^!\\</p>\n<p>#tag</p>\n<p>- not a "
         "list</p>\n"});
    // Markdown drops spaces at the ends of a paragraph and HTML collapses double ones, so these
    // places get &nbsp; while one ordinary space of the pair stays as a place to wrap.
    c.push_back({"spaces", [](MDoc& d) { d->AddText(QStringLiteral(" lead  two end "), 0, 0); },
                 defaults(), "&nbsp;lead&nbsp; two end&nbsp;\r\n",
                 "<p>\u00a0lead\u00a0 two end\u00a0</p>\n"});
    // Emphasis marks work only next to suitable characters. After "Note:" the closing marks would
    // stand between punctuation and a letter and would not close, so a hair space, &#8202;, is put
    // between. The spaces of " bold " move outside the marks, and the bold run of three spaces
    // gets no marks at all.
    c.push_back({"emphasis flanking",
                 [](MDoc& d) {
                     const int b = d.text([](TFontInfo& f) { f.Style.Include(fsBold); });
                     const int bi = d.text([](TFontInfo& f) {
                         f.Style.Include(fsBold);
                         f.Style.Include(fsItalic);
                     });
                     d->AddText(QStringLiteral("Note:"), b, 0);
                     run(*d, QStringLiteral("text, then"), 0);
                     run(*d, QStringLiteral(" bold "), b);
                     run(*d, QStringLiteral("plain"), 0);
                     run(*d, QStringLiteral("   "), b);
                     run(*d, QStringLiteral("both"), bi);
                 },
                 defaults(), "**Note:**&#8202;text, then **bold** plain &nbsp; ***both***\r\n",
                 "<p><strong>Note:</strong>\u200atext, then <strong>bold</strong> plain \u00a0 "
                 "<em><strong>both</strong></em></p>\n"});
    // With the default options a level 1 heading is underlined, here with 5 signs for the 5
    // letters of "Title", and a level 3 heading has number signs on both sides.
    c.push_back({"headings with defaults",
                 [](MDoc& d) {
                     const int h1 = d.para([](TParaInfo& p) { p.OutlineLevel = 1; });
                     const int h3 = d.para([](TParaInfo& p) { p.OutlineLevel = 3; });
                     d->AddText(QStringLiteral("Title"), 0, h1);
                     d->AddText(QStringLiteral("Sub"), 0, h3);
                 },
                 defaults(), "Title\r\n=====\r\n\r\n### Sub ###\r\n",
                 "<h1>Title</h1>\n<h3>Sub</h3>\n"});
    // The program's options write headings with opening number signs alone. The second heading
    // also checks that a link keeps its form inside a heading.
    c.push_back({"headings with the program's options",
                 [](MDoc& d) {
                     const int h1 = d.para([](TParaInfo& p) { p.OutlineLevel = 1; });
                     const int link = d.text([](TFontInfo& f) { f.Jump = true; });
                     d->AddText(QStringLiteral("Title"), 0, h1);
                     d->AddText(QStringLiteral("See "), 0, h1);
                     run(*d, QStringLiteral("docs"), link);
                     // The link target belongs to the item, not to the font style, so it is set on
                     // the last item straight after run() has added it.
                     d->GetItem(d->ItemCount() - 1)->Tag = QStringLiteral("http://x.org/");
                 },
                 program(), "# Title\r\n\r\n# See [docs](<http://x.org/>)\r\n",
                 "<h1>Title</h1>\n<h1>See <a href=\"http://x.org/\">docs</a></h1>\n"});
    // SetBR turns the second text into a new line of the same paragraph; a plain line end would
    // render as a soft break, hence the backslash before it.
    c.push_back({"line break in a paragraph",
                 [](MDoc& d) {
                     d->AddText(QStringLiteral("one"), 0, 0);
                     d->AddText(QStringLiteral("two"), 0, 0).SetBR(true);
                 },
                 defaults(), "one\\\r\ntwo\r\n", "<p>one<br />\ntwo</p>\n"});
    // Two bullet lists in a row with the same marker would merge into one, so the second switches
    // from "*" to "-". Nested items are indented by the width of the parent's marker: 2 columns
    // under "* ", 3 under "1. ".
    c.push_back(
        {"lists, toggled markers and fillers",
         [](MDoc& d) {
             const int a = bulletList(*d.style);
             const int b = bulletList(*d.style);
             const int n = bulletList(*d.style, true);
             item(*d, a, 0, QStringLiteral("one"));
             // Going from level 0 straight to level 2 leaves level 1 without an item; the writer
             // must fill it with an item holding &nbsp;, or the nesting would be lost.
             item(*d, a, 2, QStringLiteral("deep"));
             item(*d, b, 0, QStringLiteral("other"));
             item(*d, n, 0, QStringLiteral("first"));
             item(*d, n, 1, QStringLiteral("sub"));
             d->AddText(QStringLiteral("after"), 0, 0);
         },
         defaults(),
         "* one\r\n  * &nbsp;\r\n    * deep\r\n- other\r\n1. first\r\n   1. sub\r\n\r\n"
         "after\r\n",
         "<ul>\n<li>one\n<ul>\n<li>\u00a0\n<ul>\n<li>deep</li>\n</ul>\n</li>\n</ul>\n</li>\n"
         "</ul>\n<ul>\n<li>other</li>\n</ul>\n<ol>\n<li>first\n<ol>\n<li>sub</li>\n</ol>\n"
         "</li>\n</ol>\n<p>after</p>\n"});
    {
        // Shared by the two cases below, which differ just in the options. The paragraph style
        // itself says nothing of a quote; it reaches the writer through the linked template, so
        // templates have to be switched on here.
        auto quoted = [](MDoc& d) {
            d->RootProperties.UseStyleTemplates = true;
            TRVStyleTemplate& q = d.style->StyleTemplates.Add();
            q.Name = QStringLiteral("Quote");
            q.Kind = rvstkPara;
            const int id = q.Id;
            const int qp = d.para([&](TParaInfo& p) { p.StyleTemplateId = id; });
            const int list = bulletList(*d.style);
            item(*d, list, 0, QStringLiteral("quoted"), qp);
            d->AddText(QStringLiteral("said"), 0, qp);
        };
        c.push_back({"quoted list, quote first", quoted, program(), "> * quoted\r\n\r\n> said\r\n",
                     "<blockquote>\n<ul>\n<li>quoted</li>\n</ul>\n</blockquote>\n<blockquote>\n"
                     "<p>said</p>\n</blockquote>\n"});
        TRVMarkdownProperties markerFirst = program();
        // Without this option the nesting turns round: "> * quoted" becomes "* > quoted". The
        // plain quoted paragraph after the list is the same both ways.
        markerFirst.SaveOptions.Exclude(rvmdsoListInBlockQuote);
        c.push_back(
            {"quoted list, marker first", quoted, markerFirst, "* > quoted\r\n\r\n> said\r\n", {}});
    }
    // A heading with number signs ends at the line end, so the break before "more" has to become a
    // space, or "more" would fall out of the heading.
    c.push_back({"list item heading stays ATX, its line break a space",
                 [](MDoc& d) {
                     const int h2 = d.para([](TParaInfo& p) { p.OutlineLevel = 2; });
                     const int list = bulletList(*d.style);
                     item(*d, list, 0, QStringLiteral("head"), h2);
                     d->AddText(QStringLiteral("more"), 0, h2).SetBR(true);
                 },
                 defaults(), "* ## head more ##\r\n",
                 "<ul>\n<li>\n<h2>head more</h2>\n</li>\n</ul>\n"});
    // Neighbouring runs with the same target join into one link, here "the " and "docs". In
    // targets a space becomes %20 and a percent sign %25, so "c%d" gives "c%25d" and is not taken
    // for an escape. The hint becomes the link title.
    c.push_back({"links with spaces and titles",
                 [](MDoc& d) {
                     const int link = d.text([](TFontInfo& f) { f.Jump = true; });
                     d->AddText(QStringLiteral("Read "), 0, 0);
                     run(*d, QStringLiteral("the "), link);
                     d->GetItem(d->ItemCount() - 1)->Tag = QStringLiteral("a b");
                     run(*d, QStringLiteral("docs"), link);
                     d->GetItem(d->ItemCount() - 1)->Tag = QStringLiteral("a b");
                     run(*d, QStringLiteral(" or "), 0);
                     run(*d, QStringLiteral("this"), link);
                     d->GetItem(d->ItemCount() - 1)->Tag = QStringLiteral("c%d");
                     d->GetItem(d->ItemCount() - 1)->Hint = QStringLiteral("Info");
                 },
                 defaults(), "Read [the docs](<a%20b>) or [this](<c%25d> \"Info\")\r\n",
                 "<p>Read <a href=\"a%20b\">the docs</a> or <a href=\"c%25d\" "
                 "title=\"Info\">this</a></p>\n"});
    // Definitions are sorted as text and not by number, so 10 and 11 come between 1 and 2. It
    // takes at least ten notes to see this, hence eleven.
    c.push_back({"footnote definitions in text order",
                 [](MDoc& d) {
                     d->AddText(QStringLiteral("x"), 0, 0);
                     for (int i = 1; i <= 11; ++i) {
                         auto n = std::make_unique<TRVFootnoteItemInfo>(d.doc.get());
                         // The note's document is emptied so that the reference item comes first;
                         // that item prints the note's own number, the "1" after the colon in
                         // "[^1]:1 n1".
                         n->Document->Clear();
                         n->Document->AddItem(
                             std::make_unique<TRVNoteReferenceItemInfo>(n->Document.get()), 0);
                         run(*n->Document, QStringLiteral(" n%1").arg(i), 0);
                         d->AddItem(std::move(n), -1);
                     }
                 },
                 defaults(),
                 "x[^1][^2][^3][^4][^5][^6][^7][^8][^9][^10][^11]\r\n\r\n[^1]:1 n1\r\n\r\n"
                 "[^10]:10 n10\r\n\r\n[^11]:11 n11\r\n\r\n[^2]:2 n2\r\n\r\n[^3]:3 n3\r\n\r\n"
                 "[^4]:4 n4\r\n\r\n[^5]:5 n5\r\n\r\n[^6]:6 n6\r\n\r\n[^7]:7 n7\r\n\r\n"
                 "[^8]:8 n8\r\n\r\n[^9]:9 n9\r\n",
                 {}});
    // The right-aligned paragraphs of the second column give "---:" in the delimiter row. No
    // heading row is set, yet the first row serves as one, since a Markdown table cannot do
    // without it. The cell "1" starts with a digit and becomes "&#49;".
    c.push_back({"standard table with alignments",
                 [](MDoc& d) {
                     const int right = d.para([](TParaInfo& p) { p.Alignment = rvaRight; });
                     auto& t = table(*d, 2, 2, {"A", "B", "1", "D"});
                     t.Cell(0, 1)->GetItem(0)->ParaNo = right;
                     t.Cell(1, 1)->GetItem(0)->ParaNo = right;
                 },
                 defaults(), "| A | B |\r\n| --- | ---: |\r\n| &#49; | D |\r\n\r\n",
                 "<table>\n<thead>\n<tr>\n<th>A</th>\n<th align=\"right\">B</th>\n</tr>\n"
                 "</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td align=\"right\">D</td>\n</tr>\n"
                 "</tbody>\n</table>\n"});
    {
        // This syntax marks heading cells with double bars and has no delimiter row, so
        // HeadingRowCount decides which row is the heading. The HTML stays empty because cmark-gfm
        // does not read it.
        TRVMarkdownProperties at = defaults();
        at.TableSyntax = rvmdtsAtlassian;
        c.push_back({"atlassian table",
                     [](MDoc& d) {
                         table(*d, 2, 2, {"A", "B", "C", "D"}).HeadingRowCount = 1;
                     },
                     at,
                     "|| A || B ||\r\n| C | D |\r\n\r\n",
                     {}});
    }
    // A Markdown row must stay on one line, so the inner table is flattened: its cells "x|y" and
    // "z" are joined by a space, and the bar is escaped so that it does not split the outer cell.
    c.push_back(
        {"table inside a cell keeps the outer row on one line",
         [](MDoc& d) {
             auto& t = table(*d, 1, 2, {"A", "B"});
             TRVTableCellData* cell = t.Cell(0, 1);
             cell->Clear();
             auto inner = std::make_unique<TRVTableItemInfo>(cell, 2, 1);
             inner->Cell(0, 0)->GetItem(0)->ItemText = QStringLiteral("x|y");
             inner->Cell(1, 0)->GetItem(0)->ItemText = QStringLiteral("z");
             cell->AddItem(std::move(inner), 0);
             // A note without text of its own, placed in a cell: the expected output has neither a
             // reference nor a definition for it.
             auto n = std::make_unique<TRVFootnoteItemInfo>(t.Cell(0, 0));
             t.Cell(0, 0)->AddItem(std::move(n), -1);
         },
         defaults(), "| A | x\\|y z |\r\n| --- | --- |\r\n\r\n",
         "<table>\n<thead>\n<tr>\n<th>A</th>\n<th>x|y z</th>\n</tr>\n</thead>\n</table>\n"});
    // Symbol fonts keep their signs at private character codes that mean nothing without the font,
    // so they are replaced by Unicode characters. The second one lies beyond the first plane and
    // takes two QChars, hence fromUcs4.
    c.push_back(
        {"symbol fonts as their glyphs",
         [](MDoc& d) {
             const int wing =
                 d.text([](TFontInfo& f) { f.FontName = QStringLiteral("Wingdings"); });
             d->AddText(QStringLiteral("smile "), 0, 0);
             run(*d, QString(QChar(0xF04A)) + QChar(0xF0A5), wing);
         },
         defaults(),
         QStringLiteral("smile ") + QChar(0x263A) + QString::fromUcs4(U"\U0001F78B") + "\r\n",
         QStringLiteral("<p>smile ") + QChar(0x263A) + QString::fromUcs4(U"\U0001F78B") +
             "</p>\n"});
    // The tab is written as its leader, giving four dots between "a" and "b". Hidden text leaves
    // no trace, whether it is a run inside a paragraph or a whole paragraph, and the break becomes
    // "***".
    c.push_back({"line, tab and hidden text",
                 [](MDoc& d) {
                     const int hidden =
                         d.text([](TFontInfo& f) { f.Options.Include(rvteoHidden); });
                     d->AddText(QStringLiteral("a"), 0, 0);
                     auto tab = std::make_unique<TRVTabItemInfo>(d.doc.get());
                     tab->Leader = QStringLiteral(".");
                     d->AddItem(std::move(tab), -1);
                     run(*d, QStringLiteral("b"), 0);
                     run(*d, QStringLiteral("secret"), hidden);
                     d->AddText(QStringLiteral("gone"), hidden, 0);
                     d->AddItem(std::make_unique<TRVBreakItemInfo>(d.doc.get()), 0);
                 },
                 program(), "a....b\r\n\r\n***\r\n", "<p>a....b</p>\n<hr />\n"});
    // The square brackets around the box text are escaped so that they cannot be read as a link,
    // while those of the note reference after them stay bare.
    c.push_back({"text box inline and note inline without the extension",
                 [](MDoc& d) {
                     d->AddText(QStringLiteral("a"), 0, 0);
                     auto box = std::make_unique<TRVTextBoxItemInfo>(d.doc.get());
                     box->Document->Clear();
                     box->Document->AddText(QStringLiteral("boxed"), 0, 0);
                     d->AddItem(std::move(box), -1);
                     auto n = std::make_unique<TRVFootnoteItemInfo>(d.doc.get());
                     n->Document->Clear();
                     n->Document->AddItem(
                         std::make_unique<TRVNoteReferenceItemInfo>(n->Document.get()), 0);
                     run(*n->Document, QStringLiteral(" note"), 0);
                     d->AddItem(std::move(n), -1);
                 },
                 defaults(),
                 "a\\[boxed\\][^1]\r\n\r\n[^1]:1 note\r\n",
                 {}});
    return c;
}

TEST(MarkdownWriter, CasesGiveExactMarkdownAndRender) {
    // Looked up once; without the program cmark() returns nothing, and every case with HTML would
    // fail.
    const bool haveCmark = !QStandardPaths::findExecutable(QStringLiteral("cmark-gfm")).isEmpty();
    for (const Case& c : cases()) {
        MDoc d;
        c.build(d);
        // The HTML below is rendered from this actual output and not from the expected text, so
        // the two checks do not depend on each other.
        const QString out = md(*d.doc, c.props);
        EXPECT_EQ(out.toStdString(), c.markdown.toStdString()) << c.name;
        if (haveCmark && !c.html.isEmpty())
            EXPECT_EQ(cmark(out).toStdString(), c.html.toStdString()) << c.name;
    }
}

TEST(MarkdownWriter, EmptyDocumentIsZeroBytesAndWrapping) {
    MDoc d;
    EXPECT_TRUE(md(*d.doc, defaults()).isEmpty());
    TRVMarkdownProperties narrow = defaults();
    narrow.LineWidth = 10;
    d->AddText(QStringLiteral("one two three 4four five"), 0, 0);
    // At width 10 "one two three" is too long with 13 characters and breaks after "two"; "three
    // 4four" has 11 and breaks too. That puts the 4 at a line start, where it needs the reference
    // "&#52;", though it needed none in the middle of the text.
    EXPECT_EQ(md(*d.doc, narrow).toStdString(), "one two\r\nthree\r\n&#52;four\r\nfive\r\n");
}

TEST(MarkdownWriter, LongParagraphWrapsInLinearTime) {
    MDoc d;
    QString text;
    for (int i = 0; i < 200000; ++i) text += QStringLiteral("word ");
    d->AddText(text, 0, 0);
    TRVMarkdownProperties p = defaults();
    // Four words take 19 characters and five would take 24, so each full line holds four.
    p.LineWidth = 20;
    const QString out = md(*d.doc, p);
    // Lines of four words, each within the width (a quadratic split would not finish).
    EXPECT_EQ(out.count(QStringLiteral("\r\n")), 200000 / 4 + 1);
    EXPECT_TRUE(out.startsWith(QStringLiteral("word word word word\r\nword word word word\r\n")));
}

TEST(MarkdownWriter, FootnotesRenderAsFootnotes) {
    // Without the program the HTML would be empty and both checks below would fail, so the test is
    // skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("cmark-gfm")).isEmpty())
        GTEST_SKIP() << "cmark-gfm is not installed";
    MDoc d;
    d->AddText(QStringLiteral("x"), 0, 0);
    auto n = std::make_unique<TRVFootnoteItemInfo>(d.doc.get());
    n->Document->Clear();
    n->Document->AddText(QStringLiteral("note text"), 0, 0);
    d->AddItem(std::move(n), -1);
    const QString html = cmark(md(*d.doc, defaults()));
    // The match stops after the quote, so further attributes of the link do not matter.
    EXPECT_TRUE(html.contains(QStringLiteral("<sup class=\"footnote-ref\"><a href=\"#fn-1\"")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<li id=\"fn-1\">\n<p>note text")));
}

TEST(MarkdownWriter, PictureIsSavedWithImageAlternative) {
    QTemporaryDir dir;
    MDoc d;
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    auto g = std::make_unique<TRVGraphicItemInfo>(d.doc.get());
    g->Image = TRVGraphicObject::FromData(graphics::EncodePng(img));
    d->AddItem(std::move(g), 0);
    // The path ends in a slash, since the file name is joined to it directly. The link holds just
    // the name, without the folder.
    const QString path = dir.path() + u'/';
    EXPECT_EQ(md(*d.doc, program(), path).toStdString(), "![Image](<img1.png>)\r\n");
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("img1.png")));
}

TEST(MarkdownFile, FailedSaveLeavesOldFile) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("out.md"));
    {
        // The inner block closes the file, so "old" is on disk before the save is tried.
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // An item that throws when it is written. It follows the text "x", so the save breaks off in
    // the middle of the document and not at its start.
    struct Failing : TRVNonTextItemInfo {
        Failing() { StyleNo = -302; }
        std::unique_ptr<TCustomRVItemInfo> Clone() const override {
            return std::make_unique<Failing>();
        }
        void AsMarkdown(TCustomRVData&, int, const QString&, TRVMarkdownSavingData&, QString&,
                        bool&) override {
            throw ERichViewError(QStringLiteral("injected"));
        }
    };
    MDoc d;
    d->AddText(QStringLiteral("x"), 0, 0);
    d->AddItem(std::make_unique<Failing>(), -1);
    // The writer's exception must come out as a false result, with the old file unchanged.
    EXPECT_FALSE(RVSaveMarkdown(*d.doc, name, program()));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    // The folder "no" does not exist, so this save fails on the file and not on the document.
    EXPECT_FALSE(RVSaveMarkdown(*d.doc, dir.filePath(QStringLiteral("no/out.md")), program()));
    // Item 1 is the failing one; without it the same document saves and replaces the old content.
    d->DeleteItems(1, 1);
    EXPECT_TRUE(RVSaveMarkdown(*d.doc, name, program()));
    // The file is closed and opened again so that the new content is read from its start.
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("x\r\n"));
}

}  // namespace
}  // namespace fxn::test
