// Style template sets as INI text: value forms, key patterns, round trips, template rules.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "Fixtures.h"
#include "platform/graphics/Picture.h"
#include "richtext/RVStreamUtils.h"
#include "richtext/RVStyleINI.h"

using namespace fxn;

namespace {
TRVStyleTemplateCollection standard() {
    TRVStyleTemplateCollection c;
    c.AddStandardStyleTemplates();
    return c;
}
}  // namespace

TEST(StyleINI, StandardSetRoundTripsThroughINIText) {
    TRVStyleTemplateCollection c = standard();
    // SetFilesConvertUnits relies on this count as well: it expects 45 after one new template is
    // inserted.
    ASSERT_EQ(c.Count(), 44);
    EXPECT_EQ(c[0].Name, QStringLiteral("Normal"));
    EXPECT_EQ(c[0].Kind, rvstkPara);
    EXPECT_EQ(c[3].Name, QStringLiteral("heading 1"));
    EXPECT_EQ(c[3].Kind, rvstkParaText);
    EXPECT_EQ(c.FindByName("caption")->Kind, rvstkPara);
    EXPECT_EQ(c.FindByName("Hyperlink")->Kind, rvstkText);
    // a template with a non-ASCII name and odd size and tabs
    TRVStyleTemplate& t = c.Add();
    t.SetName(QStringLiteral("Überschrift \u4e2d"));
    t.ParentId = c.NormalStyleTemplate()->Id;
    // SizeDouble counts half points, so 21 is 10.5 points. A whole-point key cannot hold that,
    // which is why the FontSizeDouble key is expected below.
    t.TextStyle.SizeDouble = 21;
    // The positions run downwards on purpose: TabPos0 must be 300, which shows that the tabs are
    // written in list order and not sorted.
    t.ParaStyle.Tabs = {{rvtaRight, 300, QStringLiteral("-")}, {rvtaCenter, 150, QString()}};
    t.ParaStyle.Border.BorderOffsets.Left = 4;
    // The writer stores the properties named in the valid sets, so a value set above but left out
    // here would be lost.
    t.ValidTextProperties = {rvfiSize, rvfiBold};
    t.ValidParaProperties = {rvpiTabs, rvpiBorder_BO_Left};
    TRVIniFile ini;
    SaveStyleTemplatesToINI(c, ini, "Styles");
    const int i = c.Count() - 1;
    const QString n = QString::number(i);
    EXPECT_TRUE(ini.ValueExists("Styles", "STName" + n));
    // A non-ASCII name is written twice: under the plain key, and under the _Hex key as four
    // digits for each UTF-16 unit. The reader prefers the second.
    EXPECT_EQ(ini.ReadString("Styles", "STName" + n + "_Hex", {}),
              QString::fromLatin1(UnicodeToHexAnsi(t.Name)));
    EXPECT_EQ(ini.ReadInteger("Styles", "ST" + n + "FontSizeDouble", 0), 21);
    EXPECT_EQ(ini.ReadInteger("Styles", "ST" + n + "ParaBorderOffsetsLeft", 0), 4);
    EXPECT_EQ(ini.ReadInteger("Styles", "ST" + n + "ParaTabTabCount", 0), 2);
    EXPECT_EQ(ini.ReadInteger("Styles", "ST" + n + "ParaTabTabPos0", 0), 300);
    // Property names are written without their rvfi prefix and separated by a space.
    EXPECT_EQ(ini.ReadString("Styles", "STValidTextProperties" + n, {}),
              QStringLiteral("Size Bold"));
    EXPECT_EQ(ini.ReadString("Styles", "STName0", {}), QStringLiteral("Normal"));
    EXPECT_FALSE(ini.ValueExists("Styles", "ST0FontSize"));      // Normal: 10 points
    EXPECT_EQ(ini.ReadInteger("Styles", "ST3FontSize", 0), 16);  // heading 1
    // back through the text form
    TRVIniFile again;
    // Feeding the lines to a second object makes the reader parse text instead of sharing the
    // first object's state.
    again.SetLines(ini.Lines());
    TRVStyleTemplateCollection back;
    LoadStyleTemplatesFromINI(back, again, "Styles");
    back.UpdateReferences();
    ASSERT_EQ(back.Count(), c.Count());
    for (int k = 0; k < c.Count(); ++k) {
        // ASSERT_EQ on the counts above keeps this index within both sets.
        EXPECT_EQ(back[k].Name, c[k].Name);
        EXPECT_EQ(back[k].Id, c[k].Id);
        EXPECT_EQ(back[k].ParentId, c[k].ParentId);
        EXPECT_EQ(back[k].NextId, c[k].NextId);
        EXPECT_EQ(back[k].Kind, c[k].Kind);
        EXPECT_EQ(back[k].ValidTextProperties, c[k].ValidTextProperties);
        EXPECT_EQ(back[k].ValidParaProperties, c[k].ValidParaProperties);
        // The comparison is limited to the valid properties, because the others are not saved and
        // may differ after loading.
        EXPECT_TRUE(back[k].TextStyle.DiffProps(c[k].TextStyle, c[k].ValidTextProperties).Empty())
            << k;
        EXPECT_TRUE(back[k].ParaStyle.DiffProps(c[k].ParaStyle, c[k].ValidParaProperties).Empty())
            << k;
    }
}

TEST(StyleINI, ValueFormsAndReaderRules) {
    TRVIniFile ini;
    // The text sets several reader rules against each other: two keys for one name, a lower-case
    // yes, an unknown property name between two known ones, and no parent key at all.
    ini.SetText(
        "[Styles]\r\nSTItemCount=1\r\nSTName0=plain\r\nSTName0_Hex=00DC\r\nSTQuickAccess0=yes\r\n"
        "STValidParaProperties0=LeftIndent Bogus Alignment\r\nST0ParaLeftIndent=7\r\n");
    TRVStyleTemplateCollection c;
    // The section is asked for as "styles" but spelled "[Styles]" in the text, so section names
    // match without regard to case too.
    LoadStyleTemplatesFromINI(c, ini, "styles");
    ASSERT_EQ(c.Count(), 1);
    EXPECT_EQ(c[0].Name, QStringLiteral("\u00dc"));  // the _Hex key wins
    EXPECT_TRUE(c[0].QuickAccess);                   // lower-case yes
    // Bogus is skipped without ending the list, so Alignment after it is still read.
    EXPECT_EQ(c[0].ValidParaProperties, (TRVParaInfoProperties{rvpiLeftIndent, rvpiAlignment}));
    EXPECT_EQ(c[0].ParaStyle.LeftIndent, 7);
    // With no parent key the template has no parent, which is -1.
    EXPECT_EQ(c[0].ParentId, -1);
    // no STItemCount: an empty set
    TRVIniFile empty;
    empty.SetText("[Styles]\r\nSTName0=x\r\n");
    // c still holds the template loaded above, so a count of 0 also proves that loading replaces
    // the old contents. STName0 alone does not bring in a template.
    LoadStyleTemplatesFromINI(c, empty, "Styles");
    EXPECT_EQ(c.Count(), 0);
    // a 10-point size writes neither size key; an empty valid set writes no text keys
    TRVStyleTemplateCollection one;
    TRVStyleTemplate& t = one.Add();
    // Bold is set, but ValidTextProperties is still empty, so the first save must leave it out.
    t.TextStyle.Style.Include(fsBold);
    TRVIniFile out;
    SaveStyleTemplatesToINI(one, out, "S");
    EXPECT_FALSE(out.Text().contains("ST0Font"));
    t.ValidTextProperties = {rvfiSize, rvfiBold};
    SaveStyleTemplatesToINI(one, out, "S");
    // The size is valid now, yet 10 points is the default that the reader assumes, so the key is
    // left out. Bold has no such exception and is written as Yes.
    EXPECT_FALSE(out.ValueExists("S", "ST0FontSize"));
    EXPECT_EQ(out.ReadString("S", "ST0FontBold", {}), QStringLiteral("Yes"));
    t.TextStyle.SetSize(12);
    SaveStyleTemplatesToINI(one, out, "S");
    EXPECT_EQ(out.ReadInteger("S", "ST0FontSize", 0), 12);
}

// Key names match without regard to case, on reading, on a key repeated in the text and on
// writing; a key keeps its first spelling and place.
TEST(StyleINI, KeysMatchWithoutCaseAndKeepTheirPlace) {
    TRVIniFile ini;
    // ALPHA repeats Alpha within [S]: the later value 3 wins, but under the first spelling and in
    // the first place. The alpha in [T] is a separate key.
    ini.SetText("[S]\nAlpha=1\nBeta=2\nALPHA=3\n[T]\nalpha=t\n");
    const struct {
        const char* section;
        const char* key;
        const char* value;  // nullptr: absent
    } cases[] = {
        {"S", "alpha", "3"}, {"s", "ALPHA", "3"},     {"S", "beta", "2"},
        {"T", "Alpha", "t"}, {"S", "Gamma", nullptr}, {"U", "Alpha", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.section, c.key).toStdString());
        EXPECT_EQ(ini.ValueExists(c.section, c.key), c.value != nullptr);
        // For an absent key the reader returns the caller's default, here "-".
        EXPECT_EQ(ini.ReadString(c.section, c.key, "-"), c.value ? c.value : "-");
    }
    // Both the section and the key differ in case from the text, so this must update Beta in place
    // and not add a second key.
    ini.WriteString("s", "BETA", "4");
    ini.WriteString("S", "Gamma", "5");
    // Gamma is new, so it goes to the end of [S], ahead of the blank line that closes the section,
    // and not to the end of the text.
    EXPECT_EQ(ini.Lines(),
              (QStringList{"[S]", "Alpha=3", "Beta=4", "Gamma=5", "", "[T]", "alpha=t", ""}));
}

// Names that the plain "Key=Value" line cannot hold as they stand come back whole from the text
// form, and the plain key never spills onto a line of its own.
TEST(StyleINI, NamesWithControlCharactersSurviveSaveAndLoad) {
    // The last name is the hardest case: written raw, it would open a section of its own and put
    // an item count there.
    const QString names[] = {QStringLiteral("two\nlines"), QStringLiteral("dos\r\nbreak"),
                             QStringLiteral("ends\r"), QStringLiteral("tab\there"),
                             QStringLiteral("\n[Other]\nSTItemCount=0")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        TRVStyleTemplateCollection c;
        c.Add().SetName(name);
        // A second template shows that the entries after the awkward name are still read properly.
        c.Add().SetName(QStringLiteral("after"));
        TRVIniFile ini;
        SaveStyleTemplatesToINI(c, ini, "Styles");
        // The plain key must stay on one line whatever the name holds; the exact name is recovered
        // from the _Hex key.
        EXPECT_FALSE(ini.ReadString("Styles", "STName0", {}).contains(QLatin1Char('\n')));
        TRVIniFile again;
        again.SetText(ini.Text());
        TRVStyleTemplateCollection back;
        LoadStyleTemplatesFromINI(back, again, "Styles");
        ASSERT_EQ(back.Count(), 2);
        EXPECT_EQ(back[0].Name, c[0].Name);
        EXPECT_EQ(back[1].Name, QStringLiteral("after"));
        // Had the line break in the last name reached the text, this section would exist after
        // parsing.
        EXPECT_FALSE(again.ValueExists("Other", "STItemCount"));
    }
    // plain ASCII still writes no escaped key
    TRVStyleTemplateCollection c;
    c.Add().SetName(QStringLiteral("plain name"));
    TRVIniFile ini;
    SaveStyleTemplatesToINI(c, ini, "Styles");
    EXPECT_FALSE(ini.ValueExists("Styles", "STName0_Hex"));
}

TEST(StyleINI, LongTextPiecesAndListPictures) {
    TRVIniFile ini;
    // Long text is cut into pieces of 1000 characters numbered from 1. 1200 gives pieces of 1000
    // and 200; exactly 1000 must fit in one piece with no empty second key.
    for (int length : {1200, 1000}) {
        QString text(length, QChar('A'));
        ini.WriteLongText("S", "K" + QString::number(length), text);
        EXPECT_EQ(ini.ReadLongText("S", "K" + QString::number(length)), text);
    }
    EXPECT_EQ(ini.ReadString("S", "K1200_2", {}).size(), 200);
    EXPECT_FALSE(ini.ValueExists("S", "K1000_2"));
    // a whole style component whose list level holds a picture longer than one piece
    TRVStyle style;
    TRVListInfo list;
    TRVListLevel level;
    level.ListType = rvlstPicture;
    // A noisy pattern compresses badly, which keeps the PNG large enough to need more than one
    // piece.
    QImage noise(40, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 91) % 256, (x * y) % 256, (x ^ y) * 5 % 256));
    level.Picture = TRVGraphicObject::FromData(graphics::EncodePng(noise));
    // At two hex digits a byte, more than 500 bytes make more than 1000 characters, the length of
    // one piece. A smaller PNG would leave the splitting untested.
    ASSERT_GT(level.Picture->Data().size(), 500);
    level.Font = TRVMarkerFont{QStringLiteral("Symbol"), 11, {fsBold, fsItalic}, clRed, 2};
    level.FormatStringW = QStringLiteral("\u2022");
    list.Levels = {level};
    style.ListStyles = {list};
    style.TextStyles[0].StyleName = QStringLiteral("Grundtext \u00e4");
    TRVIniFile whole;
    SaveStyleToINI(style, whole, "RVStyle");
    EXPECT_TRUE(whole.ValueExists("RVStyle", "List0LvlPicture0_1"));
    // The marker font is packed into one comma-separated value, with bold and italic joined as BI
    // and the colour written by name.
    EXPECT_EQ(whole.ReadString("RVStyle", "List0LvlFont0", {}),
              QStringLiteral("Symbol,11,BI,0,clRed,2"));
    TRVIniFile text;
    // Passing through Text() covers the line form as well, including the non-ASCII style name and
    // the bullet character.
    text.SetText(whole.Text());
    TRVStyle back;
    LoadStyleFromINI(back, text, "RVStyle");
    ASSERT_EQ(back.ListStyles.size(), 1u);
    const TRVListLevel& l = back.ListStyles[0].Levels[0];
    // Stops here if no picture came back, since the next line dereferences it.
    ASSERT_TRUE(l.Picture);
    EXPECT_EQ(l.Picture->Data(), level.Picture->Data());
    EXPECT_EQ(l.Font, level.Font);
    EXPECT_EQ(l.FormatStringW, level.FormatStringW);
    EXPECT_EQ(back.TextStyles[0].StyleName, style.TextStyles[0].StyleName);
    // These two styles come from a new TRVStyle and were not changed above, so the Jump flag must
    // survive for style 4 and stay clear for style 3.
    EXPECT_TRUE(back.TextStyles[4].Jump);
    EXPECT_FALSE(back.TextStyles[3].Jump);
    EXPECT_EQ(back.ParaStyles.size(), style.ParaStyles.size());
}

TEST(StyleINI, SetFilesConvertUnits) {
    QTemporaryDir dir;
    TRVStyleTemplateCollection c;
    TRVStyleTemplate& t = c.Add();
    t.SetName("Indented");
    // 1440 twips are one inch. Loading the set in pixels must give 96, the pixels in an inch at 96
    // DPI.
    t.ParaStyle.LeftIndent = 1440;
    t.ValidParaProperties = {rvpiLeftIndent};
    QString file = dir.filePath("default.fxs");
    ASSERT_TRUE(SaveToRVST(c, file, rvstuTwips));
    TRVStyleTemplateCollection back;
    ASSERT_TRUE(LoadFromRVST(back, file, rvstuPixels));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back[0].ParaStyle.LeftIndent, 96);
    // A file that does not exist is reported through the return value, not by an exception.
    EXPECT_FALSE(LoadFromRVST(back, dir.filePath("missing.fxs"), rvstuPixels));
    // inserting a set replaces same-named templates and adds the others with their links
    TRVStyleTemplateCollection target = standard();
    TRVStyleTemplateCollection extra;
    TRVStyleTemplate& normal = extra.Add();
    normal.SetName("Normal");
    normal.TextStyle.FontName = "Tahoma";
    normal.ValidTextProperties = {rvfiFontName};
    TRVStyleTemplate& child = extra.Add();
    child.SetName("Child");
    // The link uses Normal's Id within extra. After the insertion it must point to the Normal of
    // the target set, whatever Id that one has.
    child.ParentId = normal.Id;
    ASSERT_TRUE(SaveToRVST(extra, file, rvstuPixels));
    ASSERT_TRUE(InsertFromRVST(target, file, rvstuPixels));
    // 44 standard templates plus Child make 45, because the incoming Normal replaces the existing
    // one instead of adding to the count.
    EXPECT_EQ(target.Count(), 45);
    EXPECT_EQ(target.FindByName("Normal")->TextStyle.FontName, QStringLiteral("Tahoma"));
    EXPECT_EQ(target.FindByName("Child")->ParentId, target.FindByName("Normal")->Id);
}

TEST(StyleTemplates, ParentRulesGiveTheirMessages) {
    TRVStyleTemplateCollection c = standard();
    // FindByName returns a const pointer while SetParent needs a template it can change, hence the
    // cast. FindById, used further down, needs none.
    TRVStyleTemplate* strong = const_cast<TRVStyleTemplate*>(c.FindByName("Strong"));
    TRVStyleTemplate* quote = const_cast<TRVStyleTemplate*>(c.FindByName("Quote"));
    // Turns the outcome of SetParent into a string: the exception's message when the parent is
    // refused, empty when it is accepted.
    auto message = [&](TRVStyleTemplate& t, int parent) -> QString {
        try {
            c.SetParent(t, parent);
        } catch (const ERVStyleTemplateError& e) {
            return e.Message();
        }
        return {};
    };
    EXPECT_EQ(message(*strong, quote->Id), QStringLiteral("Wrong kind of StyleTemplate parent"));
    // Hyperlink is a text template, so Quote cannot take it as its parent.
    EXPECT_EQ(message(*quote, c.FindByName("Hyperlink")->Id),
              QStringLiteral("Wrong kind of StyleTemplate parent"));
    const TRVStyleTemplate* normal = c.NormalStyleTemplate();
    // Quote already descends from Normal, so this link would close a loop.
    EXPECT_EQ(message(const_cast<TRVStyleTemplate&>(*normal), quote->Id),
              QStringLiteral("Circular references in StyleTemplates are not allowed"));
    // A template as its own parent is the shortest possible loop and gets the same message.
    EXPECT_EQ(message(*quote, quote->Id),
              QStringLiteral("Circular references in StyleTemplates are not allowed"));
    EXPECT_TRUE(message(*c.FindById(c.FindByName("Block Text")->Id), quote->Id).isEmpty());
    // names: generated, unique, exact
    EXPECT_EQ(c.MakeNameUnique("Quote"), QStringLiteral("Quote (2)"));
    // Names are compared with case, so "quote" does not clash with "Quote" and stays as it is.
    EXPECT_EQ(c.MakeNameUnique("quote"), QStringLiteral("quote"));
    // Starts the generated names from 1 again, so the two names below do not depend on earlier
    // additions.
    c.ResetNameCounter();
    EXPECT_EQ(c.Add().Name, QStringLiteral("Style 1"));
    EXPECT_EQ(c.Add().Name, QStringLiteral("Style 2"));
}

TEST(StyleTemplates, ApplyingAndDifferences) {
    TRVStyleTemplateCollection c = standard();
    const TRVStyleTemplate* h1 = c.FindByName("heading 1");
    const TRVStyleTemplate* link = c.FindByName("Hyperlink");
    TFontInfo f;
    f.Color = clGreen;
    // Properties listed here count as set by hand, and applying templates must not overwrite them.
    f.ModifiedProps = {rvfiColor};  // the author's own colour stays
    // The paragraph template and the text template are combined: bold and size come from the
    // first, underline from the second, and both Ids are recorded in f.
    c.ApplyToTextStyle(f, h1, link);
    EXPECT_TRUE(f.Style.Has(fsBold));                // from heading 1
    EXPECT_TRUE(f.Style.Has(fsUnderline));           // from Hyperlink
    EXPECT_EQ(f.SizeDouble, 32);                     // heading 1: 16 points
    EXPECT_EQ(f.FontName, QStringLiteral("Arial"));  // inherited from Normal
    EXPECT_EQ(f.Color, clGreen);
    EXPECT_EQ(f.ParaStyleTemplateId, h1->Id);
    EXPECT_EQ(f.StyleTemplateId, link->Id);
    f.Style.Exclude(fsBold);
    // Works out ModifiedProps again by comparing f with what the two templates give. Bold was just
    // removed and the colour is still green, so those two are listed; the size and the font name
    // match and are not.
    c.UpdateModifiedTextStyleProperties(f, h1, link);
    EXPECT_EQ(f.ModifiedProps, (TRVFontInfoProperties{rvfiBold, rvfiColor}));
    TParaInfo p;
    // Unlike the colour above, this 5 is not marked as modified, so applying Quote replaces it
    // with 48.
    p.LeftIndent = 5;
    c.ApplyToParaStyle(p, c.FindByName("Quote"));
    EXPECT_EQ(p.LeftIndent, 48);
    EXPECT_EQ(p.RightIndent, 48);
}
