// The build driver on a real project: the log document read back as lines of text (icons in
// brackets, links as <text|action>, headings after "= ", checkpoints after "#"), for the batch
// run, the quick generation, the log writer and the link tags.
#include <map>

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

#include "TestFiles.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "generators/u_Cli_GenerationDriver.h"
#include "generators/u_Fxn_GeneratorChm.h"
#include "platform/container/Container.h"
#include "richtext/RVItem.h"
#include "richtext/RVTable.h"
#include "templates/u_Cli_Templates.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace fxn;

namespace {

// What a probe generator does for a build: log lines ("i", "w", "e", "d", "v" or "t" and a
// space before the text), then answer a result or raise.
struct ProbeCase {
    // The letter at index 0 picks the log type and the text starts at index 2, so "w Link broken"
    // logs "Link broken" as a warning.
    QStringList lines;
    bool result = true;
    bool raise = false;
    std::function<void()> during;
    // What the generator was given.
    int runs = 0;
    // Copied here while Compile runs, so that a test can still look at them when the generator
    // object itself is gone.
    QString fileName, templatePath;
};
// Probe cases by build id. A std::map keeps references to its values valid while others are added,
// which lets a test hold the case of one build while it creates more. Only clear() ends those
// references, so they must be taken after it.
std::map<QString, ProbeCase>& probes() {
    static std::map<QString, ProbeCase> m;
    return m;
}

struct Probe : TFxnGeneratorBase {
    explicit Probe(QString aKind) : kind(std::move(aKind)) {}
    QString kind;
    QString Kind() const override { return kind; }
    bool Compile(const QString&, const QString&) override {
        // The build id is the link between a generator the driver makes on its own and the case a
        // test has prepared. A build without a case gets a default one here: no lines, success.
        ProbeCase& c = probes()[GeneratorInfo().GetCurrentBuildId()];
        ++c.runs;
        c.fileName = FileName();
        c.templatePath = TemplatePath();
        static const std::map<QChar, TFxnGeneratorLogType> types{
            {u'i', ltInfo},  {u'w', ltWarning},  {u'e', ltError},
            {u'd', ltDebug}, {u'v', ltVolatile}, {u't', ltText}};
        // at() throws for a letter that is not in the table, so a mistyped line in a test shows up
        // as an error and does not log under a wrong type.
        for (const QString& line : c.lines) Log(line.mid(2), types.at(line[0]));
        if (c.during) c.during();
        // Raised after the lines are logged, so a test of the error path still finds them in the
        // log document.
        if (c.raise) throw EFxnGenerator(QStringLiteral("probe failed"));
        return c.result;
    }
};

TFxnGeneratorBase::TFxnGeneratorClass probeClass(const char* aKind) {
    // The kind is captured as a QString of its own, so the factory does not depend on how long the
    // caller's characters live.
    return [kind = QString::fromLatin1(aKind)] { return std::make_unique<Probe>(kind); };
}

// Indexed by the bullet's ImageIndex, so the order must match the log's image list: index 0 reads
// as "chm" and index 12 as "warning".
const char* const kIcons[] = {"chm",     "html",     "word",    "pdf",   "epub",   "mobi",
                              "qthelp",  "markdown", "code",    "other", "debug",  "info",
                              "warning", "error",    "success", "copy",  "folder", "server"};

// Appends the document's items to `lines` as text. Table cells are documents too and go through
// the same function, so icons and links inside a summary row read the same as those outside.
void flatten(const TCustomRVData& d, QStringList& lines) {
    for (int i = 0; i < d.ItemCount(); ++i) {
        TCustomRVItemInfo* item = d.GetItem(i);
        // The first item opens a line whatever its own flag says; without that, lines.last() below
        // would be called on an empty list.
        if (i == 0 || d.IsFromNewLine(i)) lines << QString();
        QString& l = lines.last();
        if (item->Checkpoint) l += u'#' + item->Checkpoint->Name + u' ';
        if (auto* icon = dynamic_cast<TRVBulletItemInfo*>(item)) {
            EXPECT_EQ(icon->ImageListTag, kFxnLogImageListTag);
            l += u'[' + QString::fromLatin1(kIcons[icon->ImageIndex]) + u']';
        } else if (auto* table = dynamic_cast<TRVTableItemInfo*>(item)) {
            QStringList cells;
            // Only row 0 is read. A cell of several lines is joined with "/", and the cells with "
            // | ", which gives for example "{[other]Fallback: | }" for a row whose second cell is
            // empty.
            for (int c = 0; c < table->ColCount(); ++c) {
                QStringList sub;
                flatten(*table->Cell(0, c), sub);
                cells << sub.join(u'/');
            }
            l += u'{' + cells.join(QStringLiteral(" | ")) + u'}';
        } else if (item->StyleNo == lsJump) {
            l += u'<' + item->ItemText + u'|' + item->Tag + u'>';
        } else if (item->StyleNo == lsHeading) {
            l += QStringLiteral("= ") + item->ItemText;
        } else {
            l += item->ItemText;
        }
    }
}

QStringList lines(TFxnGenerationDriver& w) {
    QStringList l;
    flatten(w.Log(), l);
    return l;
}

std::string show(const QStringList& l) {
    return l.join(u'\n').toStdString();
}

class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Index 5 is the terminator of "probe" and the hyphen of the longer names. "probe-html" is
        // therefore registered under its full name while its generator answers "html" as its kind,
        // and that answer is what gives the summary its [html] icon. Plain "probe" keeps its name
        // and shows as [other].
        for (const char* kind : {"probe", "probe-html", "probe-qthelp"})
            TFxnGeneratorBase::RegisterGeneratorClass(kind, probeClass(kind[5] ? kind + 6 : kind));
        probes().clear();
        // The user template folder has to be set and filled before UpdateTemplateList() below, or
        // the template "Mine" would not be in the list when a build asks for it by name.
        container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>().SetTemplatesUserPath(
            root + "templates/");
        test::writeFile(root + "templates/code/mine/template.info",
                        "[config]\nname=Mine\nextension=html\n");
        test::writeFile(root + "templates/code/mine/index.pas.html", "<% Print('index'); %>");
        QDir().mkpath(root + "project");
        connection = std::make_unique<TmodDataConnection>();
        ASSERT_NE(TFxnTemplates::Global(), nullptr);
        TFxnTemplates::Global()->UpdateTemplateList();
        ASSERT_FALSE(connection->Projects().NewProject(root + "project/guide.fxn").isEmpty());
        connection->Projects().SetProjectTitle("Guide");
        connection->Builds().DeleteAllBuilds();  // a new project's default builds
        const QString t = connection->Topics().CreateTopic();
        connection->Topics().SetTopicCaption(t, "Introduction");
        connection->Topics().SetTopicHelpId(t, "intro");
        w.OnProgress = [this](int p, int m) {
            progress << QString::number(p) + u'/' + QString::number(m);
        };
        // `running` is looked at first, so `completed` counts only for the call that reports the
        // end of a run. A run that ends by an exception is recorded as "stopped".
        w.OnRunState = [this](bool running, bool completed) {
            states << (running ? "running" : completed ? "completed" : "stopped");
        };
    }
    void TearDown() override {
        // The project is closed through the connection, so this has to come before the connection
        // is destroyed.
        connection->Projects().CloseProject();
        connection.reset();
    }
    // A build at the end of the list; its probe case when it is a probe build.
    ProbeCase& build(const QString& name, const QString& kind, const QString& output,
                     const QString& templ = {}, bool enabled = true) {
        TFxnBuilds& b = connection->Builds();
        const QString id = b.CreateBuild();
        b.SetBuildName(id, name);
        b.SetBuildKind(id, kind);
        b.SetBuildOutput(id, output);
        b.SetBuildTemplate(id, templ);
        b.SetBuildEnabled(id, enabled);
        // Tests refer to builds by name, while the probes and the driver go by id. A name used
        // twice keeps the id of the later build.
        ids[name] = id;
        // Creates the case if there is none yet. The reference stays usable until probes() is
        // cleared.
        return probes()[id];
    }

    QTemporaryDir dir;
    QString root = dir.path() + u'/';
    std::unique_ptr<TmodDataConnection> connection;
    std::map<QString, QString> ids;
    TFxnGenerationDriver w;
    QStringList progress, states;
};

TEST_F(Driver, TheBatchRunLogsEveryBuildInListOrderAndSummarisesThem) {
    const QString site = root + "out/site/index.html", help = root + "out/help.qch",
                  other = root + "out/other.txt";
    // Two warnings give the counter "2" in the summary. The two progress lines come one after the
    // other, so the second replaces the first and "Progress: 50%" is missing from the expected
    // log.
    build("Site", "probe-html", site).lines = {"i Preparing", "w Picture missing", "w Link broken",
                                               "v Progress: 50%", "v Progress: 100%"};
    build("Book", "probe", root + "out/book.txt", {}, false);
    ProbeCase& failing = build("Help", "probe-qthelp", help);
    failing.lines = {"w Old index", "e Compiler stopped"};
    // A failure by return value, not by exception: the batch goes on to the next build and still
    // writes its summary.
    failing.result = false;
    build("Fallback", "probe", other, "Nowhere");

    w.GenerateAll();

    const QString gap = QStringLiteral("     ");
    const QStringList expected{
        "#Site = Generating: Site",
        "[info]Preparing",
        "[warning]Picture missing",
        "[warning]Link broken",
        "Progress: 100%",
        "[success]Generation successful: <" + site + u'|' + site + u'>',
        "#Book = Generating: Book",
        "[info]Skipping build \"Book\"",
        "#Help = Generating: Help",
        "[warning]Old index",
        "[error]Compiler stopped",
        "#Fallback = Generating: Fallback",
        "[warning]Template \"Nowhere\" couldn't be found on this system. Using default template "
        "instead.",
        "[success]Generation successful: <" + other + u'|' + other + u'>',
        "= Summary",
        "{[html]Site: | [warning]<2 |anchor://0>}",
        "[copy]<Copy path|copy://" + site + ">" + gap + "[folder]<Open location|folder://" + root +
            "out/site>" + gap + "[success]<Open file|warnhttp://" + site + ">" + gap +
            "[server]<Launch web server...|serve://" + site + ">",
        "{[qthelp]Help: | [warning]<1 |anchor://2>[error]<1|anchor://2>}",
        "[error]An error occurred while generating the documentation. <See build logs above for "
        "details.|anchor://2>",
        "{[other]Fallback: | }",
        "[copy]<Copy path|copy://" + other + ">" + gap + "[folder]<Open location|folder://" + root +
            "out>" + gap + "[success]<Open file|" + other + ">",
    };
    EXPECT_EQ(lines(w), expected) << show(lines(w));
    // the disabled build is never generated but advances the progress
    EXPECT_EQ(probes()[ids["Book"]].runs, 0);
    // The first entry is reported before any build is done, so four builds give five entries.
    EXPECT_EQ(progress, QStringList({"0/4", "1/4", "2/4", "3/4", "4/4"}));
    // "completed" means that the run reached its end; the failed build does not change it.
    EXPECT_EQ(states, QStringList({"running", "completed"}));
    // the generators got the build's output, and no template folder for the missing template
    EXPECT_EQ(probes()[ids["Help"]].fileName, help);
    EXPECT_TRUE(probes()[ids["Fallback"]].templatePath.isEmpty());
    // a counter link scrolls to its build's heading
    const TFxnLogAction counter = FxnParseLogLink("anchor://2");
    ASSERT_EQ(counter.Kind, TFxnLogActionKind::ScrollToCheckpoint);
    const int item = w.CheckpointItemNo(counter.Checkpoint);
    ASSERT_GE(item, 0);
    EXPECT_EQ(w.Log().GetItemText(item), "Generating: Help");
    // The four builds use the checkpoints 0 to 3, so 4 is the first number without an item.
    EXPECT_EQ(w.CheckpointItemNo(4), -1);
}

TEST_F(Driver, ARealCodeBuildAndAnEmptyBuildList) {
    w.GenerateAll();
    EXPECT_EQ(lines(w), QStringList{"= Summary"});
    // With no builds there is just the opening report, and the maximum is 0, which whoever draws a
    // progress bar has to cope with.
    EXPECT_EQ(progress, QStringList{"0/0"});

    const QString out = root + "out/code/index.html";
    // "Mine" is the name in the template's info file, not its folder name, and the build finds the
    // template by it.
    build("Header", "code", out, "Mine");
    w.GenerateAll();
    const QStringList l = lines(w);
    ASSERT_GE(l.size(), 4) << show(l);
    EXPECT_EQ(l.first(), "#Header = Generating: Header");
    EXPECT_TRUE(l.contains("[success]Generation successful: <" + out + u'|' + out + u'>'))
        << show(l);
    // the code generator's own warning (no default topic set) is counted
    EXPECT_TRUE(
        l.contains("[warning]Using the first generated topic as the default one as none "
                   "were specified in project options."))
        << show(l);
    // The last two lines are the summary row and its links, so the row is taken from the end and
    // does not depend on how many lines the generator logs before it.
    EXPECT_EQ(l[l.size() - 2], "{[code]Header: | [warning]<1 |anchor://0>}") << show(l);
    // The output ends in ".html", yet the link is the bare path: the build's kind decides about
    // "warnhttp", not the file extension.
    EXPECT_TRUE(l.last().endsWith("[success]<Open file|" + out + ">")) << show(l);
    EXPECT_EQ(QString::fromUtf8(test::readFile(out)), "index");
}

TEST_F(Driver, AKindWithoutGeneratorEndsTheBatchWithoutSummary) {
    build("First", "probe", root + "out/1.txt");
    build("Odd", "nonsense", root + "out/2.txt");
    build("Last", "probe", root + "out/3.txt");
    // Caught by hand because the message is checked as well as the type. FAIL() leaves the test
    // when nothing is raised.
    try {
        w.GenerateAll();
        FAIL() << "no error raised";
    } catch (const EFxnGenerator& e) {
        EXPECT_STREQ(e.what(), "Invalid generator class");
    }
    EXPECT_EQ(probes()[ids["First"]].runs, 1);
    EXPECT_EQ(probes()[ids["Last"]].runs, 0);
    EXPECT_FALSE(lines(w).contains("= Summary")) << show(lines(w));
    EXPECT_EQ(states, QStringList({"running", "stopped"}));

    // an error raised inside a generator ends the batch the same way
    states.clear();
    // With the unknown kind removed, the error of the second run can only come from the generator
    // of "First".
    connection->Builds().DeleteBuild(ids["Odd"]);
    probes()[ids["First"]].raise = true;
    EXPECT_THROW(w.GenerateAll(), EFxnGenerator);
    EXPECT_EQ(probes()[ids["Last"]].runs, 0);
    EXPECT_EQ(states, QStringList({"running", "stopped"}));
}

TEST_F(Driver, AQuickGenerationWithoutABuildOfTheKindLeavesNoBuildBehind) {
    struct Case {
        bool result, raise;
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << c.result << c.raise);
        // A build of another kind must be in the list, to show that it is neither used for the
        // quick generation nor removed with the temporary build.
        build("Site", "probe-html", root + "out/site/index.html");
        probes().clear();
        // the temporary build exists while the generator runs, and it is the current build
        QString during;
        ProbeCase pending;
        pending.lines = {"w Picture missing"};
        pending.result = c.result;
        pending.raise = c.raise;
        TFxnBuilds& b = connection->Builds();
        bool raised = false, result = false;
        // the case is found under the temporary build's id, known only once it is made
        // as the window does: prepared, then run once shown
        ASSERT_TRUE(w.PrepareQuickBuild(probeClass("probe"), {}));
        try {
            const QString temp = b.GetBuildFirstOfKind("probe");
            during = b.GetBuildName(temp) + (b.GetBuildEnabled(temp) ? " enabled" : " disabled");
            probes()[temp] = pending;
            // In the raising case control leaves here, so the checks below are skipped and
            // `result` keeps its false, which is also what that case expects.
            w.RunPrepared();
            w.RunPrepared();  // a second call runs nothing
            EXPECT_EQ(probes()[temp].runs, 1);
            // The temporary build has no output set, and the generator gets the empty name as it
            // is.
            EXPECT_TRUE(probes()[temp].fileName.isEmpty());
            result = w.LastGenerationResult();
        } catch (const EFxnGenerator&) {
            raised = true;
        }
        // Called after the catch so that it runs for all three outcomes; the check of the build
        // list below depends on it.
        w.EndQuickBuild();
        EXPECT_EQ(raised, c.raise);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(during, "Build probe documentation enabled");
        // only the build of the other kind is left
        const TFxnBuildInfoArray left = b.GetBuildList();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].Name, "Site");
        const QStringList l = lines(w);
        ASSERT_GE(l.size(), 3) << show(l);
        EXPECT_EQ(l[0], "#probe = Generating: probe");
        EXPECT_EQ(l[1],
                  "[warning]No build of this kind in the build list. Using a temporary "
                  "default build.");
        EXPECT_EQ(l[2], "[warning]Picture missing");
        if (!c.raise) {
            // no counters in a quick generation's summary
            EXPECT_TRUE(l.contains("{[other]probe: | }")) << show(l);
            // The row of file links is the last thing written after a success. A failed generation
            // ends with other text, and a raised one has no summary at all.
            EXPECT_EQ(l.last().startsWith("[copy]"), c.result) << show(l);
        }
        b.DeleteBuild(ids["Site"]);
    }
}

TEST_F(Driver, AQuickGenerationUsesTheFirstBuildOfTheKindAsStored) {
    ProbeCase& first = build("Draft", "probe", "drafts/guide.txt", "Nowhere");
    build("Final", "probe", root + "out/final.txt");
    first.lines = {"i Writing"};
    EXPECT_TRUE(w.QuickGenerate(probeClass("probe"), {}));
    EXPECT_EQ(first.runs, 1);
    // The relative "drafts/guide.txt" is resolved against the folder of guide.fxn, which is
    // "project" below the root, and not against the working folder.
    EXPECT_EQ(probes()[ids["Final"]].runs, 0);
    // the stored output, made absolute against the project's folder
    EXPECT_EQ(first.fileName, root + "project/drafts/guide.txt");
    const QStringList l = lines(w);
    ASSERT_GE(l.size(), 4) << show(l);
    EXPECT_EQ(l[1], "[info]Using first build of kind \"probe\" named \"Draft\".");
    EXPECT_EQ(l[2],
              "[warning]Template \"Nowhere\" couldn't be found on this system. Using "
              "default template instead.");
    EXPECT_EQ(l[3], "[info]Writing");
    EXPECT_EQ(connection->Builds().GetBuildList().size(), 2u);

    // a template folder given wins over the build's template
    const QString folder = root + "templates/code/mine/";
    // The build still names the missing template "Nowhere"; the folder passed here takes its
    // place.
    EXPECT_TRUE(w.QuickGenerate(probeClass("probe"), folder));
    EXPECT_EQ(first.templatePath, folder);
}

TEST_F(Driver, TheLogWriterReplacesVolatileLinesAndLinksTheChmCompilerMessage) {
    // the CHM generator's own line
    const QString chm = QString::fromLatin1(kFxnChmCompilerMissing);
    const QString download =
        QStringLiteral("<How to install the CHM compiler (fp-utils)|HTMLHELPWS>");
    struct Case {
        std::vector<std::pair<TFxnGeneratorLogType, QString>> in;
        QStringList out;
    };
    // A volatile line gives way only to a volatile line directly after it: "a", text "b", "c"
    // keeps all three. A message of several lines is replaced as a whole, and its icon stands on
    // the first line alone. The compiler message gets the download link when the text starts with
    // it, in upper or lower case and with anything behind it, but not when "Error: " stands in
    // front.
    const Case cases[] = {
        {{{ltVolatile, "Progress: 10%"}, {ltVolatile, "Progress: 20%"}}, {"Progress: 20%"}},
        {{{ltVolatile, "Progress: 10%"}, {ltInfo, "Done"}}, {"Progress: 10%", "[info]Done"}},
        {{{ltVolatile, "a"}, {ltText, "b"}, {ltVolatile, "c"}}, {"a", "b", "c"}},
        {{{ltInfo, "one"}, {ltVolatile, "a"}, {ltVolatile, "b"}, {ltDebug, "two"}},
         {"[info]one", "b", "[debug]two"}},
        {{{ltVolatile, "1 of 2\r\nCompiling"}, {ltVolatile, "2 of 2\nCompiling"}},
         {"2 of 2", "Compiling"}},
        {{{ltWarning, "Compiler output:\nline 1\nline 2"}},
         {"[warning]Compiler output:", "line 1", "line 2"}},
        {{{ltError, chm}}, {"[error]" + chm, download}},
        {{{ltError, chm + " (chmcmd)"}}, {"[error]" + chm + " (chmcmd)", download}},
        {{{ltWarning, chm.toUpper()}}, {"[warning]" + chm.toUpper(), download}},
        {{{ltError, "Error: " + chm}}, {"[error]Error: " + chm}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty log; otherwise a volatile line at the end of one case
        // could be replaced by the first line of the next.
        w.ClearLog();
        for (const auto& [type, text] : c.in) w.AddLogLine(text, type);
        EXPECT_EQ(lines(w), c.out) << show(lines(w));
    }
}

TEST_F(Driver, LinkTagsBecomeActions) {
    const QString file = root + "out/guide.pdf";
    // A plain path becomes OpenFile only if the file exists, so it is created first. This also
    // creates the folder "out", which the table uses to show that a folder does not count as a
    // file.
    test::writeFile(file, "%PDF");
    using K = TFxnLogActionKind;
    struct Case {
        QString tag;
        K kind;
        QString argument;
        int checkpoint;
    };
    const Case cases[] = {
        {"HTMLHELPWS", K::DownloadChmCompiler, {}, 0},
        {"anchor://3", K::ScrollToCheckpoint, {}, 3},
        {"ANCHOR://x", K::ScrollToCheckpoint, {}, 0},
        {"copy://" + file, K::CopyPath, file, 0},
        {"Folder://docs/a b", K::OpenFolder, "docs/a b", 0},
        {"qthelp://" + root + "h.qhc", K::ShowQtHelp, root + "h.qhc", 0},
        {"serve://" + file, K::Serve, file, 0},
        {"warnhttp://" + file, K::OpenHtml, file, 0},
        {file, K::OpenFile, file, 0},
        {root + "out", K::MissingFile, "File \"" + root + "out\" doesn't exist", 0},
        {"htmlhelpws", K::MissingFile, "File \"htmlhelpws\" doesn't exist", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag.toStdString());
        const TFxnLogAction a = FxnParseLogLink(c.tag);
        EXPECT_EQ(a.Kind, c.kind);
        EXPECT_EQ(a.Argument, c.argument);
        EXPECT_EQ(a.Checkpoint, c.checkpoint);
    }
}

TEST_F(Driver, AStopStartsNoFurtherBuildAndARunAskedDuringARunDoesNothing) {
    build("First", "probe", root + "out/1.txt").lines = {"i One"};
    build("Second", "probe", root + "out/2.txt").lines = {"i Two"};
    build("Third", "probe", root + "out/3.txt");
    // the first build's log line asks for another batch, a quick generation, an activation and
    // a stop, as clicks heard by the refresh would
    int refreshes = 0;
    // Starts as true, so the check after the run fails unless both quick calls were made and
    // refused.
    bool quick = true;
    w.OnRefresh = [&] {
        // The order of the two tests matters: refreshes outside a run are not counted, and of
        // those within a run only the first gets past this line. The calls below may cause
        // refreshes themselves, and the counter keeps them from starting over.
        if (!w.IsRunning() || refreshes++) return;
        w.GenerateAll();
        quick = w.QuickGenerate(probeClass("probe"), {});
        quick = quick || w.PrepareQuickBuild(probeClass("probe"), {});
        w.RunPrepared();
        w.RequestStop();
    };
    w.GenerateAll();
    EXPECT_FALSE(quick);
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(probes()[ids["First"]].runs, 1);
    EXPECT_EQ(probes()[ids["Second"]].runs, 0);
    EXPECT_EQ(probes()[ids["Third"]].runs, 0);
    // A stop asked for by the user ends in "completed", since the run finishes in order and writes
    // its summary. The single "running" shows that the nested calls started no run.
    EXPECT_EQ(states, QStringList({"running", "completed"}));
    const QStringList l = lines(w);
    const QStringList expected{
        "#First = Generating: First",
        "[info]One",
        "[success]Generation successful: <" + root + "out/1.txt|" + root + "out/1.txt>",
        "[warning]Generation stopped by the user.",
        "= Summary",
        "{[other]First: | }",
    };
    ASSERT_GE(l.size(), expected.size()) << show(l);
    EXPECT_EQ(l.mid(0, expected.size()), expected) << show(l);
    // The one line more is the row of file links for "First", which was already under way when the
    // stop came and was allowed to finish.
    EXPECT_EQ(l.size(), expected.size() + 1) << show(l);

    // the next run starts afresh
    w.OnRefresh = nullptr;
    w.GenerateAll();
    EXPECT_EQ(probes()[ids["Third"]].runs, 1);
    EXPECT_FALSE(lines(w).contains("[warning]Generation stopped by the user."));
}

TEST_F(Driver, AStopCancelsTheScriptOfAScriptBuildAndItsOverridesAreRestored) {
    // a code template whose script would run for a long time
    test::writeFile(root + "templates/code/slow/template.info",
                    "[config]\nname=Slow\nextension=txt\n");
    // The loop is far too long to wait for, so the test ends in reasonable time only if the stop
    // reaches the running script and not just the gap between two builds.
    test::writeFile(root + "templates/code/slow/index.pas.txt",
                    "<% var i: Integer; for i := 1 to 2000000000 do begin end; Print('done'); %>");
    TFxnTemplates::Global()->UpdateTemplateList();
    const QString variable = connection->LibraryItems().CreateItem();
    ASSERT_FALSE(variable.isEmpty());
    connection->LibraryItems().SetItemKind(variable, 5);
    connection->LibraryItems().SetItemContentFromText(variable, "Standard");
    build("Slow", "code", root + "out/slow/index.txt", "Slow");
    build("After", "probe", root + "out/after.txt");
    // The override is stored with the build under a key made of "VarOverride_" and the item's id.
    // During the build the variable reads "Pro" instead of "Standard".
    connection->BuildsMeta().SetItemMetaStringValue(ids["Slow"], "VarOverride_" + variable, "Pro");
    // the stop comes with the first line the build logs
    w.OnRefresh = [&] {
        // The check of StopRequested() keeps this to one request, although the refresh is called
        // again for the lines logged after it.
        if (w.IsRunning() && !w.StopRequested()) w.RequestStop();
    };
    w.GenerateAll();
    const QStringList l = lines(w);
    EXPECT_TRUE(l.filter("Script cancelled").size() >= 1) << show(l);
    EXPECT_TRUE(l.contains("[warning]Generation stopped by the user.")) << show(l);
    // the build failed and its summary says so
    EXPECT_EQ(l.filter("[error]An error occurred while generating the documentation.").size(), 1)
        << show(l);
    EXPECT_EQ(probes()[ids["After"]].runs, 0);
    // A missing file and a file without the final text both pass; what counts is that the script
    // did not reach its Print.
    EXPECT_FALSE(QFileInfo::exists(root + "out/slow/index.txt") &&
                 test::readFile(root + "out/slow/index.txt").contains("done"));
    // the build's override went back to the library's value
    EXPECT_EQ(connection->LibraryItems().GetItemContentAsText(variable), "Standard");
}

}  // namespace
