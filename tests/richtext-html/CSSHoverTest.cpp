// Special underlines as bottom borders and the hover rules of hyperlink styles in the style sheet.
#include <gtest/gtest.h>

#include <functional>

#include "richtext/RVCSS.h"

namespace fxn::test {
namespace {

// The tail of a text style's one-line CSS from its "text-decoration" property on.
std::string decorationTail(const TFontInfo& f) {
    TRVStyle st;
    const QByteArray css = RVTextStyleCSS(st, f, nullptr, false, true, false, " ");
    // If the property were missing, indexOf would give -1 and mid would return the whole CSS, so
    // the comparison fails and shows the full text.
    return css.mid(css.indexOf("text-decoration")).toStdString();
}

// Only a normal underline without a colour of its own stays a real underline. Any other type, or a
// colour, turns text-decoration off and draws a bottom border instead. The border names a colour
// only when one is set, and the double form carries no width.
TEST(CSSUnderline, SpecialUnderlinesBecomeBottomBorders) {
    struct Case {
        TRVUnderlineType type;
        TColor colour;
        // In half points, so 44 is 22 points and 76 is 38. The width grows with the font and thick
        // types double it: at 38 points the base is 3 pixels, which gives the 6px in the last row.
        int sizeDouble;
        const char* expected;
    } cases[] = {
        {rvutNormal, clNone, 20, "text-decoration: underline;"},
        {rvutNormal, clRed, 20, "text-decoration: none; border-bottom: solid 1px #ff0000;"},
        {rvutThick, clNone, 20, "text-decoration: none; border-bottom: solid 2px;"},
        {rvutDouble, clBlue, 20, "text-decoration: none; border-bottom: double #0000ff;"},
        {rvutDotted, clNone, 20, "text-decoration: none; border-bottom: dotted 1px;"},
        {rvutThickDotted, clNone, 20, "text-decoration: none; border-bottom: dotted 2px;"},
        {rvutDashDotted, clNone, 20, "text-decoration: none; border-bottom: dashed 1px;"},
        {rvutThickLongDashed, clNone, 20, "text-decoration: none; border-bottom: dashed 2px;"},
        // 22 points still one pixel; 23 points two; 38 points three.
        {rvutDotted, clNone, 44, "text-decoration: none; border-bottom: dotted 1px;"},
        {rvutDotted, clNone, 46, "text-decoration: none; border-bottom: dotted 2px;"},
        {rvutThick, clNone, 76, "text-decoration: none; border-bottom: solid 6px;"},
    };
    for (const Case& c : cases) {
        TFontInfo f;
        // The type and colour below count only while this style is on, as the plain case after the
        // loop checks.
        f.Style.Include(fsUnderline);
        f.UnderlineType = c.type;
        f.UnderlineColor = c.colour;
        f.SizeDouble = c.sizeDouble;
        EXPECT_EQ(decorationTail(f), c.expected) << c.expected;
    }
    TFontInfo plain;  // not underlined: no border whatever the underline settings
    plain.UnderlineType = rvutDotted;
    plain.UnderlineColor = clRed;
    EXPECT_EQ(decorationTail(plain), "text-decoration: none;");
}

// The hover rule of text style 1 (a hyperlink style) in the whole sheet; empty when none.
std::string hoverRule(const std::function<void(TRVStyle&, TFontInfo&)>& setup) {
    TRVStyle st;
    // Two styles are needed because the rule looked for belongs to index 1, which also gives the
    // class its name, rvts1.
    st.TextStyles.resize(2);
    st.TextStyles[1].Jump = true;
    st.TextStyles[1].Color = clBlue;
    // Runs after the defaults so that a case can override them. The second argument refers into
    // TextStyles, so a setup must not resize that collection.
    setup(st, st.TextStyles[1]);
    const QByteArray css = RVStyleCSS(st, {rvcssUTF8});
    const int at = css.indexOf("a.rvts1:hover");
    if (at < 0) return {};
    // Searches for the closing brace from the start of the rule, so an earlier rule's brace can't
    // match. The + 1 keeps the brace in the result.
    return css.mid(at, css.indexOf("}", at) - at + 1).toStdString();
}

// A hover colour may come from the style or from the whole collection, and both give the same
// rule. Without any hover setting no rule is written, so the expected text is empty. Expected
// texts include the CR LF line ends and the one-space indent.
TEST(CSSHover, RulesOfHyperlinkStyles) {
    struct Case {
        const char* name;
        std::function<void(TRVStyle&, TFontInfo&)> setup;
        const char* expected;
    } cases[] = {
        {"no hover settings", [](TRVStyle&, TFontInfo&) {}, ""},
        {"own hover colour", [](TRVStyle&, TFontInfo& f) { f.HoverColor = clRed; },
         "a.rvts1:hover\r\n{\r\n color: #ff0000;\r\n}"},
        {"default hover colour of the collection",
         [](TRVStyle& st, TFontInfo&) { st.HoverColor = clRed; },
         "a.rvts1:hover\r\n{\r\n color: #ff0000;\r\n}"},
        {"hover background and underline",
         [](TRVStyle&, TFontInfo& f) {
             // TColor keeps red in the lowest byte while CSS writes it first, so 0x80FFFF comes
             // out as #ffff80.
             f.HoverBackColor = TColor(0x80FFFF);
             f.HoverEffects.Include(rvheUnderline);
         },
         "a.rvts1:hover\r\n{\r\n background-color: #ffff80;\r\n text-decoration: underline;\r\n}"},
        {"hover underline colour",
         [](TRVStyle&, TFontInfo& f) {
             // The effect together with a colour takes the same route as a coloured underline in
             // normal text: a solid bottom border replaces the text-decoration.
             f.HoverEffects.Include(rvheUnderline);
             f.HoverUnderlineColor = clRed;
         },
         "a.rvts1:hover\r\n{\r\n text-decoration: none;\r\n border-bottom: solid 1px "
         "#ff0000;\r\n}"},
    };
    for (const Case& c : cases) EXPECT_EQ(hoverRule(c.setup), c.expected) << c.name;
}

}  // namespace
}  // namespace fxn::test
