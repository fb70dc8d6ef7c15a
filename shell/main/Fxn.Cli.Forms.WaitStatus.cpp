// The wait status window.
#include "shell/main/Fxn.Cli.Forms.WaitStatus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Localization.h"
#include "platform/container/Container.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {
namespace {

// The header picture: the large image list's project image.
constexpr int kHeaderImage = 24;

QString defaultStatus() {
    return FxnTr("Please wait") + QStringLiteral("...");
}

}  // namespace

TwinWaitStatus::TwinWaitStatus(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winWaitStatus"));
    setWindowTitle(FxnTr("Please wait..."));
    // CustomizeWindowHint drops the default title bar buttons and WindowTitleHint brings back just
    // the title, so there is no close button to click.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    imgHeader = new QLabel(this);
    imgHeader->setObjectName(QStringLiteral("imgHeader"));
    imgHeader->setPixmap(shell::FxnImageListIcon(shell::TFxnImageListKind::Large, kHeaderImage)
                             .pixmap(QSize(32, 32)));
    auto* texts = new QVBoxLayout;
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
    // Without this a label guesses the format, and a title or message that looks like markup would
    // be rendered instead of shown as written.
    for (QLabel* l : {lblTitle, lblMessage}) l->setTextFormat(Qt::PlainText);
    texts->addWidget(lblTitle);
    texts->addWidget(lblMessage);
    header->addWidget(imgHeader, 0, Qt::AlignTop);
    header->addLayout(texts, 1);
    layout->addLayout(header);
    layout->addWidget(lblStatus);
    layout->addWidget(ProgressBar);
    resize(420, 150);
}

void TwinWaitStatus::ForceClose() {
    // Must come before close(): closeQuery answers with this flag, so closing would be refused
    // while it is false. onShow sets it back to false the next time the window appears.
    FCloseAllowed = true;
    close();
    hide();
}

void TwinWaitStatus::SetLog(const QString& aText, int aPos, int aMax) {
    const QString text = aText.isEmpty() ? defaultStatus() : aText;
    // The text is cut to the label's width but never to less than 200 pixels, so a label still
    // narrow before its first layout does not reduce it to a few letters. The tooltip keeps the
    // full text.
    lblStatus->setText(lblStatus->fontMetrics().elidedText(text, Qt::ElideRight,
                                                           std::max(lblStatus->width(), 200)));
    lblStatus->setToolTip(text);
    // Position 3 of 10 shows 30 percent, while position 5 of 3 or a maximum of -1 runs the
    // marquee. 0 of 0 takes the other branch, but Qt shows a range of 0 to 0 as a marquee too.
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
    // While the window is already up, a new message changes just the two texts.
    if (!isVisible()) show();
}

void TwinWaitStatus::keyPressEvent(QKeyEvent* e) {
    // Escape would close a dialog: the author cannot close this one.
    if (e->key() == Qt::Key_Escape) return;
    TFxnForm::keyPressEvent(e);
}

// The owner is kept in a QPointer, which turns null when that widget is destroyed; the window is a
// plain reference.
TFxnImportWaitStatusWindow::TFxnImportWaitStatusWindow(IFxnCliFormWaitStatus& aWindow,
                                                       QWidget* anOwner)
    : FWindow(aWindow), FOwner(anOwner) {}

void TFxnImportWaitStatusWindow::ForceClose() {
    FWindow.ForceClose();
    // The window is the program's, not the owner's child.
    FWindow.SetPopupParent(nullptr);
}

void TFxnImportWaitStatusWindow::SetLog(const QString& aText, int aPos, int aMax) {
    FWindow.SetLog(aText, aPos, aMax);
}

void TFxnImportWaitStatusWindow::ShowMessage(const QString& aTitle, const QString& aMessage) {
    // Set before the message is shown, so that the window already has its parent when it appears.
    // A missing or destroyed owner leaves the parent as it was.
    if (FOwner) FWindow.SetPopupParent(FOwner);
    FWindow.ShowMessage(aTitle, aMessage);
    // The work goes on on this thread: let the window paint once.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

namespace forms_waitstatus {
void RegisterTypes(container::Container& c) {
    c.registerFactory<IFxnCliFormWaitStatus>(container::Lifetime::Form, "TwinWaitStatus", [] {
        // The application owns the window; the container only lends it out. A window
        // still alive when the application object is gone is left to the process end.
        auto* window = new TwinWaitStatus;
        // The QPointer turns null if the window is deleted elsewhere first, so the deleter cannot
        // delete it twice. The deleter works through this guard and ignores the interface pointer
        // it is passed.
        QPointer<TwinWaitStatus> guard(window);
        return std::shared_ptr<IFxnCliFormWaitStatus>(window, [guard](IFxnCliFormWaitStatus*) {
            if (guard && QCoreApplication::instance()) delete guard.data();
        });
    });
}
}  // namespace forms_waitstatus

}  // namespace fxn
