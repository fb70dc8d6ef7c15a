// The page background picture in the body CSS of a whole page.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "tests/richtext-html/HTMLFixtures.h"

namespace fxn::test {
namespace {

// The body CSS of a page whose background has the given style; with a location from the
// picture question when `asked` is not empty, else saved into `path`.
std::string bodyOf(int backgroundStyle, TRVSaveOptions o, const QString& asked,
                   const QString& path = {}) {
    HDoc d;
    d->AddText(QStringLiteral("x"), 0, 0);
    d->GetRootProperties()->BackgroundStyle = backgroundStyle;
    // The picture is set for each style, 0 included, so the style number alone decides whether it
    // is written.
    d->GetRootProperties()->BackgroundImage = pngPicture(qRgb(9, 9, 9));
    TRVHTMLSavingData sd;
    if (!asked.isEmpty())
        sd.OnHTMLSaveImage = [asked](TCustomRVData&, int itemNo, const QString&, TColor,
                                     QString& loc, bool& def) {
            // The background belongs to the page and not to an item, so it is reported with item
            // number -1.
            EXPECT_EQ(itemNo, -1);
            loc = asked;
            // Clearing def makes the writer use the location given here instead of saving the
            // picture itself.
            def = false;
        };
    const QByteArray out = html(*d, o, path, &sd);
    if (o.Has(rvsoInlineCSS)) {
        // In the inline form the rule sits in the style attribute of the body tag, so the whole
        // tag is cut out, closing bracket included.
        const int at = out.indexOf("<body");
        return out.mid(at, out.indexOf('>', at) - at + 1).toStdString();
    }
    const int at = out.indexOf("body {");
    return out.mid(at, out.indexOf('}', at) - at + 1).toStdString();
}

TEST(PageBackground, PictureStylesInTheBodyRule) {
    const TRVSaveOptions o = TRVSaveOptions{rvsoUTF8};
    // All picture styles share this beginning. The location is handed over with a backslash and
    // must come out with a forward slash.
    const std::string head =
        "body {\r\n margin: 0px 0px 0px 0px;\r\n background-image: "
        "url(\"img/back.png\");\r\n background-repeat: ";
    // Style 1 stretches the picture, 2 and 3 tile it and differ only in whether it scrolls with
    // the page, and the others place it once at the centre or in a corner.
    struct Case {
        int style;
        const char* rest;
    } cases[] = {
        {1, "no-repeat;\r\n background-attachment: fixed;\r\n background-size: 100% 100%;\r\n}"},
        {2, "repeat;\r\n background-attachment: fixed;\r\n}"},
        {3, "repeat;\r\n background-attachment: scroll;\r\n}"},
        {4,
         "no-repeat;\r\n background-attachment: fixed;\r\n background-position: center "
         "center;\r\n}"},
        {5, "no-repeat;\r\n background-attachment: fixed;\r\n background-position: top left;\r\n}"},
        {8,
         "no-repeat;\r\n background-attachment: fixed;\r\n background-position: bottom "
         "right;\r\n}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bodyOf(c.style, o, QStringLiteral("img\\back.png")), head + c.rest) << c.style;
    // Style 0 leaves just the margins, although a picture is set.
    EXPECT_EQ(bodyOf(0, o, QStringLiteral("img\\back.png")),
              "body {\r\n margin: 0px 0px 0px 0px;\r\n}");
}

TEST(PageBackground, InlineFormAndDefaultSaving) {
    TRVSaveOptions inl{rvsoUTF8};
    inl.Include(rvsoInlineCSS);
    // The URL is in single quotes here, because the double quotes already delimit the style
    // attribute.
    EXPECT_EQ(bodyOf(2, inl, QStringLiteral("back.png")),
              "<body style=\"margin: 0px 0px 0px 0px; background-image: url('back.png'); "
              "background-repeat: repeat; background-attachment: fixed;\">");
    QTemporaryDir dir;
    // An empty location installs no handler, so the writer saves the picture into the folder under
    // its own numbered name.
    EXPECT_EQ(bodyOf(2, inl, {}, dir.path() + "/"),
              "<body style=\"margin: 0px 0px 0px 0px; background-image: url('1.png'); "
              "background-repeat: repeat; background-attachment: fixed;\">");
    EXPECT_TRUE(QFile::exists(dir.path() + "/1.png"));
}

}  // namespace
}  // namespace fxn::test
