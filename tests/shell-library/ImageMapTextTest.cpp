// The image map text: its fields with quoting, the shapes read back (with the ways a text can be
// cut short or malformed), and the HTML areas written from it.
#include <gtest/gtest.h>

#include "editor/u_Fxn_ImageMapText.h"
#include "editor/u_Fxn_RVItems.h"

namespace {

using namespace fxn;
using K = TFxnImageMapShape::TKind;

// Only the fields of a rectangle are set; those of the other kinds keep their defaults, which
// matters when whole shapes are compared.
TFxnImageMapShape rect(int l, int t, int r, int b, QString title, QString link) {
    TFxnImageMapShape s;
    s.Kind = K::Rectangle;
    s.Left = l, s.Top = t, s.Right = r, s.Bottom = b;
    s.Title = std::move(title), s.Link = std::move(link);
    return s;
}

TEST(ImageMapText, FieldsAreQuotedWhereNeeded) {
    const QStringList fields = {"R", "A|B \"x\"", "", " spaced ", "\"", "|"};
    const QString text = FxnJoinImageMapFields(fields);
    // Only a bar or a quote makes a field quoted; spaces and empty fields stay bare. Quotes inside
    // are doubled, so a field of one quote becomes four: the outer two and the doubled one.
    EXPECT_EQ(text, QStringLiteral("R|\"A|B \"\"x\"\"\"|| spaced |\"\"\"\"|\"|\""));
    EXPECT_EQ(FxnSplitImageMapFields(text), fields);
    // An empty text has no fields at all, not one empty field.
    EXPECT_TRUE(FxnSplitImageMapFields(QString()).isEmpty());
}

TEST(ImageMapText, ShapesRoundTrip) {
    TFxnImageMapShape circle;
    circle.Kind = K::Circle;
    circle.X = 10, circle.Y = -4, circle.Radius = 7;
    circle.Title = QStringLiteral("Caf\u00e9 \U0001F600");
    TFxnImageMapShape poly;
    poly.Kind = K::Polygon;
    // A polygon is written with its number of points first, so these three become P|3|0|0|9|0|9|9,
    // followed by title and link.
    poly.Points = {{0, 0}, {9, 0}, {9, 9}};
    poly.Link = QStringLiteral("topic://intro|popup");
    const std::vector<TFxnImageMapShape> shapes = {
        rect(1, 2, 30, 40, QStringLiteral("A|B \"x\""), QStringLiteral("http://x.y/")), circle,
        poly};
    const QString text = FxnWriteImageMapText(shapes);
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("R|1|2|30|40|\"A|B \"\"x\"\"\"|http://x.y/|C|10|-4|7|")))
        << text.toStdString();
    // The polygon has no title, which leaves two bars in a row before the link. The link holds a
    // bar itself and is therefore quoted.
    EXPECT_TRUE(text.endsWith(QStringLiteral("|P|3|0|0|9|0|9|9||\"topic://intro|popup\"")));
    const TFxnImageMapReading back = FxnReadImageMapText(text);
    EXPECT_TRUE(back.Complete);
    EXPECT_EQ(back.Shapes, shapes);
    EXPECT_EQ(FxnWriteImageMapText({}), QString());
}

// Shapes follow each other without a separator of their own, so the reader can't find the next
// start after a bad one. It keeps the shapes before it and clears Complete.
TEST(ImageMapText, ReadingStopsAtMalformedShapes) {
    struct Case {
        const char* Text;
        int Shapes;
        bool Complete;
    };
    // The number of fields decides: "R|1|2|3|4|t|" has an empty link and is whole, without the
    // last bar it is cut short. "P|2|1|2|t|l" promises two points, so six fields after the count,
    // and has four. A coordinate that is no number is read as 0, but a point count that is none
    // ends the reading.
    const Case cases[] = {
        {"", 0, true},
        {"R|1|2|3|4|t|", 1, true},
        {"R|a|2|x|4|t|l", 1, true},  // non-numbers read as 0
        {"X|1|2|3|4|t|l", 0, false},
        {"r|1|2|3|4|t|l", 0, false},  // kinds are case-sensitive
        {"R|1|2|3|4|t", 0, false},
        {"R|1|2|3|4|t|l|Q", 1, false},
        {"C|1|2|3|t", 0, false},
        {"P|-1|t|l", 0, false},
        {"P|2|1|2|t|l", 0, false},
        {"P|99999999999|1|2|t|l", 0, false},
        {"P|x|t|l", 0, false},
        {"P|0|t|l", 1, true},
        {"P|1|t", 0, false},
        {"C|5|5|2|a|b|P|1|3|4|c|d", 2, true},
    };
    for (const Case& c : cases) {
        const TFxnImageMapReading r = FxnReadImageMapText(QString::fromUtf8(c.Text));
        EXPECT_EQ(int(r.Shapes.size()), c.Shapes) << c.Text;
        EXPECT_EQ(r.Complete, c.Complete) << c.Text;
    }
    EXPECT_EQ(FxnReadImageMapText(QStringLiteral("R|a|2|x|4|t|l")).Shapes[0].Left, 0);
}

// The limit is 255 UTF-16 units. After 254 letters the emoji takes units 255 and 256, so a plain
// cut would keep half of it; the title ends at 254 instead. The link has no pairs and keeps the
// full 255.
TEST(ImageMapText, TitlesAndLinksAreCutWithoutSplittingPairs) {
    const QString longTitle =
        QString(254, QLatin1Char('a')) + QStringLiteral("\U0001F600") + QStringLiteral("tail");
    const TFxnImageMapReading r = FxnReadImageMapText(
        FxnWriteImageMapText({rect(0, 0, 1, 1, longTitle, QString(300, QLatin1Char('l')))}));
    ASSERT_EQ(r.Shapes.size(), 1u);
    EXPECT_EQ(r.Shapes[0].Title, QString(254, QLatin1Char('a')));
    EXPECT_EQ(r.Shapes[0].Link.size(), 255);
}

TEST(ImageMapText, HtmlAreasKeepQuotedFieldsInPlace) {
    struct Case {
        QString Map, Html;
    };
    // The first title holds a bar, which must not shift the fields after it, and quotes, which are
    // written as &#34;. In the second text the Left field unquotes to "><script> with a quote in
    // front, and comes out as 0.
    const Case cases[] = {
        {FxnWriteImageMapText(
             {rect(1, 2, 3, 4, QStringLiteral("A|B \"x\""), QStringLiteral("http://x.y/"))}),
         "<area shape=\"rect\" coords=\"1,2,3,4\" alt=\"A|B &#34;x&#34;\" "
         "title=\"A|B &#34;x&#34;\" href=\"http://x.y/\" />"},
        // A coordinate is always a number, whatever the text holds.
        {"R|\"\"\"><script>\"|2|3|4|t|l",
         "<area shape=\"rect\" coords=\"0,2,3,4\" alt=\"t\" title=\"t\" href=\"l\" />"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertImageMapTextToHtml(c.Map), c.Html) << c.Map.toStdString();
}

}  // namespace
