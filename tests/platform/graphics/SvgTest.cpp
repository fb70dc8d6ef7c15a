// SVG pictures from other people: the sanitised copy keeps what draws and loses every reference
// outside the document and everything a browser would run; rendering reads no file.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "SentinelFile.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/Svg.h"

using namespace fxn::graphics;

namespace {

// What a sanitised document holds, read back as XML: element names, attribute names with their
// values, and the text.
struct Parsed {
    bool wellFormed = false;
    QStringList elements;
    QStringList attributes;  // "name=value"
    QString text;
};

// Names are stored in lower case and without their prefix, so href and xlink:href both become
// "href=", and h:script becomes "script". One expected string thus covers each spelling.
Parsed parse(const QByteArray& bytes) {
    Parsed p;
    QXmlStreamReader in(bytes);
    while (!in.atEnd()) {
        switch (in.readNext()) {
            case QXmlStreamReader::StartElement:
                p.elements << in.name().toString().toLower();
                for (const QXmlStreamAttribute& a : in.attributes())
                    p.attributes << a.name().toString().toLower() + u'=' + a.value().toString();
                break;
            // The reader reports CDATA sections as characters as well, so script text wrapped in
            // one would show up here.
            case QXmlStreamReader::Characters:
                p.text += in.text();
                break;
            case QXmlStreamReader::DTD:
            // Both are recorded under one made-up element name, so the tests can look for them in
            // the same list as real elements.
            case QXmlStreamReader::ProcessingInstruction:
                p.elements << QStringLiteral("<dtd or instruction>");
                break;
            default:
                break;
        }
    }
    // Also false for a document that breaks off: the reader then stops with an error, and the
    // lists hold what came before it.
    p.wellFormed = !in.hasError();
    return p;
}

// Declares both namespaces, without which the xlink: prefix in the bodies would not be
// well-formed. The size of 40 x 20 is what the decoding test expects from PixelSize.
QByteArray svg(const QByteArray& body, const QByteArray& rootAttributes = {}) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"40\" height=\"20\" " +
           rootAttributes + ">" + body + "</svg>";
}

QByteArray redPng() {
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    return EncodePng(red);
}

// The limits leave room for shades changed by scaling, and fully transparent pixels do not count.
// A single matching pixel is enough.
bool anyRed(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 0 && c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
        }
    return false;
}

}  // namespace

TEST(Svg, LeavesOutReferencesScriptsAndEventsAndKeepsTheDrawing) {
    struct Case {
        const char* what;
        QByteArray document;
        const char* lost;  // an element or "attribute=" prefix that must be gone
    };
    // Some rows spell the same thing in an unusual way: the script address has a leading space,
    // mixed case and an encoded tab, and the split style has an element between two pieces of its
    // text, so the second piece must be examined as well.
    const Case cases[] = {
        {"local file", svg("<image xlink:href=\"/etc/hostname\" width=\"4\" height=\"4\"/>"),
         "href="},
        {"climbing path",
         svg("<image href=\"../../../../etc/hostname\" width=\"4\" height=\"4\"/>"), "href="},
        {"file address", svg("<image xlink:href=\"file:///etc/passwd\"/>"), "href="},
        {"web address", svg("<image xlink:href=\"http://example.invalid/x.png\"/>"), "href="},
        {"svg in data", svg("<image xlink:href=\"data:image/svg+xml;base64,PHN2Zy8+\"/>"), "href="},
        {"script address", svg("<a xlink:href=\" JaVa&#9;ScRiPt:alert(1)\"><rect/></a>"), "href="},
        {"script", svg("<script>alert(1)</script><rect/>"), "script"},
        {"cdata script", svg("<script><![CDATA[alert(1)]]></script>"), "script"},
        {"onload", svg("<rect/>", "onload=\"alert(1)\""), "onload="},
        {"event in upper case", svg("<rect ONCLICK=\"alert(1)\"/>"), "onclick="},
        {"foreign object",
         svg("<foreignObject><div xmlns=\"http://www.w3.org/1999/xhtml\">x</div></foreignObject>"),
         "foreignobject"},
        {"xhtml script",
         svg("<h:script xmlns:h=\"http://www.w3.org/1999/xhtml\">alert(1)</h:script>"), "script"},
        {"animated reference",
         svg("<a><set attributeName=\"xlink:href\" to=\"javascript:alert(1)\"/><rect/></a>"),
         "set"},
        {"animated event", svg("<rect><animate attributeName=\"onbegin\" to=\"x\"/></rect>"),
         "animate"},
        {"outside fill", svg("<rect fill=\"url(http://example.invalid/p#g)\"/>"), "fill="},
        {"style import", svg("<style>@import url(/etc/x.css);</style><rect/>"), "@import"},
        {"split style", svg("<style><g/>@import url(/etc/x.css);</style><rect/>"), "@import"},
        {"style address", svg("<rect style=\"fill:url('file:///etc/x')\"/>"), "style="},
        {"stylesheet instruction", "<?xml-stylesheet href=\"/etc/x.xsl\"?>" + svg("<rect/>"),
         "<dtd or instruction>"},
        {"iframe", svg("<iframe src=\"http://example.invalid\"/>"), "iframe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed p = parse(SanitizeSvg(c.document));
        ASSERT_TRUE(p.wellFormed);
        // Must stop the test here, because first() on an empty list is not allowed.
        ASSERT_FALSE(p.elements.isEmpty());
        EXPECT_EQ(p.elements.first(), "svg");
        const QString lost = QString::fromLatin1(c.lost);
        // A name ending in "=" is looked for at the start of the "name=value" entries. Anything
        // else must be neither a whole element name nor a part of the text, so "set" does not
        // match a longer element name, and "@import" is found in the text.
        if (lost.endsWith(u'='))
            EXPECT_TRUE(p.attributes.filter(QRegularExpression("^" + lost)).isEmpty())
                << p.attributes.join(u' ').toStdString();
        else
            EXPECT_FALSE(p.elements.contains(lost) || p.text.contains(lost))
                << p.elements.join(u' ').toStdString();
        // Applies to each row: when a script element goes, its content must go with it and not
        // stay behind as plain text.
        EXPECT_FALSE(p.text.contains("alert")) << p.text.toStdString();
    }
}

TEST(Svg, KeepsInnerReferencesRasterPicturesAndTheRestOfTheDrawing) {
    // An embedded PNG is the counterpart of the embedded SVG refused above: data addresses are
    // judged by their type.
    const QByteArray raster = "data:image/png;base64," + redPng().toBase64();
    const Parsed p = parse(SanitizeSvg(svg(
        "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#f00\"/></linearGradient>"
        "<linearGradient id=\"h\" xlink:href=\"#g\"/></defs>"
        "<style>rect { stroke: blue }</style>"
        "<rect id=\"r\" fill=\"url(#h)\" width=\"10\" height=\"10\"/><use xlink:href=\"#r\" "
        "x=\"12\"/>"
        "<image xlink:href=\"" +
        raster +
        "\" width=\"8\" height=\"8\"/>"
        "<text xml:space=\"preserve\" x=\"1\" y=\"18\">A &amp; B</text>")));
    ASSERT_TRUE(p.wellFormed);
    // Compares the whole list in document order, so an element that is lost, added or moved fails.
    EXPECT_EQ(p.elements, QStringList({"svg", "defs", "lineargradient", "stop", "lineargradient",
                                       "style", "rect", "use", "image", "text"}));
    EXPECT_TRUE(p.attributes.contains("href=#g"));
    EXPECT_TRUE(p.attributes.contains("href=#r"));
    EXPECT_TRUE(p.attributes.contains("fill=url(#h)"));
    EXPECT_TRUE(p.attributes.contains("href=" + QString::fromLatin1(raster)));
    EXPECT_TRUE(p.attributes.contains("space=preserve"));
    EXPECT_TRUE(p.text.contains("rect { stroke: blue }"));
    // The reader turns the entity back into a plain sign. A sanitiser that wrote the sign
    // unescaped would break the document, and one that escaped it twice would give "A &amp; B"
    // here.
    EXPECT_TRUE(p.text.contains("A & B"));
}

TEST(Svg, RefusesWhatIsNotAWellFormedSvgDocument) {
    const QByteArray cases[] = {
        "", "<svg", "<html><svg/></html>", "<svg xmlns=\"http://www.w3.org/2000/svg\"><g></svg>",
        // an entity the document does not declare (an external one is never read)
        "<!DOCTYPE svg [<!ENTITY x SYSTEM \"/etc/hostname\">]>"
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>&x;</text></svg>"};
    for (const QByteArray& c : cases) {
        const QByteArray clean = SanitizeSvg(c);
        // Two outcomes are accepted: nothing at all, or a well-formed document whose text is
        // empty.
        if (clean.isEmpty()) continue;
        // an external entity may be kept as nothing, never as the file's text
        const Parsed p = parse(clean);
        EXPECT_TRUE(p.wellFormed) << c.constData();
        EXPECT_TRUE(p.text.trimmed().isEmpty()) << c.constData();
    }
    QString error;
    EXPECT_TRUE(SanitizeSvg("<svg><g></svg>", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(Svg, DecodingReadsNoFileTheDocumentNames) {
    // These locals are declared before the application and so outlive it, as Qt requires of argc
    // and argv.
    int argc = 1;
    char name[] = "svg";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    fxn::test::SentinelFile sentinel(dir.filePath("private.png"), redPng());
    // Without a working watch, the count of zero opens checked below would prove nothing.
    ASSERT_TRUE(sentinel.Watching());
    // The second document names the file relative to the current directory, the other two by its
    // absolute path and by a file address.
    const QString relative = QDir::current().relativeFilePath(sentinel.Path());
    const QByteArray documents[] = {
        svg("<image xlink:href=\"" + sentinel.Path().toUtf8() + "\" width=\"40\" height=\"20\"/>"),
        svg("<image href=\"" + relative.toUtf8() + "\" width=\"40\" height=\"20\"/>"),
        svg("<image xlink:href=\"file://" + sentinel.Path().toUtf8() +
            "\" width=\"40\" height=\"20\"/>"),
    };
    for (const QByteArray& d : documents) {
        SCOPED_TRACE(d.constData());
        EXPECT_EQ(DetectFormat(d), PictureFormat::Svg);
        EXPECT_EQ(PixelSize(d), QSize(40, 20));
        const QImage image = Decode(d);
        // The document itself must still be drawn, only without the picture it names.
        ASSERT_FALSE(image.isNull());
        // Red would mean that the content of the file reached the picture, and the count below
        // also catches an open that leaves no trace in it. The count is read after both the full
        // and the scaled decoding.
        EXPECT_FALSE(anyRed(image));
        EXPECT_FALSE(anyRed(DecodeScaled(d, 10)));
        EXPECT_EQ(sentinel.Opens(), 0);
    }
    // The same picture inside the document is drawn.
    const QByteArray inside = svg("<image xlink:href=\"data:image/png;base64," +
                                  redPng().toBase64() + "\" width=\"40\" height=\"20\"/>");
    // Shows that anyRed recognises this picture when it is drawn, which gives the negative checks
    // above their meaning.
    EXPECT_TRUE(anyRed(Decode(inside)));
}
