// The status class: neutral results without a project, the new project's list and its
// neighbours, creation, deletion, reordering, lookups, and what a failing change leaves behind.
#include "Fixture.h"

#include <functional>
#include <QRegularExpression>

#include "platform/dataset/MemTable.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Exercises the status class against a real project table and checks results through the class
// itself and by reading rows directly. The tests run from the closed table, through the list of a
// new project, to changes of it. For the moves, the fixture gives the four statuses short names
// and known order numbers, so a whole layout compares as one short string. The last test puts
// refusing rules on the table and checks the rows, the table state and the log afterwards.
const QString kDefault = QString::fromLatin1(TFxnStatus::DefaultStatusId);

class StatusNoProject : public StatusFixture {
protected:
    // The flag must be set in the constructor, because the test framework calls SetUp after it and
    // SetUp reads the flag to decide whether to create a project.
    StatusNoProject() { openProject = false; }
};

TEST_F(StatusNoProject, EveryOperationAnswersItsNeutralResult) {
    EXPECT_EQ(status->CreateStatus(), QString());
    EXPECT_FALSE(status->DeleteStatus(kDefault));
    EXPECT_EQ(status->GetStatusByCaption(QStringLiteral("Complete")), QString());
    EXPECT_EQ(status->GetStatusCaption(kDefault), QString());
    // Zero is also a valid colour and a valid order, so a caller cannot tell from it alone that
    // the status is missing.
    EXPECT_EQ(status->GetStatusColor(kDefault), 0);
    EXPECT_EQ(status->GetStatusOrder(kDefault), 0);
    EXPECT_EQ(status->GetStatusCount(), 0);
    EXPECT_EQ(status->GetStatusFirst(), QString());
    EXPECT_EQ(status->GetStatusNext(kDefault), QString());
    EXPECT_EQ(status->GetStatusPrevious(kDefault), QString());
    EXPECT_TRUE(status->GetStatusList().empty());
    // These return nothing, so the check is that they do not throw and, at the end, that none of
    // them opened the table.
    status->DeleteAllStatus();
    status->MoveStatusAfter(QStringLiteral("a"), QStringLiteral("b"));
    status->MoveStatusBefore(QStringLiteral("a"), QStringLiteral("b"));
    status->MoveStatusFirst(QStringLiteral("a"));
    status->MoveStatusLast(QStringLiteral("a"));
    status->SetStatusCaption(kDefault, QStringLiteral("x"));
    status->SetStatusColor(kDefault, 1);
    EXPECT_FALSE(table->Active());
}

using Status = StatusFixture;

TEST_F(Status, NewProjectListsItsStatusesInOrderAndWalksThem) {
    const TFxnStatusInfoArray list = status->GetStatusList();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(status->GetStatusCount(), 4);
    EXPECT_EQ(list[0].Id, kDefault);
    EXPECT_EQ(list[0].Caption, QStringLiteral("Complete"));
    EXPECT_EQ(list[0].Color, 16777215);
    // Orders must rise strictly but need not be consecutive. Equal numbers would leave the
    // sequence of two statuses undefined.
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].Order, list[i].Order);

    EXPECT_EQ(status->GetStatusFirst(), list[0].Id);
    // Writing i + 1 < size keeps the unsigned arithmetic from wrapping, which size - 1 would do on
    // an empty list.
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        EXPECT_EQ(status->GetStatusNext(list[i].Id), list[i + 1].Id);
        EXPECT_EQ(status->GetStatusPrevious(list[i + 1].Id), list[i].Id);
    }
    // Both ends of the list and an unknown id give the same empty answer, so a walk along the list
    // stops on an empty id.
    EXPECT_EQ(status->GetStatusNext(list.back().Id), QString());
    EXPECT_EQ(status->GetStatusPrevious(list.front().Id), QString());
    EXPECT_EQ(status->GetStatusNext(QStringLiteral("nope")), QString());

    for (const TFxnStatusInfo& s : list) {
        EXPECT_EQ(status->GetStatusCaption(s.Id), s.Caption);
        EXPECT_EQ(status->GetStatusColor(s.Id), s.Color);
        EXPECT_EQ(status->GetStatusOrder(s.Id), s.Order);
    }
    EXPECT_EQ(status->GetStatusCaption(QStringLiteral("nope")), QString());
}

TEST_F(Status, CreatedStatusesGoLastWithARandomColourAndTheDefaultCaption) {
    std::map<QString, int> before = orders();
    // Taken from the rows directly, so the expected orders do not rest on the methods under test.
    int greatest = 0;
    for (const auto& [id, order] : before) greatest = std::max(greatest, order);
    for (int i = 1; i <= 3; ++i) {
        const QString id = status->CreateStatus();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id).hasMatch());
        EXPECT_EQ(ids().back(), id);
        // Each new status takes one more than the greatest order at that time. The three created
        // here therefore get greatest + 1, + 2 and + 3, each counting the one before.
        EXPECT_EQ(status->GetStatusOrder(id), greatest + i);
        EXPECT_EQ(status->GetStatusCaption(id), QStringLiteral("New status"));
        const TColor color = status->GetStatusColor(id);
        // The colour is random, so only its range can be checked: three bytes, with no bits above
        // them.
        EXPECT_GE(color, 0);
        EXPECT_LE(color, 0xFFFFFF);
    }
    EXPECT_EQ(status->GetStatusCount(), 7);
    // Creation edits the caller's table, so it must end with no row left in insert or edit state.
    EXPECT_EQ(table->State(), dataset::TDATableState::dsBrowse);
}

TEST_F(Status, DeletingKeepsTheDefaultStatus) {
    const QStringList all = ids();
    // The default status is refused just like an unknown or empty id, with false and no exception.
    EXPECT_FALSE(status->DeleteStatus(kDefault));
    EXPECT_FALSE(status->DeleteStatus(QStringLiteral("nope")));
    EXPECT_FALSE(status->DeleteStatus(QString()));
    EXPECT_EQ(status->GetStatusCount(), 4);
    EXPECT_TRUE(status->DeleteStatus(all[2]));
    EXPECT_EQ(ids(), QStringList({all[0], all[1], all[3]}));

    // Deletes the others but keeps the default, so a project is never left without a status by
    // this call.
    status->DeleteAllStatus();
    EXPECT_EQ(ids(), QStringList({kDefault}));
    // One status: no neighbours, itself first.
    EXPECT_EQ(status->GetStatusFirst(), kDefault);
    EXPECT_EQ(status->GetStatusNext(kDefault), QString());
    EXPECT_EQ(status->GetStatusPrevious(kDefault), QString());
}

// The four statuses of a new project, renamed p, t, u, s, with the orders 0, 2, 3, 5.
class StatusMoves : public StatusFixture {
protected:
    void SetUp() override {
        StatusFixture::SetUp();
        const QStringList all = ids();
        ASSERT_EQ(all.size(), 4);
        const char* names[] = {"p", "t", "u", "s"};
        // The gaps at 1 and 4 are deliberate for the checks: they show which rows a move renumbers
        // and which it leaves alone. The numbers rise with the list, so assigning them does not
        // change its sequence.
        const int order[] = {0, 2, 3, 5};
        for (int i = 0; i < 4; ++i) {
            id[names[i]] = all[i];
            name[all[i]] = QString::fromLatin1(names[i]);
            setField(all[i], "order", order[i]);
        }
    }
    // "name=order ..." in list order.
    QString layout() {
        // The text has no equals sign: the starting layout reads "p0 t2 u3 s5". Sequence comes
        // from the status list and numbers from the rows, so both are checked together.
        std::map<QString, int> o = orders();
        QStringList out;
        for (const QString& i : ids()) out << QStringLiteral("%1%2").arg(name[i]).arg(o[i]);
        return out.join(QLatin1Char(' '));
    }
    // Short name to status id, with the reverse in the next map.
    std::map<std::string, QString> id;
    std::map<QString, QString> name;
};

TEST_F(StatusMoves, MovesRenumberFromTheReferenceOn) {
    struct Case {
        const char* what;
        // The map is passed without const because its index operator may insert and so needs a map
        // that can change.
        std::function<void(TFxnStatus&, std::map<std::string, QString>&)> move;
        const char* expected;
    };
    // The moved status takes the reference's order, or one more when placed after it, and later
    // rows are counted on from there. For s before t, s gets 2, t 3 and u 4, while p keeps 0. For
    // t before p the result is 0, 1, 3, 4: the place t left still uses up the 2. Moving to the end
    // takes the greatest order plus one, even for a status already last, so s goes from 5 to 6. A
    // status moved next to itself, an unknown one or an empty id changes nothing.
    const Case cases[] = {
        {"s before t", [](auto& st, auto& id) { st.MoveStatusBefore(id["s"], id["t"]); },
         "p0 s2 t3 u4"},
        {"s after t", [](auto& st, auto& id) { st.MoveStatusAfter(id["s"], id["t"]); },
         "p0 t2 s3 u4"},
        {"t after s", [](auto& st, auto& id) { st.MoveStatusAfter(id["t"], id["s"]); },
         "p0 u3 s5 t6"},
        {"t before p", [](auto& st, auto& id) { st.MoveStatusBefore(id["t"], id["p"]); },
         "t0 p1 u3 s4"},
        {"s first", [](auto& st, auto& id) { st.MoveStatusFirst(id["s"]); }, "s0 p1 t2 u3"},
        {"p first", [](auto& st, auto& id) { st.MoveStatusFirst(id["p"]); }, "p0 t2 u3 s5"},
        {"t last", [](auto& st, auto& id) { st.MoveStatusLast(id["t"]); }, "p0 u3 s5 t6"},
        {"s last, already last", [](auto& st, auto& id) { st.MoveStatusLast(id["s"]); },
         "p0 t2 u3 s6"},
        {"s before s", [](auto& st, auto& id) { st.MoveStatusBefore(id["s"], id["s"]); },
         "p0 t2 u3 s5"},
        {"s after s", [](auto& st, auto& id) { st.MoveStatusAfter(id["s"], id["s"]); },
         "p0 t2 u3 s5"},
        {"s after unknown",
         [](auto& st, auto& id) { st.MoveStatusAfter(id["s"], QStringLiteral("nope")); },
         "p0 t2 u3 s5"},
        {"unknown before t",
         [](auto& st, auto& id) { st.MoveStatusBefore(QStringLiteral("nope"), id["t"]); },
         "p0 t2 u3 s5"},
        {"empty before t", [](auto& st, auto& id) { st.MoveStatusBefore(QString(), id["t"]); },
         "p0 t2 u3 s5"},
        {"unknown last", [](auto& st, auto&) { st.MoveStatusLast(QStringLiteral("nope")); },
         "p0 t2 u3 s5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same four numbers, so no case depends on the moves before it.
        for (const auto& [n, o] :
             std::map<std::string, int>{{"p", 0}, {"t", 2}, {"u", 3}, {"s", 5}})
            setField(id[n], "order", o);
        c.move(*status, id);
        EXPECT_EQ(layout(), QLatin1String(c.expected));
    }
}

TEST_F(StatusMoves, OperationsLeaveTheCursorStateAsTheyFoundIt) {
    // A caller's sort, filter and position on the API table.
    table->SetSort({{QStringLiteral("caption"), true}});
    // The caller's descending sort and filter differ from the list order that the operations need,
    // so each has to set up its own view of the rows and put this one back.
    table->SetFilter({{QStringLiteral("lockedby"), QVariant()}});
    table->SetFiltered(true);
    table->SetRecNo(3);
    // The id is remembered besides the row number, because the same number could belong to another
    // row after a change.
    const QString current = table->Value(QStringLiteral("idstatus")).toString();

    status->MoveStatusBefore(id["s"], id["t"]);
    status->MoveStatusFirst(id["u"]);
    const QString created = status->CreateStatus();
    status->GetStatusList();
    status->GetStatusNext(id["t"]);
    // Removing the created status again leaves the same rows as before, so the row number can be
    // compared.
    EXPECT_TRUE(status->DeleteStatus(created));
    status->SetStatusCaption(id["t"], QStringLiteral("renamed"));

    ASSERT_EQ(table->Sort().size(), 1u);
    EXPECT_EQ(table->Sort()[0].Field, QStringLiteral("caption"));
    EXPECT_TRUE(table->Sort()[0].Descending);
    EXPECT_TRUE(table->Filtered());
    EXPECT_EQ(table->Filter().size(), 1u);
    EXPECT_EQ(table->RecNo(), 3);
    EXPECT_EQ(table->Value(QStringLiteral("idstatus")).toString(), current);
}

TEST_F(StatusMoves, CountSeesEveryRowWhateverTheFilter) {
    table->SetFilter({{QStringLiteral("idstatus"), id["t"]}});
    table->SetFiltered(true);
    // The filter lets one row through, so counting visible rows would give 1 instead of 4.
    EXPECT_EQ(status->GetStatusCount(), 4);
    EXPECT_TRUE(table->Filtered());
    EXPECT_EQ(table->RecordCount(), 1);
}

TEST_F(StatusMoves, CaptionLookupIgnoresOnlyTheCaseOfAsciiLetters) {
    status->SetStatusCaption(id["t"], QStringLiteral("État"));
    status->SetStatusCaption(id["u"], QStringLiteral("Review"));
    status->SetStatusCaption(id["s"], QStringLiteral("REVIEW"));
    EXPECT_EQ(status->GetStatusCaption(id["t"]), QStringLiteral("État"));
    struct Case {
        const char* caption;
        const char* expected;  // name, "" for none
    };
    // "ÉTAT" finds "État" because only plain letters differ in case, while "état" does not, as é
    // and É count as different. "review" fits both u and s, and u comes first with order 3 against
    // 5. A part of a caption or an empty text finds nothing.
    for (const Case& c : {Case{"ÉTAT", "t"}, Case{"état", ""}, Case{"review", "u"},
                          Case{"Revie", ""}, Case{"", ""}}) {
        SCOPED_TRACE(c.caption);
        const QString found = status->GetStatusByCaption(QString::fromUtf8(c.caption));
        // An empty result is handled apart, since indexing the map with it would add an entry.
        EXPECT_EQ(found.isEmpty() ? QString() : name[found], QString::fromLatin1(c.expected));
    }
    // The first in list order wins: move the upper-case one ahead.
    status->MoveStatusBefore(id["s"], id["u"]);
    // After the move "REVIEW" stands before "Review" and is found, so an exact match in case gets
    // no preference over list order.
    EXPECT_EQ(status->GetStatusByCaption(QStringLiteral("Review")), id["s"]);

    status->SetStatusColor(id["u"], 0x123456);
    EXPECT_EQ(status->GetStatusColor(id["u"]), 0x123456);
}

// Rules that refuse posts or deletes on demand, standing in for a refusing server-side rule.
class RefusingRules : public dataset::TDAMemTableRules {
public:
    // Throwing here stops the post before the row is stored, while the row is still open for
    // editing. This is the state the operations have to clean up.
    void BeforePost(dataset::TDAMemTable&) override {
        if (refusePost) throw Exception(QStringLiteral("post refused"));
    }
    void BeforeDelete(dataset::TDAMemTable&) override {
        if (refuseDelete) throw Exception(QStringLiteral("delete refused"));
    }
    bool refusePost = false;
    bool refuseDelete = false;
};

TEST_F(StatusMoves, RefusedChangesLeaveNoOpenRowAndLogAsTheOperationSays) {
    RefusingRules rules;
    // The rules are local to the test, so they must be taken off the table before the test returns
    // and TearDown uses it.
    table->SetRules(&rules);
    // The log may already hold text from earlier tests. Its length is used later to look only at
    // what this test added.
    const QString before = LoggedText();
    const QString captionT = status->GetStatusCaption(id["t"]);

    rules.refuseDelete = true;
    // A refused delete becomes false. The exception does not reach the caller and, as checked
    // below, its text is not logged.
    EXPECT_FALSE(status->DeleteStatus(id["t"]));
    EXPECT_EQ(status->GetStatusCount(), 4);

    rules.refusePost = true;
    EXPECT_THROW(status->CreateStatus(), Exception);
    EXPECT_THROW(status->SetStatusCaption(id["t"], QStringLiteral("x")), Exception);
    // After the failed creation and caption change, an open row would block or distort the next
    // operation, so the edit must have been cancelled.
    EXPECT_EQ(table->State(), dataset::TDATableState::dsBrowse);
    EXPECT_THROW(status->MoveStatusLast(id["t"]), Exception);
    EXPECT_EQ(table->State(), dataset::TDATableState::dsBrowse);
    rules.refusePost = false;
    table->SetRules(nullptr);

    // Counting again shows that the refused new row was not left behind as a fifth status.
    EXPECT_EQ(status->GetStatusCount(), 4);
    EXPECT_EQ(status->GetStatusCaption(id["t"]), captionT);
    EXPECT_EQ(layout(), QStringLiteral("p0 t2 u3 s5"));

    const QString logged = LoggedText().mid(before.size());
    // Moving t to the end asks for order 5 + 1 = 6. The failure is logged by the inner step and by
    // the public method, each with its arguments, while creation and caption change only pass the
    // exception on.
    EXPECT_TRUE(
        logged.contains(QStringLiteral("TFxnStatus._SetStatusOrder(\"%1\", 6)").arg(id["t"])))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("TFxnStatus.MoveStatusLast(\"%1\")").arg(id["t"])));
    EXPECT_TRUE(logged.contains(QStringLiteral("post refused")));
    EXPECT_FALSE(logged.contains(QStringLiteral("delete refused")));
    EXPECT_FALSE(logged.contains(QStringLiteral("SetStatusCaption")));
    EXPECT_FALSE(logged.contains(QStringLiteral("CreateStatus")));
}

}  // namespace
