// The status list dialog's working copy over a recording store: the edge cases and the default
// status kept whatever the selection holds, the batch on OK with its events once, the end event
// after a failure, and the dialog itself adding a status and writing it on OK.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QToolButton>

#include "data/client/Fxn.Data.Status.h"
#include "platform/container/Exception.h"
#include "platform/ui/GridView.h"
#include "shell/tree/u_Cli_StatusListLogic.h"
#include "shell/tree/w_Cli_Status.h"

using namespace fxn;

namespace {

// Tests the status list's editing model and its dialog against a store that logs each write in
// order. A case edits a logic object by row index, checks the captions it shows, then commits and
// compares the whole log as one list. Nothing reaches the store before the commit, so the log also
// shows which edits cancelled out. The later tests make a store call throw in mid-batch, and drive
// the dialog itself through cancel and OK.
const QString kDefault = QLatin1String(TFxnStatus::DefaultStatusId);

// Statuses in a list; every call written down.
struct Store : IFxnStatusListStore {
    // id, caption, colour
    TFxnStatusInfoArray list{
        {kDefault, "Complete", 0}, {"B", "Needs Review", 1}, {"C", "In Progress", 2}};
    QStringList calls;
    int created = 0;
    QString failOn;
    void note(const QString& aCall) {
        // Logged before the throw, so the failing call is itself in the log.
        calls << aCall;
        // The check for an empty prefix is needed because each string starts with the empty
        // string, and then each noted call would throw.
        if (!failOn.isEmpty() && aCall.startsWith(failOn))
            throw Exception(QStringLiteral("store failed"));
    }
    TFxnStatusInfoArray GetStatusList() override { return list; }
    QString CreateStatus() override {
        // Ids run N1, N2 and so on in order of creation, so a case can name them in advance.
        const QString id = "N" + QString::number(++created);
        note("create " + id);
        return id;
    }
    void DeleteStatus(const QString& anId) override { note("delete " + anId); }
    void SetStatusCaption(const QString& anId, const QString& aCaption) override {
        note("caption " + anId + " " + aCaption);
    }
    void SetStatusColor(const QString& anId, TColor aColor) override {
        note("color " + anId + " " + QString::number(aColor));
    }
    void MoveStatusFirst(const QString& anId) override { note("first " + anId); }
    void MoveStatusAfter(const QString& anId, const QString& anAfterId) override {
        note("after " + anId + " " + anAfterId);
    }
    // Begin and end bypass note(), so failOn can never make them throw.
    void BeginUpdate() override { calls << "begin"; }
    void EndUpdate() override { calls << "end"; }
};

QStringList captions(const TFxnStatusListLogic& l) {
    QStringList out;
    for (const TFxnStatusRow& r : l.Rows()) out << r.Caption;
    return out;
}

TEST(StatusList, TheWorkingCopyKeepsTheDefaultStatusAndWritesOneBatch) {
    struct Case {
        const char* what;
        std::function<void(TFxnStatusListLogic&)> edit;
        QStringList shown;
        QStringList calls;
    };
    const QString d = kDefault;
    const std::vector<Case> cases = {
        {"nothing changed",
         [](auto&) {},
         {"Complete", "Needs Review", "In Progress"},
         {"begin", "caption " + d + " Complete", "first " + d, "caption B Needs Review",
          "color B 1", "after B " + d, "caption C In Progress", "color C 2", "after C B", "end"}},
        {"the default renamed and moved last, not recoloured",
         [](auto& l) {
             // Row 0 is the default status. Its new caption is written, but the 99 appears nowhere
             // in the expected calls: the default gets no colour call.
             l.SetCaption(0, "Done");
             l.SetColor(0, 99);
             // Move answers the row's new index, which the next call must use: 0 to 1, 1 to 2,
             // then 2 again at the end of the list.
             EXPECT_EQ(l.Move(0, false), 1);
             EXPECT_EQ(l.Move(1, false), 2);
             EXPECT_EQ(l.Move(2, false), 2);  // the last row stays
         },
         {"Needs Review", "In Progress", "Done"},
         {"begin", "caption B Needs Review", "color B 1", "first B", "caption C In Progress",
          "color C 2", "after C B", "caption " + d + " Done", "after " + d + " C", "end"}},
        {"a selection holding the default deletes only the others",
         [](auto& l) {
             EXPECT_FALSE(l.CanDelete(0));
             EXPECT_TRUE(l.CanDelete(1));
             // True although row 0 is refused: one deletable row in the selection is enough, and
             // only B goes.
             EXPECT_TRUE(l.Delete({0, 1}));
         },
         {"Complete", "In Progress"},
         {"begin", "delete B", "caption " + d + " Complete", "first " + d, "caption C In Progress",
          "color C 2", "after C " + d, "end"}},
        {"two added in order; one added and deleted touches nothing",
         [](auto& l) {
             EXPECT_EQ(l.Add("Draft", 5), 3);
             // A caption of blanks is refused with -1 and takes no row, so the next status lands
             // at 4.
             EXPECT_EQ(l.Add("  ", 6), -1);
             EXPECT_EQ(l.Add("Gone", 7), 4);
             EXPECT_EQ(l.Add("Final", 8), 5);
             // "Gone" has no id in the store yet, so dropping it leaves no create and no delete in
             // the log.
             EXPECT_TRUE(l.Delete({4}));
             // Both indexes mean the rows before the call, B and C. The log has C deleted before
             // B.
             l.Delete({1, 2});
         },
         {"Complete", "Draft", "Final"},
         {"begin", "delete C", "delete B", "caption " + d + " Complete", "first " + d, "create N1",
          "caption N1 Draft", "color N1 5", "after N1 " + d, "create N2", "caption N2 Final",
          "color N2 8", "after N2 N1", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store store;
        TFxnStatusListLogic logic(store);
        c.edit(logic);
        EXPECT_EQ(captions(logic), c.shown);
        // Deletes are written first, then the rows from top to bottom, each placed after the one
        // above. A new row must be created before its successor is placed, since "after N2 N1"
        // needs the id N1.
        logic.Commit();
        EXPECT_EQ(store.calls, c.calls);
    }
}

TEST(StatusList, TheEndEventFollowsAFailureAndCancelWritesNothing) {
    Store store;
    store.failOn = "caption B";
    TFxnStatusListLogic logic(store);
    // The default's caption and place are written before B's caption throws; the exception still
    // reaches the caller.
    EXPECT_THROW(logic.Commit(), Exception);
    // An assertion that stops the test, as first() and last() must not be called on an empty list.
    ASSERT_GE(store.calls.size(), 2);
    EXPECT_EQ(store.calls.first(), "begin");
    EXPECT_EQ(store.calls.last(), "end");
    EXPECT_EQ(store.calls.count("begin"), 1);
    EXPECT_EQ(store.calls.count("end"), 1);

    Store untouched;
    {
        // The inner block destroys the dialog before the check, so a write made while closing
        // would be noticed too.
        TwinStatus dialog(untouched);
        dialog.StatusEdit()->setText("Draft");
        dialog.actnAddExecute();
        dialog.reject();
    }
    EXPECT_TRUE(untouched.calls.isEmpty());
}

TEST(StatusList, TheDialogAddsAStatusAndWritesItOnOk) {
    Store store;
    TwinStatus dialog(store);
    EXPECT_EQ(dialog.Grid()->RowCount(), 3);
    dialog.StatusEdit()->setText("Draft");
    dialog.actnAddExecute();
    EXPECT_TRUE(dialog.StatusEdit()->text().isEmpty());
    EXPECT_EQ(dialog.Grid()->RowCount(), 4);
    EXPECT_EQ(dialog.Grid()->DisplayText(3, 1), "Draft");
    // Saving a picture does not create its directory.
    QDir().mkpath("screenshots");
    dialog.resize(460, 460);
    EXPECT_TRUE(dialog.grab().save("screenshots/status.png"));
    dialog.accept();
    // The new status is the first one this store creates, hence N1.
    EXPECT_TRUE(store.calls.contains("caption N1 Draft"));
    EXPECT_EQ(store.calls.count("end"), 1);
}

}  // namespace
