// The search index family.
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

#include "templates/Fxn.Cli.Scripter.DWS.Reg.Records.h"

namespace fxn {

// Offers the search index to scripts as TFxnJsSearchEngine, bound to the interface
// IFxnJsSearchEngine: text is added per topic id, and GetJsData returns the data as one string.
void TDwsReg_FxnJsSearchEngine::Register() {
    script::Unit& u = Unit();
    {
        TFxnApiClass<IFxnJsSearchEngine> k(u, "TFxnJsSearchEngine", "TObject", true,
                                           TFxnApiUnbound::Raise,
                                           QStringLiteral("The search index is not available."));
        // The default of 3 stands in the script declaration because a pointer to member carries no
        // default arguments.
        k("procedure AddSearchData(aSearchData: String; aAssociatedTopicId: String; "
          "nMinWordLength: Integer = 3)",
          &IFxnJsSearchEngine::AddSearchData);
        k("procedure ClearSearchData", &IFxnJsSearchEngine::ClearSearchData);
        k("function GetJsData: String", &IFxnJsSearchEngine::GetJsData);
    }
}

}  // namespace fxn
