// The login prompt of the remote mode and the logic of the login dialog.
#include "data/client/Fxn.Data.LoginPrompt.h"

#include <atomic>

namespace fxn {

namespace {
std::atomic<LoginPrompt*> gPrompt{nullptr};
}

void SetLoginPrompt(LoginPrompt* aPrompt) {
    gPrompt = aPrompt;
}

LoginPrompt* CurrentLoginPrompt() {
    return gPrompt.load();
}

LoginDialogLogic::LoginDialogLogic(const QString& aUserName, const QString& aPassword, bool isError)
    : userName_(aUserName), password_(aPassword), errorVisible_(isError) {}

bool LoginDialogLogic::PressLogin() {
    if (!LoginEnabled()) return false;
    accepted_ = true;
    return true;
}

bool LoginDialogLogic::Result(QString& aUserName, QString& aPassword) const {
    if (!accepted_) return false;
    aUserName = userName_;
    aPassword = password_;
    return true;
}

}  // namespace fxn
