// The document readers of the four formats (RTF, DOCX, Markdown, HTML) as the editor facade
// calls them: each reads into a scratch document in the editor's styles and inserts the result
// at the caret.
#pragma once

#include <QString>

#include "richtext/RVMarkdown.h"
#include "richtext/RVRTFReader.h"

namespace fxn {

// The Markdown reading options of the editors' reader while one lives (on this thread): a
// caller that reads a document of its own kind (the document importer reads a soft break as a
// space) sets them; the editors' own options come back with the scope's end.
class TFxnMarkdownReadScope {
public:
    explicit TFxnMarkdownReadScope(const TRVMarkdownLoadOptions& anOptions);
    ~TFxnMarkdownReadScope();
    TFxnMarkdownReadScope(const TFxnMarkdownReadScope&) = delete;
    TFxnMarkdownReadScope& operator=(const TFxnMarkdownReadScope&) = delete;
    // The options in force: the innermost scope's, else the editors'.
    static TRVMarkdownProperties Current();

private:
    const TFxnMarkdownReadScope* FPrevious;
    TRVMarkdownLoadOptions FOptions;
};

// The RTF reading settings of the editors' reader while one lives (on this thread): the
// highlighter's own RTF, wholly in a fixed-pitch font, is read as the coloured paragraphs it is,
// not as a code block.
class TFxnRTFReadScope {
public:
    explicit TFxnRTFReadScope(const TRVRTFReaderProperties& aProperties);
    ~TFxnRTFReadScope();
    TFxnRTFReadScope(const TFxnRTFReadScope&) = delete;
    TFxnRTFReadScope& operator=(const TFxnRTFReadScope&) = delete;
    // The settings in force: the innermost scope's, else the defaults.
    static TRVRTFReaderProperties Current();

private:
    const TFxnRTFReadScope* FPrevious;
    TRVRTFReaderProperties FProperties;
};

// Why the last document read on this thread was refused, as its reader gave it ("The document
// holds nothing" for a document read empty); empty after a read that succeeded and after Clear.
QString FxnLastDocumentReadError();
void FxnClearDocumentReadError();

// Registers the four readers with the editor facade.
void FxnRegisterEditorReaders();

}  // namespace fxn
