// The builds family: builds, their meta values and overrides, statuses and tags.
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsEx.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.BuildsStatus.h"
#include "data/client/Fxn.Data.BuildsTags.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.Records.h"

namespace fxn {

// Publishes the build classes to scripts: the record type comes first, then one scoped block per
// class that ties declaration texts to C++ members. Scripts identify a build by a string id
// throughout, and that id is what links the build list, the meta values, the statuses and the
// tags. Ancestors are given by name, so a class can inherit script members declared by another
// family, as TFxnBuilds does with the lock pair of TFxnFuncBase. Where a class builds on another
// class of this family, the ancestor is declared first. Each text must agree with its member in
// parameter order and types.
void TDwsReg_FxnBuilds::Register() {
    script::Unit& u = Unit();
    // The record is declared before the classes because GetBuildList and
    // GetBuildListFilteredByName name TFxnBuildInfoArray in their signatures. The flag is true
    // here and for TFxnDictionaryInfo, which is also used as an array, but false for
    // TFxnHyperlinkInfo, which the editor family uses only singly.
    DeclareRecord<TFxnBuildInfo>(u, true);

    {
        TFxnApiClass<TFxnBuilds> k(u, "TFxnBuilds", "TFxnFuncBase");
        // The function takes no id and returns a string, so the script has to keep the result to
        // address the new build in later calls.
        k("function CreateBuild: String", &TFxnBuilds::CreateBuild);
        k("procedure DeleteAllBuilds", &TFxnBuilds::DeleteAllBuilds);
        k("procedure DeleteBuild(const aBuildId: string)", &TFxnBuilds::DeleteBuild);
        k("function GetBuildEnabled(const aBuildId: string): Boolean",
          &TFxnBuilds::GetBuildEnabled);
        k("function GetBuildFirst: String", &TFxnBuilds::GetBuildFirst);
        k("function GetBuildFirstOfKind(const aBuildKind: string): String",
          &TFxnBuilds::GetBuildFirstOfKind);
        k("function GetBuildKind(const aBuildId: string): String", &TFxnBuilds::GetBuildKind);
        k("function GetBuildLast: String", &TFxnBuilds::GetBuildLast);
        k("function GetBuildList: TFxnBuildInfoArray", &TFxnBuilds::GetBuildList);
        k("function GetBuildName(const aBuildId: string): String", &TFxnBuilds::GetBuildName);
        k("function GetBuildNext(const aBuildId: string): String", &TFxnBuilds::GetBuildNext);
        // The position can be read as a number but has no setter beside it; scripts change the
        // order through the four Move members below.
        k("function GetBuildOrder(const aBuildId: string): Integer", &TFxnBuilds::GetBuildOrder);
        k("function GetBuildOutput(const aBuildId: string): String", &TFxnBuilds::GetBuildOutput);
        k("function GetBuildPrevious(const aBuildId: string): String",
          &TFxnBuilds::GetBuildPrevious);
        k("function GetBuildTemplate(const aBuildId: string): String",
          &TFxnBuilds::GetBuildTemplate);
        k("function GetBuildWithName(const aBuildName: string): String",
          &TFxnBuilds::GetBuildWithName);
        // Both arguments are plain strings, so nothing but their order tells the build being moved
        // from the build used as reference. Swapping them still compiles in a script.
        k("procedure MoveBuildAfter(const aBuildId: string; const aAfterBuildId: string)",
          &TFxnBuilds::MoveBuildAfter);
        k("procedure MoveBuildBefore(const aBuildId: string; const aBeforeBuildId: string)",
          &TFxnBuilds::MoveBuildBefore);
        k("procedure MoveBuildFirst(const aBuildId: string)", &TFxnBuilds::MoveBuildFirst);
        k("procedure MoveBuildLast(const aBuildId: string)", &TFxnBuilds::MoveBuildLast);
        k("procedure SetBuildEnabled(const aBuildId: string; const aIsEnabled: Boolean)",
          &TFxnBuilds::SetBuildEnabled);
        k("procedure SetBuildKind(const aBuildId: string; const aBuildKind: String)",
          &TFxnBuilds::SetBuildKind);
        k("procedure SetBuildName(const aBuildId: string; const aName: String)",
          &TFxnBuilds::SetBuildName);
        k("procedure SetBuildOutput(const aBuildId: string; const aOutput: String)",
          &TFxnBuilds::SetBuildOutput);
        k("procedure SetBuildTemplate(const aBuildId: string; const aTemplateName: String)",
          &TFxnBuilds::SetBuildTemplate);
    }
    {
        TFxnApiClass<TFxnBuildsEx> k(u, "TFxnBuildsEx", "TFxnFuncBase");
        // Both filters default to nil, so a script may give either list, both or neither. To give
        // only the exceptions it has to write nil for the first argument, since defaults can be
        // left out only from the right.
        k("function GetBuildListFilteredByName(const aOnlyBuildsNamed: TStringList = nil; const "
          "aExceptBuildsNamed: TStringList = nil): TFxnBuildInfoArray",
          &TFxnBuildsEx::GetBuildListFilteredByName);
        k("function GetBuildTemplateOrDefault(const aBuildId: string): String",
          &TFxnBuildsEx::GetBuildTemplateOrDefault);
        k("function GetValidBuildOutput(const aBuildId: string; const aBuildOutput: string): "
          "String",
          &TFxnBuildsEx::GetValidBuildOutput);
    }
    { TFxnApiClass<TFxnBuildsMeta> k(u, "TFxnBuildsMeta", "TFxnFuncBaseMetaWithId"); }
    {
        // TFxnBuildsMeta, declared just above, adds no members of its own: scripts reach its
        // getters and setters through TFxnFuncBaseMetaWithId, with the build id as the item id.
        // This class names TFxnBuildsMeta as its ancestor, so it offers those generic members
        // together with the typed ones below.
        TFxnApiClass<TFxnBuildsMetaEx> k(u, "TFxnBuildsMetaEx", "TFxnBuildsMeta");
        k("function GetChmButtonVisibilityHex(const aBuildId: string): String",
          &TFxnBuildsMetaEx::GetChmButtonVisibilityHex);
        k("function GetChmNavigationPaneStyleHex(const aBuildId: string): String",
          &TFxnBuildsMetaEx::GetChmNavigationPaneStyleHex);
        // The Boolean has no default, so each script call must state whether the default project
        // format is to be included. The result type is not declared by this method, and neither is
        // TFxnProjectSettings below; the script unit has to know both from elsewhere.
        k("function GetProjectDateTimeFormatOverrides(const aBuildId: string; const "
          "doIncludeDefaultProjectFormat: Boolean): TFxnProjectDateTimeFormat",
          &TFxnBuildsMetaEx::GetProjectDateTimeFormatOverrides);
        k("function GetProjectSettingsOverrides(const aBuildId: string; const "
          "doIncludeDefaultProjectSettings: Boolean): TFxnProjectSettings",
          &TFxnBuildsMetaEx::GetProjectSettingsOverrides);
        k("procedure ResetProjectDateTimeFormatOverrides(const aBuildId: string)",
          &TFxnBuildsMetaEx::ResetProjectDateTimeFormatOverrides);
        k("procedure ResetProjectSettingsOverrides(const aBuildId: string)",
          &TFxnBuildsMetaEx::ResetProjectSettingsOverrides);
        // The script name has no "Format" in it, unlike the getter and the reset member for the
        // same values. Scripts bind to the name in this text, so changing it would break their
        // calls.
        k("procedure SetProjectDateTimeOverrides(const aBuildId: string; const aDateTimeFormat: "
          "TFxnProjectDateTimeFormat)",
          &TFxnBuildsMetaEx::SetProjectDateTimeOverrides);
        k("procedure SetProjectSettingsOverrides(const aBuildId: string; const aProjectSettings: "
          "TFxnProjectSettings)",
          &TFxnBuildsMetaEx::SetProjectSettingsOverrides);
    }
    {
        // The ancestor is TFxnFuncBase, so scripts can call LockState and UnlockState on this
        // class, unlike on TFxnBuildsStatusEx and the two tag classes, which are declared under
        // TObject.
        TFxnApiClass<TFxnBuildsStatus> k(u, "TFxnBuildsStatus", "TFxnFuncBase");
        k("function AreBuildAndStatusAssociated(const aBuildId: string; const aStatusId: string): "
          "Boolean",
          &TFxnBuildsStatus::AreBuildAndStatusAssociated);
        k("function AssociateBuildWithStatus(const aBuildId: string; const aStatusId: string): "
          "Boolean",
          &TFxnBuildsStatus::AssociateBuildWithStatus);
        // The two bulk members each take one string and differ only in which side of the
        // association it names. A build id handed to this one is accepted by the type check and
        // treated as a status id.
        k("procedure DissociateAllForStatus(const aStatusId: string)",
          &TFxnBuildsStatus::DissociateAllForStatus);
        k("procedure DissociateAllForBuild(const aBuildId: string)",
          &TFxnBuildsStatus::DissociateAllForBuild);
        k("function DissociateBuildFromStatus(const aBuildId: string; const aStatusId: string): "
          "Boolean",
          &TFxnBuildsStatus::DissociateBuildFromStatus);
        k("function GetStatusAssociatedWithBuild(const aBuildId: string): TStringDynArray",
          &TFxnBuildsStatus::GetStatusAssociatedWithBuild);
        k("function GetBuildsAssociatedWithStatus(const aStatusId: string): TStringDynArray",
          &TFxnBuildsStatus::GetBuildsAssociatedWithStatus);
    }
    {
        TFxnApiClass<TFxnBuildsStatusEx> k(u, "TFxnBuildsStatusEx", "TObject");
        k("function IsTopicIncludedInBuild(const aTopicId: string; const aBuildId: string): "
          "Boolean",
          &TFxnBuildsStatusEx::IsTopicIncludedInBuild);
    }
    {
        // The members mirror those of TFxnBuildsStatus, but the second key is a tag name and not
        // an id.
        TFxnApiClass<TFxnBuildsTags> k(u, "TFxnBuildsTags", "TObject");
        k("function AreBuildAndTagAssociated(const aBuildId: string; const aTagName: string): "
          "Boolean",
          &TFxnBuildsTags::AreBuildAndTagAssociated);
        k("function AssociateBuildWithTag(const aBuildId: string; const aTagName: string): Boolean",
          &TFxnBuildsTags::AssociateBuildWithTag);
        k("procedure DissociateAllForTag(const aTagName: string)",
          &TFxnBuildsTags::DissociateAllForTag);
        k("procedure DissociateAllForBuild(const aBuildId: string)",
          &TFxnBuildsTags::DissociateAllForBuild);
        k("function DissociateBuildFromTag(const aBuildId: string; const aTagName: string): "
          "Boolean",
          &TFxnBuildsTags::DissociateBuildFromTag);
        k("function GetTagsAssociatedWithBuild(const aBuildId: string): TStringDynArray",
          &TFxnBuildsTags::GetTagsAssociatedWithBuild);
        k("function GetBuildsAssociatedWithTag(const aTagName: string): TStringDynArray",
          &TFxnBuildsTags::GetBuildsAssociatedWithTag);
    }
    {
        TFxnApiClass<TFxnBuildsTagsEx> k(u, "TFxnBuildsTagsEx", "TObject");
        // The list is a var parameter, so the script passes its own variable and the member can
        // work on that list directly. The Boolean result is separate from the list.
        k("function ConditionAdd(const aCondition: string; var aConditionList: TStringList): "
          "Boolean",
          &TFxnBuildsTagsEx::ConditionAdd);
        k("procedure ConditionInvert(var aConditionList: TStringList)",
          &TFxnBuildsTagsEx::ConditionInvert);
        k("function ConditionRemove(const aCondition: string; var aConditionList: TStringList): "
          "Boolean",
          &TFxnBuildsTagsEx::ConditionRemove);
        k("procedure ConditionReset(var aConditionList: TStringList)",
          &TFxnBuildsTagsEx::ConditionReset);
        // TFxnBuildsStatusEx declares a function with the same name and signature, but each is
        // bound to its own C++ class. A script therefore chooses between the status and the tag
        // answer by the class it calls.
        k("function IsTopicIncludedInBuild(const aTopicId: string; const aBuildId: string): "
          "Boolean",
          &TFxnBuildsTagsEx::IsTopicIncludedInBuild);
    }
}

}  // namespace fxn
