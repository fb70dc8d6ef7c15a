// Times an ePub whose navigation map holds many entries (chapters of ten, every entry at an
// anchor of one of the pages, a hundred entries a page) imported into an open project by the
// headless importer with its contents added to the project. One size per process.
// Usage: bench_import_epub ENTRIES
#include <zip.h>
#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "PrivateHome.h"
#include "app/Fxn.Cli.Init.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "import/u_Cli_ImporterEpub.h"

using namespace fxn;

namespace {

constexpr int kEntriesPerPage = 100;

// Writes a complete ePub with anEntries headings. The page count is rounded down but is at least
// one: 50 entries make one page, and 250 make two, the second of which holds the surplus.
bool makeEpub(const QString& aPath, int anEntries) {
    const int pages = std::max(1, anEntries / kEntriesPerPage);
    QByteArray manifest, spine, nav;
    // One body per page, left open while the entries are added; the closing tags follow when the
    // archive entries are put together.
    std::vector<QByteArray> bodies(static_cast<size_t>(pages));
    for (int p = 0; p < pages; ++p) {
        manifest += "<item id=\"p" + QByteArray::number(p) + "\" href=\"p" + QByteArray::number(p) +
                    ".xhtml\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"p" + QByteArray::number(p) + "\"/>";
        bodies[size_t(p)] =
            "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
            "<head><title>p</title></head><body>";
    }
    for (int i = 0; i < anEntries; ++i) {
        // The clamp sends the remainder to the last page: with 250 entries and two pages, entry
        // 230 gives 230 / 100 = 2, which becomes page 1.
        const int p = std::min(pages - 1, i / kEntriesPerPage);
        // The same anchor goes into the heading's id and into the navigation target, so that each
        // entry resolves to its own heading.
        const QByteArray anchor = "a" + QByteArray::number(i);
        bodies[size_t(p)] += "<h2 id=\"" + anchor + "\">Entry " + QByteArray::number(i) +
                             "</h2><p>Text of entry " + QByteArray::number(i) + ".</p>";
        // Every tenth entry is a chapter and stays open to take the nine after it as children.
        // With 12 entries, 0 opens, 1 to 9 open and close inside it, 10 closes 0 and opens, 11
        // nests in 10, and the line after the loop closes 10.
        const bool chapter = i % 10 == 0;
        if (chapter && i > 0) nav += "</navPoint>";
        nav += "<navPoint id=\"n" + QByteArray::number(i) + "\"><navLabel><text>Entry " +
               QByteArray::number(i) + "</text></navLabel><content src=\"p" +
               QByteArray::number(p) + ".xhtml#" + anchor + "\"/>";
        if (!chapter) nav += "</navPoint>";
    }
    if (anEntries > 0) nav += "</navPoint>";
    const QByteArray container =
        "<?xml version=\"1.0\"?><container version=\"1.0\" "
        "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
        "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
        "</rootfiles></container>";
    // The paths in the manifest are relative to the package file, hence "toc.ncx" and "p0.xhtml"
    // for files stored under OEBPS/. The spine's toc attribute must match the id of the ncx item.
    const QByteArray opf =
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
        "<metadata/><manifest><item id=\"ncx\" href=\"toc.ncx\" "
        "media-type=\"application/x-dtbncx+xml\"/>" +
        manifest + "</manifest><spine toc=\"ncx\">" + spine + "</spine></package>";
    const QByteArray ncx =
        "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
        "version=\"2005-1\"><head/><docTitle><text>Bench</text></docTitle><navMap>" +
        nav + "</navMap></ncx>";
    // The vector fixes the order in the archive, with mimetype first as ePub expects. It also owns
    // the bytes that libzip reads later, so it must stay alive and unchanged until zip_close
    // returns.
    std::vector<std::pair<QByteArray, QByteArray>> entries = {{"mimetype", "application/epub+zip"},
                                                              {"META-INF/container.xml", container},
                                                              {"OEBPS/content.opf", opf},
                                                              {"OEBPS/toc.ncx", ncx}};
    for (int p = 0; p < pages; ++p)
        entries.emplace_back("OEBPS/p" + QByteArray::number(p) + ".xhtml",
                             bodies[size_t(p)] + "</body></html>");
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(aPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    for (const auto& [name, bytes] : entries) {
        // The last argument 0 tells libzip not to free the buffer; it keeps just the pointer. The
        // loop therefore binds by reference: the data of a temporary copy could be gone before it
        // is read.
        zip_source_t* s = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (zip_file_add(z, name.constData(), s, ZIP_FL_ENC_UTF_8) < 0) return false;
    }
    // libzip compresses and writes the file only here, so this result decides whether the book
    // exists on disk.
    return zip_close(z) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int entries = std::atoi(argv[1]);
    // atoi gives 0 for text that is not a number, so this refuses such arguments as well as zero
    // and negative counts.
    if (entries < 1) return 2;
    QTemporaryDir home;
    if (!UsePrivateHome(home)) return 2;
    QCoreApplication app(argc, argv);
    const QString book = home.filePath("book.epub");
    // The book is made before the clock starts, so writing it is not timed; the importer's
    // construction is.
    if (!makeEpub(book, entries)) return 1;
    TFxnCliInit::BuildDiContainer();
    TmodDataConnection c;
    c.SetGeneralModuleExists(true);
    c.Projects().NewProject(home.filePath("bench.fxn"));
    QElapsedTimer clock;
    clock.start();
    TFxnImporterEPub importer(book);
    const bool ok = importer.Import();
    if (ok) importer.AddTocToProject(c.Topics().GetProjectTopic());
    const double elapsed = clock.nsecsElapsed() / 1e6;
    std::printf("entries=%d ok=%d ms=%.1f topics=%d\n", entries, ok ? 1 : 0, elapsed,
                c.Topics().GetTopicCount() - 1);
    return ok ? 0 : 1;
}
