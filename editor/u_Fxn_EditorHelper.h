// The editor helper: the hyperlink info string every hyperlink item carries as its tag (record,
// text form, description, the target and extras a build gives it), the standard set-up of a
// document with the handlers of the root events (links read and written, pictures needed and
// saved in builds), and the whole-document utilities (pictures into the library, anchors to lower
// case, topic ids of links after a copy, the style template at the caret).
#pragma once

#include <QHash>
#include <QString>

#include "core/Fxn.Types.Uri.h"
#include "richtext/RVData.h"

namespace fxn {

class TRVEditor;

// Where pictures named by a web address come from; tests replace it. Answers the HTTP status
// and the body (status 0 for a transport failure).
struct TFxnHttpResult {
    int Status = 0;
    QByteArray Body;
};
using TFxnHttpGet = std::function<TFxnHttpResult(const QString& anUrl)>;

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

    static void ImportImagesToLibrary(TRVDocument& aDocument);
    static void ReplaceAnchorsToLowercase(TRVDocument& aDocument);
    static void _ReplaceHyperlinksToTopicIds(TRVDocument& aDocument,
                                             const QHash<QString, QString>& aOldIdsToNewIds);
    static void GetCurrentStyleTemplateInfo(TRVEditor& anEditor, int& aStyleTemplateId,
                                            QString& aStyleTemplateName);

    // The download of pictures named by an http(s) address: at most 10 seconds, 5 redirects
    // (http and https only) and 32 MiB.
    static TFxnHttpResult HttpGet(const QString& anUrl);
    static TFxnHttpGet& HttpGetter();
    // The red-line placeholder of a picture that could not be obtained.
    static TRVGraphic PlaceholderPicture();
};

}  // namespace fxn
