// Waits for what the window system reports later than the call that asks for it: a window made
// active, a widget given the keyboard focus, any state that follows from events still to come.
// Under X without a window manager (a fresh virtual display) a window becomes active, and its
// focus widget the application's, some events after activateWindow(); on a busy machine many
// events later. Commands that follow the focus read as off until then. Every wait is a poll that
// returns at once when the state is already there, so it costs nothing on a quick machine.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <utility>

namespace fxn::test {

// How long a wait allows: long, because a loaded machine answers late; a wait that comes true
// returns as soon as it does.
inline constexpr int kWaitMs = 10000;

// Runs events until the predicate holds (without running any when it holds already); false when
// it did not hold within the time.
template <class Predicate>
[[nodiscard]] bool waitFor(Predicate&& aPredicate, int aTimeoutMs = kWaitMs) {
    return QTest::qWaitFor(std::forward<Predicate>(aPredicate), aTimeoutMs);
}

// "QLineEdit 'name'" for a failure message.
inline std::string describeWidget(const QWidget* w) {
    if (!w) return "no widget";
    return std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() + "'";
}

// The widget's window shown, raised and activated, waited for until it is the active window.
[[nodiscard]] inline ::testing::AssertionResult activate(QWidget* aWidget,
                                                         int aTimeoutMs = kWaitMs) {
    if (!aWidget) return ::testing::AssertionFailure() << "no widget to activate";
    QWidget* top = aWidget->window();
    if (!top->isVisible()) top->show();
    if (!top->isActiveWindow()) {
        top->raise();
        top->activateWindow();
    }
    if (waitFor([top] { return top->isActiveWindow(); }, aTimeoutMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << describeWidget(top) << " did not become the active window within " << aTimeoutMs
           << " ms; the active window is " << describeWidget(QApplication::activeWindow());
}

// The keyboard focus given to the widget (to the end of its focus proxies, which take it in its
// place) in its active window, waited for until that widget is the application's focus widget.
[[nodiscard]] inline ::testing::AssertionResult focus(QWidget* aWidget, int aTimeoutMs = kWaitMs) {
    if (!aWidget) return ::testing::AssertionFailure() << "no widget to focus";
    if (::testing::AssertionResult active = activate(aWidget, aTimeoutMs); !active) return active;
    QWidget* target = aWidget;
    while (target->focusProxy()) target = target->focusProxy();
    aWidget->setFocus(Qt::OtherFocusReason);
    const bool focused = waitFor(
        [target] {
            return QApplication::focusWidget() == target && target->window()->isActiveWindow();
        },
        aTimeoutMs);
    if (focused) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << describeWidget(target) << " did not get the focus within " << aTimeoutMs
           << " ms; the focus widget is " << describeWidget(QApplication::focusWidget());
}

}  // namespace fxn::test
