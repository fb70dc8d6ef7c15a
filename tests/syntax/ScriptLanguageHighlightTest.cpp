// The script language's highlighting: its own words, '...' and "..." strings (the latter over
// lines), comments and directives, the script editor's colours, and no place among the code
// sample languages.
#include <gtest/gtest.h>

#include "platform/syntax/Syntax.h"

using namespace fxn;

namespace {

// The attribute of each line's tokens, as "text=Attribute" for the non-space ones.
QStringList tokens(const QString& code) {
    const auto h = syntax::NewScriptHighlighter();
    const QStringList lines = syntax::SplitLines(code);
    const auto all = h->Tokenize(lines);
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i)
        for (const syntax::Token& t : all[size_t(i)]) {
            const QString text = lines[i].mid(t.Start, t.Length);
            if (!text.trimmed().isEmpty())
                out << text + "=" + h->language().Attributes[t.Attribute];
        }
    return out;
}

TEST(ScriptLanguageHighlight, WordsStringsCommentsAndDirectives) {
    struct Case {
        const char* name;
        QString code;
        QStringList expected;
    } cases[] = {
        {"dialect words", "lazy step sar", {"lazy=ReservedWord", "step=ReservedWord", "sar=ReservedWord"}},
        {"case does not matter", "BEGIN End", {"BEGIN=ReservedWord", "End=ReservedWord"}},
        {"single quotes doubled", "'it''s'", {"'it''s'=String"}},
        {"double quotes span lines", "x := \"one\ntwo\" + y",
         {"x=Identifier", ":=" "=Symbol", "\"one=String", "two\"=String", "+=Symbol", "y=Identifier"}},
        {"comments and directives", "// note\n{$R+} { block }",
         {"// note=Comment", "{$R+}=Preprocessor", "{ block }=Comment"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokens(c.code), c.expected) << tokens(c.code).join(" ").toStdString();
    }
}

TEST(ScriptLanguageHighlight, ColoursAndNotASampleLanguage) {
    const auto h = syntax::NewScriptHighlighter();
    const auto colour = [&](const char* name) {
        return h->Attributes()[size_t(h->IndexOf(QLatin1String(name)))].Foreground;
    };
    EXPECT_EQ(colour("Comment"), 0x008000);       // green
    EXPECT_EQ(colour("Preprocessor"), 0x808000);  // teal
    EXPECT_EQ(colour("ReservedWord"), 0x800000);  // navy
    EXPECT_EQ(colour("String"), 0xFF0000);        // blue
    EXPECT_EQ(syntax::FindLanguage(syntax::ScriptLanguage().Name), nullptr);
}

}  // namespace
