// Report templates: page geometry, the INI value forms of the level and page keys, the content
// files, the level styles and the round trip of a whole template folder.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TestFiles.h"
#include "templates/Fxn.Cli.IniDocument.h"
#include "templates/u_Cli_Templates_Report.h"

using namespace fxn;

namespace {

using test::readFile;
using test::writeFile;

// The order matters to the folder test: it appends the index to each file's content, so
// "cover.fxc" ends in byte 0 and "footer-first.fxc" in byte 6, and the checks there name these
// numbers.
const char* const kContentFiles[] = {"cover.fxc",        "header-default.fxc", "header-even.fxc",
                                     "header-first.fxc", "footer-default.fxc", "footer-even.fxc",
                                     "footer-first.fxc"};

}  // namespace

TEST(ReportTemplatePage, Geometry) {
    struct Case {
        const char* name;
        const char* paper;
        bool landscape;
        double marginLeft, marginRight, headerFromTop, pageWidthInches;
        // Sizes are in pixels at 96 to the inch: Letter is 8.5 x 96 = 816 by 11 x 96 = 1056. The
        // document width is the page less both side margins, 816 - 80 - 80 = 656, and nothing
        // clamps it, so a page of width 0 gives -160.
        double width, height;
        int docLeft, docWidth, docHeight;
        // Rectangles are left, top, right, bottom. The header runs from its distance to the top
        // down to the top margin. The right edge is the rounded left plus the rounded width: with
        // margins 80.5 and 81 on 192 pixels that is 80 + 30 = 110, although 192 - 81 is 111.
        TRVRect header, footer;
    };
    // The two "custom" cases pin down rounding of halves to the even number: 80.5 becomes 80, 81.5
    // becomes 82, and the width 30.5 becomes 30 in both. Plain rounding up would give 81 and 31.
    const Case cases[] = {
        {"a size name in lower case",
         "letter",
         false,
         80,
         80,
         40,
         0,
         816,
         1056,
         80,
         656,
         896,
         {80, 40, 736, 80},
         {80, 1016, 736, 1056}},
        {"an unknown name without a custom size",
         "Poster",
         false,
         80,
         80,
         40,
         0,
         0,
         0,
         80,
         -160,
         -160,
         {80, 40, -80, 80},
         {80, -40, -80, 0}},
        {"landscape A4 swaps the size",
         "A4",
         true,
         80,
         80,
         40,
         0,
         1122.5184,
         793.6992,
         80,
         963,
         634,
         {80, 40, 1043, 80},
         {80, 754, 1043, 794}},
        {"a header below the margin is pulled back",
         "Letter",
         false,
         80,
         80,
         100,
         0,
         816,
         1056,
         80,
         656,
         896,
         {80, 80, 736, 80},
         {80, 1016, 736, 1056}},
        {"halves round to the even neighbour",
         "Custom",
         false,
         80.5,
         81,
         40,
         2,
         192,
         0,
         80,
         30,
         -160,
         {80, 40, 110, 80},
         {80, -40, 110, 0}},
        {"and up to it from below",
         "custom",
         false,
         81.5,
         80,
         40,
         2,
         192,
         0,
         82,
         30,
         -160,
         {82, 40, 112, 80},
         {82, -40, 112, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case keeps settings from leaking between cases. The top and bottom
        // margins and the footer distance are not set here, so the expected heights and footers
        // rest on their defaults.
        TFxnReportTemplatePageInfo page;
        page.SetPaperSize(c.paper);
        page.SetLandscape(c.landscape);
        page.SetMarginLeft(c.marginLeft);
        page.SetMarginRight(c.marginRight);
        page.SetHeaderFromTop(c.headerFromTop);
        // The width in inches takes effect for the name "custom" (2 x 96 = 192). The Letter and A4
        // cases pass 0 and still get their full size from the name. The custom height is not set,
        // hence the expected 0.
        page.SetPaperWidthAsInches(c.pageWidthInches);
        EXPECT_NEAR(page.CalculatedWidth(), c.width, 1e-9);
        EXPECT_NEAR(page.CalculatedHeight(), c.height, 1e-9);
        EXPECT_EQ(page.CalculatedDocLeftRounded(), c.docLeft);
        EXPECT_EQ(page.CalculatedDocWidthRounded(), c.docWidth);
        EXPECT_EQ(page.CalculatedDocHeightRounded(), c.docHeight);
        EXPECT_EQ(page.CalculatedHeaderRectRounded(), c.header);
        EXPECT_EQ(page.CalculatedFooterRectRounded(), c.footer);
    }
    // A paper name is the enumerator without its leading "ps", matched without regard to case.
    // That is why psps11X17 is found as "ps11x17" and psEnvC65 is shown as "EnvC65".
    EXPECT_EQ(FxnPaperSizeFromName("ps11x17"), psps11X17);
    EXPECT_EQ(FxnPaperSizeName(psEnvC65), QStringLiteral("EnvC65"));
}

TEST(ReportTemplateLevels, ClampedLookupAndEmptyList) {
    TFxnReportTemplate t;
    // Indexes count from 0 and are clamped to the list, so 12 ends at the ninth entry and -1 at
    // the first. A caller with a deeper outline level still gets a usable style.
    EXPECT_EQ(t.FontForLevels.GetFontInfoForItem(12).ItemName, QStringLiteral("level9"));
    EXPECT_EQ(t.FontForLevels.GetFontInfoForItem(-1).ItemName, QStringLiteral("level1"));
    EXPECT_EQ(t.FontForTocLevels.GetFontInfoForItem(0).ItemName, QStringLiteral("toclevel1"));
    // With no entry there is nothing to clamp to, so the lookup raises instead of returning
    // something.
    TFxnReportTemplateFontInfoList empty;
    try {
        empty.GetFontInfoForItem(0);
        // Reached when no exception was thrown. ADD_FAILURE records the failure without throwing,
        // so it cannot be mistaken for the expected error.
        ADD_FAILURE() << "no error";
    } catch (const EFxnReportTemplate& e) {
        EXPECT_STREQ(e.what(), "No font info in the list");
    }
}

TEST(ReportTemplateIni, ValueFormsOnReading) {
    struct Case {
        const char* key;
        const char* value;  // null: the key is absent
        std::function<bool(const TFxnReportTemplate&)> holds;
    };
    // Returns a copy of the first level, the one filled from the [level1] section that the test
    // writes.
    auto level = [](const TFxnReportTemplate& t) { return t.FontForLevels.Items[0]; };
    // Colours are held as blue-green-red, the reverse of the CSS order: rgb(0, 128, 255) becomes
    // 0xFF8000. A short form doubles its digits, so "#0f0" is 00FF00. Text that cannot be read
    // falls back to a default: "ff0000" without "#" gives black, "big" gives size 12, and "Center"
    // with a capital gives left.
    const Case cases[] = {
        {"Align", "Center", [&](auto& t) { return level(t).Align == rvaLeft; }},
        {"Align", "justify", [&](auto& t) { return level(t).Align == rvaJustify; }},
        {"BackgroundColor", "", [&](auto& t) { return level(t).BackgroundColor == clNone; }},
        {"BackgroundColor", "#0f0", [&](auto& t) { return level(t).BackgroundColor == 0x00FF00; }},
        {"Color", "#FF0000", [&](auto& t) { return level(t).Color == clRed; }},
        {"Color", "navy", [&](auto& t) { return level(t).Color == clNavy; }},
        {"Color", "rgb(0, 128, 255)", [&](auto& t) { return level(t).Color == 0xFF8000; }},
        {"Color", "rgb(100%, 0%, 0%)", [&](auto& t) { return level(t).Color == clRed; }},
        {"Color", "hsl(240, 100%, 50%)", [&](auto& t) { return level(t).Color == clBlue; }},
        {"Color", "ff0000", [&](auto& t) { return level(t).Color == clBlack; }},
        {"BorderColor", nullptr, [&](auto& t) { return level(t).BorderColor == clBlack; }},
        {"Size", "0x10", [&](auto& t) { return level(t).Size == 16; }},
        {"Size", "big", [&](auto& t) { return level(t).Size == 12; }},
        {"Bold", "2", [&](auto& t) { return level(t).Bold; }},
        {"ShowPageNumber", "0", [&](auto& t) { return !level(t).ShowPageNumber; }},
        {"Italic", "yes", [&](auto& t) { return !level(t).Italic; }},
        {"PageLeaderCharacter", "-", [&](auto& t) { return level(t).LeaderChar == "-"; }},
    };
    for (const Case& c : cases) {
        // The null of an absent key must not reach the string concatenation, so it is replaced by
        // a readable mark.
        SCOPED_TRACE(std::string(c.key) + "=" + (c.value ? c.value : "(absent)"));
        QTemporaryDir dir;
        QByteArray text = "[config]\nname=Report\n[level1]\n";
        // For a null value the key line is left out altogether, which is a different case from a
        // key with an empty value, as in the BackgroundColor row.
        if (c.value) text += QByteArray(c.key) + "=" + c.value + "\n";
        writeFile(dir.filePath("template.info"), text);
        TFxnReportTemplate t;
        t.LoadFromIniFile(dir.filePath("template.info"));
        EXPECT_TRUE(c.holds(t));
    }
}

TEST(ReportTemplateIni, RealsReadWithEitherSeparatorAndWrittenWithAPoint) {
    struct Case {
        const char* stored;
        double read;
        const char* written;
    };
    const Case cases[] = {
        {"80,5", 80.5, "80.5"},
        {"80.5", 80.5, "80.5"},
        {"12", 12, "12"},
        {"eighty", 80, "80"},  // the default stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        QTemporaryDir dir;
        const QString info = dir.filePath("template.info");
        writeFile(info, QByteArray("[config]\nMarginLeft=") + c.stored + "\n");
        TFxnReportTemplate t;
        t.LoadFromIniFile(info);
        EXPECT_DOUBLE_EQ(t.PageInfo.MarginLeft(), c.read);
        // Saved over the same file, so the key that held "80,5" is replaced by its normal form.
        t.SaveToIniFile(info);
        // Read back as plain text through the INI document. Loading a template again would accept
        // both separators and could not tell which one was written.
        EXPECT_EQ(TFxnIniDocument::Load(info).ReadString("config", "MarginLeft"),
                  QString::fromLatin1(c.written));
    }
}

TEST(ReportTemplateIni, ColoursAndFlagsOnWriting) {
    QTemporaryDir dir;
    const QString info = dir.filePath("template.info");
    // The file has to exist first, because saving a template does nothing in a folder without
    // template.info.
    writeFile(info, "[config]\nname=Report\n");
    TFxnReportTemplate t;
    TFxnReportTemplateFontInfo& l1 = t.FontForLevels.Items[0];
    // "No colour" is stored in two ways: for the background as an empty value, for the border as
    // white. The background therefore survives a round trip, while the border comes back as
    // clWhite, as checked at the end.
    l1.BackgroundColor = clNone;
    l1.BorderColor = clNone;
    l1.Color = clRed;
    l1.Bold = true;
    l1.Align = rvaCenter;
    t.HeadersInfo.FirstPageSameAsDefault = false;
    t.SaveToIniFile(info);
    const TFxnIniDocument ini = TFxnIniDocument::Load(info);
    // The default "x" tells a key with an empty value from a missing key, which would return "x".
    EXPECT_EQ(ini.ReadString("level1", "BackgroundColor", "x"), QString());
    EXPECT_EQ(ini.ReadString("level1", "BorderColor"), QStringLiteral("#ffffff"));
    EXPECT_EQ(ini.ReadString("level1", "Color"), QStringLiteral("#ff0000"));
    EXPECT_EQ(ini.ReadString("level1", "Bold"), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString("level1", "Align"), QStringLiteral("center"));
    EXPECT_EQ(ini.ReadString("HeadersAndFooters", "header-FirstAsDefault"), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString("config", "name"), QStringLiteral("Report"));  // other keys stay
    TFxnReportTemplate back;
    back.LoadFromIniFile(info);
    EXPECT_EQ(back.FontForLevels.Items[0].BackgroundColor, clNone);
    EXPECT_EQ(back.FontForLevels.Items[0].BorderColor, clWhite);
}

TEST(ReportTemplateFolder, LoadsSavesAndLoadsAgainUnchanged) {
    QTemporaryDir dir;
    const QString info = dir.filePath("template.info");
    // The values are chosen to differ from the defaults and to use forms that are normalised on
    // saving, such as the decimal comma in MarginTop.
    writeFile(
        info,
        "[config]\nname=Manual\nPageSize=Letter\nLandscape=1\nMarginTop=60,25\nHeaderFromTop=30\n"
        "[HeadersAndFooters]\nfooter-EvenAsDefault=0\n"
        "[level2]\nBold=1\nColor=#123456\nBorderTop=1\nBorderSize=3\nNumberingFormat=%d.\n"
        "[toclevel1]\nPageLeaderCharacter=_\nShowPageNumber=0\n");
    // Each file holds its own name and a number byte, so mixed-up files would show. The zero byte
    // at the end of the first also shows that contents are handled as binary and not cut at a
    // zero.
    int n = 0;
    for (const char* name : kContentFiles)
        writeFile(dir.filePath(name), QByteArray(name) + char(n++));
    TFxnReportTemplate first;
    first.LoadFromIniFile(info);
    EXPECT_EQ(first.Cover.CoverRVF, QByteArray("cover.fxc") + char(0));
    EXPECT_EQ(first.FootersInfo.FirstPageRVF, QByteArray("footer-first.fxc") + char(6));
    EXPECT_FALSE(first.FootersInfo.EvenPagesSameAsDefault);
    EXPECT_DOUBLE_EQ(first.PageInfo.MarginTop(), 60.25);
    // Items[1] is [level2]. The text #123456 is red 12, green 34, blue 56, which is held in
    // reverse as 0x563412.
    EXPECT_EQ(first.FontForLevels.Items[1].Color, 0x563412);

    first.SaveToIniFile(info);
    // The first saved file is the reference, not the handwritten one, since saving already turns
    // "60,25" into "60.25". From here on, loading and saving must change nothing.
    const QByteArray savedOnce = readFile(info);
    EXPECT_TRUE(savedOnce.contains("MarginTop=60.25"));
    TFxnReportTemplate second;
    second.LoadFromIniFile(info);
    EXPECT_TRUE(second == first);
    second.SaveToIniFile(info);
    EXPECT_EQ(readFile(info), savedOnce);
    // The numbering starts again from 0 so that the same bytes are expected: two saves must leave
    // the content files as they were first written.
    n = 0;
    for (const char* name : kContentFiles)
        EXPECT_EQ(readFile(dir.filePath(name)), QByteArray(name) + char(n++)) << name;
}

TEST(ReportTemplateFolder, WithoutTemplateInfoNothingIsReadOrWritten) {
    QTemporaryDir dir;
    writeFile(dir.filePath("cover.fxc"), "cover");
    TFxnReportTemplate t;
    // A value off the default shows that loading from a folder without template.info resets the
    // template; it does not keep what was set before.
    t.PageInfo.SetMarginTop(5);
    t.LoadFromIniFile(dir.filePath("template.info"));
    EXPECT_TRUE(t == TFxnReportTemplate());
    t.Cover.CoverRVF = "changed";
    t.SaveToIniFile(dir.filePath("template.info"));
    // Saving creates no template.info and no content files, and the existing cover keeps its old
    // bytes despite the changed one in memory.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"cover.fxc"});
    EXPECT_EQ(readFile(dir.filePath("cover.fxc")), QByteArray("cover"));
}

TEST(ReportTemplateLevels, TextAndParagraphStyles) {
    struct Case {
        const char* name;
        int borderSize;
        bool borderTop;
        TRVBorderStyle style;
        int width;
    };
    // A border needs both a visible side and a width above zero. If either is missing, style and
    // width are both cleared: size 2 without a side gives width 0.
    const Case cases[] = {
        {"a visible side with a width", 2, true, rvbSingle, 2},
        {"no visible side", 2, false, rvbNone, 0},
        {"a side without width", 0, true, rvbNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRVStyle style;
        // Italic is set in the style beforehand while the level leaves it off, to show that
        // applying a level adds font styles but does not take them away.
        style.TextStyles[1].Style.Include(fsItalic);
        TFxnReportTemplateFontInfo level(QStringLiteral("level3"));
        level.Bold = true;
        level.Size = 18;
        level.Color = clRed;
        level.Align = rvaRight;
        level.BorderTop = c.borderTop;
        level.BorderSize = c.borderSize;
        level.IndentLeft = 12;
        level.SpaceAfter = 6;
        // The arguments after the style sheet are the text style index, the paragraph style index,
        // the jump flag and the outline level, as the checks below read them back.
        level.ApplyToTextAndParaStyle(style, 1, 1, true, 3);
        const TFontInfo& text = style.TextStyles[1];
        EXPECT_TRUE(text.Style.Has(fsBold));
        EXPECT_TRUE(text.Style.Has(fsItalic));  // never removed
        EXPECT_EQ(text.Size(), 18);
        EXPECT_EQ(text.Color, clRed);
        EXPECT_TRUE(text.Jump);
        const TParaInfo& para = style.ParaStyles[1];
        EXPECT_EQ(para.OutlineLevel, 3);
        EXPECT_EQ(para.Alignment, rvaRight);
        EXPECT_EQ(para.Border.Style, c.style);
        EXPECT_EQ(para.Border.Width, c.width);
        EXPECT_EQ(para.LeftIndent, 12);
        EXPECT_EQ(para.SpaceAfter, 6);
        // The level remembers which styles it was applied to, so later code can find them by
        // number.
        EXPECT_EQ(level.TextStyleNo, 1);
        EXPECT_EQ(level.ParaStyleNo, 1);
    }
    // either style may be absent
    TRVStyle style;
    TFxnReportTemplateFontInfo level(QStringLiteral("level1"));
    // An index of -1 skips the text style and is recorded as it is; the paragraph style 0 is still
    // set.
    level.ApplyToTextAndParaStyle(style, -1, 0, false, 0);
    EXPECT_EQ(level.TextStyleNo, -1);
    EXPECT_EQ(level.ParaStyleNo, 0);
}

TEST(ReportTemplateFolder, TheShippedPaginatedDefaultsLoad) {
    const QString source = qEnvironmentVariable("FXN_SOURCE_DIR") + "/system/Templates/";
    for (const char* kind : {"pdf", "word"}) {
        SCOPED_TRACE(kind);
        const QString info = source + kind + "/default/template.info";
        // Loading a missing file raises no error and leaves the defaults, so without this check a
        // wrong path would show up as confusing value differences further down.
        ASSERT_TRUE(QFileInfo::exists(info));
        TFxnReportTemplate t;
        t.LoadFromIniFile(info);
        EXPECT_EQ(t.PageInfo.PaperSize(), QStringLiteral("A4"));
        EXPECT_EQ(t.PageInfo.CalculatedDocWidthRounded(), 634);  // 793.7 - 2 x 80
        const TFxnReportTemplateFontInfo& title = t.FontForLevels.Items[0];
        EXPECT_EQ(title.Font, QStringLiteral("Liberation Sans"));
        EXPECT_EQ(title.Size, 22);
        EXPECT_EQ(title.Color, 0x573b1f);  // #1f3b57
        EXPECT_TRUE(title.BorderBottom);
    }
}
