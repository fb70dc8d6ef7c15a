// The dictionaries family: the spell-check dictionaries of the dictionary manager.
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

#include "core/Fxn.Cli.Dictionaries.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.Records.h"

namespace fxn {

// Publishes the dictionary manager to scripts as the class TFxnDictionaries, with its record type
// declared first because the list functions return arrays of it. Calls go to the IFxnDictionaries
// interface, nearly all through direct member pointers; one goes through a lambda that converts an
// object argument. Single dictionaries are addressed by an integer id, and groups by a string
// list.
void TDwsReg_FxnDictionaries::Register() {
    script::Unit& u = Unit();
    DeclareRecord<TFxnDictionaryInfo>(u, true);

    {
        // The class is registered with Raise and a message of its own, so a script learns that
        // spelling is unavailable; the editor family registers its interfaces with Neutral and no
        // message.
        TFxnApiClass<IFxnDictionaries> k(
            u, "TFxnDictionaries", "TObject", true, TFxnApiUnbound::Raise,
            QStringLiteral("Spelling dictionaries are not available."));
        k("procedure ClearDictionaries", &IFxnDictionaries::ClearDictionaries);
        k("procedure DisableAllDictionaries", &IFxnDictionaries::DisableAllDictionaries);
        // DisabledOthers defaults to True, so a script that wants to add to the dictionaries
        // already enabled has to pass False explicitly.
        k("function EnableDictionaries(const aLocalIdList: TStringList; const DisabledOthers: "
          "Boolean = True): Boolean",
          &IFxnDictionaries::EnableDictionaries);
        k("function EnableDictionary(const aLocaleId: Integer; const DisabledOthers: Boolean = "
          "True): Boolean",
          &IFxnDictionaries::EnableDictionary);
        k("function GetActiveDictionariesCount: Integer",
          &IFxnDictionaries::GetActiveDictionariesCount);
        k("function GetActiveDictionariesList: TFxnDictionaryInfoArray",
          &IFxnDictionaries::GetActiveDictionariesList);
        k("function GetDictionariesCount: Integer", &IFxnDictionaries::GetDictionariesCount);
        k("function GetDictionariesList: TFxnDictionaryInfoArray",
          &IFxnDictionaries::GetDictionariesList);
        k("function GetDictionaryInfo(const aLocaleId: Integer): TFxnDictionaryInfo",
          &IFxnDictionaries::GetDictionaryInfo);
        k("function InstallOOoDictionay(const aFileName: string): Boolean",
          &IFxnDictionaries::InstallOOoDictionay);
        k("function NotifyActiveDictionariesChange(const Sender: TObject; const SaveToProject: "
          "Boolean = True): Boolean",
          [](IFxnDictionaries& d, const TFxnApiObjectRef& Sender, bool SaveToProject) {
              // The interface works with the native object and not with the script's reference
              // wrapper, so the lambda unwraps Sender before passing it on.
              d.NotifyActiveDictionariesChange(Sender.Native, SaveToProject);
          });
        k("procedure PauseLiveSpell", &IFxnDictionaries::PauseLiveSpell);
        k("function ReloadDictionaries: Boolean", &IFxnDictionaries::ReloadDictionaries);
        k("procedure SaveActiveDictionariesToProject",
          &IFxnDictionaries::SaveActiveDictionariesToProject);
        k("procedure SwitchDictionaryStatus(const aLocalId: Integer)",
          &IFxnDictionaries::SwitchDictionaryStatus);
        k("procedure UpdateLiveSpell", &IFxnDictionaries::UpdateLiveSpell);
    }
}

}  // namespace fxn
