// PDF builds on a real project with the shipped report template: the document's text order, the
// table of contents, the outline, internal links and addresses, headers and footers, the
// protected build and the settings that change the output, read back with qpdf and poppler.
#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "ReportProject.h"
#include "generators/u_Fxn_GeneratorPdf.h"
#include "richtext/RVFStream.h"

using namespace fxn;
using namespace fxn::test;

namespace {

QString text(const QString& pdf, int page = 0) {
    QStringList args;
    if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
    args << "-layout" << pdf << "-";
    return QString::fromUtf8(run("pdftotext", args).out);
}

// A file's bytes without its dates and identifier, which differ from build to build.
QByteArray masked(const QByteArray& raw) {
    QString bytes = QString::fromLatin1(raw);
    bytes.replace(QRegularExpression("\\(D:[0-9Z+'-]*\\)"), "(D)");
    bytes.replace(QRegularExpression("/ID ?\\[<[0-9A-Fa-f]*> ?<[0-9A-Fa-f]*>\\]"), "/ID");
    return bytes.toLatin1();
}

int pageCount(const QString& pdf) {
    const QString info = QString::fromUtf8(run("pdfinfo", {pdf}).out);
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The page (from 1) whose text holds a line starting with the text, 0 when none does.
int pageOf(const QString& pdf, const QString& line) {
    for (int page = 1, n = pageCount(pdf); page <= n; ++page)
        for (const QString& l : text(pdf, page).split(u'\n'))
            if (l.trimmed().startsWith(line)) return page;
    return 0;
}

QJsonObject json(const QString& pdf, const QStringList& extra = {}) {
    return QJsonDocument::fromJson(
               run("qpdf", QStringList{"--json"} + extra + QStringList{pdf}).out)
        .object();
}

// The outline as "title@page" lines, children indented by two spaces.
void outline(const QJsonArray& entries, int depth, QStringList& lines) {
    for (const QJsonValue& v : entries) {
        const QJsonObject e = v.toObject();
        lines << QString(depth * 2, u' ') + e["title"].toString() + u'@' +
                     QString::number(e["destpageposfrom1"].toInt());
        outline(e["kids"].toArray(), depth + 1, lines);
    }
}

// A link annotation of a page: its rectangle (PDF units, origin at the bottom left) and its
// address or destination (page from 1 and the top of the view).
struct Annot {
    QRectF rect;
    bool internal = false;
    QString uri;
    int destPage = 0;
    double destTop = 0;
};
std::vector<std::vector<Annot>> annotations(const QString& pdf) {
    const QJsonObject j = json(pdf);
    const QJsonObject objects = j["qpdf"].toArray()[1].toObject();
    QHash<QString, int> pageOfObject;
    const QJsonArray pages = j["pages"].toArray();
    for (int k = 0; k < pages.size(); ++k)
        pageOfObject[pages[k].toObject()["object"].toString()] = k + 1;
    const auto value = [&](const QString& ref) {
        return objects["obj:" + ref].toObject()["value"].toObject();
    };
    std::vector<std::vector<Annot>> result(size_t(pages.size()));
    for (int k = 0; k < pages.size(); ++k)
        for (const QJsonValue& v :
             value(pages[k].toObject()["object"].toString())["/Annots"].toArray()) {
            const QJsonObject a = value(v.toString());
            const QJsonArray r = a["/Rect"].toArray();
            Annot annot;
            annot.rect = QRectF(QPointF(r[0].toDouble(), r[1].toDouble()),
                                QPointF(r[2].toDouble(), r[3].toDouble()))
                             .normalized();
            if (a.contains("/Dest")) {
                annot.internal = true;
                const QJsonArray d = a["/Dest"].toArray();
                annot.destPage = pageOfObject.value(d[0].toString());
                annot.destTop = d.size() > 3 ? d[3].toDouble() : 0;
            } else if (a.contains("/A")) {
                const QJsonValue action = a["/A"];
                const QJsonObject o =
                    action.isString() ? value(action.toString()) : action.toObject();
                annot.uri = o["/URI"].toString().mid(2);
            }
            result[size_t(k)].push_back(annot);
        }
    return result;
}

// The links of each page (from 1): "page:dest page" for internal links, "page:uri" for addresses.
QStringList links(const QString& pdf) {
    const std::vector<std::vector<Annot>> pages = annotations(pdf);
    QStringList result;
    for (size_t k = 0; k < pages.size(); ++k)
        for (const Annot& a : pages[k])
            if (a.internal || !a.uri.isEmpty())
                result << QString("%1:%2").arg(k + 1).arg(a.internal ? QString::number(a.destPage)
                                                                     : a.uri);
    return result;
}

// The box of the first word of a page (from 1) equal to the text, in PDF units with the origin
// at the bottom left; empty when there is none.
QRectF wordBox(const QString& pdf, int page, const QString& word) {
    const QString page1 = QString::number(page);
    const QString html =
        QString::fromUtf8(run("pdftotext", {"-bbox", "-f", page1, "-l", page1, pdf, "-"}).out);
    const QRegularExpressionMatch size =
        QRegularExpression(R"re(<page width="([\d.]+)" height="([\d.]+)")re").match(html);
    const QRegularExpressionMatch m =
        QRegularExpression(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re" +
            QRegularExpression::escape(word) + "</word>")
            .match(html);
    if (!size.hasMatch() || !m.hasMatch()) return {};
    const double h = size.captured(2).toDouble();
    return QRectF(QPointF(m.captured(1).toDouble(), h - m.captured(4).toDouble()),
                  QPointF(m.captured(3).toDouble(), h - m.captured(2).toDouble()));
}

// A header or footer band of one paragraph: text, then a link to an address.
void writeBand(const QString& file, const QString& text, const QString& linkText,
               const QString& url) {
    TRVStyle style;
    TRVDocument doc(&style);
    doc.RootProperties.UseStyleTemplates = false;
    doc.RootProperties.RVFOptions.Include(rvfoSaveTextStyles);
    doc.RootProperties.RVFOptions.Include(rvfoSaveParaStyles);
    TFontInfo link;
    link.Jump = true;
    style.TextStyles.push_back(link);
    doc.AddText(text, 0, 0);
    TFxnHyperlinkInfo info;
    info.Kind = TFxnHyperlinkKind::hlkInternetMail;
    info.Param1 = url;
    doc.AddText(linkText, int(style.TextStyles.size()) - 1, -1).Tag =
        TFxnEditorHelper::SetHyperlinkInfoToString(info);
    ASSERT_TRUE(SaveRVF(doc, file));
}

class PdfBuild : public ReportProject {
protected:
    void SetUp() override {
        ReportProject::SetUp();
        for (const char* tool : {"qpdf", "pdftotext", "pdfinfo", "pdftoppm"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool;
    }
    // Three topics: Start, its child Details, and More, with links between them.
    void threeTopics() {
        start = topic("Start", "start");
        details = topic("Details", "details", start);
        more = topic("More", "more");
        content(start, {{"Welcome to the guide."}, {"Read the details", details}});
        content(details, {{"Details text."}, {"Anchored line.", {}, {}, "spot"}});
        content(
            more,
            {{"More text."}, {"Back to the start", start}, {"", {}, "https://example.org/guide"}});
    }
    bool compile(const QString& file, const QString& templ) {
        std::unique_ptr<TFxnGeneratorBase> g = generator("pdf");
        return g->Compile(file, templ);
    }
    QString start, details, more;
};

}  // namespace

TEST_F(PdfBuild, TheDocumentHasCoverContentsTopicsOutlineLinksAndFooters) {
    threeTopics();
    const QString pdf = out + "guide.pdf";
    ASSERT_TRUE(compile(pdf, shipped("pdf"))) << log().toStdString();
    EXPECT_EQ(run("qpdf", {"--check", pdf}).code, 0)
        << run("qpdf", {"--check", pdf}).out.toStdString();

    // cover, contents, then every topic in topic order
    const QString all = text(pdf).simplified();
    const QStringList order = {"Guide",     "Ann Writer", "Table of contents",     "Start",
                               "Details",   "More",       "Welcome to the guide.", "Details text.",
                               "More text."};
    qsizetype at = 0;
    for (const QString& piece : order) {
        const qsizetype found = all.indexOf(piece, at);
        EXPECT_GE(found, 0) << piece.toStdString() << " after " << at << " in "
                            << all.toStdString();
        if (found >= 0) at = found + piece.size();
    }
    // the numbers of the contents are the pages where the titles stand
    const int startPage = pageOf(pdf, "Welcome to the guide.");
    const int detailsPage = pageOf(pdf, "Details text.");
    const int morePage = pageOf(pdf, "More text.");
    EXPECT_GT(startPage, 2);
    // (each on its title's line, indented levels too)
    const QStringList contents = text(pdf, pageOf(pdf, "Table of contents")).split(u'\n');
    for (const auto& [title, page] : std::vector<std::pair<QString, int>>{
             {"Start", startPage}, {"Details", detailsPage}, {"More", morePage}}) {
        const QRegularExpression entry("^\\s*" + title + "[ .]*" + QString::number(page) + "\\s*$");
        EXPECT_TRUE(std::any_of(contents.begin(), contents.end(),
                                [&](const QString& line) { return entry.match(line).hasMatch(); }))
            << title.toStdString() << " " << page << ": " << contents.join('\n').toStdString();
    }

    // the outline: topics as a tree, each at the page of its title
    QStringList tree;
    outline(json(pdf, {"--json-key=outlines"})["outlines"].toArray(), 0, tree);
    EXPECT_EQ(tree, (QStringList{"Start@" + QString::number(startPage),
                                 "  Details@" + QString::number(detailsPage),
                                 "More@" + QString::number(morePage)}));

    // links of the contents and of the topics go to the pages of their targets
    const QStringList l = links(pdf);
    const int contentsPage = pageOf(pdf, "Table of contents");
    for (const int target : {startPage, detailsPage, morePage})
        EXPECT_GE(l.count(QString("%1:%2").arg(contentsPage).arg(target)), 1)
            << target << ": " << l.join(' ').toStdString();
    EXPECT_TRUE(l.contains(QString("%1:%2").arg(startPage).arg(detailsPage)))
        << l.join(' ').toStdString();
    EXPECT_TRUE(l.contains(QString("%1:%2").arg(morePage).arg(startPage)))
        << l.join(' ').toStdString();
    EXPECT_TRUE(l.contains(QString("%1:https://example.org/guide").arg(morePage)))
        << l.join(' ').toStdString();
    EXPECT_TRUE(run("pdfinfo", {"-url", pdf}).out.contains("https://example.org/guide"));

    // the footer counts the pages from the cover on; the first page has none; the header
    // (without page numbers) stands on every page after the first
    const int pages = pageCount(pdf);
    EXPECT_FALSE(text(pdf, 1).contains("Page 1 of"));
    ASSERT_GT(pages, 2);
    for (int page = 2; page <= pages; ++page) {
        EXPECT_TRUE(text(pdf, page).contains(QString("Page %1 of %2").arg(page).arg(pages)))
            << page << ": " << text(pdf, page).toStdString();
        EXPECT_TRUE(text(pdf, page).contains("Guide")) << "header on page " << page;
    }
}

TEST_F(PdfBuild, AProtectedBuildNeedsItsPasswordAndKeepsItsPermissions) {
    threeTopics();
    meta("PdfEncrypted", "1");
    meta("PdfUserPwd", "reader-secret");
    meta("PdfOwnerPwd", "owner-secret");
    meta("PdfPermHighResPrint", "0");
    meta("PdfPermModify", "0");
    const QString pdf = out + "locked.pdf";
    ASSERT_TRUE(compile(pdf, shipped("pdf"))) << log().toStdString();
    // the passwords reach only the file's protection, never the log
    EXPECT_FALSE(log().contains("secret")) << log().toStdString();

    EXPECT_NE(run("qpdf", {"--check", pdf}).code, 0);
    const QString plain = root + "plain.pdf";
    EXPECT_EQ(run("qpdf", {"--password=reader-secret", "--decrypt", pdf, plain}).code, 0);
    EXPECT_EQ(run("qpdf", {"--check", plain}).code, 0);
    EXPECT_TRUE(text(plain).contains("Details text."));
    const QString shown =
        QString::fromUtf8(run("qpdf", {"--password=owner-secret", "--show-encryption", pdf}).out);
    for (const char* line :
         {"R = 3", "print low resolution: allowed", "print high resolution: not allowed",
          "modify other: not allowed", "extract for any purpose: allowed"})
        EXPECT_TRUE(shown.contains(line)) << line << "\n" << shown.toStdString();
}

TEST_F(PdfBuild, WithoutOwnerPasswordTheDocumentIsWrittenUnprotectedWithAWarning) {
    threeTopics();
    meta("PdfEncrypted", "1");
    meta("PdfUserPwd", "reader-secret");
    const QString pdf = out + "open.pdf";
    ASSERT_TRUE(compile(pdf, shipped("pdf"))) << log().toStdString();
    EXPECT_TRUE(log().contains("3 An owner password is required for encrypted PDF documents."))
        << log().toStdString();
    EXPECT_EQ(run("qpdf", {"--check", pdf}).code, 0);
    EXPECT_FALSE(log().contains("secret"));
}

TEST_F(PdfBuild, SettingsShapeTheOutput) {
    threeTopics();
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> meta;  // build settings
        bool contents, outline, updating;  // contents page, outline, second pagination
    };
    const Case cases[] = {
        {"defaults", {}, true, true, true},
        {"contents hidden: paginated once", {{"HideToc", "1"}}, false, true, false},
        {"no bookmarks panel", {{"DoNotGenerateBkm", "1"}}, true, false, true},
        {"no cover", {{"HideCoverPage", "1"}}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build = connection->Builds().CreateBuild();
        for (const auto& [key, value] : c.meta) meta(key, value);
        const QString pdf = out + "case.pdf";
        ASSERT_TRUE(compile(pdf, shipped("pdf"))) << log().toStdString();
        EXPECT_EQ(run("qpdf", {"--check", pdf}).code, 0);
        EXPECT_EQ(text(pdf).contains("Table of contents"), c.contents);
        EXPECT_EQ(log().contains("Updating page #0"), c.updating);
        EXPECT_TRUE(log().contains("Building page #0"));
        EXPECT_EQ(json(pdf, {"--json-key=outlines"})["outlines"].toArray().isEmpty(), !c.outline);
        // internal links work whatever the bookmarks panel shows
        const int startPage = pageOf(pdf, "Welcome to the guide.");
        EXPECT_TRUE(
            links(pdf).contains(QString("%1:%2").arg(startPage).arg(pageOf(pdf, "Details text."))))
            << links(pdf).join(' ').toStdString();
    }
}

TEST_F(PdfBuild, CompressionLevelsWriteTheSameDocument) {
    threeTopics();
    // the files differ only in their dates and identifier
    QByteArray first;
    for (const char* level : {"1", "2", "3"}) {
        SCOPED_TRACE(level);
        build = connection->Builds().CreateBuild();
        meta("PdfCompressionLevel", level);
        const QString pdf = out + "level" + level + ".pdf";
        ASSERT_TRUE(compile(pdf, shipped("pdf"))) << log().toStdString();
        const QByteArray bytes = masked(readFile(pdf));
        if (first.isEmpty())
            first = bytes;
        else
            EXPECT_TRUE(bytes == first);
    }
    build = connection->Builds().CreateBuild();
    meta("PdfCompressionLevel", "0");
    ASSERT_TRUE(compile(out + "plain.pdf", shipped("pdf")));
    EXPECT_GT(readFile(out + "plain.pdf").size(), first.size());
}

TEST_F(PdfBuild, AFailedStartKeepsTheTargetAndFailsTheBuild) {
    threeTopics();
    // the target is a folder: the file cannot be written
    const QString target = out + "taken.pdf";
    QDir().mkpath(target + "/inside");
    EXPECT_FALSE(compile(target, shipped("pdf")));
    // The output guard refuses a target that is not a regular file, naming it.
    EXPECT_TRUE(
        log().contains("4 The build does not replace \"" + target + "\": it is not a regular file"))
        << log().toStdString();
    EXPECT_TRUE(QFileInfo(target + "/inside").isDir());
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{});

    // a good build replaces an earlier file only once complete, and leaves no temporary file
    writeFile(out + "guide.pdf", "old");
    ASSERT_TRUE(compile(out + "guide.pdf", shipped("pdf"))) << log().toStdString();
    EXPECT_TRUE(readFile(out + "guide.pdf").startsWith("%PDF-"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"guide.pdf"});
}

TEST_F(PdfBuild, TheAssemblyFollowsTheCoverTheContentsAndTheTopics) {
    threeTopics();
    const QString hidden = topic("Aside", "aside");
    connection->Topics().SetTopicVisibility(hidden, 1);
    content(hidden, {{"Aside text."}});
    const QString untitled = topic("Untitled", "untitled");
    connection->Topics().SetTopicHeaderKind(untitled, 2);
    content(untitled, {{"Untitled text."}});
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> meta;
        int startPage;      // the page of the first topic's text
        bool detailsInToc;  // the second-level entry in the contents
    };
    const Case cases[] = {
        {"cover and contents", {}, 3, true},
        {"cover without contents: the first topic starts a page", {{"HideToc", "1"}}, 2, true},
        {"neither: no page break before the first topic, whatever its level asks",
         {{"HideToc", "1"}, {"HideCoverPage", "1"}},
         1,
         true},
        {"one contents level", {{"TocMaxLevels", "1"}}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build = connection->Builds().CreateBuild();
        for (const auto& [key, value] : c.meta) meta(key, value);
        const QString pdf = out + "assembly.pdf";
        ASSERT_TRUE(compile(pdf, shipped("pdf"))) << log().toStdString();
        EXPECT_EQ(pageOf(pdf, "Welcome to the guide."), c.startPage);
        const int contentsPage = pageOf(pdf, "Table of contents");
        if (contentsPage > 0) {
            const QString contents = text(pdf, contentsPage);
            EXPECT_EQ(contents.contains("Details"), c.detailsInToc) << contents.toStdString();
            // a topic hidden from the contents is generated but listed nowhere
            EXPECT_FALSE(contents.contains("Aside"));
        }
        EXPECT_GT(pageOf(pdf, "Aside text."), 0);
        EXPECT_GT(pageOf(pdf, "Untitled text."), 0);
        QStringList tree;
        outline(json(pdf, {"--json-key=outlines"})["outlines"].toArray(), 0, tree);
        EXPECT_EQ(tree.filter("Aside").size(), 0) << tree.join('\n').toStdString();
        // a topic without a shown title keeps its place in the outline, at its text's page
        EXPECT_TRUE(tree.contains("Untitled@" + QString::number(pageOf(pdf, "Untitled text."))))
            << tree.join('\n').toStdString();
    }
}

TEST_F(PdfBuild, NumberedTitlesAndEntriesCountTheirGeneratedSiblings) {
    // Titles count every generated topic; the contents only those they show.
    const QString first = topic("Start", "start");
    const QString aside = topic("Aside", "aside");
    const QString last = topic("More", "more");
    const QString hidden = topic("Hidden", "hidden", first);
    topic("Details", "details", first);
    connection->Topics().SetTopicVisibility(aside, 1);
    connection->Topics().SetTopicVisibility(hidden, 1);
    for (const QString& t : {first, aside, last, hidden}) content(t, {{"Some text."}});
    const QString templ = templateWith("pdf", {{"level1", "NumberingFormat", "n."},
                                               {"level2", "NumberingFormat", "n.n"},
                                               {"toclevel1", "NumberingFormat", "n."},
                                               {"toclevel2", "NumberingFormat", "n.n"}});
    const QString pdf = out + "numbered.pdf";
    ASSERT_TRUE(compile(pdf, templ)) << log().toStdString();
    const QString contents = text(pdf, pageOf(pdf, "Table of contents"));
    for (const char* entry : {"1. Start", "1.1 Details", "2. More"})
        EXPECT_TRUE(contents.contains(entry)) << entry << '\n' << contents.toStdString();
    EXPECT_FALSE(contents.contains("Hidden"));
    for (const char* title : {"1.1 Hidden", "1.2 Details", "2. Aside", "3. More"})
        EXPECT_GT(pageOf(pdf, title), pageOf(pdf, "Table of contents")) << title;
    QStringList tree;
    outline(json(pdf, {"--json-key=outlines"})["outlines"].toArray(), 0, tree);
    EXPECT_TRUE(tree.filter(QRegularExpression("^  1\\.2 Details@")).size() == 1)
        << tree.join('\n').toStdString();
}

TEST_F(PdfBuild, PicturesWiderThanTheTextAreaAreFittedToIt) {
    const QString id = topic("Pictures", "pictures");
    content(id, {{"Wide:"},
                 {"", {}, {}, {}, QSize(2000, 100)},
                 {"Small:"},
                 {"", {}, {}, {}, QSize(100, 50)}});
    const QString pdf = out + "pictures.pdf";
    ASSERT_TRUE(compile(pdf, shipped("pdf"))) << log().toStdString();
    // pdfimages lists each drawn picture with its resolution: the wide one squeezed into the
    // 634 pixels of the text area, the small one at 96 per inch
    const QStringList rows = QString::fromUtf8(run("pdfimages", {"-list", pdf}).out).split(u'\n');
    QList<int> ppi;
    for (const QString& row : rows) {
        const QStringList f = row.simplified().split(u' ');
        if (f.size() > 12 && f[0].toInt() > 0 && f[2] == "image") ppi << f[12].toInt();
    }
    ASSERT_EQ(ppi.size(), 2) << rows.join('\n').toStdString();
    EXPECT_NEAR(ppi[0], 2000 * 96 / 634, 2);
    EXPECT_NEAR(ppi[1], 96, 1);
}

TEST_F(PdfBuild, HeaderFooterAndAnchorLinksCoverTheirTextAndReachTheirTargets) {
    threeTopics();
    content(more, {{"More text."}, {"Go to the spot", details, {}, {}, {}, "PNG", "spot"}});
    const QString templ = templateWith("pdf", {});
    for (const char* which : {"default", "even"}) {
        writeBand(templ + "header-" + which + ".fxc", "Visit ", "Website",
                  "https://example.org/header");
        writeBand(templ + "footer-" + which + ".fxc", "Ask ", "Helpdesk",
                  "https://example.org/footer");
    }
    const QString pdf = out + "guide.pdf";
    ASSERT_TRUE(compile(pdf, templ)) << log().toStdString();
    ASSERT_EQ(run("qpdf", {"--check", pdf}).code, 0);

    const std::vector<std::vector<Annot>> pages = annotations(pdf);
    ASSERT_GE(pages.size(), 4u);
    // every page after the cover carries both band links, each over its word
    for (int page = 2; page <= int(pages.size()); ++page) {
        SCOPED_TRACE(page);
        for (const auto& [word, url] : {std::pair{"Website", "https://example.org/header"},
                                        std::pair{"Helpdesk", "https://example.org/footer"}}) {
            const QRectF box = wordBox(pdf, page, word);
            ASSERT_FALSE(box.isEmpty()) << word;
            const auto found =
                std::find_if(pages[size_t(page - 1)].begin(), pages[size_t(page - 1)].end(),
                             [&](const Annot& a) { return a.uri == url; });
            ASSERT_NE(found, pages[size_t(page - 1)].end()) << url;
            EXPECT_TRUE(found->rect.adjusted(-1, -1, 1, 1).contains(box))
                << word << " " << box.x() << "," << box.y() << " " << box.width() << "x"
                << box.height() << " not inside " << found->rect.x() << "," << found->rect.y()
                << " " << found->rect.width() << "x" << found->rect.height();
            // and covers little more than the word's line
            EXPECT_LT(found->rect.height(), 3 * box.height()) << word;
        }
    }
    // the anchor link leads to the page and the line of the anchor, not to its topic's title
    const int morePage = pageOf(pdf, "More text.");
    const int spotPage = pageOf(pdf, "Anchored line.");
    const QRectF spot = wordBox(pdf, spotPage, "Anchored");
    const int titlePage = pageOf(pdf, "Details text.");
    ASSERT_FALSE(spot.isEmpty());
    std::vector<Annot> toSpot;
    for (const Annot& a : pages[size_t(morePage - 1)])
        if (a.internal && a.destPage == spotPage) toSpot.push_back(a);
    ASSERT_EQ(toSpot.size(), 1u);
    EXPECT_GE(toSpot[0].destTop, spot.bottom() - 1);
    EXPECT_LE(toSpot[0].destTop, spot.bottom() + 2 * spot.height());
    if (titlePage == spotPage)
        EXPECT_LT(toSpot[0].destTop, wordBox(pdf, titlePage, "Details").bottom());
    // the link's own rectangle covers its text
    const QRectF go = wordBox(pdf, morePage, "there");
    EXPECT_TRUE(toSpot[0].rect.adjusted(-1, -1, 1, 1).contains(go));
}

// An empty topic (a chapter heading) has its title on the page the contents give it, and a
// bullet list read from HTML (its marker in a symbol font) shows the bullet character.
TEST_F(PdfBuild, EmptyTopicsHaveTheirTitleAndSymbolBulletsAreBullets) {
    const QString chapter = topic("Chapter heading", "chapter");
    connection->Topics().SetTopicKind(chapter, 1);
    const QString inside = topic("Inside", "inside", chapter);
    TFxnEditor& f = TFxnEditor::Instance();
    TRVEditor* e = f.CreateTemporaryEditor();
    f.InsertContentFromHTML(e, QStringLiteral("<p>Listed:</p><ul><li>first point</li></ul>"));
    f.SetAsTopicContent(e, inside);
    f.DestroyTemporaryEditor(e);
    const QString pdf = out + "chapters.pdf";
    ASSERT_TRUE(compile(pdf, shipped("pdf"))) << log().toStdString();
    const int contentsPage = pageOf(pdf, "Table of contents");
    const QString all = text(pdf);
    EXPECT_EQ(all.count("Chapter heading"), 2) << all.toStdString();  // contents and title
    EXPECT_GT(contentsPage, 0);
    EXPECT_TRUE(all.contains(QChar(0x2022))) << all.toStdString();
    EXPECT_FALSE(all.contains(QChar(0xB7))) << all.toStdString();
}

TEST_F(PdfBuild, ChaptersPaginatedApartKeepTheirPagesNumbersAndLinks) {
    // Four chapters of some pages each, every one starting a page: a link from the first to an
    // anchor at the end of the last (drawn later, in another part) and one back from the third.
    std::vector<QString> chapters;
    for (int c = 1; c <= 4; ++c)
        chapters.push_back(topic(QString("Chapter %1").arg(c), QString("chapter%1").arg(c)));
    const QString words =
        "Pages of this chapter run on with enough words to fill a few lines of the text area. ";
    for (int c = 0; c < 4; ++c) {
        std::vector<Para> paras;
        paras.push_back({QString("Opening of chapter %1.").arg(c + 1)});
        if (c == 0)
            paras.push_back({"Forward to the far line", chapters[3], {}, {}, {}, "PNG", "far"});
        if (c == 2) paras.push_back({"Back to the first", chapters[0]});
        for (int k = 0; k < 40 + 15 * c; ++k) paras.push_back({words.repeated(3)});
        paras.push_back({QString("Closing of chapter %1.").arg(c + 1)});
        if (c == 3) paras.push_back({"Far line.", {}, {}, "far"});
        content(chapters[size_t(c)], paras);
    }
    // The same document paginated whole, in parts, and in parts set aside (packed) while the
    // topics are added: after every topic, and after a few topics, so that the contents (kept
    // as items) and the chapters after them (packed) are set aside together.
    PaginationMode pagination;
    static constexpr int setAsideAfter[] = {0, 0, 1, 40};
    constexpr int modes = int(std::size(setAsideAfter));
    QString pdf[modes];
    for (int mode = 0; mode < modes; ++mode) {
        SCOPED_TRACE(mode);
        PaginationMode::Set(mode > 0, setAsideAfter[mode]);
        pdf[mode] = out + QString("mode%1.pdf").arg(mode);
        std::unique_ptr<TFxnGeneratorBase> g = generator("pdf");
        ASSERT_TRUE(g->Compile(pdf[mode], shipped("pdf"))) << log().toStdString();
        ASSERT_EQ(run("qpdf", {"--check", pdf[mode]}).code, 0);
        const auto* report = dynamic_cast<const TFxnGeneratorBaseReport*>(g.get());
        ASSERT_TRUE(report);
        EXPECT_EQ(report->InParts(), mode > 0);
        EXPECT_EQ(report->AssembledInParts(), setAsideAfter[mode] > 0);
        // cover, contents and each chapter
        if (mode > 0) EXPECT_GE(report->Parts().size(), 6u);
    }
    QStringList trees[modes];
    for (int k = 0; k < modes; ++k)
        outline(json(pdf[k], {"--json-key=outlines"})["outlines"].toArray(), 0, trees[k]);
    const int pages = pageCount(pdf[1]);
    for (int k = 1; k < modes; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(pageCount(pdf[k]), pageCount(pdf[0]));
        for (int page = 1; page <= pages; ++page)
            EXPECT_EQ(text(pdf[k], page), text(pdf[0], page)) << "page " << page;
        EXPECT_EQ(trees[k], trees[0]);
        EXPECT_EQ(links(pdf[k]), links(pdf[0]));
    }

    // and both are right: the contents and the outline give the chapters' pages, the links
    // reach their targets, the footers count every page
    const QString& p = pdf[1];
    const QStringList contents = text(p, pageOf(p, "Table of contents")).split(u'\n');
    QStringList expected;
    for (int c = 1; c <= 4; ++c) {
        SCOPED_TRACE(c);
        const int opening = pageOf(p, QString("Opening of chapter %1.").arg(c));
        EXPECT_GT(pageOf(p, QString("Closing of chapter %1.").arg(c)), opening);
        const QRegularExpression entry(QString("^\\s*Chapter %1[ .]*%2\\s*$").arg(c).arg(opening));
        EXPECT_TRUE(std::any_of(contents.begin(), contents.end(), [&](const QString& line) {
            return entry.match(line).hasMatch();
        })) << contents.join('\n').toStdString();
        expected << QString("Chapter %1@%2").arg(c).arg(opening);
    }
    EXPECT_EQ(trees[1], expected);
    const QStringList l = links(p);
    EXPECT_TRUE(l.contains(
        QString("%1:%2").arg(pageOf(p, "Forward to the far line")).arg(pageOf(p, "Far line."))))
        << l.join(' ').toStdString();
    EXPECT_TRUE(l.contains(QString("%1:%2")
                               .arg(pageOf(p, "Back to the first"))
                               .arg(pageOf(p, "Opening of chapter 1."))))
        << l.join(' ').toStdString();
    for (int page = 2; page <= pages; ++page)
        EXPECT_TRUE(text(p, page).contains(QString("Page %1 of %2").arg(page).arg(pages))) << page;
}

TEST_F(PdfBuild, PartsDrawnFromLayoutsKeepingTheirLinesOrCompactWriteTheSameFile) {
    // Chapters of one, some and many pages (a numbered list, links forward to an anchor and
    // back, the contents' leaders): drawn from compact layouts only, from layouts that keep
    // their lines for the short parts, and for every part.
    TFxnEditor& f = TFxnEditor::Instance();
    const QString first = topic("Short chapter", "short"), second = topic("Middle", "middle"),
                  third = topic("Long chapter", "long");
    TRVEditor* e = f.CreateTemporaryEditor();
    f.InsertContentFromHTML(
        e, QStringLiteral("<p>Steps:</p><ol><li>alpha step</li><li>beta step</li></ol>"));
    f.SetAsTopicContent(e, first);
    f.DestroyTemporaryEditor(e);
    const QString words = "Lines of this chapter run on across the text area of its pages. ";
    for (const auto& [id, count] : {std::pair{second, 30}, std::pair{third, 150}}) {
        std::vector<Para> paras;
        if (id == second)
            paras.push_back({"Forward to the far line", third, {}, {}, {}, "PNG", "far"});
        for (int k = 0; k < count; ++k) paras.push_back({words.repeated(2 + k % 3)});
        if (id == third) {
            // A paragraph running over a page, one over many (the pages after its first drawn
            // from a compact layout), and an anchor on every line and a link on every other
            // one, so that pages drawn a few at a time start and end at some.
            paras.push_back({words.repeated(120)});
            paras.push_back({"Before the longest paragraph."});
            paras.push_back({words.repeated(600)});
            for (int k = 0; k < 60; ++k)
                paras.push_back({words.repeated(1 + k % 3),
                                 k % 2 ? QString() : second,
                                 {},
                                 QString("line%1").arg(k)});
            paras.push_back({"Far line.", {}, {}, "far"});
            paras.push_back({"Back to the middle", second});
        }
        content(id, paras);
    }
    PaginationMode pagination;
    QByteArray files[3];
    int index = 0;
    for (const int pages : {0, 3, 1000}) {
        SCOPED_TRACE(pages);
        TFxnGeneratorBaseReport::SetPagesLaidOutWhole(pages);
        const QString pdf = out + QString("whole%1.pdf").arg(pages);
        std::unique_ptr<TFxnGeneratorBase> g = generator("pdf");
        ASSERT_TRUE(g->Compile(pdf, shipped("pdf"))) << log().toStdString();
        const auto& report = dynamic_cast<const TFxnGeneratorBaseReport&>(*g);
        ASSERT_TRUE(report.InParts());
        // a part of one page, one of a few and one of more than three
        std::set<int> lengths;
        for (const auto& part : report.Parts()) lengths.insert(part.Pages);
        EXPECT_EQ(*lengths.begin(), 1);
        EXPECT_GT(*lengths.rbegin(), 3);
        // Without a budget the long part is drawn a page at a time where a page starts a
        // paragraph; the paragraph running over a page joins that page to the one before.
        if (pages == 0) {
            const auto& parts = report.Parts();
            const auto longest =
                std::max_element(parts.begin(), parts.end(),
                                 [](const auto& a, const auto& b) { return a.Pages < b.Pages; });
            const std::vector<int>& starts = longest->PageStarts;
            ASSERT_EQ(int(starts.size()), longest->Pages);
            EXPECT_GE(std::count_if(starts.begin(), starts.end(), [](int s) { return s > 0; }), 3);
            EXPECT_NE(std::find(starts.begin(), starts.end(), -1), starts.end());
        }
        files[index++] = masked(readFile(pdf));
        if (pages == 1000) {
            // and the links of the chapters reach their targets
            const QStringList l = links(pdf);
            const auto link = [&](const char* from, const char* to) {
                return QString("%1:%2").arg(pageOf(pdf, from)).arg(pageOf(pdf, to));
            };
            EXPECT_GT(pageOf(pdf, "Far line."), pageOf(pdf, "Forward to the far line") + 3);
            EXPECT_TRUE(l.contains(link("Forward to the far line", "Far line.")))
                << l.join(' ').toStdString();
            EXPECT_TRUE(l.contains(link("Back to the middle", "Forward to the far line")))
                << l.join(' ').toStdString();
        }
    }
    EXPECT_TRUE(files[1] == files[0]);
    EXPECT_TRUE(files[2] == files[0]);
}

TEST_F(PdfBuild, AContentsOfManyPagesDrawnAFewPagesAtATimeWritesTheSameFile) {
    // Topics enough for contents of some pages, set aside while they are added (the contents
    // kept as items, the topics packed), each topic linking to the next: the contents drawn
    // from one layout keeping its lines, a page at a time, and two pages at a time.
    std::vector<QString> ids;
    for (int k = 0; k < 150; ++k)
        ids.push_back(topic(QString("Topic number %1").arg(k), QString("topic%1").arg(k)));
    for (size_t k = 0; k < ids.size(); ++k)
        content(ids[k], {{QString("Text of topic %1.").arg(k), ids[(k + 1) % ids.size()]}});
    PaginationMode pagination;
    QByteArray files[3];
    QString pdf[3];
    int index = 0;
    for (const int pages : {1000, 0, 2}) {
        SCOPED_TRACE(pages);
        PaginationMode::Set(true, 1);
        TFxnGeneratorBaseReport::SetPagesLaidOutWhole(pages);
        pdf[index] = out + QString("contents%1.pdf").arg(pages);
        std::unique_ptr<TFxnGeneratorBase> g = generator("pdf");
        ASSERT_TRUE(g->Compile(pdf[index], shipped("pdf"))) << log().toStdString();
        ASSERT_EQ(run("qpdf", {"--check", pdf[index]}).code, 0);
        const auto& report = dynamic_cast<const TFxnGeneratorBaseReport&>(*g);
        ASSERT_TRUE(report.AssembledInParts());
        const auto contents = std::find_if(report.Parts().begin(), report.Parts().end(),
                                           [](const auto& part) { return part.HasTocNumbers; });
        ASSERT_NE(contents, report.Parts().end());
        EXPECT_GT(contents->Pages, 2);
        // every page of the contents starts an entry, and may start a run
        if (pages < 1000) {
            ASSERT_EQ(int(contents->PageStarts.size()), contents->Pages);
            EXPECT_TRUE(std::all_of(contents->PageStarts.begin(), contents->PageStarts.end(),
                                    [](int s) { return s >= 0; }));
        }
        files[index] = masked(readFile(pdf[index]));
        ++index;
    }
    EXPECT_TRUE(files[1] == files[0]);
    EXPECT_TRUE(files[2] == files[0]);
    // and the contents' entries link to their topics' pages
    const QStringList l = links(pdf[0]);
    const int contentsPage = pageOf(pdf[0], "Table of contents");
    EXPECT_TRUE(
        l.contains(QString("%1:%2").arg(contentsPage).arg(pageOf(pdf[0], "Text of topic 0."))))
        << l.join(' ').toStdString();
}

TEST_F(PdfBuild, AListCountingOnAcrossAPageBreakMakesTheDocumentWhole) {
    // A numbered list whose third item starts a page: that part counts on from the one before,
    // so the parts set aside are read back and the list numbered through the whole document.
    const QString first = topic("Before", "before"), second = topic("Counted", "counted");
    content(first, {{"Some text before the list."}});
    TFxnEditor& f = TFxnEditor::Instance();
    TRVEditor* e = f.CreateTemporaryEditor();
    TRVDocument& d = e->Document();
    d.RootProperties.UseStyleTemplates = false;
    d.Clear();
    TRVListInfo list;
    TRVListLevel level;
    level.ListType = rvlstDecimal;
    level.FormatString = QStringLiteral("%0:s.");
    level.LeftIndent = 24;
    list.Levels.push_back(level);
    d.GetRVStyle()->ListStyles.push_back(list);
    d.AddText(QStringLiteral("Counted items:"), 0, 0);
    for (const char* item : {"alpha item", "beta item", "gamma item"}) {
        auto marker = std::make_unique<TRVMarkerItemInfo>(&d);
        marker->ListNo = int(d.GetRVStyle()->ListStyles.size()) - 1;
        TCustomRVItemInfo& m = d.AddItem(std::move(marker), 0);
        if (QByteArray(item) == "gamma item") m.SetPageBreakBefore(true);
        d.AddText(QString::fromLatin1(item), 0, -1);
    }
    f.MoveCarretToEnd(e);
    f.SetAsTopicContent(e, second);
    f.DestroyTemporaryEditor(e);
    PaginationMode pagination;
    QString pdf[2];
    for (const bool aside : {false, true}) {
        PaginationMode::Set(aside, aside ? 1 : 0);
        pdf[aside] = out + (aside ? "aside.pdf" : "whole.pdf");
        std::unique_ptr<TFxnGeneratorBase> g = generator("pdf");
        ASSERT_TRUE(g->Compile(pdf[aside], shipped("pdf"))) << log().toStdString();
        const auto& report = dynamic_cast<const TFxnGeneratorBaseReport&>(*g);
        EXPECT_EQ(report.AssembledInParts(), aside);
        EXPECT_EQ(report.InParts(), aside);  // split again once whole
    }
    const int pages = pageCount(pdf[0]);
    ASSERT_EQ(pageCount(pdf[1]), pages);
    for (int page = 1; page <= pages; ++page)
        EXPECT_EQ(text(pdf[1], page).toStdString(), text(pdf[0], page).toStdString()) << page;
    const QString all = text(pdf[1]);
    EXPECT_TRUE(all.contains(QRegularExpression("3\\.\\s+gamma item"))) << all.toStdString();
    EXPECT_GT(pageOf(pdf[1], "3."), pageOf(pdf[1], "2."));
}

TEST_F(PdfBuild, PartsSetAsideKeepListsPicturesAndAnchorsOfTheWholeDocument) {
    // Chapters of numbered lists, a picture wider than the text area (a library item fitted to
    // it) and a link to an anchor of a later chapter, each chapter starting a page.
    TFxnEditor& f = TFxnEditor::Instance();
    const auto html = [&](const QString& id, const QString& body) {
        TRVEditor* e = f.CreateTemporaryEditor();
        f.InsertContentFromHTML(e, body);
        f.SetAsTopicContent(e, id);
        f.DestroyTemporaryEditor(e);
    };
    const QString first = topic("Lists", "lists"), second = topic("Picture", "picture"),
                  third = topic("More lists", "morelists");
    html(first,
         "<p>Steps:</p><ol><li>alpha step</li><li>beta step</li><li>gamma step</li></ol>"
         "<p>Between the lists.</p><ol><li>again first</li><li>again second</li></ol>");
    content(second, {{"Before the picture."},
                     {{}, {}, {}, {}, QSize(2400, 120)},
                     {"To the anchor", third, {}, {}, {}, "PNG", "there"}});
    html(third,
         "<ol><li>third one</li><li>third two</li></ol><p><a name=\"there\"></a>"
         "Anchor line.</p>");
    PaginationMode pagination;
    QString pdf[2];
    for (const bool aside : {false, true}) {
        PaginationMode::Set(true, aside ? 1 : 0);
        pdf[aside] = out + (aside ? "aside.pdf" : "together.pdf");
        std::unique_ptr<TFxnGeneratorBase> g = generator("pdf");
        ASSERT_TRUE(g->Compile(pdf[aside], shipped("pdf"))) << log().toStdString();
        EXPECT_EQ(dynamic_cast<const TFxnGeneratorBaseReport&>(*g).AssembledInParts(), aside);
    }
    const int pages = pageCount(pdf[0]);
    ASSERT_EQ(pageCount(pdf[1]), pages);
    for (int page = 1; page <= pages; ++page)
        EXPECT_EQ(text(pdf[1], page), text(pdf[0], page)) << "page " << page;
    EXPECT_EQ(links(pdf[1]), links(pdf[0]));
    const std::vector<std::vector<Annot>> a[2] = {annotations(pdf[0]), annotations(pdf[1])};
    for (size_t page = 0; page < a[0].size(); ++page)
        for (size_t k = 0; k < a[0][page].size() && k < a[1][page].size(); ++k)
            EXPECT_EQ(a[1][page][k].destTop, a[0][page][k].destTop) << page << ' ' << k;
    // and the lists are numbered each from 1, the picture drawn within the page
    const QString all = text(pdf[1]);
    for (const char* line : {"1. alpha step", "3. gamma step", "2. again second", "2. third two"})
        EXPECT_TRUE(all.contains(QRegularExpression(QString(line).replace(". ", "\\.\\s+"))))
            << line << '\n'
            << all.toStdString();
    EXPECT_GT(pageOf(pdf[1], "Anchor line."), pageOf(pdf[1], "To the anchor"));
}

namespace {

// The structure tree as `pdfinfo -struct-text` prints it: an element per line, its type
// indented two spaces a level (its attributes left out), and its text quoted on the lines below.
QString structure(const QString& pdf) {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(run("pdfinfo", {"-struct-text", pdf}).out)
                                   .split(u'\n', Qt::SkipEmptyParts)) {
        const QString shown = line.trimmed();
        if (shown.startsWith(u'/')) continue;  // an attribute
        const qsizetype indent = line.size() - line.trimmed().size();
        lines << QString(indent, u' ') +
                     (shown.startsWith(u'"') ? shown : shown.section(u' ', 0, 0).remove(u':'));
    }
    return lines.join(u'\n');
}

// The values of a key of the structure elements of a type, in the order of their objects
// (which is the order the elements were made in, the reading order).
QStringList elementValues(const QJsonObject& objects, const QString& type, const QString& key) {
    std::map<int, QString> found;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject value = it.value().toObject().value("value").toObject();
        if (value.value("/S").toString() != "/" + type) continue;
        found[it.key().section(u':', 1).section(u' ', 0, 0).toInt()] =
            value.value(key).toString().remove(QRegularExpression("^u:"));
    }
    QStringList values;
    for (const auto& [number, v] : found) values << v;
    return values;
}

}  // namespace

TEST_F(PdfBuild, TheTaggedDocumentCarriesItsStructureInReadingOrder) {
    // A topic of a heading, paragraphs, a list, a table with a heading row and a picture with
    // alternative text, and one picture without.
    const QString id = topic("Tagged", "tagged");
    TFxnEditor& f = TFxnEditor::Instance();
    TRVEditor* e = f.CreateTemporaryEditor();
    f.InsertContentFromHTML(
        e,
        "<h2>Setting up</h2><p>First paragraph.</p><ul><li>alpha point</li><li>beta "
        "point</li></ul><table><tr><th>Name</th><th>Value</th></tr><tr><td>width</td><td>"
        "ten</td></tr></table><p>Closing words.</p>");
    TRVDocument& d = e->Document();
    for (int k = 0; k < d.ItemCount(); ++k)
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(d.GetItem(k))) table->HeadingRowCount = 1;
    for (const QString& alt : {QStringLiteral("A cyan bar"), QString()}) {
        QImage image(QSize(200, 40), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        TFxnLibraryItems& library = connection->LibraryItems();
        const QString picture = library.CreateItem();
        library.SetItemKind(picture, 1);
        library.SetItemSource(picture, 1);
        library.SetItemExtension(picture, "png");
        library.SetItemContentFromBytes(picture, bytes);
        auto item = std::make_unique<TRVGraphicItemInfo>(&d);
        item->ItemText = picture;
        item->Alt = alt;
        item->Image = TRVGraphicObject::FromData(bytes);
        d.AddItem(std::move(item), 0);
    }
    f.MoveCarretToEnd(e);
    f.SetAsTopicContent(e, id);
    f.DestroyTemporaryEditor(e);
    const QString pdf = out + "tagged.pdf";
    ASSERT_TRUE(compile(pdf, shipped("pdf"))) << log().toStdString();
    ASSERT_EQ(run("qpdf", {"--check", pdf}).code, 0)
        << run("qpdf", {"--check", pdf}).out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run("pdfinfo", {pdf}).out)
                    .contains(QRegularExpression("Tagged:\\s+yes")));
    // Every heading, paragraph, list item, table cell and picture in reading order; the
    // contents' entries in a contents element; headers and footers left out as artifacts.
    const QString tree = structure(pdf);
    const QString topic = QStringLiteral(R"(
  H1
    "Tagged"
  H2
    "Setting up"
  P
    "First paragraph."
  L
    LI
      Lbl
        "•"
      LBody
        "alpha point"
    LI
      Lbl
        "•"
      LBody
        "beta point"
  Table
    TR
      TH
        P
          "Name"
      TH
        P
          "Value"
    TR
      TD
        P
          "width"
      TD
        P
          "ten"
  P
    "Closing words."
  P
    Figure
      ""
  P
    Figure
      "")");
    EXPECT_TRUE(tree.startsWith("Document\n  P\n    \"Guide\"")) << tree.toStdString();
    EXPECT_TRUE(tree.endsWith(topic)) << tree.toStdString();
    // (each entry's text a link element holding its annotation)
    EXPECT_TRUE(
        tree.contains("\n  H1\n    \"Table of contents\"\n  TOC\n    TOCI\n      P\n"
                      "        Link\n          \"Tagged\"\n          Object\n"))
        << tree.toStdString();
    EXPECT_FALSE(tree.contains("Page ")) << tree.toStdString();
    EXPECT_TRUE(run("pdfinfo", {"-struct", pdf}).out.contains("/Scope /Column"));
    // The pictures' alternative text: the one given, else a word for what it is.
    const QJsonObject objects = json(pdf)["qpdf"].toArray()[1].toObject();
    EXPECT_EQ(elementValues(objects, "Figure", "/Alt"), (QStringList{"A cyan bar", "Picture"}));
    // Each page and each link names its own entry of the parent tree; pages order their
    // annotations by the structure.
    std::set<int> keys;
    int pages = 0, links = 0, nextKey = -1;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject value = it.value().toObject().value("value").toObject();
        if (value.value("/Type").toString() == "/StructTreeRoot")
            nextKey = value.value("/ParentTreeNextKey").toInt(-1);
        if (value.value("/Type").toString() == "/Page") {
            ++pages;
            keys.insert(value.value("/StructParents").toInt(-1));
            EXPECT_EQ(value.value("/Tabs").toString(), "/S");
        }
        if (value.value("/Subtype").toString() == "/Link") {
            ++links;
            keys.insert(value.value("/StructParent").toInt(-1));
        }
    }
    EXPECT_EQ(pages, pageCount(pdf));
    EXPECT_GE(links, 1);
    EXPECT_EQ(int(keys.size()), pages + links);
    EXPECT_EQ(*keys.begin(), 0);
    EXPECT_EQ(nextKey, pages + links);
}
