// The hyperlink dialog's rules: what a stored link opens as, what OK makes of each page (and the
// message that keeps the dialog open), and the displayed text following the chosen target.
#include <gtest/gtest.h>

#include <functional>

#include "editor/u_Fxn_HyperlinkLogic.h"

using namespace fxn;
using Logic = TFxnHyperlinkLogic;

namespace {

// Builds the stored form through TFxnHyperlinkInfo::ToString, so the cases name a kind and its
// parameters and never spell out the text format. An omitted second parameter is an empty string.
QString link(TFxnHyperlinkKind aKind, const char* a, const char* b = "") {
    TFxnHyperlinkInfo i;
    i.Kind = aKind;
    i.Param1 = QString::fromUtf8(a);
    i.Param2 = QString::fromUtf8(b);
    return i.ToString();
}

}  // namespace

TEST(HyperlinkLogic, AStoredLinkOpensOnItsPageWithItsBoxesFilled) {
    struct Case {
        QString target;
        Logic::TPage page;
        // A predicate, because each page fills different fields; a case looks at the ones that
        // matter for its own page.
        std::function<bool(const Logic&)> shows;
        const char* what;
    } cases[] = {
        {link(TFxnHyperlinkKind::hlkTopic, "T1", "intro"), Logic::TPage::Topic,
         [](const Logic& l) { return l.TopicId == "T1" && l.Anchor == "intro"; }, "topic"},
        {link(TFxnHyperlinkKind::hlkInternetMail, "mailto:ann@example.org", " Hi "),
         Logic::TPage::Internet,
         [](const Logic& l) {
             // The prefix is cut from the address, but the subject keeps its outer spaces.
             return l.Email && l.EmailAddress == "ann@example.org" && l.EmailSubject == " Hi ";
         },
         "mail without its prefix"},
        {link(TFxnHyperlinkKind::hlkInternetMail, "mailto:not an address"), Logic::TPage::Internet,
         [](const Logic& l) { return !l.Email && l.Url == "mailto:not an address"; },
         "a mailto that fails the check is a web link"},
        {link(TFxnHyperlinkKind::hlkInternetMail, "https://a.example", "BLANK"),
         Logic::TPage::Internet, [](const Logic& l) { return !l.Email && l.NewWindow; }, "web"},
        {link(TFxnHyperlinkKind::hlkNavigation, "Previous", "sibling"), Logic::TPage::Navigation,
         [](const Logic& l) {
             // The stored "Previous" is matched without regard to case and comes out in lower
             // case. The one word "sibling" ticks just the box that belongs to the stored
             // direction.
             return l.Navigation == "previous" && l.PreviousSibling && !l.NextSibling;
         },
         "navigation"},
        {link(TFxnHyperlinkKind::hlkNavigation, "sideways"), Logic::TPage::Navigation,
         [](const Logic& l) { return l.Navigation.isEmpty(); }, "unknown navigation"},
        {link(TFxnHyperlinkKind::hlkFile, "doc/a.pdf", "relative"), Logic::TPage::File,
         [](const Logic& l) { return l.FilePath == "doc/a.pdf" && l.Relative; }, "file"},
        {link(TFxnHyperlinkKind::hlkCounter, "c7"), Logic::TPage::Counter,
         [](const Logic& l) { return l.CounterId == "c7"; }, "counter"},
    };
    for (const Case& c : cases) {
        Logic l;
        l.Present(false, QStringLiteral("shown"), c.target);
        // Compared as int so that a failure prints page numbers.
        EXPECT_EQ(int(l.Page), int(c.page)) << c.what;
        EXPECT_TRUE(c.shows(l)) << c.what;
        EXPECT_TRUE(l.CanClear) << c.what;
        // For an existing link the text box is locked, yet it still shows the text handed to
        // Present.
        EXPECT_FALSE(l.TextEnabled) << c.what;
        EXPECT_EQ(l.Text, "shown") << c.what;
    }
}

// Every case starts as a new link with valid text, and its set function then changes only what the
// case is about. Validate returns the message that blocks OK, or an empty string when the link can
// be written.
TEST(HyperlinkLogic, OkRefusesEachPagesEmptyOrInvalidChoiceElseWritesTheLink) {
    struct Case {
        const char* what;
        std::function<void(Logic&)> set;
        // An empty string, not null, stands for success: the loop reads its first character to
        // decide whether Target is compared.
        const char* error;
        QString target;  // when no error
    } cases[] = {
        {"no text", [](Logic& l) { l.Text = "   "; }, Logic::kEmptyText, {}},
        {"no topic", [](Logic& l) { l.Page = Logic::TPage::Topic; }, Logic::kNoTopic, {}},
        {"the project row", [](Logic& l) { l.TopicId = Logic::kRootTopicId; }, Logic::kNoTopic, {}},
        {"the tree's root",
         [](Logic& l) { l.TopicId = Logic::kRootParentId; },
         Logic::kNoTopic,
         {}},
        {"topic and anchor",
         [](Logic& l) {
             // No page is set here, so the case relies on Present with an empty target opening on
             // the topic page.
             l.TopicId = "T2";
             l.Anchor = "a1";
         },
         "", link(TFxnHyperlinkKind::hlkTopic, "T2", "a1")},
        {"no navigation",
         [](Logic& l) { l.Page = Logic::TPage::Navigation; },
         Logic::kNoNavigation,
         {}},
        {"previous sibling",
         [](Logic& l) {
             l.Page = Logic::TPage::Navigation;
             l.Navigation = "previous";
             l.PreviousSibling = true;
         },
         "", link(TFxnHyperlinkKind::hlkNavigation, "previous", "sibling")},
        {"next ignores the previous box",
         [](Logic& l) {
             // The box of the other direction may stay ticked; it is left out of the link, whose
             // second parameter is then empty.
             l.Page = Logic::TPage::Navigation;
             l.Navigation = "next";
             l.PreviousSibling = true;
         },
         "", link(TFxnHyperlinkKind::hlkNavigation, "next")},
        {"blank address",
         [](Logic& l) {
             l.Page = Logic::TPage::Internet;
             l.Url = "  ";
         },
         Logic::kEmptyUrl,
         {}},
        {"address trimmed, new window",
         [](Logic& l) {
             // The new window flag is written as "blank" in lower case, while reading also accepts
             // "BLANK", as the first test shows.
             l.Page = Logic::TPage::Internet;
             l.Url = " ftp://files.example/a ";
             l.NewWindow = true;
         },
         "", link(TFxnHyperlinkKind::hlkInternetMail, "ftp://files.example/a", "blank")},
        {"script address",
         [](Logic& l) {
             // The leading space and mixed case show that the scheme is recognised after trimming
             // and without regard to case.
             l.Page = Logic::TPage::Internet;
             l.Url = " JavaScript:alert(1)";
         },
         Logic::kRefusedAddress,
         {}},
        {"data address",
         [](Logic& l) {
             l.Page = Logic::TPage::Internet;
             l.Url = "data:text/html,<b>x</b>";
         },
         Logic::kRefusedAddress,
         {}},
        {"blank e-mail",
         [](Logic& l) {
             // Url is empty as well, but with Email set the address box is the one validated,
             // hence the e-mail message.
             l.Page = Logic::TPage::Internet;
             l.Email = true;
             l.EmailAddress = " ";
         },
         Logic::kEmptyEmail,
         {}},
        {"e-mail gets its prefix, subject as typed",
         [](Logic& l) {
             l.Page = Logic::TPage::Internet;
             l.Email = true;
             l.EmailAddress = "bob@example.org ";
             l.EmailSubject = " a, \"b\" ";
         },
         "", link(TFxnHyperlinkKind::hlkInternetMail, "mailto:bob@example.org", " a, \"b\" ")},
        {"blank file",
         [](Logic& l) {
             l.Page = Logic::TPage::File;
             l.FilePath = "\t";
         },
         Logic::kEmptyFile,
         {}},
        {"script as a file",
         [](Logic& l) {
             // Script schemes are refused on the file page too, not just for web addresses.
             l.Page = Logic::TPage::File;
             l.FilePath = "vbscript:x";
         },
         Logic::kRefusedAddress,
         {}},
        {"relative file",
         [](Logic& l) {
             l.Page = Logic::TPage::File;
             l.FilePath = " a.pdf";
             l.Relative = true;
         },
         "", link(TFxnHyperlinkKind::hlkFile, "a.pdf", "relative")},
        {"blank counter",
         [](Logic& l) {
             l.Page = Logic::TPage::Counter;
             l.CounterId = " ";
         },
         Logic::kEmptyCounter,
         {}},
        {"counter",
         [](Logic& l) {
             l.Page = Logic::TPage::Counter;
             l.CounterId = " c1 ";
         },
         "", link(TFxnHyperlinkKind::hlkCounter, "c1")},
    };
    for (const Case& c : cases) {
        Logic l;
        // The order matters: Present overwrites Text, so the valid text is put in after it, and
        // the case's own change comes last so that "no text" can blank it again.
        l.Present(true, {}, {});
        l.Text = "text";
        c.set(l);
        EXPECT_EQ(l.Validate(), QString::fromUtf8(c.error)) << c.what;
        if (!*c.error) EXPECT_EQ(l.Target(), c.target) << c.what;
    }
}

// Validate judges the fields as they stand at each call, so the same object goes from refused to
// accepted once TopicId is filled.
TEST(HyperlinkLogic, AnEditedLinkNeedsNoTextAndAnUnknownTopicFailsUntilOneIsChosen) {
    Logic l;
    l.Present(false, QStringLiteral("old"), link(TFxnHyperlinkKind::hlkTopic, ""));
    EXPECT_EQ(l.Validate(), Logic::kNoTopic);
    l.TopicId = "T9";
    EXPECT_EQ(l.Validate(), "");
    EXPECT_EQ(l.Text, "old");
    // Clearing is a valid result in itself: Validate passes and Target is empty, with Cleared
    // telling that the link is to be removed.
    l.ClearLink();
    EXPECT_EQ(l.Validate(), "");
    EXPECT_TRUE(l.Cleared());
    EXPECT_TRUE(l.Target().isEmpty());
}

TEST(HyperlinkLogic, TheDisplayedTextFollowsTheTargetUntilTheAuthorTypes) {
    Logic l;
    l.Present(true, {}, {});
    // A new link has nothing to remove, so clearing is not offered.
    EXPECT_FALSE(l.CanClear);
    l.TargetChosen(QStringLiteral("Getting started"));
    EXPECT_EQ(l.Text, "Getting started");
    // Reports typing without changing Text, so the caption of the first target is what must
    // survive the second choice.
    l.TextTyped();
    l.TargetChosen(QStringLiteral("Other"));
    EXPECT_EQ(l.Text, "Getting started");
    Logic edited;
    edited.Present(false, QStringLiteral("kept"), link(TFxnHyperlinkKind::hlkCounter, "c"));
    edited.TargetChosen(QStringLiteral("Other"));
    EXPECT_EQ(edited.Text, "kept");
    // The words selected for a new link stay its text whatever target is chosen.
    Logic selected;
    // The text box is open here, unlike for an existing link, but the text given at the start
    // already counts as the author's. Only a new link that starts with empty text takes the
    // target's caption.
    selected.Present(true, QStringLiteral("the harbour"), {});
    EXPECT_TRUE(selected.TextEnabled);
    selected.TargetChosen(QStringLiteral("Moorings"));
    EXPECT_EQ(selected.Text, "the harbour");
}
