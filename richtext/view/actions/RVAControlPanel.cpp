/*
 * Remembers the editing control that last received the focus and passes live-spell requests on to
 * it. Focus changes of the application lead to SetDefaultControl, which signals only when the
 * control really changes; with no control the requests do nothing.
 */
#include "richtext/view/actions/RVAControlPanel.h"

#include <QApplication>
#include <QWidget>

#include "richtext/view/RVEditControl.h"

namespace fxn {

TRVAControlPanel::TRVAControlPanel(QObject* parent) : QObject(parent) {
    // The connection needs an existing QApplication, so the panel has to be created after it. When
    // the focus goes to a widget outside an editor, the loop finds nothing and the default control
    // stays.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // The control itself or a widget inside it (its viewport).
            for (QWidget* w = now; w; w = w->parentWidget())
                if (auto* control = qobject_cast<TRVEditControl*>(w)) {
                    SetDefaultControl(control);
                    return;
                }
        });
}

void TRVAControlPanel::SetDefaultControl(TRVEditControl* aControl) {
    if (control_ == aControl) return;
    control_ = aControl;
    emit DefaultControlChanged();
}

IFxnLiveSpellHost::TCurrentControl TRVAControlPanel::GetCurrentControl() {
    if (!control_) return TCurrentControl::None;
    return control_->hasFocus() ? TCurrentControl::FocusedRichEditor : TCurrentControl::Other;
}

void TRVAControlPanel::ClearLiveSpellMarks() {
    if (control_) control_->ClearLiveSpellMarks();
}

void TRVAControlPanel::StartLiveSpell() {
    if (control_) control_->StartLiveSpell();
}

void TRVAControlPanel::FormCreated(QWidget* aForm) const {
    if (OnCreateForm && aForm) OnCreateForm(aForm);
}

}  // namespace fxn
