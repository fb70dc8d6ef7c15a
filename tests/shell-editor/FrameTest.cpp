// The topic editor frame in the window: the breadcrumb follows renames and moves at once; a
// file link opens only a plain document, anything else is shown in its folder.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/spelling/SpellChecker.h"
#include "richtext/RVItem.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/RVLayout.h"
#include "richtext/view/actions/Fxn.Cli.Services.RichView.DevExpressPopupMenu.h"
#include "shell-main/MainFixture.h"
#include "shell/editor/fr_Cli_TopicEditor.h"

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
    using A = TFxnFileLinkAction;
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
        EXPECT_EQ(TFxnTopicEditorLogic::FileLinkAction(c.target, folder, path), c.action)
            << c.target.toStdString();
        EXPECT_EQ(path, c.path) << c.target.toStdString();
    }
    QString path;
    EXPECT_EQ(TFxnTopicEditorLogic::FileLinkAction("guide.pdf", QString(), path), A::Nothing);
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

namespace {

// The captions of a menu, separators as "-", the access-key marks dropped.
QStringList captions(const QMenu& aMenu) {
    QStringList out;
    for (const QAction* a : aMenu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : QString(a->text()).remove(u'&'));
    return out;
}

}  // namespace

// The context menu by the Menu key: suggestions for a misspelled word (eleven keep nine), the
// editor's own items, then the program's commands; a suggestion replaces the word; on a plain
// word the spelling part is left out. Add to Dictionary writes the user's word list.
TEST_F(Frame, TheContextMenuOffersSuggestionsAndTheProgramsCommands) {
    const QString dictionary = QStringLiteral("/usr/share/hunspell/en_US");
    ASSERT_TRUE(QFileInfo::exists(dictionary + ".dic")) << "hunspell-en-us is not installed";
    QTemporaryDir home;
    spelling::SpellChecker checker;
    checker.SetEnabled(checker.AddDictionary(1033, dictionary + ".aff", dictionary + ".dic"), true);
    checker.AddUserDictionary(home.filePath("custom.dic"), true);
    TRVEditControl* control = editor()->Editor();
    control->SetSpellCheckerSource([&checker] { return &checker; });
    control->StartLiveSpell();
    control->setFocus();
    QTest::keyClicks(control, "A wrongg word");
    if (const QString out = qEnvironmentVariable("FXN_SCREENSHOTS"); !out.isEmpty())
        editor()->grab().save(out + "/topic-editor-spelling.png");
    auto* service =
        dynamic_cast<TFxnCliServiceRichViewDevExpressPopupMenu*>(editor()->PopupMenuService());
    ASSERT_NE(service, nullptr);
    QMenu* menu = service->Menu();
    auto menuAt = [&](int anOffset) {
        editor()->DocumentEditor()->SetCaret(0, anOffset);
        QTest::keyClick(control, Qt::Key_Menu);
        settle();
        const QStringList out = captions(*menu);
        menu->close();
        return out;
    };
    const QStringList misspelled = menuAt(4);
    ASSERT_FALSE(misspelled.isEmpty());
    const QStringList suggestions =
        TfrmTopicEditor::SpellingSuggestions(checker.SuggestWords("wrongg"));
    ASSERT_FALSE(suggestions.isEmpty());
    EXPECT_EQ(misspelled.mid(0, suggestions.size()), suggestions);
    EXPECT_TRUE(misspelled.contains("Ignore All"));
    EXPECT_TRUE(misspelled.contains("Add to Dictionary"));
    const QStringList plain = menuAt(11);
    EXPECT_FALSE(plain.contains("Ignore All"));
    EXPECT_FALSE(plain.contains(suggestions.first()));
    // The program's commands close the menu: condition, keywords, snippet, the clipboard.
    EXPECT_TRUE(plain.endsWith("Paste")) << plain.join(",").toStdString();
    EXPECT_TRUE(plain.contains("Insert / Edit condition")) << plain.join(",").toStdString();
    // Eleven suggestions keep nine; ten stay ten.
    QStringList eleven;
    for (int i = 0; i < 11; ++i) eleven << QString::number(i);
    EXPECT_EQ(TfrmTopicEditor::SpellingSuggestions(eleven).size(), 9);
    EXPECT_EQ(TfrmTopicEditor::SpellingSuggestions(eleven.mid(0, 10)).size(), 10);
    // Add to Dictionary writes the user's word list and the mark goes.
    editor()->DocumentEditor()->SetCaret(0, 4);
    service->Fill(control);
    for (QAction* a : menu->actions())
        if (QString(a->text()).remove(u'&') == "Add to Dictionary") a->trigger();
    settle();
    QFile words(home.filePath("custom.dic"));
    ASSERT_TRUE(words.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(words.readAll()).contains("wrongg"));
    EXPECT_TRUE(control->SpellMarks(editor()->DocumentEditor()->Document()).empty());
    control->SetSpellCheckerSource(nullptr);
}

// A picture pasted into a topic goes into the project's library (its id becomes the picture's
// text) before the control lays out what changed: the layout is the one a whole layout gives.
TEST_F(Frame, APastedPictureGoesToTheLibraryAndIsLaidOutWithIt) {
    ASSERT_NE(editor(), nullptr);
    TRVEditControl* control = editor()->Editor();
    TRVEditor* edited = editor()->DocumentEditor();
    control->setFocus();
    QTest::keyClicks(control, "A picture: ");
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto* mime = new QMimeData;
    mime->setData("image/png", png);
    QApplication::clipboard()->setMimeData(mime);
    control->Paste();
    settle();
    TRVDocument& doc = edited->Document();
    int picture = -1;
    for (int i = 0; i < doc.ItemCount(); ++i)
        if (dynamic_cast<TRVGraphicItemInfo*>(doc.GetItem(i))) picture = i;
    ASSERT_GE(picture, 0);
    EXPECT_FALSE(doc.GetItem(picture)->ItemText.isEmpty());
    TRVDocLayout whole(doc, *doc.GetRVStyle());
    TRVDisplayContext ctx;
    ctx.PixelsPerInch = int(kRVLayoutDpi);
    whole.Format(control->Layout()->Width(), ctx);
    EXPECT_EQ(control->Layout()->ItemRect(&doc, picture), whole.ItemRect(&doc, picture));
    EXPECT_DOUBLE_EQ(control->Layout()->Height(), whole.Height());
}
