// Tagged documents: structure marks of page records become marked content and the structure
// tree, read back with pdfinfo and qpdf in plain, archiving and protected documents.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "PdfTestUtil.h"
#include "pdf/PdfWriter.h"
#include "pdf/PdfPageRecordPlayer.h"

namespace fxn {
namespace {

using namespace pagerecord;
using pdftest::Content;

Record Begin(std::vector<Mark::Step> path, QString alt = {}) {
    return Mark{Mark::Begin, std::move(path), std::move(alt)};
}
Record End() {
    return Mark{Mark::End, {}, {}};
}
Record Pen() {
    return SetPen{0xFFFF0000, 2, PenStyle::Solid, PenCap::Flat};
}
Record Stroke() {
    return Line{QLineF(10, 10, 200, 10)};
}

void PlayPage(TPdfDocument& doc, std::vector<Record> records) {
    TPageRecord rec;
    rec.size = QSizeF(794, 1123);
    rec.records = std::move(records);
    RenderMetaFile(*doc.Canvas(), rec);
}

TEST(PdfStructure, MarksBecomeMarkedContent) {
    struct Case {
        const char* name;
        bool tagged;
        std::vector<Record> records;
        QByteArray content;  // the marked-content operators, in order
    } cases[] = {
        {"an element's content and an artifact",
         true,
         {Begin({{"P", 1}}), Stroke(), End(), Record(Mark{Mark::Artifact, {}, {}}), Stroke(),
          End()},
         "/P <</MCID 0>> BDC EMC /Artifact BMC EMC"},
        {"a page header's artifact names its kind",
         true,
         {Record(Mark{Mark::Artifact, {{"Pagination", 0}}, {}}), Stroke(), End()},
         "/Artifact <</Type /Pagination>> BDC EMC"},
        {"ids count on in the page; an End with nothing open is ignored",
         true,
         {End(), Begin({{"P", 1}}), Stroke(), End(), Begin({{"H1", 2}}), Stroke(), End(), End()},
         "/P <</MCID 0>> BDC EMC /H1 <</MCID 1>> BDC EMC"},
        {"marks around nothing drawn are left out, the state between kept",
         true,
         {Begin({{"P", 1}}), Pen(), End(), Record(Mark{Mark::Artifact, {}, {}}), End(),
          Begin({{"H1", 2}}), Stroke(), End()},
         "/H1 <</MCID 0>> BDC EMC"},
        {"what the page leaves open is closed at its end",
         true,
         {Begin({{"Table", 1}, {"TR", 1}, {"TD", 3}}), Stroke()},
         "/TD <</MCID 0>> BDC EMC"},
        {"an empty path is an artifact", true, {Begin({}), Stroke(), End()}, "/Artifact BMC EMC"},
        {"a document that is not tagged keeps its pages",
         false,
         {Begin({{"P", 1}}), Stroke(), End()},
         ""},
    };
    for (Case& c : cases) {
        TPdfDocument doc;
        doc.SetTagged(c.tagged);
        doc.AddPage();
        PlayPage(doc, std::move(c.records));
        QByteArrayList marks;
        for (const QByteArray& line : Content(doc).split('\n'))
            if (line.endsWith("BDC") || line.endsWith("BMC") || line == "EMC") marks << line;
        EXPECT_EQ(marks.join(' '), c.content) << c.name;
    }
}

// Two pages: a heading, a list whose second item runs on to the next page, a nested list going
// on with the item open above it, a link with its annotation and a figure with its alternative
// text, the page's ids counted from 0 again on the second page.
void TwoPages(TPdfDocument& doc) {
    doc.AddPage();
    PlayPage(doc, {Begin({{"H1", 1}}), Stroke(), End(), Begin({{"L", 9}, {"LI", 2}, {"Lbl", 2}}),
                   Stroke(), End(), Begin({{"L", 9}, {"LI", 2}, {"LBody", 2}}), Stroke(), End(),
                   Begin({{"L", 9}, {"LI", 3}, {"LBody", 3}}), Stroke(), End()});
    doc.AddPage();
    PlayPage(doc,
             {Begin({{"L", 9}, {"LI", 3}, {"LBody", 3}}), Stroke(), End(),
              Begin({{"L", 9}, {"LI", 0}, {"L", 10}, {"LI", 4}, {"LBody", 4}}), Stroke(), End(),
              Begin({{"P", 5}, {"Link", 7}}), Stroke(), End(),
              Begin({{"P", 5}, {"Figure", 6}}, QStringLiteral("A red line")), Stroke(), End()});
    // The link's annotation joins its element; one whose element was never drawn stays out.
    doc.CreateHyperLink({10, 700, 100, 720}, QStringLiteral("https://example.org/"), abSolid, 0, 7);
    doc.CreateHyperLink({10, 600, 100, 620}, QStringLiteral("https://example.org/"), abSolid, 0, 8);
}

const char kTree[] =
    "Document\n"
    "  H1 (block)\n"
    "  L (block)\n"
    "    LI (block)\n"
    "      Lbl (block)\n"
    "      LBody (block)\n"
    "    LI (block)\n"
    "      LBody (block)\n"
    "      L (block)\n"
    "        LI (block)\n"
    "          LBody (block)\n"
    "  P (block)\n"
    "    Link (inline)\n"
    "      Object\n"
    "    Figure\n";

TEST(PdfStructure, TheTreeFollowsTheMarksInPlainArchivingAndProtectedDocuments) {
    if (!pdftest::HaveTool("pdfinfo") || !pdftest::HaveTool("qpdf"))
        GTEST_SKIP() << "pdfinfo and qpdf are not installed";
    struct Case {
        const char* name;
        bool pdfa;
        bool encrypted;
    } cases[] = {{"plain", false, false}, {"archiving", true, false}, {"protected", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPdfDocument doc(false, 0, c.pdfa,
                         c.encrypted
                             ? TPdfEncryption::New(
                                   elRC4_128, QStringLiteral("reader"), QStringLiteral("owner"),
                                   PdfPermission(epPrinting) | PdfPermission(epContentExtraction))
                             : nullptr);
        doc.SetTagged(true);
        TwoPages(doc);
        QTemporaryDir dir;
        const QString file = dir.filePath("tagged.pdf");
        ASSERT_TRUE(doc.SaveToFile(file));
        const QStringList password = c.encrypted ? QStringList{"-upw", "reader"} : QStringList{};
        EXPECT_EQ(pdftest::RunTool(
                      "qpdf", (c.encrypted ? QStringList{"--password=reader"} : QStringList{}) +
                                  QStringList{"--check", file})
                      .exitCode,
                  0);
        const QString info =
            QString::fromUtf8(pdftest::RunTool("pdfinfo", password + QStringList{file}).out);
        EXPECT_TRUE(info.contains(QRegularExpression("Tagged:\\s+yes"))) << info.toStdString();
        // (the annotation shown by its object number)
        const QString tree =
            QString::fromUtf8(
                pdftest::RunTool("pdfinfo", password + QStringList{"-struct", file}).out)
                .replace(QRegularExpression("Object \\d+ 0"), "Object");
        EXPECT_EQ(tree.toStdString(), std::string(kTree));
        // The parent tree gives each page's ids and the annotation their elements; content on
        // a later page than its element's first is referred to with its page; the alternative
        // text is readable (decrypted) by assistive technology.
        const QString plain = dir.filePath("plain.pdf");
        ASSERT_EQ(pdftest::RunTool(
                      "qpdf", (c.encrypted ? QStringList{"--password=reader", "--decrypt"}
                                           : QStringList{}) +
                                  QStringList{"--qdf", "--object-streams=disable", file, plain})
                      .exitCode,
                  0);
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.contains("/Type /MCR")) << c.name;
        EXPECT_TRUE(bytes.contains("/Alt (A red line)")) << c.name;
        EXPECT_TRUE(bytes.contains("/ParentTreeNextKey 3")) << c.name;
        EXPECT_TRUE(bytes.contains("/Type /OBJR")) << c.name;
        EXPECT_EQ(bytes.count("/StructParent 2"), 1) << c.name;
        EXPECT_TRUE(bytes.contains("/Marked true")) << c.name;
        if (c.pdfa) EXPECT_TRUE(bytes.contains("/GTS_PDFA1")) << c.name;
    }
}

}  // namespace
}  // namespace fxn
