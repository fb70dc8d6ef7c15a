// The site build of a small project as the build command runs it: the same files and bytes on
// one job and on several, and a second build after one change rewriting only the files whose
// bytes change, the rest left as they are, and giving what a build into an empty folder gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include <QDirIterator>

#include "Fxn7Command.h"

namespace {

const QString kSite = QStringLiteral("Build HTML documentation");
// The default site template's assets, copied rather than written.
// The site theme's assets, as the program's templates hold them.
QStringList SiteAssets() {
    return QDir(qEnvironmentVariable("FXN_BIN_DIR") +
                QStringLiteral("/Templates/html/default/assets"))
        .entryList(QDir::Files);
}
const QStringList kAssets = SiteAssets();

// A file's bytes and inode: a file left in place keeps its inode, one replaced gets another.
struct FileState {
    QByteArray bytes;
    ino_t inode = 0;
    bool operator==(const FileState&) const = default;
};
using Tree = std::map<QString, FileState>;

Tree ReadTree(const QString& aFolder) {
    Tree tree;
    QDirIterator it(aFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        tree[path.mid(aFolder.size())] = {f.readAll(), st.st_ino};
    }
    return tree;
}

// The names of the files that differ between two trees (in one only, or with other bytes).
QStringList Differences(const Tree& a, const Tree& b) {
    QStringList out;
    for (const auto& [name, state] : a)
        if (!b.count(name) || b.at(name).bytes != state.bytes) out << name;
    for (const auto& [name, state] : b)
        if (!a.count(name)) out << name;
    return out;
}

struct SiteBuild : Fxn7Command {
    QString project;

    // Twenty topics in chapters of five, help ids t01..t20, each with a paragraph of its own.
    void SetUp() override {
        Fxn7Command::SetUp();
        project = dir.filePath(QStringLiteral("guide.fxn"));
        for (int i = 1; i <= 20; ++i)
            WriteFile(QStringLiteral("t%1.md").arg(i, 2, 10, QLatin1Char('0')),
                      QStringLiteral("Words of topic %1, with *some* emphasis.\n\n- one\n- two\n")
                          .arg(i)
                          .toUtf8());
        const RunResult made = Script(QStringLiteral(R"(
FxnProjects.NewProject('%1');
var lines := TStringList.Create;
for var i := 1 to 20 do
  if (i - 1) mod 5 = 0 then lines.Add('Chapter ' + IntToStr(i)) else lines.Add(#9'Topic ' + IntToStr(i));
var ids := TStringList.Create;
FxnTopics.CreateMultipleTopics(lines, '', ids);
var ed := FxnEditor.CreateTemporaryEditor;
for var i := 1 to 20 do begin
  var id := 't' + Copy(IntToStr(100 + i), 2, 2);
  FxnTopics.SetTopicHelpId(ids[i - 1], id);
  FxnEditor.Clear(ed);
  FxnEditor.InsertFile(ed, '%2/' + id + '.md');
  FxnEditor.SetAsTopicContent(ed, ids[i - 1]);
end;
FxnEditor.DestroyTemporaryEditor(ed);
FxnProjects.SetProjectDefaultTopic(ids[0]);
FxnProjects.SaveProject;
FxnProjects.CloseProject;
)")
                                          .arg(project, dir.path()));
        ASSERT_EQ(made.exitCode, 0) << made.out.toStdString();
    }
    RunResult Script(const QString& aCode) {
        return Start(
            {QStringLiteral("-s"), QStringLiteral("script"), QStringLiteral("-execute=") + aCode});
    }
    // Changes the project with script code run on it and saved.
    void Change(const QString& aCode) {
        const RunResult r =
            Script(QStringLiteral("FxnProjects.OpenProject('%1', False);\n%2\n"
                                  "FxnProjects.SaveProject;\nFxnProjects.CloseProject;")
                       .arg(project, aCode));
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    }
    QString SiteBuildInto(const QString& aFolder, int aJobs, bool isFull = false) {
        QStringList args = {project,
                            QStringLiteral("-s"),
                            QStringLiteral("build"),
                            QStringLiteral("-only=") + kSite,
                            QStringLiteral("-jobs=%1").arg(aJobs),
                            QStringLiteral("-output=%1:%2index.html").arg(kSite, aFolder)};
        if (isFull) args << QStringLiteral("-full");
        const RunResult r = Start(args);
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
        return r.out;
    }
};

TEST_F(SiteBuild, ManyJobsWriteTheFilesOneJobWrites) {
    const QString one = dir.filePath(QStringLiteral("one/")),
                  many = dir.filePath(QStringLiteral("many/"));
    SiteBuildInto(one, 1);
    SiteBuildInto(many, 4);
    const Tree a = ReadTree(one), b = ReadTree(many);
    EXPECT_TRUE(a.count(QStringLiteral("t07.html")));
    EXPECT_GE(a.size(), std::size_t(20));
    EXPECT_EQ(Differences(a, b), QStringList());
}

// Each kind of change once: the rebuild over the old site gives the bytes of a build into an
// empty folder, and only the files whose bytes changed were replaced.
TEST_F(SiteBuild, ARebuildReplacesOnlyTheFilesThatChange) {
    struct Case {
        const char* name;
        QString change;
        QStringList mustChange;  // among the files replaced
        int mostChanged;         // at most this many replaced
        bool full = false;       // "-full": every file replaced
    };
    const QString topic = QStringLiteral("var t := FxnTopicsEx.FindTopicWithHelpId('t08');\n");
    const Case cases[] = {
        {"nothing", QString(), {}, 0},
        {"nothing, with -full", QString(), {"t01.html", "index.html", "toc-data.js"}, 1000, true},
        {"one topic's words",
         topic + QStringLiteral("var ed := FxnEditor.CreateTemporaryEditor;\n"
                                "FxnEditor.InsertFile(ed, '%1/t01.md');\n"
                                "FxnEditor.SetAsTopicContent(ed, t);\n"
                                "FxnEditor.DestroyTemporaryEditor(ed);")
                     .arg(dir.path()),
         {"t08.html"},
         4},
        {"one topic's caption",
         topic + QStringLiteral("FxnTopics.SetTopicCaption(t, 'Renamed');\n"
                                "FxnTopics.SetTopicHelpId(t, 't08');"),
         {"t08.html", "t07.html", "t09.html", "toc-data.js", "toc.html"},
         10},
        {"the project's title",
         QStringLiteral("FxnProjects.SetProjectTitle('Another title');"),
         {"t01.html", "t20.html", "index.html", "toc.html"},
         1000},
    };
    const QString site = dir.filePath(QStringLiteral("site/"));
    SiteBuildInto(site, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tree before = ReadTree(site);
        if (!c.change.isEmpty()) Change(c.change);
        SiteBuildInto(site, 4, c.full);
        const Tree after = ReadTree(site);
        const QString fresh = dir.filePath(QStringLiteral("fresh-%1/").arg(&c - cases));
        SiteBuildInto(fresh, 1);
        EXPECT_EQ(Differences(after, ReadTree(fresh)), QStringList());
        QStringList replaced;
        for (const auto& [name, state] : after) {
            const auto old = before.find(name);
            const bool kept = old != before.end() && old->second.inode == state.inode;
            const bool same = old != before.end() && old->second.bytes == state.bytes;
            if (!kept) replaced << name;
            // (an asset is removed before its copy is made: its inode may come back)
            if (c.full && kAssets.contains(name)) continue;
            EXPECT_EQ(kept, same && !c.full) << name.toStdString();
        }
        for (const QString& name : c.mustChange)
            EXPECT_TRUE(replaced.contains(name))
                << name.toStdString() << " in " << replaced.join(u' ').toStdString();
        EXPECT_LE(replaced.size(), c.mostChanged) << replaced.join(u' ').toStdString();
    }
}

}  // namespace
