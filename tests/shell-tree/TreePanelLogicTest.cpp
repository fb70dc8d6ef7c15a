// The rules of the topic and keyword panels over stores that record what they are asked: the
// keys, what may be edited, the images and looks, what an edit, a move and a toggle write.
#include <gtest/gtest.h>

#include <stdexcept>

#include "data/Fxn.Data.Domain.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/tree/u_Cli_KeywordsLogic.h"
#include "shell/tree/u_Cli_TocLogic.h"

using namespace fxn;

namespace {

// Tests the decisions behind the topic and keyword trees without a widget or a project. Tables of
// cases feed the static rules directly: key to command, column to editable or not, state to image.
// The rules that write run over a recording store, mostly a fresh one per case, and the whole log
// is compared, so a missing, extra or misplaced call fails. Locking counts as part of the result:
// a disable or begin must be followed by its enable or end even when a move or callback throws.
const QString kRoot = QString::fromLatin1(kFxnRootTopicId);
const QString kDefaultStatus = QString::fromLatin1(kFxnDefaultStatusId);

// The calls a store heard, one line each; a move of the id "fail" throws.
class TocStore : public IFxnTocStore {
public:
    QStringList Log;
    // A rule under test that reached for the table would fail its test here, so these rules have
    // to work from their arguments and the other calls.
    dataset::TDAMemTable& TopicsTable() override { throw std::logic_error("no table"); }
    void SetTopicCaption(const QString& anId, const QString& aCaption) override {
        Log << "caption " + anId + " " + aCaption;
    }
    void SetTopicHelpId(const QString& anId, const QString& aHelpId) override {
        Log << "helpid " + anId + " " + aHelpId;
    }
    void SetTopicHelpContext(const QString& anId, int aContext) override {
        Log << "helpcontext " + anId + " " + QString::number(aContext);
    }
    void MoveTopic(const QString& anId, const QString& aRef, TFxnTopicsAttachMode aMode) override {
        // Thrown before anything is logged, so a refused move leaves only the lock and unlock
        // lines around it.
        if (anId == "fail") throw std::runtime_error("refused");
        // The attach mode is logged as its number; the cases pass ftamAddChild and expect 2.
        Log << QStringLiteral("move %1 %2 %3").arg(anId, aRef).arg(int(aMode));
    }
    void TopicTitlesChanged() override { Log << "titles"; }
    void BeginUpdateDataControls() override { Log << "begin"; }
    void EndUpdateDataControls() override { Log << "end"; }
    void DisableTableControls() override { Log << "disable"; }
    void EnableTableControls() override { Log << "enable"; }
    QStringList StatusIds() override { return {}; }
    std::vector<QImage> StatusImages() override { return {}; }
};

class KeywordsStore : public IFxnKeywordsStore {
public:
    QStringList Log;
    // The text before the first slash is the topic and the rest is the keyword, so a topic id used
    // here must not contain a slash.
    QSet<QString> Links;  // "topic/keyword"
    dataset::TDAMemTable& KeywordsTable() override { throw std::logic_error("no table"); }
    void SetKeywordCaption(const QString& anId, const QString& aCaption) override {
        Log << "caption " + anId + " " + aCaption;
    }
    void MoveKeyword(const QString& anId, const QString& aRef,
                     TFxnKeywordsAttachMode aMode) override {
        if (anId == "fail") throw std::runtime_error("refused");
        Log << QStringLiteral("move %1 %2 %3").arg(anId, aRef).arg(int(aMode));
    }
    // A set has no fixed order, so a test may ask which keywords come back but not in what order.
    QStringList KeywordsOfTopic(const QString& aTopicId) override {
        QStringList ids;
        for (const QString& link : Links)
            if (link.section('/', 0, 0) == aTopicId) ids << link.section('/', 1);
        return ids;
    }
    bool AreAssociated(const QString& aTopicId, const QString& aKeywordId) override {
        return Links.contains(aTopicId + "/" + aKeywordId);
    }
    void Associate(const QString& aTopicId, const QString& aKeywordId) override {
        // Both the log and the set are updated, so a later AreAssociated sees the link just made.
        Log << "link " + aTopicId + " " + aKeywordId;
        Links.insert(aTopicId + "/" + aKeywordId);
    }
    void Dissociate(const QString& aTopicId, const QString& aKeywordId) override {
        Log << "unlink " + aTopicId + " " + aKeywordId;
        Links.remove(aTopicId + "/" + aKeywordId);
    }
    void DisableTableControls() override { Log << "disable"; }
    void EnableTableControls() override { Log << "enable"; }
};

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

}  // namespace

// ---- the table of contents ------------------------------------------------------------------

TEST(TocLogic, KeysRunTheirCommands) {
    using C = TFxnTocKeyCommand;
    // Insert and Delete work alone or with Ctrl, while the arrows need Ctrl. Ctrl+Shift has a
    // meaning for Insert only, and an added Alt cancels the command, so modifiers are matched
    // exactly apart from the keypad flag.
    const struct {
        int Key;
        Qt::KeyboardModifiers Mods;
        C Expected;
    } cases[] = {
        {Qt::Key_Insert, kNone, C::Add},
        {Qt::Key_Delete, kNone, C::Delete},
        {Qt::Key_Insert, kCtrl, C::Add},
        {Qt::Key_Insert, kCtrlShift, C::AddChild},
        {Qt::Key_Delete, kCtrl, C::Delete},
        {Qt::Key_Left, kCtrl, C::MoveLeft},
        {Qt::Key_Up, kCtrl, C::MoveUp},
        {Qt::Key_Right, kCtrl, C::MoveRight},
        {Qt::Key_Down, kCtrl, C::MoveDown},
        // The keypad's keys count as the others.
        {Qt::Key_Insert, Qt::KeypadModifier, C::Add},
        {Qt::Key_Up, kCtrl | Qt::KeypadModifier, C::MoveUp},
        // Anything else is the tree's own.
        {Qt::Key_Left, kNone, C::None},
        {Qt::Key_Insert, Qt::ShiftModifier, C::None},
        {Qt::Key_Delete, kCtrlShift, C::None},
        {Qt::Key_Left, kCtrlShift, C::None},
        {Qt::Key_Left, kCtrl | Qt::AltModifier, C::None},
        {Qt::Key_A, kCtrl, C::None},
        {Qt::Key_Space, kNone, C::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFxnTocLogic::CommandForKey(c.Key, c.Mods), c.Expected)
            << "key " << c.Key << " modifiers " << int(c.Mods);
}

TEST(TocLogic, TheTopLevelTopicKeepsItsHelpIdAndContext) {
    // Column 0 is the title, 1 the help id and 2 the help context, the same numbers StoreEdit
    // takes.
    EXPECT_TRUE(TFxnTocLogic::CanEdit(kRoot, 0));
    EXPECT_FALSE(TFxnTocLogic::CanEdit(kRoot, 1));
    // The id is passed in lower case, so recognising the root must not depend on letter case.
    EXPECT_FALSE(TFxnTocLogic::CanEdit(kRoot.toLower(), 2));
    for (int column : {0, 1, 2}) EXPECT_TRUE(TFxnTocLogic::CanEdit("A1", column)) << column;
}

TEST(TocLogic, NodeImages) {
    using namespace shell;
    // The rules apply in this order: the top level wins over its icon, then an icon of 0 or more
    // is used as it is, and only -1 lets children and expansion choose between page, closed and
    // open. The row with icon 0 shows that 0 is a real icon and not "none".
    const struct {
        bool TopLevel, Children, Expanded;
        int Icon, Expected;
    } cases[] = {
        {true, true, true, 5, kTopicIconProject},  // the project's, whatever its icon
        {false, false, false, 5, 5},               // a topic's own icon
        {false, true, true, 0, 0},
        {false, false, false, -1, kTopicIconPage},
        {false, true, false, -1, kTopicIconClosed},
        {false, true, true, -1, kTopicIconOpen},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFxnTocLogic::NodeImageIndex(c.TopLevel, c.Children, c.Expanded, c.Icon),
                  c.Expected)
            << c.TopLevel << c.Children << c.Expanded << " icon " << c.Icon;
}

TEST(TocLogic, LooksAndStateImages) {
    // An empty value and the unlisted "3" both fall back to Normal, so an unexpected value still
    // draws as an ordinary topic.
    EXPECT_EQ(TFxnTocLogic::LookOf(""), TFxnTocLook::Normal);
    EXPECT_EQ(TFxnTocLogic::LookOf("0"), TFxnTocLook::Normal);
    EXPECT_EQ(TFxnTocLogic::LookOf("1"), TFxnTocLook::Hidden);
    EXPECT_EQ(TFxnTocLogic::LookOf("2"), TFxnTocLook::NotGenerated);
    EXPECT_EQ(TFxnTocLogic::LookOf("3"), TFxnTocLook::Normal);

    // A status's position in this list is its image index. "cd34" finds CD34 at 2 whatever its
    // case; the default sits at 0 but answers -1, as does an id that is not listed, and so neither
    // shows an image.
    const QStringList statuses{kDefaultStatus, "AB12", "CD34"};
    const struct {
        QString Status;
        int Expected;
    } cases[] = {
        {"", -1},    {kDefaultStatus, -1}, {kDefaultStatus.toLower(), -1},
        {"AB12", 1}, {"cd34", 2},          {"EF56", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFxnTocLogic::StateImageIndex(statuses, c.Status), c.Expected)
            << c.Status.toStdString();
}

TEST(TocLogic, AnEditStoresItsColumn) {
    // Only a title edit is followed by the "titles" notice. The context is read as a number with
    // blanks around it ignored, so " 42 " gives 42, while "forty" and an empty text give 0. A
    // column beyond 2 writes nothing.
    const struct {
        int Column;
        QString Text;
        QStringList Expected;
    } cases[] = {
        {0, "Intro", {"caption T Intro", "titles"}},
        {1, "IDH_INTRO", {"helpid T IDH_INTRO"}},
        {2, " 42 ", {"helpcontext T 42"}},
        {2, "forty", {"helpcontext T 0"}},
        {2, "", {"helpcontext T 0"}},
        {3, "x", {}},
    };
    for (const auto& c : cases) {
        TocStore store;
        TFxnTocLogic(store).StoreEdit("T", c.Column, c.Text);
        EXPECT_EQ(store.Log, c.Expected) << c.Column << " " << c.Text.toStdString();
    }
}

TEST(TocLogic, AMoveTakesTheFirstDraggedTopicWithTheControlsLocked) {
    // With nothing dragged the controls are not even locked. With no node to attach to they are
    // locked and released around no move. With A and B dragged only A moves.
    const struct {
        QString Attach;
        QStringList Dragged;
        QStringList Expected;
    } cases[] = {
        {"R", {}, {}},
        {"", {"A"}, {"disable", "enable"}},
        {"R", {"A", "B"}, {"disable", "move A R 2", "enable"}},
    };
    for (const auto& c : cases) {
        TocStore store;
        TFxnTocLogic(store).MoveTopics(c.Attach, ftamAddChild, c.Dragged);
        EXPECT_EQ(store.Log, c.Expected) << c.Dragged.join(',').toStdString();
    }
    TocStore store;
    // The exception passes through to the caller, and the log shows the controls were enabled on
    // the way out.
    EXPECT_THROW(TFxnTocLogic(store).MoveTopics("R", ftamAdd, {"fail"}), std::runtime_error);
    EXPECT_EQ(store.Log, QStringList({"disable", "enable"}));
}

TEST(TocLogic, ARunOverTopicsUnlocksAlsoWhenItFails) {
    TocStore store;
    TFxnTocLogic logic(store);
    // The callback writes into the store's own log, which makes the order of the visits and the
    // begin and end calls visible. With false there is no begin or end at all.
    logic.ForEachTopic({"A", "B"}, false, [&](const QString& id) { store.Log << id; });
    EXPECT_EQ(store.Log, QStringList({"A", "B"}));
    // Cleared between runs so that each log is compared on its own.
    store.Log.clear();
    logic.ForEachTopic({"A", "B"}, true, [&](const QString& id) { store.Log << id; });
    EXPECT_EQ(store.Log, QStringList({"begin", "A", "B", "end"}));
    store.Log.clear();
    // The callback throws on A, so B is never visited, yet "end" still follows.
    EXPECT_THROW(logic.ForEachTopic({"A", "B"}, true,
                                    [&](const QString& id) {
                                        store.Log << id;
                                        throw std::runtime_error("stop");
                                    }),
                 std::runtime_error);
    EXPECT_EQ(store.Log, QStringList({"begin", "A", "end"}));
}

// ---- the keywords -----------------------------------------------------------------------------

TEST(KeywordsLogic, KeysRunTheirCommands) {
    using C = TFxnKeywordsKeyCommand;
    // These match the topic tree's keys except that Space toggles a link and Ctrl+Up and Ctrl+Down
    // are left to the tree. Space counts only without modifiers.
    const struct {
        int Key;
        Qt::KeyboardModifiers Mods;
        C Expected;
    } cases[] = {
        {Qt::Key_Space, kNone, C::ToggleAssociation},
        {Qt::Key_Insert, kNone, C::Add},
        {Qt::Key_Delete, kNone, C::Delete},
        {Qt::Key_Insert, kCtrl, C::Add},
        {Qt::Key_Insert, kCtrlShift, C::AddChild},
        {Qt::Key_Delete, kCtrl, C::Delete},
        {Qt::Key_Left, kCtrl, C::MoveLeft},
        {Qt::Key_Right, kCtrl, C::MoveRight},
        {Qt::Key_Insert, Qt::KeypadModifier, C::Add},
        // Keywords sort by caption: there is no moving up or down.
        {Qt::Key_Up, kCtrl, C::None},
        {Qt::Key_Down, kCtrl, C::None},
        {Qt::Key_Space, kCtrl, C::None},
        {Qt::Key_Left, kCtrlShift, C::None},
        {Qt::Key_Delete, kCtrlShift, C::None},
        {Qt::Key_Right, kCtrl | Qt::AltModifier, C::None},
        {Qt::Key_Left, kNone, C::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFxnKeywordsLogic::CommandForKey(c.Key, c.Mods), c.Expected)
            << "key " << c.Key << " modifiers " << int(c.Mods);
}

TEST(KeywordsLogic, TheMarksFollowTheCurrentTopicAndTheFocusedKeyword) {
    KeywordsStore store;
    store.Links = {"T1/K1", "T1/K2", "T2/K3"};
    TFxnKeywordsLogic logic(store);
    // The steps share one logic object, so their order matters: Changed tells whether Checked
    // differs from the step before, starting from false. Checked runs false, true, true, false,
    // true, false, which gives Changed false, true, false, true, true, true. The first step links
    // K1 and K2 but reports no change, because no keyword is focused.
    const struct {
        QString Topic, Keyword;
        QStringList Linked;
        bool Checked, Changed;
    } steps[] = {
        {"T1", "", {"K1", "K2"}, false, false},
        {"T1", "K2", {"K1", "K2"}, true, true},
        {"T1", "K2", {"K1", "K2"}, true, false},  // nothing changed: no notice
        {"T2", "K2", {"K3"}, false, true},
        {"T2", "K3", {"K3"}, true, true},
        {"", "K3", {}, false, true},  // no current topic: nothing is linked
    };
    for (const auto& s : steps) {
        // Set before the update, which works out the checked state for this keyword against the
        // topic passed in.
        logic.SetCurrentIdKeyword(s.Keyword);
        EXPECT_EQ(logic.UpdateAssociation(s.Topic), s.Changed)
            << s.Topic.toStdString() << " " << s.Keyword.toStdString();
        EXPECT_EQ(logic.AssociationChecked(), s.Checked);
        // All three keywords are asked, so links left over from the previous topic would show.
        for (const QString& k : {"K1", "K2", "K3"})
            EXPECT_EQ(logic.IsLinked(k), s.Linked.contains(k)) << k.toStdString();
    }
    // The last step left no current topic, so K3 counts as unlinked here; the second argument
    // alone makes it the root image.
    EXPECT_EQ(logic.ImageOf("K3", true), TFxnKeywordImage::Root);
    EXPECT_EQ(logic.ImageOf("K3", false), TFxnKeywordImage::Keyword);
    // Making T2 current again brings back its link to K3, and the same call now answers Linked.
    logic.UpdateAssociation("T2");
    EXPECT_EQ(logic.ImageOf("K3", false), TFxnKeywordImage::Linked);
    EXPECT_EQ(TFxnKeywordsLogic::KeywordForMainWindow("K3", false), "K3");
    // For the root keyword the main window is given an empty id in place of the real one.
    EXPECT_EQ(TFxnKeywordsLogic::KeywordForMainWindow("K0", true), "");
}

TEST(KeywordsLogic, AToggleLinksOrUnlinks) {
    // The answer tells whether anything was written. K1 starts linked and is unlinked, K9 starts
    // unlinked and is linked; without a topic or a keyword the store is not touched.
    const struct {
        QString Topic, Keyword;
        bool Wrote;
        QStringList Expected;
    } cases[] = {
        {"T1", "K1", true, {"unlink T1 K1"}},
        {"T1", "K9", true, {"link T1 K9"}},
        {"", "K1", false, {}},
        {"T1", "", false, {}},
    };
    for (const auto& c : cases) {
        KeywordsStore store;
        // Set directly and not through Associate, so the log starts empty.
        store.Links = {"T1/K1"};
        EXPECT_EQ(TFxnKeywordsLogic(store).ToggleLink(c.Topic, c.Keyword), c.Wrote);
        EXPECT_EQ(store.Log, c.Expected) << c.Topic.toStdString() << c.Keyword.toStdString();
    }
}

TEST(KeywordsLogic, AMoveTakesEveryDraggedKeywordWithTheControlsLocked) {
    // Unlike topics, all dragged keywords move, in the order given. When one throws, the moves
    // before it stand, those after it are not tried, and the controls are enabled again: A has
    // moved, B has not.
    const struct {
        QString Attach;
        QStringList Dragged;
        QStringList Expected;
    } cases[] = {
        {"R", {}, {}},
        {"", {"A"}, {"disable", "enable"}},
        {"R", {"A", "B"}, {"disable", "move A R 2", "move B R 2", "enable"}},
        {"R", {"A", "fail", "B"}, {"disable", "move A R 2", "enable"}},
    };
    for (const auto& c : cases) {
        KeywordsStore store;
        TFxnKeywordsLogic logic(store);
        // Only the case with "fail" may throw; both branches then go on to the same check of the
        // log.
        if (c.Dragged.contains("fail"))
            EXPECT_THROW(logic.MoveKeywords(c.Attach, fkamAddChild, c.Dragged), std::runtime_error);
        else
            logic.MoveKeywords(c.Attach, fkamAddChild, c.Dragged);
        EXPECT_EQ(store.Log, c.Expected) << c.Dragged.join(',').toStdString();
    }
}
