// The sample's web site and compiled help, built by fxn7 with the default templates, as their
// readers meet them: pages loaded in headless Chromium, links walked by linkchecker, the compiled
// file listed and taken apart by chmls.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include "Fxn7Command.h"
#include "ToolRun.h"

namespace {

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A page's text without its tags (a sentence may run across spans of its text styles).
QString readWords(const QString& path) {
    return readText(path).remove(QRegularExpression(QStringLiteral("<[^>]*>")));
}

// What the harness read from one loaded page.
struct PageView {
    QString page, current, prev, next;
    QStringList toc, results;
    bool loaded = false;
};

// Loads the given addresses one after another in a frame of a harness page, in one Chromium run,
// and reads each page's document once its scripts have run. `consoleLines` gets every console
// message of the pages (script errors, resources that failed to load).
std::vector<PageView> inspectPages(const QString& work, const QStringList& urls,
                                   QStringList& consoleLines) {
    const QString harness = work + QStringLiteral("/harness.html");
    {
        QFile f(harness);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray list = QJsonDocument(QJsonArray::fromStringList(urls)).toJson();
        f.write("<!DOCTYPE html><html><body><pre id=\"out\"></pre><script>\nvar urls = " + list +
                R"(;
var out = [];
function hrefs(d, selector) {
  var a = d.querySelectorAll(selector), r = [];
  for (var i = 0; i < a.length; i++) r.push(a[i].getAttribute("href"));
  return r;
}
function one(d, selector) {
  var a = d.querySelector(selector);
  return a ? a.getAttribute("href") : "";
}
function next(i) {
  if (i >= urls.length) {
    document.getElementById("out").textContent = JSON.stringify(out);
    return;
  }
  var frame = document.createElement("iframe");
  frame.onload = function () {
    var d = frame.contentDocument, r = {page: urls[i], loaded: !!d && !!d.body};
    if (r.loaded) {
      r.toc = hrefs(d, "#fxn-toc li > a");
      r.current = one(d, "#fxn-toc li.fxn-current > a");
      r.prev = one(d, "a[rel=prev]");
      r.next = one(d, "a[rel=next]");
      r.results = hrefs(d, "#fxn-results a");
    }
    out.push(r);
    frame.remove();
    next(i + 1);
  };
  frame.src = urls[i];
  document.body.appendChild(frame);
}
next(0);
</script></body></html>)");
    }
    const ToolRun r = RunTool(
        QStringLiteral("chromium"),
        {"--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + work + "/profile",
         "--allow-file-access-from-files", "--enable-logging=stderr", "--v=0",
         "--virtual-time-budget=60000", "--dump-dom", QUrl::fromLocalFile(harness).toString()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const QString& line : r.err.split(u'\n'))
        if (line.contains(QLatin1String(":CONSOLE")) &&
            !line.contains(QLatin1String("harness.html")))
            consoleLines << line;
    QString json = r.out.section(QStringLiteral("<pre id=\"out\">"), 1).section(u'<', 0, 0);
    json.replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    std::vector<PageView> views;
    const QJsonArray pages = QJsonDocument::fromJson(json.toUtf8()).array();
    EXPECT_EQ(pages.size(), urls.size()) << r.out.left(2000).toStdString();
    for (const QJsonValue& v : pages) {
        const QJsonObject o = v.toObject();
        PageView p;
        p.page = o.value("page").toString();
        p.loaded = o.value("loaded").toBool();
        p.current = o.value("current").toString();
        p.prev = o.value("prev").toString();
        p.next = o.value("next").toString();
        for (const QJsonValue& h : o.value("toc").toArray()) p.toc << h.toString();
        for (const QJsonValue& h : o.value("results").toArray()) p.results << h.toString();
        views.push_back(p);
    }
    return views;
}

// The sample's topics in tree order: its pages, the link topic, the topic hidden from the
// contents.
const QStringList kPages = {"intro.html",     "setup.html",    "usage.html", "pictures.html",
                            "reference.html", "keywords.html", "notes.html"};
const QStringList kContents = {"intro.html",
                               "setup.html",
                               "usage.html",
                               "pictures.html",
                               "reference.html",
                               "keywords.html",
                               "https://example.org/folionix/"};

// The sample made and built once for the whole run.
class Sample : public Fxn7Command {
protected:
    static inline QTemporaryDir* work = nullptr;
    static inline RunResult make, build;
    static inline QString root, site, chm;

    static RunResult startIn(const QString& folder, const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = work->filePath(QStringLiteral("home"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral(FXN_TEST_FXN7), args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2,
                QString::fromUtf8(p.readAllStandardOutput())};
    }

    static void SetUpTestSuite() {
        work = new QTemporaryDir;
        root = work->path();
        // linkchecker run as root reads the site as another user.
        QFile::setPermissions(root, QFile::permissions(root) | QFile::ReadOther | QFile::ExeOther |
                                        QFile::ReadGroup | QFile::ExeGroup);
        for (const char* sub : {"home/.config", "home/run", "sample/sources"})
            QDir(root).mkpath(QString::fromUtf8(sub));
        const QString source = qEnvironmentVariable("FXN_SOURCE_DIR") + QStringLiteral("/samples");
        QDirIterator it(source + QStringLiteral("/project"), QDir::Files);
        while (it.hasNext()) {
            it.next();
            QFile::copy(it.filePath(), root + "/sample/sources/" + it.fileName());
        }
        make = startIn(root + "/sample",
                       {"-s", "script", "-file=" + source + "/scripts/make-sample.pas"});
        build = startIn(root + "/sample", {root + "/sample/sample.fxn", "-s", "build"});
        site = root + "/sample/output/html/";
        chm = root + "/sample/output/chm/";
    }
    static void TearDownTestSuite() {
        delete work;
        work = nullptr;
    }
    void SetUp() override {
        Fxn7Command::SetUp();
        ASSERT_EQ(make.exitCode, 0) << make.out.toStdString();
        ASSERT_EQ(build.exitCode, 0) << build.out.toStdString();
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
            << "chromium is missing: bash tools/install-deps.sh";
    }
    QString url(const QString& file, const QString& query = QString()) const {
        return QUrl::fromLocalFile(file).toString() + query;
    }
};

TEST_F(Sample, EveryBuildSucceedsAndTheCompilersFilesAreGone) {
    // the site, the compiled help, Qt Help, Markdown, the e-book, two PDF and two Word documents
    EXPECT_EQ(Count(build.out, QStringLiteral("Generation successful")), 9)
        << build.out.toStdString();
    EXPECT_FALSE(build.out.contains(QStringLiteral("An error occurred")))
        << build.out.toStdString();
    EXPECT_TRUE(QFile::exists(site + "index.html"));
    // Only the compiled file stays beside the project's compiled help.
    EXPECT_EQ(QDir(chm).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"sample.chm"});
}

TEST_F(Sample, EveryPageLoadsWithTheWholeContentsItsOwnEntryAndItsNeighbours) {
    QStringList urls;
    for (const QString& page : kPages + QStringList{"search.html", "toc.html", "index.html"})
        urls << url(site + page);
    QStringList console;
    const std::vector<PageView> views = inspectPages(dir.path(), urls, console);
    EXPECT_EQ(console, QStringList{});
    ASSERT_EQ(views.size(), std::size_t(urls.size()));
    for (int i = 0; i < kPages.size(); ++i) {
        const PageView& v = views[i];
        SCOPED_TRACE(kPages[i].toStdString());
        EXPECT_TRUE(v.loaded);
        EXPECT_EQ(v.toc, kContents);
        // The hidden topic has a page but no entry to mark.
        EXPECT_EQ(v.current, kPages[i] == "notes.html" ? QString() : kPages[i]);
        EXPECT_EQ(v.prev, i > 0 ? kPages[i - 1] : QString());
        EXPECT_EQ(v.next, i + 1 < kPages.size() ? kPages[i + 1] : QString());
    }
    // The search page shows the contents too, with no entry of its own.
    EXPECT_EQ(views[kPages.size()].toc, kContents);
    EXPECT_EQ(views[kPages.size()].current, QString());
    // The empty topic's page lists its children, the link topic with its address.
    const QString reference = readText(site + "reference.html");
    EXPECT_TRUE(reference.contains(
        "<ul class=\"fxn-children\"><li><a href=\"keywords.html\">Keywords</a></li><li><a "
        "href=\"https://example.org/folionix/\">Folionix on the web</a></li></ul>"))
        << reference.toStdString();
    // The start page opens the default topic; the contents page works without scripts.
    EXPECT_TRUE(readText(site + "index.html").contains("url=intro.html"));
    EXPECT_EQ(Count(readText(site + "toc.html"), "<li>"), kContents.size());
}

TEST_F(Sample, TheSearchPageFindsTheTopicThatHoldsAWordInAnyLetterCase) {
    struct {
        const char* query;
        QString first;
        int count;
    } cases[] = {
        {"diagram", "pictures.html", 1},
        {"DIAGRAM", "pictures.html", 1},
        {"Diagram,", "pictures.html", 1},           // punctuation ends the word, as in the index
        {"picture%20diagram", "pictures.html", 1},  // every word must be there
        {"topics", "usage.html", -1},               // the topic with the most occurrences first
        {"zzzunknown", "", 0},
        {"is", "", 0},  // shorter than the index's words
    };
    QStringList urls;
    for (const auto& c : cases) urls << url(site + "search.html", QStringLiteral("?q=") + c.query);
    QStringList console;
    const std::vector<PageView> views = inspectPages(dir.path(), urls, console);
    EXPECT_EQ(console, QStringList{});
    ASSERT_EQ(views.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].query);
        if (cases[i].count >= 0) EXPECT_EQ(views[i].results.size(), cases[i].count);
        EXPECT_EQ(views[i].results.value(0), cases[i].first)
            << views[i].results.join(',').toStdString();
    }
}

// The build command's overrides reach the outputs of this run, and the project file stays as
// it was.
TEST_F(Sample, OverridesShowInTheOutputsAndAreNeverSaved) {
    const QString project = root + "/sample/sample.fxn";
    QFile before(project);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    const QString other = dir.filePath("other/");
    const RunResult r =
        startIn(root + "/sample",
                {project, "-s", "build", "-only=Build HTML documentation",
                 "-output=Build HTML documentation:" + other + "start.html",
                 "-variable=ProductName:the override", "-tags=Build HTML documentation:elsewhere"});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(readText(other + "start.html").contains("url=intro.html"));
    EXPECT_TRUE(readWords(other + "intro.html").contains("built by the override"));
    EXPECT_FALSE(readText(other + "usage.html").contains("On the web site"));
    QFile after(project);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_TRUE(after.readAll() == bytes);
    // The sample's own outputs were not touched by this run.
    EXPECT_TRUE(readText(site + "usage.html").contains("On the web site"));
}

TEST_F(Sample, LinkcheckerFindsNoBrokenLinkInTheSite) {
    const ToolRun r = RunTool(QStringLiteral("linkchecker"),
                              {"--no-status", "--no-warnings", site + "index.html"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    // It walked the pages, not only the start page.
    EXPECT_TRUE(r.out.contains(QRegularExpression("([2-9][0-9]|1[0-9]) links in")))
        << r.out.toStdString();
}

TEST_F(Sample, TheCompiledHelpHoldsEveryPageTheContentsTheIndexAndTheFullTextIndex) {
    const ToolRun list = RunTool(QStringLiteral("chmls"), {"list", chm + "sample.chm"});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    for (const QString& name : kPages + QStringList{"toc.hhc", "index.hhk", "$FIftiMain",
                                                    "style.css", "project.css", "lib/diagram.png"})
        EXPECT_TRUE(list.out.contains(u'/' + name + u'\n')) << name.toStdString();

    const QString out = dir.filePath("extracted");
    ASSERT_EQ(RunTool(QStringLiteral("chmls"), {"extractall", chm + "sample.chm", out}).exitCode,
              0);
    const QString index = readText(out + "/index.hhk");
    EXPECT_TRUE(
        index.contains("<param name=\"Name\" value=\"search\"><param name=\"Name\" "
                       "value=\"Everyday use\"><param name=\"Local\" value=\"usage.html\">"
                       "<param name=\"Name\" value=\"Keywords\"><param name=\"Local\" "
                       "value=\"keywords.html\">"))
        << index.toStdString();
    EXPECT_EQ(Count(readText(out + "/toc.hhc"), "<LI>"), kContents.size());
    // The paragraph for the builds tagged "web" is in the site only; the variable in both.
    EXPECT_FALSE(readText(out + "/usage.html").contains("On the web site"));
    EXPECT_TRUE(readText(site + "usage.html").contains("On the web site"));
    EXPECT_TRUE(readWords(out + "/intro.html").contains("built by Folionix"));
    EXPECT_TRUE(readWords(site + "intro.html").contains("built by Folionix"));

    // The pages taken out of it load in Chromium without a script error.
    QStringList urls;
    for (const QString& page : kPages) urls << url(out + u'/' + page);
    QStringList console;
    const std::vector<PageView> views = inspectPages(dir.path(), urls, console);
    EXPECT_EQ(console, QStringList{});
    ASSERT_EQ(views.size(), std::size_t(kPages.size()));
    for (int i = 0; i < kPages.size(); ++i) {
        EXPECT_TRUE(views[i].loaded) << kPages[i].toStdString();
        EXPECT_TRUE(views[i].toc.isEmpty());  // the viewer has its own contents pane
        EXPECT_EQ(views[i].next, i + 1 < kPages.size() ? kPages[i + 1] : QString());
    }
}

// A project of its own: a condition left open at the end of one topic, a topic whose content is
// an outside file, text of its own after them.
TEST_F(Fxn7Command, TheExportKeepsEachTopicsContentToItsOwnPage) {
    WriteFile("outside.md", "Text from the outside file.\n");
    const QString script = WriteFile("make.pas", R"(
FxnProjects.NewProject('edge.fxn');
function Add(aCaption, aHelpId, aHtml: String): String;
begin
  Result := FxnTopics.CreateTopic;
  FxnTopics.SetTopicCaption(Result, aCaption);
  FxnTopics.SetTopicHelpId(Result, aHelpId);
  var ed := FxnEditor.CreateTemporaryEditor;
  FxnEditor.InsertContentFromHTML(ed, aHtml);
  FxnEditor.MoveCarretToEnd(ed);
  if aHelpId = 'open' then begin
    FxnEditor.InsertCondition(ed, 'IF', 'CHM');
    FxnEditor.InsertContentFromHTML(ed, '<p>Only in compiled help.</p>');
  end;
  FxnEditor.SetAsTopicContent(ed, Result);
  FxnEditor.DestroyTemporaryEditor(ed);
end;
var open := Add('Open', 'open', '<p>Open text.</p>');
var linked := Add('Linked', 'linked', '');
FxnTopics.SetTopicKind(linked, 3);
FxnTopics.SetTopicUrlFile(linked, 'outside.md');
Add('After', 'after', '<p>After text.</p>');
FxnProjects.SetProjectDefaultTopic(open);
for var b in FxnBuilds.GetBuildList do
  if not SameText(b.Kind, 'html') then FxnBuilds.DeleteBuild(b.Id);
FxnProjects.SaveProject;
)");
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.filePath("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("home/.config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath("home/run"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral(FXN_TEST_FXN7), {"-s", "script", "-file=" + script});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
    }
    const QString site = dir.filePath("site/");
    const RunResult r = Start({dir.filePath("edge.fxn"), "-s", "build",
                               "-output=Build HTML documentation:" + site + "index.html"});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    struct {
        const char* page;
        const char* holds;
        std::vector<const char*> lacks;
    } cases[] = {
        {"open.html", "Open text.", {"Only in compiled help.", "outside file", "After text."}},
        {"linked.html", "Text from the outside file.", {"Open text.", "After text."}},
        {"after.html", "After text.", {"outside file", "Open text."}},
    };
    for (const auto& c : cases) {
        const QString page = readText(site + c.page);
        EXPECT_TRUE(page.contains(c.holds)) << c.page << "\n" << page.toStdString();
        for (const char* text : c.lacks)
            EXPECT_FALSE(page.contains(text)) << c.page << ": " << text;
    }
}

}  // namespace
