// The document formats the readers read.
#include "richtext/RVDocumentFormats.h"

#include <QFileInfo>

#include "richtext/RVData.h"
#include "richtext/RVDocXReader.h"
#include "richtext/RVHTMLReader.h"
#include "richtext/RVMarkdownReader.h"
#include "richtext/RVRTFReader.h"
#include "richtext/RVReadBuilder.h"

namespace fxn {

namespace {

// Has the signature of TRVDocumentFormat::ReadFile, so the table can hold its address; result and
// error pass through unchanged.
bool readRTF(TCustomRVData& t, const QString& f, QString& e) {
    return RVLoadRTFFromFile(t, f, e);
}
bool readDocX(TCustomRVData& t, const QString& f, QString& e) {
    return RVLoadDocXFromFile(t, f, e);
}
bool readMarkdown(TCustomRVData& t, const QString& f, QString& e) {
    return RVLoadMarkdownFromFile(t, f, e);
}

}  // namespace

// If the file cannot be read, returns false with the error before the target is touched.
bool RVLoadTextFromFile(TCustomRVData& aTarget, const QString& aFileName, QString& anError) {
    QByteArray bytes;
    if (!TRVReadBuilder::ReadInputFile(aFileName, RVReadMaxTextFileSize, QStringLiteral("text"),
                                       bytes, anError))
        return false;
    // Splitting keeps empty parts: "a", CR LF, "b", LF adds "a", "b" and an empty line, and an
    // empty file adds one empty line.
    for (const QString& line : QString::fromUtf8(bytes).split(u'\n'))
        aTarget.AddText(line.endsWith(u'\r') ? line.chopped(1) : line, 0, 0);
    return true;
}

const std::vector<TRVDocumentFormat>& RVDocumentFormats() {
    using K = TRVDocumentKind;
    // Built at the first call and kept until the program ends, so pointers to its rows stay valid.
    static const std::vector<TRVDocumentFormat> formats = {
        {K::RTF, "Rich Text Format", {QStringLiteral("rtf")}, &readRTF},
        {K::DocX, "Word document", {QStringLiteral("docx")}, &readDocX},
        {K::HTML,
         "HTML page",
         {QStringLiteral("htm"), QStringLiteral("html"), QStringLiteral("xhtml")},
         &RVLoadHTMLFromFile},
        {K::Markdown,
         "Markdown",
         {QStringLiteral("md"), QStringLiteral("markdown")},
         &readMarkdown},
        {K::Text, "Text file", {QStringLiteral("txt")}, &RVLoadTextFromFile},
    };
    return formats;
}

const TRVDocumentFormat* RVDocumentFormatOf(const QString& aFileName) {
    // The suffix is what follows the last period: "Notes.HTML" gives "html". Lowering it matters
    // because contains compares case, so extensions in the table must be lower case.
    const QString suffix = QFileInfo(aFileName).suffix().toLower();
    if (suffix.isEmpty()) return nullptr;
    for (const TRVDocumentFormat& f : RVDocumentFormats())
        if (f.Extensions.contains(suffix)) return &f;
    return nullptr;
}

QStringList RVDocumentExtensions() {
    QStringList all;
    // Joins the rows in order: rtf, docx, htm, html, xhtml, md, markdown, txt.
    for (const TRVDocumentFormat& f : RVDocumentFormats()) all << f.Extensions;
    return all;
}

}  // namespace fxn
