// The base classes of the data-access families: state lock and meta values.
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

#include "data/client/Fxn.Data.FuncBase.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.Records.h"

namespace fxn {

// Publishes three native classes to scripts by pairing each Pascal-style declaration with the C++
// member that answers it. The script side sees only the declaration text, while the member pointer
// supplies the parameter and return types on the C++ side, so the two have to be changed together.
// Both meta classes descend from TFxnFuncBase and so offer its lock pair to scripts as well. Each
// class is declared in its own scope, which ends its registration object before the next class
// begins, and the ancestor comes before its descendants.
void TDwsReg_FxnBase::Register() {
    script::Unit& u = Unit();
    {
        TFxnApiClass<TFxnFuncBase> k(u, "TFxnFuncBase", "TObject");
        k("procedure LockState", &TFxnFuncBase::LockState);
        k("procedure UnlockState", &TFxnFuncBase::UnlockState);
    }
    {
        TFxnApiClass<TFxnFuncBaseMeta> k(u, "TFxnFuncBaseMeta", "TFxnFuncBase");
        // A pointer to member carries no C++ default arguments, so the default a script call gets
        // is the one written in this text. GetItemMetaIntValue('k'), for example, passes -1 as its
        // second argument.
        k("function GetItemMetaBoolValue(const aKey: string; const aDefaultValue: boolean = "
          "False): boolean",
          &TFxnFuncBaseMeta::GetItemMetaBoolValue);
        k("function GetItemMetaIntValue(const aKey: string; const aDefaultValue: integer = -1): "
          "integer",
          &TFxnFuncBaseMeta::GetItemMetaIntValue);
        // The default here is nil, so a script that omits it passes no list object, not an empty
        // list.
        k("function GetItemMetaListValue(const aKey: string; const aDefaultValue: TStringList = "
          "nil): TStringList",
          &TFxnFuncBaseMeta::GetItemMetaListValue);
        k("function GetItemMetaStringValue(const aKey: string; const aDefaultValue: string = ''): "
          "string",
          &TFxnFuncBaseMeta::GetItemMetaStringValue);
        k("procedure SetItemMetaBoolValue(const aKey: string; const aBoolValue: boolean)",
          &TFxnFuncBaseMeta::SetItemMetaBoolValue);
        k("procedure SetItemMetaIntValue(const aKey: string; const anIntValue: Integer)",
          &TFxnFuncBaseMeta::SetItemMetaIntValue);
        k("procedure SetItemMetaListValue(const aKey: string; const anListValue: TStringList)",
          &TFxnFuncBaseMeta::SetItemMetaListValue);
        k("procedure SetItemMetaStringValue(const aKey: string; const anStringValue: String)",
          &TFxnFuncBaseMeta::SetItemMetaStringValue);
    }
    {
        // The ancestor is TFxnFuncBase and not TFxnFuncBaseMeta: the members share names with that
        // class but take an item id first, so the two signatures are not interchangeable.
        TFxnApiClass<TFxnFuncBaseMetaWithId> k(u, "TFxnFuncBaseMetaWithId", "TFxnFuncBase");
        k("procedure DeleteAllKeysForItemId(const anItemId: string)",
          &TFxnFuncBaseMetaWithId::DeleteAllKeysForItemId);
        k("function GetItemMetaBoolValue(const anItemId: string; const aKey: string; const "
          "aDefaultValue: boolean = False): boolean",
          &TFxnFuncBaseMetaWithId::GetItemMetaBoolValue);
        k("function GetItemMetaIntValue(const anItemId: string; const aKey: string; const "
          "aDefaultValue: integer = -1): integer",
          &TFxnFuncBaseMetaWithId::GetItemMetaIntValue);
        k("function GetItemMetaListValue(const anItemId: string; const aKey: string; const "
          "aDefaultValue: TStringList = nil): TStringList",
          &TFxnFuncBaseMetaWithId::GetItemMetaListValue);
        k("function GetItemMetaStringValue(const anItemId: string; const aKey: string; const "
          "aDefaultValue: string = ''): string",
          &TFxnFuncBaseMetaWithId::GetItemMetaStringValue);
        k("procedure SetItemMetaBoolValue(const anItemId: string; const aKey: string; const "
          "aBoolValue: boolean)",
          &TFxnFuncBaseMetaWithId::SetItemMetaBoolValue);
        k("procedure SetItemMetaIntValue(const anItemId: string; const aKey: string; const "
          "anIntValue: Integer)",
          &TFxnFuncBaseMetaWithId::SetItemMetaIntValue);
        k("procedure SetItemMetaListValue(const anItemId: string; const aKey: string; const "
          "anListValue: TStringList)",
          &TFxnFuncBaseMetaWithId::SetItemMetaListValue);
        k("procedure SetItemMetaStringValue(const anItemId: string; const aKey: string; const "
          "anStringValue: String)",
          &TFxnFuncBaseMetaWithId::SetItemMetaStringValue);
    }
}

}  // namespace fxn
