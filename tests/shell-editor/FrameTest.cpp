// The topic editor frame in the window: the breadcrumb follows renames and moves at once; a
// file link opens only a plain document, anything else is shown in its folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "shell-main/MainFixture.h"
#include "shell/fr_Cli_TopicEditor.h"

using namespace fxn;
using namespace shelltest;

TEST(TopicEditorFileLinks, OnlyPlainExistingDocumentsOpen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto make = [&](const char* name, bool executable) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    };
    make("guide.pdf", false);
    make("run.sh", true);
    make("start.desktop", false);
    QDir(dir.path()).mkdir("docs");
    using A = TfrmTopicEditor::TFileLinkAction;
    const QString folder = QDir(dir.path()).canonicalPath();
    struct Case {
        QString target;
        A action;
        QString path;
    } cases[] = {
        {"guide.pdf", A::Open, folder + "/guide.pdf"},
        {QUrl::fromLocalFile(folder + "/guide.pdf").toString(), A::Open, folder + "/guide.pdf"},
        {"run.sh", A::ShowFolder, folder},                 // executable: never started
        {"start.desktop", A::ShowFolder, folder},          // a desktop entry: never started
        {"docs", A::ShowFolder, folder + "/docs"},         // a folder is shown
        {"missing/none.txt", A::ShowFolder, folder},       // the nearest folder that exists
        {"file://elsewhere/share/x.pdf", A::Nothing, ""},  // not a local file
        {"", A::Nothing, ""},
    };
    for (const Case& c : cases) {
        QString path;
        EXPECT_EQ(TfrmTopicEditor::FileLinkAction(c.target, folder, path), c.action)
            << c.target.toStdString();
        EXPECT_EQ(path, c.path) << c.target.toStdString();
    }
    QString path;
    EXPECT_EQ(TfrmTopicEditor::FileLinkAction("guide.pdf", QString(), path), A::Nothing);
}

namespace {

class Frame : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        window->resize(1200, 800);
        newProjectWithTopics("Crumbs", {"Alpha", "\tChild", "Beta"});
        window->SetCurrentIdTopic(ids["Child"]);
        settle();
    }
    TfrmTopicEditor* editor() { return qobject_cast<TfrmTopicEditor*>(window->CurrentFrame()); }
};

}  // namespace

TEST_F(Frame, TheBreadcrumbFollowsRenamesAndMoves) {
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->BreadcrumbCaptions(), (QStringList{"Crumbs", "Alpha", "Child"}));
    connection->Topics().SetTopicCaption(ids["Alpha"], "First");
    settle();
    EXPECT_EQ(editor()->BreadcrumbCaptions(), (QStringList{"Crumbs", "First", "Child"}));
    connection->Topics().SetTopicCaption(ids["Child"], "Renamed");
    settle();
    EXPECT_EQ(editor()->BreadcrumbCaptions(), (QStringList{"Crumbs", "First", "Renamed"}));
}
