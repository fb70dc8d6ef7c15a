// The base form and base frame.
#include "core/Fxn.Cli.Forms.h"

#include <QApplication>
#include <QLayout>
#include <QPalette>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Options.Settings.h"
#include "platform/container/Container.h"

namespace fxn {

// Converts between platform colour integers and Qt colours, and gives dialogs and frames their
// shared window behaviour. A dialog that calls KeepFormSize has its size and place loaded before
// each show and saved after a close that really hid it, through a settings service looked up at
// each use. Without that service these steps are skipped and the dialog works as usual. Frames are
// parented, coloured and shown by one call.
QColor FxnColorToQColor(std::int32_t aColor) {
    // Unsigned, so that the shift fills with zeros; a system value is negative as a signed integer
    // and would not compare equal to 0xFF.
    const auto value = std::uint32_t(aColor);
    if ((value >> 24) == 0xFF) {
        // The two system colours the program names: window background (5) and window text (8).
        const QPalette palette = QApplication::palette();
        // Codes 5 and 8 give fixed white and black; other codes take the palette's window colour.
        switch (value & 0xFF) {
            case 5:
                return QColor(Qt::white);
            case 8:
                return QColor(Qt::black);
            default:
                return palette.color(QPalette::Window);
        }
    }
    // Must come before the channels are split: the low three bytes of 0x1FFFFFFF would read as
    // white.
    if (aColor == kFxnClNone) return QColor();
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

std::int32_t QColorToFxnColor(const QColor& aColor) {
    if (!aColor.isValid()) return kFxnClNone;
    // Alpha is dropped. Red 0, green 176 and blue 240 give 0xF0B000.
    return std::int32_t(std::uint32_t(aColor.red()) | (std::uint32_t(aColor.green()) << 8) |
                        (std::uint32_t(aColor.blue()) << 16));
}

namespace {
// The settings model when the program registered one (a test may register less).
IFxnCliOptionsSettings* formSettings() {
    container::Container& c = container::ServiceLocator::global();
    return c.isBuilt() && c.isRegistered<IFxnCliOptionsSettings>()
               ? &c.resolve<IFxnCliOptionsSettings>()
               : nullptr;
}
}  // namespace

TFxnForm::TFxnForm(QWidget* aParent) : ui::Dialog(aParent) {}

void TFxnForm::KeepFormSize() {
    // Set even when no settings service is found, because showEvent and done look for it again.
    FKeepFormSize = true;
    if (IFxnCliOptionsSettings* settings = formSettings()) settings->FormSizeInit(this);
}

void TFxnForm::showEvent(QShowEvent* event) {
    if (FKeepFormSize)
        if (IFxnCliOptionsSettings* settings = formSettings()) settings->FormSizeLoad(this);
    ui::Dialog::showEvent(event);
}

void TFxnForm::done(int result) {
    // Read before the base call, which hides the dialog; a dialog that was never visible thus
    // saves nothing.
    const bool wasVisible = isVisible();
    ui::Dialog::done(result);
    // Only a close that happened (closeQuery may refuse it) is kept.
    if (FKeepFormSize && wasVisible && !isVisible())
        if (IFxnCliOptionsSettings* settings = formSettings()) settings->FormSizeSave(this);
}

TFxnForm::~TFxnForm() {
    // By now the members of a derived dialog are already destroyed, so the hook must not rely on
    // them.
    runDestroyHook();
}

void TFxnForm::BringToFront() {
    raise();
    activateWindow();
}

bool TFxnForm::CanFocus() {
    return isVisible() && isEnabled();
}
bool TFxnForm::Focused() {
    return isActiveWindow();
}

void TFxnForm::BeginLockForm(std::int32_t aColor) {
    QColor color = FxnColorToQColor(aColor);
    // kFxnClNone converts to an invalid colour, and the overlay is then black.
    if (!color.isValid()) color = QColor(0, 0, 0);
    beginLock(color);
}

void TFxnForm::EndLockForm(bool doForceUnlock) {
    endLock(doForceUnlock);
}

void TFxnForm::SetPopupParent(QWidget* aParentForm) {
    const Qt::WindowFlags flags = windowFlags();
    const bool visible = isVisible();
    // Changing the parent hides the widget and replaces its window flags, so both were read first.
    // Showing it again passes through showEvent, which reloads a kept size.
    setParent(aParentForm ? aParentForm->window() : nullptr, flags | Qt::Dialog);
    if (visible) show();
}

TFxnFrame::TFxnFrame(QWidget* aParent) : QFrame(aParent) {
    setFocusPolicy(Qt::StrongFocus);
}

bool TFxnFrame::CanFocus() {
    return isVisible() && isEnabled();
}

QWidget* TFxnFrame::SetupAndShowFrame(QWidget* aParent, Qt::Alignment aAlign, std::int32_t aColor) {
    if (aParent) {
        setParent(aParent);
        if (!aParent->layout()) {
            auto* layout = new QVBoxLayout(aParent);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        // The alignment is only tested for zero; any other value fills the parent through its
        // layout.
        if (aAlign != Qt::Alignment()) aParent->layout()->addWidget(this);
    }
    if (aColor != kFxnClNone) {
        QPalette p = palette();
        p.setColor(QPalette::Window, FxnColorToQColor(aColor));
        setPalette(p);
        // A child widget does not paint its own window colour unless this is on.
        setAutoFillBackground(true);
    }
    // Needed even for a frame that was visible, as setParent hides it.
    show();
    return this;
}

}  // namespace fxn
