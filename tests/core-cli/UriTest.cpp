// Hyperlink targets: URI form, class lookup, and the comma form.
#include <gtest/gtest.h>

#include "QtPrint.h"
#include "core/Fxn.Types.Uri.h"
#include "platform/container/Exception.h"

using namespace fxn;

namespace {
// Looks the class up, parses the link and answers its comma form ("" when no class).
QString CommaFormOf(const QString& url, TFxnUriClass* cls = nullptr) {
    // The handle is a pointer to class information, which can create an object of that class. It
    // is null when no class accepts the link.
    TFxnUriClass c = TFxnUri::GetClassForUrl(url);
    // Handed out before the null check, so the caller also learns that no class was found.
    if (cls) *cls = c;
    // Parsing is not attempted for such a link. The marker text returned here is what the table
    // expects in its rows without a class.
    if (!c) return QStringLiteral("<none>");
    auto uri = c->create();
    EXPECT_TRUE(uri->Parse(url)) << url.toStdString();
    return uri->ToString_FxnV7();
}
}  // namespace

TEST(Uri, CommaFormsOfEveryKind) {
    struct Case {
        const char* url;
        // Null means that no class may claim the link.
        const TFxnUriClassInfo* cls;
        const char* comma;
    };
    // Topic ids come out in upper case and counter ids in lower case, and anchors are
    // percent-decoded. Surrounding spaces and the case of the scheme do not matter, and an unknown
    // navigation target becomes default. For internet links the host is lowered and put into its
    // ASCII form, an empty path becomes a slash, and port 443 vanishes for https while 8080 stays.
    // The last field is the target parameter, which also remains in the address. A port that is
    // not a number leaves the link without a class.
    const Case cases[] = {
        {"fxn-topic://923bbca384cb4bd1b935c8c7aa8ab7cc#my%20anchor", &kFxnUriTopicClass,
         "topiclink,923BBCA384CB4BD1B935C8C7AA8AB7CC,my anchor"},
        {"  fxn-topic://abc  ", &kFxnUriTopicClass, "topiclink,ABC,"},
        {"FXN-NAV://NEXT-SIBLING", &kFxnUriNavigationClass, "navigation,next,sibling"},
        {"fxn-nav://previous-sibling", &kFxnUriNavigationClass, "navigation,previous,sibling"},
        {"fxn-nav://parent", &kFxnUriNavigationClass, "navigation,parent,"},
        {"fxn-nav://elsewhere", &kFxnUriNavigationClass, "navigation,default,"},
        {"fxn-counter://ABCDEF", &kFxnUriCounterClass, "counterlink,abcdef"},
        {"file://docs/readme.txt?$fxn-isrelative$=-1", &kFxnUriFileClass, "filelink,docs,relative"},
        {"https://Example.ORG", &kFxnUriInternetClass, "urltopic,https://example.org/,"},
        {"http://example.org:8080/a?$FXN-TARGET$=_blank#top", &kFxnUriInternetClass,
         "urltopic,http://example.org:8080/a?$FXN-TARGET$=_blank#top,_blank"},
        {"https://example.org:443/x", &kFxnUriInternetClass, "urltopic,https://example.org/x,"},
        {"mailto:me@example.org", &kFxnUriInternetClass, "urltopic,mailto:me@example.org,"},
        {"news:comp.lang", &kFxnUriInternetClass, "urltopic,news:comp.lang,"},
        {"ftp://user:pw@files.example.org/pub", &kFxnUriInternetClass,
         "urltopic,ftp://user:pw@files.example.org/pub,"},
        {"http://bücher.example/", &kFxnUriInternetClass,
         "urltopic,http://xn--bcher-kva.example/,"},
        {"fxn-topic:abc", nullptr, "<none>"},
        {"http://example.org:80x/", nullptr, "<none>"},
        {"http://", nullptr, "<none>"},
        {"http:///x", &kFxnUriInternetClass, "urltopic,http://x/,"},
        {"just text", nullptr, "<none>"},
        {"", nullptr, "<none>"},
    };
    for (const Case& c : cases) {
        TFxnUriClass cls = nullptr;
        EXPECT_EQ(CommaFormOf(QString::fromUtf8(c.url), &cls), QString::fromUtf8(c.comma)) << c.url;
        // Compares pointers, so the lookup must return the one shared information object of the
        // class.
        EXPECT_EQ(cls, c.cls) << c.url;
    }
}

TEST(Uri, ParseFailureKeepsTheObject) {
    TFxnUriInternet uri;
    ASSERT_TRUE(uri.Parse(QStringLiteral("https://example.org/a")));
    // A link with another scheme is refused, and the earlier address must survive the failed call.
    EXPECT_FALSE(uri.Parse(QStringLiteral("fxn-nav:next")));
    EXPECT_EQ(uri.ToString(), QStringLiteral("https://example.org/a"));
    // The setter has no result to check: text that does not parse simply leaves the link as it
    // was.
    uri.SetLink(QStringLiteral("not a uri"));
    EXPECT_EQ(uri.Link(), QStringLiteral("https://example.org/a"));
}

TEST(Uri, ParametersAndProperties) {
    TFxnUriInternet uri;
    // The style parameter is found although its name is in upper case here, and it is written back
    // in that spelling. The parameter x has no value and gains an equals sign on output.
    ASSERT_TRUE(uri.Parse(QStringLiteral("http://h/p?$FXN-STYLE$=red&x")));
    EXPECT_EQ(uri.Style(), QStringLiteral("red"));
    uri.SetTarget(QStringLiteral("my frame"));
    // The target is returned in its encoded form, unlike the anchor of a topic, which is decoded
    // on reading.
    EXPECT_EQ(uri.Target(), QStringLiteral("my%20frame"));
    EXPECT_EQ(uri.ToString(),
              QStringLiteral("http://h/p?$FXN-STYLE$=red&x=&$fxn-target$=my%20frame"));

    TFxnUriTopic topic;
    topic.SetTopicId(QStringLiteral("AB12"));
    topic.SetAnchor(QStringLiteral("a \"b\""));
    // The URI form writes the topic id in lower case, while the comma form uses upper case. The
    // space and the quotes of the anchor are encoded only here, and Anchor() gives back the plain
    // text.
    EXPECT_EQ(topic.ToString(), QStringLiteral("fxn-topic://ab12#a%20%22b%22"));
    EXPECT_EQ(topic.Anchor(), QStringLiteral("a \"b\""));

    TFxnUriTopic bad;
    // Parsing does not check the percent sequences of the anchor. The broken one is noticed only
    // when Anchor() decodes it, so callers must expect the exception there.
    ASSERT_TRUE(bad.Parse(QStringLiteral("fxn-topic://x#50%zz")));
    EXPECT_THROW(bad.Anchor(), fxn::Exception);

    TFxnUriNavigation nav;
    nav.SetTarget(TFxnUriNavigationTarget::navPreviousSibbling);
    EXPECT_EQ(nav.ToString_FxnV7(), QStringLiteral("navigation,previous,sibling"));
    TFxnUriFile file;
    file.SetPath(QStringLiteral("docs"));
    file.SetIsRelative(true);
    EXPECT_TRUE(file.IsRelative());
    // Clearing the flag must undo the earlier setting, so the getter is asked after both calls.
    file.SetIsRelative(false);
    EXPECT_FALSE(file.IsRelative());
}

TEST(Uri, SchemeTests) {
    // Spaces around the scheme, its case and the trailing separator are all ignored. A separator
    // with no name before it matches nothing.
    EXPECT_TRUE(TFxnUriTopic::HandlesSchemeOf(QStringLiteral(" FXN-Topic:// ")));
    EXPECT_FALSE(TFxnUriTopic::HandlesSchemeOf(QStringLiteral("::")));
    // A bare scheme name without a colon is enough. The internet class takes gopher but leaves
    // file to its own class, and a null string is refused.
    EXPECT_TRUE(TFxnUriInternet::HandlesSchemeOf(QStringLiteral("gopher")));
    EXPECT_FALSE(TFxnUriInternet::HandlesSchemeOf(QStringLiteral("file")));
    EXPECT_FALSE(TFxnUriInternet::HandlesSchemeOf(QString()));
}

TEST(HyperlinkInfo, ReadsTheCommaForm) {
    struct Case {
        const char* text;
        TFxnHyperlinkKind kind;
        const char* p1;
        const char* p2;
        const char* p3;
    };
    // The first field selects the kind, ignoring case, and an unknown word counts as an internet
    // link. Text without a comma becomes the first parameter as a whole. Quotes protect commas,
    // and a doubled quote inside them stands for one, so six quotes in a row read as two. A quote
    // that is never closed runs to the end of the text, and characters after a closing quote are
    // appended to the field. Spaces are kept and absent fields are empty.
    const Case cases[] = {
        {"TopicLink,ABC,anchor", TFxnHyperlinkKind::hlkTopic, "ABC", "anchor", ""},
        {"navigation,next,sibling", TFxnHyperlinkKind::hlkNavigation, "next", "sibling", ""},
        {"urltopic,\"http://x/?a=1,2\",_blank,", TFxnHyperlinkKind::hlkInternetMail,
         "http://x/?a=1,2", "_blank", ""},
        {"filelink, a b ,relative", TFxnHyperlinkKind::hlkFile, " a b ", "relative", ""},
        {"counterlink,id", TFxnHyperlinkKind::hlkCounter, "id", "", ""},
        {"other,x,,y", TFxnHyperlinkKind::hlkInternetMail, "x", "", "y"},
        {"http://example.org", TFxnHyperlinkKind::hlkInternetMail, "http://example.org", "", ""},
        {"urltopic,\"say \"\"hi\"\"\"", TFxnHyperlinkKind::hlkInternetMail, "say \"hi\"", "", ""},
        {"", TFxnHyperlinkKind::hlkInternetMail, "", "", ""},
        {"urltopic,\"open, to the end", TFxnHyperlinkKind::hlkInternetMail, "open, to the end", "",
         ""},
        {"urltopic,\"quoted\" then not,x", TFxnHyperlinkKind::hlkInternetMail, "quoted then not",
         "x", ""},
        {"urltopic,\"\",\"\"\"\"\"\",\"a\"\"", TFxnHyperlinkKind::hlkInternetMail, "", "\"\"",
         "a\""},
    };
    for (const Case& c : cases) {
        const TFxnHyperlinkInfo info = TFxnHyperlinkInfo::FromString(QString::fromUtf8(c.text));
        EXPECT_EQ(info.Kind, c.kind) << c.text;
        EXPECT_EQ(info.Param1, QString::fromUtf8(c.p1)) << c.text;
        EXPECT_EQ(info.Param2, QString::fromUtf8(c.p2)) << c.text;
        EXPECT_EQ(info.Param3, QString::fromUtf8(c.p3)) << c.text;
    }
}

TEST(HyperlinkInfo, WritesFourFieldsQuotingWhereNeeded) {
    TFxnHyperlinkInfo info;
    info.Kind = TFxnHyperlinkKind::hlkTopic;
    info.Param1 = QStringLiteral("ABC");
    // The kind and three parameters are written even when the last ones are empty, hence the two
    // trailing commas.
    EXPECT_EQ(info.ToString(), QStringLiteral("topiclink,ABC,,"));
    info.Kind = TFxnHyperlinkKind::hlkInternetMail;
    // This value needs quotes because of its comma, and the next one because of its quotes, which
    // are doubled as well.
    info.Param1 = QStringLiteral("http://x/?a=1,2");
    info.Param2 = QStringLiteral("say \"hi\"");
    const QString text = info.ToString();
    EXPECT_EQ(text, QStringLiteral("urltopic,\"http://x/?a=1,2\",\"say \"\"hi\"\"\","));
    // Reading the text back must restore both parameters exactly, so writer and reader have to
    // agree on the quoting.
    const TFxnHyperlinkInfo back = TFxnHyperlinkInfo::FromString(text);
    EXPECT_EQ(back.Param1, info.Param1);
    EXPECT_EQ(back.Param2, info.Param2);
}
