// The editor helper: the hyperlink info string every hyperlink item carries as its tag (record,
// text form, description, the target and extras a build gives it), the standard set-up of a
// document with the handlers of the root events (links read and written, pictures needed and
// saved in builds), and the whole-document utilities (pictures into the library, anchors to lower
// case, topic ids of links after a copy, the style template at the caret).
#pragma once

#include <cstdint>

#include <QHash>
#include <QRectF>
#include <QString>

#include "core/Fxn.Types.Uri.h"
#include "richtext/RVData.h"

class QObject;

namespace fxn {

class TRVEditor;
class TRVDocLayout;

// What an editing control shows of its editor: the layout of the document, a scroll that
// brings a rectangle of it (layout units) into sight, the caret placed at a point of the view,
// and the notice that an operation changed the document.
class IFxnEditorView {
public:
    virtual ~IFxnEditorView() = default;
    virtual const TRVDocLayout* Layout() = 0;
    virtual void ScrollToVisible(const QRectF& aRect) = 0;
    // Focuses the control when it can take the focus, lays the document out and places a
    // collapsed caret at the item under a point of the view (pixels of its visible area, the
    // scroll position added); false when no item is there.
    virtual bool PlaceCaretAtPoint(int, int) { return false; }
    // The document was changed by an operation outside the control: lay out, repaint, report.
    virtual void DocumentChanged() {}
    // Whether the control shows its document read-only (then no outside edit is made).
    virtual bool IsReadOnly() { return false; }
};

// Where pictures named by a web address come from; tests replace it. Answers the HTTP status
// and the body (status 0 for a transport failure).
struct TFxnHttpResult {
    int Status = 0;
    QByteArray Body;
};
using TFxnHttpGet = std::function<TFxnHttpResult(const QString& anUrl)>;

// While one lives (on this thread), ImportImagesToLibrary makes one library item per distinct
// picture: an import naming the same file on many pages stores it once. Scopes nest; the
// outermost one owns the table.
class TFxnPictureImportScope {
public:
    TFxnPictureImportScope();
    ~TFxnPictureImportScope();
    TFxnPictureImportScope(const TFxnPictureImportScope&) = delete;
    TFxnPictureImportScope& operator=(const TFxnPictureImportScope&) = delete;
    // The item stored for these picture bytes in the open scope (empty when none or no scope).
    static QString Find(const QByteArray& aBytes);
    static void Remember(const QByteArray& aBytes, const QString& anItemId);

private:
    bool FOwner = false;
};

class TFxnEditorHelper {
public:
    static TFxnHyperlinkInfo GetHyperlinkInfoFromString(const QString& aString);
    static QString SetHyperlinkInfoToString(const TFxnHyperlinkInfo& anHyperLinkInfo);
    static QString GetHyperlinkDetailedTextFromString(const QString& aString);
    // The output target and extra attributes of a link in the running build; both stay as they
    // are when the kind gives nothing.
    static void GetHyperlinkTargetExtraFromString(const QString& aString, QString& Target,
                                                  QString& Extras);

    // Attaches the helper's handlers to the document's root events and sets the stream options.
    static void SetupEditorProperties(TRVDocument& aDocument);

    // Handlers of the root events.
    static void DoOnReadHyperlink(const QString& aTarget, const QString& anExtras, QString& aTag);
    static TRVGraphic DoOnRVFPictureNeeded(TRVDocument& aDocument, const QString& aName,
                                           TCustomRVItemInfo* anItem, int aRow, int aCol);
    static void DoOnWriteHyperlink(TCustomRVData& aData, int anItemNo, QString& aTarget,
                                   QString& anExtras);
    static void DoOnHTMLSaveImage(TCustomRVData& aData, int anItemNo, QString& aLocation,
                                  bool& doDefault);
    // Markdown builds: the Markdown of a library picture written to the library folder; false
    // leaves the item to the writer.
    static bool DoOnSaveItemToFile(TCustomRVData& aData, int anItemNo, TRVSaveFormat aFormat,
                                   QString& anOutput);

    static void ImportImagesToLibrary(TRVDocument& aDocument);
    static void ReplaceAnchorsToLowercase(TRVDocument& aDocument);
    static void _ReplaceHyperlinksToTopicIds(TRVDocument& aDocument,
                                             const QHash<QString, QString>& aOldIdsToNewIds);
    static void GetCurrentStyleTemplateInfo(TRVEditor& anEditor, int& aStyleTemplateId,
                                            QString& aStyleTemplateName);
    // Removes the text, paragraph and list styles the document does not use; a failure goes to
    // the diagnostic log and the document stays as it is.
    static void CleanContent(TRVEditor& anEditor);

    // Keys of an editing control (aSender is the control the events name). Key down: the
    // application key asks for the context menu; the style shortcuts of the keyboard settings
    // apply "Normal" or a heading template and consume the key; Ctrl+K offers the word at the
    // caret as a keyword. Key press: Tab and Shift+Tab indent or outdent (consumed when the
    // indentation rule acted); Ctrl+Space asks for completions of the word at the caret.
    // Keys are in Windows virtual-key numbering.
    static void DoOnKeyDown(TRVEditor& anEditor, QObject* aSender, std::uint16_t& aKey,
                            std::uint8_t aShift);
    static void DoOnKeyPress(TRVEditor& anEditor, QObject* aSender, QChar& aKey,
                             std::uint8_t aShift);
    // The heading level a promotion or demotion of the caret's paragraph gives (1 to 9), -1 when
    // the caret has no style template.
    static int HeadingLevelAfter(TRVEditor& anEditor, bool doPromote);
    // Tab (aStep > 0) or Shift+Tab (aStep < 0) at the caret without a selection: the list level
    // at a list item's start, else the indents of the paragraph at its start; true when it acted.
    static bool IndentAtCaret(TRVEditor& anEditor, int aStep);
    // The word around the caret, delimited by spaces only.
    static QString WordAtCaret(TRVEditor& anEditor);

    // Scrolls the editor's view so that its selection is visible; an editor without a view (a
    // headless document) has nothing to scroll.
    static void ScrollToSelection(TRVEditor& anEditor);
    // The rectangle covering the selection in a layout of the editor's document (layout units):
    // from the caret rectangle at its start to the one at its end, with every item between;
    // empty without a selection or when the layout holds no part of it.
    static QRectF SelectionRect(TRVEditor& anEditor, const TRVDocLayout& aLayout);
    // The caret one line up or down in the editor's view (at the caret's horizontal position);
    // false when the editor has no view to take the lines from.
    static bool MoveCaretByLine(TRVEditor& anEditor, bool doMoveDown);
    // The view an editing control shows its editor in; the control registers it while it lives.
    static void RegisterView(TRVEditor* anEditor, IFxnEditorView* aView);
    // The registered view of an editor (none: nullptr).
    static IFxnEditorView* ViewOf(TRVEditor* anEditor);

    // The download of pictures named by an http(s) address: at most 10 seconds, 5 redirects
    // (http and https only) and 32 MiB; a failure gives status 0 and no body.
    static TFxnHttpResult HttpGet(const QString& anUrl, int aTimeoutMs = 10000);
    static TFxnHttpGet& HttpGetter();
    // The red-line placeholder of a picture that could not be obtained.
    static TRVGraphic PlaceholderPicture();

private:
    // A library picture written to the build's library folder (or linked), and its location.
    static void libraryPictureLocation(TCustomRVData& aData, int anItemNo, QString& aLocation,
                                       bool& doDefault);
};

}  // namespace fxn
