// The copied-topics stream: exact round trips (line breaks in fields included), the framing, the
// reader's tolerance and its errors; shortcut and template records.
#include "core/Fxn.Cli.Services.h"
#include "core/Fxn.Cli.Types.h"

#include <gtest/gtest.h>

#include <QBuffer>

using namespace fxn;

namespace {

// Checks the text form of copied topics and the small records for shortcuts, template groups, HTML
// tags and service names. ToBytes writes a line with the cut flag, then for each topic sixteen
// field lines and an empty separator, and FromBytes reads them back in the same order. The record
// helper fills the fields with values that are hard to carry in a line-based format, so one
// comparison after a round trip covers them all. The type tests at the end need no stream.
TFxn3ClipboardTopicsInfoRec record(const QString& id, const QString& caption) {
    TFxn3ClipboardTopicsInfoRec r;
    r.idtopics = id;
    r.idparent = "923BBCA384CB4BD1B935C8C7AA8AB7CC";
    r.order = 3;
    r.kind = 1;
    r.caption = caption;
    r.urllink = "https://example.org/a?b=c";
    // Holds a backslash followed by n and another followed by t, which would turn into control
    // characters if backslashes themselves were not escaped.
    r.urlfile = "C:\\new\\topic.htm";
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end: 2 + 4 + 2 + 7 + 1 = 16 bytes.
    r.content = QByteArray("\x00\x01rich\r\ncontent\xff", 16);
    r.headertext = "Header\r\nsecond line";
    r.headerkind = 2;
    // Mixes a lone LF, a lone CR and a written-out backslash n, which must come back as three
    // different things.
    r.footertext = "Footer\nonly LF\rand CR \\n literal";
    r.footerkind = -1;
    r.helpid = "help_id";
    r.helpcontext = 1200;
    r.iconindex = -1;
    r.visibility = 0;
    return r;
}

}  // namespace

TEST(ClipboardTopics, RoundTripsRecordsExactly) {
    TFxn3ClipboardTopicsInfo info;
    info.bIsCut = true;
    info.aTopicList = {record("A1", QString::fromUtf8("Caption \xc3\xa9\nwith a break")),
                       record("B2", "Plain")};
    // Leaves the second record without content, so an empty field is tested beside a binary one.
    info.aTopicList[1].content.clear();
    const QByteArray bytes = info.ToBytes();
    // One flag line plus 17 line ends for each of the two records gives 35; an unescaped break in
    // a caption, header or footer would raise the count.
    EXPECT_EQ(bytes.count("\r\n"), 1 + 2 * 17);  // the framing holds: breaks in fields are escaped
    EXPECT_TRUE(bytes.endsWith("\r\n\r\n"));     // the last line is the empty separator
    // The writer adds no byte order mark, although the reader accepts one.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));

    TFxn3ClipboardTopicsInfo back;
    back.FromBytes(bytes);
    EXPECT_TRUE(back.bIsCut);
    ASSERT_EQ(back.aTopicList.size(), 2u);
    EXPECT_EQ(back.aTopicList[0], info.aTopicList[0]);
    EXPECT_EQ(back.aTopicList[1], info.aTopicList[1]);
    EXPECT_TRUE(back.aTopicList[1].content.isEmpty());
}

TEST(ClipboardTopics, PlainRecordHasTheDocumentedLayout) {
    TFxn3ClipboardTopicsInfo info;
    TFxn3ClipboardTopicsInfoRec r;
    r.idtopics = "ID";
    r.caption = "Cap";
    r.content = "xyz";
    info.aTopicList.push_back(r);
    // Numbers left unset are written as 0 and empty texts as empty lines. The content is Base64,
    // so xyz becomes eHl6.
    EXPECT_EQ(
        info.ToBytes(),
        QByteArray("False\r\nID\r\n\r\n0\r\n0\r\nCap\r\n\r\n\r\neHl6\r\n\r\n0\r\n\r\n0\r\n\r\n"
                   "0\r\n0\r\n0\r\n\r\n"));
    TFxn3ClipboardTopicsInfo empty;
    // Without topics the flag line stands alone, with no separator after it.
    EXPECT_EQ(empty.ToBytes(), QByteArray("False\r\n"));
}

TEST(ClipboardTopics, WritesAtTheCurrentPositionAndReadsAnyLineEnd) {
    QByteArray bytes("prefix");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    // An opened buffer starts at position 0, where writing would overwrite the prefix.
    buffer.seek(bytes.size());
    TFxn3ClipboardTopicsInfo info;
    info.aTopicList.push_back(record("A", "x"));
    info.WriteToStream(buffer);
    EXPECT_TRUE(bytes.startsWith("prefixFalse\r\n"));

    // The byte order mark is a literal of its own because the digit 1 straight after \xBF would be
    // read as part of the escape. After C come three empty lines for the link, the file and the
    // content.
    QByteArray lf =
        "\xEF\xBB\xBF"
        "1\nID\nP\n5\n1\nC\n\n\n\nH\n0\nF\n0\nhid\n7\n2\n1\n\n";
    TFxn3ClipboardTopicsInfo read;
    read.FromBytes(lf);
    EXPECT_TRUE(read.bIsCut);  // a nonzero number is true
    ASSERT_EQ(read.aTopicList.size(), 1u);
    EXPECT_EQ(read.aTopicList[0].order, 5);
    EXPECT_EQ(read.aTopicList[0].helpid, "hid");
    QByteArray cr = lf;
    cr.replace('\n', '\r');
    // Reads into an object that already holds a topic; the size stays 1, so the old list is
    // replaced.
    read.FromBytes(cr);
    ASSERT_EQ(read.aTopicList.size(), 1u);
    EXPECT_EQ(read.aTopicList[0].visibility, 1);
}

TEST(ClipboardTopics, ConversionErrorsKeepTheRecordsReadBefore) {
    TFxn3ClipboardTopicsInfo read;
    // The flag line must be a truth word or a number, and this is neither.
    EXPECT_THROW(read.FromBytes("maybe\r\n"), EConvertError);
    TFxn3ClipboardTopicsInfo info;
    info.aTopicList = {record("A", "first"), record("B", "second")};
    QByteArray bytes = info.ToBytes();
    // Finds the id line of the second record. Searching for the order from there leaves the first
    // record, which has the same order, untouched.
    const qsizetype second = bytes.indexOf("B\r\n");
    bytes.replace(bytes.indexOf("\r\n3\r\n", second), 5, "\r\nx3\r\n");  // second record's order
    EXPECT_THROW(read.FromBytes(bytes), EConvertError);
    // The reader adds a record once all of it has been converted, so the first stays and the
    // broken one leaves nothing behind.
    ASSERT_EQ(read.aTopicList.size(), 1u);
    EXPECT_EQ(read.aTopicList[0].caption, "first");
}

TEST(Types, ShortCutsAndTemplateGroups) {
    for (const char* text :
         {"Ctrl+S", "Shift+Ctrl+F5", "Alt+Del", "F12", "Shift+Alt+Home", "Ctrl+0"}) {
        const std::uint16_t code = TextToShortCut(text);
        EXPECT_NE(code, 0) << text;
        // Text to code and back must give the same spelling, with Shift written before Ctrl.
        EXPECT_EQ(ShortCutToText(code), text);
    }
    EXPECT_EQ(TextToShortCut("Ctrl+S"), 0x4000 | 'S');
    // An unknown modifier gives 0 for the whole text; the S is not kept as a shortcut by itself.
    EXPECT_EQ(TextToShortCut("Hyper+S"), 0);
    TFxnShortCut sc;
    sc.SetText("Ctrl+Shift+B");
    // Ctrl is 0x4000 and Shift 0x2000, together 0x6000. The reader takes the modifiers in either
    // order.
    EXPECT_EQ(sc.FShortCutValue, 0x6000 | 'B');
    EXPECT_TRUE(sc.IsShortCutFor('B', ssCtrl | ssShift));
    EXPECT_FALSE(sc.IsShortCutFor('B', ssCtrl | ssShift | ssAlt));  // an extra modifier
    // The modifiers must match exactly; one too few fails just like one too many.
    EXPECT_FALSE(sc.IsShortCutFor('B', ssCtrl));
    // Setting the number refreshes the text as well: 0x8000 is Alt and 0x70 is F1.
    sc.SetValue(0x8000 | 0x70);
    EXPECT_EQ(sc.FShortCutText, "Alt+F1");

    // The kind is compared with its case, so pdf is a report but PDF is not. Empty and unlisted
    // kinds fall back to tgHtml.
    const std::pair<const char*, TFxnTemplateGroup> groups[] = {
        {"code", TFxnTemplateGroup::tgCode},  {"word", TFxnTemplateGroup::tgReport},
        {"pdf", TFxnTemplateGroup::tgReport}, {"PDF", TFxnTemplateGroup::tgHtml},
        {"", TFxnTemplateGroup::tgHtml},      {"markdown", TFxnTemplateGroup::tgMarkdown},
        {"epub", TFxnTemplateGroup::tgHtml}};
    for (const auto& [kind, group] : groups) {
        TFxnTemplateInfo t;
        t.kind = kind;
        EXPECT_EQ(t.GetTemplateGroup(), group) << kind;
    }
}

TEST(Types, HtmlTagExtensions) {
    TFxnCliServiceTemplateHtmlTag tag;
    tag.ExtensionsFromString("MP4,WEBM");
    EXPECT_EQ(tag.Extensions, (QStringList{"mp4", "webm"}));
    EXPECT_EQ(tag.ExtensionsAsString(), "mp4,webm");
    EXPECT_TRUE(tag.HasExtension("MP4"));
    EXPECT_FALSE(tag.HasExtension("avi"));
    // Empty text gives an empty list, not a list with one empty extension.
    tag.ExtensionsFromString("");
    EXPECT_TRUE(tag.Extensions.isEmpty());
    EXPECT_EQ(tag.ExtensionsAsString(), "");
    // Spaces around an item are kept, and quotes protect a comma, so two items come out and not
    // three.
    tag.ExtensionsFromString(" Ogv ,\"a,b\"");
    EXPECT_EQ(tag.Extensions, (QStringList{" ogv ", "a,b"}));
    // No kind was set on this tag, so this is the name of the default one.
    EXPECT_EQ(tag.KindAsString(), "Movie");
}

// The class prefix is matched without regard to case, but the rest keeps its own spelling, as
// debug shows. Nothing after the prefix, or no such prefix at all, gives Global.
TEST(Types, ServiceNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"TFxnServiceSettings", "Settings"},        {"TFxnCliServiceEvents", "Events"},
        {"TFxnSvrServiceMigrations", "Migrations"}, {"TFxnService", "Global"},
        {"tfxnclisERVICEdebug", "debug"},           {"TSomethingElse", "Global"}};
    for (const auto& [cls, name] : cases) EXPECT_EQ(TFxnService::ServiceNameOf(cls), name) << cls;
}
