// Tests of the HTML tokenizer: the pieces, their texts and sources, options and hostile input.
#include <gtest/gtest.h>

#include <QStringList>

#include "core-cli/QtPrint.h"
#include "platform/html/HtmlTokenizer.h"

using namespace fxn::html;

namespace {

// Runs the tokenizer over short inputs and compares the tokens with a compact text form, a kind
// letter followed by the content in brackets. The table tests go through summary(), which pulls
// tokens until next() returns false and checks on the way that each source is the slice of the
// input at its position. The other tests drive a Tokenizer by hand where they need raw attribute
// values, decoded references or token counts. Options are handed over at construction and hold for
// that parse alone.
const char* kindName(TokenKind k) {
    switch (k) {
        case TokenKind::Text:
            return "T";
        case TokenKind::StartTag:
            return "S";
        case TokenKind::EndTag:
            return "E";
        case TokenKind::Comment:
            return "C";
        case TokenKind::Php:
            return "P";
        case TokenKind::Asp:
            return "A";
        case TokenKind::Script:
            return "J";
        case TokenKind::Style:
            return "Y";
        case TokenKind::Declaration:
            return "D";
    }
    return "?";
}

// "kind(text)" per token, joined by "|"; tags show their name and "name=value" attributes.
QString summary(const QString& input, Options options = {}) {
    Tokenizer t(input, options);
    Token token;
    QStringList parts;
    QString joined;
    while (t.next(token)) {
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns QString.
        EXPECT_EQ(input.mid(token.position, token.source.size()), token.source);
        joined += token.source;
        QString item = QString::fromLatin1(kindName(token.kind)) + u'(';
        if (token.kind == TokenKind::StartTag || token.kind == TokenKind::EndTag) {
            item += token.name;
            // An attribute without a value prints as its bare name, so hidden and hidden="" stay
            // distinguishable as "hidden" and "hidden=".
            for (const Attribute& a : token.attributes)
                item += u' ' + a.name + (a.hasValue ? u'=' + a.value : QString());
            if (token.selfClosing) item += QStringLiteral(" /");
        } else {
            item += token.text;
        }
        parts << item + u')';
    }
    EXPECT_EQ(joined, input) << "sources joined give the input back";
    return parts.join(u'|');
}

struct Case {
    const char* input;
    const char* expected;
};

}  // namespace

TEST(HtmlTokenizer, CutsPiecesByKind) {
    // Script and style bodies run raw up to an end tag whose whole name matches: scriptx does not
    // end a script, while SCRIPT in capitals with a blank does. An empty body gives no token, and
    // a self-closed script tag does not start a raw body, so the x after it is text. A tag cut off
    // by the end of the input becomes a text token of its own, apart from the text before it.
    const Case cases[] = {
        {"plain text", "T(plain text)"},
        {"<p class=\"a b\" id='x' data-n=3 hidden>Hi</p>",
         "S(p class=a b id=x data-n=3 hidden)|T(Hi)|E(p)"},
        {"<BR Class=\"_Sep\"/>", "S(br class=_Sep /)"},
        {"<img src = \"a.png\" >", "S(img src=a.png)"},
        {"a<!-- note -->b", "T(a)|C( note )|T(b)"},
        {"<!---->", "C()"},
        {"<!-- open", "C( open)"},
        {"x<?php echo 1; ?>y", "T(x)|P( echo 1; )|T(y)"},
        {"<?xml version=\"1.0\"?><r>", "D(xml version=\"1.0\")|S(r)"},
        {"<!DOCTYPE html>", "D(DOCTYPE html)"},
        // An internal subset goes with its declaration, entities and quoted ">" included.
        {"<!DOCTYPE html [ <!ENTITY x \"a>b\"> ]>t",
         "D(DOCTYPE html [ <!ENTITY x \"a>b\"> ])|T(t)"},
        {"<!DOCTYPE d [ <!ENTITY y 'c]>'> ]><p>", "D(DOCTYPE d [ <!ENTITY y 'c]>'> ])|S(p)"},
        {"<![if !supportLists]>x<![endif]>", "D([if !supportLists])|T(x)|D([endif])"},
        {"<!DOCTYPE [ never closed", "D(DOCTYPE [ never closed)"},
        {"<![CDATA[a<b]]>", "D([CDATA[a<b)"},
        {"<% code %>", "T(<% code %>)"},
        {"<script>if (a<b) x='</div>';</script>", "S(script)|J(if (a<b) x='</div>';)|E(script)"},
        {"<SCRIPT type=x></scriptx></SCRIPT >", "S(script type=x)|J(</scriptx>)|E(script)"},
        {"<style>p>b{}</style>", "S(style)|Y(p>b{})|E(style)"},
        {"<script></script>", "S(script)|E(script)"},
        {"<script/>x", "S(script /)|T(x)"},
        {"<script>never closed", "S(script)|J(never closed)"},
        {"1 < 2 and a<3 </ 4 <>", "T(1 < 2 and a<3 </ 4 <>)"},
        {"<b>bold", "S(b)|T(bold)"},
        {"text <a href=\"x", "T(text )|T(<a href=\"x)"},
        {"<a title=\"x>y\">z</a>", "S(a title=x>y)|T(z)|E(a)"},
        {"</p class=x>", "E(p)"},
        {"<custom-tag:x a=1>", "S(custom-tag:x a=1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summary(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(HtmlTokenizer, AspBlocksOnlyWhenAsked) {
    Options asp;
    asp.aspBlocks = true;
    EXPECT_EQ(summary(QStringLiteral("a<% x %>b"), asp), QStringLiteral("T(a)|A( x )|T(b)"));
    Options noPhp;
    // With PHP blocks off the same block is cut as a declaration, and the word php, otherwise
    // dropped as part of the opening mark, becomes part of its text.
    noPhp.phpBlocks = false;
    EXPECT_EQ(summary(QStringLiteral("<?php x ?>"), noPhp), QStringLiteral("D(php x )"));
}

TEST(HtmlTokenizer, ReferencesFollowTheOptionsOfTheParse) {
    // Mixes the forms that behave differently: 233 and hex E9 are the same character, 1F600 needs
    // two UTF-16 units, and number 0 decodes to U+FFFD. The unknown name and the amp without a
    // semicolon come through unchanged under each option set.
    const QString input = QStringLiteral("&amp;&eacute;&#233;&#xE9;&#x1F600;&bogus;&amp &#0;");
    struct {
        bool keepNamed, keepNumeric;
        QString expected;
    } cases[] = {
        {false, false, QString::fromUtf8("&ééé\U0001F600&bogus;&amp \uFFFD")},
        {true, false, QString::fromUtf8("&amp;&eacute;éé\U0001F600&bogus;&amp \uFFFD")},
        {false, true, QString::fromUtf8("&é&#233;&#xE9;&#x1F600;&bogus;&amp &#0;")},
        {true, true, input},
    };
    for (const auto& c : cases) {
        Options o;
        o.keepNamedReferences = c.keepNamed;
        o.keepNumericReferences = c.keepNumeric;
        EXPECT_EQ(DecodeReferences(input, o), c.expected) << c.keepNamed << c.keepNumeric;
        // The same options decide text pieces and attribute values.
        const QString html = input + QStringLiteral("<a title=\"") + input + QStringLiteral("\">");
        Tokenizer t(html, o);
        Token text, tag;
        ASSERT_TRUE(t.next(text));
        ASSERT_TRUE(t.next(tag));
        EXPECT_EQ(text.text, c.expected);
        EXPECT_EQ(tag.attributeValue(u"title"), c.expected);
        // rawValue keeps the references as written whatever the options, while attributeValue()
        // follows them.
        EXPECT_EQ(tag.attribute(u"title")->rawValue, input);
    }
    // Two parses with different options do not see each other's choice.
    Options keep;
    keep.keepNamedReferences = true;
    // Both tokenizers exist before either is read, so a choice kept in shared state would be
    // overwritten by the second one and show up in a.
    Tokenizer kept(u"&lt;", keep);
    Tokenizer decoded(u"&lt;");
    Token a, b;
    ASSERT_TRUE(kept.next(a));
    ASSERT_TRUE(decoded.next(b));
    EXPECT_EQ(a.text, QStringLiteral("&lt;"));
    EXPECT_EQ(b.text, QStringLiteral("<"));
    // Out-of-range numbers never overflow into a valid character.
    EXPECT_EQ(DecodeReferences(u"&#99999999999999999999;&#x110000;"),
              QStringLiteral("\uFFFD\uFFFD"));
}

TEST(HtmlTokenizer, TagCodeQuotesEveryValue) {
    Tokenizer t(uR"(<A HREF=x.html title='say "hi"' checked><br/></A>)");
    Token a, br, end;
    ASSERT_TRUE(t.next(a));
    ASSERT_TRUE(t.next(br));
    ASSERT_TRUE(t.next(end));
    EXPECT_EQ(a.text, QStringLiteral("A HREF=x.html title='say \"hi\"' checked"));
    // The token's text keeps the spelling of the source, but TagCode() builds the tag anew:
    // lower-case names, double quotes around values, inner double quotes as references, and a bare
    // name where no value was given.
    EXPECT_EQ(TagCode(a),
              QStringLiteral("<a href=\"x.html\" title=\"say &quot;hi&quot;\" checked>"));
    EXPECT_EQ(TagCode(br), QStringLiteral("<br />"));
    EXPECT_EQ(TagCode(end), QStringLiteral("</a>"));
}

TEST(HtmlTokenizer, HostileInputEndsInFewTokens) {
    // Tags, quotes and blocks left open: once the end of the input is reached while looking for a
    // close, the rest is one token, so nothing is read again.
    const QString openTags = QStringLiteral("<a ").repeated(200000);
    // None of the three inputs contains a closing angle bracket, so no tag can ever end. Searching
    // again from each of the 200000 openings in the 600000 characters of openTags would take about
    // 60 billion steps.
    const QString openQuotes = QStringLiteral("<a b=\"").repeated(200000);
    const QString openEnds = QStringLiteral("</a").repeated(200000);
    for (const QString& input : {openTags, openQuotes, openEnds}) {
        Tokenizer t(input);
        Token token;
        int count = 0;
        qsizetype length = 0;
        while (t.next(token)) ++count, length += token.source.size();
        EXPECT_EQ(count, 1);
        EXPECT_EQ(length, input.size());
    }
    // Here no opening bracket is followed by a letter, and ASP blocks are off by default, so the
    // pieces must merge into one text token instead of 300000.
    const QString manyLt = QStringLiteral("</ <% <").repeated(100000);
    EXPECT_EQ(summary(manyLt), QStringLiteral("T(") + manyLt + u')');
}
