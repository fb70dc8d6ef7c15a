// The project's style templates: the default set (user file, system file, standard templates),
// loading the set stored in the project, saving it back (also through a save and a new open of the
// project), the announcements, and the failures.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Styles.h"
#include "platform/container/Container.h"
#include "richtext/RVStyle.h"
#include "richtext/RVStyleINI.h"

using namespace fxn;

namespace {

IFxnCliServiceEvents& Events() {
    return container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
}
IFxnCliOptionsSettings& Settings() {
    return container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
}

QStringList namesOf(const TRVStyleTemplateCollection& c) {
    QStringList out;
    for (int i = 0; i < c.Count(); ++i) out << c[i].Name;
    return out;
}

// The name of the template a reference points to, "" for none.
QString nameOfId(const TRVStyleTemplateCollection& c, int id) {
    const TRVStyleTemplate* t = c.FindById(id);
    return t ? t->Name : QString();
}

// The same templates in the same order: ids, kinds, references (by name), property sets and the
// values of the properties in the sets.
void expectSameSet(const TRVStyleTemplateCollection& loaded,
                   const TRVStyleTemplateCollection& expected) {
    ASSERT_EQ(namesOf(loaded), namesOf(expected));
    for (int i = 0; i < expected.Count(); ++i) {
        SCOPED_TRACE(expected[i].Name.toStdString());
        const TRVStyleTemplate &a = loaded[i], &b = expected[i];
        EXPECT_EQ(a.Id, b.Id);
        EXPECT_EQ(a.Kind, b.Kind);
        EXPECT_EQ(a.QuickAccess, b.QuickAccess);
        EXPECT_EQ(nameOfId(loaded, a.ParentId), nameOfId(expected, b.ParentId));
        EXPECT_EQ(nameOfId(loaded, a.NextId), nameOfId(expected, b.NextId));
        EXPECT_EQ(a.ValidTextProperties, b.ValidTextProperties);
        EXPECT_EQ(a.ValidParaProperties, b.ValidParaProperties);
        EXPECT_TRUE(a.TextStyle.DiffProps(b.TextStyle, b.ValidTextProperties).Empty());
        EXPECT_TRUE(a.ParaStyle.DiffProps(b.ParaStyle, b.ValidParaProperties).Empty());
    }
}

// A small set: a paragraph template, a child of it that names the parent as its next template,
// and a text template. Names hold blanks, quotes, the list delimiter and non-ASCII letters.
void fillSample(TRVStyleTemplateCollection& c) {
    c.Clear();
    TRVStyleTemplate& body = c.Add();
    body.SetName(QStringLiteral("Body | \"main\""));
    body.Kind = rvstkPara;
    body.ValidParaProperties.Include(rvpiLeftIndent);
    body.ParaStyle.LeftIndent = 24;
    TRVStyleTemplate& note = c.Add();
    note.SetName(QStringLiteral("Note  Ünïcode"));
    note.ValidTextProperties.Include(rvfiFontName);
    note.ValidTextProperties.Include(rvfiSize);
    note.TextStyle.FontName = QStringLiteral("Courier New");
    note.TextStyle.SizeDouble = 21;
    note.QuickAccess = false;
    c.SetParent(note, body.Id);
    note.NextId = body.Id;
    TRVStyleTemplate& strong = c.Add();
    strong.SetName(QStringLiteral("Strong"));
    strong.Kind = rvstkText;
    strong.ValidTextProperties.Include(rvfiBold);
    strong.TextStyle.Style.Include(fsBold);
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A set file of the given template names (each a plain paragraph-and-text template).
QByteArray setFileOf(const QStringList& names) {
    TRVStyleTemplateCollection c;
    for (const QString& n : names) c.Add().SetName(n);
    return SaveToStreamRVST(c, rvstuPixels);
}

// Counts the raisings of an event while it lives.
class EventCounter {
public:
    explicit EventCounter(TFxnEvent<>& aEvent) : event_(aEvent) {
        handler_ = event_.Add([this] { ++count; });
    }
    ~EventCounter() { event_.Remove(handler_); }
    EventCounter(const EventCounter&) = delete;
    EventCounter& operator=(const EventCounter&) = delete;
    int count = 0;

private:
    TFxnEvent<>& event_;
    TFxnEventProc<> handler_;
};

// A data connection with a new project, the style class over the connection's project objects,
// a user styles folder of the test's own, and the system styles folder of the program (made for
// the test when missing and left as found).
class Styles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid() && userDir.isValid());
        Settings().SetStylesUserPath(userDir.path());
        systemDir = Settings().GetStylesSystemPath();
        madeSystemDir = !QDir(systemDir).exists();
        ASSERT_TRUE(QDir().mkpath(systemDir));
        // A system file found there is put back afterwards.
        QFile found(systemFile());
        if (found.open(QIODevice::ReadOnly)) foundSystemFile = found.readAll();
        found.close();
        QFile::remove(systemFile());
        connection = std::make_unique<TmodDataConnection>();
        styles = std::make_unique<TFxnStyles>(connection->Projects(), connection->ProjectsMeta());
        if (openProject) projectId = connection->Projects().NewProject(projectFile());
        changes = std::make_unique<EventCounter>(Events().OnStyleTemplatesChanged());
    }
    void TearDown() override {
        changes.reset();
        styles.reset();
        if (connection) connection->Projects().CloseProject();
        connection.reset();
        QFile::remove(systemFile());
        if (foundSystemFile) writeFile(systemFile(), *foundSystemFile);
        if (madeSystemDir) QDir().rmdir(systemDir);
    }

    QString projectFile() const { return dir.filePath(QStringLiteral("styles.fxn")); }
    QString userFile() const { return TFxnStyles::DefaultStyleSetFileName(userDir.path() + '/'); }
    QString systemFile() const { return TFxnStyles::DefaultStyleSetFileName(systemDir); }
    QString storedText() {
        return connection->ProjectsMeta().GetItemMetaStringValue(
            connection->Projects().GetProjectId(), QStringLiteral("StyleTemplates"), QString());
    }
    void store(const QString& aText) {
        connection->ProjectsMeta().SetItemMetaStringValue(connection->Projects().GetProjectId(),
                                                          QStringLiteral("StyleTemplates"), aText);
    }

    bool openProject = true;
    QTemporaryDir dir, userDir;
    QString systemDir;
    bool madeSystemDir = false;
    std::optional<QByteArray> foundSystemFile;
    std::unique_ptr<TmodDataConnection> connection;
    std::unique_ptr<TFxnStyles> styles;
    std::unique_ptr<EventCounter> changes;
    QString projectId;
    TRVStyle rv;
};

// The default set needs no project.
class StylesWithoutProject : public Styles {
protected:
    void SetUp() override {
        openProject = false;
        Styles::SetUp();
    }
};

TEST_F(StylesWithoutProject, TheDefaultSetIsTheUserFileElseTheSystemFileElseTheStandardTemplates) {
    const QStringList standard = [] {
        TRVStyleTemplateCollection c;
        c.AddStandardStyleTemplates();
        return namesOf(c);
    }();
    struct Case {
        const char* what;
        std::optional<QStringList> user, system;
        QStringList expected;
    } cases[] = {
        {"no file", {}, {}, standard},
        {"system file only", {}, QStringList{"System"}, {"System"}},
        {"both files",
         QStringList{"User A", "User B"},
         QStringList{"System"},
         {"User A", "User B"}},
        {"empty user file", QStringList{}, QStringList{"System"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(userFile());
        QFile::remove(systemFile());
        if (c.user) writeFile(userFile(), setFileOf(*c.user));
        if (c.system) writeFile(systemFile(), setFileOf(*c.system));
        rv.StyleTemplates.Clear();
        rv.StyleTemplates.Add();  // replaced, not kept
        for (bool notify : {false, true}) {
            const int before = changes->count;
            styles->_ResetStyleTemplates(&rv, notify);
            EXPECT_EQ(namesOf(rv.StyleTemplates), c.expected);
            EXPECT_EQ(changes->count - before, notify ? 1 : 0);
            // The counter of generated names starts again.
            EXPECT_EQ(rv.StyleTemplates.Add().Name, QStringLiteral("Style 1"));
        }
    }
}

TEST_F(StylesWithoutProject, TheStandardSetHoldsTheFortyFourTemplatesInOrder) {
    QStringList expected = {"Normal", "Normal Indent", "No Spacing"};
    for (int i = 1; i <= 9; ++i) expected << QStringLiteral("heading %1").arg(i);
    expected << QStringList{"List Paragraph",     "Hyperlink",        "Title",
                            "Subtitle",           "Emphasis",         "Subtle Emphasis",
                            "Intense Emphasis",   "Strong",           "Quote",
                            "Intense Quote",      "Subtle Reference", "Intense Reference",
                            "Block Text",         "HTML Variable",    "HTML Code",
                            "HTML Acronym",       "HTML Definition",  "HTML Keyboard",
                            "HTML Sample",        "HTML Typewriter",  "HTML Preformatted",
                            "HTML Cite",          "header",           "footer",
                            "page number",        "caption",          "endnote reference",
                            "footnote reference", "endnote text",     "footnote text",
                            "Sidenote Reference", "Sidenote Text"};
    ASSERT_EQ(expected.size(), 44);
    styles->_ResetStyleTemplates(&rv, false);
    EXPECT_EQ(namesOf(rv.StyleTemplates), expected);
}

TEST_F(StylesWithoutProject, ADefaultSetFileInTwipsIsLoadedInPixels) {
    // One paragraph template indented by an inch (1440 twips), written by hand.
    writeFile(userFile(),
              "[Styles]\r\nSTItemCount=1\r\nSTId0=7\r\nSTName0=Indented\r\nSTParentId0=-1\r\n"
              "STNextId0=-1\r\nSTKind0=1\r\nSTValidTextProperties0=\r\n"
              "STValidParaProperties0=LeftIndent\r\nST0ParaLeftIndent=1440\r\nUnits=1\r\n");
    styles->_ResetStyleTemplates(&rv, false);
    ASSERT_EQ(rv.StyleTemplates.Count(), 1);
    EXPECT_EQ(rv.StyleTemplates[0].Name, QStringLiteral("Indented"));
    EXPECT_EQ(rv.StyleTemplates[0].Id, 7);
    EXPECT_EQ(rv.StyleTemplates[0].ParaStyle.LeftIndent, 96);
}

TEST_F(StylesWithoutProject, AnUnreadableDefaultFileFailsAfterTheResetEndedAndAnnounced) {
    // A folder in place of the user file: it exists, so the system file is not taken.
    ASSERT_TRUE(QDir().mkpath(userFile()));
    writeFile(systemFile(), setFileOf({"System"}));
    for (bool notify : {false, true}) {
        SCOPED_TRACE(notify);
        fillSample(rv.StyleTemplates);
        const int before = changes->count;
        EXPECT_THROW(styles->_ResetStyleTemplates(&rv, notify), EFxnStylesError);
        EXPECT_EQ(rv.StyleTemplates.Count(), 0);
        EXPECT_EQ(changes->count - before, notify ? 1 : 0);
        EXPECT_EQ(rv.StyleTemplates.Add().Name, QStringLiteral("Style 1"));
    }
    // Loading a project without a set fails the same way, with only the reset's announcement.
    const int before = changes->count;
    EXPECT_THROW(styles->_LoadFromProject(&rv), EFxnStylesError);
    EXPECT_EQ(changes->count - before, 1);
}

TEST_F(Styles, SavingAndLoadingKeepNamesPropertiesAndReferences) {
    fillSample(rv.StyleTemplates);
    styles->_SaveToProject(&rv);
    EXPECT_EQ(changes->count, 0);
    // The value is the list of the INI lines.
    TFxnStringList stored = connection->ProjectsMeta().GetItemMetaListValue(
        projectId, QStringLiteral("StyleTemplates"));
    ASSERT_GT(stored.Count(), 3);
    EXPECT_EQ(stored.Items[0], QStringLiteral("[Styles]"));
    EXPECT_EQ(stored.Items[1], QStringLiteral("STItemCount=3"));
    EXPECT_TRUE(stored.Items.contains(QStringLiteral("STName2=Strong")));

    TRVStyleTemplateCollection sample;
    fillSample(sample);
    TRVStyle other;
    other.StyleTemplates.AddStandardStyleTemplates();
    styles->_LoadFromProject(&other);
    expectSameSet(other.StyleTemplates, sample);
    EXPECT_EQ(nameOfId(other.StyleTemplates, other.StyleTemplates[1].ParentId),
              QStringLiteral("Body | \"main\""));
    EXPECT_EQ(changes->count, 1);  // a stored set announces once

    // The set reaches the server with the project and comes back on the next open.
    connection->Projects().SaveProject();
    connection->Projects().CloseProject();
    connection->Projects().OpenProject(projectFile(), false);
    TRVStyle reopened;
    styles->_LoadFromProject(&reopened);
    expectSameSet(reopened.StyleTemplates, sample);
}

TEST_F(Styles, TheStandardSetComesBackWhole) {
    // The set a new project starts with, saved and loaded again.
    styles->_ResetStyleTemplates(&rv, false);
    styles->_SaveToProject(&rv);
    TRVStyle loaded;
    styles->_LoadFromProject(&loaded);
    expectSameSet(loaded.StyleTemplates, rv.StyleTemplates);
    EXPECT_EQ(changes->count, 1);
}

TEST_F(Styles, LoadingAProjectWithoutAUsableSetGivesTheDefaultSetAnnouncedTwice) {
    writeFile(userFile(), setFileOf({"From user file"}));
    struct Case {
        const char* what;
        std::optional<QString> stored;
    } cases[] = {
        {"no value", {}},
        {"no item count", QStringLiteral("[Styles]|STName0=Lost")},
        {"no templates", QStringLiteral("[Styles]|STItemCount=0")},
        {"other section", QStringLiteral("[Other]|STItemCount=1|STName0=Lost")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored) store(*c.stored);
        fillSample(rv.StyleTemplates);
        const int before = changes->count;
        styles->_LoadFromProject(&rv);
        EXPECT_EQ(namesOf(rv.StyleTemplates), QStringList{"From user file"});
        EXPECT_EQ(changes->count - before, 2);
    }
}

TEST_F(Styles, AStoredSetIsReadWithItsReferencesResolved) {
    // Written by hand: a heading whose parent is the stored "Normal", a template whose parent and
    // next template are missing, and a line quoted because it holds blanks.
    store(
        QStringLiteral("[Styles]|STItemCount=3|STId0=10|STName0=Normal|STKind0=1|STId1=11|"
                       "\"STName1=heading 1\"|STParentId1=10|STNextId1=10|STId2=12|STName2=Orphan|"
                       "STParentId2=99|STNextId2=98|\"STValidTextProperties2=FontName Bold\"|"
                       "\"ST2FontName=Times New Roman\"|ST2FontBold=Yes"));
    styles->_LoadFromProject(&rv);
    const TRVStyleTemplateCollection& c = rv.StyleTemplates;
    ASSERT_EQ(namesOf(c), (QStringList{"Normal", "heading 1", "Orphan"}));
    EXPECT_EQ(c[1].ParentId, 10);
    EXPECT_EQ(c[1].NextId, 10);
    EXPECT_EQ(c[2].ParentId, -1);
    EXPECT_EQ(c[2].NextId, -1);
    EXPECT_EQ(c[2].TextStyle.FontName, QStringLiteral("Times New Roman"));
    EXPECT_TRUE(c[2].TextStyle.Style.Has(fsBold));
    EXPECT_EQ(changes->count, 1);
}

TEST_F(Styles, ANullStyleChangesAndAnnouncesNothing) {
    store(QStringLiteral("[Styles]|STItemCount=0"));
    styles->_ResetStyleTemplates(nullptr, true);
    styles->_LoadFromProject(nullptr);
    styles->_SaveToProject(nullptr);
    EXPECT_EQ(changes->count, 0);
    EXPECT_EQ(storedText(), QStringLiteral("[Styles]|STItemCount=0"));
}

TEST_F(StylesWithoutProject, LoadGivesTheDefaultSetAndSaveStoresNothing) {
    styles->_LoadFromProject(&rv);
    EXPECT_EQ(rv.StyleTemplates.Count(), 44);
    EXPECT_EQ(changes->count, 2);
    fillSample(rv.StyleTemplates);
    styles->_SaveToProject(&rv);
    // A project opened afterwards holds no set of its own.
    connection->Projects().NewProject(projectFile());
    EXPECT_EQ(storedText(), QString());
}

}  // namespace
