// The user-interface facade: current objects of the window tables, the pending editor position,
// the trees' selections, the built-in variables and the date and time pattern language.
#include <memory>
#include <QDate>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/Fxn.Cli.Services.Events.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.ProjectsMetaEx.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.UI.h"
#include "platform/container/Container.h"

using namespace fxn;

namespace {

// Drives the user-interface facade without real windows. The fixture registers handlers on the
// global event service that answer the facade's requests for an editor and a tree with recording
// fakes, so a test can check which calls arrive there. A position request either reaches the view
// at once or stays pending until the editor-ready event is raised with a view. The facade and the
// data classes each keep a current topic of their own, and tests set the two apart to show which
// one a result follows. The date and time patterns are checked separately, against fixed moments
// and locales.
IFxnCliServiceEvents& events() {
    return container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
}

// A rich-text view that records what it is asked to do.
struct View : QObject, IFxnUIRichView {
    bool editable = true;
    // Calls in the order they came, as text such as "select 3 4", so comparing one list checks the
    // arguments, the order and that nothing extra was asked. The queries IsEditable and CanFocus
    // are left out, so a test does not depend on how often the facade asks them.
    QStringList calls;
    bool IsEditable() override { return editable; }
    void SelectLinear(int s, int l) override {
        calls << QStringLiteral("select %1 %2").arg(s).arg(l);
    }
    void SetCaretLinear(int p) override { calls << QStringLiteral("caret %1").arg(p); }
    void GoToCheckpoint(const QString& n) override { calls << QStringLiteral("checkpoint ") + n; }
    void ScrollToSelection() override { calls << QStringLiteral("scroll"); }
    bool CanFocus() override { return true; }
    void FocusSilently() override { calls << QStringLiteral("focus"); }
};

// A tree with a selection and an in-place edit.
struct Tree : QObject, IFxnUITree {
    QStringList selection;
    bool editing = true;
    // Counts the restores, because the saved and the restored selection are equal and the list
    // alone could not show that RestoreSelection ran.
    int restored = 0;
    bool IsInplaceEditing() override { return editing; }
    void CancelInplaceEdit() override { editing = false; }
    QStringList SaveSelection() override { return selection; }
    void RestoreSelection(const QStringList& s) override {
        selection = s;
        ++restored;
    }
};

// Each test gets a project of its own in a temporary directory, with two captioned topics. The
// fakes are members, so they live as long as the handlers that hand out their addresses.
class Facade : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection = std::make_unique<TmodDataConnection>();
        ASSERT_FALSE(
            connection->Projects().NewProject(dir.filePath(QStringLiteral("ui.fxn"))).isEmpty());
        ui = &connection->UI();
        editorProc = events().OnTopicEditorRvEditorNeeded().Add([this](QObject*& e) {
            // Leaving the reference untouched is how the handler says that there is no editor yet.
            if (answerEditor) e = &view;
        });
        controlProc = container::makeDelegate<TUIControlType, QObject*&>(
            [this](TUIControlType t, QObject*& c) {
                // Only the table of contents tree is answered. A request for another control, such
                // as the keyword tree, gets nothing, and a test below relies on that.
                if (t == TUIControlType::uiTreeToc) c = &tree;
            });
        events().OnUIControlNeeded().Add(controlProc);
        first = connection->Topics().CreateTopic();
        second = connection->Topics().CreateTopic();
        connection->Topics().SetTopicCaption(first, QStringLiteral("First"));
        connection->Topics().SetTopicCaption(second, QStringLiteral("Second"));
    }
    void TearDown() override {
        // The event service outlives the fixture and both handlers capture this, so they must be
        // removed before the fixture goes. A handler left behind would be called on a destroyed
        // object by the next test.
        events().OnTopicEditorRvEditorNeeded().Remove(editorProc);
        events().OnUIControlNeeded().Remove(controlProc);
        connection->Projects().CloseProject();
        connection.reset();
    }
    // The topic editor has loaded the topic shown.
    void editorReady() { events().OnTopicEditorReady().Invoke(&view); }

    QTemporaryDir dir;
    std::unique_ptr<TmodDataConnection> connection;
    // Points into the connection, which owns the facade, so it is not valid after TearDown has
    // reset the connection.
    TFxnUI* ui = nullptr;
    View view;
    bool answerEditor = true;  // false: the topic is still loading
    Tree tree;
    // Both delegates are kept because Remove needs the same one that was added.
    TFxnEventProc<QObject*&> editorProc;
    TFxnEventOutProc<TUIControlType, QObject*> controlProc;
    QString first, second;
};

}  // namespace

TEST_F(Facade, CurrentObjectsMoveTheWindowTablesOnly) {
    ASSERT_TRUE(ui->SetCurrentTopic(second));
    EXPECT_EQ(ui->GetCurrentTopic(), second);
    // An unknown id is refused with false and the topic chosen before stays current.
    EXPECT_FALSE(ui->SetCurrentTopic(QStringLiteral("NOSUCHTOPIC")));
    EXPECT_EQ(ui->GetCurrentTopic(), second);
    // The data-access classes' cursor stays where it was.
    connection->Topics().SetCurrentTopic(first);
    EXPECT_EQ(ui->GetCurrentTopic(), second);
    EXPECT_EQ(connection->Topics().GetCurrentTopic(), first);

    connection->Topics().SetTopicHelpId(first, QStringLiteral("Intro"));
    // The help id was stored as "Intro" and is found as "INTRO", so the lookup ignores case.
    EXPECT_TRUE(ui->SetCurrentTopicByHelpId(QStringLiteral("INTRO")));
    EXPECT_EQ(ui->GetCurrentTopic(), first);
    EXPECT_FALSE(ui->SetCurrentTopicByHelpId(QStringLiteral("Missing")));
    EXPECT_EQ(ui->GetCurrentTopic(), first);
}

TEST_F(Facade, PendingPositionWaitsForTheEditorOfAnotherTopic) {
    ASSERT_TRUE(ui->SetCurrentTopic(first));
    // The topic shown: at once.
    ui->SetCurrentTopicAndSelect(first, 3, 4);
    EXPECT_EQ(view.calls, (QStringList{"select 3 4", "scroll", "focus"}));
    // Another topic: selected now, applied when its editor is ready, once.
    view.calls.clear();
    // The fake editor answers here, yet nothing may be applied: it still stands for the topic just
    // left, and position 5 would land in the wrong text. The length 0 is a real request, unlike -1
    // in the next test.
    ui->SetCurrentTopicAndSelect(second, 5, 0);
    EXPECT_EQ(ui->GetCurrentTopic(), second);
    EXPECT_TRUE(view.calls.isEmpty());
    editorReady();
    EXPECT_EQ(view.calls, (QStringList{"select 5 0", "scroll", "focus"}));
    view.calls.clear();
    // A second ready event must find nothing pending, or each reload of the editor would move the
    // user's selection again.
    editorReady();
    EXPECT_TRUE(view.calls.isEmpty());
    // Something that is no rich-text view leaves the request pending.
    ui->SetCurrentTopicAndPlaceCursor(first, 2);
    // A plain QObject does not implement the rich-text interface. The facade must neither use it
    // nor drop the request, so the caret call arrives with the next real view.
    QObject other;
    events().OnTopicEditorReady().Invoke(&other);
    editorReady();
    EXPECT_EQ(view.calls, (QStringList{"caret 2", "scroll", "focus"}));
}

TEST_F(Facade, SelectionWinsOverCaretWhichWinsOverCheckpoint) {
    struct Case {
        const char* name;
        // Makes one or more requests for the topic passed in. Their order in a case runs from
        // weaker to stronger or the reverse, since the kind of request decides and not which came
        // last.
        std::function<void(TFxnUI&, const QString&)> requests;
        bool editable;
        QStringList expected;
    };
    // With length -1 the later selection request loses to the caret at 7. A checkpoint is not
    // followed by a scroll, while a selection and a caret are. A view that is not editable gets no
    // position at all, only the focus.
    const Case cases[] = {
        {"selection over caret and checkpoint",
         [](TFxnUI& u, const QString& t) {
             u.SetCurrentTopicAndShowCheckpoint(t, QStringLiteral("cp"));
             u.SetCurrentTopicAndPlaceCursor(t, 7);
             u.SetCurrentTopicAndSelect(t, 1, 2);
         },
         true,
         {"select 1 2", "scroll", "focus"}},
        {"a length of -1 gives way to the caret",
         [](TFxnUI& u, const QString& t) {
             u.SetCurrentTopicAndPlaceCursor(t, 7);
             u.SetCurrentTopicAndSelect(t, 1, -1);
         },
         true,
         {"caret 7", "scroll", "focus"}},
        {"caret over checkpoint",
         [](TFxnUI& u, const QString& t) {
             u.SetCurrentTopicAndShowCheckpoint(t, QStringLiteral("cp"));
             u.SetCurrentTopicAndPlaceCursor(t, 7);
         },
         true,
         {"caret 7", "scroll", "focus"}},
        {"checkpoint",
         [](TFxnUI& u, const QString& t) { u.SetCurrentTopicAndShowCheckpoint(t, "cp"); },
         true,
         {"checkpoint cp", "focus"}},
        {"read-only view only takes the focus",
         [](TFxnUI& u, const QString& t) { u.SetCurrentTopicAndPlaceCursor(t, 7); },
         false,
         {"focus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Going back to the first topic makes the first request of every case a change of topic.
        // Without it, the second case would start with its topic already shown.
        ASSERT_TRUE(ui->SetCurrentTopic(first));
        view.editable = c.editable;
        // Requests made while the editor is still loading wait together.
        answerEditor = false;
        view.calls.clear();
        c.requests(*ui, second);
        // The first request already makes the topic current, so a further one would be applied at
        // once if an editor answered. That is why the answer is switched back on only after all
        // requests are made.
        answerEditor = true;
        EXPECT_TRUE(view.calls.isEmpty());
        editorReady();
        EXPECT_EQ(view.calls, c.expected);
    }
}

TEST_F(Facade, SelectedNodesAreVisitedUntilTheDelegateStops) {
    tree.selection = {first, second};
    QStringList visited;
    ui->ForEachSelectedTopicDo([&](const QString& id) {
        visited << id;
        // True means stop: of the two selected topics only the first is visited.
        return true;
    });
    EXPECT_EQ(visited, QStringList{first});
    EXPECT_FALSE(tree.editing);  // the in-place edit was cancelled first
    EXPECT_EQ(tree.selection, (QStringList{first, second}));
    EXPECT_EQ(tree.restored, 1);
    // An error of the delegate still restores the selection; a tree nobody answers does nothing.
    EXPECT_THROW(ui->ForEachSelectedTopicDo(
                     [](const QString&) -> bool { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    EXPECT_EQ(tree.restored, 2);
    // The comma expression below counts the visit and returns false, which would let the walk go
    // on. The count stays 0 because no handler answers for the keyword tree.
    int calls = 0;
    ui->ForEachSelectedKeywordDo([&](const QString&) { return ++calls, false; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ui->GetControl(TUIControlType::uiTreeKeywords), nullptr);
}

TEST_F(Facade, BuiltInVariables) {
    EXPECT_EQ(GetBuiltInVariableCaption(QStringLiteral("09911E0E49C44D75A706105FB8797E5A")),
              QStringLiteral("Year - long"));
    // The same id in lower case finds the same caption.
    EXPECT_EQ(GetBuiltInVariableCaption(QStringLiteral("09911e0e49c44d75a706105fb8797e5a")),
              QStringLiteral("Year - long"));
    EXPECT_TRUE(GetBuiltInVariableCaption(QStringLiteral("NOSUCHID")).isEmpty());
    EXPECT_TRUE(GetBuiltInVariableValue(QStringLiteral("NOSUCHID")).isEmpty());
    // Adding or removing a built-in variable changes this count.
    EXPECT_EQ(FxnBuiltInVariables().size(), 20u);

    const QString title = QStringLiteral("B9235B49A5C64DEEAD6502F78F73EC3D");
    const QString topicTitle = QStringLiteral("28B12790AD814335B259D5BF8DC67AD1");
    const QString date = QStringLiteral("6B1CCA8480784B0DA83E2D173605ACEC");
    const QString pageNumber = QStringLiteral("F8E10321CC6B4D6D981EB13776E2AA16");
    connection->Projects().SetProjectTitle(QStringLiteral("Manual"));
    EXPECT_EQ(GetBuiltInVariableValue(title), QStringLiteral("Manual"));
    EXPECT_TRUE(GetBuiltInVariableValue(pageNumber).isEmpty());
    // The library answers the value as a system variable's text.
    EXPECT_EQ(connection->LibraryItems().GetItemContentAsText(title), QStringLiteral("Manual"));

    // The topic title follows the tree, and during a build the generator's topic.
    ui->SetCurrentTopic(first);
    // The facade stays on the first topic while the data classes move to the second, so the
    // caption returned tells which of the two was read.
    connection->Topics().SetCurrentTopic(second);
    EXPECT_EQ(GetBuiltInVariableValue(topicTitle), QStringLiteral("First"));
    {
        // The build counts as running only while this object lives. The inner block ends it before
        // the date checks.
        TFxnRunningBuildScope build;
        build->CurrentBuildId = [] { return QStringLiteral("BUILD"); };
        EXPECT_EQ(GetBuiltInVariableValue(topicTitle), QStringLiteral("Second"));
    }

    // A stored pattern wins whatever the project language.
    TFxnProjectDateTimeFormat formats = connection->ProjectsMetaEx().GetProjectDateTimeFormat();
    // Here mm is the month, whereas the Qt pattern used for comparison below writes it MM. The
    // other formats were read first and are written back unchanged.
    formats.Date = QStringLiteral("yyyy-mm-dd");
    connection->ProjectsMetaEx().SetProjectDateTimeFormat(formats);
    for (int language : {1033, 1031}) {
        connection->Projects().SetProjectLanguage(language);
        // The date is taken before and after the call, so the check also holds when midnight
        // passes between the lines: the value must then equal one of the two.
        const QString before = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString value = GetBuiltInVariableValue(date);
        const QString after = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        EXPECT_TRUE(value == before || value == after) << value.toStdString();
    }
}

TEST(DateTimePatterns, FormatTheDateAndTimeWithTheLocale) {
    // One-digit day, month, minute and second, and milliseconds below 100, show whether a pattern
    // pads with zeros: "d" gives 5 and "dd" gives 05, "zzz" gives 045.
    const QDateTime afternoon(QDate(2024, 3, 5), QTime(14, 7, 9, 45));
    const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0));
    const QLocale en(QStringLiteral("en_US"));
    const QLocale de(QStringLiteral("de_DE"));
    struct Case {
        const char* pattern;
        // The references bind to the locals above, which outlive the table.
        const QDateTime& when;
        const QLocale& locale;
        const char* expected;
    };
    // The meaning of m depends on its place: after an hour "h:mm" gives the minutes, 14:07,
    // elsewhere it is the month. The slash becomes the locale's date separator, so "d/m/yy" is
    // 5.3.24 in German. A marker for morning or afternoon turns the hour to twelve-hour form, 14
    // to 2 and midnight to 12, and takes its letter case from the pattern. Quoted text and letters
    // without a meaning pass through unchanged.
    const Case cases[] = {
        {"yyyy-mm-dd", afternoon, en, "2024-03-05"},
        {"d/m/yy", afternoon, en, "5/3/24"},
        {"d/m/yy", afternoon, de, "5.3.24"},
        {"hh:nn:ss.zzz", afternoon, en, "14:07:09.045"},
        {"h:mm", afternoon, en, "14:07"},
        {"h:nn am/pm", afternoon, en, "2:07 pm"},
        {"hh AM/PM", midnight, en, "12 AM"},
        {"h a/p", afternoon, en, "2 p"},
        {"h ampm", afternoon, en, "2 PM"},
        {"'d' \"mm\" d", afternoon, en, "d mm 5"},
        {"ddd dddd", afternoon, en, "Tue Tuesday"},
        {"mmm mmmm", afternoon, en, "Mar March"},
        {"mmmm dddd", afternoon, de, "M\xc3\xa4rz Dienstag"},
        {"DD-MM-YYYY", afternoon, en, "05-03-2024"},
        {"yyy", afternoon, en, "2024"},
        {"c", midnight, en, "3/5/24"},
        {"ddddd", afternoon, de, "05.03.24"},
        {"x#q", afternoon, en, "x#q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Both strings are read as UTF-8 because the German month name holds a two-byte letter.
        EXPECT_EQ(FxnFormatDateTime(QString::fromUtf8(c.pattern), c.when, c.locale),
                  QString::fromUtf8(c.expected));
    }
    // Times other than midnight add the long time to "c".
    EXPECT_TRUE(FxnFormatDateTime(QStringLiteral("c"), afternoon, en).startsWith("3/5/24 2:07:09"));
}
