// The login dialog of the remote mode.
#include "shell/main/w_Cli_Login.h"

#include <QApplication>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include "core/Fxn.Cli.Services.Localization.h"

namespace fxn {

namespace {

using uitext::T;

// Asks the user for a name and password in a modal dialog and hands the answer to the data
// connection. RegisterLoginDialog installs one prompt object whose Login forwards to the static
// TwinLogin::Login, which builds a dialog, runs it and reads the result. Each edit of a field is
// copied into logic_, which decides whether the login button is enabled and whether accept may
// close the dialog. The caller's strings are passed by reference down to logic_'s Result, which
// fills them.
class LoginDialogPrompt : public LoginPrompt {
public:
    bool Login(QString& aUserName, QString& aPassword, bool isError) override {
        return TwinLogin::Login(aUserName, aPassword, isError);
    }
};

}  // namespace

TwinLogin::TwinLogin(QWidget* aParent, const QString& aUserName, const QString& aPassword,
                     bool isError)
    : TFxnForm(aParent), logic_(aUserName, aPassword, isError) {
    setObjectName(QStringLiteral("winLogin"));
    setWindowTitle(T(LoginDialogLogic::kCaption));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header: a white panel with the picture, the title and the line of help.
    auto* header = new QFrame(this);
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    header->setPalette(pal);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(10, 10, 10, 10);
    auto* picture = new QLabel(header);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48));
    headerLayout->addWidget(picture);
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(T(LoginDialogLogic::kTitle), header);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titles->addWidget(title);
    titles->addWidget(new QLabel(T(LoginDialogLogic::kSubtitle), header));
    headerLayout->addLayout(titles, 1);
    root->addWidget(header);

    // Body: the error line and the two fields.
    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 20, 20, 20);
    lblErrors = new QLabel(T(LoginDialogLogic::kErrorText), this);
    lblErrors->setWordWrap(true);
    lblErrors->setStyleSheet(QStringLiteral("color: #FF0000; font-weight: bold;"));
    body->addWidget(lblErrors);
    body->addSpacing(10);
    auto* form = new QFormLayout;
    edUsername = new QLineEdit(aUserName, this);
    edPassword = new QLineEdit(aPassword, this);
    edPassword->setEchoMode(QLineEdit::Password);
    form->addRow(T(LoginDialogLogic::kUserLabel), edUsername);
    form->addRow(T(LoginDialogLogic::kPasswordLabel), edPassword);
    body->addLayout(form);
    body->addSpacing(10);
    body->addStretch(1);
    root->addLayout(body, 1);

    // Footer: a separator, then the two buttons at the right.
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 10, 10, 10);
    footer->addStretch(1);
    btnLogin = new QPushButton(T(LoginDialogLogic::kLoginButton), this);
    btnCancel = new QPushButton(T(LoginDialogLogic::kCancelButton), this);
    // Push buttons in a dialog are auto-default, so one that gains the focus would take over
    // Enter. Turning this off here keeps "Login" as the default button.
    btnCancel->setAutoDefault(false);
    btnLogin->setDefault(true);
    footer->addWidget(btnLogin);
    footer->addWidget(btnCancel);
    root->addLayout(footer);

    connect(btnLogin, &QPushButton::clicked, this, &TwinLogin::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TwinLogin::reject);
    connect(edUsername, &QLineEdit::textChanged, this, [this] { fieldsChanged(); });
    connect(edPassword, &QLineEdit::textChanged, this, [this] { fieldsChanged(); });

    lblErrors->setVisible(logic_.ErrorVisible());
    resize(437, 279);
    setMinimumSize(437, 279);
    // The fields got their text in their constructors, before textChanged was connected, so the
    // button's first state has to be worked out by hand.
    fieldsChanged();
    // With a name already given, as on a retry, only the password is left to type, so the cursor
    // starts there.
    if (aUserName.isEmpty())
        edUsername->setFocus();
    else
        edPassword->setFocus();
}

void TwinLogin::fieldsChanged() {
    logic_.SetUserName(edUsername->text());
    logic_.SetPassword(edPassword->text());
    btnLogin->setEnabled(logic_.LoginEnabled());
}

void TwinLogin::accept() {
    // Enter while "Login" is disabled does nothing.
    if (logic_.PressLogin()) TFxnForm::accept();
}

// Escape and the window's close box also end in reject, so logic_ records a cancel for these as it
// does for the button.
void TwinLogin::reject() {
    logic_.PressCancel();
    TFxnForm::reject();
}

// The answer comes from logic_'s Result, not from exec's return value, so PressLogin and
// PressCancel must have been recorded by accept and reject before the dialog closes.
bool TwinLogin::Login(QString& aUserName, QString& aPassword, bool isError) {
    TwinLogin dialog(QApplication::activeWindow(), aUserName, aPassword, isError);
    dialog.exec();
    return dialog.Logic().Result(aUserName, aPassword);
}

void RegisterLoginDialog() {
    // SetLoginPrompt receives a bare pointer, so the object is static and outlives this call; a
    // second call registers the same object again.
    static LoginDialogPrompt prompt;
    SetLoginPrompt(&prompt);
}

}  // namespace fxn
