// The topics family: the topic tree, contents, generated topics, keywords, meta values, properties
// and tags of topics.
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsEx.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "data/client/Fxn.Data.TopicsMeta.h"
#include "data/client/Fxn.Data.KeywordsMeta.h"
#include "data/client/Fxn.Data.TopicsProperties.h"
#include "data/client/Fxn.Data.Tags.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.Records.h"
#include "templates/u_Cli_ScriptBuildContent.h"

namespace fxn {

// Publishes the topic functions to scripts as eight classes in one unit: the tree itself, its
// generated view, keyword links, two meta classes, custom properties and tag links. Records, the
// attach mode enum and the kind constants are added first, then each class is built in a block of
// its own. Most entries hand a member pointer straight to the registrar; a lambda stands where the
// script signature and the C++ one differ or where a free function does the work. The two meta
// classes add no functions of their own and name TFxnFuncBaseMetaWithId as their ancestor.
void TDwsReg_FxnTopics::Register() {
    script::Unit& u = Unit();
    // The two records are the element types of the arrays that functions below answer:
    // TFxnTopicsInfoArray for topic lists and TFxnTopicsPropertyInfoArray for custom properties.
    DeclareRecord<TFxnTopicsInfo>(u, true);
    DeclareRecord<TFxnTopicsPropertyInfo>(u, true);
    // Used by the last parameter of MoveTopic. It is a true script enum, unlike the topic kinds
    // below, so a script passes a name such as htamAddChild and not a number.
    u.addEnum(QStringLiteral("TFxnTopicsAttachMode"),
              {"htamAdd", "htamAddFirst", "htamAddChild", "htamAddChildFirst", "htamInsert"});
    // The kinds a topic's Kind and GetTopicKind answer.
    const std::pair<const char*, TFxnTopicKind> kinds[] = {{"htkNormal", TFxnTopicKind::Normal},
                                                           {"htkEmpty", TFxnTopicKind::Empty},
                                                           {"htkUrl", TFxnTopicKind::Url},
                                                           {"htkFile", TFxnTopicKind::File}};
    // The kinds become Integer constants because GetTopicKind and SetTopicKind are declared with
    // Integer. A script can then write GetTopicKind(id) = htkUrl with no cast, and the number it
    // compares with is FxnTopicKindValue(TFxnTopicKind::Url), taken from the C++ side and not
    // typed in a second time. A new kind needs a row in the table above to get a script name.
    for (const auto& [name, kind] : kinds)
        u.addConstant(QLatin1String(name), QStringLiteral("Integer"), FxnTopicKindValue(kind));

    {
        // The ancestor TFxnFuncBase has a native counterpart: bindingOf fills the Base pointer of
        // a binding when the bound C++ class derives from it.
        TFxnApiClass<TFxnTopics> k(u, "TFxnTopics", "TFxnFuncBase");
        k("procedure CopyTopicToClipboard(const aTopicId: String; const isCut: Boolean)",
          &TFxnTopics::CopyTopicToClipboard);
        // Default values live in the declaration text. A script that calls
        // CreateMultipleTopics(list) passes '' as the parent and nil for the id list. The text is
        // split over two literals that C++ joins, so the spaces at the joints matter: "String = "
        // followed by "''; const" reads as String = ''; const.
        k("procedure CreateMultipleTopics(const aTopicList: TStrings; const aParentTopic: String = "
          "''; const aGeneratedIds: TStrings = nil)",
          &TFxnTopics::CreateMultipleTopics);
        k("function CreateTopic: String", &TFxnTopics::CreateTopic);
        k("procedure DeleteAllTopics", &TFxnTopics::DeleteAllTopics);
        k("function DeleteTopic(const aTopicId: String): Boolean", &TFxnTopics::DeleteTopic);
        // The base value and the result are Integer here and String in GenerateUniqueHelpId; the
        // topic filter is a TStringDynArray in both.
        k("function GenerateUniqueHelpContext(const aBaseHelpContext: Integer; const "
          "aFilteredTopics: TStringDynArray): Integer",
          &TFxnTopics::GenerateUniqueHelpContext);
        k("function GenerateUniqueHelpId(const aBaseHelpId: String; const aFilteredTopics: "
          "TStringDynArray): String",
          &TFxnTopics::GenerateUniqueHelpId);
        k("function GetCurrentTopic: String", &TFxnTopics::GetCurrentTopic);
        k("function GetProjectTopic: String", &TFxnTopics::GetProjectTopic);
        k("function GetTopicCaption(const aTopicId: String): String", &TFxnTopics::GetTopicCaption);
        // Answers the stored content as a stream, while the two functions after it answer text.
        // TMemoryStream descends from TStream, so the result fits the stream parameter of
        // SetTopicContent.
        k("function GetTopicContent(const aTopicId: String): TMemoryStream",
          &TFxnTopics::GetTopicContent);
        // The work is done by the free function FxnScriptTopicContentAsHtml, which gets only the
        // topic id. The TFxnTopics object is accepted because the registrar calls every entry with
        // one, and is not used.
        k("function GetTopicContentAsHtml(const aTopicId: String): String",
          [](TFxnTopics&, const QString& aTopicId) {
              return FxnScriptTopicContentAsHtml(aTopicId);
          });
        // Built like the HTML entry above, with the Markdown function behind it; keep the two
        // alike when the id handling changes.
        k("function GetTopicContentAsMarkdown(const aTopicId: String): String",
          [](TFxnTopics&, const QString& aTopicId) {
              return FxnScriptTopicContentAsMarkdown(aTopicId);
          });
        k("function GetTopicCount: Integer", &TFxnTopics::GetTopicCount);
        k("function GetTopicCreationDateTime(const aTopicId: String): TDateTime",
          &TFxnTopics::GetTopicCreationDateTime);
        k("function GetTopicDescription(const aTopicId: String): String",
          &TFxnTopics::GetTopicDescription);
        k("function GetTopicDirectChildrenCount(const aParentId: String): Integer",
          &TFxnTopics::GetTopicDirectChildrenCount);
        k("function GetTopicDirectChildrenList(const aParentId: String): TFxnTopicsInfoArray",
          &TFxnTopics::GetTopicDirectChildrenList);
        k("function GetTopicFirst: String", &TFxnTopics::GetTopicFirst);
        // Header and footer kinds also travel as Integer, but only the topic kinds get named
        // constants in this function.
        k("function GetTopicFooterKind(const aTopicId: String): Integer",
          &TFxnTopics::GetTopicFooterKind);
        k("function GetTopicFooterText(const aTopicId: String): String",
          &TFxnTopics::GetTopicFooterText);
        k("function GetTopicFooterTextCalculated(const aTopicId: String): String",
          &TFxnTopics::GetTopicFooterTextCalculated);
        k("function GetTopicHeaderKind(const aTopicId: String): Integer",
          &TFxnTopics::GetTopicHeaderKind);
        k("function GetTopicHeaderText(const aTopicId: String): String",
          &TFxnTopics::GetTopicHeaderText);
        k("function GetTopicHeaderTextCalculated(const aTopicId: String): String",
          &TFxnTopics::GetTopicHeaderTextCalculated);
        k("function GetTopicHelpContext(const aTopicId: String): Integer",
          &TFxnTopics::GetTopicHelpContext);
        k("function GetTopicHelpId(const aTopicId: String): String", &TFxnTopics::GetTopicHelpId);
        k("function GetTopicIconIndex(const aTopicId: String): Integer",
          &TFxnTopics::GetTopicIconIndex);
        // With the second argument left out the script passes True, so GetTopicIndex(id) is the
        // same call as GetTopicIndex(id, True).
        k("function GetTopicIndex(const aTopicId: String; const isZeroBased: Boolean = True): "
          "Integer",
          &TFxnTopics::GetTopicIndex);
        // Shares the isZeroBased default of GetTopicIndex, but answers a TFxnIntegerArray instead
        // of a single number.
        k("function GetTopicIndexHierarchy(const aTopicId: String; const isZeroBased: Boolean = "
          "True): TFxnIntegerArray",
          &TFxnTopics::GetTopicIndexHierarchy);
        // Compare the result with the htk constants added at the top of this function.
        k("function GetTopicKind(const aTopicId: String): Integer", &TFxnTopics::GetTopicKind);
        k("function GetTopicLast: String", &TFxnTopics::GetTopicLast);
        k("function GetTopicLevel(const aTopicId: String): Integer", &TFxnTopics::GetTopicLevel);
        // The one parameter defaults to False, so a plain GetTopicList asks for the list without
        // the project topic.
        k("function GetTopicList(const aIncludingProjectTopic: Boolean = False): "
          "TFxnTopicsInfoArray",
          &TFxnTopics::GetTopicList);
        // Partial matching is the default: a script that needs the whole caption to match has to
        // pass False as the second argument.
        k("function GetTopicListWithCaption(const aCaption: String; const isPartialCaption: "
          "Boolean = True): TFxnTopicsInfoArray",
          &TFxnTopics::GetTopicListWithCaption);
        k("function GetTopicModificationDateTime(const aTopicId: String): TDateTime",
          &TFxnTopics::GetTopicModificationDateTime);
        k("function GetTopicNext(const aTopicId: String): String", &TFxnTopics::GetTopicNext);
        // The string holds the name that scripts call, so its spelling is part of the script
        // interface: changing it here, or in the previous-sibling entry, breaks scripts that use
        // it.
        k("function GetTopicNextSibbling(const aTopicId: String): String",
          &TFxnTopics::GetTopicNextSibbling);
        k("function GetTopicOrder(const aTopicId: String): Integer", &TFxnTopics::GetTopicOrder);
        k("function GetTopicParent(const aTopicId: String): String", &TFxnTopics::GetTopicParent);
        k("function GetTopicPrevious(const aTopicId: String): String",
          &TFxnTopics::GetTopicPrevious);
        k("function GetTopicPreviousSibbling(const aTopicId: String): String",
          &TFxnTopics::GetTopicPreviousSibbling);
        k("function GetTopicStatusId(const aTopicId: String): String",
          &TFxnTopics::GetTopicStatusId);
        k("function GetTopicUrlFile(const aTopicId: String): String", &TFxnTopics::GetTopicUrlFile);
        k("function GetTopicUrlLink(const aTopicId: String): String", &TFxnTopics::GetTopicUrlLink);
        k("function GetTopicVisibility(const aTopicId: String): Integer",
          &TFxnTopics::GetTopicVisibility);
        // Both ids are String, so only their order tells them apart: the topic to move first, then
        // the topic it is placed against. The attach mode then says how the two relate.
        k("function MoveTopic(const aTopicId: String; const aReferencedTopicId: String; const "
          "oAttachMode: TFxnTopicsAttachMode): Boolean",
          &TFxnTopics::MoveTopic);
        k("function MoveTopicDown(const aTopicId: String): Boolean", &TFxnTopics::MoveTopicDown);
        k("function MoveTopicLeft(const aTopicId: String): Boolean", &TFxnTopics::MoveTopicLeft);
        k("function MoveTopicRight(const aTopicId: String): Boolean", &TFxnTopics::MoveTopicRight);
        k("function MoveTopicUp(const aTopicId: String): Boolean", &TFxnTopics::MoveTopicUp);
        k("procedure PasteTopicFromClipboard(const aParentId: String)",
          &TFxnTopics::PasteTopicFromClipboard);
        k("function SetCurrentTopic(const aTopicId: String): Boolean",
          &TFxnTopics::SetCurrentTopic);
        k("procedure SetTopicCaption(const aTopicId: String; const sNewCaption: String)",
          &TFxnTopics::SetTopicCaption);
        // The parameter is the general TStream, so a script can pass any descendant, for instance
        // the TMemoryStream it got from GetTopicContent.
        k("procedure SetTopicContent(const aTopicId: String; const aContentStream: TStream)",
          &TFxnTopics::SetTopicContent);
        k("procedure SetTopicDescription(const aTopicId: String; const aDescription: String)",
          &TFxnTopics::SetTopicDescription);
        k("procedure SetTopicFooterKind(const aTopicId: String; const aFooterKind: Integer)",
          &TFxnTopics::SetTopicFooterKind);
        // Declared as a function, not a procedure, because a String comes back to the script. The
        // setters of header text, help context, help id and kind also answer a value, whereas
        // those of caption, description and icon do not. Keep the Pascal form in step with the
        // result of the member.
        k("function SetTopicFooterText(const aTopicId: String; const aFooterText: String): String",
          &TFxnTopics::SetTopicFooterText);
        k("procedure SetTopicHeaderKind(const aTopicId: String; const anHeaderKind: Integer)",
          &TFxnTopics::SetTopicHeaderKind);
        k("function SetTopicHeaderText(const aTopicId: String; const anHeaderText: String): String",
          &TFxnTopics::SetTopicHeaderText);
        k("function SetTopicHelpContext(const aTopicId: String; const aHelpContext: Integer): "
          "Integer",
          &TFxnTopics::SetTopicHelpContext);
        k("function SetTopicHelpId(const aTopicId: String; const aHelpId: String): String",
          &TFxnTopics::SetTopicHelpId);
        k("procedure SetTopicIconIndex(const aTopicId: String; const nIconIndex: Integer)",
          &TFxnTopics::SetTopicIconIndex);
        // Takes and answers the same Integer values as GetTopicKind, so the htk constants serve
        // for the argument and for testing the result.
        k("function SetTopicKind(const aTopicId: String; const aNewKind: Integer): Integer",
          &TFxnTopics::SetTopicKind);
        k("procedure SetTopicStatusId(const aTopicId: String; const aStatusId: String)",
          &TFxnTopics::SetTopicStatusId);
        k("procedure SetTopicUrlFile(const aTopicId: String; const anUrlFile: String)",
          &TFxnTopics::SetTopicUrlFile);
        k("procedure SetTopicUrlLink(const aTopicId: String; const anUrlLink: String)",
          &TFxnTopics::SetTopicUrlLink);
        k("procedure SetTopicVisibility(const aTopicId: String; const aVisibility: Integer)",
          &TFxnTopics::SetTopicVisibility);
    }
    {
        // The generated view of the tree. The functions whose names contain Generated repeat those
        // of TFxnTopics with a further flag, doExcludeHiddenInToc. It defaults to False in each of
        // them, so topics hidden in the table of contents are left out only when the script asks
        // for it.
        TFxnApiClass<TFxnTopicsEx> k(u, "TFxnTopicsEx", "TFxnFuncBase");
        k("function FindTopicWithHelpContext(const aHelpContext: Integer): String",
          &TFxnTopicsEx::FindTopicWithHelpContext);
        k("function FindTopicWithHelpId(const aHelpId: String): String",
          &TFxnTopicsEx::FindTopicWithHelpId);
        k("function GetTopicDirectChildrenCountGenerated(const aParentId: String; const "
          "doExcludeHiddenInToc: Boolean = False): Integer",
          &TFxnTopicsEx::GetTopicDirectChildrenCountGenerated);
        k("function GetTopicDirectChildrenListGenerated(const aParentId: String; const "
          "doExcludeHiddenInToc: Boolean = False): TFxnTopicsInfoArray",
          &TFxnTopicsEx::GetTopicDirectChildrenListGenerated);
        // Pascal arguments are positional, so the second flag can be set only by giving the first
        // as well: GetTopicIndexGenerated(id, True, True) keeps the zero-based default and sets
        // doExcludeHiddenInToc.
        k("function GetTopicIndexGenerated(const aTopicId: String; const isZeroBased: Boolean = "
          "True; const doExcludeHiddenInToc: Boolean = False): Integer",
          &TFxnTopicsEx::GetTopicIndexGenerated);
        k("function GetTopicIndexHierarchyGenerated(const aTopicId: String; const isZeroBased: "
          "Boolean = True; const doExcludeHiddenInToc: Boolean = False): TFxnIntegerArray",
          &TFxnTopicsEx::GetTopicIndexHierarchyGenerated);
        // The two flags have opposite defaults. GetTopicIsGenerated(id) means
        // GetTopicIsGenerated(id, False, True), so the visibility of the parents is checked unless
        // the script passes False as the third argument.
        k("function GetTopicIsGenerated(const aTopicId: String; const doExcludeHiddenInToc: "
          "Boolean = False; const doCheckParentVisibilityToo: Boolean = True): Boolean",
          &TFxnTopicsEx::GetTopicIsGenerated);
        // The build id comes second because a required parameter cannot follow one with a default
        // value. From the third argument on, the flags and their defaults match
        // GetTopicIsGenerated.
        k("function GetTopicIsGeneratedForBuild(const aTopicId: String; const aBuildId: String; "
          "const doExcludeHiddenInToc: Boolean = False; const doCheckParentVisibilityToo: Boolean "
          "= True): Boolean",
          &TFxnTopicsEx::GetTopicIsGeneratedForBuild);
        // The project topic flag is second here and first in GetTopicList. GetTopicList(True)
        // therefore corresponds to GetTopicListGenerated(False, True); passing a lone True here
        // sets doExcludeHiddenInToc instead.
        k("function GetTopicListGenerated(const doExcludeHiddenInToc: Boolean = False; const "
          "aIncludingProjectTopic: Boolean = False): TFxnTopicsInfoArray",
          &TFxnTopicsEx::GetTopicListGenerated);
        k("function GetTopicNextGenerated(const aTopicId: String; const doExcludeHiddenInToc: "
          "Boolean = False): String",
          &TFxnTopicsEx::GetTopicNextGenerated);
        k("function GetTopicNextSibblingGenerated(const aTopicId: String; const "
          "doExcludeHiddenInToc: Boolean = False): String",
          &TFxnTopicsEx::GetTopicNextSibblingGenerated);
        k("function GetTopicPreviousGenerated(const aTopicId: String; const doExcludeHiddenInToc: "
          "Boolean = False): String",
          &TFxnTopicsEx::GetTopicPreviousGenerated);
        k("function GetTopicPreviousSibblingGenerated(const aTopicId: String; const "
          "doExcludeHiddenInToc: Boolean = False): String",
          &TFxnTopicsEx::GetTopicPreviousSibblingGenerated);
        k("procedure SynchronizeAllHelpIds", &TFxnTopicsEx::SynchronizeAllHelpIds);
    }
    {
        // Links between topics and keywords. Where a function takes both ids the topic comes
        // first, and since both are String a swapped pair is not caught by the types.
        TFxnApiClass<TFxnTopicsKeywords> k(u, "TFxnTopicsKeywords", "TFxnFuncBase");
        k("function AreTopicAndKeywordAssociated(const aTopicId: String; const aKeywordId: "
          "String): Boolean",
          &TFxnTopicsKeywords::AreTopicAndKeywordAssociated);
        k("function AssociateTopicWithKeyword(const aTopicId: String; const aKeywordId: String): "
          "Boolean",
          &TFxnTopicsKeywords::AssociateTopicWithKeyword);
        k("function DissociateTopicFromKeyword(const aTopicId: String; const aKeywordId: String): "
          "Boolean",
          &TFxnTopicsKeywords::DissociateTopicFromKeyword);
        // This function and the next read the same links from opposite ends: a topic id gives
        // keywords, a keyword id gives topics. Both answer plain string arrays and not info
        // records.
        k("function GetKeywordsAssociatedWithTopic(const aTopicId: String): TStringDynArray",
          &TFxnTopicsKeywords::GetKeywordsAssociatedWithTopic);
        k("function GetTopicsAssociatedWithKeyword(const aKeywordId: String): TStringDynArray",
          &TFxnTopicsKeywords::GetTopicsAssociatedWithKeyword);
    }
    {
        TFxnApiClass<TFxnTopicsKeywordsEx> k(u, "TFxnTopicsKeywordsEx", "TFxnFuncBase", false);
        // The counterpart of GetTopicsAssociatedWithKeyword for generated topics, with the same
        // parameter and result type but without the doExcludeHiddenInToc flag found in
        // TFxnTopicsEx.
        k("function GetGeneratedTopicsAssociatedWithKeyword(const aKeywordId: String): "
          "TStringDynArray",
          &TFxnTopicsKeywordsEx::GetGeneratedTopicsAssociatedWithKeyword);
    }
    { TFxnApiClass<TFxnKeywordsMeta> k(u, "TFxnKeywordsMeta", "TFxnFuncBaseMetaWithId"); }
    { TFxnApiClass<TFxnTopicsMeta> k(u, "TFxnTopicsMeta", "TFxnFuncBaseMetaWithId"); }
    {
        // Custom properties are addressed by a topic id and a property name together, in that
        // order, throughout this class.
        TFxnApiClass<TFxnTopicsProperties> k(u, "TFxnTopicsProperties", "TFxnFuncBase");
        k("procedure DeleteTopicCustomProperty(const aTopicId: String; const aCustomPropertyName: "
          "String)",
          &TFxnTopicsProperties::DeleteTopicCustomProperty);
        k("function GetTopicCustomPropertiesList(const aTopicId: String): "
          "TFxnTopicsPropertyInfoArray",
          &TFxnTopicsProperties::GetTopicCustomPropertiesList);
        // Lets a script tell a missing property from one whose value is empty, which the String
        // answered by GetTopicCustomPropertyValue does not show by itself.
        k("function GetTopicCustomPropertyExists(const aTopicId: String; const "
          "aCustomPropertyName: String): Boolean",
          &TFxnTopicsProperties::GetTopicCustomPropertyExists);
        k("function GetTopicCustomPropertyValue(const aTopicId: String; const aCustomPropertyName: "
          "String): String",
          &TFxnTopicsProperties::GetTopicCustomPropertyValue);
        // Three String parameters in a row: topic id, old name, new name. Only the order separates
        // the two names.
        k("function RenameTopicCustomProperty(const aTopicId: String; const "
          "aOldCustomPropertyName: String; const aNewCustomPropertyName: String): Boolean",
          &TFxnTopicsProperties::RenameTopicCustomProperty);
        // A lambda is needed because the script function promises a Boolean that is worked out
        // here by reading the property back; whatever the C++ setter may answer is not used.
        k("function SetTopicCustomPropertyValue(const aTopicId: String; const aCustomPropertyName: "
          "String; const aValue: String): Boolean",
          [](TFxnTopicsProperties& o, const QString& aTopicId, const QString& aCustomPropertyName,
             const QString& aValue) {
              // True when the value was stored.
              o.SetTopicCustomPropertyValue(aTopicId, aCustomPropertyName, aValue);
              // Existence is tested first, since equal text alone would not prove that the
              // property is there. The comparison is exact and case-sensitive: after storing Red,
              // the script gets True only if the property exists and reads back as Red; a value
              // read back as red would give False.
              return o.GetTopicCustomPropertyExists(aTopicId, aCustomPropertyName) &&
                     o.GetTopicCustomPropertyValue(aTopicId, aCustomPropertyName) == aValue;
          });
    }
    {
        // Links between topics and tags, shaped like TFxnTopicsKeywords, except that the tag side
        // is given by name and not by id.
        TFxnApiClass<TFxnTopicsTags> k(u, "TFxnTopicsTags", "TFxnFuncBase");
        k("function AreTopicAndTagAssociated(const aTopicId: String; const aTagName: String): "
          "Boolean",
          &TFxnTopicsTags::AreTopicAndTagAssociated);
        k("function AssociateTopicWithTag(const aTopicId: String; const aTagName: String): Boolean",
          &TFxnTopicsTags::AssociateTopicWithTag);
        // The two bulk functions differ only in what their String means: a tag name here, a topic
        // id in DissociateAllForTopic. Neither reports a result, unlike DissociateTopicFromTag,
        // which answers a Boolean for a single link.
        k("procedure DissociateAllForTag(const aTagName: String)",
          &TFxnTopicsTags::DissociateAllForTag);
        k("procedure DissociateAllForTopic(const aTopicId: String)",
          &TFxnTopicsTags::DissociateAllForTopic);
        k("function DissociateTopicFromTag(const aTopicId: String; const aTagName: String): "
          "Boolean",
          &TFxnTopicsTags::DissociateTopicFromTag);
        // Reads the links from the topic side; the next function reads them from the tag side.
        k("function GetTagsAssociatedWithTopic(const aTopicId: String): TStringDynArray",
          &TFxnTopicsTags::GetTagsAssociatedWithTopic);
        k("function GetTopicsAssociatedWithTag(const aTagName: String): TStringDynArray",
          &TFxnTopicsTags::GetTopicsAssociatedWithTag);
    }
}

}  // namespace fxn
