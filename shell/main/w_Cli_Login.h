// The login dialog of the remote mode: caption "Login", a header with a picture, the title and a
// line of help, the error line, the user name and the masked password, "Login" (the default
// button, enabled only while both fields hold text) and "Cancel". Its behaviour is
// LoginDialogLogic's; the widgets only show it. RegisterLoginDialog makes it the data
// connection's login prompt.
#pragma once

#include "core/Fxn.Cli.Forms.h"
#include "data/client/Fxn.Data.LoginPrompt.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace fxn {

class TwinLogin : public TFxnForm {
    Q_OBJECT

public:
    TwinLogin(QWidget* aParent, const QString& aUserName, const QString& aPassword, bool isError);

    // Shows the dialog modally with the given values; true and the entered values when the user
    // pressed "Login", false and the values unchanged otherwise.
    static bool Login(QString& aUserName, QString& aPassword, bool isError);

    const LoginDialogLogic& Logic() const { return logic_; }
    void accept() override;
    void reject() override;

    QLabel* lblErrors = nullptr;
    QLineEdit* edUsername = nullptr;
    QLineEdit* edPassword = nullptr;
    QPushButton* btnLogin = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void fieldsChanged();

    LoginDialogLogic logic_;
};

// Registers the dialog as the process's login prompt (the graphical run).
void RegisterLoginDialog();

}  // namespace fxn
