// Written files checked by the PDF tools of the system: structure (qpdf), fonts, text and
// rendering (poppler). Each test is skipped when its tool is not installed.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "PdfTestUtil.h"

using namespace fxn;
using namespace fxn::pdftest;

namespace {

// \xE9 is a single byte, the accented e of Latin-1. TextOut gets the bytes as they stand, and
// TextComesBack decodes the same constant with fromLatin1, so both ends have to agree on that
// encoding. The brackets are the delimiters of literal strings in PDF, so they test that the
// writer keeps them apart from the syntax.
const char* const kLatin = "Plain words, caf\xE9 and (brackets).";
// UTF-8 text in Greek, Cyrillic, Hebrew and Arabic letters, always passed through
// QString::fromUtf8 and drawn with TextOutW. TextComesBack repeats its words one by one, so a
// change here has to be made there too.
const char* const kOther = "Ωμέγα Привет שלום مرحبا سلام";

// One combination of file form, compression, encryption and archiving. The name also becomes the
// file name and part of the title, so two rows of the same name would write to the same path.
struct Variant {
    const char* name;
    bool pdf15, compress;
    TPdfEncryptionLevel level;
    bool pdfa;
};

// Some tests walk the whole table, others pick rows by index (0, 2, 3, 4, 5 and 7), so add new
// rows at the end: a row inserted earlier silently changes what those tests cover. The archiving
// row has no encryption because PDF/A forbids it.
const Variant kVariants[] = {
    {"table", false, true, elNone, false},
    {"table-plain", false, false, elNone, false},
    {"stream", true, true, elNone, false},
    {"stream-plain", true, false, elNone, false},
    {"rc4-40", false, true, elRC4_40, false},
    {"rc4-128-stream", true, true, elRC4_128, false},
    {"rc4-128-plain", false, false, elRC4_128, false},
    {"pdfa", false, true, elNone, true},
};

// Writes a two-page document with text, shapes, an outline and links.
QString Write(const Variant& v, const QString& folder) {
    // The two permissions are read back by QpdfChecksEveryForm: printing and extraction allowed,
    // modifying not allowed.
    auto enc = TPdfEncryption::New(v.level, "user", "owner",
                                   PdfPermission(epPrinting) | PdfPermission(epContentCopy));
    TPdfDocument doc(true, 0, v.pdfa, std::move(enc));
    doc.SetGeneratePDF15File(v.pdf15);
    doc.SetCompressionMethod(v.compress ? cmFlateDecode : cmNone);
    doc.SetUseUniscribe(true);
    doc.Info()->SetTitle(QString::fromUtf8("Test — ") + v.name);
    const QString path = folder + "/" + v.name + ".pdf";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // From here the file is written in steps: begin, one flush after each page, then the end. The
    // QFile is local and closes when the function returns, so the tools find a complete file at
    // the returned path.
    doc.SaveToStreamDirectBegin(&file);
    for (int p = 0; p < 2; ++p) {
        doc.AddPage();
        TPdfCanvas* c = doc.Canvas();
        c->SetFont("DejaVu Sans", 14, 0);
        c->TextOut(72, 760, kLatin);
        c->TextOutW(72, 730, QString::fromUtf8(kOther));
        c->SetFont("Liberation Serif", 12, PdfStyle(pfsBold));
        c->SetLeading(15);
        // The y axis runs upwards, so the top (700) is greater than the bottom (500).
        // PageRendersWithTextAndShapes relies on the text staying above 500.
        c->MultilineTextRect({72, 700, 400, 500},
                             "Wrapped text runs over several lines of this page, word by word.",
                             true);
        // Red is in the low byte: 0x3060C0 is red C0, green 60 and blue 30, which the rendering
        // test reads back from a pixel.
        c->SetRGBFillColor(0x3060C0);
        c->Rectangle(72, 100, 200, 50);
        c->Fill();
        doc.CreateOutline(QString("Page %1").arg(p + 1), 1, 800);
        // Each page links to the other: p = 0 gives "page2", whose bookmark does not exist yet
        // when the first page is flushed, and p = 1 gives "page1", already written. Both
        // directions of resolving a name are covered.
        doc.CreateLink({72, 760, 300, 774}, QString("page%1").arg(2 - p), abSolid, 0);
        doc.CreateBookMark(800, QString("page%1").arg(p + 1));
        doc.SaveToStreamDirectPageFlush();
    }
    // Made after the last flush and still expected on page 2, which therefore has two annotations
    // while page 1 has one. The area is that of the filled rectangle, 72 + 200 by 100 + 50.
    doc.CreateHyperLink({72, 100, 272, 150}, "https://example.org/", abSolid, 0);
    doc.SaveToStreamDirectEnd();
    return path;
}

// The password option in qpdf's spelling; the poppler tools take -upw instead. The list is
// returned by value, so callers can append their own arguments to it.
QStringList Password(const Variant& v) {
    return v.level == elNone ? QStringList() : QStringList{"--password=user"};
}

// GoogleTest builds a new fixture for each test, so every test writes into its own directory and
// equal file names in different tests do not collide.
struct PdfTools : ::testing::Test {
    QTemporaryDir dir;
    // FXN_PDF_TEST_KEEP=1 keeps the written files for a look.
    void SetUp() override { dir.setAutoRemove(qEnvironmentVariableIsEmpty("FXN_PDF_TEST_KEEP")); }
    // Runs before the directory member is destroyed, so the path printed is the one that stays on
    // disk.
    void TearDown() override {
        if (!dir.autoRemove()) std::printf("files kept in %s\n", qPrintable(dir.path()));
    }
};

}  // namespace

TEST_F(PdfTools, QpdfChecksEveryForm) {
    if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    for (const Variant& v : kVariants) {
        const QString path = Write(v, dir.path());
        const ToolResult r = RunTool("qpdf", Password(v) << "--check" << path);
        // qpdf returns a separate non-zero code for mere warnings, so 0 rules those out as well.
        // RunTool reports -1 when the tool does not start or takes over a minute, which fails here
        // too.
        EXPECT_EQ(r.exitCode, 0) << v.name << r.out.constData();
        EXPECT_TRUE(r.out.contains("No syntax or stream encoding errors"))
            << v.name << r.out.constData();
        if (v.level != elNone) {
            const ToolResult e = RunTool("qpdf", Password(v) << "--show-encryption" << path);
            // The revision of the security handler follows the key length: 2 for the 40-bit row, 3
            // for the 128-bit rows.
            EXPECT_TRUE(e.out.contains(v.level == elRC4_40 ? "R = 2" : "R = 3"))
                << e.out.constData();
            EXPECT_TRUE(e.out.contains("Supplied password is user password")) << e.out.constData();
            EXPECT_TRUE(e.out.contains("print low resolution: allowed")) << e.out.constData();
            EXPECT_TRUE(e.out.contains("modify anything: not allowed")) << e.out.constData();
            EXPECT_TRUE(e.out.contains("extract for any purpose: allowed")) << e.out.constData();
            // The same file has to open with the other password too, and qpdf has to tell the two
            // apart.
            const ToolResult owner =
                RunTool("qpdf", {"--password=owner", "--show-encryption", path});
            EXPECT_TRUE(owner.out.contains("Supplied password is owner password"))
                << owner.out.constData();
            EXPECT_NE(RunTool("qpdf", {"--password=wrong", "--check", path}).exitCode, 0);
        }
    }
}

// Covers a cross-reference table, an encrypted file with streams and an archiving file. The user
// password is passed for the unencrypted ones as well.
TEST_F(PdfTools, FontsAreEmbeddedSubsets) {
    if (!HaveTool("pdffonts")) GTEST_SKIP() << "pdffonts is not installed";
    for (const Variant& v : {kVariants[0], kVariants[5], kVariants[7]}) {
        const QString path = Write(v, dir.path());
        const ToolResult r = RunTool("pdffonts", QStringList{"-upw", "user", path});
        ASSERT_EQ(r.exitCode, 0) << r.out.constData();
        const QList<QByteArray> lines = r.out.split('\n');
        int simple = 0, type0 = 0;
        for (const QByteArray& line : lines) {
            // Collapses the padding between the columns to single spaces, so that a whole row can
            // be matched as one string. The last three words are embedded, subset and has a
            // Unicode map; the plus sign ends the subset prefix.
            const QByteArray l = line.simplified();
            if (l.contains("+DejaVuSans TrueType WinAnsi yes yes no")) ++simple;
            if (l.contains("+DejaVuSans CID TrueType Identity-H yes yes yes")) ++type0;
            if (l.contains("+LiberationSerif,Bold TrueType WinAnsi yes yes no")) ++simple;
        }
        // Two simple fonts, DejaVu Sans for kLatin and bold Liberation Serif for the paragraph,
        // and one CID font for kOther. Both pages use them, so a higher count would mean that a
        // font was embedded once per page.
        EXPECT_EQ(simple, 2) << v.name << r.out.constData();
        EXPECT_EQ(type0, 1) << v.name << r.out.constData();
    }
}

TEST_F(PdfTools, TextComesBack) {
    if (!HaveTool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    for (const Variant& v : {kVariants[0], kVariants[4], kVariants[3]}) {
        const QString path = Write(v, dir.path());
        // Only the first page is extracted, and the final "-" sends the text to standard output,
        // where RunTool collects it.
        const ToolResult r =
            RunTool("pdftotext", QStringList{"-upw", "user", "-f", "1", "-l", "1", path, "-"});
        ASSERT_EQ(r.exitCode, 0) << r.out.constData();
        const QString text = QString::fromUtf8(r.out);
        EXPECT_TRUE(text.contains(QString::fromLatin1(kLatin))) << v.name << r.out.constData();
        // Words are looked up singly, so the order in which the right-to-left words come out on
        // the line does not matter.
        for (const char* word : {"Ωμέγα", "Привет", "שלום", "مرحبا", "سلام", "Wrapped text runs"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(word)))
                << v.name << word << r.out.constData();
    }
}

TEST_F(PdfTools, PageRendersWithTextAndShapes) {
    if (!HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
    const QString path = Write(kVariants[5], dir.path());
    const QString prefix = dir.path() + "/page";
    // At 72 dots per inch a pixel is a point, so page coordinates serve as pixels after flipping
    // y. With -singlefile the output is named prefix.png, without a page number.
    const ToolResult r = RunTool("pdftoppm", {"-upw", "user", "-png", "-r", "72", "-f", "1", "-l",
                                              "1", "-singlefile", path, prefix});
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    QImage page(prefix + ".png");
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.width(), 595);
    // Counts dark pixels in a band of the page (y measured from the top in points).
    const auto ink = [&](int top, int bottom, int left, int right) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) n += qGray(page.pixel(x, y)) < 128;
        return n;
    };
    // The baseline is at 760, so the band runs from 15 points above it to 5 below, pixel rows 67
    // to 87.
    EXPECT_GT(ink(842 - 775, 842 - 755, 72, 400), 200);  // the first line of text
    EXPECT_GT(ink(842 - 745, 842 - 725, 72, 300), 150);  // the non-Latin line
    // Rows 342 to 642 lie between the paragraph's rectangle, which ends at 500, and the filled
    // one, whose top is at 150.
    EXPECT_EQ(ink(842 - 500, 842 - 200, 0, 595), 0);     // nothing drawn there
    const QRgb fill = page.pixel(150, 842 - 125);        // the filled rectangle
    EXPECT_NEAR(qRed(fill), 0xC0, 8);
    EXPECT_NEAR(qGreen(fill), 0x60, 8);
    EXPECT_NEAR(qBlue(fill), 0x30, 8);
}

TEST_F(PdfTools, OutlinesAndLinksAsAReaderSeesThem) {
    if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    for (const Variant& v : {kVariants[0], kVariants[2], kVariants[5]}) {
        const QString path = Write(v, dir.path());
        const ToolResult r = RunTool("qpdf", Password(v) << "--json"
                                                         << "--json-key=outlines"
                                                         << "--json-key=pages"
                                                         << "--json-key=qpdf" << path);
        // RunTool merges error output into the same bytes, so the exit code is checked before they
        // are parsed as JSON.
        ASSERT_EQ(r.exitCode, 0) << r.out.constData();
        const QJsonObject json = QJsonDocument::fromJson(r.out).object();
        const QJsonArray outlines = json["outlines"].toArray();
        ASSERT_EQ(outlines.size(), 2) << v.name;
        for (int k = 0; k < 2; ++k) {
            const QJsonObject o = outlines[k].toObject();
            EXPECT_EQ(o["title"].toString(), QString("Page %1").arg(k + 1));
            EXPECT_EQ(o["destpageposfrom1"].toInt(), k + 1);
            // The destination is an array of page, /XYZ, left, top and zoom; index 3 is the top
            // that was given to CreateOutline.
            EXPECT_EQ(o["dest"].toArray()[1].toString(), "/XYZ");
            EXPECT_EQ(o["dest"].toArray()[3].toInt(), 800);
        }
        const QJsonArray pages = json["pages"].toArray();
        // The second element of the "qpdf" array maps keys such as "obj:5 0 R" to objects, so a
        // reference prefixed with "obj:" finds its target.
        const QJsonObject objects = json["qpdf"].toArray()[1].toObject();
        ASSERT_EQ(pages.size(), 2);
        for (int k = 0; k < 2; ++k) {
            const QString page = pages[k].toObject()["object"].toString();
            const QJsonObject dict = objects["obj:" + page].toObject()["value"].toObject();
            const QJsonArray annots = dict["/Annots"].toArray();
            // The link to the other page was made first on both pages, so it is annotation 0; the
            // web address is the extra one on page 2.
            ASSERT_EQ(annots.size(), k == 0 ? 1 : 2) << v.name;
            const QJsonObject link =
                objects["obj:" + annots[0].toString()].toObject()["value"].toObject();
            // Page 1 links to page 2 (made later), page 2 back to page 1.
            const QString target = pages[1 - k].toObject()["object"].toString();
            EXPECT_EQ(link["/Dest"].toArray()[0].toString(), target) << v.name << k;
            EXPECT_EQ(link["/Subtype"].toString(), "/Link");
        }
    }
}

// Reduces every annotation to a short text and compares all of them at once, so a missing, doubled
// or misdirected link shows in the failure message.
TEST_F(PdfTools, LinksAndPagesWrittenAheadReadBackInEveryForm) {
    // Three pages flushed one by one: the first with an address and a link to a bookmark of the
    // last page (made two flushes later), the second with a link back to the first; a flush
    // writes complete links and earlier pages ahead, encrypted as at the end.
    if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    for (const Variant& v : kVariants) {
        auto enc = TPdfEncryption::New(v.level, "user", "owner", PdfPermission(epPrinting));
        TPdfDocument doc(false, 0, v.pdfa, std::move(enc));
        doc.SetGeneratePDF15File(v.pdf15);
        doc.SetCompressionMethod(v.compress ? cmFlateDecode : cmNone);
        const QString path = dir.path() + "/ahead-" + v.name + ".pdf";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        doc.SaveToStreamDirectBegin(&file);
        for (int p = 0; p < 3; ++p) {
            doc.AddPage();
            doc.Canvas()->Rectangle(72, 100 + p, 200, 50);
            doc.Canvas()->Fill();
            // The bookmark tops, 700 and 600, differ from each other, and so do the lower edges of
            // the links, 100, 200 and 300. Each value in the expected text can thus come from one
            // call only.
            if (p == 0) {
                doc.CreateBookMark(700, "first");
                doc.CreateHyperLink({72, 100, 272, 150}, "https://example.org/first", abSolid, 0);
                doc.CreateLink({72, 200, 272, 250}, "last", abSolid, 0);
            }
            if (p == 1) doc.CreateLink({72, 300, 272, 350}, "first", abSolid, 0);
            if (p == 2) doc.CreateBookMark(600, "last");
            doc.SaveToStreamDirectPageFlush();
        }
        doc.SaveToStreamDirectEnd();
        // The file object is still in scope while qpdf runs, so it is closed here to get its
        // buffered bytes to disk.
        file.close();
        const ToolResult r = RunTool("qpdf", Password(v) << "--json"
                                                         << "--json-key=pages"
                                                         << "--json-key=qpdf" << path);
        ASSERT_EQ(r.exitCode, 0) << v.name << r.out.constData();
        const QJsonObject json = QJsonDocument::fromJson(r.out).object();
        const QJsonArray pages = json["pages"].toArray();
        const QJsonObject objects = json["qpdf"].toArray()[1].toObject();
        // Follows a reference to its dictionary. An unknown one gives an empty object, which
        // leaves a gap in the collected text instead of stopping the test.
        const auto value = [&](const QString& ref) {
            return objects["obj:" + ref].toObject()["value"].toObject();
        };
        ASSERT_EQ(pages.size(), 3) << v.name;
        QStringList found;  // page: address or destination page and top
        for (int k = 0; k < 3; ++k) {
            for (const QJsonValue& a :
                 value(pages[k].toObject()["object"].toString())["/Annots"].toArray()) {
                const QJsonObject link = value(a.toString());
                const QJsonArray rect = link["/Rect"].toArray();
                QString what = QString("%1 %2:").arg(k + 1).arg(rect[1].toInt());
                // The action is a separate object, so it is looked up by reference. qpdf marks
                // text strings with "u:", which is why the expected text has that prefix.
                if (link.contains("/A")) what += value(link["/A"].toString())["/URI"].toString();
                const QJsonArray dest = link["/Dest"].toArray();
                // A link with an address has no /Dest and its array is empty, so the size
                // condition skips the search.
                for (int t = 0; t < 3 && dest.size() > 3; ++t)
                    if (dest[0].toString() == pages[t].toObject()["object"].toString())
                        what += QString("page %1 at %2").arg(t + 1).arg(dest[3].toInt());
                found << what;
            }
        }
        EXPECT_EQ(found.join(" | ").toStdString(),
                  "1 100:u:https://example.org/first | 1 200:page 3 at 600 | 2 300:page 1 at 700")
            << v.name;
        EXPECT_EQ(RunTool("qpdf", Password(v) << "--check" << path).exitCode, 0) << v.name;
    }
}

TEST_F(PdfTools, EmptyUserPasswordOpensWithoutOne) {
    if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    // This kind of encryption uses only the first 32 bytes of a password, so the 32 letters alone
    // have to open the file and the rest makes no difference.
    const QString longPassword = QString(32, 'p') + "ignored";
    struct Case {
        QString user;
        QStringList open;
    } cases[] = {{QString(), {}}, {longPassword, {"--password=" + QString(32, 'p')}}};
    for (const Case& c : cases) {
        TPdfDocument doc(false, 0, false, TPdfEncryption::New(elRC4_128, c.user, "owner", 0));
        doc.AddPage();
        doc.Canvas()->SetFont("DejaVu Sans", 12, 0);
        doc.Canvas()->TextOut(72, 700, "secret");
        const QString path = dir.filePath("empty.pdf");
        ASSERT_TRUE(doc.SaveToFile(path));
        // The case is const, so its options are copied before the other arguments are appended.
        // With no option given, qpdf tries the empty password.
        const ToolResult r = RunTool("qpdf", QStringList(c.open) << "--show-encryption" << path);
        EXPECT_EQ(r.exitCode, 0) << r.out.constData();
        EXPECT_TRUE(r.out.contains("Supplied password is user password")) << r.out.constData();
    }
}

// Liberation Serif is the chosen font, but the text also holds ideographs, kana and a star. Two
// other faces have to appear in the file, and the text has to read back whole across the changes
// of font.
TEST_F(PdfTools, CharactersNoFontHasGoThroughTheFallbackChain) {
    if (!TPdfFontCatalog::Instance().Names().contains("Droid Sans Fallback"))
        GTEST_SKIP() << "the CJK font of tools/deps is not installed";
    const QString text = QString::fromUtf8("Latin Ωμέγα 漢字かな ★ end");
    const QString path = dir.path() + "/chain.pdf";
    {
        TPdfDocument doc;
        doc.AddPage();
        TPdfCanvas* c = doc.Canvas();
        c->SetFont("Liberation Serif", 10, 0);
        // The ideographs take the CJK face's full em, not a guessed width.
        EXPECT_NEAR(c->UnicodeTextWidth(QString::fromUtf8("漢字")), 20, 0.5);
        EXPECT_EQ(c->Page()->Font()->Name(), "LiberationSerif");  // measuring keeps the font
        c->TextOutW(72, 700, text);
        ASSERT_TRUE(doc.SaveToFile(path));
    }
    // The two tools are checked separately, so one of them missing does not drop the other's
    // checks or those made above without a tool.
    if (HaveTool("pdffonts")) {
        const ToolResult r = RunTool("pdffonts", {path});
        EXPECT_TRUE(r.out.contains("+DroidSansFallback")) << r.out.constData();
        EXPECT_TRUE(r.out.contains("+DejaVuSans")) << r.out.constData();  // the star
    }
    if (HaveTool("pdftotext")) {
        const ToolResult r = RunTool("pdftotext", {path, "-"});
        EXPECT_TRUE(QString::fromUtf8(r.out).contains(text)) << r.out.constData();
    }
}
