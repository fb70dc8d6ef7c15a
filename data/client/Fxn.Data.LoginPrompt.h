// The login prompt of the remote mode: the data connection asks it for a user name and password
// when the server refuses a request for want of a session. The shell registers its login dialog
// (the graphical run); tests register a scripted prompt; without one a login counts as cancelled.
//
// LoginDialogLogic is the whole behaviour of the login dialog without its widgets: the two
// fields, the error line, whether "Login" may be pressed, and the result with its out values.
#pragma once

#include <QString>

namespace fxn {

class LoginPrompt {
public:
    virtual ~LoginPrompt() = default;
    // Shows the prompt with the given values (and the error line when isError). True when the
    // user confirmed: aUserName and aPassword then hold the entered values; false leaves them
    // unchanged.
    virtual bool Login(QString& aUserName, QString& aPassword, bool isError) = 0;
};

// The process's prompt (not owned), or nullptr.
void SetLoginPrompt(LoginPrompt* aPrompt);
LoginPrompt* CurrentLoginPrompt();

class LoginDialogLogic {
public:
    static constexpr char kCaption[] = "Login";
    static constexpr char kTitle[] = "Login to a remote Folionix Server";
    static constexpr char kSubtitle[] = "Enter your credentials to log in to the remote server.";
    static constexpr char kErrorText[] =
        "Empty or incorrect login information. Please specify a valid username and password to "
        "login.";
    static constexpr char kUserLabel[] = "Username :";
    static constexpr char kPasswordLabel[] = "Password :";
    static constexpr char kLoginButton[] = "Login";
    static constexpr char kCancelButton[] = "Cancel";

    // The dialog as it opens: the caller's values in the fields, the error line when isError.
    LoginDialogLogic(const QString& aUserName, const QString& aPassword, bool isError);

    const QString& UserName() const { return userName_; }
    const QString& Password() const { return password_; }
    void SetUserName(const QString& aValue) { userName_ = aValue; }
    void SetPassword(const QString& aValue) { password_ = aValue; }

    bool ErrorVisible() const { return errorVisible_; }
    // "Login" only while both fields hold text.
    bool LoginEnabled() const { return !userName_.isEmpty() && !password_.isEmpty(); }

    // "Login" (or Enter): accepted only while enabled; answers whether the dialog closes.
    bool PressLogin();
    // "Cancel" or the close box.
    void PressCancel() { accepted_ = false; }
    bool Accepted() const { return accepted_; }

    // The result of the class operation: on acceptance the fields go to the caller's values and
    // true is answered; otherwise the values stay as they were and false is answered.
    bool Result(QString& aUserName, QString& aPassword) const;

private:
    QString userName_;
    QString password_;
    bool errorVisible_ = false;
    bool accepted_ = false;
};

}  // namespace fxn
