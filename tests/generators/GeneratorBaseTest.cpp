// The compile run on a test generator over a project fixture: paths, template errors, the file
// pool (byte order marks, shared names, the open-file cap, the output folder), and the build's
// changes to the project undone on every way out, and the order in which pages reach the disk.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "OpenFileLimit.h"
#include "data/client/Fxn.Data.Topics.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "generators/u_Fxn_GeneratorBase.h"
#include "generators/u_Fxn_JsSearchEngine.h"

using namespace fxn;

// While a test points this at a list, every fsync and rename of the process is noted there in
// order ("sync <path>", "rename <new name>"), then done. The build's workers sync too: the list
// is taken under a lock.
static std::vector<QString>* gFileEvents = nullptr;
// Covers both the test of the pointer and the append, because fsync and rename can be called from
// several worker threads at the same moment.
static std::mutex gFileEventsLock;

// With no list set the event is dropped, so tests that don't watch the disk run through the same
// wrappers without collecting anything.
static void noteFileEvent(const QString& anEvent) {
    std::lock_guard<std::mutex> lock(gFileEventsLock);
    if (gFileEvents) gFileEvents->push_back(anEvent);
}

// Linux shows each open descriptor as a link under /proc/self/fd, and its target is the absolute
// path of the file with links resolved. The path is read when the sync happens, so a file synced
// before its rename is noted under its temporary name.
static QString pathOfDescriptor(int fd) {
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
}

// Defined in the test program, this takes the place of the C library's fsync for dynamically
// linked callers. RTLD_NEXT finds the next definition after this one; calling fsync by name here
// would recurse without end. The event is noted before the real call, so it is listed even when
// the sync fails.
extern "C" int fsync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    noteFileEvent(QStringLiteral("sync ") + pathOfDescriptor(fd));
    return real(fd);
}

// Works like fsync above, but notes the new name just as the caller passed it, with no links
// resolved. That is why the tests look for renames under a cleaned path and for syncs under a
// canonical one.
extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto real =
        reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
    noteFileEvent(QStringLiteral("rename ") + QFile::decodeName(to));
    return real(from, to);
}

namespace {

// A project held in plain fields. Whatever the build changes through the interface lands here, so
// a test can read the fields during the run and compare them with their old values afterwards.
struct FixtureProject : IFxnGeneratorProject {
    QString name, title = QStringLiteral("Guide"), defaultTopic, currentTopic = "T1";
    // V1 is also listed by GetVariableIds and so counts as a variable; P1 is a library item that
    // is none.
    QMap<QString, QString> items{{"V1", "old text"}, {"P1", "picture"}};
    QMap<QString, QString> meta;  // "build/key" -> value
    QString settings = QStringLiteral("project settings");
    // An entry that isn't in the map gives the caller's default, so a test stores just the
    // settings it is about. Build "B1" with key "VarOverride_V1" reads the entry
    // "B1/VarOverride_V1".
    QString GetItemMetaStringValue(const QString& b, const QString& k, const QString& d) override {
        return meta.value(b + u'/' + k, d);
    }
    // Number and yes/no settings can't be set through this fixture: both getters hand back the
    // caller's default.
    int GetItemMetaIntValue(const QString&, const QString&, int d) override { return d; }
    bool GetItemMetaBoolValue(const QString&, const QString&, bool d) override { return d; }
    void SetCurrentTopic(const QString& id) override { currentTopic = id; }
    QString GetProjectName() override { return name; }
    QString GetProjectTitle() override { return title; }
    int codePage = 1252;
    int GetProjectCodePage() override { return codePage; }
    QString GetProjectDefaultTopic() override { return defaultTopic; }
    void SetProjectDefaultTopic(const QString& id) override { defaultTopic = id; }
    QString GetRootTopicId() override { return "ROOT"; }
    QString GetFirstGeneratedTopic() override { return "T1"; }
    QString GetCurrentTopic() override { return currentTopic; }
    QStringList GetLibraryItemIds() override { return items.keys(); }
    QStringList GetVariableIds() override { return {"V1"}; }
    QString GetItemContentAsText(const QString& id) override { return items.value(id); }
    // An unknown id is inserted and a known one overwritten, so writing an old text back also
    // restores an item that was deleted meanwhile.
    void SetItemContentFromText(const QString& id, const QString& t) override { items[id] = t; }
    void DeleteLibraryItem(const QString& id) override { items.remove(id); }
    // The snapshot is the settings string itself. Applying the overrides of build "B1" turns it
    // into "overridden B1", so a test can tell that the overrides were in force and, from the old
    // string, that they were undone.
    QVariant GetProjectSettingsSnapshot() override { return settings; }
    void RestoreProjectSettingsSnapshot(const QVariant& v) override { settings = v.toString(); }
    void ApplyProjectSettingsOverrides(const QString& b) override { settings = "overridden " + b; }
};

// Where a TestGenerator throws: nowhere, at the end of its before stage, or at the end of its
// compile stage.
enum Raise { raiseNone, raiseBefore, raiseCompile };

// Runs the real base class with a body supplied by the test in place of a generator's own page
// writing. The body gets the generator, so it can write files and change the build's settings
// while the build is running.
struct TestGenerator : TFxnGeneratorBase {
    Raise raise = raiseNone;
    std::function<void(TestGenerator&)> body;
    // Names of the stages entered, in order. The list stays empty when Compile gives up before the
    // first of them.
    QStringList stages;
    QString Kind() const override { return QStringLiteral("code"); }
    bool DoBeforeCompile() override {
        stages << "before";
        // The base stage comes before the throw, so what it has changed in the project is already
        // in place and has to be undone on this way out.
        const bool ok = TFxnGeneratorBase::DoBeforeCompile();
        if (raise == raiseBefore) throw EFxnGenerator(QStringLiteral("stage failed"));
        return ok;
    }
    bool DoCompile() override {
        stages << "compile";
        // The body also comes before the throw: files it has opened and changes it has made to the
        // project exist when the exception leaves the stage.
        if (body) body(*this);
        if (raise == raiseCompile) throw EFxnGenerator(QStringLiteral("stage failed"));
        return true;
    }
    bool DoAfterCompile() override {
        stages << "after";
        return TFxnGeneratorBase::DoAfterCompile();
    }
};

// The order of the members matters: root is built from dir, and templ and out from root.
// Generators made here keep a pointer to project and callbacks that capture this object, so an Env
// has to outlive them; the tests declare it first.
struct Env {
    QTemporaryDir dir;
    FixtureProject project;
    QString root = dir.path() + u'/';
    QString templ = root + "templates/mine/";
    QString out = root + "build/out/";  // "../../x" from here stays in the fixture
    QStringList lines;
    Env() {
        // The template holds one asset. The part of its path below assets is kept in the output,
        // so it arrives there as css/site.css.
        QDir().mkpath(templ + "assets/css");
        QFile css(templ + "assets/css/site.css");
        css.open(QIODevice::WriteOnly);
        css.write("body{}");
        project.name = root + "projects/guide.fxp";
        // Just the folder is created. The project file itself is not written, as its name is all
        // the fixture hands out.
        QDir().mkpath(root + "projects");
    }
    std::unique_ptr<TestGenerator> make() {
        auto g = std::make_unique<TestGenerator>();
        g->SetProject(&project);
        TFxnGeneratorEnvironment& e = g->Environment();
        // An empty output name is resolved below this folder: the first row of
        // PathsAndTemplateErrors expects user-output/guide/code/Guide.txt.
        e.OutputUserPath = root + "user-output/";
        e.SessionTempPath = root + "session/";
        e.GetDefaultTemplateFor = [this](const QString&) {
            TFxnTemplateInfo t;
            t.folder = templ;
            return t;
        };
        // Answers for any path, whether the folder exists or not, so a missing template folder has
        // to be noticed by the build itself. A path containing "orphan" names a parent, which the
        // next callback can't supply because it returns an empty info for every name.
        e.GetTemplateInfoFromPath = [this](const QString& path) {
            TFxnTemplateInfo t;
            t.folder = path;
            t.kind = "code";
            t.extension = "txt";
            if (path.contains("orphan")) t.inherits = "missing";
            return t;
        };
        e.GetTemplateFromName = [](const QString&, const QString&) { return TFxnTemplateInfo{}; };
        // Each line starts with the number of its log type and a space, so a test can look for
        // type and text together.
        g->OnLog = [this](TFxnGeneratorBase*, const QString& text, TFxnGeneratorLogType type) {
            lines << QString::number(type) + u' ' + text;
        };
        return g;
    }
    bool logged(const QString& part) const {
        for (const QString& l : lines)
            if (l.contains(part)) return true;
        return false;
    }
};

// A file that can't be opened reads as "<missing>", which keeps it apart from an empty one in a
// failed comparison.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(GeneratorCompile, PathsAndTemplateErrors) {
    struct Case {
        const char* name;
        QString output, templ;  // "@" stands for the fixture's folders
        bool result;
        const char* logLine;
        const char* fileName;  // relative to the fixture root
        int answer = -1;       // the window's answer to an output that climbs out (-1: no window)
    };
    const Case cases[] = {
        {"empty output and template take the default", "", "", true, nullptr,
         "user-output/guide/code/Guide.txt"},
        {"a relative output goes beside the project", "rel/out.txt", "@", true,
         "Exporting to a relative path. Changed to", "projects/rel/out.txt"},
        {"a missing template folder", "@out/a.txt", "@nowhere", false,
         "The template folder can't be found on this system.", "out/a.txt"},
        {"a missing parent template", "@out/a.txt", "@orphan", false,
         "The parent code template \"missing\" is missing on this system", "out/a.txt"},
        {"a name without a file part", "@out/", "@", false,
         "Specified output file name is invalid.", "out"},
        {"a relative output climbing out is refused without a window", "../out/a.txt", "@", false,
         "The output \"../out/a.txt\" climbs out of the project's folder to", "out/a.txt"},
        {"and when the window's answer is no", "rel/../../out/a.txt", "@", false,
         "climbs out of the project's folder", "out/a.txt", 0},
        {"and built there when it is yes", "../out/a.txt", "@", true, nullptr, "out/a.txt", 1},
        {"a climb that comes back in stays beside the project", "../projects/in/a.txt", "@", true,
         nullptr, "projects/in/a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env env;
        // Made for every row, so that "@orphan" fails because of its parent and not because the
        // folder is absent. No folder is made for "@nowhere".
        QDir().mkpath(env.root + "orphan");
        // A lone "@" is the template folder, "@x" is x below the fixture root, and other text
        // passes unchanged. So "@out/a.txt" becomes an absolute path, while "rel/out.txt" stays
        // relative and "" stays empty.
        auto fill = [&](QString s) {
            if (s == "@") return env.templ;
            return s.startsWith(u'@') ? env.root + s.mid(1) : s;
        };
        auto g = env.make();
        QStringList asked;
        // The callback is installed just for rows with an answer. Without it a climbing output has
        // to be refused without asking.
        if (c.answer >= 0)
            g->Environment().ConfirmOutputOutside = [&](const QString& given, const QString& to) {
                // The full path is cleaned before it is noted, since it may still contain the
                // steps up. For "rel/../../out/a.txt", taken from the projects folder, "rel/.."
                // cancels out and the second ".." leads to the fixture root, which gives out/a.txt
                // there.
                asked << given + u'>' + QDir::cleanPath(to);
                return c.answer == 1;
            };
        EXPECT_EQ(g->Compile(fill(c.output), fill(c.templ)), c.result);
        // Comparing with a list of one entry also proves that the question was asked exactly once.
        if (c.answer >= 0) EXPECT_EQ(asked, QStringList{c.output + u'>' + env.root + "out/a.txt"});
        // The file name is checked for failed rows too, so it has to be set before the build is
        // refused. Cleaning drops the last slash, which is why "@out/" is expected as "out".
        EXPECT_EQ(QDir::cleanPath(g->FileName()), QDir::cleanPath(env.root + c.fileName));
        if (c.logLine)
            EXPECT_TRUE(env.logged(QString::fromUtf8(c.logLine)))
                << env.lines.join('\n').toStdString();
        // A refused build must not have entered any stage; an accepted one must have.
        EXPECT_EQ(g->stages.isEmpty(), !c.result);
        EXPECT_EQ(env.project.defaultTopic, QStringLiteral("T1"));  // set whatever the result
        EXPECT_EQ(TFxnGeneratorBase::CurrentGenerator(), nullptr);
    }
}

// HTMLEncode maps Central European letters first only inside a build that forces its output
// encoding, for a project of that character set (code page 1250).
TEST(GeneratorCompile, TheCentralEuropeanPreMappingFollowsTheRunningBuild) {
    // The first row meets both conditions and the other two lack one each, so neither the code
    // page nor the forced encoding can be enough alone.
    struct Case {
        int codePage;
        bool force;
        bool mapped;
    } cases[] = {{1250, true, true}, {1250, false, false}, {1252, true, false}};
    for (const Case& c : cases) {
        Env env;
        env.project.codePage = c.codePage;
        auto g = env.make();
        bool inside = false;
        g->body = [&](TestGenerator& gen) {
            gen.GeneratorInfo().ForceOutputEncoding = c.force;
            // The hook is a function object that may be empty, and calling an empty one would
            // throw, so it is tested before the call here and after the build.
            inside = FxnHtmlEncodeForceCentralEuropean && FxnHtmlEncodeForceCentralEuropean();
        };
        ASSERT_TRUE(g->Compile(env.out + "index.txt", env.templ));
        EXPECT_EQ(inside, c.mapped) << c.codePage << c.force;
        // Outside a build never.
        EXPECT_FALSE(FxnHtmlEncodeForceCentralEuropean && FxnHtmlEncodeForceCentralEuropean());
    }
}

TEST(GeneratorCompile, AssetsAreCopiedFirst) {
    Env env;
    auto g = env.make();
    g->body = [&](TestGenerator& gen) { gen.WriteToFile(env.out + "index.txt", "x"); };
    ASSERT_TRUE(g->Compile(env.out + "index.txt", env.templ));
    EXPECT_EQ(readAll(env.out + "css/site.css"), QByteArray("body{}"));
    EXPECT_EQ(g->GeneratorInfo().GetAssetsList(), QStringList{"css/site.css"});
    // The order of this list shows the order of the work: the asset comes before the page. These
    // paths are absolute, while the list of assets is relative to the output folder.
    EXPECT_EQ(g->GeneratorInfo().GetGeneratedFiles(),
              (QStringList{env.out + "css/site.css", env.out + "index.txt"}));
}

TEST(GeneratorCompile, FilePoolMarksAndSharesFiles) {
    Env env;
    QDir().mkpath(env.out);
    // The old text has 13 bytes and the new page 10 (a mark of three bytes and "one two"), so a
    // file that was overwritten without being cut would still show its old tail.
    QFile stale(env.out + "page.html");
    stale.open(QIODevice::WriteOnly);
    stale.write("stale content");
    stale.close();
    auto g = env.make();
    g->body = [&](TestGenerator& gen) {
        gen.GeneratorInfo().BOMOutput = true;
        gen.WriteToFile(env.out + "page.html", "one ");
        // Names that differ only in case share one stream, and the file on disk keeps the first
        // spelling. The second piece must not bring a second byte order mark.
        gen.WriteToFile(env.out + "PAGE.html", "two");  // same stream
        gen.GeneratorInfo().BOMOutput = false;
        gen.WriteToFile(env.out + "plain.txt", "p");
        // Switched on between two pieces of one file, so the encoding has to be looked up for each
        // piece. U+00E9 is the single byte E9 in code page 1252, where UTF-8 would give C3 A9.
        gen.GeneratorInfo().ForceOutputEncoding = true;
        gen.WriteToFile(env.out + "plain.txt", QStringLiteral("\u00e9"));  // code page 1252
    };
    ASSERT_TRUE(g->Compile(env.out + "page.html", env.templ));
    // The escape ends at BF because "o" is no hexadecimal digit. An expected text starting with a
    // to f would have to be split from the mark.
    EXPECT_EQ(readAll(env.out + "page.html"), QByteArray("\xEF\xBB\xBFone two"));
    EXPECT_EQ(readAll(env.out + "plain.txt"), QByteArray("p\xE9"));
}

TEST(GeneratorCompile, PagesReachTheDiskBeforeTheirNamesAndEachFolderOnceAfter) {
    Env env;
    auto g = env.make();
    // Two pages share the output folder and the third lies in a folder below it, so one sync for
    // each folder can be told from one for each page.
    const QStringList pages = {"a.html", "b.html", "sub/c.html"};
    g->body = [&](TestGenerator& gen) {
        for (const QString& page : pages) gen.WriteToFile(env.out + page, page);
    };
    std::vector<QString> events;
    gFileEvents = &events;
    const bool ok = g->Compile(env.out + "a.html", env.templ);
    // Cleared before the first assertion: a failed ASSERT leaves the test at once, and the pointer
    // would then lead to a vector that no longer exists.
    gFileEvents = nullptr;
    ASSERT_TRUE(ok);
    // Position of the first matching event, or -1 when there is none. Since -1 is smaller than any
    // position, a page that was never synced would pass the order check below, so its presence is
    // checked separately.
    const auto at = [&](const QString& event) {
        const auto it = std::find(events.begin(), events.end(), event);
        return it == events.end() ? -1 : int(it - events.begin());
    };
    QString all;
    for (const QString& e : events) all += e + u'\n';
    int lastRename = -1;
    for (const QString& page : pages) {
        EXPECT_EQ(readAll(env.out + page), page.toUtf8());
        const QFileInfo target(env.out + page);
        // Descriptor paths have their links resolved, so the folder must be canonical to match,
        // for example when the temporary folder is itself reached through a link.
        const QString folder = QFileInfo(target.absolutePath()).canonicalFilePath();
        // A page is written under a hidden name beside its target: sub/c.html is synced as
        // sub/.c.html.fxn-part and then renamed. Syncing first means that the final name can't
        // appear after a crash with contents that never reached the disk.
        const int synced = at("sync " + folder + "/." + target.fileName() + ".fxn-part");
        const int renamed = at("rename " + QDir::cleanPath(env.out + page));
        ASSERT_GE(renamed, 0) << page.toStdString() << "\n" << all.toStdString();
        EXPECT_GE(synced, 0) << page.toStdString() << " was not synced\n" << all.toStdString();
        EXPECT_LT(synced, renamed) << page.toStdString() << "\n" << all.toStdString();
        lastRename = std::max(lastRename, renamed);
    }
    // A rename is durable once its folder is synced, so each folder's sync must follow the last
    // rename of the whole build. Events are compared whole, so the sync of a file inside the
    // folder doesn't count as one of the folder.
    for (const QString& folder : {env.out, env.out + "sub/"}) {
        const QString event = "sync " + QFileInfo(folder).canonicalFilePath();
        EXPECT_EQ(std::count(events.begin(), events.end(), event), 1) << event.toStdString() << "\n"
                                                                      << all.toStdString();
        EXPECT_GT(at(event), lastRename) << event.toStdString() << "\n" << all.toStdString();
    }
}

TEST(GeneratorCompile, ProjectIsRestoredOnEveryWayOut) {
    for (Raise raise : {raiseNone, raiseBefore, raiseCompile}) {
        SCOPED_TRACE(int(raise));
        Env env;
        // The build text for variable V1, stored under the build id set below; without that id the
        // override would not apply.
        env.project.meta["B1/VarOverride_V1"] = "build text";
        // Differs from the fixture's own T1 and from the T9 set in the body, so the check at the
        // end can't pass by resetting to either of them.
        env.project.currentTopic = "T7";
        bool paused = false;
        auto g = env.make();
        g->Environment().PauseLiveSpelling = [&](bool on) { paused = on; };
        g->GeneratorInfo().SetCurrentBuildId("B1");
        QString during, settingsDuring, buildSeen;
        g->raise = raise;
        // Reached when nothing is thrown and when the compile stage throws, but not when the
        // before stage throws. The values it records are therefore compared in the first branch
        // alone.
        g->body = [&](TestGenerator& gen) {
            during = env.project.items.value("V1");
            settingsDuring = env.project.settings;
            buildSeen = FxnRunningBuild().CurrentBuildId();
            // The seam speaks for the running generator: its family and its log.
            EXPECT_EQ(FxnRunningBuild().Family(), gfScript);
            FxnRunningBuild().Log(QStringLiteral("through the seam"), ltWarning);
            FxnRunningBuild().LogException(EFxnGenerator(QStringLiteral("seam")));
            // Two changes a script could make itself. Restoring must delete the new item as well
            // as put old values back.
            env.project.items["NEW"] = "made by a script";
            env.project.currentTopic = "T9";
            EXPECT_TRUE(paused);
            // Leaves a file in the pool, so the open-file count of zero below shows that it is
            // closed when an exception ends the run too.
            gen.WriteToFile(env.out + "a.txt", "a");
        };
        if (raise == raiseNone) {
            // The exception the seam logged is an error line: the run fails, all else done.
            EXPECT_FALSE(g->Compile(env.out + "a.txt", env.templ));
            EXPECT_EQ(during, QStringLiteral("build text"));
            EXPECT_EQ(settingsDuring, QStringLiteral("overridden B1"));
            EXPECT_EQ(buildSeen, QStringLiteral("B1"));
            EXPECT_TRUE(env.logged(QString::number(ltWarning) + " through the seam"));
            EXPECT_TRUE(env.logged("An exception occurred: [ EFxnGenerator: seam ]"));
        } else {
            // The exception is logged and still reaches the caller; the project must be restored
            // before it does.
            EXPECT_THROW(g->Compile(env.out + "a.txt", env.templ), EFxnGenerator);
            EXPECT_TRUE(env.logged("An exception occurred: [ EFxnGenerator: stage failed ]"));
        }
        // Comparing the whole map catches an item left behind, a lost one and a text that was not
        // put back.
        EXPECT_EQ(env.project.items,
                  (QMap<QString, QString>{{"V1", "old text"}, {"P1", "picture"}}));
        EXPECT_EQ(env.project.settings, QStringLiteral("project settings"));
        EXPECT_EQ(env.project.currentTopic, QStringLiteral("T7"));
        EXPECT_FALSE(paused);
        EXPECT_EQ(g->OpenFileCount(), 0);
        EXPECT_EQ(TFxnGeneratorBase::CurrentGenerator(), nullptr);
        // The seam's functions must be empty again after the run, or later callers would reach a
        // generator that has finished.
        EXPECT_FALSE(bool(FxnRunningBuild().Hook_HelpID));
        EXPECT_FALSE(bool(FxnRunningBuild().Family));
        EXPECT_FALSE(bool(FxnRunningBuild().Log));
    }
}

TEST(GeneratorCompile, OutputStaysInsideTheOutputFolder) {
    Env env;
    QDir().mkpath(env.out);
    QDir().mkpath(env.root + "elsewhere");
    // A link whose own name lies inside the output folder while its target lies outside. A check
    // on the text of the path alone would accept link/inner.txt.
    QFile::link(env.root + "elsewhere", env.out + "link");
    auto g = env.make();
    g->body = [&](TestGenerator& gen) {
        gen.WriteToFile(env.out + "../../x", "escape");
        gen.WriteToFile(env.root + "abs.txt", "escape");
        gen.WriteToFile(env.out + "link/inner.txt", "escape");
        // This path steps up and comes back, so it names fine.txt inside the folder and must be
        // written. It also shows that a refused file doesn't stop those after it, although the run
        // as a whole fails.
        gen.WriteToFile(env.out + "sub/../fine.txt", "kept");
    };
    EXPECT_FALSE(g->Compile(env.out + "fine.txt", env.templ));
    EXPECT_FALSE(QFile::exists(env.root + "x"));
    EXPECT_FALSE(QFile::exists(env.root + "abs.txt"));
    EXPECT_FALSE(QFile::exists(env.root + "elsewhere/inner.txt"));
    EXPECT_EQ(readAll(env.out + "fine.txt"), QByteArray("kept"));
    EXPECT_EQ(g->GeneratorInfo().GetLogErrorCount(), 3 + 3);  // refusals and the after-stage lines
}

TEST(GeneratorCompile, ManyFilesUnderALowOpenFileLimit) {
    // Lowers the soft limit of open files for the whole process. Being an optional, it can be
    // ended before the checks open files of their own.
    std::optional<SoftOpenFileLimit> limit(256);
    ASSERT_TRUE(limit->IsSet());
    Env env;
    auto g = env.make();
    int most = 0;
    g->body = [&](TestGenerator& gen) {
        gen.GeneratorInfo().BOMOutput = true;
        // The second pass returns to files closed long before, since far more were written in
        // between than may be open. Each has to be continued at its end, without a second byte
        // order mark.
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < 2000; ++i) {
                gen.WriteToFile(env.out + QStringLiteral("f/%1.txt").arg(i),
                                QStringLiteral("%1:%2;").arg(pass).arg(i));
                // Measured after each write, so the highest count during the build is compared
                // with the cap and not just the one at its end.
                most = std::max(most, gen.OpenFileCount());
            }
    };
    const bool ok = g->Compile(env.out + "f/0.txt", env.templ);
    limit.reset();
    ASSERT_TRUE(ok);
    EXPECT_LE(most, TFxnGeneratorBase::MaxOpenFiles);
    for (int i : {0, 63, 64, 1999})
        EXPECT_EQ(readAll(env.out + QStringLiteral("f/%1.txt").arg(i)),
                  QStringLiteral("\uFEFF0:%1;1:%1;").arg(i).toUtf8());
}

// Pieces written in a row to one file, and to a file closed while it was the one written last
// (pushed out of the open files by as many others), each land in their own file in order.
TEST(GeneratorCompile, PiecesInARowAndAfterTheirFileWasClosed) {
    const int others = TFxnGeneratorBase::MaxOpenFiles;
    struct Case {
        const char* name;
        std::vector<int> writes;  // the file of each piece: 0 is a.txt, k > 0 other k
    };
    // With a cap of 3 this would be 0, 0, 1, 2, 3, 0, 1: a.txt twice, enough other files to fill
    // the pool and push it out, then a.txt again and the first of the others again.
    std::vector<int> pushedOut{0, 0};
    for (int k = 1; k <= others; ++k) pushedOut.push_back(k);
    pushedOut.push_back(0);
    pushedOut.push_back(1);
    const Case cases[] = {
        {"in a row", {0, 0, 0, 1, 1, 0, 0}},
        {"closed while written last", pushedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env env;
        auto g = env.make();
        std::map<int, QString> expected;
        g->body = [&](TestGenerator& gen) {
            gen.GeneratorInfo().BOMOutput = false;
            for (std::size_t w = 0; w < c.writes.size(); ++w) {
                const int f = c.writes[w];
                // The text of a piece is its position in the list, so a lost, swapped or misplaced
                // one shows. The first case must give "0;1;2;5;6;" in a.txt and "3;4;" in o/1.txt.
                const QString piece = QStringLiteral("%1;").arg(w);
                gen.WriteToFile(env.out + (f == 0 ? QStringLiteral("a.txt")
                                                  : QStringLiteral("o/%1.txt").arg(f)),
                                piece);
                expected[f] += piece;
            }
        };
        ASSERT_TRUE(g->Compile(env.out + "a.txt", env.templ));
        for (const auto& [f, text] : expected)
            EXPECT_EQ(readAll(env.out + (f == 0 ? QStringLiteral("a.txt")
                                                : QStringLiteral("o/%1.txt").arg(f))),
                      text.toUtf8())
                << f;
    }
}

// A second build of the same output: a file that gets the bytes it holds stays as it is (the
// same inode, no temporary file, no rename, no sync), whatever way its bytes came (in a row, or
// in two parts with the file pushed out of the open files between them); any other is replaced.
// What a stopped build left beside an unchanged file goes.
TEST(GeneratorCompile, FilesWithTheirOldBytesStayAsTheyAre) {
    struct Page {
        const char* name;
        QByteArray first, second;  // the two builds' bytes, written in two parts (split at '|')
    };
    // In longer.html and shorter.html one build's bytes are the beginning of the other's, so a
    // comparison that stopped at the shorter length would wrongly keep the old file.
    const Page pages[] = {
        {"same.html", "one|two", "one|two"},
        {"sub/same.html", "in a sub|folder", "in a sub|folder"},
        {"changed.html", "old|text", "new|text"},
        {"longer.html", "prefix|", "prefix|and more"},
        {"shorter.html", "prefix|and more", "prefix|"},
        {"split.html", "parts|apart", "parts|apart"},  // pushed out between its parts
    };
    for (int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        Env env;
        bool rewriteAll = false;
        // Each call makes a new generator over the same folders. rewriteAll is captured by
        // reference, so changing it later affects the next build.
        const auto build = [&](bool isSecond) {
            auto g = env.make();
            g->Environment().Jobs = jobs;
            g->Environment().RewriteAll = rewriteAll;
            g->body = [&](TestGenerator& gen) {
                gen.GeneratorInfo().BOMOutput = false;
                for (const Page& p : pages) {
                    // Each text has one bar, so there are two parts. "prefix|" gives "prefix" and
                    // an empty second piece, which must add nothing.
                    const QList<QByteArray> parts = (isSecond ? p.second : p.first).split('|');
                    gen.WriteToFile(env.out + p.name, QString::fromUtf8(parts[0]));
                    if (QByteArray(p.name) == "split.html")
                        for (int k = 0; k < TFxnGeneratorBase::MaxOpenFiles; ++k)
                            gen.WriteToFile(env.out + QStringLiteral("o/%1.txt").arg(k), "x");
                    gen.WriteToFile(env.out + p.name, QString::fromUtf8(parts[1]));
                }
            };
            return g->Compile(env.out + "same.html", env.templ);
        };
        ASSERT_TRUE(build(false));
        // A new file renamed over the old one brings its own inode, so the number tells a replaced
        // file from one left alone even when the bytes are equal.
        std::map<QString, ino_t> inodes;
        for (const Page& p : pages) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(env.out + p.name).constData(), &st), 0);
            inodes[p.name] = st.st_ino;
        }
        // The second build doesn't replace same.html, so no rename would use up this leftover; it
        // has to be removed on its own account.
        QFile stale(env.out + ".same.html.fxn-part");
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();
        std::vector<QString> events;
        gFileEvents = &events;
        const bool ok = build(true);
        gFileEvents = nullptr;
        ASSERT_TRUE(ok);
        QString all;
        for (const QString& e : events) all += e + u'\n';
        for (const Page& p : pages) {
            SCOPED_TRACE(p.name);
            QByteArray expected = p.second;
            expected.replace("|", "");
            EXPECT_EQ(readAll(env.out + p.name), expected);
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(env.out + p.name).constData(), &st), 0);
            const bool kept = p.first == p.second;
            // While the new file is being written the old one still holds its inode, so a replaced
            // page can't show the same number by chance.
            EXPECT_EQ(st.st_ino == inodes[p.name], kept);
            const QString renamed = "rename " + QDir::cleanPath(env.out + p.name);
            EXPECT_EQ(std::count(events.begin(), events.end(), renamed), kept ? 0 : 1)
                << all.toStdString();
        }
        EXPECT_FALSE(QFile::exists(env.out + ".same.html.fxn-part"));
        // The names start with a dot, so they are listed only with the Hidden flag.
        EXPECT_EQ(QDir(env.out).entryList({"*.fxn-part"}, QDir::Files | QDir::Hidden),
                  QStringList());
        // Told to write everything again, the build replaces the files that stayed too.
        rewriteAll = true;
        ASSERT_TRUE(build(true));
        for (const Page& p : pages) {
            if (p.first != p.second) continue;  // (a freed inode may come back)
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(env.out + p.name).constData(), &st), 0);
            EXPECT_NE(st.st_ino, inodes[p.name]) << p.name;
        }
    }
}

// The same files with the same bytes whatever the number of jobs: many files written in pieces
// that cross each other (each pushed out of the open files and reopened), one large enough to
// go to its temporary file as it comes, first into an empty folder, then over the first build's
// output with a part of it changed.
TEST(GeneratorCompile, ManyJobsWriteWhatOneJobWrites) {
    // Maps each path below the folder to its bytes. Hidden files are included, so a temporary file
    // left behind would spoil both the count and the comparison.
    const auto tree = [](const QString& aFolder) {
        std::map<QString, QByteArray> files;
        QDirIterator it(aFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[path.mid(aFolder.size())] = readAll(path);
        }
        return files;
    };
    // Three times the cap, so a file is pushed out of the pool before its next piece comes round.
    const int count = 3 * TFxnGeneratorBase::MaxOpenFiles;
    // A quarter of the pending limit for each write, so about four writes of it reach the limit.
    const QString large(int(TFxnGeneratorBase::MaxPendingBytes / 4), u'L');
    std::map<QString, QByteArray> oneJob[2];
    // One job has to come first, as its trees are what the later runs are compared with.
    for (int jobs : {1, 3, 8}) {
        SCOPED_TRACE(jobs);
        Env env;
        for (int pass = 0; pass < 2; ++pass) {
            auto g = env.make();
            g->Environment().Jobs = jobs;
            g->body = [&](TestGenerator& gen) {
                for (int piece = 0; piece < 3; ++piece)
                    for (int i = 0; i < count; ++i) {
                        // In the second pass every seventh file differs: file 7 starts with
                        // "0:7*;" instead of "0:7;". The others get their old bytes again.
                        const bool changed = pass == 1 && i % 7 == 0;
                        gen.WriteToFile(
                            env.out + QStringLiteral("p%1/%2.html").arg(i % 5).arg(i),
                            QStringLiteral("%1:%2%3;").arg(piece).arg(i).arg(changed ? "*" : ""));
                        if (i % 50 == 0) gen.WriteToFile(env.out + "large.txt", large);
                    }
            };
            ASSERT_TRUE(g->Compile(env.out + "index.html", env.templ));
            const std::map<QString, QByteArray> files = tree(env.out);
            // The two extra files are large.txt and the copied css/site.css. The index.html given
            // to Compile is never written by the body.
            EXPECT_EQ(files.size(), std::size_t(count + 2));  // and the asset
            if (jobs == 1)
                oneJob[pass] = files;
            else
                EXPECT_TRUE(files == oneJob[pass]) << "pass " << pass;
        }
    }
}

// The search index of texts counted on worker threads during a build of several jobs is the one
// counted as they come: more texts than one batch, words shared between topics, a topic added
// twice in a row and again later, words under the minimum length, case and separators.
TEST(GeneratorCompile, SearchTextsCountedOnManyJobsGiveTheOneJobIndex) {
    const QStringList words = {"Alpha", "beta", "GAMMA", "delta", "\u00c9t\u00e9", "x", "\u0130z"};
    const auto fill = [&](TFxnJsSearchEngine& anIndex) {
        anIndex.ClearSearchData();
        // 700 texts share 500 topics, so T0 to T199 come back much later (text 500 is T0 again).
        // Each 97th text is followed at once by a second one for its topic.
        for (int i = 0; i < 700; ++i) {
            QString text;
            for (int w = 0; w < 5 + i % 13; ++w)
                text += words[(i * 7 + w * 3) % words.size()] + QStringLiteral("%1").arg(w % 3) +
                        (w % 4 ? u' ' : u',');
            const QString topic = QStringLiteral("T%1").arg(i % 500);
            anIndex.AddSearchData(text, topic, 1 + i % 3);
            if (i % 97 == 0) anIndex.AddSearchData(QStringLiteral("beta0 again"), topic, 2);
        }
    };
    TFxnJsSearchEngine alone;
    fill(alone);
    const QString expected = alone.GetJsData();
    // Makes sure that the reference holds real words, so that two empty indexes can't pass as
    // equal.
    EXPECT_TRUE(expected.contains(QStringLiteral("'again',[")));
    Env env;
    auto g = env.make();
    g->Environment().Jobs = 4;
    QString counted;
    g->body = [&](TestGenerator&) {
        // The index lives inside the body, so reading it there requires that counts still being
        // made by workers are gathered first.
        TFxnJsSearchEngine index;
        fill(index);
        counted = index.GetJsData();
    };
    ASSERT_TRUE(g->Compile(env.out + "index.html", env.templ));
    EXPECT_EQ(counted, expected);
}

// The kind is registered in lower case and found in upper case, so the lookup ignores case. An
// unknown kind gives an empty function, which has to be tested before it is called.
TEST(GeneratorKinds, TableAndExceptionLog) {
    TFxnGeneratorBase::RegisterGeneratorClass("code",
                                              [] { return std::make_unique<TestGenerator>(); });
    ASSERT_TRUE(bool(TFxnGeneratorBase::GetGeneratorClassFromBuildKind("CODE")));
    EXPECT_EQ(TFxnGeneratorBase::GetGeneratorClassFromBuildKind("CODE")()->Kind(), "code");
    EXPECT_FALSE(bool(TFxnGeneratorBase::GetGeneratorClassFromBuildKind("pdfx")));
    // no generator compiling: nothing is logged anywhere
    TFxnGeneratorBase::LogException(EFxnGenerator(QStringLiteral("x")));
    EXPECT_EQ(TFxnGeneratorBase::CurrentGenerator(), nullptr);
}
