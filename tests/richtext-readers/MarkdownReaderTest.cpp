// The Markdown reader: CommonMark and the GFM tables and footnotes read into the expected
// structure under each load option, our own Markdown read back to the same Markdown, and
// pathological texts read into bounded documents.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "richtext/RVFrontMatter.h"
#include "richtext/RVMarkdown.h"
#include "richtext/RVMarkdownReader.h"
#include "tests/richtext-readers/ReaderFixtures.h"

namespace fxn::test {
namespace {

// Loads Markdown text into a document with RVLoadMarkdownFromBytes and checks the result, mainly
// by flattening it with outline into one string and comparing that with an expected string.
// withOptions wraps a set of load options into properties, and readMarkdown loads and flattens in
// one call. The tests on headings and on saving then look at the styles or the written Markdown of
// the same Target. Documents are not shared between cases, so style and list numbers in the
// expected strings count from a fresh Target. The front matter parser is also called directly,
// without a document.
TRVMarkdownProperties withOptions(TRVMarkdownLoadOptions options) {
    TRVMarkdownProperties p;
    p.LoadOptions = options;
    return p;
}

// The check does not stop the test, so a failed load still returns the outline of whatever was
// read and the caller's comparison shows how far it got. The text goes into the caller's Target,
// which lets the caller inspect styles afterwards.
QString readMarkdown(Target& t, const QByteArray& md, const TRVMarkdownProperties& props,
                     const QString& base = {}) {
    QString error;
    EXPECT_TRUE(RVLoadMarkdownFromBytes(*t, md, error, props, base)) << error.toStdString();
    return outline(*t);
}

// options comes last with a default, so a row that leaves it out loads with an empty option set.
struct Case {
    const char* name;
    const char* markdown;
    const char* outline;
    TRVMarkdownLoadOptions options = {};
};

// In the expected strings a newline starts a paragraph, P and a number stand for its formatting,
// and bars part the items. "plain *it* **bold**" gives four items, because the blank between the
// two emphasised words is plain text again: "plain ", "it", " ", "bold".
TEST(MarkdownReader, Structure) {
    // Serves the nested list row alone. With these options the inner item becomes level 1 of the
    // same list, [list0.1 from 1]; the same text without options starts a second list, [list1.0
    // from 1].
    const TRVMarkdownLoadOptions editors{rvmdloCollapseWhitespace, rvmdloEnforceListLevels,
                                         rvmdloKeepLineBreaks};
    // Several rows repeat one text under other options, so a change in a default shows up as a
    // difference within the pair. A footnote is expanded at its first reference only: the
    // reference inside the note itself and the later one after y both come out as the plain text
    // [^1], which keeps a note that cites itself from nesting without end.
    const Case cases[] = {
        {"paragraphs and emphasis", "plain *it* **bold**\n\nnext", "P0|plain |it| |bold\nP0|next"},
        {"soft break as a space", "one\ntwo", "P0|one two"},
        {"front matter is metadata", "---\ntitle: \"X\"\ndescription: y\n...\ntext", "P0|text"},
        {"an unclosed front matter is a rule", "---\ntext", "P0|[-1]\nP0|text"},
        {"a rule, a line of text and a rule: a rule and a heading", "---\nFoo\n---\nbar",
         "P0|[-1]\nP1|Foo\nP0|bar"},
        {"soft break kept", "one\ntwo", "P0|one<br>|two", {rvmdloKeepLineBreaks}},
        {"hard break and inline br", "a  \nb<br>c <span>d</span>", "P0|a<br>|b<br>|c d"},
        {"blanks collapsed", "a    b `x    y`", "P0|a b |x    y", {rvmdloCollapseWhitespace}},
        {"blanks collapsed in code too",
         "a    b `x    y`",
         "P0|a b |x y",
         {rvmdloCollapseWhitespace, rvmdloCollapseWhitespaceInCodeSpans}},
        {"links: title, script dropped", "[a](http://x.org \"tip\") [b](javascript:alert)",
         "P0|a(link:http://x.org)| b"},
        {"relative link joined to the base",
         "[a](doc/b.md)",
         "P0|a(link:/base/doc/b.md)",
         {rvmdloBasePathLinks}},
        {"nested lists take the next level", "- a\n  1. b\n- c",
         "P0|[list0.0]|a\nP0|[list0.1 from 1]|b\nP0|[list0.0]|c", editors},
        {"nested lists on their own", "- a\n  1. b\n- c",
         "P0|[list0.0]|a\nP0|[list1.0 from 1]|b\nP0|[list0.0]|c"},
        {"ordered list start", "3. a\n4. b", "P0|[list0.0 from 3]|a\nP0|[list0.0]|b"},
        {"item with a second paragraph", "- a\n\n  more", "P0|[list0.0]|a\nP1|more"},
        {"table", "| h | i |\n|---|--:|\n| 1 | 2 |",
         "P0|T2x2[0,0:P0|h][0,1:P1|i][1,0:P0|1][1,1:P1|2]"},
        {"footnote", "x[^n]\n\n[^n]: the note", "P0|x|[note-203:P0|[-205]|the note]"},
        {"footnote referring to itself, one referred to twice", "x[^n] y[^n]\n\n[^n]: again[^n]",
         "P0|x|[note-203:P0|[-205]|again[^1]]| y[^1]"},
        {"code block and rule", "```\nint a;\n```\n\n---", "P1|int a;\nP0|[-1]"},
        {"items opened by code, a heading and a quote hold their text",
         "- ```\n  code\n  ```\n- # Head\n- > said",
         "P1|[list0.0]|code\nP0|[list0.0]|Head\nP0|[list0.0]|said"},
        {"percent-encoded file target read as its name",
         "[a](my%20file.md) [b](http://x.org/a%20b)",
         "P0|a(link:my file.md)| |b(link:http://x.org/a%20b)"},
        {"html blocks split by blank lines are one fragment",
         "<table>\n\n<tr><td>x</td></tr>\n\n</table>", "P0|T1x1[0,0:P0|x]"},
        {"an item opening with HTML keeps its marker, its later paragraphs its indentation",
         "- <div>a</div>\n\n  <p>b</p>\n- c", "P0|[list0.0]|a\nP1|b\nP0|[list0.0]|c"},
        {"html block through the HTML reader", "<div>\n<p>Hello <b>there</b></p>\n</div>",
         "P0|Hello |there"},
    };
    for (const Case& c : cases) {
        Target t;
        // The base is passed to every row, yet only the row with rvmdloBasePathLinks gets /base/
        // in front of its target; "my file.md" stays relative.
        EXPECT_EQ(readMarkdown(t, c.markdown, withOptions(c.options), QStringLiteral("/base"))
                      .toStdString(),
                  c.outline)
            << c.name;
    }
}

// The front matter's fields, and the blocks that are no front matter at all.
TEST(MarkdownFrontMatter, FieldsOfTheBlockAtTheStart) {
    // A block counts only if it starts at the first byte, holds a key before any list item and is
    // closed by a line of dashes or dots; otherwise no fields are expected. Quotes are taken off,
    // a doubled single quote becomes one, a trailing # comment is dropped, and folded lines are
    // joined by a blank.
    struct FrontCase {
        const char* name;
        const char* markdown;
        const char* fields;  // "key=a;b|key2=c", "" for no front matter
    } cases[] = {
        {"plain and quoted values, the closing dots",
         "---\ntitle: \"A: b\"\nauthor: 'O''Neil'\ndate: 2024 # then\n...\ntext",
         "title=A: b|author=O'Neil|date=2024"},
        {"flow and block lists, a comment, a blank line",
         "---\n# about\ntags: [one, \"two, three\"]\n\nkeywords:\n  - alpha\n- beta\n---\n",
         "tags=one;two, three|keywords=alpha;beta"},
        {"a folded description", "---\ndescription: >\n  first line\n  second\n---\n",
         "description=first line second"},
        {"CRLF lines", "---\r\ntitle: X\r\n---\r\nbody", "title=X"},
        {"a line of text: a rule and a setext heading", "---\nFoo\n---\n", ""},
        {"two rules", "---\n---\n", ""},
        {"not at the very start", "\n---\ntitle: X\n---\n", ""},
        {"never closed", "---\ntitle: X\n", ""},
        {"a list item before any key", "---\n- a\n---\n", ""},
    };
    for (const FrontCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TRVFrontMatter fm = RVReadFrontMatter(c.markdown);
        QStringList fields;
        for (const auto& [key, values] : fm.Fields) fields << key + u'=' + values.join(u';');
        EXPECT_EQ(fields.join(u'|').toStdString(), c.fields);
        // A Length of zero is how the parser says there is no front matter, so it has to agree
        // with the presence of fields.
        EXPECT_EQ(fm.Length > 0, !QByteArray(c.fields).isEmpty());
    }
    const QByteArray md = "---\ntitle: X\n---\nbody\n";
    // Length includes the closing line and its line break: 4 + 9 + 4 = 17 bytes here, so the rest
    // starts exactly at "body".
    EXPECT_EQ(md.mid(RVReadFrontMatter(md).Length), "body\n");
    // The key was written as "title", so this lookup must ignore case.
    EXPECT_EQ(RVReadFrontMatter(md).Value(QStringLiteral("Title")), "X");
}

TEST(MarkdownReader, HeadingsUseTheTemplates) {
    Target t;
    // Has to come before the load, since the reader can link headings only to templates that are
    // already in the style, and the lookup below dereferences what it finds.
    t.style->StyleTemplates.AddStandardStyleTemplates();
    readMarkdown(t, "# Top\n\n## Second", withOptions({}));
    for (int level : {1, 2}) {
        // Each heading is a single item, so heading level 1 is item 0 and level 2 is item 1.
        const TParaInfo& p = t.style->ParaStyles[size_t(t->GetItem(level - 1)->ParaNo)];
        EXPECT_EQ(p.OutlineLevel, level);
        EXPECT_EQ(p.StyleTemplateId,
                  t.style->StyleTemplates.FindByName(QStringLiteral("heading %1").arg(level))->Id);
    }
}

// A picture that cannot be used leaves its alternative text. The fake file and the web address
// become "b" and "c", which join the blanks around them into one text item, " b c".
TEST(MarkdownReader, PicturesFromFilesOnly) {
    QTemporaryDir dir;
    QFile png(dir.filePath("p.png"));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(pngPicture(5, 4)->Data());
    // Closing flushes the bytes to disk; the reader opens the file by its path while this object
    // still exists.
    png.close();
    QFile fake(dir.filePath("fake.png"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("no picture");
    fake.close();
    Target t;
    EXPECT_EQ(readMarkdown(t, "![a](p.png) ![b](fake.png) ![c](http://example.com/r.png)",
                           withOptions({}), dir.path())
                  .toStdString(),
              "P0|[picture 5x4]| b c");
}

// The written text is compared with a second writing, not with md, because the writer may choose
// another spelling for the same structure. From the first writing on, nothing may change any more.
TEST(MarkdownReader, OurOwnMarkdownReadsBack) {
    const QByteArray md =
        "# Title\n\nSome **bold** and *italic* text with a [link](http://example.com/).\n\n"
        "- one\n- two\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n";
    TRVMarkdownProperties props = TRVMarkdownProperties::ProgramEditors();
    Target first;
    first.style->StyleTemplates.AddStandardStyleTemplates();
    readMarkdown(first, md, props);
    QBuffer once;
    once.open(QIODevice::WriteOnly);
    ASSERT_TRUE(RVSaveMarkdownToStream(*first, once, QString(), props));
    // Without this check two empty outputs would compare as equal and the test would pass.
    for (const char* part : {"Title", "**bold**", "*italic*", "[link](", "one", "| a |"})
        EXPECT_TRUE(once.data().contains(part)) << part << "\n" << once.data().toStdString();
    // Set up exactly like the first Target, otherwise style numbers in the two outlines could
    // differ for reasons unrelated to the text.
    Target second;
    second.style->StyleTemplates.AddStandardStyleTemplates();
    readMarkdown(second, once.data(), props);
    QBuffer twice;
    twice.open(QIODevice::WriteOnly);
    ASSERT_TRUE(RVSaveMarkdownToStream(*second, twice, QString(), props));
    EXPECT_EQ(twice.data().toStdString(), once.data().toStdString());
    EXPECT_EQ(outline(*second).toStdString(), outline(*first).toStdString());
}

TEST(MarkdownReader, PathologicalTextsAreReadIntoBoundedDocuments) {
    // Each of the 3000 letters turns into "a|", which makes a row of 3000 cells in about 6000
    // bytes.
    QByteArray wide = "|" + QByteArray(3000, 'a').replace('a', "a|") + "\n";
    // The delimiter row is the same row with dashes; replace works in place, hence the copy that
    // leaves wide untouched. With the 300 rows added below, the text has 302 lines and some
    // 900,000 cells.
    QByteArray table = wide + QByteArray(wide).replace('a', '-');
    for (int i = 0; i < 300; ++i) table += wide;
    EXPECT_FALSE(RVMarkdownTablesAffordable(table));
    // What each may come to: one item per line at most, list levels cut at eight.
    const struct {
        const char* name;
        QByteArray md;
        int maxItems, maxListLevel;
    } cases[] = {
        {"a table too wide to lay out", table, 302, 0},
        {"quotes nested a hundred thousand deep", QByteArray(100000, '>') + " deep", 1, 0},
        {"unmatched brackets", QByteArray(50000, '[') + QByteArray(50000, ']'), 1, 0},
        {"lists nested twenty thousand deep", QByteArray("- ").repeated(20000) + "x", 20001, 8},
        {"unclosed emphasis", QByteArray("*a ").repeated(100000), 1, 0}};
    for (const auto& c : cases) {
        Target t;
        QString error;
        // Being refused as a table or cut in depth is no error: the load itself still has to
        // succeed.
        EXPECT_TRUE(
            RVLoadMarkdownFromBytes(*t, c.md, error, TRVMarkdownProperties::ProgramEditors()))
            << c.name;
        const Extent e = extent(*t);
        EXPECT_LE(e.items, c.maxItems) << c.name;
        EXPECT_LE(e.listLevel, c.maxListLevel) << c.name;
    }
}

}  // namespace
}  // namespace fxn::test
