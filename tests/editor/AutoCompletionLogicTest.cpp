// The auto-completion window's rules: the mode a word gives, the filter, the keys that move
// through the rows and the action handed to the caller.
#include <gtest/gtest.h>

#include <QStringList>

#include "editor/u_Fxn_AutoCompletionLogic.h"

using namespace fxn;
using M = TwinAutoCompletionMode;

namespace {

// Supplies fixed rows in place of a project. Two captions contain a percent sign and an
// underscore, the characters that a SQL LIKE filter would treat as wildcards.
struct FixtureLists : IFxnEditorItemLists {
    std::vector<TFxnEditorListRow> topics{
        {"T1", "Getting started"}, {"T2", "Install"}, {"T3", "Start 100%"}, {"T4", "under_score"}};
    std::vector<TFxnEditorListRow> items{{"L1", "Opening hours"}, {"L2", "Logo"}};
    // Keeps the kinds of each request, so a test can check what was asked and how often.
    std::vector<std::vector<int>> askedKinds;
    std::vector<TFxnEditorListRow> Topics() override { return topics; }
    std::vector<TFxnEditorListRow> LibraryItems(const std::vector<int>& aKinds) override {
        askedKinds.push_back(aKinds);
        return items;
    }
};

// Lists the captions of the rows that pass the filter, in display order.
QStringList captions(const TFxnAutoCompletionLogic& aLogic) {
    QStringList out;
    for (const TFxnEditorListRow& row : aLogic.Visible()) out << row.Caption;
    return out;
}

}  // namespace

TEST(AutoCompletionLogic, TheWordChoosesTheMode) {
    struct Case {
        const char* word;
        M mode;
        const char* rest;
    };
    const Case cases[] = {
        {"!ab", M::amInsertLibraryItem, "ab"},
        {"!", M::amInsertLibraryItem, ""},
        {"!http://x.org", M::amInsertLibraryItem, "http://x.org"},
        {"http://x.org", M::amInsertHyperlink, "http://x.org"},
        {"HTTPS://X", M::amInsertHyperlink, "HTTPS://X"},
        {"ftp://", M::amInsertHyperlink, "ftp://"},  // six characters
        {"ftp:/", M::amInsertTopicLink, "ftp:/"},    // five: never an address
        {"sftp://h", M::amInsertHyperlink, "sftp://h"},
        {"ftps://h", M::amInsertHyperlink, "ftps://h"},
        {"mailto://ann", M::amInsertHyperlink, "mailto://ann"},
        {"mailto:ann@example.org", M::amInsertTopicLink, "mailto:ann@example.org"},
        {"www.example.org", M::amInsertTopicLink, "www.example.org"},
        {"", M::amInsertTopicLink, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // ModeOf takes the word by reference and strips the leading exclamation mark from it, so
        // it works on a variable and both the mode and the rest are compared.
        QString word = QString::fromUtf8(c.word);
        EXPECT_EQ(TFxnAutoCompletionLogic::ModeOf(word), c.mode);
        EXPECT_EQ(word, QString::fromUtf8(c.rest));
    }
    EXPECT_EQ(TFxnAutoCompletionLogic::CaptionOf(M::amInsertTopicLink),
              "Auto-completion: link to topic...");
    EXPECT_EQ(TFxnAutoCompletionLogic::CaptionOf(M::amInsertLibraryItem),
              "Auto-completion: insert library item...");
    EXPECT_EQ(TFxnAutoCompletionLogic::CaptionOf(M::amInsertHyperlink),
              "Auto-completion: insert hyperlink...");
}

TEST(AutoCompletionLogic,
     TheFilterIsACaseInsensitiveSubstringWithPercentAndUnderscoreAsThemselves) {
    FixtureLists lists;
    struct Case {
        const char* filter;
        QStringList rows;
    };
    // "start" matches inside "Getting started" and at the front of "Start 100%", so the place in
    // the caption does not matter. As wildcards, "s%t" would match "Getting started" and
    // "in_stall" could match nothing either way.
    const Case cases[] = {
        {"start", {"Getting started", "Start 100%"}},
        {"START", {"Getting started", "Start 100%"}},
        {"", {"Getting started", "Install", "Start 100%", "under_score"}},
        {"%", {"Start 100%"}},
        {"_", {"under_score"}},
        {"s%t", {}},
        {"in_stall", {}},
        {"zzz", {}},
    };
    TFxnAutoCompletionLogic logic;
    // Start fetches the rows and returns the text to filter by. The filters that follow work on
    // the same rows without starting again.
    EXPECT_EQ(logic.Start("st", &lists), "st");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        logic.SetFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(captions(logic), c.rows);
        // A new filter puts the selection on the first row that passes, or on -1 when none does.
        EXPECT_EQ(logic.Selected(), c.rows.isEmpty() ? -1 : 0);
    }
}

TEST(AutoCompletionLogic, LibraryModeListsEveryKindWithoutTheExclamationMark) {
    FixtureLists lists;
    TFxnAutoCompletionLogic logic;
    EXPECT_EQ(logic.Start("!ho", &lists), "ho");
    EXPECT_EQ(logic.Mode(), M::amInsertLibraryItem);
    // Exactly one request was made, with an empty list of kinds, which asks for items of any kind.
    EXPECT_EQ(lists.askedKinds, (std::vector<std::vector<int>>{{}}));
    EXPECT_EQ(captions(logic), QStringList{"Opening hours"});
    TwinAutoCompletionAction action;
    ASSERT_TRUE(logic.Pick(action));
    EXPECT_EQ(action, (TwinAutoCompletionAction{M::amInsertLibraryItem, "L1", "Opening hours"}));
}

TEST(AutoCompletionLogic, TheHyperlinkRowAlwaysPassesAndFollowsTheText) {
    TFxnAutoCompletionLogic logic;
    // No lists are needed here, because the single row is made from the typed text itself.
    logic.Start("https://example.org", nullptr);
    EXPECT_EQ(captions(logic), QStringList{"Insert hyperlink to https://example.org"});
    logic.SetFilter("https://example.org/help");
    EXPECT_EQ(captions(logic), QStringList{"Insert hyperlink to https://example.org/help"});
    TwinAutoCompletionAction action;
    ASSERT_TRUE(logic.Pick(action));
    // The action carries the bare address and not the row's caption, together with the fixed id of
    // the hyperlink row.
    EXPECT_EQ(action, (TwinAutoCompletionAction{M::amInsertHyperlink,
                                                TFxnAutoCompletionLogic::kHyperlinkRowId,
                                                "https://example.org/help"}));
    // A request of another kind starts over.
    FixtureLists lists;
    // The same object is used again: mode, rows and filter all come from the new word, and nothing
    // of the address stays.
    logic.Start("Inst", &lists);
    EXPECT_EQ(logic.Mode(), M::amInsertTopicLink);
    EXPECT_EQ(captions(logic), QStringList{"Install"});
}

TEST(AutoCompletionLogic, UpAndDownWrapAndAPickNeedsASelectedRow) {
    FixtureLists lists;
    TFxnAutoCompletionLogic logic;
    // An empty word lets the four topics through and selects row 0. Five steps down therefore give
    // 1, 2, 3, 0, 1.
    logic.Start("", &lists);
    std::vector<int> rows;
    for (int i = 0; i < 5; ++i) {
        logic.MoveDown();
        rows.push_back(logic.Selected());
    }
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 0, 1}));
    rows.clear();
    for (int i = 0; i < 3; ++i) {
        logic.MoveUp();
        rows.push_back(logic.Selected());
    }
    // From row 1, three steps up give 0, then wrap to 3, then 2. Row 2 is T3, which the pick below
    // returns.
    EXPECT_EQ(rows, (std::vector<int>{0, 3, 2}));
    TwinAutoCompletionAction action;
    ASSERT_TRUE(logic.Pick(action));
    EXPECT_EQ(action, (TwinAutoCompletionAction{M::amInsertTopicLink, "T3", "Start 100%"}));

    // No row passes: the keys do nothing and nothing is picked.
    logic.SetFilter("zzz");
    logic.MoveDown();
    logic.MoveUp();
    EXPECT_EQ(logic.Selected(), -1);
    EXPECT_FALSE(logic.Pick(action));
    // Without lists a topic request has no rows.
    logic.Start("Inst", nullptr);
    EXPECT_TRUE(logic.Visible().empty());
}
