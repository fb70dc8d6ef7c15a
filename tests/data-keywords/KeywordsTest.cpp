// The keyword index: creating, unique captions, renaming, lookups, the tree walk, moves and
// deletes, the cursor-state guard, damaged trees, and the project list.
#include "Fixture.h"

#include <optional>
#include <QRegularExpression>

using namespace fxn;
using namespace fxn::test;

namespace {

// The root's parent id is a fixed marker and not the id of a row, so code that climbs with
// GetKeywordParent has to stop at Root.
const QString Root = QString::fromLatin1(TFxnKeywords::RootKeywordId);
const QString Marker = QString::fromLatin1(TFxnKeywords::RootParentId);

using Keywords = KeywordsFixture;

// A new project starts with one row, the root at level 0. An unknown id gives level -1, so 0 can't
// be mistaken for "not found".
TEST_F(Keywords, NewProjectHoldsOnlyTheRootKeyword) {
    const TFxnKeywordsInfoArray all = keywords->GetKeywordList(true);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].Id, Root);
    EXPECT_EQ(all[0].Caption, QStringLiteral("Project keywords"));
    EXPECT_EQ(all[0].ParentId, Marker);
    // Passing false leaves the root itself out of the list, so a project without keywords of its
    // own gives an empty list.
    EXPECT_TRUE(keywords->GetKeywordList(false).empty());
    EXPECT_EQ(keywords->GetProjectKeyword(), Root);
    EXPECT_EQ(keywords->GetKeywordLevel(Root), 0);
    EXPECT_EQ(keywords->GetKeywordLevel(QStringLiteral("NOSUCHID")), -1);
    EXPECT_EQ(keywords->GetKeywordParent(Root), Marker);
    EXPECT_TRUE(keywords->GetKeywordNext(Root).isEmpty());
}

// CreateKeyword takes no caption or parent: it puts the row under the root and numbers the default
// text until it is free there, so the first keyword has no number and the third ends in 2.
TEST_F(Keywords, CreatedKeywordsGetUniqueCaptionsUnderTheRoot) {
    QStringList ids;
    for (int i = 0; i < 3; ++i) ids << keywords->CreateKeyword();
    QStringList got;
    for (const QString& id : ids) {
        // Ids are 32 upper-case hex digits with no braces or dashes.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id).hasMatch())
            << id.toStdString();
        EXPECT_EQ(keywords->GetKeywordParent(id), Root);
        got << keywords->GetKeywordCaption(id);
    }
    EXPECT_EQ(got, QStringList({"New keyword", "New keyword 1", "New keyword 2"}));
    EXPECT_EQ(keywords->GetKeywordDirectChildrenCount(Root), 3);
}

// The root is looked up before a row is written: with the root gone the answer is empty and the
// table stays at 0 rows, so no keyword without a parent is left behind.
TEST_F(Keywords, CreateKeywordWithoutRootAnswersEmpty) {
    // Delete works on the current row, so Locate has to come first.
    table().Locate("idkeywords", {Root});
    table().Delete();
    EXPECT_TRUE(keywords->CreateKeyword().isEmpty());
    EXPECT_EQ(table().RecordCount(), 0);
    EXPECT_TRUE(keywords->GetProjectKeyword().isEmpty());
}

// A taken caption gets a blank and a number added to its full text. The count starts at 1, or one
// above a number the text already ends in, and goes on until no sibling has the result. "alpha"
// meets "Alpha", then "Alpha 1", and ends as "alpha 2"; "Beta 3" becomes "Beta 3 4", not "Beta 4".
TEST_F(Keywords, GenerateUniqueCaption) {
    const QString alpha = add(Root, QStringLiteral("Alpha"));
    add(Root, QStringLiteral("Alpha 1"));
    add(Root, QStringLiteral("Beta 3"));
    const QString other = add(Root, QStringLiteral("Other"));
    add(other, QStringLiteral("Deep"));
    struct Case {
        const char* base;
        QString parent;
        // Ids of rows whose captions don't count as taken. A rename passes over the keyword's own
        // row in the same way, so it can keep its caption.
        QStringList filtered;
        const char* expected;
    };
    // The trailing number is looked for in the text as given, before trimming. "Beta 3 " ends in a
    // blank, so its count starts at 1 although the trimmed "Beta 3" is what gets compared. The
    // last row meets the caption of the root, which an empty parent brings into the search.
    const Case cases[] = {
        {"Fresh", Root, {}, "Fresh"},
        {"alpha", Root, {}, "alpha 2"},                // case does not matter, 1 is taken too
        {"Beta 3", Root, {}, "Beta 3 4"},              // counts on from the trailing number
        {"Beta 3 ", Root, {}, "Beta 3 1"},             // no trailing number before the blank
        {"  Gamma\t", Root, {}, "Gamma"},              // trimmed
        {"   ", Root, {}, "New keyword"},              // blank gives the default text
        {"Alpha", Root, {alpha}, "Alpha"},             // its own row left out
        {"Alpha", Root, {alpha, QString()}, "Alpha"},  // empty ids ignored
        {"Alpha 1", Root, {alpha}, "Alpha 1 2"},
        {"Alpha", other, {}, "Alpha"},  // other siblings
        {"deep", other, {}, "deep 1"},
        {"Deep", QString(), {}, "Deep 1"},  // no parent: the whole table
        {"Project Keywords", QString(), {}, "Project Keywords 1"},
    };
    // The base text goes into the failure message, since the line number is the same for each
    // case.
    for (const Case& c : cases)
        EXPECT_EQ(keywords->GenerateUniqueCaption(QString::fromUtf8(c.base), c.parent, c.filtered),
                  QString::fromUtf8(c.expected))
            << c.base;
}

// The answer is the caption really stored, which can differ from the one asked for, so callers
// should show the result and not their own input.
TEST_F(Keywords, SetKeywordCaptionKeepsSiblingsUnique) {
    const QString a = add(Root, QStringLiteral("Apple"));
    const QString b = add(Root, QStringLiteral("Banana"));
    EXPECT_EQ(keywords->SetKeywordCaption(b, QStringLiteral("APPLE")), QStringLiteral("APPLE 1"));
    // The keyword's own row is no rival: setting "Apple" on the row that already holds it adds no
    // number.
    EXPECT_EQ(keywords->SetKeywordCaption(a, QStringLiteral("Apple")), QStringLiteral("Apple"));
    EXPECT_EQ(keywords->SetKeywordCaption(a, QStringLiteral("  ")), QStringLiteral("New keyword"));
    EXPECT_EQ(keywords->GetKeywordCaption(a), QStringLiteral("New keyword"));
    EXPECT_TRUE(
        keywords->SetKeywordCaption(QStringLiteral("NOSUCHID"), QStringLiteral("x")).isEmpty());
    // The root, a and b: the rename of an unknown id has added no row.
    EXPECT_EQ(table().RecordCount(), 3);
}

// Only A to Z are folded. "ÄPFEL" finds "Äpfel" because the first letter is the same character in
// both, while "äPFEL" does not, as ä and Ä stay different.
TEST_F(Keywords, GetKeywordByCaptionComparesAsciiCaseOnlyAmongChildren) {
    const QString fruit = add(Root, QStringLiteral("Fruit"));
    const QString apple = add(fruit, QStringLiteral("Äpfel"));
    const QString pear = add(fruit, QStringLiteral("Pear"));
    // An empty parent means the children of the root here: "Fruit" is found, but "Pear" one level
    // deeper is not. In GenerateUniqueCaption an empty parent means the whole table instead.
    EXPECT_EQ(keywords->GetKeywordByCaption(QStringLiteral("fRUIT"), QString()), fruit);
    EXPECT_EQ(keywords->GetKeywordByCaption(QStringLiteral("fruit"), Root), fruit);
    EXPECT_EQ(keywords->GetKeywordByCaption(QStringLiteral("PEAR"), fruit), pear);
    EXPECT_EQ(keywords->GetKeywordByCaption(QStringLiteral("ÄPFEL"), fruit), apple);
    EXPECT_TRUE(keywords->GetKeywordByCaption(QStringLiteral("äPFEL"), fruit).isEmpty());
    EXPECT_TRUE(keywords->GetKeywordByCaption(QStringLiteral("Pear"), QString()).isEmpty());
    EXPECT_TRUE(keywords->GetKeywordByCaption(QStringLiteral("Pea"), fruit).isEmpty());
}

// root: A (A1 (A1x)), B (b1, B2), C; created out of caption order.
class KeywordTree : public KeywordsFixture {
protected:
    // The base set-up has to run first, as add needs the open project, and each parent has to
    // exist before its children. B2 is made before b1 so that a walk in table order, or one
    // sorting capitals before small letters, gives a different result from the expected one.
    void SetUp() override {
        KeywordsFixture::SetUp();
        C = add(Root, QStringLiteral("C"));
        B = add(Root, QStringLiteral("B"));
        B2 = add(B, QStringLiteral("B2"));
        b1 = add(B, QStringLiteral("b1"));
        A = add(Root, QStringLiteral("A"));
        A1 = add(A, QStringLiteral("A1"));
        A1x = add(A1, QStringLiteral("A1x"));
    }
    // Ids of the keywords, each with its variable's name as caption. They are random, so tests
    // compare captions where the order matters.
    QString A, A1, A1x, B, b1, B2, C;
};

// The list and the step-by-step walk must agree: a keyword comes first, then its whole subtree,
// then its next sibling, with siblings sorted regardless of case.
TEST_F(KeywordTree, WalksInCaptionOrderChildrenFirst) {
    const TFxnKeywordsInfoArray all = keywords->GetKeywordList(true);
    EXPECT_EQ(captions(all),
              QStringList({"Project keywords", "A", "A1", "A1x", "B", "b1", "B2", "C"}));
    EXPECT_EQ(all[3].Id, A1x);
    EXPECT_EQ(all[3].ParentId, A1);
    EXPECT_EQ(captions(keywords->GetKeywordList(false)),
              QStringList({"A", "A1", "A1x", "B", "b1", "B2", "C"}));

    // GetKeywordNext from the root visits the same order and ends with an empty text.
    QStringList walked;
    // From A1x, which has no child and no sibling, the next step climbs past A1 and A to reach B.
    // After C no ancestor has a further sibling, so the empty answer ends the loop.
    for (QString id = Root; !id.isEmpty(); id = keywords->GetKeywordNext(id))
        walked << keywords->GetKeywordCaption(id);
    EXPECT_EQ(walked, QStringList({"Project keywords", "A", "A1", "A1x", "B", "b1", "B2", "C"}));
    EXPECT_TRUE(keywords->GetKeywordNext(QStringLiteral("NOSUCHID")).isEmpty());

    EXPECT_EQ(captions(keywords->GetKeywordDirectChildrenList(B)), QStringList({"b1", "B2"}));
    EXPECT_EQ(captions(keywords->GetKeywordDirectChildrenList(Root)), QStringList({"A", "B", "C"}));
    EXPECT_TRUE(keywords->GetKeywordDirectChildrenList(C).empty());
}

// Siblings are neighbours in caption order under one parent. B2 has no next sibling although C
// follows it in the walk, and A counts one child although A1x also lies below it.
TEST_F(KeywordTree, SiblingsLevelsAndCounts) {
    struct Case {
        QString id;
        QString next, previous;
        int level, children;
    };
    // Empty braces stand for an empty id, the answer when there is no such sibling. The unknown id
    // gives the same empty answers and 0 children, so only its level of -1 sets it apart from a
    // childless keyword.
    const Case cases[] = {
        {Root, {}, {}, 0, 3}, {A, B, {}, 1, 1},
        {B, C, A, 1, 2},      {C, {}, B, 1, 0},
        {b1, B2, {}, 2, 0},   {B2, {}, b1, 2, 0},
        {A1x, {}, {}, 3, 0},  {QStringLiteral("NOSUCHID"), {}, {}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(keywords->GetKeywordCaption(c.id).toStdString());
        EXPECT_EQ(keywords->GetKeywordNextSibbling(c.id), c.next);
        EXPECT_EQ(keywords->GetKeywordPreviousSibbling(c.id), c.previous);
        EXPECT_EQ(keywords->GetKeywordLevel(c.id), c.level);
        EXPECT_EQ(keywords->GetKeywordDirectChildrenCount(c.id), c.children);
    }
}

// A move may change the caption to keep it unique among the new siblings, and it is refused when
// the new parent would be the keyword itself or lie below it.
TEST_F(KeywordTree, MovesRenameAndRefuseCycles) {
    // Under a reference holding a child of the same caption: renamed.
    add(B, QStringLiteral("Leaf"));
    const QString leaf = add(C, QStringLiteral("leaf"));
    EXPECT_TRUE(keywords->MoveKeyword(leaf, B, fkamAddChildFirst));
    EXPECT_EQ(keywords->GetKeywordParent(leaf), B);
    EXPECT_EQ(keywords->GetKeywordCaption(leaf), QStringLiteral("leaf 1"));
    // A caption ending in a number counts on from it.
    const QString b2 = add(C, QStringLiteral("b2"));
    // "b2" meets "B2" under the new parent; its own 2 is the trailing number, so the first one
    // tried is 3.
    EXPECT_TRUE(keywords->MoveKeyword(b2, B, fkamAddChild));
    EXPECT_EQ(keywords->GetKeywordCaption(b2), QStringLiteral("b2 3"));
    // Sibling modes place the keyword beside the reference, i.e. under its parent.
    for (TFxnKeywordsAttachMode mode : {fkamAdd, fkamAddFirst, fkamInsert}) {
        EXPECT_TRUE(keywords->MoveKeyword(A1x, b1, mode));
        EXPECT_EQ(keywords->GetKeywordParent(A1x), B);
        // A1x goes back under A1 after each mode, so each round starts from the same tree and the
        // refusals below still find it as a grandchild of A.
        EXPECT_TRUE(keywords->MoveKeyword(A1x, A1, fkamAddChild));
    }
    struct Refused {
        const char* what;
        QString id, reference;
        TFxnKeywordsAttachMode mode;
    };
    // In the sibling modes the parent of the reference becomes the new parent. Beside A1x
    // therefore means under A1, which is below A, and would close a cycle; beside the root would
    // need a second row at the root's own level.
    const Refused refused[] = {
        {"root moved", Root, A, fkamAddChild},
        {"beside the root", A, Root, fkamAdd},
        {"under itself", A, A, fkamAddChild},
        {"under its child", A, A1, fkamAddChild},
        {"under its grandchild", A, A1x, fkamAddChildFirst},
        {"beside its grandchild", A, A1x, fkamInsert},
        {"missing keyword", QStringLiteral("NOSUCHID"), A, fkamAddChild},
        {"missing reference", A, QStringLiteral("NOSUCHID"), fkamAddChild},
        {"unknown mode", A, B, static_cast<TFxnKeywordsAttachMode>(7)},
    };
    for (const Refused& r : refused)
        EXPECT_FALSE(keywords->MoveKeyword(r.id, r.reference, r.mode)) << r.what;
    // The refused moves have left the tree as it was: A is under the root, with A1 and A1x still
    // below it.
    EXPECT_EQ(keywords->GetKeywordParent(A), Root);
    EXPECT_EQ(keywords->GetKeywordParent(A1), A);
    EXPECT_EQ(keywords->GetKeywordLevel(A1x), 3);
    // Under the root.
    EXPECT_TRUE(keywords->MoveKeyword(A1x, Root, fkamAddChild));
    EXPECT_EQ(keywords->GetKeywordLevel(A1x), 1);
}

// Left takes a keyword out of its parent and puts it beside that parent; right puts it under its
// previous sibling. So left is refused for children of the root, and right for a first sibling.
TEST_F(KeywordTree, MoveLeftAndRight) {
    EXPECT_FALSE(keywords->MoveKeywordLeft(A));  // already a child of the root
    EXPECT_FALSE(keywords->MoveKeywordLeft(Root));
    EXPECT_FALSE(keywords->MoveKeywordLeft(QStringLiteral("NOSUCHID")));
    EXPECT_FALSE(keywords->MoveKeywordRight(A));  // first in caption order
    EXPECT_FALSE(keywords->MoveKeywordRight(Root));
    EXPECT_EQ(keywords->GetKeywordParent(A), Root);

    EXPECT_TRUE(keywords->MoveKeywordLeft(A1x));  // beside A1, under A
    EXPECT_EQ(keywords->GetKeywordParent(A1x), A);
    EXPECT_TRUE(keywords->MoveKeywordRight(A1x));  // under A1, its previous sibling
    EXPECT_EQ(keywords->GetKeywordParent(A1x), A1);
    // With A, B and C under the root, B comes just before C and becomes its parent.
    EXPECT_TRUE(keywords->MoveKeywordRight(C));  // under B
    EXPECT_EQ(captions(keywords->GetKeywordDirectChildrenList(B)), QStringList({"b1", "B2", "C"}));
}

// Of the 8 rows, deleting A takes A, A1 and A1x with it and leaves 5. DeleteAllKeywords keeps the
// root, which CreateKeyword needs to work afterwards.
TEST_F(KeywordTree, DeleteRemovesSubtreesAndNeverTheRoot) {
    EXPECT_FALSE(keywords->DeleteKeyword(Root));
    EXPECT_FALSE(keywords->DeleteKeyword(QStringLiteral("NOSUCHID")));
    EXPECT_EQ(table().RecordCount(), 8);
    EXPECT_TRUE(keywords->DeleteKeyword(A));
    EXPECT_EQ(captions(keywords->GetKeywordList(true)),
              QStringList({"Project keywords", "B", "b1", "B2", "C"}));
    EXPECT_TRUE(keywords->GetKeywordCaption(A1x).isEmpty());
    keywords->DeleteAllKeywords();
    EXPECT_EQ(table().RecordCount(), 1);
    EXPECT_EQ(keywords->GetProjectKeyword(), Root);
}

TEST_F(KeywordTree, DeleteAllKeywordsIgnoresTheCallersFilter) {
    // This filter shows only b1 and B2. A delete that ran through it would leave A, C and their
    // like behind.
    table().SetFilter({{QStringLiteral("idparent"), B}});
    table().SetFiltered(true);
    keywords->DeleteAllKeywords();
    EXPECT_TRUE(table().Filtered());
    // The caller's filter is taken off before counting, so the count covers the whole table.
    table().SetFiltered(false);
    EXPECT_EQ(table().RecordCount(), 1);
}

// Every operation puts the caller's position, filter and sort back.
TEST_F(KeywordTree, OperationsKeepTheCallersCursor) {
    dataset::TDAMemTable& t = table();
    t.SetFilter({{QStringLiteral("idparent"), Root}});
    t.SetFiltered(true);
    t.SetSort({{QStringLiteral("caption"), true}});
    // Record numbers start at 1: in descending caption order the second row is B.
    t.SetRecNo(2);
    const QString current = t.Value("idkeywords").toString();
    ASSERT_EQ(current, B);  // C, B, A
    // The calls run in order on one tree: A1x is moved under B first, so the move to the left then
    // puts it under the root.
    const std::function<void()> calls[] = {
        [&] { keywords->GetKeywordList(true); },
        [&] { keywords->GetKeywordNext(A1x); },
        [&] { keywords->GetKeywordPreviousSibbling(B2); },
        [&] { keywords->GetKeywordNextSibbling(b1); },
        [&] { keywords->GetKeywordDirectChildrenList(B); },
        [&] { keywords->GetKeywordLevel(A1x); },
        [&] { keywords->GetKeywordByCaption(QStringLiteral("b1"), B); },
        [&] { keywords->GenerateUniqueCaption(QStringLiteral("A"), QString(), {}); },
        [&] { keywords->SetKeywordCaption(b1, QStringLiteral("b0")); },
        [&] { keywords->MoveKeyword(A1x, B, fkamAddChild); },
        [&] { keywords->MoveKeywordLeft(A1x); },
        [&] { keywords->CreateKeyword(); },
        [&] { keywords->DeleteKeyword(B2); },
    };
    int n = 0;
    for (const auto& call : calls) {
        call();
        SCOPED_TRACE(n++);
        EXPECT_TRUE(t.Filtered());
        // The size is asserted, not just expected, because the next check reads the first element.
        ASSERT_EQ(t.Filter().size(), 1u);
        EXPECT_EQ(t.Filter()[0].Field, QStringLiteral("idparent"));
        ASSERT_EQ(t.Sort().size(), 1u);
        EXPECT_TRUE(t.Sort()[0].Descending);
        // The record number is compared and not the id, since the move to the left and the create
        // add rows under the root that pass the caller's filter.
        EXPECT_EQ(t.RecNo(), 2);
    }
}

// A failing write is cancelled, the cursor put back, the call logged with its arguments and the
// error raised again.
TEST_F(KeywordTree, FailingWritesAreCancelledLoggedAndRaised) {
    dataset::TDAMemTable& t = table();
    // The caller stands on C, a row that none of the failing calls writes to, so a cursor left on
    // the written row would show.
    t.Locate("idkeywords", {C});
    // Each field change now raises, which stops an operation after it has begun its edit or
    // append. The handler goes in only after the tree is built, as building it writes fields too.
    t.Handlers().OnFieldChange.push_back(
        [](dataset::TDAMemTable&, int, const QVariant&, const QVariant&) {
            throw Exception(QStringLiteral("refused by the test"));
        });
    struct Case {
        std::function<void()> call;
        QString logged;
    };
    // The log text has the caption in quotes, the ids without, and a fixed word in place of the
    // attach mode. The left and right moves have to be logged under their own names.
    const Case cases[] = {
        {[&] { keywords->SetKeywordCaption(b1, QStringLiteral("x")); },
         QStringLiteral("TFxnKeywords.SetKeywordCaption(\"%1\", \"x\")").arg(b1)},
        {[&] { keywords->MoveKeyword(b1, A, fkamAddChild); },
         QStringLiteral("TFxnKeywords.MoveKeyword(%1, %2, ATTACH_MODE)").arg(b1, A)},
        {[&] { keywords->MoveKeywordLeft(A1x); },
         QStringLiteral("TFxnKeywords.MoveKeywordLeft(%1)").arg(A1x)},
        {[&] { keywords->MoveKeywordRight(B); },
         QStringLiteral("TFxnKeywords.MoveKeywordRight(%1)").arg(B)},
        {[&] { keywords->CreateKeyword(); }, QStringLiteral("TFxnKeywords.CreateKeyword()")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged.toStdString());
        EXPECT_THROW(c.call(), Exception);
        // Browse state shows that the started edit was cancelled; a pending one would carry over
        // into the next case.
        EXPECT_EQ(t.State(), dataset::TDATableState::dsBrowse);
        EXPECT_EQ(t.Value("idkeywords").toString(), C);
        EXPECT_TRUE(LoggedText().contains(c.logged));
    }
    t.Handlers().OnFieldChange.clear();
    // Still 8 rows: the row CreateKeyword had begun to append is gone too.
    EXPECT_EQ(t.RecordCount(), 8);
    EXPECT_EQ(keywords->GetKeywordCaption(b1), QStringLiteral("b1"));
    EXPECT_EQ(keywords->GetKeywordParent(b1), B);
    EXPECT_EQ(keywords->GetKeywordParent(A1x), A1);
}

// While the state is locked, filters an operation leaves behind never hide a keyword from the
// next one.
TEST_F(KeywordTree, LockedStateStillFindsEveryKeyword) {
    // Between LockState and UnlockState an operation need not put the filter back, so each one has
    // to clear what the last one left before it looks up its own rows. The two calls have to be
    // paired.
    keywords->LockState();
    EXPECT_EQ(keywords->GetKeywordNextSibbling(b1), B2);  // leaves the children of B visible
    // A1x is not a child of B, so a lookup through the filter left by the line before would miss
    // it.
    EXPECT_EQ(keywords->GetKeywordCaption(A1x), QStringLiteral("A1x"));
    EXPECT_EQ(keywords->GetKeywordLevel(A1x), 3);
    EXPECT_EQ(keywords->GetKeywordNext(A1x), B);
    EXPECT_TRUE(keywords->MoveKeywordLeft(A1x));
    EXPECT_EQ(keywords->GetKeywordParent(A1x), A);
    keywords->UnlockState();
    EXPECT_EQ(keywords->GetKeywordList(false).size(), 7u);
}

// Rows written around the class: a cycle and an orphan. Nothing loops, and the walks report
// what they can.
TEST_F(Keywords, DamagedTreesNeverLoop) {
    const QString a = add(Root, QStringLiteral("A"));
    // The two rows name each other as parent, so a climb from either one never reaches the root,
    // and a walk down from either comes back to its start.
    addRow(QStringLiteral("CYCLE1"), QStringLiteral("CYCLE2"), QStringLiteral("x"));
    addRow(QStringLiteral("CYCLE2"), QStringLiteral("CYCLE1"), QStringLiteral("y"));
    addRow(QStringLiteral("ORPHAN"), QStringLiteral("GONE"), QStringLiteral("z"));
    EXPECT_EQ(keywords->GetKeywordLevel(QStringLiteral("CYCLE1")), -1);
    EXPECT_EQ(keywords->GetKeywordLevel(QStringLiteral("ORPHAN")), -1);
    EXPECT_EQ(keywords->GetKeywordNext(QStringLiteral("CYCLE1")), QStringLiteral("CYCLE2"));
    EXPECT_TRUE(keywords->GetKeywordNext(QStringLiteral("ORPHAN")).isEmpty());
    // The list starts at the root and goes down, so rows not connected to it are left out.
    EXPECT_EQ(captions(keywords->GetKeywordList(true)), QStringList({"Project keywords", "A"}));
    // Allowed, because the keyword is not among the ancestors of its new parent. The check for
    // that has to end even though this chain of parents runs in a circle. The moved keyword then
    // has no path to the root, hence level -1.
    EXPECT_TRUE(keywords->MoveKeyword(a, QStringLiteral("CYCLE1"), fkamAddChild));
    EXPECT_EQ(keywords->GetKeywordLevel(a), -1);
    // The subtree of CYCLE1 is CYCLE2 and the moved keyword, and CYCLE1 turns up again as a child
    // of CYCLE2. The three are deleted once each, from 5 rows to 2.
    EXPECT_TRUE(keywords->DeleteKeyword(QStringLiteral("CYCLE1")));
    EXPECT_EQ(table().RecordCount(), 2);  // the root and the orphan
    EXPECT_TRUE(keywords->GetKeywordCaption(a).isEmpty());
}

// Siblings whose captions differ only in case (written around the class) keep the table's order
// between them, and neither is the other's previous sibling.
TEST_F(Keywords, EqualCaptionsAreNeverPreviousSiblings) {
    const QString a = add(Root, QStringLiteral("A"));
    addRow(QStringLiteral("SAME1"), Root, QStringLiteral("Same"));
    addRow(QStringLiteral("SAME2"), Root, QStringLiteral("same"));
    EXPECT_EQ(keywords->GetKeywordNextSibbling(QStringLiteral("SAME1")), QStringLiteral("SAME2"));
    // The previous sibling needs a caption that sorts strictly lower, so SAME1 is passed over and
    // the answer is A. Next and previous are therefore not mirror images among equal captions.
    EXPECT_EQ(keywords->GetKeywordPreviousSibbling(QStringLiteral("SAME2")), a);
    EXPECT_EQ(keywords->GetKeywordPreviousSibbling(QStringLiteral("SAME1")), a);
    EXPECT_EQ(keywords->GenerateUniqueCaption(QStringLiteral("SAME"), Root, {}),
              QStringLiteral("SAME 1"));
}

// The keyword classes exist here but their tables are closed, the state before a project is
// opened.
class NoProject : public KeywordsFixture {
protected:
    void SetUp() override {
        // The flag has to be set before the base set-up runs, which reads it to decide whether to
        // make a project.
        openProject = false;
        KeywordsFixture::SetUp();
    }
};

// With a closed table the operations raise nothing: texts and lists come back empty, counts 0,
// levels -1, and changes answer false. A meta value comes back as the default the caller passed.
TEST_F(NoProject, EveryOperationAnswersItsNeutralResult) {
    ASSERT_FALSE(table().Active());
    const QString k = QStringLiteral("K");
    EXPECT_TRUE(keywords->CreateKeyword().isEmpty());
    keywords->DeleteAllKeywords();
    EXPECT_FALSE(keywords->DeleteKeyword(k));
    EXPECT_TRUE(keywords->GenerateUniqueCaption(k, Root, {}).isEmpty());
    EXPECT_TRUE(keywords->GetKeywordByCaption(k, QString()).isEmpty());
    EXPECT_TRUE(keywords->GetKeywordCaption(k).isEmpty());
    EXPECT_EQ(keywords->GetKeywordDirectChildrenCount(Root), 0);
    EXPECT_TRUE(keywords->GetKeywordDirectChildrenList(Root).empty());
    EXPECT_EQ(keywords->GetKeywordLevel(Root), -1);
    EXPECT_TRUE(keywords->GetKeywordList(true).empty());
    EXPECT_TRUE(keywords->GetKeywordNext(Root).isEmpty());
    EXPECT_TRUE(keywords->GetKeywordNextSibbling(k).isEmpty());
    EXPECT_TRUE(keywords->GetKeywordPreviousSibbling(k).isEmpty());
    EXPECT_TRUE(keywords->GetKeywordParent(k).isEmpty());
    EXPECT_TRUE(keywords->GetProjectKeyword().isEmpty());
    EXPECT_FALSE(keywords->MoveKeyword(k, Root, fkamAddChild));
    EXPECT_FALSE(keywords->MoveKeywordLeft(k));
    EXPECT_FALSE(keywords->MoveKeywordRight(k));
    EXPECT_TRUE(keywords->SetKeywordCaption(k, k).isEmpty());
    EXPECT_EQ(meta->GetItemMetaStringValue(Root, QStringLiteral("a"), QStringLiteral("d")),
              QStringLiteral("d"));
}

// A value belongs to a keyword id and a key together, so a and b can each have a "Note". Keys are
// found regardless of case.
TEST_F(Keywords, MetaValuesAreKeptPerKeyword) {
    const QString a = add(Root, QStringLiteral("A"));
    const QString b = add(Root, QStringLiteral("B"));
    meta->SetItemMetaStringValue(a, QStringLiteral("Note"), QStringLiteral("first"));
    meta->SetItemMetaIntValue(a, QStringLiteral("Weight"), 7);
    meta->SetItemMetaBoolValue(b, QStringLiteral("Note"), true);
    dataset::TDAMemTable& rows = connection->DoGetTable_API(QStringLiteral("keywordsmeta"));
    EXPECT_EQ(rows.RecordCount(), 3);
    EXPECT_TRUE(rows.Locate("idkeywords;key", {b, QStringLiteral("Note")}));
    // Values are stored as text, and true is written as -1, so code that reads the table directly
    // must not look for 1.
    EXPECT_EQ(rows.Value("value").toString(), QStringLiteral("-1"));

    EXPECT_EQ(meta->GetItemMetaStringValue(a, QStringLiteral("note"), {}), QStringLiteral("first"));
    EXPECT_EQ(meta->GetItemMetaIntValue(a, QStringLiteral("Weight"), 0), 7);
    EXPECT_TRUE(meta->GetItemMetaBoolValue(b, QStringLiteral("Note"), false));
    // The target id need not belong to an existing keyword. The copies are rows of their own and
    // stay when the source's keys are deleted: 3 rows plus 2 copies, less the 2 of a, leaves 3.
    meta->DuplicateAllKeysToItemId(a, QStringLiteral("COPY"));
    EXPECT_EQ(meta->GetItemMetaIntValue(QStringLiteral("COPY"), QStringLiteral("Weight"), 0), 7);
    meta->DeleteAllKeysForItemId(a);
    EXPECT_EQ(meta->GetItemMetaStringValue(a, QStringLiteral("Note"), QStringLiteral("gone")),
              QStringLiteral("gone"));
    EXPECT_EQ(rows.RecordCount(), 3);  // b's and the copy's
}

TEST_F(Keywords, ListProjectsAnswersTheServersList) {
    EXPECT_TRUE(TFxnCliFuncServer::ListProjects().empty());
}

// A plain test without the fixture, so no connection is made. It relies on the fixture's TearDown
// having destroyed the connection of earlier tests, which the first check confirms.
TEST(KeywordsServer, ListProjectsWithoutDataConnectionIsLoggedAndRaised) {
    ASSERT_EQ(TmodDataConnection::Instance(), nullptr);
    EXPECT_THROW(TFxnCliFuncServer::ListProjects(), Exception);
    EXPECT_TRUE(LoggedText().contains(QStringLiteral("TFxnCliFuncServer.ListProjects")));
}

}  // namespace

namespace {

// The tree as "parent/caption" lines in walk order.
QStringList paths(TFxnKeywords& aKeywords) {
    QStringList out;
    for (const TFxnKeywordsInfo& k : aKeywords.GetKeywordList(false)) {
        QString name = k.Caption;
        // Climbs from the parent up to the root, putting each caption in front: "files" under
        // "close" gives "close/files". The list holds only keywords reachable from the root, so
        // the climb ends there.
        for (QString p = k.ParentId; !p.isEmpty() && p != Root; p = aKeywords.GetKeywordParent(p))
            name = aKeywords.GetKeywordCaption(p) + u'/' + name;
        out << name;
    }
    return out;
}

}  // namespace

// Captions given to AddKeyword are kept as written; only the same caption under the same parent
// answers the keyword made before. Each case runs with and without a held caption index.
TEST_F(Keywords, AddKeywordKeepsCaptionsAsWritten) {
    struct Add {
        // Only an earlier index will do, as the ids are collected while the additions run.
        int parent;  // index of an earlier addition, -1 for the root
        const char* caption;
    };
    struct Case {
        const char* name;
        std::vector<Add> adds;
        std::vector<int> sameAs;  // per addition, the addition it answered (its own index if new)
        QStringList tree;
    } cases[] = {
        {"options differing in case", {{-1, "-b"}, {-1, "-B"}}, {0, 1}, {"-b", "-B"}},
        {"names differing in case",
         {{-1, "typing.Final"}, {-1, "typing.final"}},
         {0, 1},
         {"typing.Final", "typing.final"}},
        {"a true duplicate", {{-1, "dup"}, {-1, "dup"}}, {0, 0}, {"dup"}},
        {"blanks around the caption", {{-1, " dup "}, {-1, "dup"}}, {0, 0}, {"dup"}},
        {"a blank caption", {{-1, "  "}}, {0}, {"New keyword"}},
        {"one caption under two parents",
         {{-1, "open"}, {-1, "close"}, {0, "files"}, {1, "files"}, {0, "files"}},
         {0, 1, 2, 3, 2},
         {"close", "close/files", "open", "open/files"}},
        {"a number kept",
         {{-1, "step 2"}, {-1, "step"}, {-1, "step 2"}},
         {0, 1, 0},
         {"step", "step 2"}},
    };
    for (const bool held : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (held ? ", index held" : ""));
            // Each case starts from the bare root, and the index is built after the clearing. It
            // lives until the end of the round, so the next case never sees it.
            keywords->DeleteAllKeywords();
            std::optional<TFxnKeywordsCaptionIndex> index;
            if (held) index.emplace(*keywords);
            QStringList ids;
            for (const Add& a : c.adds)
                ids << keywords->AddKeyword(a.parent < 0 ? Root : ids[a.parent],
                                            QString::fromUtf8(a.caption));
            for (std::size_t i = 0; i < c.sameAs.size(); ++i) {
                EXPECT_FALSE(ids[qsizetype(i)].isEmpty());
                // For {0, 1, 2, 3, 2} the fifth addition has to answer the id of the third. An
                // entry with its own index proves nothing here; two keywords wrongly merged show
                // up as a missing line in the tree below.
                EXPECT_EQ(ids[qsizetype(i)], ids[c.sameAs[i]]) << "addition " << i;
            }
            EXPECT_EQ(paths(*keywords), c.tree);
        }
    }
    EXPECT_TRUE(keywords->AddKeyword(QStringLiteral("NOSUCHID"), QStringLiteral("x")).isEmpty());
}

// Unique captions come out the same with a held caption index as without, through creates,
// renames, moves and deletes made while it is held.
TEST_F(Keywords, HeldCaptionIndexFollowsEveryChange) {
    // Each step frees or takes a caption that a later step asks for, so an index that missed one
    // change would give a wrong number further on.
    auto scenario = [&]() {
        QStringList out;
        const QString a = add(Root, QStringLiteral("Alpha"));
        const QString b = add(Root, QStringLiteral("Beta"));
        out << keywords->SetKeywordCaption(b, QStringLiteral("alpha"));  // taken: "alpha 1"
        out << keywords->SetKeywordCaption(a, QStringLiteral("Gamma"));
        out << keywords->SetKeywordCaption(b, QStringLiteral("ALPHA"));  // free again
        const QString c = keywords->AddKeyword(a, QStringLiteral("alpha"));
        // The caption was free under its old parent, but the root already has "ALPHA", so the move
        // turns it into "alpha 1".
        EXPECT_TRUE(keywords->MoveKeyword(c, Root, fkamAddChild));  // beside "ALPHA"
        out << keywords->GetKeywordCaption(c);
        EXPECT_TRUE(keywords->DeleteKeyword(b));
        // Deleting b has freed the plain text, and only "alpha 1" is left, so "Alpha" comes back
        // without a number.
        out << keywords->GenerateUniqueCaption(QStringLiteral("Alpha"), Root, {});
        out << keywords->GenerateUniqueCaption(QStringLiteral("alpha"), Root, {c});
        out << keywords->GenerateUniqueCaption(QStringLiteral("gamma"), Root, {});
        // The keyword that held this caption under a has been moved away, so it is free there
        // again.
        out << keywords->GenerateUniqueCaption(QStringLiteral("alpha"), a, {});
        keywords->CreateKeyword();
        out << keywords->CreateKeyword();
        out << keywords->GetKeywordCaption(out.last());
        // Ids differ from run to run, so this one is dropped to let the two runs be compared with
        // one list.
        out.removeAt(out.size() - 2);  // the id
        return out;
    };
    const QStringList expected = {"alpha 1", "Gamma",   "ALPHA", "alpha 1",      "Alpha",
                                  "alpha",   "gamma 1", "alpha", "New keyword 1"};
    EXPECT_EQ(scenario(), expected);
    // Without this the second run would meet the captions of the first and come out with other
    // numbers.
    keywords->DeleteAllKeywords();
    // Held until the test body ends, and so gone before TearDown destroys the keyword object it
    // was made from.
    const TFxnKeywordsCaptionIndex index(*keywords);
    EXPECT_EQ(scenario(), expected);
}
