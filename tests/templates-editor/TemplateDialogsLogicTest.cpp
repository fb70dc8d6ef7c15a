// The template variable dialog's rules: the checks on "Save" in their order, and what is written
// back into the variable.
#include <gtest/gtest.h>

#include "templates/u_Cli_TemplateDialogsLogic.h"

using namespace fxn;

namespace {

TEST(TemplateVariableLogic, SaveChecksInOrder) {
    TFxnHtmlBasedTemplateVariableList list;
    list.Items.append(TFxnHtmlBasedTemplateVariable("AccentColor"));
    const QString emptyId =
        "Variable's ID field is empty. Please enter a valid ID for this variable.";
    const QString usedId =
        "Variable's ID field is already used by another variable. Please enter a valid ID for "
        "this variable.";
    const QString emptyName =
        "Variable's Name field is empty. Please enter a valid Name for this variable.";
    struct Case {
        const char* name;
        QString id, label;
        bool isNew;
        QString expected;
    } cases[] = {
        {"empty id first", "  ", "", true, emptyId},
        {"another variable's id in another case", "accentcolor", "Accent", true, usedId},
        {"an edited variable keeps its id", "AccentColor", "Accent", false, ""},
        {"empty name", "Title", "  ", true, emptyName},
        {"valid", "Title", "Title", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFxnTemplateVariableFields f;
        f.Id = c.id;
        f.Name = c.label;
        EXPECT_EQ(TFxnTemplateVariableLogic::Error(list, f, c.isNew), c.expected);
    }
}

TEST(TemplateVariableLogic, WriteBack) {
    TFxnHtmlBasedTemplateVariable v("Choice");
    v.SetKindFromString("enum");
    v.EnumValues = {"a", "b"};
    TFxnTemplateVariableFields f = TFxnTemplateVariableLogic::FieldsOf(v);
    EXPECT_EQ(f.Kind, "enum");
    EXPECT_EQ(f.Options, "a|b");
    // An edit leaves the id; a kind changed to string keeps the enum values.
    f.Id = "Other";
    f.Kind = "string";
    f.Options = "x|y";
    f.NameDE = "Wahl";
    TFxnTemplateVariableLogic::Apply(f, false, v);
    EXPECT_EQ(v.Id, "Choice");
    EXPECT_EQ(v.GetKindAsString(), "string");
    EXPECT_EQ(v.EnumValues, QStringList({"a", "b"}));
    EXPECT_EQ(v.NameDE, "Wahl");
    // A new enum takes its id trimmed and its options split at "|".
    TFxnHtmlBasedTemplateVariable n;
    f.Id = "  Fresh ";
    f.Kind = "enum";
    TFxnTemplateVariableLogic::Apply(f, true, n);
    EXPECT_EQ(n.Id, "Fresh");
    EXPECT_EQ(n.EnumValues, QStringList({"x", "y"}));
}

}  // namespace
