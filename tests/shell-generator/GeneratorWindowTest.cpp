// The generation window on a real project: the build list and its settings written at once and
// read back on the next showing, the batch run with its progress and summary links (probe
// generators stand in for the HTML and Markdown kinds), the links reaching the seam's stand-ins,
// a close during a run, the quick generation command, every control's accessible name and a
// screenshot of every page.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <map>

#include "TestFiles.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.Topics.h"
#include "platform/container/Container.h"
#include "platform/ui/Actions.h"
#include "platform/ui/TreeList.h"
#include "richtext/RVItem.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"
#include "shell/generation/m_Cli_GenerationCommands.h"
#include "shell/templates/w_Cli_EditTemplate.h"
#include "shell/generation/w_Cli_Generator.h"
#include "shell/tree/w_Cli_ManageBuildTags.h"
#include "templates/u_Cli_Templates.h"

// GoogleTest looks for PrintTo in the namespace of the printed type, so the overload sits between
// Qt's namespace macros and is found even where Qt is built inside a namespace of its own. A
// failed comparison of strings or string lists then shows quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace fxn;

namespace {

// Runs several passes, so that work which one handler queues for later, such as a posted event or
// a zero timer, is done before the checks too. It does not wait for time to pass: a timer whose
// interval is not yet due stays pending.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// What a probe build does: log lines, then run `during` (a click while it runs).
struct ProbeCase {
    // Info lines to write. A large number, such as the 80 of the summary test, makes the log
    // taller than its view so that there is something to scroll.
    int lines = 1;
    int warnings = 0;
    // Called from inside Compile, after the log lines and before the output file is written, so it
    // sees the window in the middle of a run. Empty means nothing is called.
    std::function<void()> during;
    // Counted on entry to Compile; 0 after a run shows that the build was not reached.
    int runs = 0;
};
// Keyed by generator kind, because the probes are made by a registered factory and a test holds no
// pointer to them. Asking for a kind that was not set up creates the default case: one line, no
// warnings, no callback. A std::map keeps references valid when entries are added, so Compile can
// hold its case while `during` touches another kind.
std::map<QString, ProbeCase>& probes() {
    static std::map<QString, ProbeCase> m;
    return m;
}

// Takes the place of a real generator: it produces the log, the warnings and the output file that
// the window reacts to, and reports success each time.
struct Probe : TFxnGeneratorBase {
    explicit Probe(QString aKind) : kind(std::move(aKind)) {}
    QString kind;
    QString Kind() const override { return kind; }
    bool Compile(const QString&, const QString&) override {
        ProbeCase& c = probes()[kind];
        ++c.runs;
        for (int i = 0; i < c.warnings; ++i) Log(QStringLiteral("Picture missing"), ltWarning);
        for (int i = 0; i < c.lines; ++i) Log(QStringLiteral("Writing page %1").arg(i), ltInfo);
        if (c.during) c.during();
        // The file has to exist on disk, since the window answers a link to a missing file with an
        // error message instead of opening it.
        if (!FileName().isEmpty()) test::writeFile(FileName(), "probe");
        return true;
    }
};

// The links of the log in order (those of the summary's tables too): text and tag.
void links(const TCustomRVData& d, std::vector<std::pair<QString, QString>>& out) {
    // Appends in document order and descends into a table where it stands, its cells from left to
    // right. Only row 0 of a table is read, so a link in a later row would not be listed.
    for (int i = 0; i < d.ItemCount(); ++i) {
        TCustomRVItemInfo* item = d.GetItem(i);
        if (item->StyleNo == lsJump) out.emplace_back(item->ItemText, item->Tag);
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(item))
            for (int c = 0; c < table->ColCount(); ++c) links(*table->Cell(0, c), out);
    }
}
std::vector<std::pair<QString, QString>> links(const TCustomRVData& d) {
    std::vector<std::pair<QString, QString>> out;
    links(d, out);
    return out;
}

// Each test gets a fresh project in a temporary folder and a generation window on it. The ways out
// of the program are replaced by recorders: message dialogs go to `shown` and are answered with
// `answer`, while opened, started and copied things go to `calls` as text, such as "copy
// /path/index.html".
class GeneratorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Only these two kinds run as probes; tests that add PDF or CHM builds set them up but do
        // not generate them. The factory captures its own copy of the kind, because it is called
        // long after the loop has ended.
        for (const char* kind : {"html", "markdown"})
            TFxnGeneratorBase::RegisterGeneratorClass(
                kind, [k = QString::fromLatin1(kind)] { return std::make_unique<Probe>(k); });
        // The map is static and outlives a test, so run counts and callbacks of the previous test
        // must go. An old callback would refer to that test's local variables.
        probes().clear();
        TFxnCliServiceUserNotification::ShowDialog =
            [this](const TFxnCliServiceUserNotificationInfo& info) {
                // No modal dialog opens, so a test cannot hang on a question. `answer` is read at
                // the time of the call, which lets a test change it between two commands.
                shown.push_back(info.Msg);
                return answer;
            };
        // The old seam is kept before it is overwritten, and TearDown puts it back. The
        // replacements are listed in the order open an address, start a program, copy a text; the
        // first two return true to report success.
        seam = FxnGeneratorLinkSeam();
        FxnGeneratorLinkSeam() = {[this](const QUrl& aUrl) {
                                      calls << "open " + aUrl.toLocalFile();
                                      return true;
                                  },
                                  [this](const QString& aProgram, const QStringList& anArguments) {
                                      calls << "start " + aProgram + " " + anArguments.join(u' ');
                                      return true;
                                  },
                                  [this](const QString& aText) { calls << "copy " + aText; }};
        QDir().mkpath(root + "project");
        connection = std::make_unique<TmodDataConnection>();
        ASSERT_FALSE(connection->Projects().NewProject(root + "project/guide.fxn").isEmpty());
        connection->Projects().SetProjectTitle("Guide");
        // The tests count on an empty build list at the first showing, whatever a new project
        // starts with.
        connection->Builds().DeleteAllBuilds();
        const QString t = connection->Topics().CreateTopic();
        connection->Topics().SetTopicCaption(t, "Introduction");
        window = std::make_unique<TwinGenerator>(*connection);
        window->resize(900, 620);
    }
    void TearDown() override {
        // The window was built on a reference to the connection, so it goes first, and the project
        // is closed while the connection still exists. The seam and the dialog hook are reset
        // last: their lambdas hold this fixture, and closing may still call them.
        window.reset();
        connection->Projects().CloseProject();
        connection.reset();
        FxnGeneratorLinkSeam() = seam;
        TFxnCliServiceUserNotification::ShowDialog = nullptr;
    }
    // Leaves log mode first, so that a showing starts on the build list even after a run left the
    // log in front.
    void show() {
        window->SetLogMode(false);
        window->show();
        settle();
    }
    // Hides and shows the same window object instead of making a new one, so a test sees what a
    // second showing reads back from the project.
    void reopen() {
        window->hide();
        settle();
        show();
    }
    // The rows as the list shows them, name and tick in one string: a ticked build "Site" gives
    // "Site [x]". State image 1 is the ticked box; any other index reads as "[ ]".
    QStringList names() {
        QStringList out;
        for (const QString& id : window->BuildList()->AllIds())
            out << window->BuildList()->CellText(id, 0) +
                       (window->BuildList()->StateImageIndexOf(id) == 1 ? " [x]" : " [ ]");
        return out;
    }
    // Looks in the project's data, not in the list control, and gives the id of the first build
    // with that name, or an empty string if there is none.
    QString build(const QString& aName) {
        for (const TFxnBuildInfo& b : connection->Builds().GetBuildList())
            if (b.Name == aName) return b.Id;
        return {};
    }
    // A build of the kind added through the list command and renamed in place.
    void addNamed(const char* aCommand, const QString& aName) {
        window->RunCommand(QLatin1String(aCommand));
        settle();
        ui::TreeList* list = window->BuildList();
        // Editing starts in column 0 of the current row, so this relies on the add command having
        // made the new build current. A failed ASSERT leaves only this helper; the calling test
        // goes on.
        ASSERT_TRUE(list->StartEditing(0));
        // The in-place editor is a child of the view's viewport and exists only while the cell is
        // edited, so it is looked up after editing has begun. Return commits the name.
        auto* editor = list->View()->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(aName);
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
    }
    // False stands both for a hidden page and for a caption that no tab has.
    bool pageShown(const QString& aCaption) {
        QTabWidget* pages = window->SettingsPages();
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == aCaption) return pages->isTabVisible(i);
        return false;
    }
    // Written below the working directory of the test run. An existing picture of the same name is
    // replaced.
    void screenshot(QWidget* aWidget, const QString& aName) {
        QDir().mkpath(QStringLiteral("screenshots"));
        EXPECT_TRUE(aWidget->grab().save(QStringLiteral("screenshots/") + aName + ".png"));
    }

    QTemporaryDir dir;
    // Must stay declared after `dir`, because members are initialised in the order of their
    // declaration. It ends in a slash, so relative paths are simply appended.
    QString root = dir.path() + u'/';
    std::unique_ptr<TmodDataConnection> connection;
    std::unique_ptr<TwinGenerator> window;
    TFxnGeneratorLinkSeam seam;
    QStringList calls;
    QStringList shown;
    int answer = mrYes;
};

TEST_F(GeneratorWindow, BuildsAddedNamedTickedAndSetUpComeBackOnTheNextShowing) {
    show();
    EXPECT_TRUE(names().isEmpty());
    // With no build in the list there is nothing to delete, so the command has to be off.
    EXPECT_FALSE(window->Commands().action("Delete")->isEnabled());
    addNamed("AddHtml", "Site");
    addNamed("AddPdf", "Book");
    // New builds start ticked and are listed in the order they were added.
    EXPECT_EQ(names(), QStringList({"Site [x]", "Book [x]"}));
    // the new build is the current one, its output the default path
    EXPECT_EQ(window->Logic().CurrentBuild(), build("Book"));
    EXPECT_FALSE(window->OutputEdit()->text().isEmpty());
    EXPECT_TRUE(pageShown("PDF settings"));
    EXPECT_TRUE(pageShown("Options overrides"));
    EXPECT_FALSE(pageShown("CHM settings"));  // no CHM page for a PDF build
    // Space on the focused row unticks it
    window->BuildList()->FocusNode(build("Site"));
    settle();
    QTest::keyClick(window->BuildList()->View(), Qt::Key_Space);
    settle();
    EXPECT_EQ(names(), QStringList({"Site [ ]", "Book [x]"}));
    // The tick must reach the project at once, without a save or a close of the window.
    EXPECT_FALSE(connection->Builds().GetBuildEnabled(build("Site")));
    // "Printing:" of the PDF build
    window->BuildList()->FocusNode(build("Book"));
    settle();
    auto* printing = window->findChild<QComboBox*>("cbPrinting");
    ASSERT_NE(printing, nullptr);
    // A new PDF build starts at index 2. The test moves it to 1, so that reading back 1 later
    // proves the choice was stored and not just the default shown again.
    EXPECT_EQ(printing->currentIndex(), 2);
    printing->setCurrentIndex(1);
    // the owner password is masked
    auto* password = window->findChild<QLineEdit*>("PdfOwnerPwd");
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    reopen();
    EXPECT_EQ(names(), QStringList({"Site [ ]", "Book [x]"}));
    window->BuildList()->FocusNode(build("Book"));
    settle();
    EXPECT_EQ(printing->currentIndex(), 1);
    // The control and the logic behind it are checked separately, since one could be refreshed
    // without the other.
    EXPECT_TRUE(window->Logic().PrintingIndex() == 1);

    // Delete asks; No keeps the build, Yes removes it
    answer = mrNo;
    window->RunCommand("Delete");
    settle();
    EXPECT_EQ(names().size(), 2);
    // "Book" is still the current build after the refused deletion, so the second command asks
    // about the same build.
    answer = mrYes;
    window->RunCommand("Delete");
    settle();
    EXPECT_EQ(names(), QStringList({"Site [ ]"}));
    // Either no build is current afterwards or the remaining one is; what may not happen is that
    // the removed id stays current.
    EXPECT_TRUE(window->Logic().CurrentBuild().isEmpty() ||
                window->Logic().CurrentBuild() == build("Site"));
}

TEST_F(GeneratorWindow, GenerateRunsTheBuildsAndTheSummaryLinksActOutsideTheProgram) {
    connection->Builds().DeleteAllBuilds();
    show();
    addNamed("AddHtml", "Site");
    addNamed("AddMarkdown", "Notes");
    // Fixed outputs replace the default paths, so the links expected below can be written out in
    // full.
    connection->Builds().SetBuildOutput(build("Site"), root + "out/site/index.html");
    connection->Builds().SetBuildOutput(build("Notes"), root + "out/notes/index.md");
    probes()["html"].lines = 80;
    probes()["html"].warnings = 2;
    std::vector<int> progress;
    // Markdown is the second of two builds. While it runs, one build is finished, so the bar
    // stands at 1 of 2; after the run it stands at 2 and is hidden again.
    probes()["markdown"].during = [&] {
        progress = {window->Progress()->value(), window->Progress()->maximum()};
        EXPECT_TRUE(window->Progress()->isVisible());
        EXPECT_FALSE(window->GenerateButton()->isEnabled());
    };
    window->BuildList()->FocusNode(build("Site"));
    settle();
    window->btnGenerateClick();
    settle();
    EXPECT_EQ(progress, std::vector<int>({1, 2}));
    EXPECT_EQ(window->Progress()->value(), 2);
    EXPECT_FALSE(window->Progress()->isVisible());
    EXPECT_TRUE(window->GenerateButton()->isEnabled());
    // One button has two roles: after a run it reads "Back", and the next click returns to the
    // list instead of generating.
    EXPECT_EQ(window->GenerateButton()->text(), "Back");
    EXPECT_EQ(window->CloseButton()->text(), "Close");
    screenshot(window.get(), "output");

    // After the success lines: the HTML build's counter and four links, the Markdown one's three.
    const std::vector<std::pair<QString, QString>> all = links(window->Driver().Log());
    const QString site = root + "out/site/index.html", notes = root + "out/notes/index.md";
    // Eight links from the end: the HTML build has five (the counter "2 " for its two warnings and
    // four links), the Markdown build three. The log must hold at least eight links for this range
    // to be valid.
    const std::vector<std::pair<QString, QString>> summary(all.end() - 8, all.end());
    const std::vector<std::pair<QString, QString>> expected{
        {"2 ", "anchor://0"},
        {"Copy path", "copy://" + site},
        {"Open location", "folder://" + root + "out/site"},
        {"Open file", "warnhttp://" + site},
        {"Launch web server...", "serve://" + site},
        {"Copy path", "copy://" + notes},
        {"Open location", "folder://" + root + "out/notes"},
        {"Open file", notes},
    };
    EXPECT_EQ(summary, expected);

    // the links reach the seam
    window->rvOutputJump("copy://" + site);
    window->rvOutputJump("folder://" + root + "out/site");
    window->rvOutputJump(notes);
    EXPECT_EQ(calls, QStringList({"copy " + site, "open " + root + "out/site", "open " + notes}));

    // the warning counter scrolls its build's heading to the top
    QScrollBar* bar = window->LogView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Starts at the very bottom, so that the jump to the first build's heading has to move the bar
    // up.
    bar->setValue(bar->maximum());
    window->rvOutputJump("anchor://0");
    EXPECT_LT(bar->value(), bar->maximum());

    // "Open file" of the HTML build asks only while the warning is on
    int asked = 0;
    // Returning false declines the web server, and the file is then opened directly.
    window->OnAskServe = [&](const QString&) {
        ++asked;
        return false;
    };
    auto& settings = container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
    // With the warning on, the hook is asked once and declines; with it off, the hook is not
    // asked. The file opens both times, so `asked` ends at 1.
    for (const bool warn : {true, false}) {
        settings.SetShowAgainHttpServerWarning(warn);
        calls.clear();
        window->rvOutputJump("warnhttp://" + site);
        EXPECT_EQ(calls, QStringList{"open " + site});
    }
    EXPECT_EQ(asked, 1);

    // a stand-in assistant beside the Qt help compiler gets the collection file
    test::writeFile(root + "qt/assistant", "#!/bin/sh\n");
    QFile::setPermissions(root + "qt/assistant", QFile::ReadOwner | QFile::ExeOwner);
    // Only the help compiler's path is set; the assistant is looked up in the same folder, and
    // neither the compiler nor the .qhc file exists here.
    settings.SetQtCompilerUserPath(root + "qt/qhelpgenerator");
    calls.clear();
    window->rvOutputJump("qthelp://" + root + "out/help.qhc");
    EXPECT_EQ(calls, QStringList{"start " + root + "qt/assistant -collectionFile " + root +
                                 "out/help.qhc"});
    // The settings come from the global locator and are not part of the fixture, so the path is
    // cleared for whatever runs next.
    settings.SetQtCompilerUserPath(QString());

    // a missing file is an error message
    shown.clear();
    window->rvOutputJump(root + "nothing.txt");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].contains("doesn't exist"));

    // a real click on a link follows it
    calls.clear();
    TRVEditControl* view = window->LogView();
    view->ScrollToEnd();
    settle();
    const TCustomRVData& log = window->Driver().Log();
    int copyItem = -1;
    // Searches the log's own items and not those inside tables, because ItemRect is asked below
    // about an item of the log itself.
    for (int i = 0; i < log.ItemCount(); ++i)
        if (log.GetItem(i)->Tag == "copy://" + notes) copyItem = i;
    ASSERT_GE(copyItem, 0);
    // The rectangle is in layout coordinates, so its centre is converted to the viewport before
    // the click. The view was scrolled to the end first to bring the last build's links into
    // sight.
    const QRectF rect = view->Layout()->ItemRect(&log, copyItem);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->ToViewport(rect.center()));
    settle();
    EXPECT_EQ(calls, QStringList{"copy " + notes});

    // "Back" returns to the list with an empty log
    window->btnGenerateClick();
    EXPECT_EQ(window->GenerateButton()->text(), "Generate");
    EXPECT_EQ(window->Driver().Log().ItemCount(), 0);
}

TEST_F(GeneratorWindow, CloseDuringARunStopsItAndEscThenClosesTheWindow) {
    show();
    addNamed("AddHtml", "Site");
    addNamed("AddMarkdown", "Notes");
    // The click comes from inside the first build's Compile, while the run is going on. It must
    // only ask for a stop: the HTML probe still finishes, and the Markdown build after it is not
    // started.
    probes()["html"].during = [&] { window->CloseButton()->click(); };
    window->btnGenerateClick();
    settle();
    // The same button that closes an idle window leaves it open here, so the user can read the log
    // of the stopped run.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(probes()["markdown"].runs, 0);
    bool stopped = false;
    for (int i = 0; i < window->Driver().Log().ItemCount(); ++i)
        stopped = stopped ||
                  window->Driver().Log().GetItem(i)->ItemText == "Generation stopped by the user.";
    EXPECT_TRUE(stopped);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(GeneratorWindow, TheQuickCommandWithoutABuildOfItsKindLeavesNoneBehind) {
    bool ran = false;
    // the window closes itself once its run has ended
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        // All three conditions are needed: before the run begins the window is also idle, and
        // closing it then would end the command with nothing built. The run count tells "not yet
        // started" from "finished".
        if (window->isVisible() && !window->Driver().IsRunning() && probes()["html"].runs > 0) {
            timer->stop();
            timer->deleteLater();
            window->reject();
        }
    });
    timer->start();
    // The command hands the generator class to the callback and holds the data controls off around
    // it: the count is 1 inside and must be back at 0 afterwards.
    const bool result = FxnRunQuickGeneration("html", [&](const auto& aClass) {
        EXPECT_EQ(connection->DataControlsUpdateCount(), 1);
        ran = window->RunQuickBuild(aClass, QString());
        return ran;
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(probes()["html"].runs, 1);
    // The project had no HTML build, so the command had to work with a temporary one, which is
    // gone again after the run.
    EXPECT_TRUE(connection->Builds().GetBuildList().empty());
    EXPECT_EQ(connection->DataControlsUpdateCount(), 0);
    // the controls come back when the generation raises
    EXPECT_THROW(
        FxnRunQuickGeneration(
            "html", [](const auto&) -> bool { throw EFxnGenerator(QStringLiteral("probe")); }),
        EFxnGenerator);
    EXPECT_EQ(connection->DataControlsUpdateCount(), 0);
    // each command names its kind
    QStringList kinds;
    for (const TFxnQuickGenerationCommand& c : FxnQuickGenerationCommands()) kinds << c.Kind;
    // The order counts as well, since the lists are compared element by element.
    EXPECT_EQ(kinds,
              QStringList({"chm", "html", "word", "pdf", "epub", "mobi", "qthelp", "markdown"}));
}

TEST_F(GeneratorWindow, EveryControlHasANameAndEveryPageIsLookedAt) {
    show();
    addNamed("AddChm", "Help");
    addNamed("AddPdf", "Book");
    window->SetCustomizeSettings(true);
    window->BuildList()->FocusNode(build("Help"));
    settle();
    QStringList unnamed;
    // Looks at visible widgets only, so a page must be the current one when this runs. Labels and
    // plain containers are passed over; a control without an accessibility interface counts as
    // unnamed.
    const auto walk = [&] {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QAbstractItemView*>(w) ||
                                 qobject_cast<QProgressBar*>(w) || qobject_cast<TRVEditControl*>(w);
            if (!control) continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << QString::fromLatin1(w->metaObject()->className()) + " " +
                               w->objectName();
        }
    };
    QTabWidget* pages = window->SettingsPages();
    // The picture number is the tab's index, hidden tabs included, so the numbers may have gaps.
    for (int i = 0; i < pages->count(); ++i) {
        if (!pages->isTabVisible(i)) continue;
        pages->setCurrentIndex(i);
        settle();
        walk();
        screenshot(window.get(), "chm-" + QString::number(i));
    }
    // A PDF build shows other pages than a CHM build, so the walk is repeated for it.
    window->BuildList()->FocusNode(build("Book"));
    settle();
    for (int i = 0; i < pages->count(); ++i) {
        if (!pages->isTabVisible(i)) continue;
        pages->setCurrentIndex(i);
        settle();
        walk();
        screenshot(window.get(), "pdf-" + QString::number(i));
    }
    // Controls outside the pages are met again on every walk, and one mention of each is enough.
    unnamed.removeDuplicates();
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
}

// "Manage tags" opens the build tag manager on the project's tags and the list follows an OK;
// "Edit" opens the template editor on the build's template.
TEST_F(GeneratorWindow, ManageTagsAndEditOpenTheirDialogsOnTheCurrentBuild) {
    // a template of the user's for the build
    QDir().mkpath(root + "templates/html/plain");
    test::writeFile(root + "templates/html/plain/template.info",
                    "[config]\nname=Plain\ncategory=Tests\nextension=html\n");
    auto& settings = container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
    const QString userTemplates = settings.GetTemplatesUserPath();
    settings.SetTemplatesUserPath(root + "templates/");
    // Restores the user's template path in its destructor, so that it is put back even when a
    // failed ASSERT leaves the test early.
    struct Restore {
        IFxnCliOptionsSettings& s;
        QString path;
        ~Restore() { s.SetTemplatesUserPath(path); }
    } restore{settings, userTemplates};
    show();
    addNamed("AddHtml", "Site");
    connection->Builds().SetBuildTemplate(build("Site"), "Plain");
    // The template was set directly in the project's data, behind the window's back; a new showing
    // makes the window read it.
    reopen();
    window->BuildList()->FocusNode(build("Site"));
    settle();
    auto* manage = window->findChild<QPushButton*>("btnManageTags");
    ASSERT_NE(manage, nullptr);
    EXPECT_TRUE(manage->isEnabled());
    auto* tags = window->findChild<QListWidget*>("lstTags");
    ASSERT_NE(tags, nullptr);
    const auto captions = [tags] {
        QStringList out;
        for (int i = 0; i < tags->count(); ++i) out << tags->item(i)->text();
        return out;
    };
    const QStringList before = captions();
    // a tag added and confirmed is listed; one added and cancelled is not
    for (const bool ok : {true, false}) {
        const QString name = ok ? QStringLiteral("Beta") : QStringLiteral("Gamma");
        bool opened = false;
        // Queued before the click, because the click does not return until the modal dialog
        // closes; the timer fires inside the dialog's own event loop. If another window or none is
        // active, the ASSERT leaves only this lambda and `opened` stays false.
        QTimer::singleShot(0, window.get(), [&] {
            auto* dialog = qobject_cast<TwinManageBuildTags*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            opened = true;
            dialog->edAddTag->setText(name);
            dialog->AddClicked();
            ok ? dialog->accept() : dialog->reject();
        });
        manage->click();
        settle();
        EXPECT_TRUE(opened);
        EXPECT_EQ(connection->Tags().GetTagListCustom().contains(name), ok) << name.toStdString();
    }
    // "Beta" was confirmed and comes last; "Gamma" was cancelled and must appear neither here nor
    // in the project's tags.
    EXPECT_EQ(captions(), before + QStringList{"Beta"});

    auto* edit = window->findChild<QPushButton*>("btnEditTemplate");
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isEnabled());
    const TFxnTemplateInfo current = window->Logic().CurrentTemplate();
    ASSERT_EQ(current.name, "Plain");
    TFxnTemplateInfo shownTemplate;
    QTimer::singleShot(0, window.get(), [&] {
        auto* editor = qobject_cast<TwinEditTemplate*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        settle();
        // Copied out before the editor is closed, so that the comparison below does not depend on
        // the dialog still existing.
        shownTemplate = editor->Logic().Current();
        editor->reject();
    });
    edit->click();
    settle();
    EXPECT_EQ(shownTemplate.name, current.name);
    EXPECT_EQ(shownTemplate.kind, current.kind);
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
