// The tags family: system and custom tags.
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

#include "data/client/Fxn.Data.Tags.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.Records.h"

namespace fxn {

// Publishes the tag functions to scripts as the class TFxnTags, pairing each Pascal declaration
// with the member that runs it. Tags are addressed by name here, where statuses and topics are
// addressed by id, and the three list functions answer a TStringList, not an array of records.
void TDwsReg_FxnTags::Register() {
    script::Unit& u = Unit();
    {
        TFxnApiClass<TFxnTags> k(u, "TFxnTags", "TFxnFuncBase");
        k("function CreateTag(aTagName: String): String", &TFxnTags::CreateTag);
        k("procedure DeleteAllCustomTags", &TFxnTags::DeleteAllCustomTags);
        k("procedure DeleteCustomTag(aTagName: String)", &TFxnTags::DeleteCustomTag);
        k("function GetTagCount(doIncludeSystemTags: Boolean): Integer", &TFxnTags::GetTagCount);
        k("function GetTagListAll: TStringList", &TFxnTags::GetTagListAll);
        k("function GetTagListCustom: TStringList", &TFxnTags::GetTagListCustom);
        k("function GetTagListSystem: TStringList", &TFxnTags::GetTagListSystem);
        k("function IsSystemTag(aTagName: String): Boolean", &TFxnTags::IsSystemTag);
    }
}

}  // namespace fxn
