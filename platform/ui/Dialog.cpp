// The dialog base with its overlay and guarded hooks.
#include "platform/ui/Dialog.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPainter>

namespace fxn::ui {
namespace {

// Runs a dialog's life around overridable hooks and dims the dialog while it is locked. Closing
// the window goes through closeEvent, accepting or rejecting goes through done; both ask
// closeQuery by way of askClose, and asked_ keeps one close from asking twice. What a hook throws
// as a std::exception goes to reportError, which hands it to the one handler shared by all
// dialogs.
ErrorHandler& errorHandler() {
    static ErrorHandler handler;
    return handler;
}

}  // namespace

Overlay::Overlay(QWidget* parent) : QWidget(parent), color_(0, 0, 0, 80) {
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setObjectName(QStringLiteral("overlay"));
    hide();
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
}

void Overlay::setColor(const QColor& color) {
    color_ = color;
    // A fully opaque colour would hide the dialog: dim with it instead.
    if (color_.alpha() == 255) color_.setAlpha(96);
    update();
}

// The overlay sits in no layout, so it watches the parent's resizes and copies the new rect. The
// event still goes on to the parent.
bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void Overlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), color_);
}

Dialog::Dialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), overlay_(new Overlay(this)) {}

void Dialog::setErrorHandler(ErrorHandler handler) {
    errorHandler() = std::move(handler);
}

void Dialog::reportError(const std::exception& error) {
    if (errorHandler()) errorHandler()(error);
}

void Dialog::beginLock(const QColor& color) {
    // Nested calls only count; the outermost call's colour stays until the last endLock.
    if (lockCount_++ > 0) return;
    overlay_->setColor(color);
    overlay_->setGeometry(rect());
    overlay_->show();
    // Children made after the overlay lie above it, so it has to be raised to cover them.
    overlay_->raise();
}

void Dialog::endLock(bool force) {
    // Forcing drops all nested locks at once: a count of 3 becomes 1, then 0, and the overlay
    // hides.
    if (force) lockCount_ = 1;
    if (lockCount_ > 0) --lockCount_;
    if (lockCount_ == 0) overlay_->hide();
}

bool Dialog::askClose() {
    bool canClose = true;
    try {
        // If the hook throws, canClose keeps the value it had by then, so a hook that failed
        // before refusing still lets the dialog close.
        closeQuery(canClose);
    } catch (const std::exception& e) {
        reportError(e);
    }
    return canClose;
}

void Dialog::closeEvent(QCloseEvent* event) {
    if (!askClose()) {
        event->ignore();
        return;
    }
    // The base's close runs done(), which must not ask again.
    asked_ = true;
    QDialog::closeEvent(event);
    asked_ = false;
}

void Dialog::done(int result) {
    if (!asked_ && !askClose()) return;
    QDialog::done(result);
}

void Dialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    try {
        onShow();
    } catch (const std::exception& e) {
        reportError(e);
    }
    // Cleared only after onShow, which can thus tell the first show by isFirstTimeShown().
    firstTimeShown_ = false;
}

void Dialog::runDestroyHook() {
    if (destroyed_) return;
    // Set before the hook runs, so a second or nested call does nothing.
    destroyed_ = true;
    try {
        onDestroy();
    } catch (const std::exception& e) {
        reportError(e);
    }
}

OkCancelButtons addOkCancelButtons(QDialog* dialog, QBoxLayout* row, const QString& okCaption,
                                   const QString& cancelCaption, bool okIsDefault) {
    auto* ok = new QPushButton(okCaption, dialog);
    auto* cancel = new QPushButton(cancelCaption, dialog);
    ok->setObjectName(QStringLiteral("btnOK"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* button : {ok, cancel}) {
        button->setAccessibleName(button->text());
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    ok->setDefault(okIsDefault);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {ok, cancel};
}

}  // namespace fxn::ui
