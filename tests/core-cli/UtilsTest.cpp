// Utilities: the exact texts that end up in generated files.
#include <gtest/gtest.h>

#include <QBuffer>

#include "QtPrint.h"

#include "core/Fxn.Cli.Services.Utils.h"
#include "core/Fxn.Cli.Services.YouTube.h"
#include "platform/container/Exception.h"

using namespace fxn;

namespace {
// Pins down the exact output of the text helpers: numbering, HTML, script and URL encoding,
// colours, host names, Base64, string lists and variants. Most tests run a table of inputs and
// expected texts through the one shared object declared here, and a failing row prints its input.
// Two tests replace process-wide hooks, one for the HTML encoding and one for opening addresses,
// and put them back before they end. Source literals are UTF-8 and are converted explicitly.
TFxnCliServiceUtils U;
}

TEST(Utils, AlphaAndRomanNumbers) {
    struct Case {
        int value;
        bool upper;
        const char* alpha;
        const char* roman;
    };
    // Letters repeat instead of counting on like spreadsheet columns: 27 is aa, 28 is BB and 53 is
    // AAA. Zero and negative values give empty text. Roman numbers go on past 3999, with 4000 as
    // four Ms. A null alpha skips that check where the text would be long.
    const Case cases[] = {{0, true, "", ""},
                          {-3, true, "", ""},
                          {1, true, "A", "I"},
                          {26, true, "Z", "XXVI"},
                          {27, false, "aa", "xxvii"},
                          {28, true, "BB", "XXVIII"},
                          {53, true, "AAA", "LIII"},
                          {1994, true, nullptr, "MCMXCIV"},
                          {4000, true, nullptr, "MMMM"},
                          {49, false, nullptr, "xlix"}};
    for (const Case& c : cases) {
        if (c.alpha) EXPECT_EQ(U.DecToAlpha(c.value, c.upper), c.alpha) << c.value;
        EXPECT_EQ(U.DecToRoman(c.value, c.upper), c.roman) << c.value;
    }
    // 1993 is 76 times 26 plus 17. The letter is therefore the eighteenth, R, and it is repeated
    // 77 times.
    EXPECT_EQ(U.DecToAlpha(1994, true), QString(77, QLatin1Char('R')));
}

TEST(Utils, ListNumbers) {
    struct Case {
        const char* format;
        TFxnIntegerArray numbers;
        const char* expected;
    };
    // Placeholders are matched to the numbers from the right, so a single n shows the deepest
    // level, 3, out of 2, 1, 3. A placeholder with no number left, or with a zero, yields nothing,
    // which is why one number in a two-part format gives .5. Upper and lower case letters choose
    // the case of the output. A backslash followed by t, two characters in the format, becomes a
    // tab.
    const Case cases[] = {
        {"n.n.n", {2, 1, 3}, "2.1.3"},
        {"n.", {2, 1, 3}, "3."},
        {"n.n", {5}, ".5"},
        {"n\\tx", {4}, "4\tx"},
        {"r", {0}, ""},
        {"n", {0}, ""},
        {"A-a-R-r", {28, 2, 14, 9}, "BB-b-XIV-ix"},
        {"Chapter n", {7}, "Chpte 7"},  // every a and r letter is a placeholder
        {"", {1}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U.FormatListNumbers(QString::fromUtf8(c.format), c.numbers),
                  QString::fromUtf8(c.expected))
            << c.format;
}

TEST(Utils, HtmlEncodings) {
    struct Case {
        const char* in;
        const char* encode;
        const char* escape;
    };
    // The two functions differ in reach. HTMLEscape touches only the markup characters and both
    // kinds of quotes. HTMLEncode leaves the apostrophe alone but also turns many other characters
    // into named entities. Some letters outside Latin-1 become decimal numbers, such as 261 for ą,
    // while ł is copied.
    const Case cases[] = {
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c'", "a&lt;b&gt;&amp;&quot;c&#39;"},
        {"£", "&pound;", "£"},
        {"\xC2\xAD", "\xC2\xAD", "\xC2\xAD"},  // soft hyphen is copied
        {"\xC2\xB6", "\xC2\xB6", "\xC2\xB6"},  // pilcrow is copied
        {"\xC2\xA0", "\xC2\xA0", "\xC2\xA0"},  // no-break space is copied
        {"€™", "&euro;&trade;", "€™"},
        {"¬é ÿ", "&not;&eacute; &yuml;", "¬é ÿ"},
        {"ąČ", "&#261;&#268;", "ąČ"},
        {"ł", "ł", "ł"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U.HTMLEncode(QString::fromUtf8(c.in)), QString::fromUtf8(c.encode)) << c.in;
        EXPECT_EQ(U.HTMLEscape(QString::fromUtf8(c.in)), QString::fromUtf8(c.escape)) << c.in;
    }
}

TEST(Utils, HtmlEncodeCentralEuropeanOnlyDuringSuchABuild) {
    // The hook is global and would affect every later HTMLEncode call, so it has to be cleared
    // again below.
    FxnHtmlEncodeForceCentralEuropean = [] { return true; };
    // In the Central European Windows code page ł is byte B3, which Latin-1 reads as a superscript
    // three. In the same way ą is byte B9, the superscript one.
    EXPECT_EQ(U.HTMLEncode(QString::fromUtf8("ł")), QStringLiteral("&sup3;"));
    EXPECT_EQ(U.HTMLEncode(QString::fromUtf8("ą")), QStringLiteral("&sup1;"));
    FxnHtmlEncodeForceCentralEuropean = nullptr;
    // With the hook cleared the numeric form is back.
    EXPECT_EQ(U.HTMLEncode(QString::fromUtf8("ą")), QStringLiteral("&#261;"));
}

TEST(Utils, HtmlDecode) {
    // Decimal and hexadecimal references are decoded, including one above FFFF, which takes two
    // UTF-16 units. Of the names, only those for markup characters and quotes are resolved here.
    // An entity such as eacute stays as text, so this does not fully reverse HTMLEncode.
    EXPECT_EQ(U.HTMLDecode(
                  QStringLiteral("&lt;a&gt; &amp;&apos;&quot; &#233;&#xE9; &#x1F600; &eacute; &x")),
              QString::fromUtf8("<a> &'\" éé 😀 &eacute; &x"));
}

TEST(Utils, HtmlToText) {
    struct Case {
        const char* html;
        const char* text;
    };
    // Runs of white space shrink to one space, except inside pre. Blocks are separated by one
    // blank line, and breaks at the very start or right after a block add nothing. Two br tags in
    // a row still give a single line end. Script, style and comments vanish with their contents.
    // The no-break space is kept as its own character, and its literal is split because a
    // following c would be read as part of the hex escape.
    const Case cases[] = {
        {"<p>Hello   <b>world</b></p><p>Next</p>", "Hello world\r\n\r\nNext"},
        {"<br><p>First</p>", "First"},
        {"one<br>two<br><br>three", "one\r\ntwo\r\nthree"},
        {"<h1>T</h1><br>x", "T\r\n\r\nx"},
        {"a &amp; b&nbsp;c &lt;d&gt;",
         "a & b\xC2\xA0"
         "c <d>"},
        {"<script>var x = '<p>';</script><style>p{}</style>text<!-- c -->more", "textmore"},
        {"<pre>  a\n  b</pre>after", "  a\n  b\r\n\r\nafter"},
        {"<div>x</div>   <div>y</div>", "x\r\n\r\ny"},
        {"<td>a</td> <td>b</td>", "a b"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U.HTMLToText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
}

TEST(Utils, JavaScriptEncodings) {
    struct Case {
        const char* in;
        const char* encode;
        const char* quote;
    };
    // JSEncode keeps the slash but encodes hyphen, underscore and full stop. Characters beyond
    // Latin letters without accents use the four-digit form, such as u20AC for the euro sign.
    // JSEscapeQuote only puts a backslash before quotes and backslashes.
    const Case cases[] = {
        {"a b", "a%20b", "a b"},
        {"é", "%u00E9", "é"},
        {"/x-y_z.", "/x%2Dy%5Fz%2E", "/x-y_z."},
        {"it's \"q\" \\", "it%27s%20%22q%22%20%5C", "it\\'s \\\"q\\\" \\"},
        {"€", "%u20AC", "€"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U.JSEncode(QString::fromUtf8(c.in)), QString::fromUtf8(c.encode)) << c.in;
        EXPECT_EQ(U.JSEscapeQuote(QString::fromUtf8(c.in)), QString::fromUtf8(c.quote)) << c.in;
    }
}

TEST(Utils, UrlEncodings) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Text is encoded byte by byte from UTF-8, so the emoji takes four escapes. A valid escape
    // already present is kept with its digits in upper case, not encoded twice, while a lone
    // percent sign becomes %25. Characters with a meaning in URLs pass through.
    const Case encode[] = {
        {"a b\xC3\xA9", "a%20b%C3%A9"},
        {"%e9x", "%E9x"},
        {"#?&=:/@!$'()*+,;[]_~", "#?&=:/@!$'()*+,;[]_~"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"100%", "100%25"},
        {"😀", "%F0%9F%98%80"},
    };
    for (const Case& c : encode)
        EXPECT_EQ(U.UrlEncode(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // A plus sign becomes a space. Escaped line breaks stay escaped, so decoding cannot put a line
    // end into the result, and malformed escapes are left as they are.
    const Case decode[] = {
        {"a%20b+c", "a b c"},  {"line%0D%0Aend", "line%0D%0Aend"},
        {"%C3%A9%0a", "é%0a"}, {"100%", "100%"},
        {"%zz", "%zz"},
    };
    for (const Case& c : decode)
        EXPECT_EQ(U.UrlDecode(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // The first pass turns %2520 into %20 and the next one turns that into a space.
    EXPECT_EQ(U.RecursiveUrlDecode(QStringLiteral("a%2520b")), QStringLiteral("a b"));
    // The two sides of the hash are treated in opposite ways: spaces in the file part are encoded,
    // and those in the anchor are decoded.
    EXPECT_EQ(U.URLFixSpaceEncodingForChm(QStringLiteral("my file.htm#my%20anchor x")),
              QStringLiteral("my%20file.htm#my anchor x"));
    EXPECT_EQ(U.URLFixSpaceEncodingForChm(QStringLiteral("a b.htm")), QStringLiteral("a%20b.htm"));
    // The cut is made at the first hash, so a second one goes too.
    EXPECT_EQ(U.URLRemoveHash(QStringLiteral("a.htm#x#y")), QStringLiteral("a.htm"));
    EXPECT_EQ(U.URLRemoveHash(QStringLiteral("a.htm")), QStringLiteral("a.htm"));
}

TEST(Utils, ReplaceHrefInTag) {
    struct Case {
        const char* tag;
        const char* out;
    };
    // Only the first href is changed, and only when it is a whole word in lower case with the
    // equals sign and quote directly after it. The kind of quote is kept. If the closing quote is
    // missing, the value ends at the closing bracket of the tag.
    const Case cases[] = {
        {"<a href=\"old.htm\">", "<a href=\"new\">"},
        {"<a href='old.htm' class=x>", "<a href='new' class=x>"},
        {"<a HREF=\"old\">", "<a HREF=\"old\">"},
        {"<a href = \"old\">", "<a href = \"old\">"},
        {"<a hhref=\"old\">", "<a hhref=\"old\">"},
        {"<a href=\"old>", "<a href=\"new>"},
        {"<a href=\"1\" href=\"2\">", "<a href=\"new\" href=\"2\">"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U.ReplaceHrefInTag(QString::fromUtf8(c.tag), QStringLiteral("new")),
                  QString::fromUtf8(c.out))
            << c.tag;
}

TEST(Utils, Colours) {
    // Red is the lowest byte of a TColor, so the byte order is the reverse of the hex text: red
    // counts 1, green 256 and blue 65536.
    EXPECT_EQ(U.HexToTColor(QStringLiteral("#FF0000")), 255);
    EXPECT_EQ(U.HexToTColor(QStringLiteral("00ff00")), 255 * 256);
    EXPECT_EQ(U.HexToTColor(QStringLiteral("0000FF")), 255 * 65536);
    EXPECT_EQ(U.HexToTColor(QStringLiteral("FF")), 0);
    // Five digits are still accepted. The last pair has only one digit, so blue is 15, whereas two
    // digits in all give 0.
    EXPECT_EQ(U.HexToTColor(QStringLiteral("FFFFF")), 255 + 255 * 256 + 15 * 65536);
    EXPECT_EQ(U.HexToTColor(QStringLiteral("GG0000")), 0);
    EXPECT_EQ(U.HexToTColor(QString()), 0);
    EXPECT_EQ(U.TColorToHex(255), QStringLiteral("FF0000"));
    // The lowest byte, 56, is written first as red, then 34 and 12.
    EXPECT_EQ(U.TColorToHex(0x123456), QStringLiteral("563412"));
    EXPECT_EQ(U.TColorToHex(QStringLiteral("$0000FF")), QStringLiteral("FF0000"));
    EXPECT_EQ(U.TColorToHex(QStringLiteral("nonsense")), QStringLiteral("000000"));
    // With the top byte set, the low bytes are not used as red, green and blue. The result is
    // white, not 050000.
    EXPECT_EQ(U.TColorToHex(static_cast<TColor>(0xFF000005)), QStringLiteral("FFFFFF"));
    EXPECT_DOUBLE_EQ(U.TwipsToInches(1440), 1.0);
    // The expected value has six decimals. The exact quotient, 1.76388 with the 8 repeating, lies
    // outside the tolerance of this check, so a more precise factor would fail here.
    EXPECT_DOUBLE_EQ(U.TwipsToCm(1000), 1.763889);
}

TEST(Utils, InternationalDomainNames) {
    struct Case {
        const char* host;
        const char* ace;
    };
    // Each label between dots is converted on its own, and only those with non-ASCII letters get
    // the prefix. Capitals are lowered first. The letter ß is mapped to ss, which leaves plain
    // ASCII and cannot be restored by decoding.
    const Case cases[] = {
        {"bücher.example", "xn--bcher-kva.example"},
        {"MÜNCHEN.de", "xn--mnchen-3ya.de"},
        {"straße.de", "strasse.de"},
        {"例え.jp", "xn--r8jz45g.jp"},
        {"plain.org", "plain.org"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U.IdnEncode(QString::fromUtf8(c.host)), QString::fromUtf8(c.ace)) << c.host;
    }
    EXPECT_EQ(U.IdnDecode(QStringLiteral("xn--bcher-kva.example")),
              QString::fromUtf8("bücher.example"));
    // The prefix is recognised in upper case too.
    EXPECT_EQ(U.IdnDecode(QStringLiteral("XN--r8jz45g.jp")), QString::fromUtf8("例え.jp"));
}

TEST(Utils, Base64) {
    // The text is encoded as UTF-8, where é takes two bytes. With the exclamation mark that makes
    // three bytes and so four characters without padding.
    EXPECT_EQ(U.Base64Encode(QString::fromUtf8("é!")), QStringLiteral("w6kh"));
    EXPECT_EQ(U.Base64Decode(QStringLiteral("w6kh")), QString::fromUtf8("é!"));
    QByteArray in("abcd"), out;
    QBuffer src(&in), dst(&out);
    src.open(QIODevice::ReadOnly);
    dst.open(QIODevice::WriteOnly);
    // Encoding starts at the current position, so the leading a is left out and the three bytes
    // bcd give YmNk. The return value, 4, is the count of characters written. A device must be
    // open before it can seek.
    src.seek(1);
    EXPECT_EQ(U.Base64Encode(src, dst), 4);
    EXPECT_EQ(out, QByteArray("YmNk"));
}

TEST(Utils, StringArrays) {
    QStringList a{"b", "A", "c"};
    EXPECT_EQ(U.StringArrayIndexOf(a, QStringLiteral("a"), false), 1);
    EXPECT_EQ(U.StringArrayIndexOf(a, QStringLiteral("a"), true), -1);
    U.StringArraySort(a, false);
    EXPECT_EQ(a, (QStringList{"A", "b", "c"}));
    // A negative start deletes nothing, even though the range would reach into the list.
    U.StringArrayDelete(a, -1, 2);
    EXPECT_EQ(a.size(), 3);
    // A count beyond the end is cut to what is there, so b and c go and A remains.
    U.StringArrayDelete(a, 1, 10);
    EXPECT_EQ(a, QStringList{"A"});
    U.StringArrayPush(a, QStringList{"x", "y"});
    EXPECT_EQ(U.StringArrayConcat(a, QStringLiteral(", ")), QStringLiteral("A, x, y"));
}

TEST(Utils, Variants) {
    // The dollar sign marks a hexadecimal number, and 1F is 31. Text that is no number and an
    // invalid variant both give the default.
    EXPECT_EQ(U.VarToIntDef(QVariant(QStringLiteral("$1F")), 5), 31);
    EXPECT_EQ(U.VarToIntDef(QVariant(QStringLiteral("x")), 5), 5);
    EXPECT_EQ(U.VarToIntDef(QVariant(), 5), 5);
    EXPECT_DOUBLE_EQ(U.VarToFloatDef(QVariant(QStringLiteral("2.5")), 1), 2.5);
    EXPECT_EQ(U.VarToStrDef(QVariant(), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_TRUE(U.VarToBoolDef(QVariant(QStringLiteral("TRUE")), false));
    EXPECT_TRUE(U.VarToBoolDef(QVariant(), true));
    // Unlike the integer conversion, text that is neither true nor false throws here. The default
    // covers only a variant without a value.
    EXPECT_THROW(U.VarToBoolDef(QVariant(QStringLiteral("maybe")), false), fxn::Exception);
}

TEST(Utils, DesktopOpensOnlySafeAddresses) {
    QStringList opened;
    // The opener is a static hook shared by the whole process. It is replaced by a recorder so
    // that no real browser starts.
    auto saved = TFxnCliServiceUtils::DesktopOpen;
    TFxnCliServiceUtils::DesktopOpen = [&](const QString& url) {
        opened << url;
        return true;
    };
    U.OpenWebBrowser(QStringLiteral("https://example.org/a b"));
    U.OpenWebBrowser(QStringLiteral("mailto:me@example.org"));
    U.OpenWebBrowser(QStringLiteral("javascript:alert(1)"));
    U.OpenWebBrowser(QStringLiteral("; rm -rf /"));
    U.OpenFolderInExplorer(QStringLiteral("/tmp/some folder"));
    // Restored before the assertion, which would leave the test early on failure. The recorder
    // refers to the local list opened and must not outlive it.
    TFxnCliServiceUtils::DesktopOpen = saved;
    // Five calls leave three entries: the script address and the shell text never reach the
    // opener. This has to stop the test on failure because the next line reads index 2.
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[2], QStringLiteral("file:///tmp/some folder"));
}
