// Messages to the user: dialog, prefixed line, or nothing.
#include "core/Fxn.Cli.Services.UserNotification.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Services.Logging.h"

namespace fxn {

namespace {

// Puts a message to the user and answers with a modal result. NotifyUser picks one of three ways:
// silent, command line or dialog. The first two get their answer from AnswerWithoutDialog, the
// third from the replaceable ShowDialog, which starts out as RunMessageBox. Whichever way is
// taken, the message and its answer end up on the history stack that GetPastNotifications shares.
// inject must run before the first NotifyUser, which uses the resolved option and logging services
// without checking them.
int AnswerWithoutDialog(TMsgDlgButtons buttons) {
    const bool question =
        buttons.Contains(TMsgDlgBtn::mbYes) || buttons.Contains(TMsgDlgBtn::mbYesToAll);
    if (!question) return -1;
    if (buttons.Contains(TMsgDlgBtn::mbCancel)) return mrCancel;
    if (buttons.Contains(TMsgDlgBtn::mbNo)) return mrNo;
    return -1;
}

// The prefixes are plain ASCII, so NotifyUser can wrap them in QLatin1String. A type without a
// case, such as mtCustom, gets no prefix.
const char* PrefixOf(TMsgDlgType type) {
    switch (type) {
        case TMsgDlgType::mtWarning:
            return "/!\\ ";
        case TMsgDlgType::mtError:
            return "[X] ";
        case TMsgDlgType::mtInformation:
            return "-i- ";
        case TMsgDlgType::mtConfirmation:
            return "(?) ";
        default:
            return "";
    }
}

int RunMessageBox(const TFxnCliServiceUserNotificationInfo& info) {
    // Widgets need a QApplication. With a bare QCoreApplication or no application object at all,
    // the box is skipped and the answer is -1.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return -1;
    // Over the active window, so that no box hides behind a window that stays on top.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QStringLiteral("Folionix"));
    box.setText(info.Msg);
    switch (info.DlgType) {
        case TMsgDlgType::mtWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case TMsgDlgType::mtError:
            box.setIcon(QMessageBox::Critical);
            break;
        case TMsgDlgType::mtInformation:
            box.setIcon(QMessageBox::Information);
            break;
        case TMsgDlgType::mtConfirmation:
            box.setIcon(QMessageBox::Question);
            break;
        default:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    struct Map {
        TMsgDlgBtn button;
        QMessageBox::StandardButton standard;
        int result;
    };
    const Map map[] = {{TMsgDlgBtn::mbYes, QMessageBox::Yes, mrYes},
                       {TMsgDlgBtn::mbNo, QMessageBox::No, mrNo},
                       {TMsgDlgBtn::mbOK, QMessageBox::Ok, mrOk},
                       {TMsgDlgBtn::mbCancel, QMessageBox::Cancel, mrCancel},
                       {TMsgDlgBtn::mbAbort, QMessageBox::Abort, mrAbort},
                       {TMsgDlgBtn::mbRetry, QMessageBox::Retry, mrRetry},
                       {TMsgDlgBtn::mbIgnore, QMessageBox::Ignore, mrIgnore},
                       {TMsgDlgBtn::mbAll, QMessageBox::YesAll, mrAll},
                       {TMsgDlgBtn::mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
                       {TMsgDlgBtn::mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
                       {TMsgDlgBtn::mbHelp, QMessageBox::Help, mrHelp},
                       {TMsgDlgBtn::mbClose, QMessageBox::Close, mrClose}};
    // Starts empty and gathers one flag for each requested button, so {mbYes, mbNo} gives Yes |
    // No.
    QMessageBox::StandardButtons standard;
    for (const Map& m : map)
        if (info.Buttons.Contains(m.button)) standard |= m.standard;
    box.setStandardButtons(standard);
    // The Enter key follows this order of preference: OK, then Yes, then Retry. With none of them
    // in the set, the choice is left to QMessageBox.
    if (info.Buttons.Contains(TMsgDlgBtn::mbOK))
        box.setDefaultButton(QMessageBox::Ok);
    else if (info.Buttons.Contains(TMsgDlgBtn::mbYes))
        box.setDefaultButton(QMessageBox::Yes);
    else if (info.Buttons.Contains(TMsgDlgBtn::mbRetry))
        box.setDefaultButton(QMessageBox::Retry);
    const int pressed = box.exec();
    for (const Map& m : map)
        if (pressed == m.standard) return m.result;
    // Reached when the value from exec matches no row of the table.
    return mrNone;
}

}  // namespace

std::function<int(const TFxnCliServiceUserNotificationInfo&)>
    TFxnCliServiceUserNotification::ShowDialog = RunMessageBox;

// The stack exists from construction on and is shared by pointer, so a holder also sees later
// notifications, and clearing it there clears it here.
TFxnCliServiceUserNotification::TFxnCliServiceUserNotification()
    : FPastNotifications(std::make_shared<TFxnNotificationStack>()) {}

void TFxnCliServiceUserNotification::inject(container::Container& c) {
    FOptionsGlobal = &c.resolve<IFxnCliOptionsGlobal>();
    FSvcLogging = &c.resolve<IFxnCliServiceLogging>();
}

int TFxnCliServiceUserNotification::NotifyUser(const QString& Msg, TMsgDlgType DlgType,
                                               TMsgDlgButtons Buttons, std::int32_t HelpCtx) {
    // Stays -1 unless one of the branches finds a better answer.
    int answer = -1;
    if (FOptionsGlobal->GetIsSilent()) {
        answer = AnswerWithoutDialog(Buttons);
    } else if (FOptionsGlobal->GetIsRunningFromCommandLine()) {
        FSvcLogging->LogRaw(QLatin1String(PrefixOf(DlgType)) + Msg);
        answer = AnswerWithoutDialog(Buttons);
    } else {
        // A context of 0 or more adds a Help button. Buttons is a by-value parameter, so the
        // caller's set stays as it was, while the history records the set with Help in it.
        if (HelpCtx >= 0) Buttons.Include(TMsgDlgBtn::mbHelp);
        // Result is still -1 here because the answer isn't known before the dialog closes.
        TFxnCliServiceUserNotificationInfo shown{Msg, DlgType, Buttons, HelpCtx, -1};
        answer = ShowDialog ? ShowDialog(shown) : -1;
    }
    // Pushed after the answer is known, and in silent mode too, so the history also holds messages
    // that nobody saw.
    FPastNotifications->Push({Msg, DlgType, Buttons, HelpCtx, answer});
    return answer;
}

namespace services_usernotification {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceUserNotification, TFxnCliServiceUserNotification>(
        "TFxnCliServiceUserNotification");
}
}  // namespace services_usernotification

}  // namespace fxn
