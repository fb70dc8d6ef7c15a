// The safety rules of the script API: documents reach the editor facade through checked handles,
// only temporaries are destroyed, builds refuse project changes, the debug family drives the main
// window, and the search index stays valid JavaScript.
#include <optional>
#include <QCryptographicHash>
#include <QCoreApplication>
#include <QFile>
#include <QWidget>
#include <QProcess>
#include <set>

#include "ApiFixture.h"
#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Debug.h"
#include "data/client/Fxn.Data.Topics.h"
#include "generators/u_Fxn_JsSearchEngine.h"
#include "platform/container/Container.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Every member neutral; the fake below overrides what the cases use.
class NeutralEditor : public IFxnScriptEditor {
public:
    void ApplyStyleToSelection(const TFxnApiObjectRef& /*anEditor*/, int /*aStyleId*/) override {}
    void Clear(const TFxnApiObjectRef& /*anEditor*/) override {}
    void ConvertParagraphBreaksToLineBreaks(const TFxnApiObjectRef& /*anEditor*/,
                                            bool /*doProcessSelectionOnly*/) override {}
    void ConvertSelectionToSnippet(const TFxnApiObjectRef& /*anEditor*/,
                                   bool /*doReplaceSelection*/) override {}
    // An empty result carries no object. FakeEditor replaces this for editors and viewers, while
    // the report helper keeps it.
    TFxnApiObjectResult CreateTemporaryEditor() override { return {}; }
    TFxnApiObjectResult CreateTemporaryReportHelper() override { return {}; }
    TFxnApiObjectResult CreateTemporaryViewer() override { return {}; }
    void DestroyTemporaryEditor(const TFxnApiObjectRef& /*anEditor*/) override {}
    void DestroyTemporaryReportHelper(const TFxnApiObjectRef& /*anEditor*/) override {}
    void DestroyTemporaryViewer(const TFxnApiObjectRef& /*anEditor*/) override {}
    QStringList GetAnchorList(const TFxnApiObjectRef& /*anEditor*/) override { return {}; }
    // The CSS argument is left as it came in; only the override in FakeEditor writes to it.
    QString GetContentAsHtml(const TFxnApiObjectRef& /*anEditor*/,
                             QString& /*aCssContent*/) override {
        return QString();
    }
    QString GetContentAsMarkdown(const TFxnApiObjectRef& /*anEditor*/) override {
        return QString();
    }
    void GetContentAsStream(const TFxnApiObjectRef& /*anEditor*/, QIODevice* /*aStream*/) override {
    }
    QString GetContentAsText(const TFxnApiObjectRef& /*anEditor*/) override { return QString(); }
    QString GetCurrentAnchorName(const TFxnApiObjectRef& /*anEditor*/) override {
        return QString();
    }
    TFxnApiObjectResult GetCurrentItem(const TFxnApiObjectRef& /*anEditor*/) override { return {}; }
    QString GetCurrentPictureAltText(const TFxnApiObjectRef& /*anEditor*/) override {
        return QString();
    }
    int GetCurrentPictureBackColor(const TFxnApiObjectRef& /*anEditor*/) override { return 0; }
    int GetCurrentPictureHeight(const TFxnApiObjectRef& /*anEditor*/,
                                bool /*doConstrainProportions*/) override {
        return 0;
    }
    int GetCurrentPictureMarginLeftRight(const TFxnApiObjectRef& /*anEditor*/) override {
        return 0;
    }
    int GetCurrentPictureMarginTopBottom(const TFxnApiObjectRef& /*anEditor*/) override {
        return 0;
    }
    int GetCurrentPicturePadding(const TFxnApiObjectRef& /*anEditor*/) override { return 0; }
    int GetCurrentPictureVAlign(const TFxnApiObjectRef& /*anEditor*/) override { return 0; }
    int GetCurrentPictureWidth(const TFxnApiObjectRef& /*anEditor*/,
                               bool /*doConstrainProportions*/) override {
        return 0;
    }
    QStringList GetUsedLibraryItems(const TFxnApiObjectRef& /*anEditor*/) override { return {}; }
    void InsertAnchorBeforeCurrentItem(const TFxnApiObjectRef& /*anEditor*/,
                                       const QString& /*aName*/) override {}
    void InsertCondition(const TFxnApiObjectRef& /*anEditor*/, const QString& /*anOperation*/,
                         const QString& /*aCondition*/) override {}
    void InsertContentFromHTML(const TFxnApiObjectRef& /*anEditor*/,
                               const QString& /*aHtmlContent*/) override {}
    bool InsertFile(const TFxnApiObjectRef& /*anEditor*/, const QString& /*aFile*/) override {
        return false;
    }
    bool InsertFileFromLibraryItem(const TFxnApiObjectRef& /*anEditor*/,
                                   const QString& /*aLibraryItem*/,
                                   bool /*doImportNewImagesToLibrary*/) override {
        return false;
    }
    void InsertHyperLinkToTopicId(const TFxnApiObjectRef& /*anEditor*/, const QString& /*aText*/,
                                  const QString& /*aLinkedTopicId*/) override {}
    void InsertHyperLinkToUrl(const TFxnApiObjectRef& /*anEditor*/, const QString& /*aText*/,
                              const QString& /*anUrl*/) override {}
    void InsertLibraryItem(const TFxnApiObjectRef& /*anEditor*/, const QString& /*aLibraryItem*/,
                           bool /*OnlyReplaceContent*/) override {}
    bool InsertLibraryItemContent(const TFxnApiObjectRef& /*anEditor*/,
                                  const QString& /*aLibraryItem*/) override {
        return false;
    }
    void InsertPageBreakBeforeCurrentItem(const TFxnApiObjectRef& /*anEditor*/) override {}
    bool InsertStream(const TFxnApiObjectRef& /*anEditor*/, QIODevice* /*aStream*/) override {
        return false;
    }
    void InsertTopicContent(const TFxnApiObjectRef& /*anEditor*/,
                            const QString& /*aTopicId*/) override {}
    bool IsEmpty(const TFxnApiObjectRef& /*anEditor*/) override { return false; }
    void MoveCaret(const TFxnApiObjectRef& /*anEditor*/, int /*aDirection*/) override {}
    void MoveCaretTo(const TFxnApiObjectRef& /*anEditor*/, int /*X*/, int /*Y*/) override {}
    void MoveCarretToEnd(const TFxnApiObjectRef& /*anEditor*/) override {}
    void ProcessConditionalsForCurrentBuild(const TFxnApiObjectRef& /*anEditor*/) override {}
    void RemoveCurrentAnchor(const TFxnApiObjectRef& /*anEditor*/) override {}
    bool ReplaceLibraryItems(const TFxnApiObjectRef& /*anEditor*/) override { return false; }
    void SetAsTopicContent(const TFxnApiObjectRef& /*anEditor*/,
                           const QString& /*aTopicId*/) override {}
    bool SetContent(const TFxnApiObjectRef& /*anEditor*/, QIODevice* /*aContentStream*/) override {
        return false;
    }
    void SetCurrentCellsAlignment(const TFxnApiObjectRef& /*anEditor*/,
                                  int /*anHVAlignment*/) override {}
    void SetCurrentPictureAltText(const TFxnApiObjectRef& /*anEditor*/,
                                  const QString& /*anAltText*/) override {}
    void SetCurrentPictureBackColor(const TFxnApiObjectRef& /*anEditor*/, int /*aColor*/) override {
    }
    void SetCurrentPictureHeight(const TFxnApiObjectRef& /*anEditor*/, int /*aNewHeight*/,
                                 bool /*doConstrainProportions*/) override {}
    void SetCurrentPictureMarginLeftRight(const TFxnApiObjectRef& /*anEditor*/,
                                          int /*aNewMargin*/) override {}
    void SetCurrentPictureMarginTopBottom(const TFxnApiObjectRef& /*anEditor*/,
                                          int /*aNewMargin*/) override {}
    void SetCurrentPicturePadding(const TFxnApiObjectRef& /*anEditor*/,
                                  int /*aNewSpacing*/) override {}
    void SetCurrentPictureVAlign(const TFxnApiObjectRef& /*anEditor*/,
                                 int /*aNewVAlign*/) override {}
    void SetCurrentPictureWidth(const TFxnApiObjectRef& /*anEditor*/, int /*aNewWidth*/,
                                bool /*doConstrainProportions*/) override {}
    void SyntaxHighlightSelection(const TFxnApiObjectRef& /*anEditor*/,
                                  const QString& /*aLanguageCode*/) override {}
    void TogglePageBreak(const TFxnApiObjectRef& /*anEditor*/) override {}
    void UpdateLibraryItem(const TFxnApiObjectRef& /*anEditor*/,
                           const QString& /*anItemId*/) override {}
};

// Documents are strings; an item is a pointer into its document's items.
class FakeEditor : public NeutralEditor {
public:
    // The item lives inside its document, so its address is valid only as long as the Doc is.
    struct Doc {
        QString text;
        int item = 0;
    };
    // Owns the documents made and not yet destroyed. Its size tells the tests whether a refused
    // call freed something.
    std::set<Doc*> live;
    // Counts the GetContentAsText calls that came without a usable document.
    int nilCalls = 0;
    // Frees the documents that scripts left behind, as the refusal cases do on purpose.
    ~FakeEditor() override {
        for (Doc* d : live) delete d;
    }
    // Gives the document behind a reference, or null for an empty reference and for a document
    // item. The item has to be sorted out before the cast, since its pointer leads to the int
    // inside a Doc and not to a Doc.
    Doc* doc(const TFxnApiObjectRef& r) {
        if (!r || r.Kind == TFxnApiObjects::koDocumentItem) return nullptr;
        return static_cast<Doc*>(r.Native);
    }
    // Registers each new document as live before handing it out. Editors and viewers are both
    // plain Docs here, so the fake cannot tell one from the other.
    TFxnApiObjectResult make() {
        Doc* d = new Doc;
        live.insert(d);
        return {d};
    }
    TFxnApiObjectResult CreateTemporaryEditor() override { return make(); }
    TFxnApiObjectResult CreateTemporaryViewer() override { return make(); }
    // Expects a document from make() that is still live and checks neither kind nor origin. Wrong
    // objects therefore have to be refused before the call reaches the facade, which is what the
    // tests below look for.
    void free(const TFxnApiObjectRef& r) {
        live.erase(static_cast<Doc*>(r.Native));
        delete static_cast<Doc*>(r.Native);
    }
    void DestroyTemporaryEditor(const TFxnApiObjectRef& r) override { free(r); }
    void DestroyTemporaryViewer(const TFxnApiObjectRef& r) override { free(r); }
    void InsertContentFromHTML(const TFxnApiObjectRef& r, const QString& html) override {
        if (Doc* d = doc(r)) d->text += html;
    }
    QString GetContentAsText(const TFxnApiObjectRef& r) override {
        Doc* d = doc(r);
        // Reached for an empty reference and for a document item alike, as doc() gives null for
        // both.
        if (!d) ++nilCalls;
        return d ? d->text : QString();
    }
    QString GetContentAsHtml(const TFxnApiObjectRef& r, QString& css) override {
        // The incoming CSS is put into the returned HTML, so a test can see what the facade
        // received as well as what it sent back.
        const QString before = css;
        css = QStringLiteral("p{}");
        return doc(r) ? QStringLiteral("<p>") + before + QStringLiteral("</p>") : QString();
    }
    // Two different heights make the flag visible in the result: 96 when constrained, 192 when
    // not, and 0 without a document.
    int GetCurrentPictureHeight(const TFxnApiObjectRef& r, bool doConstrain) override {
        return doc(r) ? (doConstrain ? 96 : 192) : 0;
    }
    TFxnApiObjectResult GetCurrentItem(const TFxnApiObjectRef& r) override {
        Doc* d = doc(r);
        return d ? TFxnApiObjectResult{&d->item} : TFxnApiObjectResult{};
    }
};

// Runs scripts against the fake. The fake is a member, so each test starts with no documents and a
// zero count.
class Editor : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The slot has to be filled before the host is built, as FxnEditor is bound while the host
        // is constructed.
        TFxnScriptApiObjects::Editor() = &fake;
        api = std::make_unique<ApiHost>();  // a host that binds FxnEditor to the fake
    }
    void TearDown() override {
        // The slot is global while the fake ends with this fixture. Left set, it would point to a
        // dead object in later tests, among them the one that needs no facade at all.
        TFxnScriptApiObjects::Editor() = nullptr;
        ApiFixture::TearDown();
    }
    FakeEditor fake;
};

// Editor b keeps 'two' after a is destroyed, and reading a gives an empty text, hence "two||". The
// second destroy of a raises inside the script, whose handler prints "refused".
TEST_F(Editor, TemporariesAreIndependentAndDestroyedOnce) {
    EXPECT_EQ(
        Run("var a := FxnEditor.CreateTemporaryEditor; var b := FxnEditor.CreateTemporaryEditor;"
            "FxnEditor.InsertContentFromHTML(a, 'one'); FxnEditor.InsertContentFromHTML(b, 'two');"
            "FxnEditor.DestroyTemporaryEditor(a); Print(FxnEditor.GetContentAsText(b) + '|' +"
            " FxnEditor.GetContentAsText(a) + '|');"
            "try FxnEditor.DestroyTemporaryEditor(a); except Print('refused'); end;"
            "FxnEditor.DestroyTemporaryEditor(b);")
            .toStdString(),
        "two||refused");
    // Both documents were freed through the facade, so nothing is left for the fake's destructor.
    EXPECT_TRUE(fake.live.empty());
    EXPECT_EQ(fake.nilCalls, 1);  // the destroyed editor arrived as nil
}

// Each case hands a destroy member something it must not accept. The raised error shows up in the
// output of Run, and the number of live documents shows that nothing was freed.
TEST_F(Editor, DestroyingWhatIsNoMatchingTemporaryRaisesAndFreesNothing) {
    const char* cases[] = {
        "FxnEditor.DestroyTemporaryEditor(FxnEditor.GetCurrentItem(e));",  // a document item
        "FxnEditor.DestroyTemporaryEditor(v);",                            // a viewer
        "FxnEditor.DestroyTemporaryViewer(e);",                            // an editor
        "FxnEditor.DestroyTemporaryEditor(TStringList.Create);",           // no document at all
        "FxnEditor.DestroyTemporaryEditor(FxnUI.GetTopicEditorObject);",   // nil
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        // Every script makes one editor and one viewer, even where the case uses neither, so that
        // the total after the loop is easy to state.
        const QString out = Run(QStringLiteral("var e := FxnEditor.CreateTemporaryEditor;"
                                               "var v := FxnEditor.CreateTemporaryViewer;") +
                                QString::fromLatin1(c));
        EXPECT_TRUE(out.contains(QLatin1String("Only an object made by the matching")))
            << out.toStdString();
    }
    // Five cases with two documents each leave ten alive. A lower number means that a refused call
    // still freed one.
    EXPECT_EQ(fake.live.size(), 2u * std::size(cases));
}

// The item is fetched while its document lives and used after the document is gone. Its stored
// address would dangle by then, so the reference must not reach the fake as a usable document. A
// TStringList, which is no document, is held to the same result.
TEST_F(Editor, ItemsOfAFreedDocumentArriveAsNil) {
    EXPECT_EQ(Run("var e := FxnEditor.CreateTemporaryEditor; var it := FxnEditor.GetCurrentItem(e);"
                  "FxnEditor.DestroyTemporaryEditor(e); Print(FxnEditor.GetContentAsText(it));"
                  "Print(FxnEditor.GetContentAsText(TStringList.Create));")
                  .toStdString(),
              "");
    // One call for the stale item and one for the TStringList: both must reach the facade without
    // a document and return an empty text without raising.
    EXPECT_EQ(fake.nilCalls, 2);
}

// The script passes 'junk', yet the HTML is "<p></p>", so the facade got an empty CSS string;
// "p{}" then comes back in the variable. The heights 192, 192 and 96 belong to no argument, False
// and True, which shows that the omitted argument means False.
TEST_F(Editor, OutputOnlyCssAndDefaults) {
    EXPECT_EQ(Run("var e := FxnEditor.CreateTemporaryEditor; var css := 'junk';"
                  "var h := FxnEditor.GetContentAsHtml(e, css); Print(h + '|' + css + '|' +"
                  " IntToStr(FxnEditor.GetCurrentPictureHeight(e)) +"
                  " IntToStr(FxnEditor.GetCurrentPictureHeight(e, False)) +"
                  " IntToStr(FxnEditor.GetCurrentPictureHeight(e, True)));"
                  "FxnEditor.DestroyTemporaryEditor(e);")
                  .toStdString(),
              "<p></p>|p{}|19219296");
}

// With the slot empty, creating gives nil, the text is empty, IsEmpty is False and the width is 0,
// which prints "TrueFalse0". Destroying that nil does not raise here, whereas with a facade in
// place nil is refused.
TEST_F(ApiFixture, WithoutAnEditorFacadeTheMembersAreNeutral) {
    EXPECT_EQ(Run("var e := FxnEditor.CreateTemporaryEditor; Print(BoolToStr(e = nil) +"
                  " FxnEditor.GetContentAsText(e) + BoolToStr(FxnEditor.IsEmpty(e)) +"
                  " IntToStr(FxnEditor.GetCurrentPictureWidth(e)));"
                  "FxnEditor.DestroyTemporaryEditor(e);")
                  .toStdString(),
              "TrueFalse0");
}

// ---- Builds refuse changes of the open project ----------------------------------------------

QByteArray FileHash(const QString& path) {
    // A file that cannot be opened gives an empty array, which differs from every SHA-256 digest,
    // as those hold 32 bytes.
    QFile f(path);
    return f.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

TEST_F(ApiFixture, ABuildRefusesToCloseOrSaveTheProject) {
    // Saving first gives a settled file to compare with; otherwise changes pending from the set-up
    // could blur the comparison.
    connection->Projects().SaveProject();
    const QByteArray before = FileHash(projectFile);
    // Held in an optional so that the build can be ended in the middle of the test, after which
    // the same members are tried again.
    auto build = std::make_optional<TFxnRunningBuildScope>();
    build->Build().CurrentBuildId = [] { return QStringLiteral("build"); };
    const char* calls[] = {"FxnProjects.CloseProject",
                           "FxnProjects.SaveProject",
                           "FxnProjects.DeleteProject",
                           "FxnProjects.NewProject('x.fxn')",
                           "FxnProjects.OpenProject('x.fxn', True)",
                           "FxnProjects.MoveProject('x.fxn')",
                           "FxnProjects.CopyProject('x.fxn', True)"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        // The topic created first leaves an unsaved change in the project. If the following call
        // did save, the file would get a different hash.
        const QString out =
            Run(QStringLiteral("FxnTopics.CreateTopic; ") + QString::fromLatin1(call) + u';');
        EXPECT_TRUE(
            out.contains(QLatin1String("This operation is not allowed while a build is running.")))
            << out.toStdString();
        // Checked after each call, so a project that was closed is blamed on the member that
        // closed it.
        EXPECT_TRUE(connection->Projects().GetProjectIsOpen());
    }
    // Ends the build. The hash must still equal the first one, since none of the seven calls was
    // allowed to write.
    build.reset();
    EXPECT_EQ(FileHash(projectFile), before);
    // Outside a build the same members work.
    EXPECT_EQ(Run("FxnProjects.SaveProject; Print(BoolToStr(FxnProjects.GetProjectModified));")
                  .toStdString(),
              "False");
    // The topics created in the loop were still waiting in memory, and this save writes them, so
    // the hash has to change now. It also shows that the equal hashes above were not due to a lack
    // of changes.
    EXPECT_NE(FileHash(projectFile), before);
}

// ---- Debug -----------------------------------------------------------------------------------

struct FakeMainWindow : IFxnScriptMainWindow {
    QString caption;
    // The zeros mark values that no call has set; the tests expect nonzero sizes.
    int width = 0, height = 0, message = 0;
    void SetCaption(const QString& c) override { caption = c; }
    void SetSize(int w, int h) override {
        width = w;
        height = h;
    }
    void BroadcastMessage(int m) override { message = m; }
};

// Drives the debug members against a recording window. Called without arguments, SetMainFormSize
// uses 1280 by 720.
TEST(Debug, MainWindowAndScreencastHistory) {
    FakeMainWindow window;
    TFxnScriptApiObjects::MainWindow() = &window;
    ApiHost api;
    EXPECT_EQ(api.Run("FxnDebug.SetMainFormSize; FxnDebug.CleanMainFormCaption;").toStdString(),
              "");
    EXPECT_EQ(window.width, 1280);
    EXPECT_EQ(window.height, 720);
    EXPECT_EQ(window.caption, QStringLiteral("Folionix"));
    EXPECT_EQ(
        api.Run("FxnDebug.SetMainFormSize(800, 600); FxnDebug.PrepareForScreencast;").toStdString(),
        "");
    // The script set 800 by 600 just before, so a width of 1280 can only come from
    // PrepareForScreencast.
    EXPECT_EQ(window.width, 1280);
    EXPECT_EQ(window.message, CM_RefreshHistory);
    container::Container& c = container::ServiceLocator::global();
    // An assertion rather than an expectation, because the lines below resolve the service and
    // need it to be registered.
    ASSERT_TRUE(c.isRegistered<IFxnCliOptionsSettings>());
    EXPECT_EQ(c.resolve<IFxnCliOptionsSettings>().GetRecentProjects().size(), 2u);
    EXPECT_EQ(c.resolve<IFxnCliOptionsSettings>().GetRecentPlaces().size(), 1u);
    // The same sample list as the debug service's, in the user's projects folder.
    IFxnCliOptionsSettings& settings = c.resolve<IFxnCliOptionsSettings>();
    // Reads the settings anew at each call, which allows a comparison before and after the list is
    // filled again. Only the paths and their order are compared.
    auto paths = [&settings] {
        QStringList out;
        for (const auto& item : settings.GetRecentProjects()) out << item.path;
        return out;
    };
    const QStringList scripted = paths();
    // Filling the history a second time, now directly from C++, must give the same paths: the
    // script member uses the same list, and a repeat neither adds nor reorders entries.
    FxnFillScreencastHistory(settings);
    EXPECT_EQ(paths(), scripted);
    // The window is a local of this test, so the global slot must not keep its address. Clearing
    // it also sets up the last check, where the members have to run without an error and without a
    // window.
    TFxnScriptApiObjects::MainWindow() = nullptr;
    // Without a main window only the history changes.
    EXPECT_EQ(api.Run("FxnDebug.SetMainFormSize; FxnDebug.PrepareForScreencast;").toStdString(),
              "");
}

// The program's window as the shell registers it: title, size and the screencast message reach
// it and the other top-level windows; once it is gone the members reach nothing.
TEST(Debug, TheRegisteredWindowTakesTheMembers) {
    // A real widget that notes the broadcast messages it receives. The event type is tested before
    // the cast, and each event still goes on to QWidget, which needs it for its normal work.
    struct Window : QWidget {
        QList<int> messages;
        bool event(QEvent* e) override {
            if (e->type() == TFxnBroadcastEvent::EventType())
                messages << static_cast<TFxnBroadcastEvent*>(e)->Msg;
            return QWidget::event(e);
        }
    };
    // On the heap so that the test can destroy it while it is still registered.
    auto main = std::make_unique<Window>();
    // Never registered. It shows that the broadcast goes to other top-level windows as well.
    Window other;
    FxnRegisterScriptMainWindow(main.get());
    ApiHost api;
    EXPECT_EQ(
        api.Run("FxnDebug.SetMainFormSize(800, 600); FxnDebug.CleanMainFormCaption;").toStdString(),
        "");
    EXPECT_EQ(main->size(), QSize(800, 600));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Folionix"));
    EXPECT_EQ(api.Run("FxnDebug.PrepareForScreencast;").toStdString(), "");
    // The broadcast is posted and not sent directly, so the messages arrive only when the queue is
    // worked off here.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(main->size(), QSize(1280, 720));
    EXPECT_EQ(main->messages, QList<int>{CM_RefreshHistory});
    EXPECT_EQ(other.messages, QList<int>{CM_RefreshHistory});
    // Destroys the window without unregistering it first. The next script would touch freed memory
    // if the registration kept a plain pointer to it.
    main.reset();
    EXPECT_EQ(api.Run("FxnDebug.SetMainFormSize; FxnDebug.PrepareForScreencast;").toStdString(),
              "");
    // Works off the queue again, so that a message posted by mistake would be delivered and show
    // up as a second entry in the list.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(other.messages, QList<int>{CM_RefreshHistory});  // nothing posted without the window
    // Registering null has to empty the global slot, which leaves nothing behind for other tests.
    FxnRegisterScriptMainWindow(nullptr);
    EXPECT_EQ(TFxnScriptApiObjects::MainWindow(), nullptr);
}

// ---- Search index ------------------------------------------------------------------------------

TEST_F(ApiFixture, SearchIndexWithQuotesAndBackslashesEvaluatesInNode) {
    // Two topics are indexed under three words: 'alpha beta' for the first and 'gamma' for the
    // second. Only the first gets a help id. The two topic ids are printed ahead of the index so
    // that the C++ side can recognise them later.
    const QString out =
        Run("var a := FxnTopics.CreateTopic; FxnTopics.SetTopicHelpId(a, 'x');"
            "FxnJsSearchEngine.ClearSearchData; FxnJsSearchEngine.AddSearchData('alpha beta', a);"
            "var b := FxnTopics.CreateTopic; FxnJsSearchEngine.AddSearchData('gamma', b);"
            "PrintLn(a); PrintLn(b); Print(FxnJsSearchEngine.GetJsData);");
    // PrintLn ends its line with CR LF and Print does not, so the output splits into the first id,
    // the second id and the index. This works only while the index itself holds no CR LF.
    const QStringList lines = out.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3) << out.toStdString();
    // Help ids the data layer would refuse through the API come from the build's help-id hook.
    auto build = std::make_optional<TFxnRunningBuildScope>();
    // Gives the first topic a help id with a quote and the second one with a single backslash, the
    // two characters that can break a JavaScript string; other topics keep their stored id. The
    // hook reads lines by reference, so that list has to outlive the build.
    build->Build().Hook_HelpID = [&](const QString& id, const QString& stored) {
        return id == lines[0]   ? QStringLiteral("it's")
               : id == lines[1] ? QStringLiteral("c:\\d")
                                : stored;
    };
    // The global engine still holds the words the script added. Asking it again while the hook is
    // active yields the same index with the awkward help ids in its links.
    const QString js = TFxnJsSearchEngine::Global().GetJsData();
    build.reset();
    // oWl holds each word and its entries in turn.
    QProcess node;
    // Node has no window object, so an empty one is defined ahead of the generated code. The
    // appended statement prints the link of each topic and the length of the word list.
    node.start(QStringLiteral("node"),
               {QStringLiteral("-e"),
                QStringLiteral("var window={};") + js +
                    QStringLiteral(";console.log(aTl[0][0]+'|'+aTl[1][0]+'|'+oWl.length)")});
    // Fails when node cannot be started as well as when it needs more than 20 seconds.
    ASSERT_TRUE(node.waitForFinished(20000));
    // Both ids must come back unchanged after evaluation; a badly escaped one would alter the text
    // or stop the script before it prints. The three words take two places each in the list, which
    // makes 6.
    EXPECT_EQ(QString::fromUtf8(node.readAllStandardOutput()).trimmed().toStdString(),
              "it's.html|c:\\d.html|6")
        << js.toStdString();
    // The index printed by the script was made before the hook existed, so it still links the
    // first topic by its stored help id 'x'.
    EXPECT_TRUE(lines[2].contains(QLatin1String("['x.html'"))) << lines[2].toStdString();
}

}  // namespace
