// An image map in a topic built into the HTML site by the program's build command: the page's
// areas carry every title and link as attribute text (read back by libxml2's HTML parser, the
// page checked by xmllint), and no element or attribute the texts name.
#include <libxml/HTMLparser.h>

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "Fxn7Process.h"
#include "LibraryFixture.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_ImageMapText.h"
#include "richtext/RVEdit.h"

namespace librarytest {
namespace {

using namespace fxn;
using K = TFxnImageMapShape::TKind;

// The list keeps the names as they came, so an extra or misplaced attribute shows when it is
// compared; the hash gives the value of a name but knows no order.
struct Area {
    QStringList Attributes;  // names, in the page's order
    QHash<QString, QString> Values;
};

// libxml2 keeps its strings in UTF-8, whatever the encoding of the page, and xmlChar is an
// unsigned char, hence the cast. A null pointer gives a null QString.
QString textOf(const xmlChar* aText) {
    return QString::fromUtf8(reinterpret_cast<const char*>(aText));
}

// The areas of a page, and the names of every element under its maps.
void walk(xmlNode* aNode, bool anInMap, std::vector<Area>& oAreas, QStringList& oInMap) {
    // Siblings are taken by the loop and children by recursion, so elements arrive in document
    // order; a null node simply ends the walk.
    for (xmlNode* n = aNode; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        const QString name = textOf(n->name).toLower();
        // The map element itself is not listed, because the flag is only raised for its children.
        if (anInMap) oInMap << name;
        if (name == u"area") {
            Area area;
            for (xmlAttr* a = n->properties; a; a = a->next) {
                const QString attr = textOf(a->name).toLower();
                // The content comes back with its entities resolved, so an escaped quote is a
                // plain quote here. It is a copy that the caller must release, which is done once
                // textOf has made a QString of it.
                xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
                area.Attributes << attr;
                area.Values.insert(attr, textOf(v));
                xmlFree(v);
            }
            oAreas.push_back(area);
        }
        // The flag is passed by value: it holds for everything below a map, however deep, and the
        // siblings after the map do not inherit it.
        walk(n->children, anInMap || name == u"map", oAreas, oInMap);
    }
}

class ImageMapSite : public Library {};

// The item is filled, placed in topic One, built into a site by the program, and the page then
// read back. Each step works on what the one before stored, so the order cannot change.
TEST_F(ImageMapSite, AreasHoldTheirTitlesAndLinksAsTextOnly) {
    struct Shape {
        QString Title, Link, Coords;
    };
    // Written raw, the second title would end its attribute and open elements of its own. Its
    // "&amp;" must come back as those five characters, which fails if the ampersand is left
    // unescaped.
    const Shape shapes[] = {
        {QStringLiteral("A|B \"x\""), QStringLiteral("http://example.org/a"), "1,2,30,40"},
        {QStringLiteral("\"><script>alert(1)</script><b onclick=\"x\">&amp;"),
         QStringLiteral("http://example.org/?a=1&b=\"2\"<i>"), "5,6,70,80"},
    };
    std::vector<TFxnImageMapShape> records;
    // The numbers are taken from the same string the page is compared with later: "5,6,70,80"
    // gives Left 5, Top 6, Right 70 and Bottom 80.
    for (const Shape& s : shapes) {
        const QStringList c = s.Coords.split(u',');
        records.push_back({.Kind = K::Rectangle,
                           .Left = c[0].toInt(),
                           .Top = c[1].toInt(),
                           .Right = c[2].toInt(),
                           .Bottom = c[3].toInt(),
                           .Title = s.Title,
                           .Link = s.Link});
    }
    const QString map = item("Harbour", kFxnLibKindImageMap);
    lib().SetItemContentFromFile(map, png("harbour.png"));
    lib().SetItemExtension(map, QStringLiteral("png"));
    // The item's content is the picture; its shapes are kept beside it as a meta value, in the
    // text form of the image map.
    connection->LibraryItemsMeta().SetItemMetaStringValue(map, QStringLiteral("imagemap"),
                                                          FxnWriteImageMapText(records));
    TFxnEditor& e = TFxnEditor::Instance();
    // The topic's content is put together in a temporary editor, which must live until
    // SetAsTopicContent has been called.
    TRVEditor* ed = e.CreateTemporaryEditor();
    ed->InsertText(QStringLiteral("Map: "));
    e.InsertLibraryItem(ed, map, false);
    e.SetAsTopicContent(ed, ids.value("One"));
    e.DestroyTemporaryEditor(ed);
    settle();
    // The build runs in a process of its own and gets this project as an argument, so everything
    // must be settled and saved before it starts.
    const QString project = save();

    const QString build = QStringLiteral("Build html documentation");
    const QString site = path("site");
    // The output option pairs the name of the build with the file to write, and -only names the
    // same build.
    const RunResult r = RunFxn7(
        qEnvironmentVariable("FXN_BIN_DIR") + QStringLiteral("/fxn7"),
        {project, QStringLiteral("-s"), QStringLiteral("build"), QStringLiteral("-only=") + build,
         QStringLiteral("-output=%1:%2").arg(build, site + QStringLiteral("/index.html"))});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();

    QString page;
    for (QDirIterator it(site, {"*.htm", "*.html"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString file = it.next();
        // The search reads the raw bytes of every page, at any depth. If several held a map, the
        // last one found would be used.
        if (fileBytes(file).contains("<map")) page = file;
    }
    ASSERT_FALSE(page.isEmpty()) << "no page of the site holds the map";
    const QByteArray bytes = fileBytes(page);
    // The parser is told not to use the network and to keep its messages to itself; complaints
    // about the page are collected from xmllint further down.
    xmlDoc* doc = htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "utf-8",
                                 HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    ASSERT_NE(doc, nullptr);
    std::vector<Area> areas;
    QStringList inMap;
    // The walk copies all it needs into Qt strings, so the document can be freed before the
    // checks, some of which may leave the test early.
    walk(xmlDocGetRootElement(doc), false, areas, inMap);
    xmlFreeDoc(doc);

    // An element opened by one of the texts inside the map would appear here as a further name.
    EXPECT_EQ(inMap, (QStringList{"area", "area"}));
    // This has to stop the test, since the loop below uses the index of an area for shapes as
    // well.
    ASSERT_EQ(areas.size(), std::size(shapes));
    for (size_t i = 0; i < areas.size(); ++i) {
        const Area& a = areas[i];
        // The whole list is compared, so an onclick that broke out of a title would be noticed as
        // one name too many.
        EXPECT_EQ(a.Attributes, (QStringList{"shape", "coords", "alt", "title", "href"}))
            << a.Attributes.join(u' ').toStdString();
        EXPECT_EQ(a.Values.value("shape"), QStringLiteral("rect"));
        EXPECT_EQ(a.Values.value("coords"), shapes[i].Coords);
        EXPECT_EQ(a.Values.value("title"), shapes[i].Title);
        EXPECT_EQ(a.Values.value("alt"), shapes[i].Title);
        EXPECT_EQ(a.Values.value("href"), shapes[i].Link);
    }
    // This looks through the whole page and not just the map, as the title might also be written
    // elsewhere.
    EXPECT_FALSE(bytes.contains("<script>alert")) << page.toStdString();

    // The page as xmllint's HTML reader meets it: no error.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // A missing tool fails the test instead of skipping it.
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint (libxml2-utils) is not installed";
    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--html"), QStringLiteral("--noout"), page});
    // False means that xmllint did not start or was not done within 30 seconds. Its exit code is
    // not looked at; the messages decide.
    ASSERT_TRUE(lint.waitForFinished(30000));
    // Its HTML 4 reader does not know the page's HTML5 sections; anything else is an error.
    static const QRegularExpression known(
        QStringLiteral("Tag (header|nav|main|footer|section|article|aside|figure|figcaption) "
                       "invalid"));
    QStringList errors;
    for (const QString& line : QString::fromUtf8(lint.readAllStandardError()).split(u'\n'))
        if (line.contains(QLatin1String("parser error")) ||
            line.contains(QLatin1String("parser warning")))
            if (!known.match(line).hasMatch()) errors << line;
    EXPECT_EQ(errors, QStringList());
}

}  // namespace
}  // namespace librarytest
