// Rich-text Markdown output: CommonMark with pipe tables (standard or the table form of
// Atlassian wiki markup) and footnotes. The document is walked paragraph by paragraph; each
// paragraph's pieces are collected with emphasis markers placed by the flanking rules, escaped,
// wrapped at the line width, and written as headings (ATX or setext), list items (with filler
// items for skipped levels and alternating markers between adjacent lists), block quotes, links,
// pictures, notes (footnote definitions after the text, or inline) and tables. UTF-8 without a
// byte order mark, lines ending with CR LF.
//
// Choices of this implementation:
// * Footnote definitions are ordered by their text with punctuation before digits, so "[^10]:"
//   comes before "[^2]:".
// * A table met where everything must stay on one line (inside a table cell or a note) is
//   written as its cells' text in row order, separated by spaces.
// * Emphasis under style templates compares the run's bold and italic with the effective values
//   of the reference template.
// * File saves write a temporary file next to the target and replace it only on success.
#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

#include "richtext/RVData.h"
#include "richtext/RVHTML.h"

namespace fxn {

enum TRVMarkdownSaveOption {
    rvmdsoUseSetextHeadings,
    rvmdsoCompact,
    rvmdsoListInBlockQuote,
    rvmdsoUseBR,
    rvmdsoOverrideImages,
    rvmdsoUseItemImageFileNames
};
using TRVMarkdownSaveOptions = TRVSet<TRVMarkdownSaveOption>;
enum TRVMarkdownExtension { rvmdeTables, rvmdeFootnotes };
using TRVMarkdownExtensions = TRVSet<TRVMarkdownExtension>;
enum TRVMarkdownTableSyntax { rvmdtsStandard, rvmdtsAtlassian };
enum TRVNoteType { rvntFootnote, rvntEndnote, rvntSidenote, rvntTextBox };
using TRVNoteTypes = TRVSet<TRVNoteType>;
enum TRVMarkdownLoadOption {
    rvmdloBasePathLinks,
    rvmdloCollapseWhitespace,
    rvmdloCollapseWhitespaceInCodeSpans,
    rvmdloEnforceListLevels,
    rvmdloKeepLineBreaks
};
using TRVMarkdownLoadOptions = TRVSet<TRVMarkdownLoadOption>;

// Item defaults used when Markdown is read (held here for the reader).
class TRVMarkdownDefaultItemProperties {
public:
    TColor BreakColor = clNone;
    TRVVAlign ImageVAlign = rvvaBaseline;
    int ListMarkerIndentPix = 24;
    int ListLeftIndentPix = 24;
    TColor BlockQuoteBackColor = clNone;
    TColor CodeBlockBackColor = clNone;
    int TableCellWidthPix = 150;
    // Copies everything but the two background colours.
    void Assign(const TRVMarkdownDefaultItemProperties& o);
};

class TRVMarkdownProperties {
public:
    TRVMarkdownExtensions Extensions{rvmdeTables, rvmdeFootnotes};
    TRVMarkdownSaveOptions SaveOptions{rvmdsoUseSetextHeadings, rvmdsoUseItemImageFileNames};
    QString ImagesPrefix = QStringLiteral("img");
    TRVNoteTypes NotesSavedAsFootnotes{rvntFootnote, rvntEndnote, rvntSidenote};
    int LineWidth = 80;
    bool SaveHiddenText = true;
    TRVMarkdownLoadOptions LoadOptions{rvmdloBasePathLinks, rvmdloCollapseWhitespace,
                                       rvmdloCollapseWhitespaceInCodeSpans,
                                       rvmdloEnforceListLevels};
    TRVMarkdownDefaultItemProperties DefaultItemProperties;
    TRVMarkdownTableSyntax TableSyntax = rvmdtsStandard;

    void Assign(const TRVMarkdownProperties& o);
    // The settings of the program's editors.
    static TRVMarkdownProperties ProgramEditors();
};

// The state of one save call, shared by the root document and its sub-documents.
class TRVMarkdownSavingData {
public:
    explicit TRVMarkdownSavingData(const TRVMarkdownProperties& p);

    int Level = 0;
    int LineWidth = 80;
    QString Path;
    bool SaveHiddenText = true;
    bool SingleLine = false;
    int NoteIndex = 1;
    QString CurNoteRefStr;
    TRVMarkdownSaveOptions Options;
    TRVMarkdownExtensions Extensions;
    TRVMarkdownTableSyntax TableSyntax = rvmdtsStandard;
    TRVNoteTypes NotesAsReferences;
    QString imgSavePrefix;
    int imgSaveNo = 0;
    QStringList References;
    // Pictures saved in this call (shared with the HTML picture saving).
    TRVHTMLSavingData Images;

    bool Has(TRVMarkdownSaveOption o) const { return Options.Has(o); }

    // Escaping and line handling (spaces protected by ChangeSpaces are the code 1).
    static QString Encode(const QString& text, bool escapeQuotes);
    static QString EncodeLineStart(const QString& text);
    static QString ChangeSpaces(const QString& text);
    static QString EncodeLineBeforeSplitting(const QString& text, bool nonSpaceFollows);
    QString EncodeLineBeforeSaving(const QString& line, int outlineLevel, bool hasMarker,
                                   bool encodeLineStart, bool sectionStart, bool sectionEnd) const;
    // Appends a piece to the pending text, placing the emphasis markers (bit 0 strong, bit 1
    // emphasis) that open or close between them.
    void AppendString(QString& pending, const QString& piece, int& openMarkers, int style,
                      bool encode, bool lineStart) const;
    static void FinalizeFormatting(QString& pending, int& openMarkers);
    // Takes the first output line of the rest of a text, the rest being head followed by text
    // from position from; both are advanced past the line (linear in the line's length).
    void ExtractFirstLine(const QString& text, qsizetype& from, QString& head, QString& line,
                          int indent, int outlineLevel, bool hasMarker) const;
    bool UseATXHeadingFor(int outlineLevel, bool hasMarker) const;
    bool UseSetextHeadingFor(int outlineLevel, bool hasMarker) const;
    QString GetSetextHeadingString(int outlineLevel, int textLength, bool hasMarker) const;
    static bool IsStrongStyleTemplate(const QString& name);
    static bool IsEmphasisStyleTemplate(const QString& name);
    static bool IsStrongEmphasisStyleTemplate(const QString& name);
    static bool IsBlockQuoteStyleTemplate(const QString& name);
    static QString GetImageStr(const QString& location, const QString& alt, const QString& title);
};

// The document as Markdown text (UTF-16), appended to out.
bool RVDoSaveMarkdownToStream(TCustomRVData& data, QString& out, TRVMarkdownSavingData& sd);
// The Markdown the writer gives a picture item, for own kinds derived from it.
QString RVPictureMarkdown(TCustomRVData& data, int itemNo, TRVMarkdownSavingData& sd);
// The document into a stream as UTF-8; path: folder for picture files.
bool RVSaveMarkdownToStream(TCustomRVData& data, QIODevice& stream, const QString& path,
                            const TRVMarkdownProperties& props);
bool RVSaveMarkdown(TCustomRVData& data, const QString& fileName,
                    const TRVMarkdownProperties& props);

}  // namespace fxn
