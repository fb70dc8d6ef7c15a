// The find and replace dialog of the code editors.
#include "shell/templates/Fxn.Cli.Forms.Components.SynEdit.FindReplace.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "platform/codeedit/CodeEditor.h"
#include "platform/container/Container.h"
#include "platform/container/Exception.h"
#include "platform/ui/DialogHeader.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {

using uitext::T;

}  // namespace

// A non-modal window searches and replaces text in a code editor that it borrows.
// ShowFindReplaceDialog must set the editor first; until then Find Next and Replace do nothing.
// Both read the fields and options afresh on each click, leave the matching to
// codeedit::CodeSearch and apply the resulting cursor to the editor. Messages and the question for
// each replacement go through Notify, which a hook can take over. RegisterTypes offers the window
// to the container through its interface.
TwinSynEditFindAndReplace::TwinSynEditFindAndReplace(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winSynEditFindAndReplace"));
    setWindowTitle(T(kCaption));
    setAccessibleName(windowTitle());
    setModal(false);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new ui::DialogHeader(
        this, T("Find and replace in script"), T("Specify the find and replace options"),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 144)));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 8, 10, 10);
    auto* fields = new QFormLayout;
    // Each call adds one form row, so the order of calls is the order on screen. The buddy link
    // lets a mnemonic in the label move the focus to the field.
    const auto field = [this, fields](const char* name, const char* caption) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setAccessibleName(T(caption));
        auto* label = new QLabel(T(caption), this);
        label->setBuddy(e);
        fields->addRow(label, e);
        return e;
    };
    edSearchFor = field("edSearchFor", "Search for:");
    edReplaceWith = field("edReplaceWith", "Replace with:");
    body->addLayout(fields);

    auto* groups = new QHBoxLayout;
    auto* options = new QGroupBox(T("Options"), this);
    options->setAccessibleName(T("Options"));
    auto* optionsLayout = new QVBoxLayout(options);
    // The "&" marks the mnemonic letter and is removed for screen readers: "C&ase sensitivity" is
    // announced as "Case sensitivity". The layout moves the box from the dialog into the group.
    const auto check = [this, optionsLayout](const char* name, const char* caption) {
        auto* b = new QCheckBox(T(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(T(caption).remove(QLatin1Char('&')));
        optionsLayout->addWidget(b);
        return b;
    };
    cbCaseSensitivity = check("cbCaseSensitivity", "C&ase sensitivity");
    cbWholeWords = check("cbWholeWords", "&Whole words only");
    cbSelectionOnly = check("cbSelectionOnly", "&Selected text only");
    // Radio buttons under one parent exclude each other, and the layout puts both into this group.
    // Options() relies on that and reads only rbBackward.
    auto* direction = new QGroupBox(T("Direction"), this);
    direction->setAccessibleName(T("Direction"));
    auto* directionLayout = new QVBoxLayout(direction);
    rbForward = new QRadioButton(T("&Forward"), this);
    rbForward->setObjectName(QStringLiteral("rbForward"));
    rbForward->setAccessibleName(T("Forward"));
    rbForward->setChecked(true);
    rbBackward = new QRadioButton(T("&Backward"), this);
    rbBackward->setObjectName(QStringLiteral("rbBackward"));
    rbBackward->setAccessibleName(T("Backward"));
    directionLayout->addWidget(rbForward);
    directionLayout->addWidget(rbBackward);
    directionLayout->addStretch(1);
    groups->addWidget(options, 1);
    groups->addWidget(direction, 1);
    body->addLayout(groups);

    auto* buttons = new QDialogButtonBox(this);
    // Buttons with ActionRole don't accept or reject the dialog through the button box, so each
    // needs its own connection below. Turning autoDefault off stops a focused button from
    // replacing Find Next as the default.
    const auto button = [this, buttons](const char* name, const char* caption) {
        auto* b = buttons->addButton(T(caption), QDialogButtonBox::ActionRole);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(T(caption).remove(QLatin1Char('&')));
        b->setAutoDefault(false);
        return b;
    };
    btnFind = button("actnFind", "&Find Next");
    // Enter in either text field therefore runs FindNext.
    btnFind->setDefault(true);
    btnReplace = button("actnReplace", "R&eplace");
    btnClose = button("actnClose", "Close");
    connect(btnFind, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(btnReplace, &QPushButton::clicked, this, [this] { Replace(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    body->addStretch(1);
    body->addWidget(buttons);
    root->addLayout(body, 1);

    resize(420, 300);
    // The minimum is the layout's hint cut to the opening size, so it can't exceed that size: a
    // hint of 450 by 280 gives 420 by 280.
    setMinimumSize(sizeHint().boundedTo(QSize(420, 300)));
    KeepFormSize();
}

// The cast yields null both for a null argument and for an object of another class, and both
// throw. The stored editor changes only after that check, so a failed call keeps the earlier
// target. A later call with another editor points the same window at it.
void TwinSynEditFindAndReplace::ShowFindReplaceDialog(QObject* aSynEditControl) {
    auto* editor = dynamic_cast<codeedit::CodeEditor*>(aSynEditControl);
    if (!editor) throw Exception(QStringLiteral("Invalid SynEdit control parameter"));
    FSynEditControl = editor;
    show();
    // The window may already be open behind others, where show() alone would not bring it forward.
    raise();
    activateWindow();
    edSearchFor->setFocus();
    // Selecting the old search text lets the user type over it at once.
    edSearchFor->selectAll();
}

codeedit::SearchOptions TwinSynEditFindAndReplace::Options() const {
    codeedit::SearchOptions o;
    o.CaseSensitive = cbCaseSensitivity->isChecked();
    o.WholeWords = cbWholeWords->isChecked();
    o.SelectionOnly = cbSelectionOnly->isChecked();
    o.Backward = rbBackward->isChecked();
    return o;
}

// The hook comes first, then the notification service. With neither, the answer is mrCancel, which
// Replace takes as a request to stop, so nothing is replaced without an answer.
int TwinSynEditFindAndReplace::Notify(const QString& aMessage, TMsgDlgType aType,
                                      TMsgDlgButtons aButtons) {
    if (OnNotify) return OnNotify(aMessage, aType, aButtons);
    auto& c = container::ServiceLocator::global();
    if (!c.isRegistered<IFxnCliServiceUserNotification>()) return mrCancel;
    return c.resolve<IFxnCliServiceUserNotification>().NotifyUser(aMessage, aType, aButtons, -1);
}

// The search starts at the editor's current cursor. A match becomes that cursor, so the next click
// goes on from there; a null result leaves the cursor alone and only shows the message.
void TwinSynEditFindAndReplace::FindNext() {
    if (!FSynEditControl) return;
    const QTextCursor found = codeedit::CodeSearch::FindNext(FSynEditControl->textCursor(),
                                                             edSearchFor->text(), Options());
    if (found.isNull()) {
        Notify(T(kNoMore), TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
        return;
    }
    FSynEditControl->setTextCursor(found);
    FSynEditControl->ensureCursorVisible();
}

void TwinSynEditFindAndReplace::Replace() {
    if (!FSynEditControl) return;
    // The local pointer, also captured by ask, ties the whole run to one editor even if the window
    // is given another while a question is open.
    codeedit::CodeEditor* editor = FSynEditControl;
    // This is a copy, so the moves that ask makes with the editor's own cursor don't disturb it.
    QTextCursor caret = editor->textCursor();
    // Called with a match to confirm; it selects and scrolls to the match first so the user sees
    // what the question is about.
    const auto ask = [this, editor](const QTextCursor& aFound) {
        editor->setTextCursor(aFound);
        editor->ensureCursorVisible();
        const int answer = Notify(
            FxnFormat(T(kReplaceQuestion), {aFound.selectedText()}), TMsgDlgType::mtConfirmation,
            {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbYesToAll});
        switch (answer) {
            case mrYes:
                return codeedit::ReplaceAnswer::Yes;
            case mrNo:
                return codeedit::ReplaceAnswer::No;
            case mrYesToAll:
                return codeedit::ReplaceAnswer::YesToAll;
            // Any other result counts as Cancel, including the mrCancel that Notify returns when
            // nobody can be asked.
            default:
                return codeedit::ReplaceAnswer::Cancel;
        }
    };
    const codeedit::ReplaceResult r = codeedit::CodeSearch::Replace(
        caret, edSearchFor->text(), edReplaceWith->text(), Options(), ask);
    // The questions left the editor's cursor on the last match shown, so it is set again from
    // caret.
    editor->setTextCursor(caret);
    if (r.Found == 0) Notify(T(kNoMore), TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
}

namespace forms_synedit_findreplace {
void RegisterTypes(container::Container& c) {
    c.registerFactory<IFxnCliFormSynEditFindReplace>(
        container::Lifetime::Form, "TwinSynEditFindAndReplace", [] {
            // The application owns the window; the container only lends it out.
            auto* window = new TwinSynEditFindAndReplace;
            // The guard turns null when the window is destroyed elsewhere, which keeps the deleter
            // below from deleting it twice.
            QPointer<TwinSynEditFindAndReplace> guard(window);
            return std::shared_ptr<IFxnCliFormSynEditFindReplace>(
                window, [guard](IFxnCliFormSynEditFindReplace*) {
                    // The window is deleted through the guard, not through the interface pointer.
                    // Once the application object is gone the window is left alone, since widgets
                    // can't be used without it.
                    if (guard && QCoreApplication::instance()) delete guard.data();
                });
        });
}
}  // namespace forms_synedit_findreplace

}  // namespace fxn
