// The shell's start-up and shutdown stages.
#include "shell/w_Cli_Main.h"

#include "shell/m_Cli_General.h"

namespace fxn {

void FinishLoading() {
    if (TmodGeneral* general = TmodGeneral::Instance()) general->_DoFinishLoading();
}

void StartUnloading() {}

}  // namespace fxn
