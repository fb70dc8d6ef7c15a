// The login dialog: the logic's rules for "Login", the error line and the result, then the real
// widgets driven offscreen.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "data/client/Fxn.Data.LoginPrompt.h"
#include "shell/main/w_Cli_Login.h"

using namespace fxn;

TEST(LoginDialogLogic, LoginNeedsBothFieldsAndTheResultFollowsTheButton) {
    struct Case {
        const char* name;
        QString user, password;
        // The error flag decides the error line alone: "empty user name" has it set and "empty
        // password" doesn't, and Login is disabled in both.
        bool isError;
        bool pressLogin;  // else Cancel
        bool enabled, result;
    };
    const Case cases[] = {
        {"both filled, Login", "ann", "pw", false, true, true, true},
        {"empty user name", "", "pw", true, true, false, false},
        {"empty password", "ann", "", false, true, false, false},
        {"both empty", "", "", true, true, false, false},
        {"Cancel with both filled", "ann", "pw", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginDialogLogic logic(c.user, c.password, c.isError);
        EXPECT_EQ(logic.ErrorVisible(), c.isError);
        EXPECT_EQ(logic.LoginEnabled(), c.enabled);
        // PressLogin() reports whether the press was taken. With a field empty it is refused, and
        // the result below stays false as after Cancel.
        if (c.pressLogin)
            EXPECT_EQ(logic.PressLogin(), c.enabled);
        else
            logic.PressCancel();
        // Marker values show that Result() writes its arguments only on success. For "empty
        // password" the user is "ann", yet the variable must still read "caller" afterwards.
        QString user = "caller", password = "callerpw";
        EXPECT_EQ(logic.Result(user, password), c.result);
        EXPECT_EQ(user, c.result ? c.user : QString("caller"));
        EXPECT_EQ(password, c.result ? c.password : QString("callerpw"));
    }
    // Typing fills the fields: Login becomes possible and hands the typed values back.
    LoginDialogLogic logic("", "", false);
    logic.SetUserName("bob");
    EXPECT_FALSE(logic.LoginEnabled());
    logic.SetPassword("x");
    EXPECT_TRUE(logic.PressLogin());
    QString u, p;
    EXPECT_TRUE(logic.Result(u, p));
    EXPECT_EQ(u + "/" + p, "bob/x");
}

TEST(LoginDialog, TypingEnablesLoginAndEnterWithAnEmptyFieldDoesNothing) {
    TwinLogin dialog(nullptr, "", "", false);
    // show() returns at once, unlike a modal run, so the test can type into the fields itself. It
    // must come before the visibility checks, since a child of a hidden dialog is never visible.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Login");
    EXPECT_FALSE(dialog.lblErrors->isVisible());
    EXPECT_EQ(dialog.edPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.btnLogin->isDefault());
    EXPECT_FALSE(dialog.btnLogin->isEnabled());

    QTest::keyClicks(dialog.edUsername, "ann");
    EXPECT_FALSE(dialog.btnLogin->isEnabled());
    // Return goes to the default button. Login is that button but still disabled, so the dialog
    // has to stay open.
    QTest::keyClick(dialog.edUsername, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());  // Enter with the password empty: nothing
    QTest::keyClicks(dialog.edPassword, "pw");
    EXPECT_TRUE(dialog.btnLogin->isEnabled());
    QTest::keyClick(dialog.edPassword, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QString u, p;
    EXPECT_TRUE(dialog.Logic().Result(u, p));
    EXPECT_EQ(u + "/" + p, "ann/pw");
}

TEST(LoginDialog, TheClassOperationFillsTheFieldsShowsTheErrorLineAndCancelLeavesTheValues) {
    QString user = "ann", password = "old";
    bool errorVisible = false;
    // The timer fires once an event loop runs, which is the one inside the blocking Login() call
    // below. It has to be started before that call.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TwinLogin*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        // Kept in a variable because the dialog can't be asked after Login() returns. The later
        // check on it also proves that this callback ran.
        errorVisible = d->lblErrors->isVisible();
        EXPECT_EQ(d->edUsername->text(), "ann");
        EXPECT_EQ(d->edPassword->text(), "old");
        if (qEnvironmentVariableIsSet("FXN_LOGIN_SCREENSHOT"))
            d->grab().save(qEnvironmentVariable("FXN_LOGIN_SCREENSHOT"));
        // The typed text differs from the caller's value, so the "old" expected after Cancel shows
        // that nothing was written back.
        d->edPassword->setText("typed");
        d->btnCancel->click();
    });
    EXPECT_FALSE(TwinLogin::Login(user, password, true));
    EXPECT_TRUE(errorVisible);
    EXPECT_EQ(password, "old");

    // The cancelled run left "ann" and "old" in the variables, so both fields start filled and
    // Login can be pressed after the password is replaced.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TwinLogin*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->lblErrors->isVisible());
        d->edPassword->setText("new");
        d->btnLogin->click();
    });
    EXPECT_TRUE(TwinLogin::Login(user, password, false));
    EXPECT_EQ(password, "new");
}
