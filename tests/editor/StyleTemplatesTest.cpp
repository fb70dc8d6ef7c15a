// Style templates changed under an open document: its styles take the new values in place,
// their own modifications kept; a style whose template went keeps its values.
#include <gtest/gtest.h>

#include "editor/u_Fxn_EditorStyleTemplates.h"
#include "richtext/RVStyle.h"

using namespace fxn;

namespace {

// A paragraph template "Body" (id 7) with a left indent, a text template "Code" (id 9) with a
// font name.
TRVStyleTemplateCollection Templates(int anIndent, const QString& aFont) {
    TRVStyleTemplateCollection c;
    TRVStyleTemplate& body = c.Add();
    body.Id = 7;
    body.SetName("Body");
    body.Kind = rvstkPara;
    body.ParaStyle.LeftIndent = anIndent;
    body.ValidParaProperties = {rvpiLeftIndent};
    TRVStyleTemplate& code = c.Add();
    code.Id = 9;
    code.SetName("Code");
    code.Kind = rvstkText;
    code.TextStyle.FontName = aFont;
    code.ValidTextProperties = {rvfiFontName};
    return c;
}

}  // namespace

TEST(StyleTemplates, TheOpenDocumentsStylesFollowInPlace) {
    TRVStyle style;
    style.ParaStyles.resize(4);
    style.TextStyles.resize(3);
    style.ParaStyles[1].StyleTemplateId = 7;  // takes the template
    style.ParaStyles[2].StyleTemplateId = 7;  // its own indent
    style.ParaStyles[2].LeftIndent = 99;
    style.ParaStyles[2].ModifiedProps = {rvpiLeftIndent};
    style.ParaStyles[3].StyleTemplateId = 4;  // a template that goes
    style.ParaStyles[3].LeftIndent = 33;
    style.ParaStyles[0].LeftIndent = 11;  // no template: the author's own
    style.TextStyles[1].StyleTemplateId = 9;
    style.TextStyles[2].StyleTemplateId = 4;
    style.TextStyles[2].FontName = "Courier New";

    FxnRemapStyleTemplates(style, Templates(40, "Consolas"));
    EXPECT_EQ(style.StyleTemplates.Count(), 2);
    EXPECT_EQ(style.ParaStyles[0].LeftIndent, 11);
    EXPECT_EQ(style.ParaStyles[1].LeftIndent, 40);
    EXPECT_EQ(style.ParaStyles[2].LeftIndent, 99);
    EXPECT_EQ(style.ParaStyles[3].LeftIndent, 33);
    EXPECT_EQ(style.ParaStyles[3].StyleTemplateId, -1);
    EXPECT_EQ(style.TextStyles[1].FontName, "Consolas");
    EXPECT_EQ(style.TextStyles[2].FontName, "Courier New");
    EXPECT_EQ(style.TextStyles[2].StyleTemplateId, -1);

    // A second change of the same templates: the new values again.
    FxnRemapStyleTemplates(style, Templates(64, "Noto Mono"));
    EXPECT_EQ(style.ParaStyles[1].LeftIndent, 64);
    EXPECT_EQ(style.ParaStyles[2].LeftIndent, 99);
    EXPECT_EQ(style.TextStyles[1].FontName, "Noto Mono");
    EXPECT_EQ(style.ParaStyles[1].StyleTemplateId, 7);
}
