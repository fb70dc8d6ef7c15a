// Our HTML writer and our pagination agree on the text of a document.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>

#include "EveryKind.h"
#include "richtext/RVHTML.h"

namespace fxn::viewtest {
namespace {

// Builds one document with a decimal list, paragraphs and a table, writes it out as HTML and as
// PDF, and compares the words that xmllint and pdftotext read back. Both texts are split at white
// space and joined again with single blanks, so wrapping and page ends make no difference, while a
// lost, doubled or moved word does.
QStringList WordsOf(const QString& text) {
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

TEST(HtmlAgreementTest, HtmlAndPdfGiveTheSameWords) {
    if (!HaveTool("xmllint") || !HaveTool("pdftotext"))
        GTEST_SKIP() << "xmllint or pdftotext missing";
    Doc d;
    d.Page();
    AddDecimalList(d, 36);
    TRVDocument& doc = *d.doc;
    doc.AddText(QStringLiteral("Agreement of outputs"), 5, 0);
    for (int k = 0; k < 8; ++k) doc.AddText(Words(40, k), 0, k % 2);
    for (int k = 0; k < 3; ++k) {
        AddMarker(doc, 0, 0);
        doc.AddText(QStringLiteral("item %1 of the list").arg(k + 1), 0, -1);
    }
    auto table = std::make_unique<TRVTableItemInfo>(&doc, 3, 2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            table->Cell(r, c)->GetItem(0)->ItemText = QStringLiteral("cell%1x%2").arg(r).arg(c);
    doc.AddItem(std::move(table), 0);
    doc.AddText(QStringLiteral("The end."), 0, 0);

    QTemporaryDir tmp;
    QBuffer html;
    html.open(QIODevice::WriteOnly);
    // The list numbers must be in the HTML as characters: string(//body) returns text nodes only,
    // not numbers a browser would generate.
    TRVSaveOptions options{rvsoMarkersAsText, rvsoUTF8};
    ASSERT_TRUE(
        RVSaveHTMLToStreamEx(doc, html, tmp.path(), "Agreement", "img", {}, {}, {}, options));
    QFile htmlFile(tmp.filePath("a.html"));
    ASSERT_TRUE(htmlFile.open(QIODevice::WriteOnly));
    htmlFile.write(html.data());
    htmlFile.close();
    const Tool body =
        RunTool("xmllint", {"--html", "--xpath", "string(//body)", htmlFile.fileName()});
    TRVPrintDocument pages(doc);
    pages.Paginate();
    ASSERT_TRUE(WritePdf(pages, tmp.filePath("a.pdf")));
    const Tool text = RunTool("pdftotext", {tmp.filePath("a.pdf"), "-"});
    // The writer puts a marker in an inline block of its own width, without a space after it:
    // the marker counts as a word of its own.
    QString htmlText = QString::fromUtf8(body.out);
    // The lookahead takes only a number glued to its text: "1.item" becomes "1. item", and "1.
    // item" stays as it is.
    htmlText.replace(QRegularExpression(QStringLiteral("(?<=\\s)(\\d+\\.)(?=\\S)")),
                     QStringLiteral("\\1 "));
    const QStringList htmlWords = WordsOf(htmlText);
    const QStringList pdfWords = WordsOf(QString::fromUtf8(text.out));
    // Two empty outputs would compare equal below, so a minimum of words is asked for first.
    EXPECT_GT(htmlWords.size(), 300);
    EXPECT_EQ(htmlWords.join(QLatin1Char(' ')).toStdString(),
              pdfWords.join(QLatin1Char(' ')).toStdString());
}

}  // namespace
}  // namespace fxn::viewtest
