// The document formats the readers read, in one table: each kind's name, the file extensions
// that name it and the function that reads such a file into a document. The program's lists of
// document files (the topic editor's drops and inserted files, the rich-text control's inserted
// files) take their extensions from it.
//
// Choices made here:
// - Extensions are lower case and without the period; a file's is compared without regard to
//   case. A file without a suffix, or with one no row names, is of no format.
// - Word 97 documents (".doc") are no format of the table: no reader reads them.
// - The native stream is not a row: it is the model's own form, read where it is met.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace fxn {

class TCustomRVData;

enum class TRVDocumentKind { RTF, DocX, HTML, Markdown, Text };

struct TRVDocumentFormat {
    TRVDocumentKind Kind;
    const char* Name;
    QStringList Extensions;
    // Reads the whole file into the data (the readers' limits apply); false with the error.
    bool (*ReadFile)(TCustomRVData& aTarget, const QString& aFileName, QString& anError);
};

// The rows, one per kind.
const std::vector<TRVDocumentFormat>& RVDocumentFormats();
// The format of a file by its extension, or null.
const TRVDocumentFormat* RVDocumentFormatOf(const QString& aFileName);
// Every extension of the table, in its order.
QStringList RVDocumentExtensions();

// A text file as paragraphs, one a line (a line's CR LF or LF ends it).
bool RVLoadTextFromFile(TCustomRVData& aTarget, const QString& aFileName, QString& anError);

}  // namespace fxn
