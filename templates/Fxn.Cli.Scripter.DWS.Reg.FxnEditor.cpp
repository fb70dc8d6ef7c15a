// The editor family: the editor facade and the editor helper.
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

#include "templates/Fxn.Cli.Scripter.DWS.Reg.Records.h"

namespace fxn {

namespace {

// A temporary document is handed out under its kind; only a live one of that kind is destroyed,
// once, by the matching member (anything else raises and frees nothing).
auto createTemporary(int aKind, TFxnApiObjectResult (IFxnScriptEditor::*aCreate)()) {
    // Both parameters are captured by value because the lambda is called long after this function
    // has returned; captured references would dangle. The function is no template, so the three
    // Create members share one closure type and differ only in the captured values.
    return [aKind, aCreate](IFxnScriptEditor& e) {
        TFxnApiObjectResult r = (e.*aCreate)();
        // The kind is stamped here and not left to the editor implementation, since
        // destroyTemporary later compares against exactly this value. The owner is cleared because
        // a temporary document stands alone, unlike the item from GetCurrentItem, which is tied to
        // its editor.
        r.Kind = aKind;
        r.Owner = nullptr;
        return r;
    };
}

auto destroyTemporary(int aKind, void (IFxnScriptEditor::*aDestroy)(const TFxnApiObjectRef&)) {
    // This is the counterpart of createTemporary: registering both with the same kind constant is
    // what makes a Create and a Destroy member match. A pair registered with different constants
    // would refuse its own objects.
    return [aKind, aDestroy](IFxnScriptEditor& e, const TFxnApiObjectRef& anEditor) {
        // An empty reference is rejected first, then one of another kind. A viewer passed to
        // DestroyTemporaryEditor, for example, carries koTemporaryViewer where koTemporaryEditor
        // is expected, so the call raises. The throw comes before the two steps below, which
        // leaves the object registered and alive.
        if (!anEditor || anEditor.Kind != aKind)
            throw EFxnScriptApi(
                QStringLiteral("Only an object made by the matching CreateTemporary member can be "
                               "destroyed by this member."));
        // The object is taken out of the registry while its pointer is still valid. In the
        // opposite order the registry would hold, and then be asked to remove, the address of an
        // object already destroyed.
        TFxnApiObjects::Remove(anEditor.Native);
        (e.*aDestroy)(anEditor);
    };
}

}  // namespace

// Declares the script types first, then the two classes whose signatures use them. Nearly every
// editor member takes the document to work on as its first argument, so the classes act as a
// facade over whichever editor the script passes in. That argument is declared as plain TObject,
// which means the script compiler cannot tell an editor from a viewer or a report helper; the kind
// stored with the reference makes that distinction at run time. Members are bound directly unless
// the result or an argument needs adjusting, which the lambdas do.
void TDwsReg_FxnEditor::Register() {
    script::Unit& u = Unit();
    // The enumerations are registered as bare names without numbers, so the position in the list
    // is all that identifies a member to the C++ side. Inserting or reordering names shifts the
    // ones after them.
    u.addEnum(QStringLiteral("TFxnHyperlinkKind"),
              {"hlkTopic", "hlkNavigation", "hlkInternetMail", "hlkFile", "hlkCounter"});
    u.addEnum(QStringLiteral("TFxnCaretMovement"),
              {"hcmUp", "hcmDown", "hcmLeft", "hcmRight", "hcmTop", "hcmBottom", "hcmHome",
               "hcmEnd", "hcmParaBeginning", "hcmNextParaBeginning"});
    // This type serves the vertical alignment of pictures only; table cells use TFxnHVAlignment,
    // which combines both directions in one value.
    u.addEnum(QStringLiteral("TFxnVAlign"),
              {"fxnVaBaseline", "fxnVaMiddle", "fxnVaAbsTop", "fxnVaAbsBottom", "fxnVaAbsMiddle",
               "fxnVaLeft", "fxnVaRight"});
    // The names run row by row: top, center, bottom, each with left, center, right. Counting from
    // zero, the position is three times the row plus the column, so fxnHVaCenterRight in row 1 and
    // column 2 is at 5.
    u.addEnum(
        QStringLiteral("TFxnHVAlignment"),
        {"fxnHVaTopLeft", "fxnHVaTopCenter", "fxnHVaTopRight", "fxnHVaCenterLeft", "fxnHVaCenter",
         "fxnHVaCenterRight", "fxnHVaBottomLeft", "fxnHVaBottomCenter", "fxnHVaBottomRight"});
    // The record is declared before TFxnEditorHelper, whose hyperlink functions return it and take
    // it as an argument. The flag is false, and no signature here uses an array of this record.
    DeclareRecord<TFxnHyperlinkInfo>(u, false);

    {
        // Both editor interfaces are registered with Neutral, and no message text is supplied as
        // it is for the dictionaries.
        TFxnApiClass<IFxnScriptEditor> k(u, "TFxnEditor", "TObject", true, TFxnApiUnbound::Neutral);
        k("procedure ApplyStyleToSelection(anEditor: TObject; aStyleId: Integer)",
          &IFxnScriptEditor::ApplyStyleToSelection);
        k("procedure Clear(anEditor: TObject)", &IFxnScriptEditor::Clear);
        k("procedure ConvertParagraphBreaksToLineBreaks(anEditor: TObject; doProcessSelectionOnly: "
          "Boolean)",
          &IFxnScriptEditor::ConvertParagraphBreaksToLineBreaks);
        k("procedure ConvertSelectionToSnippet(anEditor: TObject; doReplaceSelection: Boolean)",
          &IFxnScriptEditor::ConvertSelectionToSnippet);
        // The script receives a plain TObject, and nothing in the declared type says that it must
        // be released. The script has to hand it back to DestroyTemporaryEditor, the only Destroy
        // member registered with this kind.
        k("function CreateTemporaryEditor: TObject",
          createTemporary(TFxnApiObjects::koTemporaryEditor,
                          &IFxnScriptEditor::CreateTemporaryEditor));
        k("function CreateTemporaryReportHelper: TObject",
          createTemporary(TFxnApiObjects::koTemporaryReportHelper,
                          &IFxnScriptEditor::CreateTemporaryReportHelper));
        k("function CreateTemporaryViewer: TObject",
          createTemporary(TFxnApiObjects::koTemporaryViewer,
                          &IFxnScriptEditor::CreateTemporaryViewer));
        // The kind given here must stay the one used for CreateTemporaryEditor above; the same
        // holds for the report helper and viewer pairs.
        k("procedure DestroyTemporaryEditor(anEditor: TObject)",
          destroyTemporary(TFxnApiObjects::koTemporaryEditor,
                           &IFxnScriptEditor::DestroyTemporaryEditor));
        k("procedure DestroyTemporaryReportHelper(anEditor: TObject)",
          destroyTemporary(TFxnApiObjects::koTemporaryReportHelper,
                           &IFxnScriptEditor::DestroyTemporaryReportHelper));
        k("procedure DestroyTemporaryViewer(anEditor: TObject)",
          destroyTemporary(TFxnApiObjects::koTemporaryViewer,
                           &IFxnScriptEditor::DestroyTemporaryViewer));
        k("function GetAnchorList(anEditor: TObject): TStringList",
          &IFxnScriptEditor::GetAnchorList);
        // A var parameter arrives with whatever the script variable held before the call. The
        // lambda empties it first, so if the editor writes no CSS the script sees an empty string
        // and not the style text of an earlier call. The HTML itself is the return value.
        k("function GetContentAsHtml(anEditor: TObject; var aCssContent: String): String",
          [](IFxnScriptEditor& e, const TFxnApiObjectRef& anEditor, QString& aCssContent) {
              aCssContent.clear();  // output only
              return e.GetContentAsHtml(anEditor, aCssContent);
          });
        k("function GetContentAsMarkdown(anEditor: TObject): String",
          &IFxnScriptEditor::GetContentAsMarkdown);
        // The content comes back through a stream that the script supplies, so this is a
        // procedure. It asks for a TMemoryStream, while InsertStream and SetContent accept any
        // TStream; a file stream can therefore be read from but not passed here.
        k("procedure GetContentAsStream(anEditor: TObject; aStream: TMemoryStream)",
          &IFxnScriptEditor::GetContentAsStream);
        k("function GetContentAsText(anEditor: TObject): String",
          &IFxnScriptEditor::GetContentAsText);
        k("function GetCurrentAnchorName(anEditor: TObject): String",
          &IFxnScriptEditor::GetCurrentAnchorName);
        // The item belongs to the document it was found in, so the lambda marks it as a document
        // item and records the editor as its owner. Its kind differs from the temporary ones, so
        // the Destroy members refuse it. Both fields are set whatever the editor returned, even
        // when there is no current item.
        k("function GetCurrentItem(anEditor: TObject): TObject",
          [](IFxnScriptEditor& e, const TFxnApiObjectRef& anEditor) {
              TFxnApiObjectResult r = e.GetCurrentItem(anEditor);
              r.Kind = TFxnApiObjects::koDocumentItem;
              r.Owner = anEditor.Native;
              return r;
          });
        k("function GetCurrentPictureAltText(anEditor: TObject): String",
          &IFxnScriptEditor::GetCurrentPictureAltText);
        k("function GetCurrentPictureBackColor(anEditor: TObject): TColor",
          &IFxnScriptEditor::GetCurrentPictureBackColor);
        // The flag defaults to False in the getter and in SetCurrentPictureHeight alike, and the
        // width pair follows the same rule. A script that wants proportions kept has to pass True
        // in each call.
        k("function GetCurrentPictureHeight(anEditor: TObject; doConstrainProportions: Boolean = "
          "False): Integer",
          &IFxnScriptEditor::GetCurrentPictureHeight);
        k("function GetCurrentPictureMarginLeftRight(anEditor: TObject): Integer",
          &IFxnScriptEditor::GetCurrentPictureMarginLeftRight);
        k("function GetCurrentPictureMarginTopBottom(anEditor: TObject): Integer",
          &IFxnScriptEditor::GetCurrentPictureMarginTopBottom);
        k("function GetCurrentPicturePadding(anEditor: TObject): Integer",
          &IFxnScriptEditor::GetCurrentPicturePadding);
        k("function GetCurrentPictureVAlign(anEditor: TObject): TFxnVAlign",
          &IFxnScriptEditor::GetCurrentPictureVAlign);
        k("function GetCurrentPictureWidth(anEditor: TObject; doConstrainProportions: Boolean = "
          "False): Integer",
          &IFxnScriptEditor::GetCurrentPictureWidth);
        k("function GetUsedLibraryItems(anEditor: TObject): TStringList",
          &IFxnScriptEditor::GetUsedLibraryItems);
        k("procedure InsertAnchorBeforeCurrentItem(anEditor: TObject; aName: String)",
          &IFxnScriptEditor::InsertAnchorBeforeCurrentItem);
        k("procedure InsertCondition(anEditor: TObject; anOperation: String; aCondition: String)",
          &IFxnScriptEditor::InsertCondition);
        // Declared as a procedure, so a script gets no success value from it, whereas InsertFile,
        // InsertStream and SetContent return a Boolean that can be tested.
        k("procedure InsertContentFromHTML(anEditor: TObject; aHtmlContent: String)",
          &IFxnScriptEditor::InsertContentFromHTML);
        k("function InsertFile(anEditor: TObject; aFile: String): Boolean",
          &IFxnScriptEditor::InsertFile);
        k("function InsertFileFromLibraryItem(anEditor: TObject; aLibraryItem: String; "
          "doImportNewImagesToLibrary: Boolean): Boolean",
          &IFxnScriptEditor::InsertFileFromLibraryItem);
        k("procedure InsertHyperLinkToTopicId(anEditor: TObject; aText: String; aLinkedTopicId: "
          "String)",
          &IFxnScriptEditor::InsertHyperLinkToTopicId);
        k("procedure InsertHyperLinkToUrl(anEditor: TObject; aText: String; anUrl: String)",
          &IFxnScriptEditor::InsertHyperLinkToUrl);
        // OnlyReplaceContent can be left out and is then False. InsertLibraryItemContent is a
        // separate member with a Boolean result, not a shorthand for this one.
        k("procedure InsertLibraryItem(anEditor: TObject; aLibraryItem: String; "
          "OnlyReplaceContent: Boolean = False)",
          &IFxnScriptEditor::InsertLibraryItem);
        k("function InsertLibraryItemContent(anEditor: TObject; aLibraryItem: String): Boolean",
          &IFxnScriptEditor::InsertLibraryItemContent);
        k("procedure InsertPageBreakBeforeCurrentItem(anEditor: TObject)",
          &IFxnScriptEditor::InsertPageBreakBeforeCurrentItem);
        k("function InsertStream(anEditor: TObject; aStream: TStream): Boolean",
          &IFxnScriptEditor::InsertStream);
        k("procedure InsertTopicContent(anEditor: TObject; aTopicId: String)",
          &IFxnScriptEditor::InsertTopicContent);
        k("function IsEmpty(anEditor: TObject): Boolean", &IFxnScriptEditor::IsEmpty);
        // The direction is one of the ten TFxnCaretMovement names registered above; MoveCaretTo
        // takes a pair of integers instead.
        k("procedure MoveCaret(anEditor: TObject; aDirection: TFxnCaretMovement)",
          &IFxnScriptEditor::MoveCaret);
        k("procedure MoveCaretTo(anEditor: TObject; X: Integer; Y: Integer)",
          &IFxnScriptEditor::MoveCaretTo);
        // Scripts call the member by the spelling in this text, which differs from MoveCaret and
        // MoveCaretTo. Changing it would break existing calls.
        k("procedure MoveCarretToEnd(anEditor: TObject)", &IFxnScriptEditor::MoveCarretToEnd);
        k("procedure ProcessConditionalsForCurrentBuild(anEditor: TObject)",
          &IFxnScriptEditor::ProcessConditionalsForCurrentBuild);
        k("procedure RemoveCurrentAnchor(anEditor: TObject)",
          &IFxnScriptEditor::RemoveCurrentAnchor);
        k("function ReplaceLibraryItems(anEditor: TObject): Boolean",
          &IFxnScriptEditor::ReplaceLibraryItems);
        k("procedure SetAsTopicContent(anEditor: TObject; aTopicId: String)",
          &IFxnScriptEditor::SetAsTopicContent);
        k("function SetContent(anEditor: TObject; aContentStream: TStream): Boolean",
          &IFxnScriptEditor::SetContent);
        // This takes the combined TFxnHVAlignment, so one call sets both directions and a script
        // cannot give just one of them.
        k("procedure SetCurrentCellsAlignment(anEditor: TObject; anHVAlignment: TFxnHVAlignment)",
          &IFxnScriptEditor::SetCurrentCellsAlignment);
        k("procedure SetCurrentPictureAltText(anEditor: TObject; anAltText: String)",
          &IFxnScriptEditor::SetCurrentPictureAltText);
        k("procedure SetCurrentPictureBackColor(anEditor: TObject; aColor: TColor)",
          &IFxnScriptEditor::SetCurrentPictureBackColor);
        k("procedure SetCurrentPictureHeight(anEditor: TObject; aNewHeight: Integer; "
          "doConstrainProportions: Boolean = False)",
          &IFxnScriptEditor::SetCurrentPictureHeight);
        k("procedure SetCurrentPictureMarginLeftRight(anEditor: TObject; aNewMargin: Integer)",
          &IFxnScriptEditor::SetCurrentPictureMarginLeftRight);
        k("procedure SetCurrentPictureMarginTopBottom(anEditor: TObject; aNewMargin: Integer)",
          &IFxnScriptEditor::SetCurrentPictureMarginTopBottom);
        k("procedure SetCurrentPicturePadding(anEditor: TObject; aNewSpacing: Integer)",
          &IFxnScriptEditor::SetCurrentPicturePadding);
        k("procedure SetCurrentPictureVAlign(anEditor: TObject; aNewVAlign: TFxnVAlign)",
          &IFxnScriptEditor::SetCurrentPictureVAlign);
        k("procedure SetCurrentPictureWidth(anEditor: TObject; aNewWidth: Integer; "
          "doConstrainProportions: Boolean = False)",
          &IFxnScriptEditor::SetCurrentPictureWidth);
        k("procedure SyntaxHighlightSelection(anEditor: TObject; aLanguageCode: String)",
          &IFxnScriptEditor::SyntaxHighlightSelection);
        k("procedure TogglePageBreak(anEditor: TObject)", &IFxnScriptEditor::TogglePageBreak);
        k("procedure UpdateLibraryItem(anEditor: TObject; anItemId: String)",
          &IFxnScriptEditor::UpdateLibraryItem);
    }
    {
        // The helper is a second interface with its own script class, so a script calls these
        // members on TFxnEditorHelper and not on TFxnEditor. Some of them work on strings alone
        // and take no editor.
        TFxnApiClass<IFxnScriptEditorHelper> k(u, "TFxnEditorHelper", "TObject", true,
                                               TFxnApiUnbound::Neutral);
        k("procedure CleanContent(anEditor: TObject)", &IFxnScriptEditorHelper::CleanContent);
        // Two results are needed, so they come back through var parameters and there is no return
        // value. The member is bound directly, without the clearing step used for
        // GetContentAsHtml, so it is handed the variables as the script left them.
        k("procedure GetCurrentStyleTemplateInfo(anEditor: TObject; var aStyleTemplateId: Integer; "
          "var aStyleTemplateName: String)",
          &IFxnScriptEditorHelper::GetCurrentStyleTemplateInfo);
        k("function GetHyperlinkDetailedTextFromString(aString: String): String",
          &IFxnScriptEditorHelper::GetHyperlinkDetailedTextFromString);
        k("function GetHyperlinkInfoFromString(aString: String): TFxnHyperlinkInfo",
          &IFxnScriptEditorHelper::GetHyperlinkInfoFromString);
        k("procedure GetHyperlinkTargetExtraFromString(aString: String; var Target: String; var "
          "Extras: String)",
          &IFxnScriptEditorHelper::GetHyperlinkTargetExtraFromString);
        k("procedure ImportImagesToLibrary(anEditor: TObject)",
          &IFxnScriptEditorHelper::ImportImagesToLibrary);
        k("procedure ReplaceAnchorsToLowercase(anEditor: TObject)",
          &IFxnScriptEditorHelper::ReplaceAnchorsToLowercase);
        k("procedure ScrollToSelection(anEditor: TObject)",
          &IFxnScriptEditorHelper::ScrollToSelection);
        // Despite its name this changes no string passed in: it takes the record and returns the
        // text. It goes the opposite way to GetHyperlinkInfoFromString, so a script can read a
        // link into a record, alter a field and turn it back into a string.
        k("function SetHyperlinkInfoToString(anHyperLinkInfo: TFxnHyperlinkInfo): String",
          &IFxnScriptEditorHelper::SetHyperlinkInfoToString);
        k("procedure SetupEditorProperties(anEditor: TObject)",
          &IFxnScriptEditorHelper::SetupEditorProperties);
    }
}

}  // namespace fxn
