// PDF builds on a real project with the shipped report template: the document's text order, the
// table of contents, the outline, internal links and addresses, headers and footers, the
// protected build and the settings that change the output, read back with qpdf and poppler.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "ReportProject.h"
#include "generators/u_Fxn_GeneratorPdf.h"

using namespace fxn;
using namespace fxn::test;

namespace {

QString text(const QString& pdf, int page = 0) {
    QStringList args;
    if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
    args << "-layout" << pdf << "-";
    return QString::fromUtf8(run("pdftotext", args).out);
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

// The links of each page (from 1): "page:dest page" for internal links, "page:uri" for addresses.
QStringList links(const QString& pdf) {
    const QJsonObject j = json(pdf);
    const QJsonObject objects = j["qpdf"].toArray()[1].toObject();
    QHash<QString, int> pageOfObject;
    const QJsonArray pages = j["pages"].toArray();
    for (int k = 0; k < pages.size(); ++k)
        pageOfObject[pages[k].toObject()["object"].toString()] = k + 1;
    const auto value = [&](const QString& ref) {
        return objects["obj:" + ref].toObject()["value"].toObject();
    };
    QStringList result;
    for (int k = 0; k < pages.size(); ++k) {
        const QJsonObject page = value(pages[k].toObject()["object"].toString());
        for (const QJsonValue& a : page["/Annots"].toArray()) {
            const QJsonObject annot = value(a.toString());
            if (annot.contains("/Dest"))
                result << QString("%1:%2").arg(k + 1).arg(
                    pageOfObject.value(annot["/Dest"].toArray()[0].toString()));
            else if (annot.contains("/A")) {
                const QJsonValue action = annot["/A"];
                const QJsonObject a =
                    action.isString() ? value(action.toString()) : action.toObject();
                result << QString("%1:%2").arg(k + 1).arg(a["/URI"].toString().mid(2));
            }
        }
    }
    return result;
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
    const QString contents = text(pdf, pageOf(pdf, "Table of contents")).simplified();
    for (const auto& [title, page] : std::vector<std::pair<QString, int>>{
             {"Start", startPage}, {"Details", detailsPage}, {"More", morePage}})
        EXPECT_TRUE(QRegularExpression(title + "[ .]*" + QString::number(page) + "\\b")
                        .match(contents)
                        .hasMatch())
            << title.toStdString() << " " << page << ": " << contents.toStdString();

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

    // the footer counts the pages from the cover on; the first page has none
    const int pages = pageCount(pdf);
    EXPECT_FALSE(text(pdf, 1).contains("Page 1 of"));
    for (int page = 2; page <= pages; ++page)
        EXPECT_TRUE(text(pdf, page).contains(QString("Page %1 of %2").arg(page).arg(pages)))
            << page << ": " << text(pdf, page).toStdString();
    EXPECT_TRUE(text(pdf, 2).contains("Guide")) << "header";
}
