// Pictures of the program for a look, written to "screenshots" in the working folder: the main
// window (welcome, a project, the extended contents, the backstage), the topic editor and the
// project options pages, the library item dialog of each kind, the library in the window.
// The fixtures are the shell tests' own, so the pictures show what the tests drive.
#include <QDir>
#include <QImage>
#include <QStackedWidget>
#include <QTest>

#include "LibraryFixture.h"
#include "MainFixture.h"
#include "WindowFocus.h"
#include "platform/ui/Ribbon.h"
#include "richtext/view/RVEditControl.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/library/w_Cli_LibraryItem.h"
#include "shell/main/fr_Cli_Welcome.h"
#include "shell/options/fr_Cli_ProjectOptions.h"

using namespace fxn;

namespace {

// Creates the folder on demand, so every caller can write at once; mkpath succeeds when it already
// exists. The result depends on the directory the tool is started from.
QString folder() {
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    QDir().mkpath(path);
    return path;
}

// Renders the widget itself rather than copying the screen, so overlapping windows do not show.
// The suffix selects the format and an earlier picture of that name is replaced. A failed save is
// reported with the name, but the run goes on to the next picture.
void shoot(QWidget* aWidget, const QString& aName) {
    EXPECT_TRUE(aWidget->grab().save(folder() + u'/' + aName + QStringLiteral(".png")))
        << aName.toStdString();
}

using shelltest::MainWindow;
using shelltest::settle;

}  // namespace

TEST_F(MainWindow, Pictures) {
    window->resize(1200, 800);
    settle();
    shoot(window.get(), "main-welcome");
    shoot(window->WelcomeFrame(), "welcome-frame");
    // A leading tab puts a line one level deeper: Welcome goes below Introduction, and Getting
    // Started is back at the top level.
    const QStringList lines = {"Introduction", "\tWelcome", "Getting Started"};
    ASSERT_TRUE(general->NewProject("Shots", 1033, &lines, QString(), false));
    settle();
    shoot(window.get(), "main-project");
    action("actnTocExtendedView")->trigger();
    settle();
    shoot(window.get(), "main-project-extended");
    // The action is a toggle, so a second trigger returns the contents to the plain view before
    // the next pictures.
    action("actnTocExtendedView")->trigger();
    window->barRibbon->showBackstage();
    settle();
    shoot(window.get(), "main-backstage");
    // Pages count from 0, so this is the second one.
    window->barRibbon->backstage()->setCurrentPage(1);
    settle();
    shoot(window.get(), "main-help");
    window->barRibbon->hideBackstage();
}

TEST_F(MainWindow, FramePictures) {
    window->resize(1200, 800);
    window->activateWindow();
    newProjectWithTopics("Frames", {"Alpha", "\tAlpha.A", "Beta"});
    select(ids["Alpha"]);
    // The frame follows the selected topic, so it is fetched after select(). The assertion stops
    // the test if another kind of frame is showing, since the pointer is used right away.
    auto* editor = qobject_cast<TfrmTopicEditor*>(window->CurrentFrame());
    ASSERT_NE(editor, nullptr);
    TRVEditControl* control = editor->Editor();
    ASSERT_TRUE(fxn::test::focus(control));
    QTest::keyClicks(control, QStringLiteral("Getting started with the editor"));
    QTest::keyClick(control, Qt::Key_Return);
    QTest::keyClicks(control, QStringLiteral("A second paragraph, with enough words to wrap the "
                                             "line when the panel is narrow."));
    // Home followed by Shift+End selects the line holding the caret, so the picture also shows a
    // selection.
    QTest::keyClick(control, Qt::Key_Home);
    QTest::keyClick(control, Qt::Key_End, Qt::ShiftModifier);
    settle();
    shoot(window.get(), "main-topic-editor");
    // Selecting the project's own topic swaps the topic editor for the options frame, which is why
    // CurrentFrame() is asked again below.
    select(connection->Topics().GetProjectTopic());
    auto* options = qobject_cast<TfrmProjectOptions*>(window->CurrentFrame());
    ASSERT_NE(options, nullptr);
    for (int i = 0; i < options->Pages()->count(); ++i) {
        options->Pages()->setCurrentIndex(i);
        settle();
        // Files are numbered from 0 like the pages, starting with project-options-0.png.
        shoot(window.get(), QStringLiteral("project-options-%1").arg(i));
    }
}

namespace librarytest {

TEST_F(Library, Pictures) {
    const QString picture = png("shown.png", Qt::darkCyan);
    for (int kind : {1, 2, 5, 6, 7, 8, 11}) {
        // The handler is set before the command runs, because a modal dialog holds up
        // actnLibraryAddExecute() until it is closed. Capturing by reference works as the handler
        // runs within the same pass of the loop.
        shelltest::whenModal([&](QWidget* w) {
            if (kind == 1) qobject_cast<TwinLibraryItem*>(w)->SetIncludedFile(picture);
            shoot(w, QStringLiteral("dialog-kind-%1").arg(kind));
            // Rejecting ends the modal dialog without accepting a new item, and lets the loop go
            // on to the next kind.
            static_cast<QDialog*>(w)->reject();
        });
        FxnLibraryCommands().actnLibraryAddExecute(kind);
    }
    // The returned id is passed as the parent of the next two items; Value is given none and so
    // stays outside the folder.
    const QString box = item("Folder", kFxnLibKindFolder);
    item("Inside", kFxnLibKindPicture, kFxnLibSourceFile, box);
    item("Address", kFxnLibKindMovie, kFxnLibSourceUrl, box);
    item("Value", kFxnLibKindVariable);
    // Opens the folder so that the items inside it appear in the picture.
    tree()->ExpandAll();
    shoot(window.get(), "library-window");
    general->Actions().action(QStringLiteral("actnFocusPanelLibrary"))->trigger();
    settle();
    shoot(panel(), "library-panel");
}

}  // namespace librarytest
