// The content stream of the two content tables' wrappers: one stream per wrapper, refilled from
// the current row on every read, and written back to the field only while a row is edited.
#include <gtest/gtest.h>
#include "Tables.h"

using namespace fxn;
using namespace fxn::data;
using dataset::TDAMemTable;

namespace {

// Each test starts with two posted rows, T1 holding "first row" and T2 holding "second", with the
// cursor on T1 and no row being edited.
class ContentStream : public ::testing::Test {
protected:
    void SetUp() override {
        table = test::ServedTable("topicscontent", TtopicscontentDataTableRules::RulesID);
        for (const auto& [id, bytes] :
             {std::pair{"T1", QByteArray("first row")}, std::pair{"T2", QByteArray("second")}}) {
            table->Append();
            table->SetValue("idtopics", QString::fromLatin1(id));
            table->SetValue("content", bytes);
            table->Post();
        }
        table->First();
        // Hooked up only after the rows are filled, so the writes of the setup are not counted and
        // each test starts from 0.
        table->Handlers().OnFieldChange.push_back(
            [this](TDAMemTable&, int field, const QVariant&, const QVariant&) {
                if (field == TtopicscontentDataTableRules::fld_content) ++contentWrites;
            });
    }
    Itopicscontent& typed() { return TypedTable<Itopicscontent>(*table); }
    // Reads the field directly and not through the stream, so the tests can tell what the row
    // holds from what the stream holds.
    QByteArray stored() { return table->Value("content").toByteArray(); }

    std::unique_ptr<TDAMemTable> table;
    int contentWrites = 0;
};

}  // namespace

TEST_F(ContentStream, EveryReadHandsOutTheSameStreamAtTheStartWithTheCurrentRowsBytes) {
    TFxnContentStream& first = typed().GetcontentValue();
    // Moves the position to 5, so that the next read has something to rewind.
    EXPECT_EQ(first.Read(5), QByteArray("first"));
    TFxnContentStream& again = typed().GetcontentValue();
    // Since it is one object, a reference kept from an earlier read shows the newer content too,
    // and its position is reset.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(again.Position(), 0);
    EXPECT_EQ(again.ReadAll(), QByteArray("first row"));

    table->Next();
    TFxnContentStream& second = typed().GetcontentValue();
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(second.Position(), 0);
    EXPECT_EQ(second.ReadAll(), QByteArray("second"));
    EXPECT_EQ(contentWrites, 0);
}

TEST_F(ContentStream, ReadingWhileEditingDoesNotWriteTheField) {
    // While a row is edited, changes of the stream go to the field, so only in this state could
    // the refill cause a write.
    table->Edit();
    TFxnContentStream& s = typed().GetcontentValue();  // emptied, then refilled: no write back
    EXPECT_EQ(s.Bytes(), QByteArray("first row"));
    EXPECT_EQ(contentWrites, 0);
    EXPECT_EQ(stored(), QByteArray("first row"));
}

TEST_F(ContentStream, AReadInUpdateModeHandsTheStreamOutEmpty) {
    TFxnContentStream& s = typed().GetcontentValue();
    s.BeginUpdate();
    // In update mode the read still empties the stream but does not refill it, and s is emptied as
    // well because both names mean one object.
    TFxnContentStream& during = typed().GetcontentValue();
    EXPECT_EQ(&during, &s);
    EXPECT_EQ(during.Size(), 0);
    s.EndUpdate();  // outside editing: the row keeps its bytes
    EXPECT_EQ(stored(), QByteArray("first row"));
}

TEST_F(ContentStream, FillingBetweenBeginAndEndUpdateWritesTheFieldOnce) {
    table->Edit();
    TFxnContentStream& s = typed().GetcontentValue();
    s.BeginUpdate();
    s.SetSize(0);
    s.Write("new ");
    s.Write("content");
    // Emptying the stream and both writes have changed only the stream so far; the row still has
    // its old bytes.
    EXPECT_EQ(contentWrites, 0);
    EXPECT_EQ(stored(), QByteArray("first row"));
    s.EndUpdate();
    EXPECT_EQ(contentWrites, 1);
    table->Post();
    EXPECT_EQ(stored(), QByteArray("new content"));
}

TEST_F(ContentStream, WritingWhileEditingWritesTheFieldAfterEveryChange) {
    // Append puts the new row into editing, so no separate Edit is needed before the stream is
    // written.
    table->Append();
    table->SetValue("idtopics", QStringLiteral("T3"));
    TFxnContentStream& s = typed().GetcontentValue();
    EXPECT_EQ(s.Size(), 0);
    s.Write("ab");
    s.Write("cd");
    // Each Write passes the change on at once, giving two field writes. The change of idtopics is
    // not counted, as the handler looks only at the content field.
    EXPECT_EQ(contentWrites, 2);
    table->Post();
    EXPECT_EQ(stored(), QByteArray("abcd"));
}

TEST_F(ContentStream, AChangeWhileNoRowIsEditedChangesNothing) {
    // The table is only being browsed here, so neither the Write nor the SetSize reaches the row,
    // though both act on the stream.
    TFxnContentStream& s = typed().GetcontentValue();
    s.SetPosition(0);
    s.Write("XX");
    s.SetSize(1);
    EXPECT_EQ(contentWrites, 0);
    EXPECT_EQ(stored(), QByteArray("first row"));
}

TEST_F(ContentStream, LibraryItemContentHasItsOwnStreamToo) {
    auto items =
        test::ServedTable("libraryitemscontent", TlibraryitemscontentDataTableRules::RulesID);
    Ilibraryitemscontent& li = TypedTable<Ilibraryitemscontent>(*items);
    li.Append();
    li.SetidlibraryitemsValue(QStringLiteral("L1"));
    // The content of a new row is null until something is written to its stream.
    EXPECT_TRUE(li.GetcontentIsNull());
    li.GetcontentValue().Write("\x01\x02");
    li.Post();
    EXPECT_FALSE(li.GetcontentIsNull());
    EXPECT_EQ(li.GetcontentValue().ReadAll(), QByteArray("\x01\x02"));
    // The stream belongs to the wrapper of one table, so two tables open at the same time do not
    // disturb each other's content.
    EXPECT_NE(&li.GetcontentValue(), &typed().GetcontentValue());
}
