// The build tag manager's rules: the working list edited by Add and Delete, and what OK writes to
// the project's tags (system tags never created, a tag removed then added again kept).
#include <gtest/gtest.h>

#include <functional>

#include "shell/tree/u_Cli_BuildTagsLogic.h"

using namespace fxn;

namespace {

// A tags table with the creation rules of the project's: names trimmed, empty and system names
// ignored, an existing name (without regard to case) kept.
struct Store : IFxnBuildTagStore {
    QStringList system{"chm", "html", "pdf"};
    QStringList custom{"Beta", "Internal"};
    int writes = 0;
    QStringList CustomTags() override {
        QStringList sorted = custom;
        sorted.sort(Qt::CaseInsensitive);
        return sorted;
    }
    void CreateTag(const QString& aName) override {
        const QString name = aName.trimmed();
        if (name.isEmpty() || system.contains(name, Qt::CaseInsensitive) ||
            custom.contains(name, Qt::CaseInsensitive))
            return;
        custom << name;
        ++writes;
    }
    void DeleteCustomTag(const QString& aName) override {
        custom.removeAll(aName);
        ++writes;
    }
};

}  // namespace

TEST(BuildTagsLogic, TheWorkingListAndWhatOkWrites) {
    using Logic = BuildTagsDialogLogic;
    struct Case {
        const char* what;
        std::function<void(Logic&)> edit;
        QStringList listed;  // the list box afterwards
        QStringList tags;    // the project's custom tags after OK
    } cases[] = {
        {"blanks add nothing",
         [](Logic& l) { EXPECT_FALSE(l.Add("   ")); },
         {"Beta", "Internal"},
         {"Beta", "Internal"}},
        {"a trimmed new tag",
         [](Logic& l) { EXPECT_TRUE(l.Add("  Draft ")); },
         {"Beta", "Internal", "Draft"},
         {"Beta", "Draft", "Internal"}},
        {"a build kind is listed but not created",
         [](Logic& l) { l.Add("HTML"); },
         {"Beta", "Internal", "HTML"},
         {"Beta", "Internal"}},
        {"duplicates collapse",
         [](Logic& l) { l.Add("x"), l.Add("X"), l.Add("beta"); },
         {"Beta", "Internal", "x", "X", "beta"},
         {"Beta", "Internal", "x"}},
        {"deleted", [](Logic& l) { EXPECT_EQ(l.Delete(0), ""); }, {"Internal"}, {"Internal"}},
        {"deleted and added again",
         [](Logic& l) {
             l.Delete(0);
             l.Add("Beta");
         },
         {"Internal", "Beta"},
         {"Beta", "Internal"}},
        {"no row selected",
         [](Logic& l) { EXPECT_EQ(l.Delete(-1), Logic::kNoTagSelected); },
         {"Beta", "Internal"},
         {"Beta", "Internal"}},
        {"a row past the end",
         [](Logic& l) { EXPECT_EQ(l.Delete(2), Logic::kNoTagSelected); },
         {"Beta", "Internal"},
         {"Beta", "Internal"}},
    };
    for (const Case& c : cases) {
        Store store;
        Logic logic;
        logic.Fill(store);
        c.edit(logic);
        EXPECT_EQ(logic.Items, c.listed) << c.what;
        EXPECT_EQ(store.writes, 0) << c.what << ": nothing written before OK";
        logic.Apply(store);
        EXPECT_EQ(store.CustomTags(), c.tags) << c.what;
    }
}
