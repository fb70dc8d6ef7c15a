// The keywords family: the keyword tree.
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

#include "data/client/Fxn.Data.Keywords.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.Records.h"

namespace fxn {

// Publishes the keyword tree to scripts. The record and the attach mode are declared first, then
// the class TFxnKeywords, whose signatures use both. Keywords are passed around as string ids: a
// script gets an id from one function, such as CreateKeyword or GetKeywordByCaption, and hands it
// to the others to walk, rename, move or delete. The functions are bound straight to the C++
// members, with no logic of their own here.
void TDwsReg_FxnKeywords::Register() {
    script::Unit& u = Unit();
    DeclareRecord<TFxnKeywordsInfo>(u, true);
    // The names are given without explicit values, so their order is all this call says about
    // their numbering. Keep it in step with the C++ attach mode that MoveKeyword takes.
    u.addEnum(QStringLiteral("TFxnKeywordsAttachMode"),
              {"hkamAdd", "hkamAddFirst", "hkamAddChild", "hkamAddChildFirst", "hkamInsert"});

    {
        TFxnApiClass<TFxnKeywords> k(u, "TFxnKeywords", "TFxnFuncBase");
        k("function CreateKeyword: String", &TFxnKeywords::CreateKeyword);
        k("procedure DeleteAllKeywords", &TFxnKeywords::DeleteAllKeywords);
        k("function DeleteKeyword(aKeywordId: String): Boolean", &TFxnKeywords::DeleteKeyword);
        k("function GenerateUniqueCaption(aBaseCaption: String; aParentId: String; aFilteredItems: "
          "TStringDynArray): String",
          &TFxnKeywords::GenerateUniqueCaption);
        k("function GetKeywordByCaption(aCaption: String; aParentId: String): String",
          &TFxnKeywords::GetKeywordByCaption);
        k("function GetKeywordCaption(aKeywordId: String): String",
          &TFxnKeywords::GetKeywordCaption);
        k("function GetKeywordDirectChildrenCount(aKeywordId: String): Integer",
          &TFxnKeywords::GetKeywordDirectChildrenCount);
        k("function GetKeywordDirectChildrenList(aKeywordId: String): TFxnKeywordsInfoArray",
          &TFxnKeywords::GetKeywordDirectChildrenList);
        k("function GetKeywordLevel(aKeywordId: String): Integer", &TFxnKeywords::GetKeywordLevel);
        // The default False has to be written in this text: the member pointer below does not
        // carry C++ default arguments.
        k("function GetKeywordList(aIncludingProjectKeyword: Boolean = False): "
          "TFxnKeywordsInfoArray",
          &TFxnKeywords::GetKeywordList);
        k("function GetKeywordNext(aKeywordId: String): String", &TFxnKeywords::GetKeywordNext);
        // The name in the string is what scripts call, and it is independent of the member
        // pointer. Renaming the C++ member leaves scripts working, while changing the string
        // breaks those that use it.
        k("function GetKeywordNextSibbling(aKeywordId: String): String",
          &TFxnKeywords::GetKeywordNextSibbling);
        k("function GetKeywordParent(aKeywordId: String): String", &TFxnKeywords::GetKeywordParent);
        k("function GetKeywordPreviousSibbling(aKeywordId: String): String",
          &TFxnKeywords::GetKeywordPreviousSibbling);
        k("function GetProjectKeyword: String", &TFxnKeywords::GetProjectKeyword);
        k("function MoveKeyword(aKeywordId: String; aReferencedKeywordId: String; oAttachMode: "
          "TFxnKeywordsAttachMode): Boolean",
          &TFxnKeywords::MoveKeyword);
        k("function MoveKeywordLeft(aKeywordId: String): Boolean", &TFxnKeywords::MoveKeywordLeft);
        k("function MoveKeywordRight(aKeywordId: String): Boolean",
          &TFxnKeywords::MoveKeywordRight);
        k("function SetKeywordCaption(aKeywordId: String; sNewCaption: String): String",
          &TFxnKeywords::SetKeywordCaption);
    }
}

}  // namespace fxn
