// The ePub importer over packages made here with libzip (and one made by pandoc when it is
// installed): the navigation map as the topic tree with the chapters' text and topic links, and
// the failures of broken, hostile and malformed packages.
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include "Fixture.h"
#include "import/u_Cli_ImporterEpub.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// One entry of a test package. The name is written as it stands, so a test can also build packages
// with climbing or absolute names.
struct ZipEntry {
    QByteArray name;
    QByteArray bytes;
    bool link = false;  // a symbolic link whose target is bytes
};

// Writes the entries in order into a new package. gtest's fatal assertions return from the
// function they are in, which is why this returns void. They do not end the calling test, which
// would go on with an incomplete file.
void makeZip(const QString& aPath, const std::vector<ZipEntry>& anEntries) {
    int error = 0;
    // ZIP_TRUNCATE discards what an existing file of this name holds, so entries from before
    // cannot mix in.
    zip_t* z = zip_open(QFile::encodeName(aPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const ZipEntry& e : anEntries) {
        // The last argument, 0, leaves the buffer with the caller. libzip reads it no earlier than
        // zip_close, so the bytes of anEntries have to stay alive and unchanged until then.
        zip_source_t* s =
            zip_source_buffer(z, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0);
        const zip_int64_t i = zip_file_add(z, e.name.constData(), s, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0) << e.name.constData();
        // For entries marked as made on Unix, the file mode is kept in the upper 16 bits of the
        // external attributes, hence the shift. S_IFLNK turns the entry into a symbolic link, and
        // its data is read as the target path.
        if (e.link)
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // The archive is written here, so errors with the sources or the disk show up at this call and
    // not where the entries are added.
    ASSERT_EQ(zip_close(z), 0);
}

const QByteArray kContainer =
    "<?xml version=\"1.0\"?><container version=\"1.0\" "
    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
    "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles></container>";

// A minimal package document. The navigation path is relative to the folder of this document, so
// "toc.ncx" means OEBPS/toc.ncx. It has no spine, so the navigation file is the sole guide to the
// pages, and the empty metadata element is needed because a package without one is refused.
QByteArray opf(const QByteArray& aNcx) {
    return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
           "<metadata/><manifest><item id=\"ncx\" href=\"" +
           aNcx +
           "\" media-type=\"application/x-dtbncx+xml\"/>"
           "<item id=\"c1\" href=\"text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>"
           "</manifest></package>";
}

// Wraps navigation points into a full navigation file. The document type is there because real
// books carry it, and it must not stop the import. The label directly below navMap belongs to the
// map itself and must not turn into a topic.
QByteArray ncx(const QByteArray& aPoints) {
    return "<?xml version=\"1.0\"?><!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" "
           "\"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\">"
           "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><head/>"
           "<navMap><navLabel><text>Map label</text></navLabel>" +
           aPoints + "</navMap></ncx>";
}

// One navigation entry. aInner takes further points, which become the child topics of this one.
QByteArray point(const QByteArray& aLabel, const QByteArray& aSrc, const QByteArray& aInner = {}) {
    return "<navPoint><navLabel><text>" + aLabel + "</text></navLabel><content src=\"" + aSrc +
           "\"/>" + aInner + "</navPoint>";
}

// The first two entries name the same page at different anchors, so its text has to be divided
// between them. The last one leads to a web address and not into the package.
const QByteArray kPoints =
    point("Chapter 1", "text/ch1.xhtml#start", point("Part 2", "text/ch1.xhtml#part2")) +
    point("Chapter 2", "text/ch2.xhtml") + point("Web", "http://example.com/");

// The links cover an anchor in another page, an anchor that no page defines ("Local"), a web
// address and a script. The ids "start" and "part2" are the ones the navigation points name.
const QByteArray kCh1 =
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p id=\"start\">one</p>"
    "<p><a href=\"ch2.xhtml#Sec\">next</a> <a href=\"#Local\">here</a> "
    "<a href=\"http://x.org/\">web</a> <a href=\"javascript:alert(1)\">js</a></p>"
    "<h2 id=\"part2\">Two</h2></body></html>";
// The first picture is in the package. The second path climbs out of it from OEBPS/text, and the
// third is a marker that the test replaces with the absolute path of a real file.
const QByteArray kCh2 =
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p><a id=\"Sec\"/>two</p>"
    "<p><img src=\"../images/in.png\"/><img src=\"../../../outside.png\"/>"
    "<img src=\"OUTSIDE_ABSOLUTE\"/></p></body></html>";

// Encodes a tiny picture with Qt itself, so the importer gets data it can really decode.
QByteArray png() {
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return bytes;
}

// The intact package the other cases start from. It is returned by value, so a test can change its
// copy freely.
std::vector<ZipEntry> goodBook() {
    return {{"mimetype", "application/epub+zip"},  {"META-INF/container.xml", kContainer},
            {"OEBPS/content.opf", opf("toc.ncx")}, {"OEBPS/toc.ncx", ncx(kPoints)},
            {"OEBPS/text/ch1.xhtml", kCh1},        {"OEBPS/text/ch2.xhtml", kCh2},
            {"OEBPS/images/in.png", png()}};
}

// A package written by hand around one deflated entry of aZeros zero bytes: the same 1 MiB
// deflate block repeated, as a bomb is built, with the other entries stored.
void makeBomb(const QString& aPath, const std::vector<ZipEntry>& aStored, const QByteArray& aName,
              qint64 aZeros) {
    // One MiB of zeros serves twice: as the input of the deflate block and as the unit for the
    // checksum of the whole entry.
    const QByteArray zeros(1 << 20, '\0');
    z_stream z{};
    // The negative window size asks for raw deflate data without the zlib header and trailer,
    // which is the form a zip entry holds.
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // 64 KiB is ample for the result, because deflate shrinks a MiB of zeros to about a thousandth
    // of its size.
    QByteArray block(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
    z.avail_in = uInt(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = uInt(block.size());
    // A full flush ends on a byte boundary and forgets the data before it. That is what allows the
    // block to be repeated: no copy refers back to an earlier one, and none is marked as the last.
    ASSERT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    block.truncate(block.size() - int(z.avail_out));
    deflateEnd(&z);
    // Whole MiB are counted and a remainder is dropped: 2^30 + 2^20 zero bytes give 1025 blocks.
    const qint64 blocks = aZeros >> 20;
    QByteArray data = block.repeated(int(blocks)) + QByteArray("\x03\x00", 2);  // final block
    // The checksum covers the uncompressed data, so it is run over the zeros once per block. This
    // keeps memory at one MiB however large the entry claims to be.
    uLong crc = crc32(0, nullptr, 0);
    for (qint64 i = 0; i < blocks; ++i)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(zeros.size()));

    // What both headers of an entry need. bytes is the data as it lies in the file and size its
    // length once unpacked, so the two differ for the deflated entry. The 32-bit size is enough
    // here: 1025 MiB stays below 4 GiB.
    struct Record {
        QByteArray name, bytes;
        quint16 method;
        quint32 crc, size;
        quint32 offset = 0;
    };
    std::vector<Record> records;
    for (const ZipEntry& e : aStored)
        records.push_back({e.name, e.bytes, 0,
                           quint32(crc32(0, reinterpret_cast<const Bytef*>(e.bytes.constData()),
                                         uInt(e.bytes.size()))),
                           quint32(e.bytes.size())});
    // The deflated entry is method 8 and goes in last, after the stored ones with method 0.
    records.push_back({aName, data, 8, quint32(crc), quint32(blocks << 20)});
    QByteArray out;
    // Zip numbers are little-endian, so the low byte goes first. u32 builds on this and writes the
    // low half before the high one.
    auto u16 = [&](quint32 v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    auto u32 = [&](quint32 v) { u16(v & 0xffff), u16(v >> 16); };
    // Writes both kinds of header, which share most of their fields in the same order. The central
    // one has an extra version field in front, and after the name and extra lengths it adds
    // further fields that end with the offset of the local header.
    auto header = [&](const Record& r, bool central) {
        u32(central ? 0x02014b50 : 0x04034b50);
        if (central) u16(20);
        u16(20), u16(0), u16(r.method), u16(0), u16(0x21);
        u32(r.crc), u32(quint32(r.bytes.size())), u32(r.size);
        u16(quint32(r.name.size())), u16(0);
        if (central) u16(0), u16(0), u16(0), u32(0), u32(r.offset);
        out += r.name;
    };
    for (Record& r : records) {
        // The position is noted before the local header is written, because the central directory
        // has to point to it. The loop takes a reference so that the value is kept for the second
        // loop.
        r.offset = quint32(out.size());
        header(r, false);
        out += r.bytes;
    }
    const quint32 directory = quint32(out.size());
    for (const Record& r : records) header(r, true);
    // Taken before the end record is appended, so it spans just the directory.
    const quint32 directorySize = quint32(out.size()) - directory;
    // The end record states the number of entries twice, once for this disk and once in total, and
    // then the size of the directory followed by its start.
    u32(0x06054b50), u16(0), u16(0), u16(quint32(records.size())), u16(quint32(records.size()));
    u32(directorySize), u32(directory), u16(0);
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(out);
}

}  // namespace

class Epub : public ImportFixture {
protected:
    // Runs both steps of an import: Import reads the package, and AddTocToProject makes the topics
    // under the project topic. A failure in the first step returns before any topic is created.
    // The importer is destroyed on return, so tests that look at its warnings create their own.
    bool run(const QString& aFile) {
        TFxnImporterEPub importer(aFile);
        if (!importer.Import()) return false;
        importer.AddTocToProject(Topics().GetProjectTopic());
        return true;
    }
};

TEST_F(Epub, NavigationMapBecomesTheTopicTreeWithContentsAndLinks) {
    // Pictures outside the package, named by climbing or absolute paths, are not read.
    writeFile(path("outside.png"), png());
    std::vector<ZipEntry> book = goodBook();
    // The absolute path is known only at run time. The file it names exists and is a valid
    // picture, so a missing file cannot be the reason why it is not imported.
    for (ZipEntry& e : book) e.bytes.replace("OUTSIDE_ABSOLUTE", path("outside.png").toUtf8());
    makeZip(path("book.epub"), book);
    ASSERT_TRUE(run(path("book.epub")));
    EXPECT_TRUE(NotificationTexts().isEmpty());
    EXPECT_EQ(tree(), (QStringList{"Chapter 1", "  Part 2", "Chapter 2", "Web"}));
    const QString ch1 = topicByCaption("Chapter 1"), ch2 = topicByCaption("Chapter 2");
    const Content c = content(ch1);
    EXPECT_TRUE(c.text.startsWith("one|next")) << c.text.toStdString();
    EXPECT_TRUE(c.text.contains("js"));  // a script link keeps its text
    // An anchor no page defines leaves the link on its page's top.
    EXPECT_EQ(c.links, (QStringList{"topiclink," + ch2 + ",Sec,", "topiclink," + ch1 + ",,",
                                    "urltopic,http://x.org/,"}));
    // The page is shared at the entries' anchors.
    EXPECT_EQ(content(topicByCaption("Part 2")).text, "Two");
    // The paragraph with the pictures adds nothing to the text.
    EXPECT_EQ(content(ch2).text, "two");
    // Of the three img elements in the page, just the one inside the package becomes a picture,
    // and the project holds no more than that one.
    EXPECT_EQ(content(ch2).pictures, 1);
    EXPECT_EQ(pictures().size(), 1);
    // An entry whose source is a web address becomes a topic of kind 2 with that address as its
    // URL link, not a topic made from a page.
    EXPECT_EQ(Topics().GetTopicKind(topicByCaption("Web")), 2);
    EXPECT_EQ(Topics().GetTopicUrlLink(topicByCaption("Web")), "http://example.com/");
}

TEST_F(Epub, BrokenHostileAndMalformedPackagesFailWithTheirMessage) {
    // The messages follow the stages of an import: unpack the package, find the package document,
    // read it, read the navigation. The message therefore tells how far a broken package got.
    const QString unpack = "Error importing ePub file: Can't decompile the ePub file";
    const QString find = "Error importing ePub file: Can't find the content.opf file";
    const QString opfError = "Error importing ePub file: Can't process the content.opf file";
    const QString tocError = "Error importing ePub file: Can't process the table of contents file";
    // The entities nest tenfold: a is 10 characters, b 100, and so on up to g with 10 million. The
    // label refers to g four times, so expanding it would give 40 million characters from less
    // than a kilobyte.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE ncx [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
        "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e "
        "\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g "
        "\"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
        "]><ncx><navMap><navPoint><navLabel><text>&g;&g;&g;&g;</text></navLabel></navPoint>"
        "</navMap></ncx>";
    // Gives back a copy of the package with one entry's bytes replaced, or with a new entry at the
    // end if the name is not there. The entries are taken by value, so the caller's package stays
    // as it was.
    auto with = [](std::vector<ZipEntry> aEntries, const QByteArray& aName,
                   const QByteArray& aBytes) {
        for (ZipEntry& e : aEntries)
            if (e.name == aName) {
                e.bytes = aBytes;
                return aEntries;
            }
        aEntries.push_back({aName, aBytes});
        return aEntries;
    };
    auto without = [](std::vector<ZipEntry> aEntries, const QByteArray& aName) {
        std::erase_if(aEntries, [&](const ZipEntry& e) { return e.name == aName; });
        return aEntries;
    };
    struct Case {
        const char* name;
        // The case with the navigation path outside the package also loses its OEBPS/toc.ncx,
        // since the importer falls back to that file and would otherwise succeed.
        std::vector<ZipEntry> entries;
        // The messages are compared as a list, in order. A package without metadata gives two: the
        // specific complaint first and then the general one of that stage.
        QStringList messages;
    } cases[] = {
        {"climbing entry", with(goodBook(), "../x", "x"), {unpack}},
        {"absolute entry", with(goodBook(), "/tmp/x", "x"), {unpack}},
        {"link entry",
         {{"mimetype", "x"}, {"META-INF/container.xml", "/etc/passwd", true}},
         {unpack}},
        {"no container", without(goodBook(), "META-INF/container.xml"), {find}},
        {"no package document anywhere",
         with(without(goodBook(), "OEBPS/content.opf"), "META-INF/container.xml", kContainer),
         {find}},
        {"package without metadata",
         with(goodBook(), "OEBPS/content.opf", "<package><manifest/></package>"),
         {"Error importing ePub file: Content.opf file is malformed", opfError}},
        {"package with a document type",
         with(goodBook(), "OEBPS/content.opf",
              "<!DOCTYPE package [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + opf("toc.ncx")),
         {opfError}},
        {"billion laughs", with(goodBook(), "OEBPS/toc.ncx", laughs), {tocError}},
        {"navigation outside the package",
         without(with(goodBook(), "OEBPS/content.opf", opf("../../../../../../etc/hostname")),
                 "OEBPS/toc.ncx"),
         {tocError}},
        {"no navigation map", with(goodBook(), "OEBPS/toc.ncx", "<ncx><head/></ncx>"), {tocError}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case a file of its own, so no case reads the package of another.
        const QString file = path(QString("bad%1.epub").arg(n++));
        makeZip(file, c.entries);
        Notifications()->Clear();
        EXPECT_FALSE(run(file));
        EXPECT_EQ(NotificationTexts(), c.messages);
    }
    // A refused package must leave the project untouched, however far the import got before it
    // failed.
    EXPECT_TRUE(tree().isEmpty());
}

TEST_F(Epub, PackageDocumentAndNavigationFallBackInOrder) {
    // The container names a missing file: OEBPS/content.opf comes before content.opf; a missing
    // navigation file named by the manifest falls back to OEBPS/toc.ncx.
    std::vector<ZipEntry> book = {
        {"META-INF/container.xml", QByteArray(kContainer).replace("OEBPS/content.opf", "gone.opf")},
        {"OEBPS/content.opf", opf("missing.ncx")},
        {"content.opf", opf("root.ncx")},
        {"root.ncx", ncx(point("From root", "x.xhtml"))},
        {"OEBPS/toc.ncx", ncx(point("From OEBPS", "x.xhtml"))},
        {"OEBPS/x.xhtml", "<p>x</p>"}};
    makeZip(path("fallback.epub"), book);
    ASSERT_TRUE(run(path("fallback.epub")));
    // The caption tells which files were used. "From root" would mean that content.opf was tried
    // first, since the navigation file it names does exist.
    EXPECT_EQ(tree(), QStringList{"From OEBPS"});
}

TEST_F(Epub, PandocBookImportsToItsChapters) {
    const QString pandoc = QStandardPaths::findExecutable("pandoc");
    if (pandoc.isEmpty()) GTEST_SKIP() << "pandoc is not installed";
    writeFile(path("book.md"),
              "---\ntitle: Book\n---\n\n# First chapter\n\nSee [the second](#second-chapter).\n\n"
              "## A section\n\nsection text\n\n# Second chapter\n\nsecond text\n");
    QProcess p;
    // A book from another program checks the importer against structure that was not written with
    // these tests in mind.
    p.start(pandoc, {path("book.md"), "-o", path("book.epub")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    ASSERT_TRUE(run(path("book.epub")));
    const QStringList t = tree();
    // The tree is searched for its chapters and not compared as a whole, since pandoc may add
    // entries of its own, such as one for the title. The two leading spaces of "  A section" prove
    // that it is nested.
    ASSERT_TRUE(t.contains("First chapter")) << t.join('|').toStdString();
    ASSERT_TRUE(t.contains("  A section")) << t.join('|').toStdString();
    ASSERT_TRUE(t.contains("Second chapter")) << t.join('|').toStdString();
    const Content first = content(topicByCaption("First chapter"));
    // The chapter's text has to stop where the entry of its section begins, or the section would
    // be imported twice.
    EXPECT_FALSE(first.text.contains("section text")) << first.text.toStdString();
    EXPECT_TRUE(content(topicByCaption("A section")).text.contains("section text"));
    ASSERT_FALSE(first.links.isEmpty());
    // The comparison ends after the topic id, which leaves open whether the link also names an
    // anchor.
    EXPECT_TRUE(first.links[0].startsWith("topiclink," + topicByCaption("Second chapter") + ","))
        << first.links[0].toStdString();
    EXPECT_TRUE(content(topicByCaption("Second chapter")).text.contains("second text"));
}

TEST_F(Epub, EachImportUnpacksIntoAFreshFolderRemovedWithTheImporter) {
    makeZip(path("good.epub"), goodBook());
    std::vector<ZipEntry> noContainer = goodBook();
    std::erase_if(noContainer,
                  [](const ZipEntry& e) { return e.name == "META-INF/container.xml"; });
    makeZip(path("nocontainer.epub"), noContainer);
    // The old value is kept to be restored below. Qt takes its temporary folder from TMPDIR on
    // Unix, so pointing it to an empty folder of the test makes the unpacked folders countable.
    const QByteArray temp = qgetenv("TMPDIR");
    ASSERT_TRUE(QDir().mkpath(path("tmp")));
    qputenv("TMPDIR", path("tmp").toUtf8());
    // Reads the folder anew at each call, so it can be compared before and after the importer is
    // destroyed.
    auto folders = [&] { return QDir(path("tmp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
    {
        TFxnImporterEPub importer(path("good.epub"));
        EXPECT_TRUE(importer.Import());
        // The count includes nested entries: Chapter 1, its Part 2, Chapter 2 and Web.
        EXPECT_EQ(importer.TocTree().Count(), 4);
        // The unpacked folder is still there after Import has returned, and the end of this block,
        // which destroys the importer, removes it.
        EXPECT_EQ(folders().size(), 1);
    }
    EXPECT_TRUE(folders().isEmpty());
    // Nothing of the first import is left for the second to read: it finds no container.
    Notifications()->Clear();
    {
        TFxnImporterEPub second(path("nocontainer.epub"));
        EXPECT_FALSE(second.Import());
    }
    // A null value means the variable was not set, and setting it to an empty string would not be
    // the same. The checks since it was changed are EXPECTs, which do not return, so this point is
    // reached even when one fails.
    if (temp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", temp);
    EXPECT_EQ(NotificationTexts(),
              QStringList{"Error importing ePub file: Can't find the content.opf file"});
}

TEST_F(Epub, PackagesPastTheCapsFailToUnpack) {
    // A chapter inflating past 1 GiB in a package of a few megabytes, and one entry too many.
    std::vector<ZipEntry> stored = goodBook();
    // The size is 1025 MiB, one MiB past the cap of 1 GiB. The check below makes sure that the
    // package itself stays small, so its size on disk cannot be the reason for the refusal.
    makeBomb(path("bomb.epub"), stored, "OEBPS/text/ch3.xhtml", (qint64(1) << 30) + (1 << 20));
    EXPECT_LT(QFileInfo(path("bomb.epub")).size(), 4 << 20);
    std::vector<ZipEntry> crowded = goodBook();
    // The good book has 7 entries and the loop runs up to and including 20000, so it adds 19994
    // and ends at 20001, one more than allowed.
    for (int i = crowded.size(); i <= 20000; ++i)
        crowded.push_back({QByteArray("OEBPS/extra/") + QByteArray::number(i), {}});
    makeZip(path("crowded.epub"), crowded);
    // 64 MiB of zeros shrink just as strongly as the first package does, but stay well below the
    // cap. The import must accept them, so a high compression ratio alone is no reason to refuse.
    makeBomb(path("justunder.epub"), stored, "OEBPS/text/ch3.xhtml", 64 << 20);
    ASSERT_TRUE(QDir().mkpath(path("tmp")));
    const QByteArray temp = qgetenv("TMPDIR");
    qputenv("TMPDIR", path("tmp").toUtf8());
    struct Case {
        const char* file;
        bool imports;
    } cases[] = {{"bomb.epub", false}, {"crowded.epub", false}, {"justunder.epub", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Notifications()->Clear();
        EXPECT_EQ(run(path(c.file)), c.imports);
        // Too many entries are reported with the file and the count, while the oversized chapter
        // gives just the general message.
        const QString crowdedText = "Error importing ePub file: Can't decompile the ePub file: \"" +
                                    path("crowded.epub") + "\" holds " +
                                    QString::number(crowded.size()) +
                                    " entries, more than the 20000 a "
                                    "package may hold";
        EXPECT_EQ(NotificationTexts(),
                  c.imports ? QStringList{}
                  : QLatin1String(c.file) == "crowded.epub"
                      ? QStringList{crowdedText}
                      : QStringList{"Error importing ePub file: Can't decompile the ePub file"});
        EXPECT_TRUE(QDir(path("tmp")).isEmpty());  // the unpacked folder went with the importer
    }
    if (temp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", temp);
    // Just the accepted package added topics, and it added them once. Its large ch3.xhtml is not
    // named by the navigation and gets no topic.
    EXPECT_EQ(tree(), (QStringList{"Chapter 1", "  Part 2", "Chapter 2", "Web"}));
}

namespace {

// A package document listing pages (ids p0, p1, ...) in its manifest and its spine.
QByteArray opfWithSpine(const QList<QByteArray>& aPages, bool withNcx = true) {
    // Both lists are built in one pass, so the id that a spine entry refers to is the one its
    // manifest item was given. The spine follows the order of aPages, which is the reading order
    // the importer falls back to.
    QByteArray manifest, spine;
    for (qsizetype i = 0; i < aPages.size(); ++i) {
        const QByteArray id = "p" + QByteArray::number(i);
        manifest += "<item id=\"" + id + "\" href=\"" + aPages[i] +
                    "\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"" + id + "\"/>";
    }
    // Without this item the package names no navigation file at all, which is a different case
    // from naming one that is missing.
    if (withNcx)
        manifest += "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>";
    return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
           "version=\"2.0\"><metadata/><manifest>" +
           manifest + "</manifest><spine>" + spine + "</spine></package>";
}

// The title matters for pages that no navigation entry names: they are imported with it as their
// caption.
QByteArray page(const QByteArray& aTitle, const QByteArray& aBody) {
    return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" + aTitle +
           "</title></head><body>" + aBody + "</body></html>";
}

}  // namespace

TEST_F(Epub, EntriesNamingPartsOfAPageShareItOnceAtTheirAnchors) {
    // The page has text before its first anchor, then the parts "a" and "b". The link to
    // "#nowhere" has no target in it.
    const QByteArray ch =
        page("Ch",
             "<p>top text <a href=\"#b\">to b</a> <a href=\"#nowhere\">lost</a></p>"
             "<h2 id=\"a\">A head</h2><p>a text</p><h2 id=\"b\">B head</h2><p>b text</p>");
    // B is listed before A although it comes later in the page. Where a part ends must therefore
    // follow from the position of the anchors in the page and not from the order of the entries.
    makeZip(path("split.epub"),
            {{"META-INF/container.xml", kContainer},
             {"OEBPS/content.opf", opfWithSpine({"ch.xhtml"})},
             {"OEBPS/toc.ncx",
              ncx(point("Top", "ch.xhtml") + point("B", "ch.xhtml#b") + point("A", "ch.xhtml#a") +
                  point("A twice", "ch.xhtml#a") + point("Gone", "ch.xhtml#gone"))},
             {"OEBPS/ch.xhtml", ch}});
    // run() is not used here, because the warnings are read from the importer at the end.
    TFxnImporterEPub importer(path("split.epub"));
    ASSERT_TRUE(importer.Import());
    importer.AddTocToProject(Topics().GetProjectTopic());
    EXPECT_EQ(tree(), (QStringList{"Top", "B", "A", "A twice", "Gone"}));
    const QString top = topicByCaption("Top"), a = topicByCaption("A"), b = topicByCaption("B");
    const struct {
        QString topic;
        // The part at "a" goes to the first entry that names it. The second entry for the same
        // anchor and the entry for an anchor that does not exist still get topics, but empty ones.
        const char* text;
    } cases[] = {{top, "top text "},
                 {a, "A head|a text"},
                 {b, "B head|b text"},
                 {topicByCaption("A twice"), ""},
                 {topicByCaption("Gone"), ""}};
    for (const auto& c : cases) {
        const QString text = content(c.topic).text;
        // Every text starts with an empty string, so an expected empty text is compared with
        // isEmpty instead, or the check could not fail.
        EXPECT_TRUE(*c.text ? text.startsWith(c.text) : text.isEmpty())
            << c.text << " in " << Topics().GetTopicCaption(c.topic).toStdString() << ": "
            << text.toStdString();
    }
    // Each part stops where the next anchor starts, so neither topic repeats text that belongs to
    // another entry.
    EXPECT_FALSE(content(top).text.contains("a text"));
    EXPECT_FALSE(content(a).text.contains("b text"));
    const QStringList links = content(top).links;
    ASSERT_EQ(links.size(), 2);
    // The link leads to the topic that received the part with its anchor, although it was written
    // as a link within one page.
    EXPECT_TRUE(links[0].startsWith("topiclink," + b + ",b")) << links[0].toStdString();
    EXPECT_TRUE(links[1].startsWith("topiclink," + top + ",")) << links[1].toStdString();
    EXPECT_FALSE(links[1].contains("nowhere"));
    // Three things had no proper target: the repeated entry for "a", the entry for "gone" and the
    // link to "nowhere".
    EXPECT_EQ(importer.Warnings.size(), 3) << importer.Warnings.join('\n').toStdString();
}

TEST_F(Epub, NavigationThatMissesItsPagesLeavesThemToTheSpine) {
    const QList<QByteArray> pages = {"one.xhtml", "two.xhtml", "three.xhtml"};
    struct Case {
        const char* name;
        bool withNcx;
        // In the first case the navigation covers just the first page, which keeps the label of
        // its entry. The two entries with missing pages make no topics, and the pages left over
        // follow in spine order under their own titles.
        QStringList tree;
        // Two navigation entries are lost in the first case, yet one warning is expected: they are
        // reported together and not one by one.
        int warnings;
    } cases[] = {
        {"entries naming missing pages", true, {"One entry", "Second page", "Third page"}, 1},
        {"no navigation file", false, {"First page", "Second page", "Third page"}, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases create topics with the same captions, so leftovers would spoil both the tree
        // and the lookup of "Third page".
        Topics().DeleteAllTopics();
        std::vector<ZipEntry> book = {{"META-INF/container.xml", kContainer},
                                      {"OEBPS/content.opf", opfWithSpine(pages, c.withNcx)},
                                      {"OEBPS/one.xhtml", page("First page", "<p>one</p>")},
                                      {"OEBPS/two.xhtml", page("Second page", "<p>two</p>")},
                                      {"OEBPS/three.xhtml", page("Third page", "<p>three</p>")}};
        if (c.withNcx)
            book.push_back({"OEBPS/toc.ncx",
                            ncx(point("One entry", "one.xhtml") + point("Lost", "missing.xhtml") +
                                point("Lost too", "gone/x.xhtml#a"))});
        const QString file = path(QString("spine%1.epub").arg(n++));
        makeZip(file, book);
        TFxnImporterEPub importer(file);
        ASSERT_TRUE(importer.Import());
        importer.AddTocToProject(Topics().GetProjectTopic());
        EXPECT_EQ(tree(), c.tree);
        // A page taken from the spine must arrive with its content, not just with its title.
        EXPECT_EQ(content(topicByCaption("Third page")).text, "three");
        EXPECT_EQ(importer.Warnings.size(), c.warnings)
            << importer.Warnings.join('\n').toStdString();
    }
}
