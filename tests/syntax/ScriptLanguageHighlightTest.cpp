// The script language's highlighting: its own words, '...' and "..." strings (the latter over
// lines), comments and directives, the script editor's colours, and no place among the code
// sample languages.
#include <gtest/gtest.h>

#include "platform/syntax/Syntax.h"

using namespace fxn;

namespace {

// The attribute of each line's tokens, as "text=Attribute" for the non-space ones.
QStringList tokens(const QString& code) {
    // The attribute names are read from this highlighter's language, so the object is kept until
    // the list is built.
    const auto h = syntax::NewScriptHighlighter();
    const QStringList lines = syntax::SplitLines(code);
    // The whole text goes in at once because a string or comment may run over a line end; the
    // result holds one token list per line.
    const auto all = h->Tokenize(lines);
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i)
        for (const syntax::Token& t : all[size_t(i)]) {
            const QString text = lines[i].mid(t.Start, t.Length);
            // Spaces between tokens are dropped from the list, but the text itself stays
            // untrimmed, so a comment such as "{ block }" keeps its inner spaces.
            if (!text.trimmed().isEmpty())
                out << text + "=" + h->language().Attributes[t.Attribute];
        }
    return out;
}

TEST(ScriptLanguageHighlight, WordsStringsCommentsAndDirectives) {
    // In "'it''s'" the doubled quote stays inside one token. The string over two lines comes back
    // as two String tokens, "\"one" and "two\"", since tokens belong to a line. The split literals
    // for the assignment join to ":==Symbol", which is the text ":=", the separator "=" and the
    // attribute.
    struct Case {
        const char* name;
        QString code;
        QStringList expected;
    } cases[] = {
        {"dialect words",
         "lazy step sar",
         {"lazy=ReservedWord", "step=ReservedWord", "sar=ReservedWord"}},
        {"case does not matter", "BEGIN End", {"BEGIN=ReservedWord", "End=ReservedWord"}},
        {"single quotes doubled", "'it''s'", {"'it''s'=String"}},
        {"double quotes span lines",
         "x := \"one\ntwo\" + y",
         {"x=Identifier",
          ":="
          "=Symbol",
          "\"one=String", "two\"=String", "+=Symbol", "y=Identifier"}},
        {"comments and directives",
         "// note\n{$R+} { block }",
         {"// note=Comment", "{$R+}=Preprocessor", "{ block }=Comment"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokens(c.code), c.expected) << tokens(c.code).join(" ").toStdString();
    }
}

TEST(ScriptLanguageHighlight, ColoursAndNotASampleLanguage) {
    const auto h = syntax::NewScriptHighlighter();
    // Attributes() follows the order of the names, so IndexOf gives the position of the entry to
    // read.
    const auto colour = [&](const char* name) {
        return h->Attributes()[size_t(h->IndexOf(QLatin1String(name)))].Foreground;
    };
    // Red sits in the lowest byte and blue in the highest, the reverse of HTML: 0xFF0000 is pure
    // blue here, and 0x808000 mixes blue and green to teal.
    EXPECT_EQ(colour("Comment"), 0x008000);       // green
    EXPECT_EQ(colour("Preprocessor"), 0x808000);  // teal
    EXPECT_EQ(colour("ReservedWord"), 0x800000);  // navy
    EXPECT_EQ(colour("String"), 0xFF0000);        // blue
    // The script language has its own factory and must not turn up in a lookup by name.
    EXPECT_EQ(syntax::FindLanguage(syntax::ScriptLanguage().Name), nullptr);
}

}  // namespace

namespace {

// "text=Attribute" of a template page's non-space tokens, line after line.
QStringList pageTokens(const QString& code) {
    const auto h = syntax::NewTemplatePageHighlighter();
    const QStringList lines = syntax::SplitLines(code);
    const auto all = h->Tokenize(lines);
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i)
        for (const syntax::Token& t : all[size_t(i)]) {
            const QString text = lines[i].mid(t.Start, t.Length);
            // Text is trimmed here, so expected entries need no surrounding spaces; attribute
            // names carry the part in front, as in "Pascal.String".
            if (!text.trimmed().isEmpty())
                out << text.trimmed() + "=" + h->language().Attributes[t.Attribute];
        }
    return out;
}

// The part ("HTML", "CSS", "JS", "Pascal") of the first token holding the text.
QString partOf(const QString& code, const QString& text) {
    // The last "=" separates text from attribute, so text holding "=" itself stays whole:
    // ":==Pascal.Symbol" splits into ":=" and "Pascal.Symbol", and the part before the dot is
    // "Pascal".
    for (const QString& t : pageTokens(code))
        if (t.section('=', 0, -2).contains(text)) return t.section('=', -1).section('.', 0, 0);
    return "<not found>";
}

TEST(TemplatePageHighlight, EachPartInItsLanguageAcrossLines) {
    const QString page =
        "<p class=\"x\">text</p>\n"
        "<STYLE>\n"
        "body { color: red; }\n"
        "</style><% var n := 1;\n"
        "PrintLn('in script'); %>\n"
        "<script type=\"text/javascript\">\n"
        "function f() { return 'js'; }\n"
        "</SCRIPT> after";
    struct Case {
        const char* text;
        const char* part;
    } cases[] = {
        {"class", "HTML"}, {"STYLE", "HTML"},     {"color", "CSS"},  {"style", "HTML"},
        {"var", "Pascal"}, {"PrintLn", "Pascal"}, {"%>", "HTML"},    {"function", "JS"},
        {"'js'", "JS"},    {"SCRIPT", "HTML"},    {"after", "HTML"},
    };
    // The search is case-sensitive and stops at the first hit, so "STYLE" finds the opening tag
    // and "style" the closing one. Both tags belong to HTML, while "color" between them is CSS.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(partOf(page, c.text), c.part) << pageTokens(page).join(" ").toStdString();
    }
    // The colours of the parts.
    const auto h = syntax::NewTemplatePageHighlighter();
    // The same attribute name exists once per part with its own colour: reserved words are purple
    // in JS and navy in Pascal.
    EXPECT_EQ(h->Attributes()[size_t(h->IndexOf("JS.ReservedWord"))].Foreground, 0x800080);
    EXPECT_EQ(h->Attributes()[size_t(h->IndexOf("Pascal.ReservedWord"))].Foreground, 0x800000);
}

TEST(TemplatePageHighlight, TheStateCarriesTheOpenPartLineByLine) {
    // As an editor colours it: one line at a time from the state of the line above.
    const QStringList lines = {"<% begin", "  x := \"a", "b\"; end %> <b>"};
    const auto h = syntax::NewTemplatePageHighlighter();
    auto tokenizer = h->language().Create(h->language());
    int state = 0;
    QStringList attributes;
    for (const QString& line : lines) {
        // A new tokenizer for each line leaves the saved number as the sole link between lines. An
        // open script block and an open string must therefore both fit into it.
        tokenizer = h->language().Create(h->language());
        tokenizer->RestoreState(state);
        for (const syntax::Token& t : tokenizer->Line(line))
            if (!line.mid(t.Start, t.Length).trimmed().isEmpty())
                attributes << line.mid(t.Start, t.Length).trimmed() + "=" +
                                  h->language().Attributes[t.Attribute];
        // The state is taken after the line has been tokenized, so it describes what is still open
        // at its end.
        state = tokenizer->SaveState();
    }
    // The string opens on the second line and closes on the third; after "%>" the same third line
    // is HTML again, which the tag name "b" shows.
    EXPECT_TRUE(attributes.contains("\"a=Pascal.String")) << attributes.join(" ").toStdString();
    EXPECT_TRUE(attributes.contains("b\"=Pascal.String")) << attributes.join(" ").toStdString();
    EXPECT_TRUE(attributes.contains("end=Pascal.ReservedWord"));
    EXPECT_TRUE(attributes.contains("b=HTML.ReservedWord")) << attributes.join(" ").toStdString();
}

}  // namespace
