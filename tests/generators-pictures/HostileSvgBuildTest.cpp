// An SVG library picture from a stranger, naming a private file of the author's and carrying a
// script and an event handler: no build opens the file, and the copies the web outputs publish
// hold no script, no event and no reference outside the picture.
#include <QXmlStreamReader>

#include "ReportProject.h"
#include "SentinelFile.h"
#include "core/base/u_Fxn_Utils.h"
#include "generators/u_Fxn_GeneratorProject.h"
#include "platform/zip/ZipArchive.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// What a published SVG still holds that a browser would run or fetch (empty when nothing).
QStringList runnableParts(const QByteArray& aSvg) {
    QStringList found;
    // One pass over the tokens, looking at start elements alone, so script text is reported
    // through its element and not read itself. Each finding adds its own entry, which lets the
    // caller count them as well as test for none.
    QXmlStreamReader in(aSvg);
    while (!in.atEnd()) {
        if (in.readNext() != QXmlStreamReader::StartElement) continue;
        // name() leaves out the namespace prefix and the case is folded, so svg:script and
        // foreignObject are caught too.
        const QString name = in.name().toString().toLower();
        if (name == QLatin1String("script") || name == QLatin1String("foreignobject"))
            found << name;
        for (const QXmlStreamAttribute& a : in.attributes()) {
            // The prefix goes here as well: href and xlink:href both arrive as "href" and share
            // the check below.
            const QString attr = a.name().toString().toLower();
            const QString value = a.value().toString();
            if (attr.startsWith(QLatin1String("on"))) found << attr;
            // Only a fragment of the same picture or an embedded PNG passes. A relative path, a
            // file: or javascript: address and data:image/svg+xml are all reported.
            if (attr == QLatin1String("href") && !value.startsWith(u'#') &&
                !value.startsWith(QLatin1String("data:image/png")))
                found << attr + u'=' + value;
        }
    }
    // The reader stops at the first error and leaves the rest unread. Reporting the error keeps a
    // broken file from passing as one with nothing in it.
    if (in.hasError()) found << QStringLiteral("not well-formed: ") + in.errorString();
    return found;
}

// Puts one SVG both in the library and in a topic that shows it, so that each build meets it as a
// project's own picture.
class HostileSvgBuilds : public ReportProject {
protected:
    void SetUp() override {
        ReportProject::SetUp();
        // The templates have to be in place before the list is updated on the next line.
        for (const char* kind : {"html", "epub"}) CopyDirectoryTree(built(kind), shipped(kind));
        TFxnTemplates::Global()->UpdateTemplateList();
        FxnUpdateGeneratorEnvironment(TFxnGeneratorBase::DefaultEnvironment());
        // A real, decodable picture, so a build that followed the path would get an image it could
        // draw.
        QImage red(16, 16, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
        sentinel = std::make_unique<SentinelFile>(root + "private.png", png);
        const QByteArray path = sentinel->Path().toUtf8();
        svg =
            "<?xml version=\"1.0\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
            " width=\"120\" height=\"60\" onload=\"alert(document.domain)\">"
            "<script>alert(1)</script>"
            "<rect width=\"120\" height=\"60\" fill=\"#36c\"/>"
            "<image xlink:href=\"" +
            path +
            "\" width=\"60\" height=\"60\"/>"
            "<image href=\"file://" +
            path +
            "\" x=\"60\" width=\"60\" height=\"60\"/>"
            "<a xlink:href=\"javascript:alert(2)\"><text y=\"50\">Go</text></a>"
            "</svg>";
        TFxnLibraryItems& library = connection->LibraryItems();
        picture = library.CreateItem();
        library.SetItemKind(picture, 1);
        library.SetItemSource(picture, 1);
        library.SetItemCaption(picture, "Chart");
        library.SetItemExtension(picture, "svg");
        library.SetItemContentFromBytes(picture, svg);
        const QString id = topic("Chart", "chart");
        TFxnEditor& f = TFxnEditor::Instance();
        TRVEditor* e = f.CreateTemporaryEditor();
        TRVDocument& d = e->Document();
        d.RootProperties.UseStyleTemplates = false;
        d.Clear();
        d.AddText("The chart:", 0, 0);
        auto item = std::make_unique<TRVGraphicItemInfo>(&d);
        item->StyleNo = rvsPicture;
        // The item's text is the library id, which ties this showing to the library item made
        // above.
        item->ItemText = picture;
        item->Image = TRVGraphicObject::FromData(svg);
        d.AddItem(std::move(item), 0);
        f.MoveCarretToEnd(e);
        f.SetAsTopicContent(e, id);
        f.DestroyTemporaryEditor(e);
    }

    std::unique_ptr<SentinelFile> sentinel;
    QByteArray svg;
    QString picture;
};

}  // namespace

TEST_F(HostileSvgBuilds, NoBuildOpensTheFilesItNamesAndTheWebOutputsPublishItSanitised) {
    // Without a working watch, a count of 0 opens would prove nothing, so the test stops here.
    ASSERT_TRUE(sentinel->Watching());
    sentinel->Opens();
    struct Case {
        const char* kind;
        const char* file;
        const char* templateKind;
    };
    const Case cases[] = {
        {"html", "index.html", "html"}, {"pdf", "guide.pdf", "pdf"},
        {"word", "guide.docx", "word"}, {"word", "guide.rtf", "word"},
        {"epub", "guide.epub", "epub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case gets a folder named after its file, such as guide.docx/, so the two Word
        // builds stay apart and filesBelow lists one build's output.
        const QString folder = out + c.file + u'/';
        std::unique_ptr<TFxnGeneratorBase> g = generator(c.kind);
        EXPECT_TRUE(g->Compile(folder + c.file, shipped(c.templateKind))) << log().toStdString();
        // Asked after each build, so a failure names the case that opened the file.
        EXPECT_EQ(sentinel->Opens(), 0);
        // Stays empty for PDF and Word, whose cases end with the open count.
        QMap<QString, QByteArray> published;
        if (QLatin1String(c.kind) == "html") {
            // The site theme's own icon is not the topic's picture.
            for (const QString& name : filesBelow(folder))
                if (name.endsWith(QLatin1String(".svg")) &&
                    !name.endsWith(QLatin1String("favicon.svg")))
                    published[name] = readFile(folder + name);
        } else if (QLatin1String(c.kind) == "epub") {
            zip::Archive book(folder + c.file);
            for (int i = 0; i < book.Count(); ++i)
                if (book.At(i).Name.endsWith(QLatin1String(".svg")))
                    published[book.At(i).Name] = book.Read(i);
        }
        // The loop below checks nothing when the map is empty, so a build that dropped the picture
        // would pass without this.
        if (QLatin1String(c.kind) == "html" || QLatin1String(c.kind) == "epub")
            EXPECT_EQ(published.size(), 1);
        for (auto it = published.cbegin(); it != published.cend(); ++it) {
            const QStringList parts = runnableParts(it.value());
            EXPECT_TRUE(parts.isEmpty())
                << it.key().toStdString() << ": " << parts.join(u' ').toStdString();
            // Guards against a copy that is clean only because its drawing was removed too.
            EXPECT_TRUE(it.value().contains("<rect")) << it.value().constData();
        }
    }
    // The original carried all of it, so the check sees what it looks for.
    EXPECT_EQ(runnableParts(svg).size(), 5);
}
