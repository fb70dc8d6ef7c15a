// Find and replace over a document: options against directions, from the caret, the selection
// only, each answer, the skip of an occurrence already equal to its replacement, a replacement
// holding the searched text, and one undo step for all replacements.
#include <gtest/gtest.h>

#include <QTextDocument>

#include "platform/codeedit/CodeSearch.h"

using namespace fxn::codeedit;

namespace {

// Without an anchor this is a bare caret. With one, the anchor is placed first and the caret then
// moves away from it, so at(d, 9, 2) selects 2 to 9 with the caret at 9.
QTextCursor at(QTextDocument& d, int pos, int anchor = -1) {
    QTextCursor c(&d);
    c.setPosition(anchor < 0 ? pos : anchor);
    if (anchor >= 0) c.setPosition(pos, QTextCursor::KeepAnchor);
    return c;
}

TEST(CodeSearch, FindNextOptionsAndDirections) {
    //                    0         1         2
    //                    0123456789012345678901234
    const QString text = "Foo foo food xfoo Foo";
    struct Case {
        const char* name;
        // Filled by position in the table: the first flag is case sensitive, the second whole
        // words and the fourth backward.
        SearchOptions o;
        // Forward, an occurrence may begin at the caret, as the first case shows. Backward, it has
        // to lie wholly before the caret: from 18, the "Foo" at 18 is not considered.
        int caret;
        int expectStart;  // -1: nothing
    } cases[] = {
        {"forward from the start", {}, 0, 0},
        {"forward from the caret", {}, 1, 4},
        {"case sensitive skips Foo", {true, false, false, false}, 17, -1},
        {"case sensitive finds foo", {true, false, false, false}, 0, 4},
        {"whole words skip food and xfoo", {false, true, false, false}, 5, 18},
        {"backward from the end", {false, false, false, true}, 21, 18},
        {"backward from the caret", {false, false, false, true}, 12, 8},
        {"backward whole words", {false, true, false, true}, 18, 4},
        {"backward case sensitive", {true, false, false, true}, 18, 14},
        {"nothing before the start", {false, false, false, true}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument d(text);
        QTextCursor found = CodeSearch::FindNext(at(d, c.caret), "foo", c.o);
        if (c.expectStart < 0) {
            EXPECT_TRUE(found.isNull());
        } else {
            ASSERT_FALSE(found.isNull());
            EXPECT_EQ(found.selectionStart(), c.expectStart);
            EXPECT_EQ(found.selectionEnd(), c.expectStart + 3);
        }
    }
}

TEST(CodeSearch, FindStaysInTheSelection) {
    QTextDocument d("foo foo foo");
    SearchOptions o;
    o.SelectionOnly = true;
    // The selection runs from 2 to 9, so only the "foo" at 4 lies wholly inside. The search begins
    // at the start of the selection although the caret is at its end.
    EXPECT_EQ(CodeSearch::FindNext(at(d, 9, 2), "foo", o).selectionStart(), 4);
    // The selection ends at 6 while this "foo" ends at 7, and a partly selected occurrence does
    // not count.
    EXPECT_TRUE(CodeSearch::FindNext(at(d, 6, 2), "foo", o).isNull());
    EXPECT_TRUE(CodeSearch::FindNext(at(d, 4), "foo", o).isNull()) << "no selection, nothing";
    o.Backward = true;
    // Backward begins at the other end of the selection, so the last occurrence comes first.
    EXPECT_EQ(CodeSearch::FindNext(at(d, 11, 1), "foo", o).selectionStart(), 8);
}

// Plays the user in a replacement: gives the prepared answers in turn and notes where each offered
// occurrence starts. When the answers run out it cancels, so an unexpected question ends the run
// and shows up in the offered list.
struct Scripted {
    std::vector<ReplaceAnswer> answers;
    QStringList offered;
    // The returned function holds a pointer to this object, which must therefore outlive the
    // Replace call it is passed to.
    std::function<ReplaceAnswer(const QTextCursor&)> ask() {
        return [this](const QTextCursor& c) {
            offered << QString::number(c.selectionStart());
            if (answers.empty()) return ReplaceAnswer::Cancel;
            ReplaceAnswer a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
    }
};

TEST(CodeSearch, ReplaceAnswers) {
    using A = ReplaceAnswer;
    struct Case {
        const char* name;
        QString text;
        int caret;
        SearchOptions o;
        QString from, to;
        std::vector<A> answers;
        QString expected;
        int replaced;
        // Starts are noted as they are when asked, after earlier replacements. After YesToAll no
        // more are added, so "a a a" answered No, YesToAll lists only 0 and 2 although the one at
        // 4 is replaced too.
        QStringList offered;
    } cases[] = {
        {"yes, no, yes",
         "a b a b a",
         0,
         {},
         "a",
         "x",
         {A::Yes, A::No, A::Yes},
         "x b a b x",
         2,
         {"0", "4", "8"}},
        {"cancel stops", "a a a", 0, {}, "a", "x", {A::Yes, A::Cancel}, "x a a", 1, {"0", "2"}},
        {"yes to all asks no more",
         "a a a",
         0,
         {},
         "a",
         "x",
         {A::No, A::YesToAll},
         "a x x",
         2,
         {"0", "2"}},
        {"from the caret only", "a a a", 1, {}, "a", "x", {A::YesToAll}, "a x x", 2, {"2"}},
        {"a to aa ends", "a a", 0, {}, "a", "aa", {A::YesToAll}, "aa aa", 2, {"0"}},
        {"same text is skipped without asking",
         "ab Ab ab",
         0,
         {},
         "ab",
         "Ab",
         {A::YesToAll},
         "Ab Ab Ab",
         2,
         {"0"}},
        {"same text in both fields asks nothing", "a a", 0, {}, "a", "a", {}, "a a", 0, {}},
        {"backward from the end",
         "a a a",
         5,
         {false, false, false, true},
         "a",
         "bb",
         {A::Yes, A::No, A::Yes},
         "bb a bb",
         2,
         {"4", "2", "0"}},
        {"backward holding the searched text ends",
         "aa",
         2,
         {false, false, false, true},
         "a",
         "aa",
         {A::YesToAll},
         "aaaa",
         2,
         {"1"}},
        {"whole words case sensitive",
         "Foo foo food",
         0,
         {true, true, false, false},
         "foo",
         "bar",
         {A::YesToAll},
         "Foo bar food",
         1,
         {"4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument d(c.text);
        QTextCursor caret = at(d, c.caret);
        Scripted s{c.answers, {}};
        // The search must go on beyond the inserted text: with "a" to "aa" it would otherwise find
        // its own result again and not end. Going backward, it continues before the replacement
        // for the same reason.
        const ReplaceResult r = CodeSearch::Replace(caret, c.from, c.to, c.o, s.ask());
        EXPECT_EQ(d.toPlainText(), c.expected);
        EXPECT_EQ(r.Replaced, c.replaced);
        EXPECT_EQ(s.offered, c.offered);
    }
}

TEST(CodeSearch, ReplaceInTheSelectionIsOneUndoStep) {
    QTextDocument d("a a a a");
    QTextCursor caret = at(d, 5, 2);  // "a a" in the middle
    SearchOptions o;
    o.SelectionOnly = true;
    Scripted s{{ReplaceAnswer::YesToAll}, {}};
    const ReplaceResult r = CodeSearch::Replace(caret, "a", "bbb", o, s.ask());
    // The first replacement adds two characters and moves the second "a" from 4 to 6, past the
    // original end of the selection at 5. It is still replaced, so the end of the range has to
    // move along with the text.
    EXPECT_EQ(d.toPlainText(), "a bbb bbb a");
    EXPECT_EQ(r.Replaced, 2);
    d.undo();
    EXPECT_EQ(d.toPlainText(), "a a a a") << "one undo takes back every replacement";
    d.redo();
    EXPECT_EQ(d.toPlainText(), "a bbb bbb a") << "and one redo puts them all back";
}

TEST(CodeSearch, AnswersOneByOneThenYesToAllAreStillOneUndoStep) {
    QTextDocument d("a a a a a");
    QTextCursor caret = at(d, 0);
    Scripted s{{ReplaceAnswer::Yes, ReplaceAnswer::No, ReplaceAnswer::YesToAll}, {}};
    const ReplaceResult r = CodeSearch::Replace(caret, "a", "b", {}, s.ask());
    EXPECT_EQ(d.toPlainText(), "b a b b b");
    // One from the first Yes and three from YesToAll; the occurrence answered with No is not taken
    // up again.
    EXPECT_EQ(r.Replaced, 4);
    d.undo();
    EXPECT_EQ(d.toPlainText(), "a a a a a") << "one undo takes back every replacement";
    d.redo();
    EXPECT_EQ(d.toPlainText(), "b a b b b");
}

TEST(CodeSearch, EmptySearchFindsNothing) {
    QTextDocument d("abc");
    QTextCursor caret = at(d, 0);
    Scripted s{{ReplaceAnswer::YesToAll}, {}};
    EXPECT_TRUE(CodeSearch::FindNext(caret, "", {}).isNull());
    // An empty search text ends the call before anything is found, even though the script would
    // have agreed to every replacement.
    EXPECT_EQ(CodeSearch::Replace(caret, "", "x", {}, s.ask()).Found, 0);
    EXPECT_EQ(d.toPlainText(), "abc");
}

}  // namespace
