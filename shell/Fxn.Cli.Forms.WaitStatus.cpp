// The wait status window.
#include "shell/Fxn.Cli.Forms.WaitStatus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Localization.h"
#include "platform/container/Container.h"

namespace fxn {
namespace {

// Shows a window with a title, a message, a status line and a progress bar. Callers obtain it
// through the container; ShowMessage sets the texts and brings it up, SetLog updates status and
// bar without showing it, and ForceClose takes it away.
QString defaultStatus() {
    return FxnTr("Please wait") + QStringLiteral("...");
}

}  // namespace

TwinWaitStatus::TwinWaitStatus(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winWaitStatus"));
    setWindowTitle(FxnTr("Please wait..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    lblTitle = new QLabel(this);
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    lblMessage = new QLabel(this);
    lblMessage->setWordWrap(true);
    lblStatus = new QLabel(defaultStatus(), this);
    lblStatus->setTextFormat(Qt::PlainText);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setTextVisible(true);
    // Plain text makes angle brackets in a title or message appear as typed instead of being read
    // as markup.
    for (QLabel* l : {lblTitle, lblMessage}) l->setTextFormat(Qt::PlainText);
    layout->addWidget(lblTitle);
    layout->addWidget(lblMessage);
    layout->addWidget(lblStatus);
    layout->addWidget(ProgressBar);
    resize(420, 150);
}

void TwinWaitStatus::ForceClose() {
    FCloseAllowed = true;
    close();
    // Hiding as well takes the window off the screen even when close() is refused.
    hide();
}

void TwinWaitStatus::SetLog(const QString& aText, int aPos, int aMax) {
    const QString text = aText.isEmpty() ? defaultStatus() : aText;
    // The 200-pixel floor keeps the text readable while the label is still narrow; the tooltip
    // holds it uncut.
    lblStatus->setText(lblStatus->fontMetrics().elidedText(text, Qt::ElideRight,
                                                           std::max(lblStatus->width(), 200)));
    lblStatus->setToolTip(text);
    // Position 3 of 10 shows 30 percent, while 5 of 3 or a negative value gives the busy bar. 0 of
    // 0 takes the other branch but looks busy too, since Qt treats an empty range at zero that
    // way.
    if (aPos < 0 || aMax < 0 || aMax < aPos) {
        ProgressBar->setRange(0, 0);  // marquee
    } else {
        ProgressBar->setRange(0, aMax);
        ProgressBar->setValue(aPos);
    }
}

void TwinWaitStatus::ShowMessage(const QString& aTitle, const QString& aMessage) {
    lblTitle->setText(aTitle);
    lblMessage->setText(aMessage);
    if (!isVisible()) show();
}

void TwinWaitStatus::keyPressEvent(QKeyEvent* e) {
    // Escape would close a dialog: the author cannot close this one.
    if (e->key() == Qt::Key_Escape) return;
    TFxnForm::keyPressEvent(e);
}

namespace forms_waitstatus {
void RegisterTypes(container::Container& c) {
    c.registerFactory<IFxnCliFormWaitStatus>(container::Lifetime::Form, "TwinWaitStatus", [] {
        // The application owns the window; the container only lends it out. A window
        // still alive when the application object is gone is left to the process end.
        auto* window = new TwinWaitStatus;
        QPointer<TwinWaitStatus> guard(window);
        // The deleter ignores the raw pointer it receives and goes by the guard, which Qt clears
        // once the window is destroyed elsewhere, so the window is not deleted twice.
        return std::shared_ptr<IFxnCliFormWaitStatus>(window, [guard](IFxnCliFormWaitStatus*) {
            if (guard && QCoreApplication::instance()) delete guard.data();
        });
    });
}
}  // namespace forms_waitstatus

}  // namespace fxn
