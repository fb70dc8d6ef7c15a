// The code highlighters: the language list, the attribute each language gives chosen tokens,
// the settings files (user replaces system), and the HTML and RTF documents checked by their
// readers (xmllint, LibreOffice).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/Fxn.Cli.Services.SyntaxHighlighter.h"
#include "platform/syntax/Syntax.h"

using namespace fxn;

namespace {

// The attribute name the language gives the first token whose text is the word.
QString attributeOf(const QString& language, const QString& code, const QString& word) {
    const syntax::Language* l = syntax::FindLanguage(language);
    // An unknown language yields a text that matches no attribute, so a misspelled name in the
    // table fails its row instead of crashing.
    if (!l) return "<no language>";
    syntax::Highlighter h(*l);
    const QStringList lines = syntax::SplitLines(code);
    const auto tokens = h.Tokenize(lines);
    for (qsizetype i = 0; i < lines.size(); ++i)
        for (const syntax::Token& t : tokens[std::size_t(i)]) {
            const QString text = lines[i].mid(t.Start, t.Length);
            if (text == word ||
                (text.contains(word) && !text.trimmed().isEmpty() && word.size() > 3))
                return l->Attributes[t.Attribute];
        }
    return "<not found>";
}

QString systemSyntaxFolder() {
    // FXN_SOURCE_DIR has to name the source tree. The trailing slash matters, as callers append
    // the file name directly.
    return qEnvironmentVariable("FXN_SOURCE_DIR") + "/system/Syntax/";
}

}  // namespace

TEST(SyntaxLanguages, ThirtyThreeSortedByDisplayNameEveryTime) {
    TFxnCliServiceSyntaxHighlighter s;
    const auto list = s.GetAvailableHighlighters();
    ASSERT_EQ(list.size(), 33u);
    EXPECT_EQ(list.front().Name, "AWK");
    // Starting at -1 makes an absent language show: a missing CSharp fails the check against 0,
    // and a missing CandCPlusPlus fails the comparison after it.
    int csharp = -1, cpp = -1;
    for (int i = 0; i < int(list.size()); ++i) {
        if (list[std::size_t(i)].Name == "CSharp") csharp = i;
        if (list[std::size_t(i)].Name == "CandCPlusPlus") cpp = i;
        // The first entry has no predecessor, so comparing starts with the second. Equal names are
        // allowed, as the result may be 0.
        if (i)
            EXPECT_LE(QString::compare(list[std::size_t(i - 1)].FriendlyName,
                                       list[std::size_t(i)].FriendlyName, Qt::CaseInsensitive),
                      0);
        // Each language's system file has one section per attribute, in the language's order.
        QFile f(systemSyntaxFolder() + list[std::size_t(i)].Name + ".ini");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        QStringList sections;
        // For "[Comment]" the bracket closes at index 8, so seven characters from index 1 give
        // "Comment". Lines that do not begin with a bracket are passed over.
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith('['))
                sections << QString::fromUtf8(line.mid(1, line.indexOf(']') - 1));
        // Comparing lists checks names, number and order together, so adding, renaming or moving
        // an attribute calls for the same change in the language's .ini file.
        EXPECT_EQ(sections, list[std::size_t(i)].ClassType->Attributes)
            << list[std::size_t(i)].Name.toStdString();
    }
    EXPECT_GE(csharp, 0);
    // Sorted by internal name without regard to case, CandCPlusPlus would come before CSharp. The
    // reverse order here shows that the display name is the key.
    EXPECT_LT(csharp, cpp);
    // A second call must give the same sequence, so callers may rely on positions staying the same
    // between calls.
    const auto again = s.GetAvailableHighlighters();
    ASSERT_EQ(again.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(again[i].Name, list[i].Name);
}

TEST(SyntaxLanguages, ChosenTokensGetTheExpectedAttribute) {
    // The language column holds the internal name and not the one shown to users. Rows with a line
    // break in the code test what is carried over: in "let t = `a\nb`;" the text "b`" on the
    // second line must still be a String. Each word is looked up from the start of its code, so a
    // row checks the first matching token and nothing after it.
    const struct {
        const char* language;
        const char* code;
        const char* word;
        const char* attribute;
    } cases[] = {
        {"AWK", "{ print $1 } # total", "print", "ReservedWord"},
        {"AWK", "{ print $1 } # total", "# total", "Comment"},
        {"AWK", "x = length(NR)", "NR", "SystemValue"},
        {"BorlandForms", "object Form1: TForm", "object", "Key"},
        {"COBOL", "000100 IDENTIFICATION DIVISION.", "000100", "SequenceNumberArea"},
        {"COBOL", "000200*A COMMENT LINE", "*A COMMENT LINE", "Comment"},
        {"COBOL", "000300     MOVE 1 TO X.", "MOVE", "ReservedWord"},
        {"CSharp", "#region Main\nstring s = \"x\";", "#region Main", "Preprocessor"},
        {"CSharp", "string s = \"x\";", "string", "DataType"},
        {"CSharp", "string s = \"x\";", "\"x\"", "String"},
        {"CandCPlusPlus", "#include <a.h>\nint x = 0x1F + 017 + 1.5; // c", "#include <a.h>",
         "Preprocessor"},
        {"CandCPlusPlus", "int x = 0x1F;", "0x1F", "Hexadecimal"},
        {"CandCPlusPlus", "int x = 017;", "017", "Octal"},
        {"CandCPlusPlus", "int x = 1.5;", "1.5", "Float"},
        {"CandCPlusPlus", "char c = 'a';", "'a'", "Character"},
        {"CandCPlusPlus", "f(x);", "(", "Brackets"},
        {"CandCPlusPlus", "/* a\n still */ int", "still */", "Comment"},
        {"CascadingStyleSheet", "@media print { p { color: #ff0000 !important; foo: 1px } }",
         "@media", "AtRules"},
        {"CascadingStyleSheet", "p { color: #ff0000; }", "color", "Property"},
        {"CascadingStyleSheet", "p { color: #ff0000; }", "#ff0000", "ColorValue"},
        {"CascadingStyleSheet", "p { foo: 1px }", "foo", "UndefinedProperty"},
        {"CascadingStyleSheet", "p { color: red !important }", "!important", "Important"},
        {"Eiffel", "class POINT feature x: INTEGER end", "feature", "ReservedWord"},
        {"Eiffel", "x: INTEGER", "INTEGER", "BasicTypes"},
        {"Fortran", "program hello ! greet", "! greet", "Comment"},
        {"HTML", "<p class=\"a\">x &amp; y</p><!-- c --><zz>", "p", "ReservedWord"},
        {"HTML", "<p class=\"a\">x</p>", "class", "Identifier"},
        {"HTML", "<p class=\"a\">x</p>", "\"a\"", "Value"},
        {"HTML", "x &amp; y", "&amp;", "EscapeAmpersand"},
        {"HTML", "<zz>", "zz", "UnknownWord"},
        {"HTML", "<!-- note -->", "<!-- note -->", "Comment"},
        {"Haskell", "main = do -- run", "do", "ReservedWord"},
        {"INI", "[Section]\nkey=12\n; note", "[Section]", "Section"},
        {"INI", "key=12", "key", "Key"},
        {"INI", "key=12", "12", "Number"},
        {"INI", "; note", "; note", "Comment"},
        {"InnoSetupScript", "#define X\n[Setup]", "#define X", "Preprocessor"},
        {"JSON", "{\"name\": \"v\", \"n\": 1, \"b\": true}", "\"name\"", "Attribute"},
        {"JSON", "{\"name\": \"v\"}", "\"v\"", "Value"},
        {"JSON", "{\"b\": true}", "true", "ReservedWord"},
        {"Java", "/** doc */ public class A {}", "/** doc */", "Documentation"},
        {"Java", "public class A {}", "class", "ReservedWord"},
        {"JavaScript", "let t = `a\nb`; window.x", "window", "SpecialVariable"},
        {"JavaScript", "let t = `a\nb`;", "b`", "String"},
        {"LLVM IR", "entry:\n  %1 = add i32 %0, 1", "entry:", "Label"},
        {"LLVM IR", "  %1 = add i32 %0, 1", "add", "Instructions"},
        {"LLVM IR", "  %1 = add i32 %0, 1", "i32", "BasicTypes"},
        {"MS-DOS_Batch", "REM note\necho %PATH%", "REM note", "Comment"},
        {"MS-DOS_Batch", "echo %PATH%", "echo", "Key"},
        {"MS-DOS_Batch", "echo %PATH%", "%PATH", "Variable"},
        {"Modelica", "model M annotation(x); end M;", "annotation", "Directive"},
        {"ObjectPascal", "{$IFDEF X} begin x := $FF; end; { c }", "{$IFDEF X}", "Preprocessor"},
        {"ObjectPascal", "x := $FF;", "$FF", "Hexadecimal"},
        {"ObjectPascal", "var i: Integer;", "Integer", "DataType"},
        {"ObjectPascal", "s := 'it''s';", "'it''s'", "String"},
        {"PHP", "<?php $name = 1; /** d */", "$name", "Variable"},
        {"PHP", "/** d */", "/** d */", "Documentation"},
        {"Perl", "use strict; my $x = 1;", "strict", "Pragma"},
        {"Python", "def f(self):\n    \"\"\"Doc\n    more\"\"\"\n    return 0x1f", "def",
         "ReservedWord"},
        {"Python", "x = \"\"\"Doc\nmore\"\"\"", "more\"\"\"", "Documentation"},
        {"Python", "print(self)", "print", "SystemFunctionsAndVariables"},
        {"Python", "print(self)", "self", "NonreservedKeyword"},
        {"Python", "x = 0x1f", "0x1f", "Hexadecimal"},
        {"Resource", "#include \"r.h\"\nIDD DIALOG", "DIALOG", "ReservedWord"},
        {"Ruby", "def f\n  puts 1\nend", "puts", "SecondReservedWord"},
        {"SQL", "SELECT count(*) FROM t -- note", "SELECT", "Key"},
        {"SQL", "SELECT count(*) FROM t", "count", "Function"},
        {"SQL", "x varchar(10)", "varchar", "DataType"},
        {"TclTk", "set x 1; button .b", "button", "Widget-Keywords"},
        {"TclTk", "puts $x", "$x", "Variable"},
        {"TeX", "\\section{A} $x^2$ % c", "\\section", "TeX-Command"},
        {"TeX", "$x^2$", "$x^2$", "MathMode"},
        {"TeX", "% c", "% c", "Comment"},
        {"UNIXShellScript", "if [ -n \"$x\" ]; then echo $HOME; fi", "$HOME", "Variable"},
        {"UNIXShellScript", "if true; then echo x; fi", "echo", "SecondReservedWord"},
        {"Unreal", "class A extends Actor; var int x;", "int", "SecondReservedWord"},
        {"VisualBasic", "Dim x As Integer ' note", "' note", "Comment"},
        {"VisualBasic", "x = &HFF", "&HFF", "Number"},
        {"Web IDL", "interface A { attribute DOMString b; };", "DOMString", "DataType"},
        {"XML", "<?xml version=\"1.0\"?><a xmlns:x=\"u\" b=\"c\">t &lt; <![CDATA[z]]></a>",
         "<?xml version=\"1.0\"?>", "ProcessingInstruction"},
        {"XML", "<a xmlns:x=\"u\" b=\"c\">", "xmlns:x", "NamespaceAttributeName"},
        {"XML", "<a xmlns:x=\"u\" b=\"c\">", "\"u\"", "NamespaceAttributeValue"},
        {"XML", "<a b=\"c\">", "b", "AttributeName"},
        {"XML", "<a b=\"c\">", "a", "ElementName"},
        {"XML", "t &lt; x", "&lt;", "EntityReference"},
        {"XML", "<![CDATA[z]]>", "<![CDATA[z]]>", "CDATA-Section"},
        {"x86Assembly", "mov eax, 1 ; note", "mov", "ReservedWord"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attributeOf(c.language, c.code, c.word), c.attribute)
            << c.language << ": " << c.code << " / " << c.word;
}

TEST(SyntaxTokens, EveryCharacterIsCoveredOnceAndInOrder) {
    // The sample mixes several syntaxes on purpose. Each language must split text that is foreign
    // to it without losing a character, including comments over two lines, tabs and a line of
    // nothing but white space.
    const QString sample = QStringLiteral(
        "/* open\n comment */ int main() { return 'x' + \"a\\\"b\" + 0x1F; } // end\n"
        "<p a=\"1\">&amp;</p>\n[s]\nk=v\n{\"a\": [1, true]}\n\\cmd $m$ % c\n\t  \n");
    for (const syntax::Language& l : syntax::Languages()) {
        syntax::Highlighter h(l);
        const QStringList lines = syntax::SplitLines(sample);
        const auto tokens = h.Tokenize(lines);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // This is the column where the next token must begin. A larger start would be a gap, a
            // smaller one an overlap.
            int at = 0;
            for (const syntax::Token& t : tokens[std::size_t(i)]) {
                EXPECT_EQ(t.Start, at) << l.Name.toStdString() << " line " << i;
                // An empty token would pass the column check unnoticed, so the length is checked
                // on its own.
                EXPECT_GT(t.Length, 0);
                EXPECT_GE(t.Attribute, 0);
                // The attribute is used as an index into the language's list, so it has to stay
                // below its size.
                EXPECT_LT(t.Attribute, int(l.Attributes.size()));
                at = t.Start + t.Length;
            }
            // The last token must reach the end of the line. An empty line has no tokens and
            // passes with 0 on both sides.
            EXPECT_EQ(at, lines[i].size()) << l.Name.toStdString() << " line " << i;
        }
    }
}

TEST(SyntaxSettings, TheUserFileReplacesTheSystemFileWhole) {
    QTemporaryDir dir;
    // Both folders end in a slash, like the real system folder. The user path comes first in the
    // calls to LoadHighlighter.
    const QString user = dir.path() + "/user/", system = dir.path() + "/system/";
    QDir().mkpath(user);
    QDir().mkpath(system);
    QFile sys(system + "Python.ini");
    ASSERT_TRUE(sys.open(QIODevice::WriteOnly));
    sys.write("[Comment]\nForeground=111\n[ReservedWord]\nForeground=222\nStyle=1\n");
    sys.close();

    auto fromSystem = TFxnCliServiceSyntaxHighlighter::LoadHighlighter("Python", user, system);
    ASSERT_TRUE(fromSystem);
    // With no user file yet, the values come from the system file. This proves that the system
    // file is readable, so its absence from the second result means something.
    EXPECT_EQ(fromSystem->Attributes()[std::size_t(fromSystem->IndexOf("ReservedWord"))].Foreground,
              222);

    QFile usr(user + "Python.ini");
    ASSERT_TRUE(usr.open(QIODevice::WriteOnly));
    // Names without regard to case; a value that is no integer keeps the default.
    usr.write("[comment]\nforeground=333\nBackground=red\nStyle=2\n");
    usr.close();
    auto h = TFxnCliServiceSyntaxHighlighter::LoadHighlighter("Python", user, system);
    ASSERT_TRUE(h);
    const auto& a = h->Attributes();
    // The file says "[comment]" and "foreground", while the attribute is looked up as "Comment".
    // "red" is no integer, so the background stays kNoColor while its neighbours are taken.
    const auto& comment = a[std::size_t(h->IndexOf("Comment"))];
    EXPECT_EQ(comment.Foreground, 333);
    EXPECT_EQ(comment.Background, syntax::kNoColor);
    EXPECT_EQ(comment.Style, 2);
    // The user file says nothing about ReservedWord, and the system's 222 must not show through:
    // the two files are not merged, and the remaining attributes keep their defaults.
    for (const syntax::Attribute& other : a)
        if (other.Name != "Comment")
            EXPECT_TRUE(other.Foreground == syntax::kNoColor && other.Style == 0)
                << other.Name.toStdString();
    // Section names ignore case but the language name does not, so "python" gives no highlighter.
    EXPECT_FALSE(TFxnCliServiceSyntaxHighlighter::LoadHighlighter("python", user, system));

    // Saved and loaded again, every value comes back.
    syntax::Highlighter copy(h->language());
    // The copy starts from the language's defaults, so equal output afterwards means that saving
    // wrote and loading read the same values.
    copy.LoadFromIni(h->SaveToIni());
    EXPECT_EQ(copy.SaveToIni(), h->SaveToIni());
}

TEST(SyntaxExport, UnknownNamesAndEmptyCodeLeaveTheStreamAlone) {
    TFxnCliServiceSyntaxHighlighter s;
    // The three pairs fail for different reasons: a name in the wrong case, no code at all, and
    // "C#", which is not the internal name.
    for (const auto& [code, language] :
         {std::pair<QString, QString>{"int x;", "csharp"}, {"", "CSharp"}, {"int x;", "C#"}}) {
        QBuffer b;
        // QBuffer ignores setData while it is open, so the content is set first.
        b.setData("untouched");
        b.open(QIODevice::ReadWrite);
        EXPECT_FALSE(s.HighlightCodeToHTMLStream(code, language, &b));
        EXPECT_FALSE(s.HighlightCodeToRTFStream(code, language, &b));
        // Refusal has to come before the first write, or the old content would be cut off or
        // overwritten.
        EXPECT_EQ(b.data(), "untouched");
    }
    EXPECT_FALSE(s.HighlightCodeToHTMLStream("x", "CSharp", nullptr));
}

TEST(SyntaxExport, OneLineGivesOneLineAndLineEndsOfEveryKindSplit) {
    EXPECT_EQ(syntax::SplitLines("one"), QStringList{"one"});
    // "\r\n" is one line end and not two, so no empty line appears between "a" and "b".
    EXPECT_EQ(syntax::SplitLines("a\r\nb\rc\nd"), (QStringList{"a", "b", "c", "d"}));
    // A line end at the very end opens no further line, whereas an empty line in the middle is
    // kept, as the next check shows.
    EXPECT_EQ(syntax::SplitLines("a\n"), QStringList{"a"});
    EXPECT_EQ(syntax::SplitLines("a\n\nb"), (QStringList{"a", "", "b"}));
    TFxnCliServiceSyntaxHighlighter s;
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    ASSERT_TRUE(s.HighlightCodeToHTMLStream("int x = 1;", "CandCPlusPlus", &b));
    // The stream is handed back at its beginning, so a caller can read it without seeking.
    EXPECT_EQ(b.pos(), 0);
    const QByteArray html = b.data();
    // The slice runs from the opening tag up to, but not including, the closing one. Line breaks
    // elsewhere in the document therefore do not count.
    const QByteArray code =
        html.mid(html.indexOf("<code>"), html.indexOf("</code>") - html.indexOf("<code>"));
    EXPECT_FALSE(code.contains('\n'));
}

namespace {

QByteArray sampleCode() {
    // The text holds what the formats must escape: angle brackets, ampersands and quotes for HTML,
    // braces and the backslash for RTF, and letters outside ASCII for both. It also has a tab, and
    // no final line end, which the comparison after the RTF round trip relies on.
    return QByteArray(
        "// Größe < 10 & \"quoted\" {braces} \\back\n"
        "int main() {\n"
        "\tif (a < b && c > d) return 'x';\n"
        "    return 0x1F; /* 日本 */\n"
        "}");
}

bool have(const char* program) {
    // The search goes through PATH, so a tool installed elsewhere counts as missing and its test
    // is skipped.
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The sample through the exporter with the shipped default colours and the settings' font.
QByteArray exported(bool html) {
    const auto h = TFxnCliServiceSyntaxHighlighter::LoadHighlighter("CandCPlusPlus", QString(),
                                                                    systemSyntaxFolder());
    syntax::ExportOptions o;
    o.FontName = "DejaVu Sans Mono";
    const QStringList lines = syntax::SplitLines(QString::fromUtf8(sampleCode()));
    // Both formats get the same highlighter, lines and font, so a difference between the two
    // documents comes from the exporters.
    return html ? syntax::ExportHtml(*h, lines, o) : syntax::ExportRtf(*h, lines, o);
}

}  // namespace

TEST(SyntaxExport, TheHtmlDocumentIsValidAndCarriesTheColours) {
    if (!have("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    // Through the service: the same document, in the stream from its start.
    TFxnCliServiceSyntaxHighlighter s;
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    ASSERT_TRUE(s.HighlightCodeToHTMLStream(QString::fromUtf8(sampleCode()), "CandCPlusPlus", &b));
    EXPECT_EQ(b.pos(), 0);
    // The buffer has to be closed first, because setData does nothing on an open QBuffer and the
    // checks below would then look at the service's document.
    b.close();
    b.setData(exported(true));
    // The file goes to the working directory and not to a temporary one, so it can be opened in a
    // browser after the run.
    const QString file = QDir::currentPath() + "/highlight-sample.html";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b.data());
    f.close();
    QProcess lint;
    // With --noout xmllint prints no document, just its complaints on the error channel.
    lint.start("xmllint", {"--html", "--noout", file});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    // The message of the check above is built only if that check fails, so on success the error
    // output is still unread here. Warnings that leave the exit code at 0 are caught this way.
    EXPECT_TRUE(lint.readAllStandardError().isEmpty());
    const QString html = QString::fromUtf8(b.data());
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(html.contains("font-family:'DejaVu Sans Mono'"));
    // The letters ö and ß stay as they are, while "<", "&" and the quotes are written as entities.
    EXPECT_TRUE(html.contains("Größe &lt; 10 &amp; &quot;quoted&quot;"));
    EXPECT_TRUE(html.contains("日本"));
    EXPECT_TRUE(html.contains("color:#008000;font-style:italic;")) << "comments are coloured";
}

TEST(SyntaxExport, TheRtfDocumentGivesTheCodeBackThroughLibreOffice) {
    if (!have("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    TFxnCliServiceSyntaxHighlighter s;
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    ASSERT_TRUE(s.HighlightCodeToRTFStream(QString::fromUtf8(sampleCode()), "CandCPlusPlus", &b));
    // As in the HTML test, the buffer is closed so that setData takes effect.
    b.close();
    b.setData(exported(false));
    EXPECT_TRUE(b.data().startsWith("{\\rtf1"));
    EXPECT_TRUE(b.data().contains("{\\fonttbl{\\f0\\fmodern DejaVu Sans Mono;}}"));
    // RTF writes colours as decimal parts: the green 0x008000 of the comments becomes 0, 128 and
    // 0.
    EXPECT_TRUE(b.data().contains("\\red0\\green128\\blue0;"));
    QTemporaryDir dir;
    const QString rtf = dir.path() + "/sample.rtf";
    QFile f(rtf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b.data());
    f.close();
    // QFile::copy refuses to overwrite, so the copy of an earlier run is removed first; otherwise
    // the old file would stay.
    QFile::remove(QDir::currentPath() + "/highlight-sample.rtf");
    QFile::copy(rtf, QDir::currentPath() + "/highlight-sample.rtf");
    QProcess office;
    office.setWorkingDirectory(dir.path());
    // A profile of its own inside the temporary folder keeps the run apart from the user's
    // settings and from an instance that is already open, which could otherwise take over the
    // request.
    office.start("soffice",
                 {"-env:UserInstallation=file://" + dir.path() + "/profile", "--headless",
                  "--convert-to", "txt:Text (encoded):UTF8", "--outdir", dir.path(), rtf});
    // The limit is generous, at four minutes, since LibreOffice has to create the new profile
    // before it converts.
    ASSERT_TRUE(office.waitForFinished(240000));
    // LibreOffice names the result after its input, so sample.rtf becomes sample.txt in the output
    // folder. Whether that file opens is the test for a successful conversion.
    QFile txt(dir.path() + "/sample.txt");
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly)) << office.readAllStandardError().toStdString();
    QByteArray text = txt.readAll();
    // A UTF-8 byte order mark takes three bytes and would otherwise remain as an extra character
    // before the first comment.
    if (text.startsWith("\xEF\xBB\xBF")) text = text.mid(3);
    // Line ends are unified before the trailing ones are cut, or a "\r" could be left at the end.
    // The sample has no final line end, so the text must not have one either.
    text.replace("\r\n", "\n");
    while (text.endsWith('\n')) text.chop(1);
    // LibreOffice reads a run of spaces as spaces each preceded by a six-per-em space (U+2006),
    // whatever RTF writes them; the sample holds no such character.
    QString got = QString::fromUtf8(text);
    got.remove(QChar(0x2006));
    // Equality covers the whole way round: escapes, the tab, the indentation and the Japanese
    // characters must come back exactly as they went in.
    EXPECT_EQ(got, QString::fromUtf8(sampleCode()));
}
