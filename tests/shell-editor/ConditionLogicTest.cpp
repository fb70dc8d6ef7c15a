// The conditional-section dialog's rules: the operation of each page, the condition made of the
// checked tags in list order, a marker's condition read back, and the refusal of an empty IF.
#include <gtest/gtest.h>

#include "shell/tree/u_Cli_ConditionLogic.h"

using namespace fxn;

namespace {

struct Tags : IFxnConditionTagSource {
    QStringList system{"chm", "html", "pdf"};
    QStringList custom{"Internal", "Beta"};
    QStringList SystemTags() override { return system; }
    QStringList CustomTags() override { return custom; }
};

QStringList checked(const ConditionDialogLogic& logic) {
    QStringList out;
    for (const auto& tag : logic.Tags)
        if (tag.Checked) out << tag.Name;
    return out;
}

}  // namespace

TEST(ConditionLogic, ThePageAndTheTagsGiveTheOperationAndCondition) {
    struct Case {
        const char* marker;     // the operation presented
        const char* condition;  // the condition read in
        QStringList check;      // tags checked afterwards by the author
        bool ifNot;
        const char* operation;
        const char* result;
        const char* error;
    } cases[] = {
        {"IF", "", {"html", "pdf"}, true, "IF NOT", "HTML,PDF", ""},
        {"IF", "", {"pdf", "html"}, false, "IF", "HTML,PDF", ""},  // list order, not click order
        {"if not", "pdf", {}, true, "IF NOT", "PDF", ""},
        {"IF", "HTML,GONE", {}, false, "IF", "HTML", ""},  // a vanished tag is dropped
        {"IF", "html , pdf", {}, false, "IF", "", ConditionDialogLogic::kNoTagChecked},
        {"ELSE", "HTML", {}, false, "ELSE", "", ""},  // whatever is checked on the If page
        {"END", "", {"chm"}, false, "END", "", ""},
        {"IF", "internal", {"Beta"}, false, "IF", "INTERNAL,BETA", ""},
        {"IF", "", {}, false, "IF", "", ConditionDialogLogic::kNoTagChecked},
    };
    for (const Case& c : cases) {
        Tags source;
        ConditionDialogLogic logic;
        logic.Fill(source, QString::fromUtf8(c.condition));
        logic.Present(QString::fromUtf8(c.marker));
        for (auto& tag : logic.Tags)
            if (c.check.contains(tag.Name)) tag.Checked = true;
        if (logic.Page == ConditionDialogLogic::TPage::If) logic.IfNot = logic.IfNot || c.ifNot;
        EXPECT_EQ(logic.Operation(), c.operation) << c.marker << " " << c.condition;
        EXPECT_EQ(logic.Condition(), c.result) << c.marker << " " << c.condition;
        EXPECT_EQ(logic.Validate(), c.error) << c.marker << " " << c.condition;
    }
}

TEST(ConditionLogic, TheSystemTagsComeFirstAndARefillKeepsTheChecks) {
    Tags source;
    ConditionDialogLogic logic;
    logic.Fill(source, "PDF,BETA");
    ASSERT_EQ(logic.Tags.size(), 5u);
    EXPECT_TRUE(logic.Tags[0].System);
    EXPECT_FALSE(logic.Tags[3].System);
    EXPECT_EQ(checked(logic), (QStringList{"pdf", "Beta"}));
    // The tag manager renamed Beta and added a tag: the remembered checks come back by name.
    const QString remembered = logic.CheckedTags();
    source.custom = {"Internal", "Preview", "New"};
    logic.Fill(source, remembered);
    EXPECT_EQ(checked(logic), (QStringList{"pdf"}));
}
