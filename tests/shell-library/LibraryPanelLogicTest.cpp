// The rules of the library panel over a store that records what it is asked: the keys, what may
// be renamed, how a caption is corrected, what a move writes, which item shows a preview.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "shell/library/u_Cli_LibraryPanelLogic.h"

namespace librarytest {
namespace {

using namespace fxn;

// Items by id with their kind and caption; a move of "fail" throws.
class Store : public IFxnLibraryPanelStore {
public:
    std::map<QString, TFxnLibraryItemsCacheInfo> Items;
    // The calls in the order they arrived. Tests compare the whole list, so an extra entry, a lost
    // one or a changed order fails as well.
    QStringList Log;
    // Fills Items directly and leaves Log alone, so setting up a test does not show among the
    // recorded calls.
    void Add(const QString& anId, int aKind, const QString& aCaption) {
        TFxnLibraryItemsCacheInfo info;
        info.Id = anId;
        info.Kind = aKind;
        info.Caption = aCaption;
        Items[anId] = info;
    }
    // Throwing makes a test fail if the logic reaches for the table, since there is no table
    // behind this store.
    dataset::TDAMemTable& LibraryItemsTable() override { throw std::logic_error("no table"); }
    int GetItemKind(const QString& anId) override {
        const auto it = Items.find(anId);
        return it == Items.end() ? -1 : it->second.Kind;
    }
    // Records the request without changing Items, so CachedItem still gives the old caption
    // afterwards.
    void SetItemCaption(const QString& anId, const QString& aCaption) override {
        Log << "caption " + anId + " " + aCaption;
    }
    void MoveItem(const QString& anId, const QString& aRef,
                  TFxnLibraryItemAttachMode aMode) override {
        // Thrown before the line is logged, so a refused move leaves no entry of its own.
        if (anId == "fail") throw std::runtime_error("refused");
        Log << QStringLiteral("move %1 %2 %3").arg(anId, aRef).arg(int(aMode));
    }
    // Another item's caption gets " (2)"; surrounding spaces go, as the library cleans them.
    QString UniqueCaption(const QString& aCaption, const QString& anId) override {
        const QString clean = aCaption.trimmed();
        // The item's own caption is skipped, otherwise confirming an unchanged caption would count
        // as a clash. With "Logo" on item a, the text "logo" for item b becomes "logo (2)", while
        // "Logo" for a itself comes back as it is.
        for (const auto& [id, info] : Items)
            if (id != anId && info.Caption.compare(clean, Qt::CaseInsensitive) == 0)
                return clean + " (2)";
        return clean;
    }
    // The pointer leads into the map, whose nodes stay in place when other items are added, so it
    // holds as long as the entry does.
    const TFxnLibraryItemsCacheInfo* CachedItem(const QString& anId) override {
        const auto it = Items.find(anId);
        return it == Items.end() ? nullptr : &it->second;
    }
    void DisableTableControls() override { Log << "disable"; }
    void EnableTableControls() override { Log << "enable"; }
};

TEST(LibraryPanelLogic, KeysRunTheirCommands) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // An empty Expected means the key runs no command. The keypad's Enter carries its own modifier
    // and still counts as Ctrl+Enter, whereas an added Shift makes Ctrl+C a different key.
    const struct {
        int Key;
        Qt::KeyboardModifiers Mods;
        bool Editing;
        QString Expected;
    } cases[] = {
        {Qt::Key_Return, ctrl, false, "actnLibraryEdit"},
        {Qt::Key_Enter, ctrl | Qt::KeypadModifier, false, "actnLibraryEdit"},
        {Qt::Key_Delete, ctrl, false, "actnLibraryDelete"},
        {Qt::Key_C, ctrl, false, "actnCopy"},
        {Qt::Key_V, ctrl, false, "actnPaste"},
        // The caption editor keeps its keys.
        {Qt::Key_C, ctrl, true, ""},
        {Qt::Key_Return, ctrl, true, ""},
        {Qt::Key_Return, Qt::NoModifier, false, ""},
        {Qt::Key_Delete, Qt::NoModifier, false, ""},
        {Qt::Key_C, ctrl | Qt::ShiftModifier, false, ""},
        {Qt::Key_X, ctrl, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFxnLibraryPanelLogic::CommandForKey(c.Key, c.Mods, c.Editing), c.Expected)
            << "key " << c.Key << " modifiers " << int(c.Mods) << " editing " << c.Editing;
}

TEST(LibraryPanelLogic, RenamingKindsAndPreviews) {
    Store store;
    store.Add("pic", kFxnLibKindPicture, "Logo");
    store.Add("var", kFxnLibKindSystemVariable, "Date");
    store.Add("dir", kFxnLibKindFolder, "Pictures");
    TFxnLibraryPanelLogic logic(store);
    // Root outweighs the id: "pic" is editable with a preview as an item, but as a root it gives
    // no editing, kind -1 and no preview. An id the cache lacks stays editable even though its
    // kind is -1.
    const struct {
        QString Id;
        bool Root, CanEdit;
        int Kind;
        bool Preview;
    } cases[] = {
        {"pic", false, true, kFxnLibKindPicture, true},
        {"var", false, false, kFxnLibKindSystemVariable, true},
        {"dir", false, true, kFxnLibKindFolder, false},  // a folder shows no preview
        {"pic", true, false, -1, false},                 // a top-level node is none of these
        {"gone", false, true, -1, false},                // an item the cache does not hold
        {"", false, true, -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logic.CanEdit(c.Id, c.Root), c.CanEdit) << c.Id.toStdString() << c.Root;
        EXPECT_EQ(logic.KindOf(c.Id, c.Root), c.Kind) << c.Id.toStdString() << c.Root;
        EXPECT_EQ(logic.PreviewOf(c.Id, c.Root) != nullptr, c.Preview)
            << c.Id.toStdString() << c.Root;
    }
}

TEST(LibraryPanelLogic, ATakenOrUncleanCaptionIsCorrectedWithAWarning) {
    Store store;
    store.Add("a", kFxnLibKindPicture, "Logo");
    store.Add("b", kFxnLibKindSnippet, "Footer");
    TFxnLibraryPanelLogic logic(store);
    const struct {
        QString Id, Typed, Stored;
        bool Warned;
    } cases[] = {
        {"b", "Header", "Header", false},
        {"a", "Logo", "Logo", false},  // its own caption
        {"b", "logo", "logo (2)", true},
        {"b", " Header ", "Header", true},
    };
    for (const auto& c : cases) {
        // ValidateCaption rewrites its argument in place, so it gets a copy and c.Typed stays
        // available for comparison with the warning.
        QString text = c.Typed;
        // An empty result means the text was accepted as typed. For " Header " the store returns
        // "Header"; the two differ, so the text is replaced and the warning quotes both forms.
        const QString warning = logic.ValidateCaption(c.Id, text);
        EXPECT_EQ(text, c.Stored) << c.Typed.toStdString();
        EXPECT_EQ(!warning.isEmpty(), c.Warned) << c.Typed.toStdString();
        if (c.Warned) {
            EXPECT_TRUE(warning.contains("\"" + c.Typed + "\"")) << warning.toStdString();
            EXPECT_TRUE(warning.contains("\"" + c.Stored + "\"")) << warning.toStdString();
        }
    }
}

TEST(LibraryPanelLogic, ACaptionIsStoredOnlyWhenItChanged) {
    Store store;
    TFxnLibraryPanelLogic logic(store);
    // The new caption comes before the old one. The store holds no items here, so the decision has
    // to come from comparing these two arguments.
    logic.StoreCaption("a", "Logo", "Logo");
    EXPECT_TRUE(store.Log.isEmpty());
    logic.StoreCaption("a", "Logo 2", "Logo");
    EXPECT_EQ(store.Log, QStringList({"caption a Logo 2"}));
}

TEST(LibraryPanelLogic, AMoveTakesEveryDraggedItemWithTheControlsLocked) {
    // Without a target or without dragged items the controls are not even locked. When "fail"
    // throws, A has already moved and stays moved, B is not tried, and "enable" still follows, so
    // the controls do not remain locked. The 2 in the entries is flamAddChild as a number.
    const struct {
        QString Attach;
        QStringList Dragged;
        QStringList Expected;
    } cases[] = {
        {"R", {}, {}},
        {"", {"A"}, {}},
        {"R", {"A", "B"}, {"disable", "move A R 2", "move B R 2", "enable"}},
        {"R", {"A", "fail", "B"}, {"disable", "move A R 2", "enable"}},
    };
    for (const auto& c : cases) {
        // A fresh store per case, because the log is compared from its first entry.
        Store store;
        TFxnLibraryPanelLogic logic(store);
        if (c.Dragged.contains("fail"))
            EXPECT_THROW(logic.MoveItems(c.Attach, flamAddChild, c.Dragged), std::runtime_error);
        else
            logic.MoveItems(c.Attach, flamAddChild, c.Dragged);
        EXPECT_EQ(store.Log, c.Expected) << c.Dragged.join(',').toStdString();
    }
}

}  // namespace
}  // namespace librarytest
