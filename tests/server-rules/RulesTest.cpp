// The typed accessors of a change and the per-table server rules, run on deltas in memory.
#include <gtest/gtest.h>

#include "data/Fxn.Schemas.Fxn5.Dataset.h"
#include "server/Fxn.Svr.Rules.Server.h"
#include "server/Fxn.Svr.Services.Application.Dll.h"

using namespace fxn;
using namespace fxn::dataset;
using namespace fxn::svr;
using CT = TDADeltaChangeType;

namespace {

// Checks what the server rules do to a row before it is stored, without a database or a
// connection. A Change holds a delta with a single change: a test fills in old and new values, Run
// passes the change to the table's rules, and Result reads back the new values as the rules left
// them. Typed reaches the same change through the rules' typed accessors instead. Values have to
// be set before Run, since the rules edit the change in place, and the rules are registered once
// for the suite by the fixture.
constexpr char kProject[] = "P0000000000000000000000000000001";

// One change of one table, run through the table's server rules.
class Change {
public:
    // The table name has to be one of the served schema, as the result of Find is dereferenced at
    // once. A null projectId stands for a session with no open project.
    Change(const char* table, CT type, QVariant projectId = QString::fromLatin1(kProject))
        : table_(*data::ServedSchemaDef().Find(QString::fromLatin1(table))),
          processor_(table_, ServerRulesIdOf(table_.name)) {
        // The delta takes its field names from the schema, so New, Old and Result can find a
        // field's index by name.
        for (const FieldDef& f : table_.fields) delta_.FieldNames << f.name;
        delta_.TableName = table_.name;
        change_ = &delta_.Add(type, 1);
        // Answers the project id whatever session value is asked for.
        processor_.SessionValue = [projectId](const QString&) { return projectId; };
        processor_.SetCurrent(&delta_, change_);
    }
    // Marks the value as present even when v is null. A field given QVariant() is thus present and
    // null, while one never set stays absent; the rules and the accessors tell the two apart.
    Change& New(const char* f, QVariant v) {
        change_->New(delta_.FieldIndex(QString::fromLatin1(f))) = {true, std::move(v)};
        return *this;
    }
    Change& Old(const char* f, QVariant v) {
        change_->Old(delta_.FieldIndex(QString::fromLatin1(f))) = {true, std::move(v)};
        return *this;
    }
    // Runs the rule; answers the process flag.
    bool Run() {
        // Starts as true, so false means that the rule itself turned the change down.
        bool process = true;
        processor_.Rules()->BeforeProcessChange(processor_, change_->ChangeType(), *change_,
                                                process);
        return process;
    }
    const DeltaValue& Result(const char* f) const {
        return change_->New(delta_.FieldIndex(QString::fromLatin1(f)));
    }
    template <class I>
    I& Typed() {
        return *dynamic_cast<I*>(processor_.Rules());
    }

private:
    const TableDef& table_;
    TDADelta delta_;
    TDADeltaChange* change_ = nullptr;
    TDABusinessProcessor processor_;
};

class Rules : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite; Change names its rules only by id.
    static void SetUpTestSuite() { RegisterServerRules(); }
};

}  // namespace

TEST_F(Rules, TopicDefaultsCaptionsAndTimes) {
    struct Case {
        const char* what;
        QVariant caption, iconindex, kind;
        QString wantCaption;
        int wantIcon;
    };
    // In the third row the tab, CR and LF are dropped, giving "abc", the icon index -5 is raised
    // to -1, and the null kind has to be filled in by the rule.
    Case cases[] = {
        {"null caption", QVariant(), 0, 1, QStringLiteral("New topic"), 0},
        {"empty caption kept", QString(), -1, 1, QString(), -1},
        {"control characters of a changed caption", QStringLiteral("a\tb\r\nc"), -5, QVariant(),
         QStringLiteral("abc"), -1},
        {"null icon index", QStringLiteral("x"), QVariant(), 0, QStringLiteral("x"), -1},
    };
    for (const Case& c : cases) {
        Change ch("topics", CT::ctInsert);
        ch.New("idtopics", QStringLiteral("T1"))
            .New("caption", c.caption)
            .New("iconindex", c.iconindex)
            .New("kind", c.kind);
        // A project id sent by the client does not count: the rule replaces it with the session's,
        // so a row cannot be put into another project.
        ch.New("idproject", QStringLiteral("OTHER"));
        ASSERT_TRUE(ch.Run()) << c.what;
        EXPECT_EQ(ch.Result("caption").value.toString(), c.wantCaption) << c.what;
        EXPECT_EQ(ch.Result("iconindex").value.toInt(), c.wantIcon) << c.what;
        EXPECT_FALSE(ch.Result("kind").IsNull()) << c.what;
        EXPECT_EQ(ch.Result("idproject").value.toString(), QString::fromLatin1(kProject)) << c.what;
        EXPECT_FALSE(ch.Result("datecreated").IsNull()) << c.what;
        EXPECT_FALSE(ch.Result("datemodified").present) << c.what;
    }
    // An update that leaves the caption alone stores it unchanged, control characters included;
    // it stamps the modification time only; the root topic is always visible.
    Change upd("topics", CT::ctUpdate);
    upd.New("idtopics", QString::fromLatin1(kFxnRootTopicId))
        .New("caption", QStringLiteral("a\tb"));
    // The old caption equals the new one, which is what makes it unchanged here; the inserts above
    // have no old value, so their captions are filtered.
    upd.Old("caption", QStringLiteral("a\tb"))
        .New("visibility", 1)
        .New("kind", 0)
        .New("iconindex", 0);
    ASSERT_TRUE(upd.Run());
    EXPECT_EQ(upd.Result("caption").value.toString(), QStringLiteral("a\tb"));
    EXPECT_EQ(upd.Result("visibility").value.toInt(), 0);
    EXPECT_FALSE(upd.Result("datemodified").IsNull());
    EXPECT_FALSE(upd.Result("datecreated").present);
}

TEST_F(Rules, FixedRowsStay) {
    struct Case {
        const char* table;
        const char* keyField;
        QVariant key;
        bool processed;
    };
    // Fixed rows are paired with ordinary ones of the same table, so a rule that refused every
    // delete would fail too.
    Case cases[] = {
        {"topics", "idtopics", QString::fromLatin1(kFxnRootTopicId), false},
        {"topics", "idtopics", QStringLiteral("T1"), true},
        {"status", "idstatus", QString::fromLatin1(kFxnDefaultStatusId), false},
        {"status", "idstatus", QStringLiteral("S1"), true},
        {"fxnmeta", "key", QStringLiteral("FxnVersion"), false},
        {"fxnmeta", "key", QStringLiteral("SchemaVersion"), false},
        {"fxnmeta", "key", QStringLiteral("Other"), true},
    };
    for (const Case& c : cases) {
        Change del(c.table, CT::ctDelete);
        // A delete describes its row by the old values, so the key goes there.
        del.Old(c.keyField, c.key);
        EXPECT_EQ(del.Run(), c.processed) << c.table << " " << c.key.toString().toStdString();
    }
    // Here the kind decides, not the key: no id is given at all.
    Change builtIn("libraryitems", CT::ctDelete);
    builtIn.Old("kind", kBuiltInVariableKind);
    EXPECT_FALSE(builtIn.Run());

    Change version("fxnmeta", CT::ctUpdate);
    version.New("key", QStringLiteral("FxnVersion")).New("value", QStringLiteral("1.0"));
    version.Run();
    EXPECT_EQ(version.Result("value").value.toString(),
              TFxnSvrServiceApplicationDll::ProgramVersion());
    // Makes sure the check above compares with something other than the value the client sent.
    EXPECT_NE(version.Result("value").value.toString(), QStringLiteral("1.0"));

    Change keyword("keywords", CT::ctUpdate);
    keyword.New("idkeywords", QString::fromLatin1(kFxnRootKeywordId))
        .New("caption", QStringLiteral("Mine"));
    keyword.Old("caption", QStringLiteral("Project keywords"));
    keyword.Run();
    EXPECT_EQ(keyword.Result("caption").value.toString(), QStringLiteral("Project keywords"));
}

TEST_F(Rules, LibraryItemExtensionsAndBuiltInVariables) {
    struct Case {
        QVariant extension;
        QVariant want;
    };
    // One leading dot is removed and the rest lower-cased: ".PNG" becomes "png", but "..Txt" keeps
    // its second dot as ".txt". Empty stays empty and null stays null.
    Case cases[] = {{QStringLiteral(".PNG"), QStringLiteral("png")},
                    {QStringLiteral("..Txt"), QStringLiteral(".txt")},
                    {QString(), QString()},
                    {QVariant(), QVariant()}};
    for (const Case& c : cases) {
        Change ch("libraryitems", CT::ctInsert);
        ch.New("idlibraryitems", QStringLiteral("L1")).New("extension", c.extension).New("kind", 1);
        ch.Run();
        EXPECT_EQ(ch.Result("extension").value, c.want) << c.extension.toString().toStdString();
    }
    // For this id the rule puts back the fixed caption and turns source 0 into 1, whatever the
    // update asked for.
    Change title("libraryitems", CT::ctUpdate);
    title.New("idlibraryitems", QStringLiteral("B9235B49A5C64DEEAD6502F78F73EC3D"))
        .New("caption", QStringLiteral("Renamed"))
        .New("kind", 4)
        .New("source", 0);
    title.Old("kind", 4);
    title.Run();
    EXPECT_EQ(title.Result("caption").value.toString(), QStringLiteral("Project Title"));
    EXPECT_EQ(title.Result("source").value.toInt(), 1);
    // The same kind with an id that is no built-in variable: the caption sent is not kept and
    // reads as empty.
    Change other("libraryitems", CT::ctInsert);
    other.New("idlibraryitems", QStringLiteral("NOTBUILTIN"))
        .New("caption", QStringLiteral("x"))
        .New("kind", 4)
        .New("source", 1);
    other.Run();
    EXPECT_EQ(other.Result("caption").value.toString(), QString());
}

TEST_F(Rules, WritesWithoutAnOpenProjectFail) {
    // The null project id makes the session value unusable, and the rule throws instead of storing
    // a tag that belongs to no project.
    Change ch("tags", CT::ctInsert, QVariant());
    ch.New("name", QStringLiteral("t"));
    EXPECT_THROW(ch.Run(), EDAConversionError);
}

TEST_F(Rules, TypedAccessorsReadAbsentNullAndOldValues) {
    Change ch("topics", CT::ctInsert);
    // The accessors read the change itself, so values set through ch afterwards show up in t.
    auto& t = ch.Typed<ItopicsDelta>();
    EXPECT_EQ(t.GetcaptionValue(), QString());  // absent
    EXPECT_TRUE(t.GetcaptionIsNull());
    EXPECT_EQ(t.GetOldcaptionValue(), QString());
    EXPECT_TRUE(t.GetOldcaptionIsNull());
    ch.New("caption", QVariant());
    // An absent caption read as an empty string above; one that is present but null throws. IsNull
    // is true for both, so it has to be asked before the value is read.
    EXPECT_THROW(t.GetcaptionValue(), EDAConversionError);
    EXPECT_TRUE(t.GetcaptionIsNull());
    ch.New("kind", 3);
    // Clearing the null flag leaves the value 3 as it was; setting it makes the field null, and
    // the next SetkindValue gives it a value again.
    t.SetkindIsNull(false);
    EXPECT_EQ(t.GetkindValue(), 3);
    t.SetkindIsNull(true);
    EXPECT_TRUE(t.GetkindIsNull());
    t.SetkindValue(-1);
    t.SeticonindexValue(-1);
    EXPECT_EQ(t.GetkindValue(), -1);
    EXPECT_EQ(t.GeticonindexValue(), -1);
    EXPECT_THROW(t.First(), EDANotSupported);
}

TEST_F(Rules, ContentStreamWritesTheWholeStreamBack) {
    Change ch("topicscontent", CT::ctUpdate);
    ch.New("content", QByteArray("abcdef"));
    auto& t = ch.Typed<ItopicscontentDelta>();
    data::TFxnContentStream& s = t.GetcontentValue();
    // Repeated calls answer the same stream object, so its position carries over from one call to
    // the next.
    EXPECT_EQ(&s, &t.GetcontentValue());
    EXPECT_EQ(s.Bytes(), QByteArray("abcdef"));
    s.Write("XYZ");  // over the first three bytes
    EXPECT_EQ(ch.Result("content").value.toByteArray(), QByteArray("XYZdef"));
    data::TFxnContentStream& again = t.GetcontentValue();
    // Emptying the stream also brings the next write back to the start: the result is "123", with
    // no gap before it.
    again.SetSize(0);
    again.Write("123");
    EXPECT_EQ(ch.Result("content").value.toByteArray(), QByteArray("123"));
    // Until EndUpdate the writes stay in the stream and the field keeps "123". The write goes on
    // at position 3, so the field then becomes "12345".
    again.BeginUpdate();
    again.Write("45");
    EXPECT_EQ(ch.Result("content").value.toByteArray(), QByteArray("123"));
    again.EndUpdate();
    EXPECT_EQ(ch.Result("content").value.toByteArray(), QByteArray("12345"));
    // The old content has a stream of its own, reached through a pointer rather than a reference.
    ch.Old("content", QByteArray("old"));
    EXPECT_EQ(t.GetOldcontentValue()->Bytes(), QByteArray("old"));
}
