// A flat ODT fixture written here (headings, styled runs, nested and restarted lists, a table
// with both merges and a nested table, a picture, outside and bookmark links, a note, several
// scripts with a character beyond the first plane) is converted by LibreOffice to DOCX, RTF,
// HTML and ".doc"; each, read by our reader (".doc" through RTF, as the editor's converter does)
// and written by our HTML writer, has the structure pandoc reads from the DOCX.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "richtext/RVDocXReader.h"
#include "richtext/RVHTML.h"
#include "richtext/RVHTMLReader.h"
#include "richtext/RVRTFReader.h"
#include "tests/richtext-peers/StructureDigest.h"
#include "tests/richtext-readers/ReaderFixtures.h"

namespace fxn::test {
namespace {

// Converts one document through LibreOffice into several formats and checks that our readers get
// the same structure from each. The text below is the source; its picture placeholder is filled in
// before it is saved to a temporary folder. Pandoc's reading of the DOCX is the reference for all
// the formats, reduced to digest lines. Each converted file is read into a new document, written
// as HTML and reduced in the same way. Where a format is known to differ, the reference lines are
// replaced by the expected ones before the comparison.
const char kFixture[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.3\" "
    "office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
    "<office:automatic-styles>\n"
    "<style:style style:name=\"B\" style:family=\"text\"><style:text-properties "
    "fo:font-weight=\"bold\"/></style:style>\n"
    "<style:style style:name=\"I\" style:family=\"text\"><style:text-properties "
    "fo:font-style=\"italic\"/></style:style>\n"
    "<text:list-style style:name=\"L1\">\n"
    "<text:list-level-style-bullet text:level=\"1\" "
    "text:bullet-char=\"•\"><style:list-level-properties text:space-before=\"0.25in\" "
    "text:min-label-width=\"0.25in\"/></text:list-level-style-bullet>\n"
    "<text:list-level-style-number text:level=\"2\" style:num-format=\"1\" "
    "style:num-suffix=\".\"><style:list-level-properties text:space-before=\"0.5in\" "
    "text:min-label-width=\"0.25in\"/></text:list-level-style-number>\n"
    "</text:list-style>\n"
    "<text:list-style style:name=\"L2\">\n"
    "<text:list-level-style-number text:level=\"1\" style:num-format=\"1\" "
    "style:num-suffix=\".\"><style:list-level-properties text:space-before=\"0.25in\" "
    "text:min-label-width=\"0.25in\"/></text:list-level-style-number>\n"
    "</text:list-style>\n"
    "</office:automatic-styles>\n"
    "<office:body><office:text>\n"
    "<text:h text:outline-level=\"1\">Main title</text:h>\n"
    "<text:p>Plain text with <text:span text:style-name=\"B\">bold</text:span> and <text:span "
    "text:style-name=\"I\">italic</text:span> runs, a <text:a xlink:type=\"simple\" "
    "xlink:href=\"http://example.com/page\">web link</text:a> and a <text:a xlink:type=\"simple\" "
    "xlink:href=\"#target\">link to the mark</text:a>.</text:p>\n"
    "<text:h text:outline-level=\"2\">Lists</text:h>\n"
    "<text:list text:style-name=\"L1\">\n"
    "<text:list-item><text:p>first bullet</text:p>\n"
    "<text:list><text:list-item><text:p>nested "
    "one</text:p></text:list-item><text:list-item><text:p>nested "
    "two</text:p></text:list-item></text:list>\n"
    "</text:list-item>\n"
    "<text:list-item><text:p>second bullet</text:p></text:list-item>\n"
    "</text:list>\n"
    "<text:list text:style-name=\"L2\"><text:list-item><text:p>step "
    "one</text:p></text:list-item><text:list-item><text:p>step "
    "two</text:p></text:list-item></text:list>\n"
    "<text:p>Between the lists.</text:p>\n"
    "<text:list text:style-name=\"L2\"><text:list-item text:start-value=\"1\"><text:p>again "
    "one</text:p></text:list-item><text:list-item><text:p>again "
    "two</text:p></text:list-item></text:list>\n"
    "<text:h text:outline-level=\"2\">Table</text:h>\n"
    "<table:table table:name=\"T1\">\n"
    "<table:table-column table:number-columns-repeated=\"3\"/>\n"
    "<table:table-row>\n"
    "<table:table-cell "
    "table:number-columns-spanned=\"2\"><text:p>wide</text:p></"
    "table:table-cell><table:covered-table-cell/>\n"
    "<table:table-cell table:number-rows-spanned=\"2\"><text:p>tall</text:p></table:table-cell>\n"
    "</table:table-row>\n"
    "<table:table-row>\n"
    "<table:table-cell><text:p>a</text:p></table:table-cell>\n"
    "<table:table-cell><table:table table:name=\"T2\"><table:table-column "
    "table:number-columns-repeated=\"2\"/><table:table-row><table:table-cell><text:p>in1</text:p></"
    "table:table-cell><table:table-cell><text:p>in2</text:p></table:table-cell></table:table-row></"
    "table:table></table:table-cell>\n"
    "<table:covered-table-cell/>\n"
    "</table:table-row>\n"
    "</table:table>\n"
    "<text:h text:outline-level=\"2\">Notes and pictures</text:h>\n"
    "<text:p>A note here<text:note text:id=\"n1\" "
    "text:note-class=\"footnote\"><text:note-citation>1</"
    "text:note-citation><text:note-body><text:p>The note "
    "text.</text:p></text:note-body></text:note> and a picture <draw:frame draw:name=\"pic\" "
    "text:anchor-type=\"as-char\" svg:width=\"0.8in\" "
    "svg:height=\"0.6in\"><draw:image><office:binary-data>PICTURE</office:binary-data></"
    "draw:image><svg:desc>a blue box</svg:desc></draw:frame>.</text:p>\n"
    "<text:p><text:bookmark text:name=\"target\"/>The mark is here.</text:p>\n"
    "<text:p>Scripts: Ελληνικά, Русский, 日本語, עברית, and 𝄞 beyond the plane.</text:p>\n"
    "</office:text></office:body></office:document>\n";

// Draws a plain blue picture of 8 by 6 pixels and returns it as base64 PNG, the form in which a
// flat ODT holds pictures. Making it here saves keeping a binary file or a long literal.
QByteArray pictureBase64() {
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(qRgb(30, 120, 200));
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return png.toBase64();
}

// Runs a program to its end and returns whether it exited with code 0. It waits up to 300000 ms,
// five minutes, and reports a test failure itself, with the program's error output if it ended
// with another code. On a timeout the output argument is left untouched.
bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(300000)) {
        p.kill();
        // After the kill the process still has to be waited for, so that it has ended before the
        // QProcess object is destroyed.
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return false;
    }
    // Read before the exit code is checked, so the caller gets whatever was printed even when the
    // result is false.
    if (out) *out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return p.exitCode() == 0;
}

// Writes a document as UTF-8 HTML in memory with the editor's options, whichever reader filled it,
// so differences between the digests come from the reading.
QByteArray ourHtml(TRVDocument& d) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    TRVSaveOptions options = TRVSaveOptions::FromBits(RVEditorHTMLOptionBits);
    options.Include(rvsoUTF8);
    RVSaveHTMLToStreamEx(d, b, QString(), QStringLiteral("x"), {}, {}, {}, {}, options);
    return b.data();
}

// Joins digest lines into one text, so that a replacement can cover part of a line or add a new
// one, and a failed comparison shows the whole structure.
QString lines(const QStringList& l) {
    return l.join(u'\n');
}

TEST(Peers, LibreOfficeConversionsReadToPandocsStructure) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    // Both programs are needed: one makes the files and the other gives the reference, so the test
    // is skipped if either is missing.
    if (soffice.isEmpty() || pandoc.isEmpty()) GTEST_SKIP() << "LibreOffice or pandoc missing";
    QTemporaryDir dir;
    QFile f(dir.filePath("fixture.fodt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The placeholder occurs once in the fixture, in capitals, and is replaced by the picture
    // data.
    f.write(QByteArray(kFixture).replace("PICTURE", pictureBase64()));
    // Closed before the conversions, so that LibreOffice finds the complete file on disk.
    f.close();
    const QString out = dir.filePath("out");
    auto convert = [&](const QString& format, const QStringList& files) {
        // A profile inside the temporary folder keeps the run apart from the user's settings and
        // from a LibreOffice that is already open, and it is deleted with the folder.
        QStringList args = {
            "--headless",
            "-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
            "--convert-to",
            format,
            "--outdir",
            out};
        return run(soffice, args + files);
    };
    ASSERT_TRUE(convert("docx", {f.fileName()}));
    ASSERT_TRUE(convert("html", {f.fileName()}));
    ASSERT_TRUE(convert("doc", {f.fileName()}));
    // LibreOffice names its output after the input. The ".doc" is renamed so that its RTF becomes
    // fromdoc.rtf; as fixture.doc it would give a second fixture.rtf in the same folder.
    ASSERT_TRUE(QFile::rename(out + "/fixture.doc", dir.filePath("fromdoc.doc")));
    // One run makes both RTF files: one straight from the fixture, one from the ".doc".
    ASSERT_TRUE(convert("rtf", {f.fileName(), dir.filePath("fromdoc.doc")}));
    QByteArray json;
    // The JSON is made once and serves as the reference for every format; just the digest options
    // change from case to case.
    ASSERT_TRUE(run(pandoc, {"-f", "docx", "-t", "json", out + "/fixture.docx"}, &json));

    // Where a file says otherwise than pandoc's reading of the DOCX: pandoc's lines, ours, why.
    struct Known {
        const char* peer;
        const char* ours;
        const char* reason;
    };
    // In the digest lines the number after "#" is the item's number: the reference has 1 for the
    // second item after the restart, while this file is expected to give 2.
    const Known restartOnce = {
        "li1#1 again two", "li1#2 again two",
        "the RTF restarts the list once, in its list texts (1 and 2), as the HTML does; the DOCX "
        "restarts each of the two items"};
    // One converted file with its known differences. The notes flag says whether notes take part
    // in the digests; it is true for the DOCX alone.
    struct Case {
        const char* file;
        bool notes;
        // The entries are applied in order to the whole reference text. A replacement may hold a
        // line break: in the HTML case the last line gets the note's paragraph added after it,
        // because there the note stands at the end of the document.
        std::vector<Known> known;
    } cases[] = {
        {"fixture.docx", true, {}},
        {"fixture.rtf", false, {restartOnce}},
        {"fromdoc.rtf",
         false,
         {{"li1#1 again two", "li1#3 again two",
           "the RTF of the \".doc\" gives the second item the list before the restart and the "
           "list text 3, and we number it 3 as it shows; the DOCX restarts each of the two "
           "items"}}},
        {"fixture.html",
         false,
         {{"li1#1 again two", "li1#2 again two",
           "the HTML has one new list numbered 1 and 2; the DOCX restarts each item"},
          {"p A note here and a picture [img].",
           "p A note here<1|#sdfootnote1sym> and a picture [img] .",
           "LibreOffice's HTML gives a note as a link to a paragraph at the end"},
          {"beyond the plane.", "beyond the plane.\np <1|#sdfootnote1anc>The note text.",
           "the same"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The same options go to both digests. Anchors are left out, and so are notes where the
        // case says so.
        const DigestOptions opt{.Anchors = false, .Notes = c.notes};
        // Computed anew for each case, because the notes setting changes which lines the reference
        // has.
        const QStringList want = PandocDigest(json, opt);
        // A new document per file, so that nothing from the previous format carries over.
        Target t;
        t.style->StyleTemplates.AddStandardStyleTemplates();
        const QString file = out + "/" + c.file;
        QString error;
        bool read = false;
        // The file ending selects the reader. The RTF reader is told to skip notes, in line with
        // the false notes flag of both RTF cases.
        if (file.endsWith(".docx"))
            read = RVLoadDocXFromFile(*t, file, error);
        else if (file.endsWith(".rtf"))
            read = RVLoadRTFFromFile(*t, file, error, {.ReadNotes = false});
        else
            read = RVLoadHTMLFromFile(*t, file, error);
        // A failed read ends the whole test, so the formats after it are not checked in that run.
        ASSERT_TRUE(read) << error.toStdString();
        QString expected = lines(want);
        for (const Known& k : c.known) {
            // A known difference has to match something in the reference; if pandoc's lines
            // change, the stale entry is reported with its reason and does not silently do
            // nothing.
            EXPECT_TRUE(expected.contains(k.peer))
                << "no longer in pandoc's reading: " << k.peer << " (" << k.reason << ")";
            // Replaces every occurrence, so the peer text has to be long enough to match just the
            // intended place; "li1#1 again two" names both the number and the item.
            expected.replace(k.peer, k.ours);
        }
        // The reference now holds the known differences, so any other difference in structure
        // fails, with the file name given by the trace above.
        EXPECT_EQ(lines(HtmlDigest(ourHtml(*t), opt)).toStdString(), expected.toStdString());
    }
}

}  // namespace
}  // namespace fxn::test
