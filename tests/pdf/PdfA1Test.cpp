// Archiving output: metadata, output intent, identifier, forced embedding, no encryption.
#include <gtest/gtest.h>

#include "PdfTestUtil.h"

using namespace fxn;
using namespace fxn::pdftest;

// Checks documents created with the archiving flag, the third constructor argument, mostly by
// looking for fragments in the saved bytes. The first test covers metadata, output intent and the
// embedded font, the second reads the colour profile by itself, and the third checks the header's
// version and the error for a character that no font can supply.
TEST(PdfA1, StructureOfAnArchivingDocument) {
    TPdfDocument doc(false, 0, true);
    // Asks for no embedding, which archiving overrides; the last check finds the font file all the
    // same.
    doc.SetEmbeddedTTF(false);
    // The special characters stay as they are in the PDF string but must be escaped in the XML
    // metadata.
    doc.Info()->SetTitle("Tom & Jerry <1>");
    doc.Info()->SetAuthor(QString::fromUtf8("Zoë"));
    const QDateTime created(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    doc.Info()->SetCreationDate(created);
    doc.AddPage();
    TPdfFont* font = doc.Canvas()->SetFont("DejaVu Sans", 11, 0);
    doc.Canvas()->TextOutW(50, 700, QString::fromUtf8("Archive Ω"));
    const QByteArray file = Save(doc);
    EXPECT_TRUE(file.startsWith("%PDF-1.4\n"));
    EXPECT_TRUE(file.contains("/Title(Tom & Jerry <1>)"));
    EXPECT_TRUE(file.contains(
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Tom &amp; Jerry &lt;1&gt;</rdf:li>"));
    EXPECT_TRUE(
        file.contains(QString::fromUtf8("<rdf:li xml:lang=\"x-default\">Zoë</rdf:li>").toUtf8()));
    EXPECT_TRUE(file.contains("<xmp:CreateDate>2024-05-06T07:08:09Z</xmp:CreateDate>"));
    EXPECT_TRUE(
        file.contains("<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"));
    EXPECT_TRUE(file.contains("<pdf:Producer>Folionix 7 PDF writer</pdf:Producer>"));
    EXPECT_TRUE(file.contains("x:xmptk=\"Folionix 7 PDF writer\""));
    EXPECT_TRUE(file.contains("/Subtype/XML/Type/Metadata/Length"));  // written uncompressed
    EXPECT_TRUE(file.contains("/MarkInfo <</Marked true>>"));
    EXPECT_TRUE(file.contains("/StructTreeRoot<<>>"));
    EXPECT_TRUE(file.contains(
        "/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier(sRGB)"));
    EXPECT_TRUE(file.contains("/CIDToGIDMap/Identity"));
    EXPECT_NE(doc.Trailer()->Attributes().ValueByName("ID"), nullptr);
    EXPECT_NE(dynamic_cast<TPdfFontTrueType*>(font)->fFontFile2, nullptr);  // embedded anyway
}

TEST(PdfA1, ProfileIsAnSRGBMonitorProfile) {
    const QByteArray icc = PdfSRGBProfile();
    // Profile numbers are big-endian. Each byte passes through uint8_t first, since a signed char
    // above 0x7F would spread its sign over the higher bits.
    const auto be32 = [&](int at) {
        return (uint32_t(uint8_t(icc[at])) << 24) | (uint32_t(uint8_t(icc[at + 1])) << 16) |
               (uint32_t(uint8_t(icc[at + 2])) << 8) | uint8_t(icc[at + 3]);
    };
    EXPECT_EQ(be32(0), uint32_t(icc.size()));
    EXPECT_EQ(be32(8), 0x02100000u);
    EXPECT_EQ(icc.mid(12, 12), "mntrRGB XYZ ");
    EXPECT_EQ(icc.mid(36, 4), "acsp");
    // The tag count follows the 128-byte header, and the table starts at 132 with 12 bytes per
    // tag: signature, offset, size. For k = 8 the offset is read at 232 and the size at 236; their
    // sum must stay within the profile.
    EXPECT_EQ(be32(128), 9u);
    EXPECT_GT(icc.size(), 400);
    EXPECT_LT(icc.size(), 800);
    for (uint32_t k = 0; k < 9; ++k)
        EXPECT_LE(be32(132 + 12 * k + 4) + be32(132 + 12 * k + 8), uint32_t(icc.size()));
}

TEST(PdfA1, LevelsAndMissingGlyphs) {
    TPdfDocument doc(false, 0, true);
    // Optional content raises the version in the header from 1.4 to 1.5, also for archiving.
    doc.SetUseOptionalContent(true);
    doc.AddPage();
    EXPECT_TRUE(Save(doc).startsWith("%PDF-1.5\n"));

    TPdfDocument strict(false, 0, true);
    // With no such font installed, a character missing from the chosen font has no replacement,
    // and ShowText has to raise an error.
    strict.SetFontFallBackName("No Such Font");
    strict.AddPage();
    strict.Canvas()->SetFont("DejaVu Sans", 11, 0);
    try {
        strict.Canvas()->ShowText(QString::fromUtf8("中"));
        // FAIL records the failure and returns from the test, so the handler below does not
        // swallow it.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "PDFA/1 expects font fallback to be enabled, and the required font is not "
                  "available on this system");
    }
}
