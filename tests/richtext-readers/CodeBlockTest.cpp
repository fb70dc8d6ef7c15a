// Code blocks: every reader gives one code paragraph (its lines kept, its language when the
// source names one) and every writer gives code back, checked by the consumers of the outputs
// (xmllint for the XHTML, cmark-gfm for the Markdown).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "richtext/RVCode.h"
#include "richtext/RVDocX.h"
#include "richtext/RVDocXReader.h"
#include "richtext/RVFStream.h"
#include "richtext/RVHTML.h"
#include "richtext/RVHTMLReader.h"
#include "richtext/RVMarkdown.h"
#include "richtext/RVMarkdownReader.h"
#include "richtext/RVRTFReader.h"
#include "tests/richtext-readers/ReaderFixtures.h"

namespace fxn::test {
namespace {

// Each code paragraph as "language:line|line", in document order.
QStringList codeParagraphs(TCustomRVData& d) {
    // Appending to the last entry relies on a code paragraph beginning with an item that starts a
    // paragraph. A break inside the paragraph adds "|", so an empty line shows as "||", and a
    // block without a language begins with ":".
    QStringList out;
    const TRVStyle& st = *d.GetRVStyle();
    for (int i = 0; i < d.ItemCount(); ++i) {
        TCustomRVItemInfo* it = d.GetItem(i);
        if (!RVIsCodePara(st, it->ParaNo)) continue;
        if (it->IsParaStart()) out << RVCodeLanguage(st, it->ParaNo) + u':';
        if (it->BR()) out.back() += u'|';
        if (it->StyleNo >= 0) out.back() += it->ItemText;
        // A tab is an item of its own and not part of the text. It is written as a backslash and
        // "t", so it cannot be mistaken for spaces in a failure message.
        if (it->StyleNo == rvsTab) out.back() += QStringLiteral("\\t");
    }
    return out;
}

int markers(TCustomRVData& d) {
    int n = 0;
    for (int i = 0; i < d.ItemCount(); ++i) n += d.GetItem(i)->StyleNo == rvsListMarker;
    return n;
}

void readHTML(Target& t, const QByteArray& html) {
    QString error;
    // A failed ASSERT leaves this helper but not the test that called it, so the checks that
    // follow still run on whatever was read.
    ASSERT_TRUE(RVLoadHTMLFromBytes(*t, html, error, {})) << error.toStdString();
}

void readMarkdown(Target& t, const QByteArray& md) {
    QString error;
    // Reading uses the same property set as markdownOf, so the round trip tests compare like with
    // like.
    ASSERT_TRUE(RVLoadMarkdownFromBytes(*t, md, error, TRVMarkdownProperties::ProgramEditors(), {}))
        << error.toStdString();
}

QByteArray xhtmlOf(TRVDocument& d) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    TRVSaveOptions o{rvsoXHTML, rvsoUTF8};
    // EXPECT and not ASSERT, because ASSERT can be used only in functions that return nothing.
    EXPECT_TRUE(RVSaveHTMLToStreamEx(d, b, {}, QStringLiteral("Code"), {}, {}, {}, {}, o));
    return b.data();
}

QByteArray markdownOf(TRVDocument& d) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    EXPECT_TRUE(RVSaveMarkdownToStream(d, b, QString(), TRVMarkdownProperties::ProgramEditors()));
    return b.data();
}

// What a consumer program makes of bytes on its input; skipped when it is not installed.
QByteArray consume(const QString& program, const QStringList& args, const QByteArray& input,
                   int* exitCode) {
    QProcess p;
    p.start(program, args);
    // exitCode is left alone when the program cannot start. Callers set it to -1 beforehand and
    // take a negative value as "not installed".
    if (!p.waitForStarted()) return {};
    p.write(input);
    // A program reading standard input waits for its end. Without this, it and the unlimited wait
    // below would block each other.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    *exitCode = p.exitCode();
    // Error output is appended, so that a complaint from the program shows in the failure message.
    return p.readAllStandardOutput() + p.readAllStandardError();
}

// Expected code is written in the form codeParagraphs gives, one string for each block.
struct ReadCase {
    const char* name;
    bool markdown;
    const char* source;
    QStringList code;  // the code paragraphs
    int markers;       // list items
};

TEST(CodeBlocks, ReadersGiveOneCodeParagraphPerBlock) {
    // The second case shows the notation: the line feed right after the opening tag is dropped,
    // the two after "a  b" become "||", and the tab becomes "\\t", giving ":a  b||\\tc <d>". The
    // cases with lists expect two markers, so code inside an item must neither add an item nor
    // lose one.
    const ReadCase cases[] = {
        {"pre with code and its language",
         false,
         "<p>x</p><pre><code class=\"language-python\">def f():\n    return 1\n</code></pre>",
         {"python:def f():|    return 1"},
         0},
        {"pre alone, first line feed dropped, blank lines kept",
         false,
         "<pre>\na  b\n\n\tc &lt;d&gt;</pre>",
         {":a  b||\\tc <d>"},
         0},
        {"Sphinx highlight division, highlighted spans",
         false,
         "<div class=\"highlight-python3 notranslate\"><div class=\"highlight\"><pre><span></span>"
         "<span class=\"k\">import</span> <span class=\"nn\">os</span>\n</pre></div></div>",
         {"python3:import os"},
         0},
        {"pandoc sourceCode",
         false,
         "<div class=\"sourceCode\"><pre class=\"sourceCode c\"><code class=\"sourceCode c\">"
         "int a;</code></pre></div>",
         {"c:int a;"},
         0},
        {"a language no output may carry is dropped",
         false,
         "<pre><code class=\"language-a&quot;b\">x</code></pre>",
         {":x"},
         0},
        {"pre inside a list item: the list goes on",
         false,
         "<ul><li>one<pre>code</pre></li><li>two</li></ul>",
         {":code"},
         2},
        {"anchors after the block and a heading: the heading is no code",
         false,
         "<div><pre class=\"programlisting\">\nx\n</pre></div><a id=\"i1\"></a><a id=\"i2\"></a>"
         "<div><h3><a id=\"s\"></a>Title</h3></div><a id=\"i3\"></a><div>text</div>",
         {":x"},
         0},
        {"fenced with an info string",
         true,
         "```rust extra\nfn main() {}\n```\n",
         {"rust:fn main() {}"},
         0},
        {"indented block", true, "text\n\n    a\n      b\n", {":a|  b"}, 0},
        {"fenced inside a list item",
         true,
         "- one\n\n  ```sh\n  ls -l\n  ```\n- two\n",
         {"sh:ls -l"},
         2},
        {"fenced opening a list item", true, "- ```js\n  x()\n  ```\n- two\n", {"js:x()"}, 2},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Target t;
        t.style->StyleTemplates.AddStandardStyleTemplates();
        if (c.markdown)
            readMarkdown(t, c.source);
        else
            readHTML(t, c.source);
        // Joined into one string, a missing, extra or split block fails this single check, and the
        // message shows the whole result.
        EXPECT_EQ(codeParagraphs(*t).join(u'\n').toStdString(), c.code.join(u'\n').toStdString());
        EXPECT_EQ(markers(*t), c.markers);
        // the code style: no wrap, shaded, of the code template, in the code font
        for (const TParaInfo& p : t.style->ParaStyles)
            if (RVHasCodeMark(p)) {
                // This looks at the style table and not at the items, so every style carrying the
                // code mark has to meet these rules, whichever block it was made for.
                EXPECT_TRUE(p.Options.Has(rvpaoNoWrap));
                EXPECT_EQ(p.Background.Color, RVCodeBackColor);
                const TRVStyleTemplate* tt = t.style->Templates().FindById(p.StyleTemplateId);
                // The template is used right below, so a style that points to no template must end
                // the test here.
                ASSERT_TRUE(tt);
                EXPECT_EQ(tt->Name, RVCodeTemplateName);
            }
    }
}

// The code style, its language with it, is stored in the native stream like any other style:
// a document holding code saves whole and reads back to the same code.
TEST(CodeBlocks, CodeSurvivesTheNativeStream) {
    Target t;
    t.style->StyleTemplates.AddStandardStyleTemplates();
    // One block has a language with characters beyond letters and one has none, so the two must
    // come back as separate code paragraphs with different styles.
    readMarkdown(t, "before\n\n```c++\nint a;\n```\n\n```\nplain\n```\n\nafter\n");
    const QByteArray stream = SaveRVFToBytes(*t);
    Target back;
    ASSERT_TRUE(LoadRVFFromBytes(*back, stream));
    EXPECT_EQ(codeParagraphs(*back), (QStringList{"c++:int a;", ":plain"}));
    // The text after the last block must still be the document's last item, and not be drawn into
    // the code.
    EXPECT_EQ(back->GetItem(back->ItemCount() - 1)->ItemText, "after");
}

TEST(CodeBlocks, HTMLWriterGivesPreCodeEscapedOnce) {
    Target t;
    t.style->StyleTemplates.AddStandardStyleTemplates();
    // The code lines are indented by three spaces for the list item, and the second by four more.
    // Only those four may remain in the output.
    readMarkdown(t,
                 "1. first\n\n   ```python\n   if a < b & c:\n       print(\"<x>\")\n   ```\n"
                 "2. second\n\n```\nplain\n```\n");
    const QByteArray page = xhtmlOf(*t);
    int code = -1;
    const QByteArray lint = consume(QStringLiteral("xmllint"), {"--noout", "-"}, page, &code);
    // Nothing below is checked without xmllint, not even the parts that do not need its result.
    if (code < 0) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_EQ(code, 0) << lint.toStdString() << "\n" << page.toStdString();
    // the text as it reads, without the spans of its text styles
    const QByteArray html = QString::fromUtf8(page)
                                .remove(QRegularExpression(QStringLiteral("</?span[^>]*>")))
                                .toUtf8();
    EXPECT_TRUE(
        html.contains("<pre><code class=\"language-python\">if a &lt; b &amp; c:\n"
                      "    print(\"&lt;x&gt;\")</code></pre>"))
        << html.toStdString();
    // one list, its second item after the code
    EXPECT_EQ(html.count("<ol"), 1) << html.toStdString();
    // Together these two lines place the code before the second item and that item before the
    // list's end, so with a single list the code lies within it.
    EXPECT_LT(html.indexOf("language-python"), html.indexOf("second"));
    EXPECT_LT(html.indexOf("second"), html.indexOf("</ol>"));
    EXPECT_TRUE(QString::fromUtf8(html).contains(
        QRegularExpression(QStringLiteral("<pre[^>]*><code>plain</code></pre>"))))
        << html.toStdString();
    // A "<" escaped once is "&lt;"; escaped twice it would show up as "&amp;lt;".
    EXPECT_FALSE(html.contains("&amp;lt;"));
    // In CSS, nowrap collapses spaces and line feeds, which would undo what the pre element keeps,
    // so the no-wrap option of the code style must not reach the page in this form.
    EXPECT_FALSE(html.contains("white-space: nowrap"));
}

TEST(CodeBlocks, MarkdownWriterGivesFencedBlocksCmarkReadsAsCode) {
    Target t;
    t.style->StyleTemplates.AddStandardStyleTemplates();
    // The code holds what could upset a Markdown writer: an empty line inside a list item, a run
    // of three backticks, an anchor within the block and asterisks that must stay plain
    // characters.
    readHTML(t,
             "<ol><li>first<pre><code class=\"language-python\">x = 1\n\n"
             "y = '```'</code></pre></li><li>second</li></ol><pre><a id=\"here\"></a>"
             "*not emphasis*</pre>");
    const QByteArray md = markdownOf(*t);
    int code = -1;
    // Without --unsafe cmark-gfm leaves out raw HTML, and the anchor looked for below would be
    // missing.
    const QByteArray html = consume(QStringLiteral("cmark-gfm"), {"--unsafe"}, md, &code);
    if (code < 0) GTEST_SKIP() << "cmark-gfm is not installed";
    EXPECT_EQ(code, 0);
    const QString h = QString::fromUtf8(html);
    // The optional paragraph tags allow for both tight and loose lists. What counts is that the
    // code stands inside the first item and the second item follows directly.
    EXPECT_TRUE(h.contains(QRegularExpression(
        QStringLiteral("<li>\\s*(<p>)?first(</p>)?\\s*<pre><code class=\"language-python\">x = 1\n"
                       "\ny = '```'\n</code></pre>\\s*</li>\\s*<li>(<p>)?second"))))
        << md.toStdString() << "\n"
        << h.toStdString();
    EXPECT_EQ(h.count(QStringLiteral("<ol")), 1) << h.toStdString();
    EXPECT_TRUE(h.contains(QStringLiteral("<pre><code>*not emphasis*\n</code></pre>")))
        << h.toStdString();
    // the block's anchor stays a link target, before the block
    EXPECT_TRUE(h.contains(QRegularExpression(
        QStringLiteral("<a id=\"here\"></a>(</p>)?\\s*<pre><code>\\*not emphasis"))))
        << md.toStdString() << "\n"
        << h.toStdString();
    // and back: the same code paragraphs
    Target back;
    back.style->StyleTemplates.AddStandardStyleTemplates();
    readMarkdown(back, md);
    // The comparison is with what was first read from HTML, so language, empty line and backticks
    // must all survive the way through Markdown.
    EXPECT_EQ(codeParagraphs(*back), codeParagraphs(*t)) << md.toStdString();
}

// DOCX and RTF hold code as a paragraph per line, in a code style or a fixed-pitch font: read
// back as one code paragraph, the lines, their spaces and tabs kept.
TEST(CodeBlocks, ParagraphsOfLinesJoinIntoOneBlock) {
    // The head opens the RTF group and leaves it open; each case closes it with its last brace.
    // Font 0 is proportional, 1 and 2 are fixed-pitch, and style 1 is the code style.
    const char* rtfHead =
        "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}"
        "{\\f2\\fmodern Liberation Mono;}}{\\stylesheet{\\s0 Normal;}"
        "{\\s1\\f1 Preformatted Text;}}";
    struct Case {
        const char* name;
        QByteArray rtf;
        QStringList code;
    } cases[] = {
        {"a code style, an empty line inside",
         QByteArray(rtfHead) + "\\pard\\s0 text\\par\\pard\\s1\\f1 a\\par\\pard\\s1\\par"
                               "\\pard\\s1\\f1     b\\tab c\\par\\pard\\s0\\f0 after\\par}",
         {":a||    b\\tc"}},
        {"a fixed-pitch font alone; a heading or a mixed line is no code",
         QByteArray(rtfHead) +
             "\\pard\\f2 $ make\\par\\pard\\f2 $ make install\\par"
             "\\pard\\f0 see \\f2 ls\\f0  here\\par\\pard\\outlinelevel0\\f2 Title\\par}",
         {":$ make|$ make install"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target t;
        t.style->StyleTemplates.AddStandardStyleTemplates();
        QString error;
        ASSERT_TRUE(RVLoadRTFFromBytes(*t, c.rtf, error)) << error.toStdString();
        EXPECT_EQ(codeParagraphs(*t).join(u'\n').toStdString(), c.code.join(u'\n').toStdString());
    }
    // our own DOCX and RTF of a code block read back to the same block
    Target source;
    source.style->StyleTemplates.AddStandardStyleTemplates();
    readMarkdown(source, "text\n\n```\nint a;\n\n  if (a)\treturn;\n```\n\nafter\n");
    const QStringList want = codeParagraphs(*source);
    // Checked against a literal first, so that the comparisons below cannot pass with two equally
    // empty results.
    ASSERT_EQ(want, QStringList{":int a;||  if (a)\\treturn;"});
    {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(SaveDocXToStream(*source, b));
        Target back;
        back.style->StyleTemplates.AddStandardStyleTemplates();
        QString error;
        ASSERT_TRUE(RVLoadDocXFromBytes(*back, b.data(), error)) << error.toStdString();
        // The saved file has to bring back the empty line, the two leading spaces and the tab, all
        // within one block.
        EXPECT_EQ(codeParagraphs(*back), want);
    }
    {
        Target back;
        back.style->StyleTemplates.AddStandardStyleTemplates();
        QString error;
        ASSERT_TRUE(RVLoadRTFFromBytes(*back, rtfOf(*source), error)) << error.toStdString();
        EXPECT_EQ(codeParagraphs(*back), want);
    }
}

}  // namespace
}  // namespace fxn::test
