// The login prompt of the remote mode and the logic of the login dialog.
#include "data/client/Fxn.Data.LoginPrompt.h"

#include <atomic>

namespace fxn {

namespace {
std::atomic<IFxnLoginPrompt*> gPrompt{nullptr};
}

void SetLoginPrompt(IFxnLoginPrompt* aPrompt) {
    gPrompt = aPrompt;
}

IFxnLoginPrompt* LoginPrompt() {
    return gPrompt.load();
}

TFxnLoginDialogLogic::TFxnLoginDialogLogic(const QString& aUserName, const QString& aPassword,
                                           bool isError)
    : FUserName(aUserName), FPassword(aPassword), FErrorVisible(isError) {}

bool TFxnLoginDialogLogic::PressLogin() {
    if (!LoginEnabled()) return false;
    FAccepted = true;
    return true;
}

bool TFxnLoginDialogLogic::Result(QString& aUserName, QString& aPassword) const {
    if (!FAccepted) return false;
    aUserName = FUserName;
    aPassword = FPassword;
    return true;
}

}  // namespace fxn
