// A project made by someone else, built into every output kind, as the outputs' readers meet it:
// hostile anchor names and script addresses reach no page as markup or as a link (pages parsed
// with libxml2 and loaded in headless Chromium), a caption's control characters leave the e-book
// and Qt Help well-formed.
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "Fxn7Process.h"
#include "OutputTools.h"

namespace {

const char kRtf[] =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 {\\*\\bkmkstart r\"><img src=x "
    "onerror=document.documentElement.dataset.fxnRan=1>}{\\*\\bkmkend r}Named by RTF.\\par}";
const char kMarkdown[] =
    "# z\" autofocus tabindex=0 onfocus=document.documentElement.dataset.fxnRan=1 x=\"\n\n"
    "Named by Markdown.\n\n[Back](#z\" onfocus=\"x)\n";

// The sample of someone else's project, made and built once for the whole run.
class Guards : public ::testing::Test {
protected:
    static inline QTemporaryDir* work = nullptr;
    static inline RunResult make, build;
    static inline QString root;

    static void SetUpTestSuite() {
        work = new QTemporaryDir;
        root = work->path() + QStringLiteral("/");
        QDir(root).mkpath(QStringLiteral("project"));
        WriteBytes(root + "project/hostile.rtf", kRtf);
        WriteBytes(root + "project/hostile.md", kMarkdown);
        const QString script = qEnvironmentVariable("FXN_SOURCE_DIR") +
                               QStringLiteral("/tests/generators-guards/make-guards.pas");
        make = RunIn(*work, root + "project", {"-s", "script", "-file=" + script});
        // Topics without a help id, as a project file made elsewhere may hold them (the API
        // always gives one).
        RunTool("sqlite3", {root + "project/guards.fxn",
                            "UPDATE topics SET helpid = '' WHERE caption LIKE '% without an id'"});
        build = RunIn(*work, root + "project", {root + "project/guards.fxn", "-s", "build"}, 300);
    }
    static void TearDownTestSuite() {
        delete work;
        work = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(make.exitCode, 0) << make.out.toStdString();
        ASSERT_EQ(build.exitCode, 0) << build.out.toStdString();
    }
    static QString out(const QString& rel) { return root + "project/output/" + rel; }

    // The pages a browser meets: the site's, the compiled help's and the e-book's.
    static QStringList pages() {
        static QStringList list = [] {
            QStringList l = FilesIn(out("html"), {"*.html"});
            const QString chm = root + "chm-pages";
            QDir().mkpath(chm);
            const ToolRun x = RunTool("chmls", {"extractall", out("chm/guards.chm"), chm});
            EXPECT_EQ(x.exitCode, 0) << x.err.toStdString();
            l << FilesIn(chm, {"*.htm", "*.html"});
            const QString book = root + "epub-pages";
            const ToolRun u = RunTool("unzip", {"-o", "-q", out("epub/guards.epub"), "-d", book});
            EXPECT_EQ(u.exitCode, 0) << u.err.toStdString();
            l << FilesIn(book, {"*.xhtml"});
            return l;
        }();
        return list;
    }
};

// What an element or attribute of a page shows of the input.
struct Finding {
    QString page, what;
};

void walk(xmlNode* node, const QString& page, std::vector<Finding>& found) {
    for (xmlNode* n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(n->name)).toLower();
        for (xmlAttr* a = n->properties; a; a = a->next) {
            const QString attr =
                QString::fromUtf8(reinterpret_cast<const char*>(a->name)).toLower();
            xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
            const QString value = QString::fromUtf8(reinterpret_cast<const char*>(v));
            xmlFree(v);
            if (attr.startsWith(u"on") && value.contains(u"fxnRan"))
                found.push_back({page, "handler " + attr + "=" + value});
            if (attr == u"autofocus" || attr == u"tabindex" || attr == u"x")
                found.push_back({page, "attribute " + attr});
            if ((attr == u"href" || attr == u"src") && IsScriptAddressText(value))
                found.push_back({page, attr + "=" + value});
            if (name == u"img" && attr == u"src" && value == u"x")
                found.push_back({page, "element img src=x"});
        }
        walk(n->children, page, found);
    }
}

TEST_F(Guards, NoPageHoldsAnElementAnAttributeOrAScriptLinkOfTheInput) {
    const QStringList list = pages();
    ASSERT_GE(list.size(), 9) << list.join(u' ').toStdString();
    std::vector<Finding> found;
    for (const QString& page : list) {
        const QByteArray bytes = ReadBytes(page);
        const bool xhtml = page.endsWith(u".xhtml");
        // The e-book's pages are XML: they must parse without a single error.
        xmlDoc* doc =
            xhtml ? xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "utf-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)
                  : htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "utf-8",
                                   HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
        ASSERT_NE(doc, nullptr) << page.toStdString() << " is not well-formed";
        walk(xmlDocGetRootElement(doc), page, found);
        xmlFreeDoc(doc);
    }
    for (const Finding& f : found)
        ADD_FAILURE() << f.page.toStdString() << ": " << f.what.toStdString();
    // The texts stay: the names' paragraphs and every link's text, the web link with its link.
    const QString site = ReadText(out("html/names.html")) + ReadText(out("html/links.html"));
    for (const char* text : {"Named by HTML.", "Named by RTF.", "Named by Markdown.",
                             "Named by a script.", "Spelling1", "Spelling4", "Spelling7"})
        EXPECT_TRUE(site.contains(QLatin1String(text))) << text;
    EXPECT_TRUE(site.contains(QLatin1String("href=\"https://example.org/kept\"")));
}

TEST_F(Guards, ChromiumRunsNoScriptOfTheInputOnAnyPage) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        << "chromium is missing: bash tools/install-deps.sh";
    const QStringList list = pages();
    QStringList urls;
    for (const QString& page : list) urls << QUrl::fromLocalFile(page).toString();
    // Each page loads in a frame; its handlers had their chance once the frame has loaded.
    const QJsonArray seen = LoadInChromium(root, urls,
                                           "var e = frame.contentDocument.documentElement;"
                                           "r.loaded = !!e; r.ran = !!e && e.hasAttribute("
                                           "'data-fxn-ran');");
    ASSERT_EQ(seen.size(), urls.size());
    for (const QJsonValue& v : seen) {
        const QJsonObject o = v.toObject();
        EXPECT_TRUE(o.value("loaded").toBool()) << o.value("page").toString().toStdString();
        EXPECT_FALSE(o.value("ran").toBool())
            << "a script of the input ran in " << o.value("page").toString().toStdString();
    }
}

TEST_F(Guards, NoOutputKindLinksToAScriptAddress) {
    // Every output as text, blanks and controls removed: no address of a script scheme is left.
    struct {
        const char* kind;
        QByteArray text;
    } outputs[] = {
        {"site", ReadAll(FilesIn(out("html"), {"*.html"}))},
        {"compiled help", ReadAll(FilesIn(root + "chm-pages", {"*.htm", "*.html", "*.hhc"}))},
        {"e-book", ReadAll(FilesIn(root + "epub-pages", {"*.xhtml", "*.opf", "*.ncx"}))},
        {"Qt Help", ReadAll(FilesIn(out("qthelp"), {"*.html", "*.qhp"}))},
        {"Markdown", ReadAll(FilesIn(out("markdown"), {"*.md"}))},
        {"RTF", ReadBytes(out("word/guards.rtf"))},
        {"DOCX", RunTool("unzip", {"-p", out("word/guards.docx")}).out.toUtf8()},
        {"PDF", RunTool("qpdf", {"--qdf", "--object-streams=disable", out("pdf/guards.pdf"), "-"})
                    .out.toUtf8()},
    };
    (void)pages();  // the compiled help and the e-book taken apart
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.kind);
        ASSERT_FALSE(o.text.isEmpty());
        QByteArray flat;
        for (char c : o.text)
            if (uchar(c) > 0x20) flat += char(QChar::toLower(uint(uchar(c))));
        for (const char* scheme : {"javascript:", "javascript%3a", "vbscript:", "data:text"})
            EXPECT_FALSE(flat.contains(scheme)) << scheme;
    }
    // The link topic with a script address is a caption without a link in the contents.
    EXPECT_TRUE(ReadText(out("html/toc.html")).contains(QLatin1String("Script topic")));
}

TEST_F(Guards, TopicsNamedLikeTheTemplatesPagesGetPagesOfTheirOwn) {
    struct {
        const char* page;
        const char* text;
    } cases[] = {{"toc", "Text of the toc topic."},
                 {"search", "Text of the search topic."},
                 {"index", "Text of the index topic."}};
    const QStringList site = FilesIn(out("html"), {"*.html"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const QString own = out("html/") + c.page + ".html";
        if (QFile::exists(own)) EXPECT_EQ(ReadText(own).count(QLatin1String("<!DOCTYPE")), 1);
        QStringList holding;
        for (const QString& page : site)
            if (ReadText(page).contains(QLatin1String(c.text))) holding << page;
        ASSERT_EQ(holding.size(), 1) << holding.join(u' ').toStdString();
        EXPECT_NE(holding.front(), own);
        EXPECT_TRUE(build.out.contains(QStringLiteral("The help id \"%1\" names a file of the "
                                                      "template")
                                           .arg(QLatin1String(c.page))))
            << build.out.toStdString();
    }
}

// Topics without a help id get a page each, never one page named ".html" for them all.
TEST_F(Guards, TopicsWithoutHelpIdsGetPagesOfTheirOwn) {
    (void)pages();  // the compiled help and the e-book taken apart
    for (const QString& where : {out("html"), root + "chm-pages", root + "epub-pages"}) {
        SCOPED_TRACE(where.toStdString());
        const QStringList all = FilesIn(where, {"*.html", "*.htm", "*.xhtml"});
        for (const QString& page : all)
            EXPECT_FALSE(QFileInfo(page).completeBaseName().isEmpty()) << page.toStdString();
        for (const char* text : {"Text of the first topic without an id.",
                                 "Text of the second topic without an id."}) {
            QStringList holding;
            for (const QString& page : all)
                if (ReadText(page).contains(QLatin1String(text))) holding << page;
            ASSERT_EQ(holding.size(), 1) << text << ": " << holding.join(u' ').toStdString();
            EXPECT_FALSE(ReadText(holding.front())
                             .contains(QLatin1String(QByteArray(text).contains("first")
                                                         ? "Text of the second"
                                                         : "Text of the first")));
        }
    }
}

// A help id that names a page the e-book's template writes by its script ("nav") gets a page of
// its own: the navigation document stays the template's.
TEST_F(Guards, ATopicNamedLikeTheEBooksNavigationDocumentGetsAPageOfItsOwn) {
    (void)pages();  // the e-book taken apart
    QStringList holding;
    for (const QString& page : FilesIn(root + "epub-pages", {"*.xhtml"}))
        if (ReadText(page).contains(QLatin1String("Text of the nav topic."))) holding << page;
    ASSERT_EQ(holding.size(), 1) << holding.join(u' ').toStdString();
    EXPECT_FALSE(holding.front().endsWith(u"/nav.xhtml")) << holding.front().toStdString();
    const QStringList nav = FilesIn(root + "epub-pages", {"nav.xhtml"});
    ASSERT_EQ(nav.size(), 1);
    EXPECT_TRUE(ReadText(nav.front()).contains(QLatin1String("epub:type=\"toc\"")));
}

TEST_F(Guards, ACaptionsControlCharactersLeaveTheEBookAndQtHelpWellFormed) {
    const ToolRun check = EpubCheck(out("epub/guards.epub"));
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    EXPECT_FALSE(check.out.contains(QLatin1String("ERROR"))) << check.out.toStdString();
    EXPECT_TRUE(QFileInfo(out("qthelp/guards.qch")).size() > 0);
    for (const QString& xml : FilesIn(out("qthelp"), {"*.qhp", "*.qhcp"}) +
                                  FilesIn(root + "epub-pages", {"*.opf", "*.ncx", "toc.xhtml"})) {
        const QByteArray bytes = ReadBytes(xml);
        xmlDoc* doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "utf-8",
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        EXPECT_NE(doc, nullptr) << xml.toStdString() << " is not well-formed";
        if (doc) xmlFreeDoc(doc);
        if (xml.endsWith(u".qhp"))
            EXPECT_TRUE(bytes.contains("Control caption end")) << xml.toStdString();
    }
}

}  // namespace
