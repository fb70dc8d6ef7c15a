// The main window's scale: a change is told once (OnMainFormDpiChanged), a move between screens
// of the same scale is not.
#include <QScreen>
#include <QWindow>
#include <limits>

#include "MainFixture.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "platform/container/Container.h"
#include "shell/main/u_Cli_ScreenScale.h"
#include "shell/main/u_Cli_ScreenScaleLogic.h"

using namespace fxn;
using namespace shelltest;

TEST(ScreenScaleLogic, TellsAChangeOfRatioOrDpiOnce) {
    // NaN compares unequal to everything, itself included, so a plain "not equal" test would take
    // it for a change; the table expects false.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        TFxnScreenScale scale;
        bool changed;
    } cases[] = {
        {"the first scale is only kept", {1.0, 96}, false},
        {"the same again", {1.0, 96}, false},
        {"a rounding hair apart", {1.00001, 96.00001}, false},
        {"twice the pixels", {2.0, 96}, true},
        {"the same, on another screen", {2.0, 96}, false},
        {"larger text at the same pixels", {2.0, 144}, true},
        {"no ratio", {0, 144}, false},
        {"a negative dpi", {2.0, -1}, false},
        {"not a number", {nan, 144}, false},
        {"back to plain", {1.0, 96}, true},
    };
    // One object sees the whole table, so a row's answer depends on the rows before it and they
    // cannot be reordered: {2.0, 144} counts as a change because 2.0 and 96 came before.
    TFxnScreenScaleLogic logic;
    for (const Case& c : cases) EXPECT_EQ(logic.Observe(c.scale), c.changed) << c.what;
    ASSERT_TRUE(logic.Current().has_value());
    EXPECT_EQ(logic.Current()->Ratio, 1.0);
}

TEST_F(MainWindow, AScreenOfAnotherScaleIsToldToTheListeners) {
    auto& events = container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
    std::vector<QObject*> told;
    auto handler =
        events.OnMainFormDpiChanged().Add([&](QObject* aForm) { told.push_back(aForm); });
    const auto real = FxnScreenScaleOf;
    TFxnScreenScale scale = real(*window);
    // The lambda reads the local scale by reference, so changing scale.Ratio below changes what
    // the window is told. The real function must be back before the test ends, since scale goes
    // with it.
    FxnScreenScaleOf = [&](QWidget&) { return scale; };
    ASSERT_NE(window->windowHandle(), nullptr);
    // The signal is sent by hand with the window's present screen, so one monitor is enough and
    // the scale alone decides the outcome.
    auto moveToScreen = [&] { emit window->windowHandle()->screenChanged(window->screen()); };
    moveToScreen();  // a screen of the same scale
    EXPECT_TRUE(told.empty());
    scale.Ratio *= 2;
    moveToScreen();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front(), window.get());
    moveToScreen();
    EXPECT_EQ(told.size(), 1u);
    // With the real function back the ratio falls to half the doubled one, which is a second
    // change: told grows from 1 to 2.
    FxnScreenScaleOf = real;
    moveToScreen();
    EXPECT_EQ(told.size(), 2u);
    events.OnMainFormDpiChanged().Remove(handler);
}
