// Raises OnMainFormDpiChanged when the main window's scale changes.
#include "shell/main/u_Cli_ScreenScale.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace fxn {

namespace {

// Watches a window and calls back when its pixel ratio or logical dpi changes. A watcher object,
// owned by the window, follows the native window and its current screen, reconnecting whenever
// either is replaced. Both signals lead to one check, which reads the scale through a replaceable
// function and lets the logic object decide whether it differs from the last one.
TFxnScreenScale screenScale(QWidget& aWindow) {
    TFxnScreenScale scale;
    scale.Ratio = aWindow.devicePixelRatioF();
    if (QScreen* screen = aWindow.screen()) scale.LogicalDpi = screen->logicalDotsPerInch();
    return scale;
}

class TScreenScaleWatch : public QObject {
public:
    TScreenScaleWatch(QWidget& aWindow, std::function<void()> aChanged)
        : QObject(&aWindow), FWindow(&aWindow), FChanged(std::move(aChanged)) {
        aWindow.installEventFilter(this);
        // The first reading only sets the baseline, so creating the watch never calls back.
        FLogic.Observe(FxnScreenScaleOf(aWindow));
        FollowWindow();
    }

    // The platform window comes with the first show (or a new native window).
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override {
        if (aWatched == FWindow &&
            (anEvent->type() == QEvent::Show || anEvent->type() == QEvent::WinIdChange))
            FollowWindow();
        return false;
    }

private:
    void FollowWindow() {
        QWindow* handle = FWindow ? FWindow->windowHandle() : nullptr;
        if (handle && handle != FHandle) {
            // Without this, a replaced native window that still exists would go on reporting its
            // screen changes.
            if (FHandle) disconnect(FHandle, nullptr, this, nullptr);
            FHandle = handle;
            connect(handle, &QWindow::screenChanged, this, [this] {
                // The new screen is followed first, so its later dpi changes are heard even when
                // this move changes nothing.
                FollowScreen();
                Check();
            });
        }
        FollowScreen();
    }
    // A scale change of the screen the window is on comes from the screen itself.
    void FollowScreen() {
        QScreen* screen = FWindow ? FWindow->screen() : nullptr;
        if (screen == FScreen) return;
        if (FScreen) disconnect(FScreen, nullptr, this, nullptr);
        FScreen = screen;
        if (FScreen)
            connect(FScreen, &QScreen::logicalDotsPerInchChanged, this, [this] { Check(); });
    }
    void Check() {
        // Moving from 96 to 144 dpi calls back once; a repeated signal at 144 finds no difference
        // and stays quiet.
        if (FWindow && FLogic.Observe(FxnScreenScaleOf(*FWindow)) && FChanged) FChanged();
    }

    QPointer<QWidget> FWindow;
    QPointer<QWindow> FHandle;
    QPointer<QScreen> FScreen;
    std::function<void()> FChanged;
    TFxnScreenScaleLogic FLogic;
};

}  // namespace

std::function<TFxnScreenScale(QWidget&)> FxnScreenScaleOf = screenScale;

void FxnWatchScreenScale(QWidget& aWindow, std::function<void()> aChanged) {
    // Not leaked: the window is the watcher's parent and deletes it.
    new TScreenScaleWatch(aWindow, std::move(aChanged));
}

}  // namespace fxn
