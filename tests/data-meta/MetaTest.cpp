// The data-access base and the meta classes over small in-memory tables: text forms of meta
// values, key and id matching, cursor state kept across operations (also when they fail), the
// state lock, and deleting and copying an item's keys.
#include <functional>
#include <ostream>
#include <memory>

#include <gtest/gtest.h>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.ClientTables.h"
#include "data/client/Fxn.Data.Meta.h"
#include "platform/container/Container.h"
#include "platform/dataset/Delta.h"
#include "platform/log/Format.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace fxn {
namespace {

using dataset::FieldDef;
using dataset::FieldType;
using dataset::TableDef;
using dataset::TDAFieldFilter;
using dataset::TDAMemTable;
using dataset::TDASortField;
using dataset::TDATableState;

// Records every exception entry as its formatted title and the error's message.
class TLogRecorder : public TFxnServiceDebugLogging {
public:
    // Has to be called from inside a catch block, because the message is taken from the exception
    // being handled and not from an argument.
    void LogException(const QString& aTitleFmt, const QVariantList& aArgs) override {
        titles << log::Format(aTitleFmt, aArgs);
        try {
            // The bare rethrow brings the current exception back so its type can be matched here.
            // With no exception in flight it would end the program through std::terminate.
            throw;
        } catch (const Exception& e) {
            messages << e.Message();
        } catch (...) {
            // An exception of another type still adds an entry, so titles and messages keep the
            // same length and the same index refers to the same error.
            messages << QStringLiteral("?");
        }
    }
    QStringList titles;
    QStringList messages;
};

// A type of its own lets EXPECT_THROW tell the refusal from an error raised by the code under
// test. As it derives from Exception, the recorder can read its message.
FXN_DECLARE_EXCEPTION(ETestRefused, Exception);

// Rules that refuse the next posts or deletes while asked to.
class TRefusingRules : public dataset::TDAMemTableRules {
public:
    // Both flags start off so that fixtures can fill their tables. A test turns them on after its
    // rows are stored, since addItemRow posts through the same rules.
    bool RefusePost = false;
    bool RefuseDelete = false;
    void BeforePost(TDAMemTable&) override {
        if (RefusePost) throw ETestRefused(QStringLiteral("post refused"));
    }
    void BeforeDelete(TDAMemTable&) override {
        if (RefuseDelete) throw ETestRefused(QStringLiteral("delete refused"));
    }
};

// Only key carries the flag, so a setting is one row per key. The value column goes without it and
// may stay null, which the null tests rely on.
TableDef globalMetaDef() {
    return {QStringLiteral("fxnmeta"),
            {FieldDef{QStringLiteral("key"), FieldType::WideString, 255, true},
             FieldDef{QStringLiteral("value"), FieldType::WideMemo}}};
}

// Here idproject and key carry the flag together: the same key may occur under several ids, while
// a second row with the same pair is refused, as the repeated copy to P3 shows.
TableDef projectsMetaDef() {
    return {QStringLiteral("projectsmeta"),
            {FieldDef{QStringLiteral("idproject"), FieldType::WideString, 32, true},
             FieldDef{QStringLiteral("key"), FieldType::WideString, 255, true},
             FieldDef{QStringLiteral("value"), FieldType::WideMemo}}};
}

// Exposes the protected guard of the base to drive it with any work.
class TGuardProbe : public TFxnFuncBase {
public:
    using TFxnFuncBase::IsSortChanged;
    using TFxnFuncBase::RunGuarded;
    using TFxnFuncBase::SaveState;
    using TFxnFuncBase::TFxnFuncBase;
};

// A fresh global container holding the recording log, made before the data-access objects
// resolve it.
struct TLocatorWithLog {
    // The order matters: the reset drops what an earlier test registered, the recorder is
    // registered before the container is built, and only then is it resolved. The cast holds
    // because TLogRecorder is the type registered for this interface.
    TLocatorWithLog() {
        container::ServiceLocator::reset();
        container::Container& c = container::ServiceLocator::global();
        c.registerSingleton<IFxnServiceDebugLogging, TLogRecorder>("TFxnServiceDebugLogging");
        c.build();
        log = &static_cast<TLogRecorder&>(c.resolve<IFxnServiceDebugLogging>());
    }
    ~TLocatorWithLog() { container::ServiceLocator::reset(); }
    // Borrowed from the container, not owned. It is valid until the destructor resets the locator.
    TLogRecorder* log = nullptr;
};

class MetaTest : public ::testing::Test {
protected:
    // Both tables share one rules object, so a single flag refuses the posts or deletes of the
    // global and the per-item table alike.
    void SetUp() override {
        global.SetRules(&rules);
        items.SetRules(&rules);
    }

    // Appends a row of the per-item table directly (value may be null).
    void addItemRow(const QString& id, const QString& key, const QVariant& value) {
        // Writes past the meta classes, which lets a test store a null value; the string setter
        // takes a QString.
        items.Append();
        items.SetValue(QStringLiteral("idproject"), id);
        items.SetValue(QStringLiteral("key"), key);
        items.SetValue(QStringLiteral("value"), value);
        items.Post();
    }
    // The rows of the per-item table as "id/key=value", in storage order, ignoring the cursor's
    // filter and sort ("<null>" for a null value).
    QStringList itemRows() {
        // The clone has its own cursor, so walking the rows does not move the one under test.
        // Tests can list the rows and still expect record 2 afterwards.
        auto all = items.Clone();
        QStringList out;
        for (all->First(); !all->Eof(); all->Next()) {
            const QVariant v = all->Value(QStringLiteral("value"));
            out << all->Value(QStringLiteral("idproject")).toString() + QLatin1Char('/') +
                       all->Value(QStringLiteral("key")).toString() + QLatin1Char('=') +
                       (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        return out;
    }

    // The order of these members is needed. The locator comes first, so the log service is
    // registered before the meta objects exist and outlives them. The rules and tables precede the
    // objects that point to them, as members are destroyed in reverse order.
    TLocatorWithLog locator;
    TLogRecorder* log = locator.log;
    TRefusingRules rules;
    TDAMemTable global{globalMetaDef()};
    TDAMemTable items{projectsMetaDef()};
    TFxnMeta meta{&global};
    TFxnProjectsMeta projectMeta{&items};
};

// ---- text forms ---------------------------------------------------------------------------------

TEST(MetaListText, WrittenForms) {
    struct Case {
        QStringList items;
        bool strict;
        QString text;
    };
    // An empty list gives no text, so a list of one empty item needs a quoted pair to differ from
    // it; two empty items are already told apart by the delimiter. Without strict mode a blank or
    // a tab forces quotes. In strict mode a blank does not, but the delimiter and the quote
    // character still do, and inner quotes are doubled.
    const Case cases[] = {
        {{}, false, ""},
        {{""}, false, "\"\""},
        {{"a", "b"}, false, "a|b"},
        {{"a", ""}, false, "a|"},
        {{"", ""}, false, "|"},
        {{"a b", "c"}, false, "\"a b\"|c"},
        {{"a b", "c"}, true, "a b|c"},
        {{"tab\there"}, false, "\"tab\there\""},
        {{"x|y"}, true, "\"x|y\""},
        {{"say \"hi\""}, true, "\"say \"\"hi\"\"\""},
    };
    for (const Case& c : cases) {
        TFxnStringList list(c.items);
        list.Delimiter = QLatin1Char('|');
        list.StrictDelimiter = c.strict;
        EXPECT_EQ(list.DelimitedText(), c.text) << c.items.join(',').toStdString();
    }
}

TEST(MetaListText, ParsedForms) {
    struct Case {
        QString text;
        bool strict;
        QStringList items;
    };
    // A delimiter at either end yields an empty item there, and a quote left open takes the rest
    // of the text. Strict mode keeps blanks as part of the items. Without it blanks separate too,
    // yet those beside a delimiter add no empty items: "  a | b " gives just a and b.
    const Case cases[] = {
        {"a|b", true, {"a", "b"}},
        {"a|", true, {"a", ""}},
        {"|a", true, {"", "a"}},
        {"\"\"", true, {""}},
        {"\"x|y\"|z", true, {"x|y", "z"}},
        {"\"say \"\"hi\"\"\"", true, {"say \"hi\""}},
        {"\"open", true, {"open"}},
        {"a b|c", true, {"a b", "c"}},
        {"a b|c", false, {"a", "b", "c"}},
        {"  a | b ", false, {"a", "b"}},
        {"  a | b ", true, {"  a ", " b "}},
        {"\"a b\"|c", false, {"a b", "c"}},
    };
    for (const Case& c : cases) {
        TFxnStringList list;
        list.Delimiter = QLatin1Char('|');
        list.StrictDelimiter = c.strict;
        // The text is split during this call, so the delimiter and the strict flag must be set
        // before it.
        list.SetDelimitedText(c.text);
        EXPECT_EQ(list.Items, c.items) << c.text.toStdString() << (c.strict ? " strict" : "");
    }
}

// ---- global meta --------------------------------------------------------------------------------

TEST_F(MetaTest, StringValueLosesOneFinalLineBreak) {
    struct Case {
        QString stored, read;
    };
    // Exactly one final CR LF is dropped, so "abc\r\n\r\n" still ends in one. A value that is
    // nothing but CR LF stays whole, while "a\r\n", one character longer, is cut. A lone LF is no
    // line break in this sense and stays.
    const Case cases[] = {
        {"abc\r\n", "abc"},         {"\r\n", "\r\n"},   {"a\r\n", "a"},
        {"abc\r\n\r\n", "abc\r\n"}, {"abc\n", "abc\n"}, {"abc", "abc"},
    };
    for (const Case& c : cases) {
        meta.SetItemMetaStringValue("Text", c.stored);
        EXPECT_EQ(meta.GetItemMetaStringValue("Text", "default"), c.read) << c.stored.toStdString();
        projectMeta.SetItemMetaStringValue("P1", "Text", c.stored);
        EXPECT_EQ(projectMeta.GetItemMetaStringValue("P1", "Text", "default"), c.read);
    }
    // The default is for a row that does not exist; a stored text, even an empty one, wins over
    // it.
    EXPECT_EQ(meta.GetItemMetaStringValue("Missing", "default"), "default");
}

TEST_F(MetaTest, NullValueIsEmptyTextForStringsAndDefaultForTheRest) {
    // The value is never set, so the row exists with null in it. That differs from a missing row,
    // for which the string getter would answer its default.
    global.Append();
    global.SetValue("key", "Empty");
    global.Post();
    addItemRow("P1", "Empty", QVariant());
    const TFxnStringList fallback(QStringList{"d1", "d2"});

    // The string getter finds the row and turns null into empty text. Empty text is no number,
    // flag or list, so the other getters fall back to the default they were given.
    EXPECT_EQ(meta.GetItemMetaStringValue("Empty", "default"), "");
    EXPECT_EQ(meta.GetItemMetaIntValue("Empty", 7), 7);
    EXPECT_TRUE(meta.GetItemMetaBoolValue("Empty", true));
    EXPECT_EQ(meta.GetItemMetaListValue("Empty", &fallback).Items, fallback.Items);

    EXPECT_EQ(projectMeta.GetItemMetaStringValue("P1", "Empty", "default"), "");
    EXPECT_EQ(projectMeta.GetItemMetaIntValue("P1", "Empty", 7), 7);
    EXPECT_FALSE(projectMeta.GetItemMetaBoolValue("P1", "Empty", false));
    EXPECT_EQ(projectMeta.GetItemMetaListValue("P1", "Empty", &fallback).Items, fallback.Items);
}

TEST_F(MetaTest, KeysMatchInAnyCaseAndUpdateTheirRow) {
    meta.SetItemMetaStringValue("Color", "red");
    EXPECT_EQ(meta.GetItemMetaStringValue("color", ""), "red");
    meta.SetItemMetaStringValue("COLOR", "blue");
    EXPECT_EQ(global.RecordCount(), 1);
    global.First();
    // The update writes the value alone: the key keeps the spelling of its first write, although
    // the second write used capitals.
    EXPECT_EQ(global.Value("key").toString(), "Color");
    EXPECT_EQ(global.Value("value").toString(), "blue");

    // The id is matched without regard to case as well, so the second write finds the first row
    // instead of adding one under "abcdef".
    projectMeta.SetItemMetaStringValue("ABCDEF", "Color", "red");
    projectMeta.SetItemMetaStringValue("abcdef", "color", "blue");
    EXPECT_EQ(itemRows(), QStringList{"ABCDEF/Color=blue"});
    EXPECT_EQ(projectMeta.GetItemMetaStringValue("AbCdEf", "COLOR", ""), "blue");
}

TEST_F(MetaTest, BooleanForms) {
    struct Case {
        QString stored;
        bool defaultValue, read;
    };
    // A number other than 0 is true, so 2 counts as well as -1 and 1. The words true and false
    // work in any case, after the final line break is dropped. Other text answers the default,
    // which is why "yes" appears with both defaults.
    const Case cases[] = {
        {"-1", false, true},    {"1", false, true},        {"2", false, true},
        {"TRUE", false, true},  {"true\r\n", false, true}, {"0", true, false},
        {"false", true, false}, {"FaLsE", true, false},    {"yes", true, true},
        {"yes", false, false},  {"", true, true},
    };
    for (const Case& c : cases) {
        meta.SetItemMetaStringValue("Flag", c.stored);
        EXPECT_EQ(meta.GetItemMetaBoolValue("Flag", c.defaultValue), c.read)
            << c.stored.toStdString();
        projectMeta.SetItemMetaStringValue("P1", "Flag", c.stored);
        EXPECT_EQ(projectMeta.GetItemMetaBoolValue("P1", "Flag", c.defaultValue), c.read);
    }
    // The setter writes numbers and not words: -1 for true and 0 for false, both of which the
    // getter reads back.
    meta.SetItemMetaBoolValue("Flag", true);
    EXPECT_EQ(meta.GetItemMetaStringValue("Flag", ""), "-1");
    projectMeta.SetItemMetaBoolValue("P1", "Flag", false);
    EXPECT_EQ(projectMeta.GetItemMetaStringValue("P1", "Flag", ""), "0");
}

TEST_F(MetaTest, IntegerForms) {
    struct Case {
        QString stored;
        int read;
    };
    // The default -99 is not among the stored numbers, so it marks a text that was not accepted.
    // 3000000000 is above the int maximum of 2147483647 and gives the default instead of a wrapped
    // number.
    const Case cases[] = {
        {"42", 42}, {"-7", -7}, {"12\r\n", 12}, {"x1", -99}, {"", -99}, {"3000000000", -99},
    };
    for (const Case& c : cases) {
        meta.SetItemMetaStringValue("Count", c.stored);
        EXPECT_EQ(meta.GetItemMetaIntValue("Count", -99), c.read) << c.stored.toStdString();
    }
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so
    // negating that literal would not be an int expression.
    projectMeta.SetItemMetaIntValue("P1", "Count", -2147483647 - 1);
    EXPECT_EQ(projectMeta.GetItemMetaStringValue("P1", "Count", ""), "-2147483648");
    EXPECT_EQ(projectMeta.GetItemMetaIntValue("P1", "Count", 0), -2147483647 - 1);
}

TEST_F(MetaTest, ListValuesRoundTrip) {
    const TFxnStringList fallback(QStringList{"d"});

    TFxnStringList empty;
    meta.SetItemMetaListValue("List", &empty);
    EXPECT_EQ(empty.Delimiter, QLatin1Char('|'));  // the caller's list takes the delimiter
    // Reading "" instead of "x" proves that the empty list did store a row. The list getter cannot
    // tell that row from a missing one and answers the fallback, or an empty list when none is
    // passed.
    EXPECT_EQ(meta.GetItemMetaStringValue("List", "x"), "");
    EXPECT_EQ(meta.GetItemMetaListValue("List", &fallback).Items, fallback.Items);
    EXPECT_EQ(meta.GetItemMetaListValue("List").Count(), 0);

    // One empty item is stored as a quoted pair, so it comes back as one item and does not trigger
    // the fallback.
    TFxnStringList oneEmpty(QStringList{""});
    meta.SetItemMetaListValue("List", &oneEmpty);
    EXPECT_EQ(meta.GetItemMetaStringValue("List", ""), "\"\"");
    EXPECT_EQ(meta.GetItemMetaListValue("List", &fallback).Items, QStringList{""});

    // The items cover a blank, the delimiter, a quote and an empty last item. The text ends in a
    // bare delimiter because the empty item needs no quotes once another item stands before it.
    TFxnStringList odd(QStringList{"a b", "x|y", "q\"t", ""});
    meta.SetItemMetaListValue("List", &odd);
    projectMeta.SetItemMetaListValue("P1", "List", &odd);
    EXPECT_EQ(meta.GetItemMetaStringValue("List", ""), "\"a b\"|\"x|y\"|\"q\"\"t\"|");
    // The global getter returns a strict list and the per-item getter one that is not strict. Both
    // give the same items here only because the writer quoted "a b"; see the unquoted text below
    // for the difference.
    const TFxnStringList globalRead = meta.GetItemMetaListValue("List", &fallback);
    EXPECT_EQ(globalRead.Items, odd.Items);
    EXPECT_EQ(globalRead.Delimiter, QLatin1Char('|'));
    EXPECT_TRUE(globalRead.StrictDelimiter);
    const TFxnStringList itemRead = projectMeta.GetItemMetaListValue("P1", "List", &fallback);
    EXPECT_EQ(itemRead.Items, odd.Items);
    EXPECT_FALSE(itemRead.StrictDelimiter);

    // An unquoted blank separates items only in the per-item form.
    meta.SetItemMetaStringValue("Raw", "a b|c");
    projectMeta.SetItemMetaStringValue("P1", "Raw", "a b|c");
    EXPECT_EQ(meta.GetItemMetaListValue("Raw").Items, (QStringList{"a b", "c"}));
    EXPECT_EQ(projectMeta.GetItemMetaListValue("P1", "Raw").Items, (QStringList{"a", "b", "c"}));

    // A null list stores no row, so the default comes back. An empty list would have stored "" and
    // hidden the default.
    meta.SetItemMetaListValue("None", nullptr);
    EXPECT_EQ(meta.GetItemMetaStringValue("None", "missing"), "missing");
}

TEST_F(MetaTest, EmptyKeyOrIdStoresNothing) {
    meta.SetItemMetaStringValue("", "v");
    projectMeta.SetItemMetaStringValue("", "Key", "v");
    projectMeta.SetItemMetaStringValue("P1", "", "v");
    TFxnStringList list(QStringList{"a"});
    projectMeta.SetItemMetaListValue("", "Key", &list);
    EXPECT_EQ(global.RecordCount(), 0);
    EXPECT_TRUE(itemRows().isEmpty());
    // An empty key or id is passed over silently: no exception is raised and nothing is logged.
    EXPECT_TRUE(log->titles.isEmpty());
}

TEST_F(MetaTest, WithoutAnOpenTableGettersAnswerDefaultsAndSettersDoNothing) {
    global.Close();
    items.Close();
    TFxnMeta noTable(nullptr);
    const TFxnStringList fallback(QStringList{"d"});
    // A closed table and a null table pointer have to behave alike.
    for (TFxnMeta* m : {&meta, &noTable}) {
        m->SetItemMetaStringValue("Key", "v");
        m->SetItemMetaIntValue("Key", 1);
        EXPECT_EQ(m->GetItemMetaStringValue("Key", "def"), "def");
        EXPECT_EQ(m->GetItemMetaIntValue("Key", 5), 5);
        EXPECT_TRUE(m->GetItemMetaBoolValue("Key", true));
        EXPECT_EQ(m->GetItemMetaListValue("Key", &fallback).Items, fallback.Items);
    }
    // Also while the state is locked, when saving the state would not stop the operation.
    projectMeta.LockState();
    noTable.LockState();
    noTable.SetItemMetaStringValue("Key", "v");
    EXPECT_EQ(noTable.GetItemMetaStringValue("Key", "def"), "def");
    projectMeta.SetItemMetaBoolValue("P1", "Key", true);
    projectMeta.DeleteAllKeysForItemId("P1");
    projectMeta.DuplicateAllKeysToItemId("P1", "P2");
    EXPECT_EQ(projectMeta.GetItemMetaStringValue("P1", "Key", "def"), "def");
    // None of the calls may open the closed table as a side effect.
    EXPECT_FALSE(global.Active());
    EXPECT_TRUE(log->titles.isEmpty());
}

// ---- cursor state -------------------------------------------------------------------------------

// A table seen through a filter and a sort, standing on its second visible row.
class CursorStateTest : public MetaTest {
protected:
    // The filter hides the two P2 rows and the descending sort shows P1 as c, b, a, so record 2 is
    // b. Filter and sort are set before the record number, which counts visible rows. The middle
    // row is chosen so that a cursor left on the first or last row is noticed.
    void SetUp() override {
        MetaTest::SetUp();
        for (const char* key : {"a", "b", "c"}) addItemRow("P1", key, QStringLiteral("1"));
        addItemRow("P2", "a", QStringLiteral("2"));
        addItemRow("P2", "b", QStringLiteral("2"));
        items.SetFilter({TDAFieldFilter{"idproject", "P1", false}});
        items.SetFiltered(true);
        items.SetSort({TDASortField{"key", true}});
        items.SetRecNo(2);
        ASSERT_EQ(items.Value("key").toString(), "b");
    }
    // The size checks are fatal because the lines after them index the first element. A fatal
    // check leaves just this helper; the calling test goes on.
    void expectUntouched(const std::string& what) {
        EXPECT_EQ(items.State(), TDATableState::dsBrowse) << what;
        EXPECT_EQ(items.RecNo(), 2) << what;
        ASSERT_EQ(items.Filter().size(), 1u) << what;
        EXPECT_EQ(items.Filter()[0].Field, "idproject") << what;
        EXPECT_EQ(items.Filter()[0].Value.toString(), "P1") << what;
        EXPECT_TRUE(items.Filtered()) << what;
        ASSERT_EQ(items.Sort().size(), 1u) << what;
        EXPECT_EQ(items.Sort()[0].Field, "key") << what;
        EXPECT_TRUE(items.Sort()[0].Descending) << what;
    }
};

TEST_F(CursorStateTest, OperationsPutTheCursorBack) {
    // The operations run in this order on the same rows, so the copy to P3 also takes the new c
    // and the added d. The position is checked by number and not by key: in descending order d
    // sorts ahead of b.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"get", [&] { projectMeta.GetItemMetaStringValue("P2", "b", ""); }},
        {"get missing", [&] { projectMeta.GetItemMetaStringValue("P9", "z", ""); }},
        {"update", [&] { projectMeta.SetItemMetaStringValue("P1", "c", "new"); }},
        {"append", [&] { projectMeta.SetItemMetaStringValue("P1", "d", "new"); }},
        {"delete other item", [&] { projectMeta.DeleteAllKeysForItemId("P2"); }},
        {"duplicate", [&] { projectMeta.DuplicateAllKeysToItemId("P1", "P3"); }},
    };
    for (const auto& [name, op] : operations) {
        op();
        expectUntouched(name);
    }
    // The P3 copies stand in the order a to d although the cursor sorts keys downwards, so the
    // caller's sort does not decide the order of copying.
    EXPECT_EQ(itemRows(), (QStringList{"P1/a=1", "P1/b=1", "P1/c=new", "P1/d=new", "P3/a=1",
                                       "P3/b=1", "P3/c=new", "P3/d=new"}));
    EXPECT_TRUE(log->titles.isEmpty());
}

TEST_F(CursorStateTest, FailingOperationsCancelRestoreLogAndRaise) {
    struct Case {
        const char* name;
        std::function<void()> op;
        QString title;
        QString message;
    };
    // The string and integer setters end in the same raw write, so the title names that method and
    // shows 3 as the text "3". The masked keys are recognised in any case, as the lower-case
    // spelling shows, and the value of an ordinary key is logged as it is.
    const Case cases[] = {
        {"update", [&] { projectMeta.SetItemMetaStringValue("P1", "a", "x"); },
         "TFxnFuncBaseMetaWithId.SetItemMetaRawValue(\"P1\", \"a\", \"x\")", "post refused"},
        {"append", [&] { projectMeta.SetItemMetaIntValue("P1", "z", 3); },
         "TFxnFuncBaseMetaWithId.SetItemMetaRawValue(\"P1\", \"z\", \"3\")", "post refused"},
        // The PDF passwords never reach the log.
        {"owner password", [&] { projectMeta.SetItemMetaStringValue("P1", "PdfOwnerPwd", "s3"); },
         "TFxnFuncBaseMetaWithId.SetItemMetaRawValue(\"P1\", \"PdfOwnerPwd\", \"***\")",
         "post refused"},
        {"user password", [&] { projectMeta.SetItemMetaStringValue("P1", "pdfuserpwd", "s4"); },
         "TFxnFuncBaseMetaWithId.SetItemMetaRawValue(\"P1\", \"pdfuserpwd\", \"***\")",
         "post refused"},
        {"duplicate", [&] { projectMeta.DuplicateAllKeysToItemId("P2", "P4"); },
         "TFxnFuncBaseMetaWithId.DuplicateAllKeysToItemId(\"P2\", \"P4\")", "post refused"},
        {"delete", [&] { projectMeta.DeleteAllKeysForItemId("P2"); },
         "TFxnFuncBaseMetaWithId.DeleteAllKeysForItemId(\"P2\")", "delete refused"},
    };
    // Taken before the refusals start, to show afterwards that no refused operation left a
    // changed, added or missing row.
    const QStringList before = itemRows();
    rules.RefusePost = rules.RefuseDelete = true;
    for (const Case& c : cases) {
        log->titles.clear();
        log->messages.clear();
        EXPECT_THROW(c.op(), ETestRefused) << c.name;
        expectUntouched(c.name);
        // The whole list is compared, so an error that passes through nested calls may be logged
        // only once, under the outer operation's title.
        EXPECT_EQ(log->titles, QStringList{c.title}) << c.name;
        EXPECT_EQ(log->messages, QStringList{c.message}) << c.name;
    }
    EXPECT_EQ(itemRows(), before);

    // Posts are allowed for a moment to store k, so that the refused write below is an update with
    // an old value to check.
    rules.RefusePost = false;
    meta.SetItemMetaStringValue("k", "v");
    rules.RefusePost = true;
    EXPECT_THROW(meta.SetItemMetaStringValue("k", "w"), ETestRefused);
    EXPECT_EQ(log->titles.last(), "TFxnFuncBaseMeta.SetItemMetaRawValue(\"k\", \"w\")");
    EXPECT_EQ(global.State(), TDATableState::dsBrowse);
    EXPECT_EQ(meta.GetItemMetaStringValue("k", ""), "v");
}

TEST_F(CursorStateTest, GuardRestoresSortFilterAndPositionWhenWorkRaises) {
    // The work changes the filter, sort and position and raises with an edit still open. The guard
    // must therefore cancel the edit, put all three back, log once and let the same exception out.
    TGuardProbe probe(&items);
    EXPECT_THROW(
        probe.RunGuarded(
            QStringLiteral("TGuardProbe.Work(%d, %s)"), {4, true},
            [&] {
                items.SetFiltered(false);
                items.SetSort({TDASortField{"value", false}, TDASortField{"idproject", true}});
                items.Last();
                items.Edit();
                items.SetValue("value", "half-written");
                throw ETestRefused(QStringLiteral("stop"));
            }),
        ETestRefused);
    expectUntouched("guard");
    // The format turns the boolean argument into the word True, even though its place is marked
    // %s.
    EXPECT_EQ(log->titles, QStringList{"TGuardProbe.Work(4, True)"});
    EXPECT_FALSE(itemRows().join(',').contains("half-written"));
}

TEST_F(CursorStateTest, SortChangeIsSeenInCountDirectionAndExactName) {
    TGuardProbe probe(&items);
    TFxnFuncTableState state;
    ASSERT_TRUE(probe.SaveState(state));
    EXPECT_FALSE(probe.IsSortChanged(state));
    // A state that was never filled reports no change, although the table does have a sort.
    EXPECT_FALSE(probe.IsSortChanged(TFxnFuncTableState{}));
    // The saved sort is key, descending. These differ from it in turn by having no field, by
    // direction, by the case of the name and by an extra field; names are compared exactly here,
    // unlike the meta keys.
    const std::vector<TDASortField> changed[] = {
        {},
        {TDASortField{"key", false}},
        {TDASortField{"Key", true}},
        {TDASortField{"key", true}, TDASortField{"value", true}},
    };
    for (const auto& sort : changed) {
        items.SetSort(sort);
        EXPECT_TRUE(probe.IsSortChanged(state));
    }
}

TEST_F(CursorStateTest, LockedStateLeavesTheCursorWhereTheOperationEnded) {
    // Locks are counted: two locks and one unlock leave one in force, so the delete below does not
    // restore the cursor.
    projectMeta.LockState();
    projectMeta.LockState();
    projectMeta.UnlockState();
    projectMeta.DeleteAllKeysForItemId("P2");  // still locked once: its filter stays
    ASSERT_EQ(items.Filter().size(), 1u);
    EXPECT_EQ(items.Filter()[0].Value.toString(), "P2");
    EXPECT_TRUE(items.Filtered());
    // The filter left behind selects P2, whose rows were just deleted, so no row is visible
    // although P1 still has three.
    EXPECT_TRUE(items.IsEmpty());

    // Unlocked again: later operations save and restore what they find, not the old state.
    projectMeta.UnlockState();
    EXPECT_EQ(projectMeta.GetItemMetaStringValue("P2", "a", "gone"), "gone");
    // With the lock gone the getter restores the filter it found, which is the P2 one. The
    // fixture's P1 filter was given up by the locked delete and does not return.
    EXPECT_EQ(items.Filter()[0].Value.toString(), "P2");
    EXPECT_EQ(projectMeta.LockStateCount(), 0);
}

// A caller's filter must not hide the row of a key: a write would add a second row for the key
// (refused by the unique key of the real tables) and a read would answer the default.
TEST_F(CursorStateTest, MetaOperationsSeeRowsOutsideTheCallersFilter) {
    // The unlocked pass comes first because it checks the position, which the locked pass gives
    // up. Each pass writes its own text, so the row list shows that the update happened again and
    // added no second row.
    for (const bool locked : {false, true}) {
        const std::string what = locked ? "locked" : "unlocked";
        if (locked) projectMeta.LockState();
        EXPECT_EQ(projectMeta.GetItemMetaStringValue("P2", "a", "default"), "2") << what;
        projectMeta.SetItemMetaStringValue("P2", "b", "new " + QString::fromStdString(what));
        // The caller's filter is back even while locked. For reads and writes of one key the lock
        // gives up only the position, whereas a locked delete leaves its own filter.
        EXPECT_TRUE(items.Filtered()) << what;
        ASSERT_EQ(items.Filter().size(), 1u) << what;
        EXPECT_EQ(items.Filter()[0].Value.toString(), "P1") << what;
        if (locked)
            projectMeta.UnlockState();
        else
            expectUntouched(what);
        EXPECT_EQ(itemRows(), (QStringList{"P1/a=1", "P1/b=1", "P1/c=1", "P2/a=2",
                                           "P2/b=new " + QString::fromStdString(what)}))
            << what;
    }
}

TEST_F(CursorStateTest, UnlockNeverGoesBelowZero) {
    projectMeta.UnlockState();
    projectMeta.UnlockState();
    EXPECT_EQ(projectMeta.LockStateCount(), 0);
    projectMeta.LockState();  // one lock is enough after the extra unlocks
    // Key c is record 1, so finding the cursor there shows that the lock is in force. Had the
    // count gone to -2, one lock would not have been enough.
    projectMeta.GetItemMetaStringValue("P1", "c", "");
    EXPECT_EQ(items.Value("key").toString(), "c");
    projectMeta.UnlockState();
    // The locked read moved the cursor, so it is put back by hand before the unlocked read is
    // checked.
    items.SetRecNo(2);
    projectMeta.GetItemMetaStringValue("P1", "c", "");
    expectUntouched("unlocked");
}

// ---- deleting and copying an item's keys
// ---------------------------------------------------------

TEST_F(MetaTest, DeleteAllKeysForItemIdTrimsAndIgnoresBlankIds) {
    addItemRow("P1", "a", "1");
    addItemRow("P1", "b", "1");
    addItemRow("P2", "a", "2");
    // An id that is blank after trimming, tabs and line breaks included, must delete nothing.
    for (const char* blank : {"", "   ", "\t\r\n"}) projectMeta.DeleteAllKeysForItemId(blank);
    EXPECT_EQ(itemRows().size(), 3);
    // Blanks around the id are cut before matching, so this removes both P1 rows. The unknown id
    // further down is no error and changes nothing.
    projectMeta.DeleteAllKeysForItemId(" \tP1 ");
    EXPECT_EQ(itemRows(), QStringList{"P2/a=2"});
    projectMeta.DeleteAllKeysForItemId("P9");
    EXPECT_EQ(itemRows(), QStringList{"P2/a=2"});
}

TEST_F(MetaTest, DuplicateAllKeysToItemIdCopiesEveryRowAndKeepsNulls) {
    addItemRow("P1", "a", "1");
    addItemRow("P1", "n", QVariant());
    addItemRow("P2", "a", "2");
    // A blank source or destination makes the call do nothing. With real ids both sides are
    // trimmed, so "P1 " and " P3" copy P1 to P3, and a null value stays null instead of turning
    // into empty text.
    projectMeta.DuplicateAllKeysToItemId("P1", "  ");
    projectMeta.DuplicateAllKeysToItemId(" ", "P3");
    EXPECT_EQ(itemRows().size(), 3);
    projectMeta.DuplicateAllKeysToItemId("P1 ", " P3");
    EXPECT_EQ(itemRows(),
              (QStringList{"P1/a=1", "P1/n=<null>", "P2/a=2", "P3/a=1", "P3/n=<null>"}));

    // The destination must be new: a second copy collides with the rows already there.
    EXPECT_THROW(projectMeta.DuplicateAllKeysToItemId("P1", "P3"), Exception);
    EXPECT_EQ(items.State(), TDATableState::dsBrowse);
    // The three first rows and the two copies are still all there is: the refused copy added
    // nothing and left no insert open.
    EXPECT_EQ(itemRows().size(), 5);
    EXPECT_EQ(log->titles,
              QStringList{"TFxnFuncBaseMetaWithId.DuplicateAllKeysToItemId(\"P1\", \"P3\")"});
}

TEST_F(MetaTest, IdsAndKeysHoldingQuotesAreMatchedAsPlainText) {
    // Put into a filter expression as text, this id would break the expression or match other
    // rows. The OTHER row is there to show that deleting by this id leaves it alone.
    const QString odd = QStringLiteral("A'B\"C) OR (1=1");
    addItemRow("OTHER", "k", "keep");
    projectMeta.SetItemMetaStringValue(odd, "k'\"", "v");
    EXPECT_EQ(projectMeta.GetItemMetaStringValue(odd, "k'\"", ""), "v");
    projectMeta.DuplicateAllKeysToItemId(odd, "COPY");
    EXPECT_EQ(projectMeta.GetItemMetaStringValue("COPY", "k'\"", ""), "v");
    projectMeta.DeleteAllKeysForItemId(odd);
    EXPECT_EQ(itemRows(), (QStringList{"OTHER/k=keep", "COPY/k'\"=v"}));
    meta.SetItemMetaStringValue("it's \"quoted\"", "ok");
    EXPECT_EQ(meta.GetItemMetaStringValue("IT'S \"QUOTED\"", ""), "ok");
    EXPECT_TRUE(log->titles.isEmpty());
}

// The meta classes over the program's own table declarations: the columns they name exist there.
TEST(MetaOverClientTables, EachClassFindsItsColumns) {
    // This test has no fixture, so it sets up the log itself, before the meta objects are made.
    // These get plain pointers, so the tables are declared ahead of them and live longer.
    TLocatorWithLog locator;
    auto fxnmeta = data::CreateClientTable(QStringLiteral("fxnmeta"), false);
    auto projectsmeta = data::CreateClientTable(QStringLiteral("projectsmeta"), false);
    auto libmeta = data::CreateClientTable(QStringLiteral("libraryitemsmeta"), false);
    TFxnMeta meta(fxnmeta.get());
    TFxnProjectsMeta projects(projectsmeta.get());
    TFxnLibraryItemsMeta library(libmeta.get());

    meta.SetItemMetaIntValue("SchemaVersion", 7000);
    EXPECT_EQ(meta.GetItemMetaIntValue("schemaversion", 0), 7000);
    // Both per-item classes are driven through their common base, with the same calls against
    // their own table and id column.
    for (TFxnFuncBaseMetaWithId* m :
         std::initializer_list<TFxnFuncBaseMetaWithId*>{&projects, &library}) {
        m->SetItemMetaStringValue("ID1", "Key", "one");
        m->DuplicateAllKeysToItemId("ID1", "ID2");
        m->DeleteAllKeysForItemId("ID1");
        EXPECT_EQ(m->GetItemMetaStringValue("ID1", "Key", "gone"), "gone");
        EXPECT_EQ(m->GetItemMetaStringValue("ID2", "Key", ""), "one");
    }
    // One row is left in each table: the ID2 copy, after ID1 was deleted.
    EXPECT_EQ(projectsmeta->RecordCount(), 1);
    EXPECT_EQ(libmeta->RecordCount(), 1);
    EXPECT_TRUE(locator.log->titles.isEmpty());
}

// The id column is named idlibraryitem here instead of idproject. The calls are the same as for
// projects, and the class itself supplies the column name.
TEST_F(MetaTest, LibraryItemsMetaUsesItsOwnIdColumn) {
    const TableDef def{QStringLiteral("libraryitemsmeta"),
                       {FieldDef{QStringLiteral("idlibraryitem"), FieldType::WideString, 32, true},
                        FieldDef{QStringLiteral("key"), FieldType::WideString, 255, true},
                        FieldDef{QStringLiteral("value"), FieldType::WideMemo}}};
    TDAMemTable table(def);
    TFxnLibraryItemsMeta libMeta(&table);
    libMeta.SetItemMetaIntValue("L1", "Width", 320);
    EXPECT_EQ(libMeta.GetItemMetaIntValue("L1", "Width", 0), 320);
    table.First();
    EXPECT_EQ(table.Value("idlibraryitem").toString(), "L1");
}

}  // namespace
}  // namespace fxn
