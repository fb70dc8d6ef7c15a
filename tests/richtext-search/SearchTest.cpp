// Find and replace on documents built in code: one step from the caret, and every match at once.
#include <gtest/gtest.h>

#include <QStringList>

#include "core/Fxn.Cli.Regex.h"
#include "richtext/RVFStream.h"
#include "richtext/RVLinear.h"
#include "richtext/RVSearch.h"
#include "richtext/RVTable.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace fxn;

namespace {

// A document: each line a paragraph, "|" inside a line starts a text item of another style.
struct Doc {
    std::unique_ptr<TRVStyle> style = std::make_unique<TRVStyle>();
    std::unique_ptr<TRVDocument> doc = std::make_unique<TRVDocument>(style.get());
    TRVEditor ed{*doc};
    explicit Doc(const QStringList& lines = {}) {
        for (const QString& line : lines) para(line);
    }
    void para(const QString& line) {
        const QStringList parts = line.split(QLatin1Char('|'));
        for (int i = 0; i < parts.size(); ++i) doc->AddText(parts[i], i % 2, i == 0 ? 0 : -1);
    }
    // A table of one row whose cells hold these texts; its cells.
    TRVTableItemInfo* table(const QStringList& cells) {
        auto t = std::make_unique<TRVTableItemInfo>(doc.get(), 1, int(cells.size()));
        for (int c = 0; c < cells.size(); ++c) t->Cell(0, c)->GetItem(0)->ItemText = cells[c];
        TRVTableItemInfo* raw = t.get();
        doc->AddItem(std::move(t), 0);
        return raw;
    }
    QString text() { return TRVLinearPositions(*doc).Text(); }
    QString selection() {
        int s = 0, n = 0;
        RVSelectionLinear(ed, s, n);
        return QStringLiteral("%1+%2").arg(s).arg(n);
    }
};

std::unique_ptr<TRVGraphicItemInfo> picture(const QString& aName) {
    auto p = std::make_unique<TRVGraphicItemInfo>();
    p->ItemText = aName;
    return p;
}

// Every step until nothing is found, as "start+length" of each selection.
QStringList textSteps(Doc& d, const QString& find, bool matchCase, bool word, bool down) {
    QStringList out;
    const TRVTextQuery q(find, matchCase, word);
    while (RVFindText(d.ed, q, down) && out.size() < 20) out << d.selection();
    return out;
}

TRVPatternQuery pattern(const QString& p, bool caseless = true) {
    auto re = std::make_shared<TFxnRegexSearch>(p, caseless);
    return TRVPatternQuery([re](const QString& s, int from, int& start, int& length) {
        return re->Search(s, from, start, length);
    });
}

}  // namespace

TEST(Search, TextStepsByOptions) {
    struct Case {
        QStringList lines;
        const char* find;
        bool matchCase, word, down;
        QStringList steps;
    } cases[] = {
        {{"Hello world hello"}, "hello", false, false, true, {"0+5", "12+5"}},
        {{"Hello world hello"}, "hello", true, false, true, {"12+5"}},
        {{"cat concat cat_x cat"}, "cat", false, true, true, {"0+3", "17+3"}},
        {{"cat concat"}, "cat", false, false, true, {"0+3", "7+3"}},
        // A style change inside the word: the match spans two text items.
        {{"He|llo there"}, "hello", false, false, true, {"0+5"}},
        // Upward from the start: nothing before the caret.
        {{"ab ab ab"}, "ab", false, false, false, {}},
        // A line feed of the find text matches a line start, CR LF too.
        {{"one", "two"}, "one\ntwo", false, false, true, {"0+7"}},
        {{"one", "two"}, "e\r\nt", false, false, true, {"2+3"}},
        {{"été", "ÉTÉ"}, "été", false, true, true, {"0+3", "4+3"}},
    };
    for (const Case& c : cases) {
        Doc d(c.lines);
        EXPECT_EQ(textSteps(d, c.find, c.matchCase, c.word, c.down), c.steps) << c.find;
    }
    Doc up({"ab ab ab"});
    up.ed.SetCaret(0, 8);
    EXPECT_EQ(textSteps(up, "ab", false, false, false), (QStringList{"6+2", "3+2", "0+2"}));
}

TEST(Search, TextInCellsNeverAcrossThem) {
    Doc d({"x bar"});
    TRVTableItemInfo* t = d.table({"foo", "bar"});
    d.para("bar");
    // Linear text: "x bar" \n | \n foo | \n bar | \n (end) \n bar
    EXPECT_EQ(d.text(), QStringLiteral("x bar\n\nfoo\nbar\n\nbar"));
    EXPECT_EQ(textSteps(d, "bar", false, false, true), (QStringList{"2+3", "11+3", "16+3"}));
    // The second step edits the cell that holds the match.
    Doc e({"x"});
    TRVTableItemInfo* t2 = e.table({"foo", "bar"});
    ASSERT_TRUE(RVFindText(e.ed, TRVTextQuery("bar", false, false), true));
    EXPECT_EQ(e.ed.EditedCell(), t2->Cell(0, 1));
    EXPECT_EQ(e.ed.SelectionBounds().first, (TRVEditPosition{0, 0}));
    EXPECT_EQ(e.ed.SelectionBounds().second, (TRVEditPosition{0, 3}));
    // From a cell to the next, from the main text into a cell, over a whole table: never.
    for (const char* find : {"foo\nbar", "x\n\nfoo", "x\n\nfoo\nbar\n\nbar"}) {
        Doc f({"x"});
        f.table({"foo", "bar"});
        f.para("bar");
        EXPECT_TRUE(textSteps(f, find, false, false, true).isEmpty()) << find;
    }
    (void)t;
}

TEST(Search, PatternSteps) {
    struct Case {
        QStringList lines;
        const char* pattern;
        bool caseless;
        QStringList steps;
    } cases[] = {
        {{"one", "two", "three"}, "^t\\w+", true, {"4+3", "8+5"}},
        {{"Hello"}, "HELLO", true, {"0+5"}},
        {{"Hello"}, "HELLO", false, {}},
        // Only non-empty matches count: an empty one at the caret does not end the search.
        {{"bab"}, "a*", true, {"1+1"}},
        {{"abc"}, "c", true, {"2+1"}},
        {{"a1b22"}, "\\d+", true, {"1+1", "3+2"}},
    };
    for (const Case& c : cases) {
        Doc d(c.lines);
        const TRVPatternQuery q = pattern(c.pattern, c.caseless);
        QStringList steps;
        while (RVFindPattern(d.ed, q) == TRVFindOutcome::Selected && steps.size() < 20)
            steps << d.selection();
        EXPECT_EQ(steps, c.steps) << c.pattern;
    }
}

TEST(Search, PatternIntoACellIsReportedAndPassed) {
    Doc d({"x"});
    d.table({"yz"});
    d.para("yq");
    const TRVPatternQuery q = pattern("x\\s+y");
    EXPECT_EQ(RVFindPattern(d.ed, q), TRVFindOutcome::Passed);
    EXPECT_FALSE(d.ed.SelectionExists());
    // The caret stands after the match, in the cell: the next step goes on from there.
    const TRVPatternQuery y = pattern("y.");
    EXPECT_EQ(RVFindPattern(d.ed, y), TRVFindOutcome::Selected);
    EXPECT_EQ(d.selection(), QStringLiteral("7+2"));
    EXPECT_EQ(RVFindPattern(d.ed, q), TRVFindOutcome::NotFound);
}

TEST(Search, PatternErrorsAndLimits) {
    try {
        TFxnRegexSearch re(QStringLiteral("("), true);
        FAIL() << "compiled";
    } catch (const EFxnRegexError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("missing closing parenthesis")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("position 2")))
            << e.Message().toStdString();
    }
    EXPECT_THROW(TFxnRegexSearch(QString(TFxnRegexSearch::kMaxPatternLength + 1, 'a'), true),
                 EFxnRegexError);
    // Catastrophic backtracking ends with an error instead of hanging.
    TFxnRegexSearch bad(QStringLiteral("(a+)+$"), true);
    int s = 0, n = 0;
    EXPECT_THROW(bad.Search(QString(40, 'a') + QLatin1Char('b'), 0, s, n), EFxnRegexTooComplex);
    // Lone surrogates in the text neither match nor fail.
    TFxnRegexSearch dot(QStringLiteral("b"), true);
    const QString broken = QString(QChar(0xD800)) + QStringLiteral("ab");
    EXPECT_TRUE(dot.Search(broken, 0, s, n));
    EXPECT_EQ(s, 2);
}

TEST(Search, ItemWalkFindsEachOnce) {
    Doc d({"a"});
    d.doc->AddItem(picture("LIB1"), -1);
    d.para("b");
    TRVTableItemInfo* t = d.table({"c", "d"});
    t->Cell(0, 1)->AddItem(picture("lib1"), -1);
    t->Cell(0, 1)->AddItem(picture("other"), -1);
    d.para("e");
    d.doc->AddItem(picture("Lib1"), -1);
    const TRVItemPredicate isLib1 = [](const TCustomRVItemInfo& i) {
        return i.StyleNo == rvsPicture &&
               i.ItemText.compare(QStringLiteral("lib1"), Qt::CaseInsensitive) == 0;
    };
    QStringList found;
    while (RVFindItem(d.ed, isLib1) && found.size() < 10) {
        found << d.selection() + (d.ed.EditedCell() ? QStringLiteral(" cell") : QString());
    }
    EXPECT_EQ(found, (QStringList{"1+1", "9+1 cell", "14+1"}));
    // Every match at once gives the same places.
    std::vector<TRVSearchHit> hits;
    Doc& e = d;
    e.ed.SetCaret(0, 0);
    RVSearchAll(e.ed, nullptr, isLib1, nullptr, {}, hits);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[1].Start, 9);
    EXPECT_EQ(hits[2].Start, 14);
}

TEST(Search, LineAndColumnOfTheCaret) {
    Doc d({"ab", "cde"});
    struct Case {
        int item, offset, line, column;
    } cases[] = {{0, 0, 1, 1}, {0, 2, 1, 3}, {1, 0, 2, 1}, {1, 3, 2, 4}};
    for (const Case& c : cases) {
        d.ed.SetCaret(c.item, c.offset);
        int line = 0, column = 0;
        RVCaretLineColumn(d.ed, line, column);
        EXPECT_EQ(line, c.line) << c.item << "," << c.offset;
        EXPECT_EQ(column, c.column) << c.item << "," << c.offset;
    }
}

namespace {

// Repeated single steps, each replacing the match it found, as the find window's loop does.
std::vector<TRVSearchHit> stepAndReplace(Doc& d, const TRVSearchQuery& q, bool isText,
                                         const TRVReplacement& r) {
    std::vector<TRVSearchHit> hits;
    for (int guard = 0; guard < 100000; ++guard) {
        bool found = false;
        if (isText)
            found = RVFindText(d.ed, static_cast<const TRVTextQuery&>(q), true);
        else
            found = RVFindPattern(d.ed, q) != TRVFindOutcome::NotFound;
        if (!found) break;
        TRVSearchHit h;
        RVSelectionLinear(d.ed, h.Start, h.Length);
        RVCaretLineColumn(d.ed, h.Line, h.Column);
        hits.push_back(h);
        if (d.ed.SelectionExists()) RVReplaceSelection(d.ed, r, false);
    }
    return hits;
}

QString describe(const std::vector<TRVSearchHit>& hits) {
    QStringList out;
    for (const TRVSearchHit& h : hits)
        out << QStringLiteral("%1+%2@%3:%4").arg(h.Start).arg(h.Length).arg(h.Line).arg(h.Column);
    return out.join(QLatin1Char(' '));
}

}  // namespace

TEST(Replace, AllAtOnceEqualsSingleSteps) {
    struct Case {
        QStringList lines;
        const char* find;
        bool regex, matchCase;
        const char* replacement;
        const char* result;  // the linear text afterwards
    } cases[] = {
        {{"a cat and a cat"}, "cat", false, false, "cat cat", "a cat cat and a cat cat"},
        {{"Cat cat CAT"}, "Cat", false, false, "CAT", "CAT CAT CAT"},
        {{"Cat cat CAT"}, "Cat", false, true, "dog", "dog cat CAT"},
        {{"banana"}, "a", true, false, "aa", "baanaanaa"},
        {{"axb x", "x"}, "x", false, false, "1\n2", "a1\n2b 1\n2\n1\n2"},
        {{"foo boo", "oops"}, "o", false, false, "", "f b\nps"},
        {{"one", "two"}, "e\nt", false, false, "E-T", "onE-Two"},
        {{"ab", "ab"}, "^a", true, false, "\n", "\nb\n\nb"},
    };
    for (const Case& c : cases) {
        const TRVReplacement r = RVTextReplacement(QString::fromUtf8(c.replacement));
        std::unique_ptr<TRVSearchQuery> q;
        if (c.regex)
            q = std::make_unique<TRVPatternQuery>(pattern(c.find, !c.matchCase));
        else
            q = std::make_unique<TRVTextQuery>(QString::fromUtf8(c.find), c.matchCase, false);
        Doc steps(c.lines);
        const std::vector<TRVSearchHit> expected = stepAndReplace(steps, *q, !c.regex, r);
        Doc all(c.lines);
        std::vector<TRVSearchHit> hits;
        EXPECT_TRUE(RVSearchAll(all.ed, q.get(), {}, &r, {}, hits)) << c.find;
        EXPECT_EQ(all.text(), QString::fromUtf8(c.result)) << c.find;
        EXPECT_EQ(describe(hits), describe(expected)) << c.find;
        EXPECT_EQ(SaveRVFToBytes(*all.doc), SaveRVFToBytes(*steps.doc)) << c.find;
    }
}

// A replacement made for each match (a pattern's groups put back) of another length than the
// match: every match gets its own, and the hits stand where the earlier replacements left them.
TEST(Replace, EachMatchItsOwnReplacement) {
    const auto re = std::make_shared<TFxnRegexSearch>(QStringLiteral("([0-9]+) EUR"), true);
    const TRVPatternQuery q([re](const QString& s, int from, int& start, int& length) {
        return re->Search(s, from, start, length);
    });
    TRVReplacement r = RVTextReplacement(QStringLiteral("unused"));
    r.ForMatch = [re](const QString& text, int start, int) {
        int at = 0, length = 0;
        EXPECT_TRUE(re->Search(text, start, at, length));
        return RVTextReplacement(re->Expand(text, QStringLiteral("\\1\u20AC")));
    };
    Doc d({"3 EUR and 12 EUR", "7 EUR"});
    std::vector<TRVSearchHit> hits;
    EXPECT_TRUE(RVSearchAll(d.ed, &q, {}, &r, {}, hits));
    EXPECT_EQ(d.text(), QString::fromUtf8("3\u20AC and 12\u20AC\n7\u20AC"));
    std::vector<int> starts;
    for (const TRVSearchHit& h : hits) starts.push_back(h.Start);
    EXPECT_EQ(starts, (std::vector<int>{0, 7, 11}));
}

TEST(Replace, PassedMatchesStayAndTheSearchGoesOn) {
    Doc d({"x"});
    d.table({"yz"});
    d.para("x y");
    const TRVPatternQuery q = pattern("x\\s+y");
    const TRVReplacement r = RVTextReplacement(QStringLiteral("#"));
    std::vector<TRVSearchHit> hits;
    EXPECT_TRUE(RVSearchAll(d.ed, &q, {}, &r, {}, hits));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(d.text(), QStringLiteral("x\n\nyz\n\n#"));
}

TEST(Replace, TenThousandMatchesInOneTopic) {
    Doc d;
    QString line;
    for (int i = 0; i < 100; ++i) line += QStringLiteral("ab cd ");
    for (int i = 0; i < 100; ++i) d.para(line);
    const TRVTextQuery q(QStringLiteral("cd"), false, true);
    const TRVReplacement r = RVTextReplacement(QStringLiteral("xyz"));
    std::vector<TRVSearchHit> hits;
    int ticks = 0;
    EXPECT_TRUE(RVSearchAll(
        d.ed, &q, {}, &r, [&] { return ++ticks > 0; }, hits));
    EXPECT_EQ(hits.size(), 10000u);
    EXPECT_EQ(ticks, 10000);
    EXPECT_EQ(hits.back().Line, 100);
    EXPECT_EQ(d.text().count(QStringLiteral("xyz")), 10000);
    EXPECT_EQ(d.text().count(QStringLiteral("cd")), 0);
}

TEST(Replace, AnErrorKeepsWhatWasFoundAndReplacedBefore) {
    Doc d({"aaa b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac"});
    // Matches the first line quickly, then backtracks without end over the second.
    const TRVPatternQuery q = pattern("b|(a+)+$");
    const TRVReplacement r = RVTextReplacement(QStringLiteral("B"));
    std::vector<TRVSearchHit> hits;
    EXPECT_THROW(RVSearchAll(d.ed, &q, {}, &r, {}, hits), EFxnRegexTooComplex);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_TRUE(d.text().startsWith(QStringLiteral("aaa B\n")));
    // A tick answering false stops after the first match.
    Doc e({"a a a"});
    const TRVTextQuery t(QStringLiteral("a"), false, false);
    hits.clear();
    RVSearchAll(
        e.ed, &t, {}, &r, [] { return false; }, hits);
    EXPECT_EQ(hits.size(), 1u);
    EXPECT_EQ(e.text(), QStringLiteral("B a a"));
}
