// Picture attributes in both forms: borders, sizes, spacing, alignment and the image-list extras.
#include <gtest/gtest.h>

#include "tests/richtext-html/HTMLFixtures.h"

namespace fxn::test {
namespace {

// The first <img ...> tag of a document holding one item, written in the CSS form or without
// CSS; every picture location is "pic.png".
QByteArray imgTag(std::unique_ptr<TCustomRVItemInfo> item, TRVSaveOptions o, bool css) {
    HDoc d;
    // The document takes over the item, so each call needs a newly built one.
    d->AddItem(std::move(item), 0);
    TRVHTMLSavingData sd;
    sd.SaveOptions = o;
    // Both CSS fields follow the one flag, so the picture is written either wholly with style
    // properties or wholly with old attributes.
    sd.UseCSS = css;
    sd.CSSVersion = css;
    sd.OnHTMLSaveImage = [](TCustomRVData&, int, const QString&, TColor, QString& loc, bool& def) {
        loc = QStringLiteral("pic.png");
        // With def cleared no file is written, and the fixed name keeps the expected tags the same
        // in each case.
        def = false;
    };
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    EXPECT_TRUE(RVSaveHTMLDataToStream(*d, b, clNone, sd));
    const QByteArray out = b.data();
    const int at = out.indexOf("<img");
    // When there is no picture tag the whole output is returned, so the failed comparison shows
    // what was written instead.
    if (at < 0) return out;
    return out.mid(at, out.indexOf('>', at) - at + 1);
}

std::unique_ptr<TCustomRVItemInfo> picture(int border, int spacing, int outerH, int outerV,
                                           TRVVAlign align) {
    // The item is made without a document; imgTag adds it to one later.
    auto g = std::make_unique<TRVGraphicItemInfo>(nullptr);
    // The size of 8 by 6 is what the case with sizes expects as width and height.
    g->Image = pngPicture(qRgb(1, 2, 3), 8, 6);
    g->BorderWidth = border;
    g->Spacing = spacing;
    g->OuterHSpacing = outerH;
    g->OuterVSpacing = outerV;
    g->VAlign = align;
    return g;
}

TEST(PictureHTML, AttributesInBothForms) {
    const TRVSaveOptions ed = editorOptions();  // holds rvsoNoHypertextImageBorders
    TRVSaveOptions sizes = ed;
    sizes.Include(rvsoImageSizes);
    // The sets build on each other: plain drops the option that forces border=0, and xhtml is
    // plain with quoted values and a self-closed tag.
    TRVSaveOptions plain = ed;
    plain.Exclude(rvsoNoHypertextImageBorders);
    TRVSaveOptions xhtml = plain;
    xhtml.Include(rvsoXHTML);
    // The CSS form writes inner spacing as padding and outer spacing as a margin, vertical first:
    // outerV 4 and outerH 3 give "4px 3px". Plain HTML has only hspace and vspace, so the two are
    // added: spacing 2 with outerH 3 gives hspace=5, and with outerV 0 vspace=2.
    struct Case {
        const char* name;
        int border, spacing, outerH, outerV;
        TRVVAlign align;
        TRVSaveOptions options;
        bool css;
        const char* expected;
    } cases[] = {
        {"css", 0, 1, 0, 0, rvvaBaseline, ed, true,
         "<img alt=\"\" style=\"padding : 1px;\" src=\"pic.png\">"},
        {"css with sizes", 0, 1, 0, 0, rvvaBaseline, sizes, true,
         "<img width=8 height=6 alt=\"\" style=\"padding : 1px;\" src=\"pic.png\">"},
        {"css border and margins", 2, 0, 3, 4, rvvaMiddle, ed, true,
         "<img alt=\"\" style=\"vertical-align: middle; border : #000000 solid 2px; margin : "
         "4px 3px;\" src=\"pic.png\">"},
        {"no css: hypertext borders off, spacing", 0, 1, 0, 0, rvvaBaseline, ed, false,
         "<img border=0 alt=\"\" hspace=1 vspace=1 src=\"pic.png\">"},
        {"no css: border, outer spacing, alignment", 2, 2, 3, 0, rvvaAbsMiddle, plain, false,
         "<img align=absmiddle border=2 alt=\"\" hspace=5 vspace=2 src=\"pic.png\">"},
        {"no css: no border, no spacing", 0, 0, 0, 0, rvvaRight, plain, false,
         "<img align=right alt=\"\" src=\"pic.png\">"},
        {"no css xhtml: quoted values", 1, 0, 0, 0, rvvaLeft, xhtml, false,
         "<img align=\"left\" border=\"1\" alt=\"\" src=\"pic.png\" />"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            imgTag(picture(c.border, c.spacing, c.outerH, c.outerV, c.align), c.options, c.css)
                .toStdString(),
            std::string(c.expected))
            << c.name;
}

TEST(PictureHTML, ExtraImageString) {
    TRVHTMLSavingData sd;
    // The string begins and ends with a space so that it can stand between other attributes, and
    // it is a single space when there is nothing to add. The flag noSize suppresses the size even
    // when rvsoImageSizes is set.
    struct Case {
        bool noBorders, sizes, noSize;
        const char* expected;
    } cases[] = {
        {false, false, false, " "},
        {true, false, false, " border=0 "},
        {false, true, false, " width=16 height=9 "},
        {true, true, false, " border=0 width=16 height=9 "},
        {true, true, true, " border=0 "},
    };
    for (const Case& c : cases) {
        // One sd serves all cases, so its options are emptied before the two under test are set.
        sd.SaveOptions = {};
        sd.SaveOptions.Set(rvsoNoHypertextImageBorders, c.noBorders);
        sd.SaveOptions.Set(rvsoImageSizes, c.sizes);
        EXPECT_EQ(sd.GetExtraIMGStr(16, 9, c.noSize), QByteArray(c.expected)) << c.expected;
    }
}

}  // namespace
}  // namespace fxn::test
