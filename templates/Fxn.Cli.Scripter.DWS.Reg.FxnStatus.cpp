// The status family: the topic statuses.
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

#include "data/client/Fxn.Data.Status.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.Records.h"

namespace fxn {

// Publishes the topic status functions to scripts as the class TFxnStatus. Each k(...) call pairs
// a Pascal declaration, the text that script code is written against, with the TFxnStatus member
// that does the work. The declaration is a plain string, so a parameter or result changed in the
// C++ class has to be changed here by hand as well.
void TDwsReg_FxnStatus::Register() {
    script::Unit& u = Unit();
    // Stands ahead of the class because GetStatusList answers an array of these records.
    DeclareRecord<TFxnStatusInfo>(u, true);

    {
        TFxnApiClass<TFxnStatus> k(u, "TFxnStatus", "TFxnFuncBase");
        k("function CreateStatus: String", &TFxnStatus::CreateStatus);
        k("procedure DeleteAllStatus", &TFxnStatus::DeleteAllStatus);
        k("function DeleteStatus(aStatusId: String): Boolean", &TFxnStatus::DeleteStatus);
        k("function GetStatusByCaption(aCaption: String): String", &TFxnStatus::GetStatusByCaption);
        k("function GetStatusCaption(aStatusId: String): String", &TFxnStatus::GetStatusCaption);
        k("function GetStatusColor(aStatusId: String): TColor", &TFxnStatus::GetStatusColor);
        k("function GetStatusCount: Integer", &TFxnStatus::GetStatusCount);
        k("function GetStatusFirst: String", &TFxnStatus::GetStatusFirst);
        k("function GetStatusList: TFxnStatusInfoArray", &TFxnStatus::GetStatusList);
        k("function GetStatusNext(aStatusId: String): String", &TFxnStatus::GetStatusNext);
        k("function GetStatusOrder(aStatusId: String): Integer", &TFxnStatus::GetStatusOrder);
        k("function GetStatusPrevious(aStatusId: String): String", &TFxnStatus::GetStatusPrevious);
        // Both parameters are String, so a swapped pair would still fit the types: the status to
        // move comes first, the reference status second. MoveStatusBefore keeps the same order.
        k("procedure MoveStatusAfter(aStatusId: String; aAfterStatusId: String)",
          &TFxnStatus::MoveStatusAfter);
        k("procedure MoveStatusBefore(aStatusId: String; aBeforeStatusId: String)",
          &TFxnStatus::MoveStatusBefore);
        k("procedure MoveStatusFirst(aStatusId: String)", &TFxnStatus::MoveStatusFirst);
        k("procedure MoveStatusLast(aStatusId: String)", &TFxnStatus::MoveStatusLast);
        k("procedure SetStatusCaption(aStatusId: String; aCaption: String)",
          &TFxnStatus::SetStatusCaption);
        k("procedure SetStatusColor(aStatusId: String; aColor: TColor)",
          &TFxnStatus::SetStatusColor);
    }
}

}  // namespace fxn
