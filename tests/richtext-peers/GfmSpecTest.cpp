// Every example of the GFM specification that cmark-gfm ships, read by our Markdown reader and
// written back by our HTML writer, has the digest of cmark-gfm's own HTML of it (tables and
// footnotes on, raw HTML kept); the examples we read differently are listed with a reason.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QFile>
#include <QStandardPaths>
#include <map>

#include "richtext/RVHTML.h"
#include "richtext/RVMarkdownReader.h"
#include "tests/richtext-peers/StructureDigest.h"
#include "tests/richtext-readers/ReaderFixtures.h"

namespace fxn::test {
namespace {

// Checks our Markdown reader against cmark-gfm on the examples in its installed specification. The
// compressed text is unpacked and split into numbered examples; each one is turned into HTML
// twice, by the cmark-gfm library and by our reader followed by our HTML writer. Both results are
// reduced to a digest of their structure, and the digests must match unless the number is in the
// list of exceptions. Those numbers come from the order of the examples, so the test first makes
// sure of their count.
struct Example {
    int number;
    QString section;
    QByteArray markdown;
};

// Unpacks a whole gzip file into memory in blocks of 64 KB. A file that cannot be opened gives an
// empty array, which then fails the count of examples in the test.
QByteArray gunzip(const QString& file) {
    QByteArray out;
    gzFile f = gzopen(QFile::encodeName(file).constData(), "rb");
    if (!f) return out;
    char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, n);
    gzclose(f);
    return out;
}

// Walks the lines with three states. An example opens with 32 backticks and the word "example", a
// line with a lone "." ends its Markdown, and a bare fence ends its HTML. That HTML is skipped,
// because the expected result comes from the library.
std::vector<Example> examples(const QByteArray& spec) {
    const QByteArray fence(32, '`');
    std::vector<Example> out;
    QString section;
    int state = 0;  // 0 prose, 1 Markdown, 2 HTML
    Example cur;
    for (const QByteArray& line : spec.split('\n')) {
        if (state == 0) {
            if (line.startsWith(fence + " example")) {
                // Numbers start at 1 and follow the order in the file; the exceptions are keyed by
                // them.
                cur = {int(out.size()) + 1, section, {}};
                state = 1;
            } else if (line.startsWith("#")) {
                // Headings are looked for just between examples, so a "#" line inside an example's
                // Markdown does not change the section.
                section = QString::fromUtf8(line).remove(QRegularExpression("^#+ ")).trimmed();
            }
        } else if (state == 1) {
            if (line == ".")
                state = 2;
            else
                cur.markdown += line + '\n';
        } else if (line == fence) {
            cur.markdown.replace("\xE2\x86\x92", "\t");  // the spec shows tabs as arrows
            out.push_back(cur);
            state = 0;
        }
    }
    return out;
}

QByteArray cmarkHtml(const QByteArray& md) {
    // The extensions have to be registered before the lookup by name below can find "table".
    cmark_gfm_core_extensions_ensure_registered();
    // The unsafe option keeps raw HTML, which the library otherwise leaves out.
    const int options = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES;
    cmark_parser* p = cmark_parser_new(options);
    // Attached before the text is fed, since the parser recognises tables while it reads.
    cmark_parser_attach_syntax_extension(p, cmark_find_syntax_extension("table"));
    cmark_parser_feed(p, md.constData(), size_t(md.size()));
    cmark_node* doc = cmark_parser_finish(p);
    char* html = cmark_render_html(doc, options, cmark_parser_get_syntax_extensions(p));
    QByteArray out(html);
    free(html);
    // The node tree and the parser are freed after rendering, because the renderer uses the tree
    // and the parser's list of extensions.
    cmark_node_free(doc);
    cmark_parser_free(p);
    return out;
}

// Reads the Markdown into a new document and writes it as UTF-8 HTML with the editor's options. A
// failed read is reported without stopping, so the remaining examples still run.
QByteArray ourHtml(const QByteArray& md) {
    Target t;
    t.style->StyleTemplates.AddStandardStyleTemplates();
    QString error;
    EXPECT_TRUE(RVLoadMarkdownFromBytes(*t, md, error, TRVMarkdownProperties()))
        << error.toStdString();
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    TRVSaveOptions options = TRVSaveOptions::FromBits(RVEditorHTMLOptionBits);
    options.Include(rvsoUTF8);
    RVSaveHTMLToStreamEx(*t, b, QString(), QStringLiteral("x"), {}, {}, {}, {}, options);
    return b.data();
}

// Examples read differently from cmark-gfm, by number, with the reason.
const std::map<int, const char*> kExceptions = {
    {118,
     "the code between two HTML blocks is Markdown of its own; a browser puts it inside the table "
     "the blocks open, we end the table before it"},
    {126, "a tag left open (no \">\"): a browser reads it as an element, we as text"},
    {127, "a tag left open (no \">\"): a browser reads it as an element, we as text"},
    {128, "a tag left open (no \">\"): a browser reads it as an element, we as text"},
    {149,
     "a processing instruction is dropped whole; an HTML parser ends it at its first \">\" and "
     "shows the rest"},
    {151, "a CDATA section is dropped whole; an HTML parser shows it as text"},
    {156, "inline tags other than <br> are dropped, their text kept, so this link is not read"},
    {160,
     "the indented cell is a code block between two HTML blocks; a browser puts it inside the "
     "table, we end the table before it"},
    {317, "inline tags other than <br> are dropped, their text kept, so this link is not read"},
    {327, "inline tags other than <br> are dropped, their text kept, so this link is not read"},
    {354, "inline tags other than <br> are dropped, their text kept, so this link is not read"},
    {485, "inline tags other than <br> are dropped, their text kept, so this link is not read"},
    {486, "inline tags other than <br> are dropped, their text kept, so this link is not read"},
    {648, "an inline declaration is dropped; an HTML parser shows it as text"},
    {649, "an inline CDATA section is dropped; an HTML parser shows it as text"},
    {650, "inline tags other than <br> are dropped, their text kept, so this link is not read"},
    {651, "inline tags other than <br> are dropped, their text kept, so this link is not read"},
    {663, "inline tags other than <br> are dropped, their text kept, so this link is not read"},
    {664, "inline tags other than <br> are dropped, their text kept, so this link is not read"},
};

TEST(GfmSpec, EveryExampleHasTheDigestOfCmarkGfm) {
    const QString spec = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("doc/cmark-gfm/spec.txt.gz"));
    if (spec.isEmpty()) GTEST_SKIP() << "cmark-gfm's specification is not installed";
    const std::vector<Example> all = examples(gunzip(spec));
    // If another specification were installed, the numbers in the exceptions could point to other
    // examples, so a different count stops the test here.
    ASSERT_EQ(all.size(), 673u);
    const DigestOptions opt{.PicturesAsAlt = true};
    int passed = 0;
    QStringList nowPassing;
    for (const Example& e : all) {
        const QStringList want = HtmlDigest(cmarkHtml(e.markdown), opt);
        const QStringList got = HtmlDigest(ourHtml(e.markdown), opt);
        const bool excepted = kExceptions.count(e.number) > 0;
        if (got == want) {
            ++passed;
            // An exception that now matches is collected and fails the test at the end, so the
            // list cannot keep entries that are no longer needed.
            if (excepted) nowPassing << QString::number(e.number);
            continue;
        }
        if (!excepted)
            ADD_FAILURE() << "example " << e.number << " (" << e.section.toStdString() << ")\n"
                          << e.markdown.toStdString() << "want:\n"
                          << want.join('\n').toStdString() << "\ngot:\n"
                          << got.join('\n').toStdString();
    }
    EXPECT_TRUE(nowPassing.isEmpty())
        << "listed but passing: " << nowPassing.join(' ').toStdString();
    // Listed exceptions do not count as passed, so the printed number stays below the total while
    // the list has entries.
    std::printf("GFM examples with cmark-gfm's digest: %d of %zu\n", passed, all.size());
}

}  // namespace
}  // namespace fxn::test
