// The typed wrappers over in-memory tables: accessors by column position, null semantics,
// overriding an accessor, the typed interface's navigation, reaching a table's typed interface.
#include <type_traits>
#include <gtest/gtest.h>
#include "Tables.h"

using namespace fxn;
using namespace fxn::data;
using dataset::EDADataError;
using dataset::TDAMemTable;
using test::ServedTable;

namespace {

// Date columns get this moment plus n days, so two of them in one table differ and a mixed-up
// position shows.
const QDateTime kBase(QDate(2024, 3, 1), QTime(10, 30), Qt::LocalTime);

// Writes a value particular to each column through the typed setters of a new row, checks it
// landed in the field of the column's name, then reads every column back through the getters
// after the post. Blob columns are written through their stream (tested on their own).
#define SWEEP_SET_WideString(f)                           \
    typed.Set##f##Value(QStringLiteral(#f "=%1").arg(n)); \
    expected.insert(QStringLiteral(#f), QStringLiteral(#f "=%1").arg(n++));
#define SWEEP_SET_WideMemo(f) SWEEP_SET_WideString(f)
// Starting at 100000 keeps the values outside the 8-bit and 16-bit ranges, so a narrowed column
// would show. With n = 4 the column gets 100004. The counter moves on in the second statement, so
// both statements use the same n.
#define SWEEP_SET_Integer(f)                 \
    typed.Set##f##Value(qint32(100000 + n)); \
    expected.insert(QStringLiteral(#f), 100000 + n++);
// Negative numbers show that the sign is kept: with n = 5 the column gets -5. The value must fit
// qint8, so such a column can stand no further than position 128; at 129 the cast would wrap to
// 127 while the expected value stays -129.
#define SWEEP_SET_ShortInt(f)       \
    typed.Set##f##Value(qint8(-n)); \
    expected.insert(QStringLiteral(#f), -n++);
#define SWEEP_SET_DateTime(f)              \
    typed.Set##f##Value(kBase.addDays(n)); \
    expected.insert(QStringLiteral(#f), kBase.addDays(n++));
// Nothing is written, but the counter still moves, so that n stays the column's position for the
// columns after it.
#define SWEEP_SET_Blob(f) ++n;
// The type of the field is pasted onto the macro name, so a field list that uses a type without a
// macro of its own here stops compiling instead of being skipped.
#define SWEEP_SET(field, type, size, flags, def, label) SWEEP_SET_##type(field)

// The counter moves once per column, in the first check; the null check must not touch it, or the
// later columns would be compared with the wrong number.
#define SWEEP_GET_WideString(f)                                                \
    EXPECT_EQ(typed.Get##f##Value(), QStringLiteral(#f "=%1").arg(n++)) << #f; \
    EXPECT_FALSE(typed.Get##f##IsNull()) << #f;
#define SWEEP_GET_WideMemo(f) SWEEP_GET_WideString(f)
#define SWEEP_GET_Integer(f)                                      \
    EXPECT_EQ(typed.Get##f##Value(), qint32(100000 + n++)) << #f; \
    EXPECT_FALSE(typed.Get##f##IsNull()) << #f;
#define SWEEP_GET_ShortInt(f)                            \
    EXPECT_EQ(typed.Get##f##Value(), qint8(-n++)) << #f; \
    EXPECT_FALSE(typed.Get##f##IsNull()) << #f;
#define SWEEP_GET_DateTime(f)                                   \
    EXPECT_EQ(typed.Get##f##Value(), kBase.addDays(n++)) << #f; \
    EXPECT_FALSE(typed.Get##f##IsNull()) << #f;
#define SWEEP_GET_Blob(f) ++n;
#define SWEEP_GET(field, type, size, flags, def, label) SWEEP_GET_##type(field)

// Defines one function per table. The values are compared by column name between the two sweeps
// because a setter and a getter that shared the same wrong position would agree with each other.
// The counter goes back to 1 before the getters, so they expect the numbers the setters used.
#define SWEEP_TABLE(table, rulesId)                                                         \
    void sweep_##table() {                                                                  \
        SCOPED_TRACE(#table);                                                               \
        auto t = ServedTable(#table, rulesId);                                              \
        I##table& typed = TypedTable<I##table>(*t);                                         \
        QVariantMap expected;                                                               \
        int n = 1;                                                                          \
        typed.Append();                                                                     \
        FXN_FIELDS_##table(SWEEP_SET) typed.Post();                                         \
        for (auto it = expected.begin(); it != expected.end(); ++it)                        \
            EXPECT_EQ(t->Value(it.key()), it.value()) << "column " << qPrintable(it.key()); \
        n = 1;                                                                              \
        FXN_FIELDS_##table(SWEEP_GET)                                                       \
    }
// The list of tables is expanded twice, here to define the functions and in the test below to call
// them, so a table added to the list is swept without a change here.
FXN_TABLE_RULES_IDS(SWEEP_TABLE)

}  // namespace

TEST(TypedWrappers, EveryColumnOfEveryTableIsReachedByItsPosition) {
#define SWEEP_CALL(table, rulesId) sweep_##table();
    FXN_TABLE_RULES_IDS(SWEEP_CALL)
#undef SWEEP_CALL
}

TEST(TypedWrappers, KindIsTextForBuildsAndAnEightBitIntegerForTopicsAndLibraryItems) {
    // Checked while compiling; declval gives a reference for the type query without any wrapper
    // being built.
    static_assert(std::is_same_v<decltype(std::declval<Ibuilds&>().GetkindValue()), QString>);
    static_assert(std::is_same_v<decltype(std::declval<Itopics&>().GetkindValue()), qint8>);
    static_assert(std::is_same_v<decltype(std::declval<Ilibraryitems&>().GetkindValue()), qint8>);

    // Written by name and read through the wrapper; the topics part below writes through the
    // wrapper and reads by name, so both directions are covered.
    auto builds = ServedTable("builds", TbuildsDataTableRules::RulesID);
    builds->Append();
    builds->SetValue("kind", QStringLiteral("html"));
    EXPECT_EQ(TypedTable<Ibuilds>(*builds).GetkindValue(), QStringLiteral("html"));

    auto topics = ServedTable("topics", TtopicsDataTableRules::RulesID);
    Itopics& t = TypedTable<Itopics>(*topics);
    t.Append();
    // The lowest qint8 value: a column that dropped the sign would give back 128.
    t.SetkindValue(qint8(-128));
    EXPECT_EQ(topics->Value("kind").toInt(), -128);
    t.SetkindValue(qint8(3));
    EXPECT_EQ(t.GetkindValue(), qint8(3));
}

TEST(TypedWrappers, NullReadsAsTheEmptyValueOfItsTypeAndIsToldApartByIsNull) {
    auto table = ServedTable("topics", TtopicsDataTableRules::RulesID);
    Itopics& t = TypedTable<Itopics>(*table);
    t.Append();  // the served table has no defaults: every field is null
    EXPECT_EQ(t.GetcaptionValue(), QString());
    EXPECT_EQ(t.GetorderValue(), 0);
    EXPECT_EQ(t.GetkindValue(), 0);
    EXPECT_FALSE(t.GetdatecreatedValue().isValid());
    EXPECT_TRUE(t.GetcaptionIsNull());
    EXPECT_TRUE(t.GetorderIsNull());
    EXPECT_TRUE(t.GetkindIsNull());
    EXPECT_TRUE(t.GetdatecreatedIsNull());

    // An empty text and a zero are values, not nulls.
    t.SetcaptionValue(QString());
    t.SetorderValue(0);
    // Even a default-built QString counts as a value once it is set. The getters return the same
    // empty text and 0 as before the two writes, and IsNull is what has changed.
    EXPECT_FALSE(t.GetcaptionIsNull());
    EXPECT_FALSE(t.GetorderIsNull());
}

TEST(TypedWrappers, SetIsNullTrueClearsAValueAndFalseDoesNothing) {
    // Accessors are separate methods for each column, so a case carries them as functions. The
    // four columns stand for text, integer, 8-bit integer and date-time.
    struct Case {
        const char* name;
        std::function<void(Itopics&)> setValue;
        std::function<bool(Itopics&)> isNull;
        std::function<void(Itopics&, bool)> setNull;
    };
    const std::vector<Case> cases = {
        {"caption", [](Itopics& t) { t.SetcaptionValue(QStringLiteral("Intro")); },
         [](Itopics& t) { return t.GetcaptionIsNull(); },
         [](Itopics& t, bool v) { t.SetcaptionIsNull(v); }},
        {"helpcontext", [](Itopics& t) { t.SethelpcontextValue(42); },
         [](Itopics& t) { return t.GethelpcontextIsNull(); },
         [](Itopics& t, bool v) { t.SethelpcontextIsNull(v); }},
        {"visibility", [](Itopics& t) { t.SetvisibilityValue(qint8(2)); },
         [](Itopics& t) { return t.GetvisibilityIsNull(); },
         [](Itopics& t, bool v) { t.SetvisibilityIsNull(v); }},
        {"datemodified", [](Itopics& t) { t.SetdatemodifiedValue(kBase); },
         [](Itopics& t) { return t.GetdatemodifiedIsNull(); },
         [](Itopics& t, bool v) { t.SetdatemodifiedIsNull(v); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = ServedTable("topics", TtopicsDataTableRules::RulesID);
        Itopics& t = TypedTable<Itopics>(*table);
        t.Append();
        // False is tried in both states: here it must not turn a null into an empty value, and
        // after setValue it must not clear the value.
        c.setNull(t, false);
        EXPECT_TRUE(c.isNull(t));
        c.setValue(t);
        c.setNull(t, false);
        EXPECT_FALSE(c.isNull(t));
        c.setNull(t, true);
        EXPECT_TRUE(c.isNull(t));
        // Asked of the table by name too, so the answer does not rest on the wrapper's own IsNull.
        EXPECT_TRUE(table->Value(c.name).isNull());
    }
}

TEST(TypedWrappers, WritingOutsideEditOrInsertIsRefused) {
    auto table = ServedTable("keywords", TkeywordsDataTableRules::RulesID);
    Ikeywords& k = TypedTable<Ikeywords>(*table);
    k.Append();
    k.SetidkeywordsValue(QStringLiteral("K1"));
    k.Post();
    // The post has put the table back in browse state, so a write needs Edit or Append first. The
    // caption was never set, and its still being null shows that the refused write left nothing
    // behind.
    EXPECT_THROW(k.SetcaptionValue(QStringLiteral("x")), EDADataError);
    EXPECT_THROW(k.SetcaptionIsNull(true), EDADataError);
    EXPECT_TRUE(k.GetcaptionIsNull());
}

TEST(TypedWrappers, AnInvalidDateTimeIsStoredAsNull) {
    auto table = ServedTable("projects", TprojectsDataTableRules::RulesID);
    Iprojects& p = TypedTable<Iprojects>(*table);
    p.Append();
    p.SetdatecreatedValue(kBase);
    // A valid moment is stored first, so the null seen below comes from this write and not from
    // the fresh row.
    p.SetdatecreatedValue(QDateTime());
    EXPECT_TRUE(p.GetdatecreatedIsNull());
}

namespace {
// An interface a derived rules class adds (it carries no interface id).
class ITopicsProbe {
public:
    virtual ~ITopicsProbe() = default;
    virtual QString Describe() = 0;
};

// A rules class of the kind the program derives: accessors changed, an interface added.
class TPrefixedTopics : public TtopicsDataTableRules, public ITopicsProbe {
public:
    // Reads through the typed getter of the same object, so the text follows the table's current
    // row: with id T1 it gives "topic T1".
    QString Describe() override { return QStringLiteral("topic ") + GetidtopicsValue(); }
    using TtopicsDataTableRules::TtopicsDataTableRules;
    // Changes what is read, not what is stored: the field holds "Intro" and the getter gives ">
    // Intro". The call to the base must stay qualified, or the method would call itself without
    // end.
    QString GetcaptionValue() override {
        return QStringLiteral("> ") + TtopicsDataTableRules::GetcaptionValue();
    }
    // Changes what is stored: 3 goes in as 30. The getter is not overridden, so it gives 30 back.
    void SetorderValue(qint32 aValue) override {
        TtopicsDataTableRules::SetorderValue(aValue * 10);
    }
};
}  // namespace

TEST(TypedWrappers, AnAccessorOverriddenInADerivedClassIsSeenThroughTheInterface) {
    test::EnsureRegistered();
    // Must come before the table is made, because asking for an id the registry does not know
    // raises an error.
    dataset::TDADataTableRulesRegistry::Instance().Register(
        QStringLiteral("Test.PrefixedTopics"), DataTableRulesFactory<TPrefixedTopics>());
    auto table = ServedTable("topics", "Test.PrefixedTopics");
    Itopics& t = TypedTable<Itopics>(*table);
    t.Append();
    t.SetcaptionValue(QStringLiteral("Intro"));
    t.SetorderValue(3);
    EXPECT_EQ(t.GetcaptionValue(), QStringLiteral("> Intro"));
    // Read past the wrapper, to show that the prefix was not stored.
    EXPECT_EQ(table->Value("caption").toString(), QStringLiteral("Intro"));
    EXPECT_EQ(t.GetorderValue(), 30);

    t.SetidtopicsValue(QStringLiteral("T1"));
    // The probe interface is found on the rules object itself, so the same call on a table with
    // the plain topics rules raises an error, as the last check shows.
    EXPECT_EQ(TypedTable<ITopicsProbe>(*table).Describe(), QStringLiteral("topic T1"));
    auto plain = ServedTable("topics", TtopicsDataTableRules::RulesID);
    EXPECT_THROW(TypedTable<ITopicsProbe>(*plain), EDADataError);
}

TEST(TypedWrappers, TheTypedInterfaceNavigatesEditsAndLocatesOnItsTable) {
    auto table = ServedTable("status", TstatusDataTableRules::RulesID);
    Istatus& s = TypedTable<Istatus>(*table);
    EXPECT_EQ(s.GetState(), TDADataTableState::Browse);
    EXPECT_TRUE(s.IsEmpty());
    // Three rows give a first, a middle and a last one for the moves below.
    for (const char* id : {"S1", "S2", "S3"}) {
        s.Append();
        EXPECT_EQ(s.GetState(), TDADataTableState::Insert);
        s.SetidstatusValue(QString::fromLatin1(id));
        s.SetcaptionValue(QStringLiteral("Caption ") + QString::fromLatin1(id));
        s.Post();
    }
    EXPECT_EQ(s.GetRecordCount(), 3);
    s.First();
    EXPECT_EQ(s.GetRecNo(), 1);
    EXPECT_TRUE(s.GetBOF());
    s.Next();
    EXPECT_EQ(s.GetidstatusValue(), QStringLiteral("S2"));
    // Last alone stops on S3; the Next beyond it is the step after which the end is reported.
    s.Last();
    s.Next();
    EXPECT_TRUE(s.GetEOF());

    // The first option ignores case, so "caption s1" finds "Caption S1"; without options the same
    // search fails. The second, used below, accepts the beginning of a value, so "S" matches a key
    // such as "S1".
    EXPECT_TRUE(s.Locate(QStringLiteral("caption"), {QStringLiteral("caption s1")}, {true, false}));
    EXPECT_EQ(s.GetidstatusValue(), QStringLiteral("S1"));
    EXPECT_FALSE(s.Locate(QStringLiteral("caption"), {QStringLiteral("caption s1")}, {}));
    EXPECT_TRUE(s.Locate(QStringLiteral("idstatus"), {QStringLiteral("S")}, {false, true}));
    EXPECT_EQ(
        s.Lookup(QStringLiteral("idstatus"), {QStringLiteral("S3")}, QStringLiteral("caption")),
        QVariant(QStringLiteral("Caption S3")));

    // Set by number, so the steps below do not depend on where the searches left the cursor. Rows
    // stand in the order they were appended, so row 2 is S2.
    s.SetRecNo(2);
    s.Edit();
    EXPECT_EQ(s.GetState(), TDADataTableState::Edit);
    s.SetcaptionValue(QStringLiteral("changed"));
    // Throws the edit away: the caption reads "Caption S2" again and the state allows the Delete
    // that follows.
    s.Cancel();
    EXPECT_EQ(s.GetcaptionValue(), QStringLiteral("Caption S2"));
    s.Delete();
    EXPECT_EQ(s.GetRecordCount(), 2);

    // Opening a table that is already open is accepted. Once this one is made inactive, Open
    // raises an error instead.
    EXPECT_NO_THROW(s.Open());
    s.SetActive(false);
    EXPECT_FALSE(s.GetActive());
    EXPECT_EQ(s.GetState(), TDADataTableState::Inactive);
    EXPECT_THROW(s.Open(), EDADataError);
}

TEST(TypedWrappers, MasterAndDetailOptionsBelongToTheUnderlyingTable) {
    auto table = ServedTable("topics", TtopicsDataTableRules::RulesID);
    Itopics& t = TypedTable<Itopics>(*table);
    EXPECT_EQ(&t.GetDataTable(), table.get());
    EXPECT_EQ(t.GetMasterOptions(), 0);
    EXPECT_EQ(t.GetDetailOptions(), 0);
    // The options are bit flags joined with |. They are written through the wrapper and read from
    // the table, which is where they are kept.
    t.SetMasterOptions(moCascadeDelete | moCascadeOpenClose);
    t.SetDetailOptions(dtAutoFetch);
    EXPECT_EQ(table->MasterOptions(), moCascadeDelete | moCascadeOpenClose);
    EXPECT_EQ(table->DetailOptions(), dtAutoFetch);
    // A rules object made again for the table reads the same options; another cursor has its own.
    table->SetBusinessRulesID(QString());
    // The empty id set just before freed the old rules object, so the reference `t` must not be
    // used from there on; the typed interface is fetched again instead.
    table->SetBusinessRulesID(QString::fromLatin1(TtopicsDataTableRules::RulesID));
    EXPECT_EQ(TypedTable<Itopics>(*table).GetMasterOptions(), moCascadeDelete | moCascadeOpenClose);
    auto clone = table->Clone();
    // The source has dtAutoFetch set, but a clone begins with no options.
    EXPECT_EQ(TypedTable<Itopics>(*clone).GetDetailOptions(), 0);
}

TEST(TypedWrappers, ReachingAnInterfaceTheRulesDoNotOfferNamesTableInterfaceAndRules) {
    auto keywords = ServedTable("keywords", TkeywordsDataTableRules::RulesID);
    try {
        // The result is dropped because the call is expected to throw. The try block is there to
        // read the message, which has to name the table, the interface asked for and the rules in
        // place.
        TypedTable<Itopics>(*keywords);
        FAIL() << "no error";
    } catch (const EDADataError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("keywords")));
        EXPECT_TRUE(e.Message().contains(QLatin1String(Itopics::IID)));
        EXPECT_TRUE(e.Message().contains(QLatin1String(TkeywordsDataTableRules::RulesID)));
    }
    // Built directly instead of through ServedTable, so it has no rules at all; that raises the
    // same error type as rules of the wrong kind.
    TDAMemTable bare(*ServedSchemaDef().Find(QStringLiteral("keywords")));
    EXPECT_THROW(TypedTable<Ikeywords>(bare), EDADataError);
}

TEST(TypedWrappers, AWrapperRefusesATableWhoseColumnsItDoesNotFit) {
    // Needed because the table is built by hand here; ServedTable would have registered the ids
    // itself.
    test::EnsureRegistered();
    TDAMemTable keywords(*ServedSchemaDef().Find(QStringLiteral("keywords")));
    keywords.SetBusinessRulesID(QString::fromLatin1(TkeywordsDataTableRules::RulesID));
    // Accessors go by column position, so topics rules on a keywords table would read and write
    // the wrong columns. The mismatch is therefore refused when the id is set, before any accessor
    // can run.
    EXPECT_THROW(keywords.SetBusinessRulesID(QString::fromLatin1(TtopicsDataTableRules::RulesID)),
                 EDADataError);
    // The refused id changes nothing.
    EXPECT_EQ(keywords.BusinessRulesID(), QString::fromLatin1(TkeywordsDataTableRules::RulesID));
    // The id alone could be right while the object was gone; this shows that the keywords rules
    // are still attached.
    EXPECT_NO_THROW(TypedTable<Ikeywords>(keywords));
}
