// The editor facade: every part of the program works on rich-text documents through it. It owns
// the temporary editors, viewers and report helpers that conversions and builds use as scratch
// documents, gives each the standard set-up and the project's style templates, converts documents
// to and from the native stream, HTML with CSS, Markdown and text, inserts the program's own
// items and files, and prepares a topic's content for the running build (conditional content,
// library placeholders).
//
// A document argument is an editing control (TRVEditor) for operations that edit and any
// document (TRVDocument) for those that only read; none gives the neutral result.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <QBuffer>
#include <QString>
#include <QStringList>

#include "richtext/RVEdit.h"
#include "richtext/RVMarkdown.h"
#include "richtext/RVStyle.h"

namespace fxn {

class TRVReportHelper;

// What the application does for the editor layer when it finishes loading: registers the own
// item kinds and installs the editor's access to the open project.
void FxnEditorFinishLoading();

// A reader of one document format into a document at the caret. The document readers register
// theirs; without one, the format's branch of InsertFile fails.
class IFxnEditorDocumentReader {
public:
    virtual ~IFxnEditorDocumentReader() = default;
    // Inserts the file or bytes at the caret; false when nothing was read.
    virtual bool InsertFromBytes(TRVEditor& anEditor, const QByteArray& aBytes,
                                 const QString& aBasePath) = 0;
};
enum TFxnEditorReaderFormat { frfRTF, frfDocX, frfMarkdown, frfHTML };

class TFxnEditor {
public:
    static TFxnEditor& Instance();
    TFxnEditor();
    ~TFxnEditor();

    // The readers of the four formats (not owned; none until registered).
    static void RegisterReader(TFxnEditorReaderFormat aFormat, IFxnEditorDocumentReader* aReader);
    // The project's style templates, given to every document (ids kept, the document's own
    // templates that the set lacks kept too) when it is made and before an export: the main set
    // the program's general module lends while it runs (the open project's), else the set given
    // here; with neither, documents keep their own.
    void SetProjectStyleTemplates(const TRVStyleTemplateCollection& aTemplates);

    // Scratch documents, owned by the facade until destroyed.
    TRVEditor* CreateTemporaryEditor();
    TRVDocument* CreateTemporaryViewer();
    TRVReportHelper* CreateTemporaryReportHelper();
    void DestroyTemporaryEditor(TRVEditor* anEditor);
    void DestroyTemporaryViewer(TRVDocument* aViewer);
    void DestroyTemporaryReportHelper(TRVReportHelper* aReportHelper);

    // Applies the document's style template with that id to the selection (its paragraphs for a
    // paragraph template, its text for a text template, both for a paragraph-and-text one); an
    // unknown id does nothing.
    void ApplyStyleToSelection(TRVEditor* anEditor, int aStyleId);
    void Clear(TRVEditor* anEditor);
    bool IsEmpty(TRVDocument* anEditor);
    bool SetContent(TRVEditor* anEditor, QIODevice* aContentStream);
    void GetContentAsStream(TRVDocument* anEditor, QBuffer* aStream);
    QString GetContentAsHtml(TRVDocument* anEditor, QString& aCssContent);
    // The same HTML as the writer makes it, UTF-8: for a build's document of every topic, half
    // the memory of the text while the document is still held.
    QByteArray GetContentAsHtmlUtf8(TRVDocument* anEditor, QString& aCssContent);
    QString GetContentAsMarkdown(TRVDocument* anEditor);
    // With the writer's options given (the one above uses those of the program's editors).
    QString GetContentAsMarkdown(TRVDocument* anEditor, const TRVMarkdownProperties& aProperties);
    QString GetContentAsText(TRVDocument* anEditor);
    QStringList GetAnchorList(TRVDocument* anEditor);
    QStringList GetUsedLibraryItems(TRVDocument* anEditor);
    TCustomRVItemInfo* GetCurrentItem(TRVEditor* anEditor);
    QString GetCurrentAnchorName(TRVEditor* anEditor);
    void SetAsTopicContent(TRVEditor* anEditor, const QString& aTopicId);

    void InsertAnchorBeforeCurrentItem(TRVEditor* anEditor, const QString& aName);
    void RemoveCurrentAnchor(TRVEditor* anEditor);
    void InsertCondition(TRVEditor* anEditor, const QString& anOperation,
                         const QString& aCondition);
    void InsertPageBreakBeforeCurrentItem(TRVEditor* anEditor);
    void TogglePageBreak(TRVEditor* anEditor);
    void InsertHyperLinkToTopicId(TRVEditor* anEditor, const QString& aText,
                                  const QString& aLinkedTopicId);
    void InsertHyperLinkToUrl(TRVEditor* anEditor, const QString& aText, const QString& anUrl);
    TCustomRVItemInfo* InsertLibraryItem(TRVEditor* anEditor, const QString& aLibraryItem,
                                         bool OnlyReplaceContent);
    bool InsertLibraryItemContent(TRVEditor* anEditor, const QString& aLibraryItem);
    bool InsertFile(TRVEditor* anEditor, const QString& aFile);
    bool InsertFileFromLibraryItem(TRVEditor* anEditor, const QString& aLibraryItem,
                                   bool doImportNewImagesToLibrary);
    void InsertContentFromHTML(TRVEditor* anEditor, const QString& aHtmlContent);
    bool InsertStream(TRVEditor* anEditor, QIODevice* aStream);
    void InsertTopicContent(TRVEditor* anEditor, const QString& aTopicId);
    QString ConvertSelectionToSnippet(TRVEditor* anEditor, bool doReplaceSelection);
    void ConvertParagraphBreaksToLineBreaks(TRVEditor* anEditor, bool doProcessSelectionOnly);
    // Replaces the selection by its highlighted form in the language (the syntax highlighter's
    // RTF, read by the RTF reader); nothing happens without a selection, a highlighter or a
    // reader, or for an unknown language.
    void SyntaxHighlightSelection(TRVEditor* anEditor, const QString& aLanguageCode);
    void MoveCarretToEnd(TRVEditor* anEditor);
    // One step of the caret; up and down follow the lines of the editor's view and do nothing
    // on a headless document.
    void MoveCaret(TRVEditor* anEditor, TRVCaretMove aDirection);
    // The document as an XML file of this program (root "fxndoc", the native stream inside);
    // loading replaces the document and is false for a file of another form.
    bool _SaveToXml(TRVDocument* anEditor, const QString& aFilePath);
    bool _LoadFromXml(TRVEditor* anEditor, const QString& aFilePath);
    // Places a collapsed caret at the item under a point of the editor's view (its visible
    // area's pixels); a headless editor or a point over no item leaves the caret.
    void MoveCaretTo(TRVEditor* anEditor, int X, int Y);

    // The picture at the caret; getters answer 0 (baseline) and setters do nothing elsewhere.
    // Sizes are the displayed ones at the document's resolution, or converted to 96 ppi.
    int GetCurrentPictureWidth(TRVEditor* anEditor, bool DoConvertTo96Dpi);
    int GetCurrentPictureHeight(TRVEditor* anEditor, bool DoConvertTo96Dpi);
    void SetCurrentPictureWidth(TRVEditor* anEditor, int aNewWidth, bool doConstrainProportions);
    void SetCurrentPictureHeight(TRVEditor* anEditor, int aNewHeight, bool doConstrainProportions);
    QString GetCurrentPictureAltText(TRVEditor* anEditor);
    void SetCurrentPictureAltText(TRVEditor* anEditor, const QString& anAltText);
    TColor GetCurrentPictureBackColor(TRVEditor* anEditor);
    void SetCurrentPictureBackColor(TRVEditor* anEditor, TColor aColor);
    int GetCurrentPictureMarginLeftRight(TRVEditor* anEditor);
    void SetCurrentPictureMarginLeftRight(TRVEditor* anEditor, int aNewMargin);
    int GetCurrentPictureMarginTopBottom(TRVEditor* anEditor);
    void SetCurrentPictureMarginTopBottom(TRVEditor* anEditor, int aNewMargin);
    int GetCurrentPicturePadding(TRVEditor* anEditor);
    void SetCurrentPicturePadding(TRVEditor* anEditor, int aNewSpacing);
    TRVVAlign GetCurrentPictureVAlign(TRVEditor* anEditor);
    void SetCurrentPictureVAlign(TRVEditor* anEditor, TRVVAlign aNewVAlign);
    // Refreshes every use of a library item (pictures and variable captions).
    void UpdateLibraryItem(TRVEditor* anEditor, const QString& anItemId);
    // Paragraph alignment by the column (0 left, 1 centre, 2 right) and cell vertical alignment by
    // the row (0 top, 1 middle, 2 bottom) of a 3 x 3 position, in the edited cell.
    void SetCurrentCellsAlignment(TRVEditor* anEditor, int anHVAlignment);

    // Content preparation for the running build.
    void ProcessConditionalsForCurrentBuild(TRVEditor* anEditor);
    bool ReplaceLibraryItems(TRVEditor* anEditor);

private:
    struct Scratch;
    void UpdateStylesFromTemplate(TRVDocument& aDoc);
    // The document's HTML (UTF-8) written to anOutput, which it opens and closes, and its CSS.
    void WriteContentAsHtml(TRVDocument* anEditor, QIODevice& anOutput, QString& aCssContent);
    bool insertBytesAsFormat(TRVEditor& ed, TFxnEditorReaderFormat format, const QByteArray& bytes,
                             const QString& basePath, const QString& name);
    bool insertText(TRVEditor& ed, const QByteArray& utf8);
    // The insertion of a file's bytes by its extension (no dot); none for an unknown one.
    std::optional<bool> insertByExtension(TRVEditor& ed, const QString& ext,
                                          const QByteArray& bytes, const QString& base,
                                          const QString& name);

    std::vector<std::unique_ptr<Scratch>> FScratch;
    std::unique_ptr<TRVStyleTemplateCollection> FProjectTemplates;
};

}  // namespace fxn
