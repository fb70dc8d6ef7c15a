// The RTF writer on small documents built in code, compared with the exact RTF text.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "richtext/RVRTFItems.h"
#include "richtext/RVRTFSave.h"
#include "tests/richtext-rtf/RTFFixtures.h"

namespace fxn::test {
namespace {

// Builds small documents in memory, saves them as RTF and compares the bytes with literal RTF
// text. Most checks go through the fixture's rtf() and look at the whole result, its end or one
// fragment, so a change in keyword order breaks them even when the RTF means the same. The
// escaping functions and the colour look-up are also called directly. Where success or failure
// matters, the tests call the save functions themselves, with a stream or a file name, and check
// the returned bool. The tests share no state, but several save one document twice with an option
// changed in between.
TEST(RTFWriter, HelloIsExactBytes) {
    RDoc d;
    d->AddText(QStringLiteral("Hello"), 0, 0);
    EXPECT_EQ(
        rtf(*d),
        QByteArray("{\\rtf1\\fbidis\\ansi\\ansicpg1252\\uc0\\deff0\\deflang0\\deflangfe0"
                   "\\notvatxbx\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440"
                   "\\margb1440\r\n{\\fonttbl{\\f0\\fnil Arial;}}{\\colortbl;}\r\n\r\n\r\n"
                   "\\pard\\fi0\\li0\\ql\\ri0\\sb0\\sa0\\itap0 \\plain \\f0\\fs20 Hello\\par}"));
}

// A document without items gives no bytes at all, not even the header group.
TEST(RTFWriter, EmptyDocumentWritesNothing) {
    RDoc d;
    EXPECT_EQ(rtf(*d), QByteArray());
}

// Code page 0 is written as the number it is, not replaced by a real code page.
TEST(RTFWriter, CodePageZeroStaysInHeader) {
    RDoc d;
    d.style->DefCodePage = 0;
    d->AddText(QStringLiteral("x"), 0, 0);
    EXPECT_TRUE(rtf(*d).startsWith("{\\rtf1\\fbidis\\ansi\\ansicpg0\\uc0"));
}

// Run text escapes, with and without duplicated Unicode and the RTF-code option.
TEST(RTFWriter, TextEscapes) {
    struct Case {
        QString text;
        bool duplicate;
        bool rtfCode;
        QByteArray expected;
        int codePage = 1252;
    } cases[] = {
        {QString(QChar(0x2014)), false, false, "\\emdash "},
        {QString(QChar(0x4E2D)), false, false, "\\u20013 "},
        {QString(QChar(0x4E2D)), true, false, "\\u20013 ?"},
        {QString(QChar(0x4E2D)), true, false, "\\uc2\\u20013 \\'d6\\'d0\\uc1", 936},
        {QString(QChar(0xFF21)), false, false, "\\u65313 "},
        {QStringLiteral("a\\b{c}"), false, false, "a\\\\b\\{c\\}"},
        {QStringLiteral("\\b{c}"), false, true, "\\b{c}"},
        {QString::fromUtf8("caf\xC3\xA9"), true, false, "caf\\u233 \\'e9"},
        {QStringLiteral("\t"), false, false, "\\'09"},
        {QString::fromUcs4(U"\U0001F600"), false, false, "\\u55357 \\u56832 "},
        {QString(QChar(0xA0)) + QChar(0x2019), false, false, "\\~\\rquote "},
    };
    for (const Case& c : cases) {
        RDoc d;
        TFontInfo f;
        // With this option the run is taken as ready RTF, so its backslash and braces go out
        // unescaped.
        if (c.rtfCode) f.Options.Include(rvteoRTFCode);
        const int s = d.addTextStyle(f);
        if (c.duplicate) d->RootProperties.RTFOptions.Include(rvrtfDuplicateUnicode);
        d.style->DefCodePage = c.codePage;
        d->AddText(c.text, s, 0);
        const QByteArray r = rtf(*d);
        // Only the end of the output is compared, which keeps the header and tables out of these
        // cases. The style differs from the default at most in its options, so the font and size
        // words are the same for each row.
        const QByteArray want = "\\plain \\f0\\fs20 " + c.expected + "\\par}";
        EXPECT_TRUE(r.endsWith(want)) << c.text.toStdString() << "\n" << r.toStdString();
    }
}

TEST(RTFEscape, EncodersAndBookmarkNames) {
    // A font name with a non-ASCII letter: escape plus fallback, "\uc" around it.
    EXPECT_EQ(EncodeRTFText(QString::fromUtf8("Caf\xC3\xA9"), 0, false),
              QByteArray("Caf\\uc1\\u233 \\'e9\\uc0"));
    EXPECT_EQ(EncodeRTFText(QString::fromUtf8("\xC3\xA9"), 0, true), QByteArray("\\u233 \\'e9"));
    // The argument is escaped twice, for the field syntax and then for RTF. One backslash becomes
    // two and then four; a quote becomes backslash and quote, and then its backslash is doubled.
    EXPECT_EQ(EncodeRTFFieldArgument(QStringLiteral("a\\b\"c"), 1252, false),
              QByteArray("a\\\\\\\\b\\\\\"c"));
    // Here the braces come out as hexadecimal escapes instead of "\{" and "\}".
    EXPECT_EQ(EncodeRTFTextEx(QStringLiteral("{x}"), 1252, false, true, false, false),
              QByteArray("\\'7bx\\'7d"));
    EXPECT_EQ(EscapeRTFBytes(QByteArray("\xA0{"), false, true, false, false), QByteArray("\\~\\{"));
    // Each character that does not fit becomes its own underscore, without merging: the colon,
    // space and opening bracket give three in a row.
    EXPECT_EQ(MakeRTFBookmarkName(QStringLiteral("Part one: (draft)")),
              QStringLiteral("Part_one___draft_"));
    // Long names are shortened: 50 letters come back as 43 characters.
    EXPECT_EQ(MakeRTFBookmarkName(QString(50, u'x')).size(), 43);
}

// "arial" finds the entry made by the default style's "Arial", whose spelling is kept. The same
// name with charset 204 needs an entry of its own, "\f1". The text uses style 0 alone, so the
// table is filled from the styles and not from the runs.
TEST(RTFTables, FontsSharedCaseInsensitivelyPerCharset) {
    RDoc d;
    TFontInfo a;
    a.FontName = QStringLiteral("arial");
    TFontInfo b;
    b.Charset = 204;
    d.addTextStyle(a);
    d.addTextStyle(b);
    d->AddText(QStringLiteral("x"), 0, 0);
    const QByteArray r = rtf(*d);
    EXPECT_TRUE(r.contains("{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\fnil\\fcharset204 Arial;}}"))
        << r.toStdString();
}

TEST(RTFTables, NonAsciiFontNameFollowsTheDeclaredUc) {
    RDoc d;
    d.style->TextStyles[0].FontName = QString::fromUtf8("Caf\xC3\xA9");
    d->AddText(QStringLiteral("x"), 0, 0);
    EXPECT_TRUE(rtf(*d).contains("{\\f0\\fnil Caf\\uc1\\u233 \\'e9\\uc0;}"));
    d->RootProperties.RTFOptions.Include(rvrtfDuplicateUnicode);
    EXPECT_TRUE(rtf(*d).contains("{\\f0\\fnil Caf\\u233 \\'e9;}"));
}

// Index 0 is the empty entry before the first semicolon, the automatic colour. The first colour
// added, red, is therefore 1 and the green background 2, as "\cf1" and "\chcbpat2" show.
TEST(RTFTables, ColourTableAndMissingColourWritesAutomatic) {
    RDoc d;
    TFontInfo red;
    red.Color = clRed;
    red.BackColor = 0x00FF00;
    const int s = d.addTextStyle(red);
    d->AddText(QStringLiteral("x"), s, 0);
    const QByteArray r = rtf(*d);
    EXPECT_TRUE(r.contains("{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}"));
    EXPECT_TRUE(r.contains("\\chcbpat2\\cf1 x"));
    // A look-up of a colour the fill pass did not add gives 0, not -1.
    TRVRTFTables t;
    t.AddColor(clWindowText);
    EXPECT_EQ(t.GetColorIndex(0x123456), 0);
}

// The colour table stands before the body in the output, so a colour first asked for while items
// are being written can no longer be added. The look-up has to answer with a valid index, and 0
// means automatic.
TEST(RTFTables, ItemColourLeftOutOfFillPassWritesZero) {
    // A program item writing a colour index it never added.
    struct Item : TRVNonTextItemInfo {
        Item() { StyleNo = -300; }
        std::unique_ptr<TCustomRVItemInfo> Clone() const override {
            return std::make_unique<Item>();
        }
        void SaveRTF(QIODevice& s, TCustomRVData&, int, int, TRVRTFSavingData& sd, TRVRTFDocType,
                     bool) override {
            s.write("\\cf" + QByteArray::number(sd.RTFTables->GetColorIndex(0x00AABB)) + " ");
        }
    };
    RDoc d;
    d->AddItem(std::make_unique<Item>(), 0);
    EXPECT_TRUE(rtf(*d).contains("\\cf0 \\par}"));
}

// Paragraph and character styles share one run of numbers. Normal takes 0 and the default
// character style 1. A paragraph-and-text template takes two, here "\s2" and its linked "\cs3", so
// Strong comes out as 4 and not 3.
TEST(RTFTables, StyleSheetNumbersOfTemplateKinds) {
    RDoc d;
    auto& ts = d.style->StyleTemplates;
    TRVStyleTemplate& normal = ts.Add();
    normal.Name = QStringLiteral("Normal");
    normal.Kind = rvstkPara;
    TRVStyleTemplate& head = ts.Add();
    head.Name = QStringLiteral("heading 1");
    head.Kind = rvstkParaText;
    head.ParentId = normal.Id;
    TRVStyleTemplate& strong = ts.Add();
    strong.Name = QStringLiteral("Strong");
    strong.Kind = rvstkText;
    // Marks bold as a property this template sets; the value itself is given separately. The entry
    // for Strong then holds "\b" and neither font nor size.
    strong.ValidTextProperties.Include(rvfiBold);
    strong.TextStyle.Style.Include(fsBold);
    d->AddText(QStringLiteral("x"), 0, 0);
    const QByteArray r = rtf(*d);
    EXPECT_TRUE(r.contains("{\\stylesheet{\\s0\\fi0\\li0\\ql\\ri0\\sb0\\sa0 "));
    EXPECT_TRUE(r.contains(
        "{\\*\\cs1 \\additive \\ssemihidden \\sunhideused Default Paragraph Font;}{\\s2"))
        << r.toStdString();
    EXPECT_TRUE(r.contains("{\\s0\\fi0\\li0\\ql\\ri0\\sb0\\sa0 \\f0\\fs20 Normal;}"));
    // A template with a parent and no font of its own: no "\f", no default size.
    EXPECT_TRUE(r.contains("{\\s2\\fi0\\li0\\ql\\ri0\\sb0\\sa0 \\sbasedon0\\slink3 heading 1;}"))
        << r.toStdString();
    // The linked character style of a template whose parent is the normal template.
    EXPECT_TRUE(r.contains("{\\*\\cs3 \\additive\\slink2\\sbasedon1 heading 1 Text;}"));
    EXPECT_TRUE(r.contains("{\\*\\cs4 \\additive\\b Strong;}}"));
}

// Without templates the plain styles can fill the style sheet. Paragraph styles are numbered first
// and text styles go on from there, so text style 0 is "\cs1" after the single paragraph style.
TEST(RTFTables, PlainStyleSheetWithOption) {
    RDoc d;
    d->RootProperties.UseStyleTemplates = false;
    d->RootProperties.RTFOptions.Include(rvrtfSaveStyleSheet);
    d.style->TextStyles[0].StyleName = QStringLiteral("Normal text");
    d.style->ParaStyles[0].StyleName = QStringLiteral("Body");
    d->AddText(QStringLiteral("x"), 0, 0);
    const QByteArray r = rtf(*d);
    EXPECT_TRUE(
        r.contains("{\\stylesheet{\\s0\\fi0\\li0\\ql\\ri0\\sb0\\sa0 Body;}{\\*\\cs1\\f0\\fs20 "
                   "Normal text;}}"))
        << r.toStdString();
    // The paragraph names its style and still writes its full formatting after it.
    EXPECT_TRUE(r.contains("\\pard\\s0\\fi0"));
    EXPECT_TRUE(r.contains("\\plain \\cs1\\f0\\fs20 x"));
}

TEST(RTFTables, ParagraphGroups) {
    struct Case {
        const char* name;
        std::function<void(TParaInfo&)> set;
        QByteArray expected;
    } cases[] = {
        {"thick inside border",
         [](TParaInfo& p) {
             // The two unequal lines need mirrored keywords: left and top use "\brdrthtnmg", right
             // and bottom "\brdrtnthmg". The colour is an index into the colour table, here 1 for
             // red.
             p.Border.Style = rvbThickInside;
             p.Border.Color = clRed;
             p.Border.Width = 1;
         },
         "\\brdrbtw\\brdrl\\brsp0\\brdrthtnmg\\brdrcf1\\brdrw30\\brdrt\\brsp0\\brdrthtnmg\\brdrcf1"
         "\\brdrw30\\brdrr\\brsp0\\brdrtnthmg\\brdrcf1\\brdrw30\\brdrb\\brsp0\\brdrtnthmg\\brdrcf1"
         "\\brdrw30\\sb0\\sa0"},
        {"percent spacing", [](TParaInfo& p) { p.LineSpacing = 150; },
         "\\pard\\sl360\\slmult1\\fi0"},
        {"exact spacing",
         [](TParaInfo& p) {
             // An exact height is written as a negative "\sl": 12 pixels at 15 twips each give
             // -180, with "\slmult0". The percentage case above is a multiple of a 240-twip line
             // instead, so 150 gives 360 with "\slmult1".
             p.LineSpacingType = rvlsLineHeightExact;
             p.LineSpacing = 12;
         },
         "\\pard\\sl-180\\slmult0\\fi0"},
        {"heading and keep",
         [](TParaInfo& p) {
             // RTF counts outline levels from 0, so level 2 becomes "\outlinelevel1".
             p.OutlineLevel = 2;
             p.Options.Include(rvpaoKeepWithNext);
             p.Alignment = rvaCenter;
         },
         "\\keepn\\fi0\\li0\\qc\\ri0\\outlinelevel1\\sb0"},
        {"tabs and indents",
         [](TParaInfo& p) {
             // Pixels become twips at 15 to one: 48 gives 720, -24 gives -360 and the tab at 96
             // gives 1440. The tab's alignment and leader words must come before its "\tx", which
             // ends the description of that tab.
             p.LeftIndent = 48;
             p.FirstIndent = -24;
             TRVTabInfo t;
             t.Position = 96;
             t.Align = rvtaRight;
             t.Leader = QStringLiteral(".");
             p.Tabs.push_back(t);
         },
         "\\fi-360\\li720\\tqr\\tldot\\tx1440\\ql"},
    };
    for (const Case& c : cases) {
        RDoc d;
        TParaInfo p;
        c.set(p);
        const int n = d.addParaStyle(p);
        d->AddText(QStringLiteral("x"), 0, n);
        const QByteArray r = rtf(*d);
        // Searching for a fragment lets each row state only the words its setting affects. The
        // name and the full output are printed on failure.
        EXPECT_TRUE(r.contains(c.expected)) << c.name << "\n" << r.toStdString();
    }
}

// "\plain" and the font words appear only when the text style changes. "a" and "b" therefore run
// together, "c" starts anew, "line" returns from bold to style 0, and "next" needs nothing. A line
// break gives "\line" within the paragraph, while a page break before an item gives "\par" and
// then "\page".
TEST(RTFBody, RunsLineBreaksAndPageBreaks) {
    RDoc d;
    TFontInfo bold;
    bold.Style.Include(fsBold);
    const int b = d.addTextStyle(bold);
    d->AddText(QStringLiteral("a"), 0, 0);
    addRun(*d, QStringLiteral("b"), 0);
    addRun(*d, QStringLiteral("c"), b);
    d->AddText(QStringLiteral("line"), 0, 0).SetBR(true);
    d->AddText(QStringLiteral("next"), 0, 0).SetPageBreakBefore(true);
    EXPECT_EQ(
        body(rtf(*d)),
        QByteArray("\r\n\r\n\r\n\\pard\\fi0\\li0\\ql\\ri0\\sb0\\sa0\\itap0 \\plain \\f0\\fs20 "
                   "ab\\plain \\f0\\b\\fs20 c\r\n\\line \\plain \\f0\\fs20 line\r\n\\par "
                   "\\page next\\par}"));
}

TEST(RTFBody, PageBreaksAroundTables) {
    auto table = [](TCustomRVData& d) {
        auto t = std::make_unique<TRVTableItemInfo>(&d, 1, 1);
        return t;
    };
    {
        RDoc d;
        d->AddText(QStringLiteral("a"), 0, 0);
        auto& t = d->AddItem(table(*d), 0);
        // Before a table the break is written as "\page \par" ahead of the table's group, not
        // inside it.
        t.SetPageBreakBefore(true);
        EXPECT_TRUE(rtf(*d).contains("a\r\n\\page \\par {\\pard\\intbl\\trowd"));
    }
    {
        RDoc d;
        d->AddItem(table(*d), 0);
        d->AddItem(table(*d), 0);
        const QByteArray r = rtf(*d);
        // Two tables in a row are separate groups with just a line end between them; no empty
        // paragraph is put in.
        EXPECT_TRUE(r.contains("\\row}\r\n{\\pard\\intbl")) << r.toStdString();
        RDoc e;
        e->AddItem(table(*e), 0);
        e->AddItem(table(*e), 0).SetPageBreakBefore(true);
        EXPECT_TRUE(rtf(*e).contains("\\row}\r\n\\page \\par {\\pard\\intbl"));
    }
}

TEST(RTFBody, HyperlinksShareOneField) {
    RDoc d;
    TFontInfo link;
    link.Jump = true;
    const int l = d.addTextStyle(link);
    auto add = [&](const QString& text, const QString& target, bool first) {
        // A run after the first is appended by addRun, and its item is then fetched as the last
        // one in the document. The comma makes sure the append happens before the look-up.
        auto& it =
            first ? d->AddText(text, l, 0) : (addRun(*d, text, l), *d->GetItem(d->ItemCount() - 1));
        it.Tag = target;
    };
    add(QStringLiteral("one"), QStringLiteral("http://x.org/a b#top"), true);
    add(QStringLiteral("two"), QStringLiteral("http://x.org/a b#top"), false);
    add(QStringLiteral("three"), QStringLiteral("http://x.org/a b#top"), false);
    add(QStringLiteral("four"), QStringLiteral("#local"), false);
    add(QStringLiteral("five"), QStringLiteral("page#x%"), false);
    const QByteArray r = rtf(*d);
    // Neighbouring runs with an equal target share one field, so its result holds "onetwothree"
    // under a single "\plain". The target is split at "#" into the address and the "\l" bookmark
    // part, and the space becomes "%20".
    EXPECT_TRUE(
        r.contains("{\\field{\\*\\fldinst {HYPERLINK \"http://x.org/a%20b\"  \\\\l \"top\"}}"
                   "{\\fldrslt \\plain \\f0\\fs20 onetwothree}}"))
        << r.toStdString();
    // A target that begins with "#" has no address, so only the "\l" part is written.
    EXPECT_TRUE(
        r.contains("{\\field{\\*\\fldinst {HYPERLINK  \\\\l \"local\"}}{\\fldrslt \\plain "
                   "\\f0\\fs20 four}}"));
    // Here the "#" stays inside the address, and the lone percent sign is escaped as "%25".
    EXPECT_TRUE(r.contains("HYPERLINK \"page#x%25\"}}"));
}

TEST(RTFBody, BookmarksAndHiddenOrCodeStyles) {
    RDoc d;
    TFontInfo html;
    // Text in a style marked as HTML code is left out of the RTF.
    html.Options.Include(rvteoHTMLCode);
    const int h = d.addTextStyle(html);
    auto& it = d->AddText(QStringLiteral("a"), 0, 0);
    it.Checkpoint = std::make_unique<TRVCPInfo>();
    it.Checkpoint->Name = QStringLiteral("my mark");
    addRun(*d, QStringLiteral("<b>"), h);
    auto& it2 = d->AddText(QStringLiteral("b"), 0, 0);
    // This checkpoint has no name and writes no bookmark, which is why the count below is 1.
    it2.Checkpoint = std::make_unique<TRVCPInfo>();
    const QByteArray r = rtf(*d);
    EXPECT_TRUE(r.contains("{\\*\\bkmkstart my_mark}{\\*\\bkmkend my_mark}\\plain"));
    EXPECT_FALSE(r.contains("<b>"));
    EXPECT_EQ(r.count("bkmkstart"), 1);
}

// At 15 twips a pixel the picture would be 45000 twips wide, so the goal width is held at 31681.
// The height shrinks in the same ratio, 31681 / 3 = 10560, while "\picw" and "\pich" keep the real
// pixel size.
TEST(RTFPictures, PngBinaryAndGoalLimit) {
    RDoc d;
    auto g = std::make_unique<TRVGraphicItemInfo>(d.doc.get());
    g->Image = pngPicture(3000, 1000);
    d->AddItem(std::move(g), 0);
    const QByteArray r = rtf(*d);
    EXPECT_TRUE(
        r.contains("{\\pict\\picwgoal31681\\pichgoal10560\\pngblip\\picw3000\\pich1000 {\\bin"))
        << r.left(400).toStdString();
    // Without binary data: upper-case hexadecimal.
    d->RootProperties.RTFOptions.Exclude(rvrtfSavePicturesBinary);
    EXPECT_TRUE(rtf(*d).contains("\\pich1000 89504E47"));
}

TEST(RTFPictures, GifBecomesPngAndBitmapWithoutOption) {
    RDoc d;
    QImage img(4, 2, QImage::Format_RGB32);
    img.fill(Qt::blue);
    auto g = std::make_unique<TRVGraphicItemInfo>(d.doc.get());
    // The picture is held as BMP data. With the PNG option on it is converted during the save;
    // with it off it goes out as a device-independent bitmap.
    g->Image = TRVGraphicObject::FromData(graphics::Encode(img, graphics::PictureFormat::Bmp));
    d->AddItem(std::move(g), 0);
    EXPECT_TRUE(rtf(*d).contains("\\pngblip\\picw4\\pich2 "));
    d->RootProperties.RTFOptions.Exclude(rvrtfPNGInsteadOfBitmap);
    EXPECT_TRUE(rtf(*d).contains("\\dibitmap0\\wbmwidthbytes"));
}

TEST(RTFHeader, DocumentParametersAndInformation) {
    RDoc d;
    TRVDocParameters& p = d->RootProperties.DocParameters;
    // The sizes below are in centimetres and are rounded to twips: 21 / 2.54 * 1440 is 11905.5,
    // written as 11906, and 2.54 cm is exactly 1440.
    p.Units = rvuCentimeters;
    p.PageWidth = 21;
    p.PageHeight = 29.7;
    p.LeftMargin = p.RightMargin = p.TopMargin = p.BottomMargin = 2.54;
    p.HeaderY = p.FooterY = 0.5;
    p.Title = QString::fromUtf8("R\xC3\xA9sum\xC3\xA9");
    p.Author = QStringLiteral("Ann");
    d->AddText(QStringLiteral("x"), 0, 0);
    const QByteArray r = rtf(*d);
    EXPECT_TRUE(
        r.contains("\\paperw11906\\paperh16838\\margl1440\\margr1440\\margt1440\\margb1440"
                   "\\viewscale100\\viewzk0{\\info"))
        << r.toStdString();
    EXPECT_TRUE(
        r.contains("{\\info{\\author Ann}{\\upr{\\title R\\'e9sum\\'e9}{\\*\\ud{\\title "
                   "R\\u233 sum\\u233 }}}}"))
        << r.toStdString();
}

// The header text is written as a group of its own ahead of the body. The option has to be on as
// well as the header being set.
TEST(RTFHeader, HeaderAndFooterGroupsBeforeBody) {
    RDoc d;
    d->RootProperties.RTFOptions.Include(rvrtfSaveHeaderFooter);
    d->RootProperties.Header = std::make_unique<TRVSubData>(d.doc.get());
    d->RootProperties.Header->AddText(QStringLiteral("Head"), 0, 0);
    d->AddText(QStringLiteral("Body"), 0, 0);
    const QByteArray r = rtf(*d);
    EXPECT_TRUE(
        r.contains("\r\n{\\header \r\n\\pard\\fi0\\li0\\ql\\ri0\\sb0\\sa0\\itap0 \\plain "
                   "\\f0\\fs20 Head\\par}\r\n\r\n\\pard"))
        << r.toStdString();
}

TEST(RTFHeader, HeaderWithOwnStyleIsMergedAndStylesRemovedAfter) {
    RDoc d;
    d->RootProperties.RTFOptions.Include(rvrtfSaveHeaderFooter);
    d->RootProperties.UseStyleTemplates = false;
    // A header document belonging to another control with its own styles.
    TRVStyle other;
    other.TextStyles.assign(2, TFontInfo());
    other.TextStyles[1].Style.Include(fsItalic);
    other.ParaStyles.assign(1, TParaInfo());
    TRVDocument owner(&other);
    owner.RootProperties.UseStyleTemplates = false;
    d->RootProperties.Header = std::make_unique<TRVSubData>(&owner);
    // Style 1 exists only in the other control's list, since the main document has one text style.
    // Used as it stands, the number would point past the end of the main list.
    d->RootProperties.Header->AddText(QStringLiteral("Head"), 1, 0);
    d->AddText(QStringLiteral("Body"), 0, 0);
    const QByteArray r = rtf(*d);
    EXPECT_TRUE(r.contains("\\plain \\f0\\i\\fs20 Head")) << r.toStdString();
    // The styles borrowed for the save are taken out again, so saving leaves the document's own
    // list at its old length.
    EXPECT_EQ(d.style->TextStyles.size(), 1u);
    // Mismatched template use is refused.
    owner.RootProperties.UseStyleTemplates = true;
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    // One document uses style templates and the other does not, so the save returns false. The
    // style list must be unchanged on this path too.
    EXPECT_FALSE(RVSaveRTFToStream(*d, b));
    EXPECT_EQ(d.style->TextStyles.size(), 1u);
}

TEST(RTFFile, FailedSaveLeavesOldFile) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("out.rtf"));
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    // A program item that fails half-way through the save.
    struct Failing : TRVNonTextItemInfo {
        Failing() { StyleNo = -301; }
        std::unique_ptr<TCustomRVItemInfo> Clone() const override {
            return std::make_unique<Failing>();
        }
        void SaveRTF(QIODevice&, TCustomRVData&, int, int, TRVRTFSavingData&, TRVRTFDocType,
                     bool) override {
            // The exception must not leave RVSaveRTF; the caller sees only false. The text item
            // before this one has its turn first, so the failure comes after output has begun.
            throw ERichViewError(QStringLiteral("injected"));
        }
    };
    RDoc d;
    d->AddText(QStringLiteral("x"), 0, 0);
    d->AddItem(std::make_unique<Failing>(), 0);
    EXPECT_FALSE(RVSaveRTF(*d, name));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old contents"));
    // One file in the folder means that the failed save left no partial or temporary file beside
    // the old one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    // A folder that cannot take the file.
    EXPECT_FALSE(RVSaveRTF(*d, dir.filePath(QStringLiteral("missing/out.rtf"))));
    // A good save replaces it.
    d->DeleteItems(1, 1);
    EXPECT_TRUE(RVSaveRTF(*d, name));
    // QFile refuses to open while it is already open, and it was last read before the file was
    // replaced.
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("{\\rtf1"));
}

TEST(RTFFile, WriteErrorOfStreamGivesFalse) {
    // A device that refuses writes after a few bytes.
    struct Short : QIODevice {
        qint64 left = 40;
        // QIODevice declares this pure virtual, so it must exist even for a device opened only for
        // writing.
        qint64 readData(char*, qint64) override { return -1; }
        qint64 writeData(const char*, qint64 n) override {
            // The test comes before the subtraction, so the write that crosses the 40-byte limit
            // is still accepted whole and the next one fails. The save must therefore notice an
            // error that appears after earlier writes have succeeded.
            if (left <= 0) return -1;
            left -= n;
            return n;
        }
    } dev;
    dev.open(QIODevice::WriteOnly);
    RDoc d;
    d->AddText(QStringLiteral("Hello world"), 0, 0);
    EXPECT_FALSE(RVSaveRTFToStream(*d, dev));
}

}  // namespace
}  // namespace fxn::test
