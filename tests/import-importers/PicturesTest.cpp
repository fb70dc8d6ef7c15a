// Pictures of imported documents reach the library with their own bytes, whatever the working
// folder: one item per distinct picture, none of them the placeholder.
#include <zip.h>

#include <QCryptographicHash>
#include <QImage>
#include <QRegularExpression>

#include "Fixture.h"
#include "import/u_Cli_ImporterDocument.h"
#include "import/u_Cli_ImporterEpub.h"
#include "richtext/RVDocX.h"
#include "richtext/RVGraphic.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// A small picture whose bytes our compression leaves as they are (already tight PNG).
QByteArray png(Qt::GlobalColor aColor) {
    // The 3 by 2 size matches the \picw3\pich2 that the RTF sample declares for the same bytes.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(aColor);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return bytes;
}

QByteArray md5(const QByteArray& aBytes) {
    return QCryptographicHash::hash(aBytes, QCryptographicHash::Md5).toHex();
}

// The working folder set for a scope: the import must not depend on it.
class WorkingFolder {
public:
    // The previous folder is stored before anything changes, and the new one is created first
    // because setCurrent fails on a folder that does not exist. An object of this class must
    // therefore live as long as the code that is to run elsewhere.
    explicit WorkingFolder(const QString& aFolder) : FPrevious(QDir::currentPath()) {
        QDir().mkpath(aFolder);
        QDir::setCurrent(aFolder);
    }
    // Runs when the test body ends, even when a failed ASSERT returns early, so the process has
    // left the temporary folder before the fixture deletes it.
    ~WorkingFolder() { QDir::setCurrent(FPrevious); }

private:
    QString FPrevious;
};

// Writes a minimal EPUB whose parts lead to one another: container.xml names content.opf, its
// manifest names toc.ncx, and the two navPoints name the pages. The manifest does not list the
// pages, so only the table of contents leads to them. Both pages show the same img/p.png, which
// should yield a single library item. The function returns void because ASSERT macros need that; a
// failure here ends this helper but not the calling test.
void makeEpub(const QString& aPath, const QByteArray& aPicture) {
    const QByteArray container =
        "<?xml version=\"1.0\"?><container version=\"1.0\" "
        "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
        "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
        "</rootfiles></container>";
    const QByteArray opf =
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
        "<metadata/><manifest><item id=\"ncx\" href=\"toc.ncx\" "
        "media-type=\"application/x-dtbncx+xml\"/></manifest></package>";
    const QByteArray ncx =
        "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><navMap>"
        "<navPoint><navLabel><text>One</text></navLabel><content src=\"one.xhtml\"/></navPoint>"
        "<navPoint><navLabel><text>Two</text></navLabel><content src=\"two.xhtml\"/></navPoint>"
        "</navMap></ncx>";
    const QByteArray page =
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>x<img src=\"img/p.png\"/></p>"
        "</body></html>";
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(aPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    // These byte arrays must outlive zip_close: zip_source_buffer with a last argument of 0
    // neither copies nor frees the data, and libzip reads it only when the archive is written.
    const std::vector<std::pair<const char*, QByteArray>> entries = {
        {"META-INF/container.xml", container},
        {"OEBPS/content.opf", opf},
        {"OEBPS/toc.ncx", ncx},
        {"OEBPS/one.xhtml", page},
        {"OEBPS/two.xhtml", page},
        {"OEBPS/img/p.png", aPicture}};
    // zip_file_add returns the index of the new entry, from 0 up, or -1 on failure.
    for (const auto& [name, bytes] : entries)
        ASSERT_GE(zip_file_add(z, name, zip_source_buffer(z, bytes.constData(), bytes.size(), 0),
                               ZIP_FL_ENC_UTF_8),
                  0);
    // The archive reaches the disk only here, so a write error shows up in this result and not in
    // the calls above.
    ASSERT_EQ(zip_close(z), 0);
}

}  // namespace

class Pictures : public ImportFixture {
protected:
    // md5 of every picture item's content, sorted.
    QStringList libraryMd5() {
        QStringList out;
        TFxnLibraryItems& items = connection->LibraryItems();
        for (const auto& i : items.GetItemList({1})) {
            const auto bytes = items.GetItemContent(i.Id);
            // An item without content is hashed as empty bytes, so it appears as a wrong sum in
            // the comparison and is not passed over.
            out << QString::fromLatin1(md5(bytes ? bytes->data() : QByteArray()));
        }
        out.sort();
        return out;
    }
};

TEST_F(Pictures, ImportedPicturesKeepTheirBytesFromAnyWorkingFolder) {
    const QByteArray red = png(Qt::red), blue = png(Qt::blue);
    // RTF: a blip in the file itself.
    writeFile(path("src/doc.rtf"),
              "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 text "
              "{\\pict\\pngblip\\picw3\\pich2 " +
                  red.toHex() + "}\\par}");
    // DOCX: the picture inside the package (our writer's).
    {
        TRVStyle style;
        TRVDocument d(&style);
        d.AddText("text", 0, 0);
        auto pic = std::make_unique<TRVGraphicItemInfo>(&d);
        pic->Image = TRVGraphicObject::FromData(red);
        d.AddItem(std::move(pic), -1);
        ASSERT_TRUE(SaveDocX(d, path("src/doc.docx")));
        // with its alternative text, which names its library item
        static_cast<TRVGraphicItemInfo*>(d.GetItem(1))->Alt = "Red square,\n a diagram";
        // The same document is saved a second time, so the two packages differ only in the
        // alternative text. Its comma and line break are expected to be gone from the caption:
        // "Red square a diagram".
        ASSERT_TRUE(SaveDocX(d, path("src/alt.docx")));
    }
    // HTML and Markdown: relative files beside the document, one named twice.
    writeFile(path("src/img/red.png"), red);
    writeFile(path("src/img/blue.png"), blue);
    writeFile(path("src/doc.html"),
              "<p>x<img src=\"img/red.png\"><img src=\"img/blue.png\"><img src=\"img/red.png\">"
              "</p>");
    // The second path has its slash percent-encoded: img%2Fblue.png must be decoded to
    // img/blue.png before the file can be found.
    writeFile(path("src/doc.md"), "x ![a](img/red.png) ![b](img%2Fblue.png)\n");
    makeEpub(path("src/book.epub"), blue);
    struct Case {
        const char* file;
        // One sum per expected library item, so the count is checked too: doc.html has three img
        // tags but expects two sums, as red.png is named twice.
        QStringList md5s;
        // Written in sorted order, as pictures() returns them; an empty list means that the
        // captions are not checked.
        QStringList captions;
    } cases[] = {
        {"doc.rtf", {md5(red)}, {}},
        {"doc.docx", {md5(red)}, {}},
        {"alt.docx", {md5(red)}, {"Red square a diagram"}},
        {"doc.html", {md5(red), md5(blue)}, {"blue", "red"}},
        {"doc.md", {md5(red), md5(blue)}, {"blue", "red"}},
        {"book.epub", {md5(blue)}, {"p"}},
    };
    // Set only after the sources are written. A relative name such as img/red.png resolved against
    // this folder would find nothing, so the import has to start from the document's own folder.
    const WorkingFolder elsewhere(path("elsewhere"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The cases share one project, so the library is emptied first; otherwise pictures of the
        // previous case would be counted in this one.
        for (const auto& i : connection->LibraryItems().GetItemList({1}))
            connection->LibraryItems().DeleteItem(i.Id);
        const QString file = path(QStringLiteral("src/") + c.file);
        if (file.endsWith(".epub")) {
            TFxnImporterEPub importer(file);
            ASSERT_TRUE(importer.Import());
            // An EPUB takes this second step after Import: its table of contents is added under
            // the project topic. The library is read only after that.
            importer.AddTocToProject(Topics().GetProjectTopic());
        } else {
            TFxnImporterDocument importer(file);
            ASSERT_TRUE(importer.Import());
        }
        QStringList want = c.md5s;
        want.sort();
        EXPECT_EQ(libraryMd5(), want);
        if (!c.captions.isEmpty()) EXPECT_EQ(pictures(), c.captions);
    }
}

TEST_F(Pictures, APictureWithoutItsBytesStaysOutOfTheLibrary) {
    // A stream naming a picture the library does not hold: the placeholder shows in its place,
    // and storing the document keeps the name rather than storing the placeholder.
    TRVStyle style;
    TRVDocument d(&style);
    TFxnEditorHelper::SetupEditorProperties(d);
    auto pic = std::make_unique<TRVGraphicItemInfo>(&d);
    pic->ItemText = "lost-item";
    pic->Image = TFxnEditorHelper::PlaceholderPicture();
    d.AddItem(std::move(pic), 0);
    // Both checks below depend on this call telling the placeholder from a real picture: nothing
    // may be added, and the item must still carry its name "lost-item".
    TFxnEditorHelper::ImportImagesToLibrary(d);
    EXPECT_TRUE(pictures().isEmpty());
    EXPECT_EQ(d.GetItem(0)->ItemText, "lost-item");
}

TEST_F(Pictures, PicturesFromOutsideTheDocumentsFolderAreReadAndListedInTheWarnings) {
    writeFile(path("src/img/inside.png"), png(Qt::red));
    writeFile(path("private/key.png"), png(Qt::blue));
    writeFile(path("home.png"), png(Qt::green));
    // Canonical paths have symbolic links resolved, which matters where the temporary folder is
    // itself reached through one. canonicalFilePath returns an empty string for a missing file, so
    // the pictures have to be written first.
    const QString key = QFileInfo(path("private/key.png")).canonicalFilePath();
    const QString home = QFileInfo(path("home.png")).canonicalFilePath();
    const QString inside = QFileInfo(path("src/img/inside.png")).canonicalFilePath();
    writeFile(path("src/doc.html"), "<p>x<img src=\"img/inside.png\"><img src=\"" +
                                        inside.toUtf8() +
                                        "\"><img src=\"../private/key.png\"><img src=\"file://" +
                                        home.toUtf8() + "\"></p>");
    writeFile(path("src/doc.md"),
              "x ![a](img/inside.png) ![b](../private/key.png) ![c](" + home.toUtf8() + ")\n");
    struct Case {
        const char* file;
        // Compared in order, so the paths stand as the document names them: key.png before
        // home.png.
        QStringList outside;
    } cases[] = {
        {"doc.html", {inside, key, home}},
        {"doc.md", {key, home}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TFxnImporterDocument importer(path(QStringLiteral("src/") + c.file));
        ASSERT_TRUE(importer.Import());
        QStringList listed;
        // Anchored at both ends, so only a warning with exactly this wording counts; the capture
        // is the path between the quotes. Other warnings are ignored here but printed if the
        // comparison fails.
        static const QRegularExpression line(
            "^The picture \"(.+)\" was read from outside the document's folder$");
        for (const QString& w : importer.Warnings)
            if (const auto m = line.match(w); m.hasMatch()) listed << m.captured(1);
        EXPECT_EQ(listed, c.outside) << importer.Warnings.join('\n').toStdString();
    }
}
