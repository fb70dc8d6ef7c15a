// The shortcut editor.
#include "shell/options/Fxn.Cli.Forms.Options.ShortcutPopup.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Types.h"
#include "platform/container/Container.h"
#include "platform/ui/DialogHeader.h"
#include "shell/options/u_Cli_ConfigurationLogic.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {
constexpr int kHeaderImage = 260;
}

TwinShortcutEditor::TwinShortcutEditor(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winShortcutEditor"));
    setWindowTitle(FxnTr("Shortcut Editor"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new ui::DialogHeader(
        this, FxnTr("Hit keyboard keys to customize this shortcut"),
        FxnTr("Click OK to validate. Hit ESC or Cancel to discard any changes."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, kHeaderImage)));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    root->addLayout(body, 1);
    const QString label = FxnTr("Specify keyboard shortcut:");
    body->addWidget(new QLabel(label, this));
    edShortcut = new QLineEdit(this);
    edShortcut->setObjectName(QStringLiteral("edShortcut"));
    // The field only displays; its text comes from SetKeyboardShortcut, never from typing.
    edShortcut->setReadOnly(true);
    edShortcut->setAccessibleName(label);
    body->addWidget(edShortcut);
    body->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    std::tie(btnOK, btnCancel) =
        ui::addOkCancelButtons(this, buttons, FxnTr("OK"), FxnTr("Cancel"));
    body->addLayout(buttons);
    // The window sees every key before its controls.
    for (QWidget* w : {static_cast<QWidget*>(edShortcut), static_cast<QWidget*>(btnOK),
                       static_cast<QWidget*>(btnCancel)})
        w->installEventFilter(this);
    resize(460, 200);
    setMinimumSize(sizeHint());
    KeepFormSize();
}

// Keeps the number and its text in step, so changes should go through here. A new window holds 0
// and an empty field; setting 0 on it returns early and leaves it so.
void TwinShortcutEditor::SetKeyboardShortcut(std::uint16_t aValue) {
    if (aValue == FKeyboardShortcut) return;
    FKeyboardShortcut = aValue;
    edShortcut->setText(ShortCutToText(aValue));
}

// The window is reused, so the caller's value is put in first and replaces what an earlier,
// perhaps cancelled, call left behind.
int TwinShortcutEditor::EditKeyboardShortcut(std::uint16_t& aValue) {
    SetKeyboardShortcut(aValue);
    const int result = ShowModal();
    if (result == QDialog::Accepted) aValue = FKeyboardShortcut;
    return result;
}

// Each press replaces the whole combination, built from the key and the modifiers held with it.
// Esc is taken for Cancel whatever modifiers are down, so it can't be part of a shortcut.
void TwinShortcutEditor::keyDown(QKeyEvent* anEvent) {
    anEvent->accept();
    if (anEvent->key() == Qt::Key_Escape) {
        btnCancel->click();
        return;
    }
    SetKeyboardShortcut(FxnShortcutOfKeyPress(anEvent->key(), anEvent->modifiers()));
}

// Sees the events of the field and both buttons before they do. Since presses and releases end
// here, Tab doesn't move the focus and Enter or Space doesn't press a focused button: they become
// shortcuts, and OK needs the mouse.
bool TwinShortcutEditor::eventFilter(QObject* aWatched, QEvent* anEvent) {
    switch (anEvent->type()) {
        case QEvent::ShortcutOverride:
            // No shortcut of another window acts while a key is being taken.
            anEvent->accept();
            return true;
        case QEvent::KeyPress:
            keyDown(static_cast<QKeyEvent*>(anEvent));
            return true;
        case QEvent::KeyRelease:
            return true;
        default:
            return TFxnForm::eventFilter(aWatched, anEvent);
    }
}

// Reached when the window itself has the focus and no filter applies. The base class isn't called,
// because a dialog would use Enter and Esc for its own buttons.
void TwinShortcutEditor::keyPressEvent(QKeyEvent* anEvent) {
    keyDown(anEvent);
}

namespace forms_options_shortcutpopup {
void RegisterTypes(container::Container& c) {
    c.registerFactory<IFxnCliFormOptionsShortcutPopup>(
        container::Lifetime::Form, "TwinShortcutEditor", [] {
            // The application owns the window; the container only lends it out.
            auto* window = new TwinShortcutEditor;
            // The guard turns null when the window is destroyed by someone else, so the deleter
            // below can't delete it a second time.
            QPointer<TwinShortcutEditor> guard(window);
            return std::shared_ptr<IFxnCliFormOptionsShortcutPopup>(
                window, [guard](IFxnCliFormOptionsShortcutPopup*) {
                    // Widgets must not be deleted after the application object is gone; in that
                    // case the window is left alone.
                    if (guard && QCoreApplication::instance()) delete guard.data();
                });
        });
}
}  // namespace forms_options_shortcutpopup

}  // namespace fxn
