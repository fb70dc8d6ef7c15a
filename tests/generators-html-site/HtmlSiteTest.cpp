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

#include "ChromiumPages.h"
#include "Fxn7Command.h"
#include "ToolRun.h"

namespace {

using fxn::test::inspectPages;
using fxn::test::PageView;

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A page's text without its tags (a sentence may run across spans of its text styles).
QString readWords(const QString& path) {
    return readText(path).remove(QRegularExpression(QStringLiteral("<[^>]*>")));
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

// The dead-link script (tests/deadlinks.py) over the sample's PDF, Word, RTF and Markdown
// builds: every topic link, anchor link and picture leads to what the output holds.
TEST_F(Sample, ThePdfWordAndMarkdownBuildsHaveNoDeadLink) {
    const QString script = qEnvironmentVariable("FXN_SOURCE_DIR") + "/tests/deadlinks.py";
    const QString out = root + "/sample/output/";
    QStringList files{out + "pdf/sample.pdf", out + "word/sample.docx", out + "word/sample.rtf"};
    for (const QString& md : QDir(out + "markdown").entryList({"*.md"}, QDir::Files))
        files << out + "markdown/" + md;
    const ToolRun r = RunTool(QStringLiteral("python3"), QStringList{script} + files);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    // It read the links of every file (ten topic links in each of the four outputs at least).
    EXPECT_GE(QRegularExpression(QStringLiteral("^(\\d+) links checked"),
                                 QRegularExpression::MultilineOption)
                  .match(r.out)
                  .captured(1)
                  .toInt(),
              40)
        << r.out.toStdString();

    // The script itself finds a dead link of each kind it knows.
    const struct {
        const char* name;
        const char* text;
        const char* dead;
    } cases[] = {
        {"file.md", "[a](<missing.md>) [b](file.md)\n", "missing file missing.md"},
        {"anchor.md", "# Heading\n\n[a](#heading) [b](#nowhere)\n",
         "unknown anchor nowhere in this file"},
        {"other.md", "[a](<anchor.md#heading>) [b](anchor.md#gone)\n",
         "unknown anchor gone in anchor.md"},
        {"marks.rtf",
         "{\\rtf1 {\\*\\bkmkstart here}{\\field{\\*\\fldinst HYPERLINK \\\\l \"here\"}"
         "{\\fldrslt a}}{\\field{\\*\\fldinst HYPERLINK \\\\l \"there\"}{\\fldrslt b}}}",
         "unknown bookmark there"},
        {"page.rtf", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"page.html\"}{\\fldrslt a}}}",
         "missing file page.html"},
    };
    for (const auto& c : cases) {
        QFile f(dir.filePath(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
    }
    for (const auto& c : cases) {
        const ToolRun dead = RunTool(QStringLiteral("python3"), {script, dir.filePath(c.name)});
        EXPECT_EQ(dead.exitCode, 1) << c.name;
        EXPECT_EQ(dead.out.section(u'\n', 0, 0), dir.filePath(c.name) + ": " + c.dead)
            << dead.out.toStdString() << dead.err.toStdString();
    }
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

// A default topic that was deleted leaves the start page to the first page (its help id is
// empty: the page opened ".html").
TEST_F(Fxn7Command, TheStartPageOpensTheFirstPageWhenTheDefaultTopicWasDeleted) {
    const QString project = dir.filePath("gone.fxn");
    const QString script = WriteFile("make.pas", ("FxnProjects.NewProject('" + project +
                                                  "');"
                                                  R"(
var first := FxnTopics.CreateTopic;
FxnTopics.SetTopicCaption(first, 'First');
FxnTopics.SetTopicHelpId(first, 'first');
var gone := FxnTopics.CreateTopic;
FxnTopics.SetTopicHelpId(gone, 'gone');
FxnProjects.SetProjectDefaultTopic(gone);
FxnTopics.DeleteTopic(gone);
for var b in FxnBuilds.GetBuildList do
  if not SameText(b.Kind, 'html') then FxnBuilds.DeleteBuild(b.Id);
FxnProjects.SaveProject;
)")
                                                     .toUtf8());
    const RunResult made = Start({"-s", "script", "-file=" + script});
    ASSERT_EQ(made.exitCode, 0) << made.out.toStdString();
    const QString site = dir.filePath("site/");
    const RunResult r =
        Start({project, "-s", "build", "-output=Build HTML documentation:" + site + "index.html"});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    const QString start = readText(site + "index.html");
    EXPECT_TRUE(start.contains("url=first.html")) << start.toStdString();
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
