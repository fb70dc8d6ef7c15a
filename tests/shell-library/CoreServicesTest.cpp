// The hint manager, the debug service and the script API's utility service: what each hands on
// and to whom, with a stand-in window and with the program's main window and preview.
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include "app/Fxn.Cli.Init.h"

#include "LibraryFixture.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Api.Utils.h"
#include "core/Fxn.Cli.Services.Debug.h"
#include "core/Fxn.Cli.Services.HintManager.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "shell/library/w_Cli_Hint.h"

namespace librarytest {
namespace {

using namespace fxn;

// Records the calls in order; throws from SetLibraryItem when asked to.
struct FakeHint : IFxnHintWindow {
    // One line for each call, so that comparing the whole list checks the arguments and the order
    // together.
    QStringList calls;
    bool fail = false;
    void SetTitle(const QString& t) override { calls << "title " + t; }
    void SetSubTitle(const QString& t) override { calls << "subtitle " + t; }
    void ShowHintWindow(const QRect& b, const QRect& c) override {
        // The width of the first rectangle and the left edge of the second are enough to tell
        // whether the two were swapped: 300 and 5 in the test below.
        calls << QStringLiteral("show %1 %2").arg(b.width()).arg(c.x());
    }
    void SetLibraryItem(const QString& id, int kind, int source) override {
        if (fail) throw Exception(QStringLiteral("no preview"));
        calls << QStringLiteral("item %1 %2 %3").arg(id).arg(kind).arg(source);
    }
    void HideHintWindow() override { calls << "hide"; }
};

TEST(HintManager, ShowsInItsOrderHidesAndPassesErrorsOn) {
    container::Container c;
    // A container of its own keeps the fake window out of the global one, which the tests with the
    // main window use.
    TFxnCliInit::BuildDiContainer(c);
    IFxnCliServiceHintManager& hints = c.resolve<IFxnCliServiceHintManager>();
    FakeHint fake;
    // Without a window nothing happens.
    hints.ShowLibrayItemPreview("id", 1, 1, "Top", "Bottom", QRect(0, 0, 300, 500),
                                QRect(5, 6, 7, 8));
    hints.Hide();
    hints.SetHintWindow(&fake);
    hints.ShowLibrayItemPreview("id", 1, 2, "Top", "Bottom", QRect(0, 0, 300, 500),
                                QRect(5, 6, 7, 8));
    hints.Hide();
    // The item comes last, after the window is shown. The list starts with "title Top" once, which
    // also proves that the calls made before SetHintWindow left nothing behind.
    EXPECT_EQ(fake.calls,
              (QStringList{"title Top", "subtitle Bottom", "show 300 5", "item id 1 2", "hide"}));
    fake.fail = true;
    EXPECT_THROW(hints.ShowLibrayItemPreview("id", 1, 2, "T", "B", {}, {}), Exception);
    // The fake is declared after the container and so is destroyed before it. The manager has to
    // let go of the pointer first.
    hints.SetHintWindow(nullptr);
}

TEST(ApiUtils, EveryOperationAnswersWhatItsServiceAnswers) {
    container::Container c;
    TFxnCliInit::BuildDiContainer(c);
    IFxnCliServiceApiUtils& api = c.resolve<IFxnCliServiceApiUtils>();
    IFxnCliServiceUtils& utils = c.resolve<IFxnCliServiceUtils>();
    // Holds what the encoders treat specially: tags, both kinds of quotes, an ampersand, a space
    // and letters outside ASCII.
    const QString text = QStringLiteral("<a href=\"x y\">Ünïcode & 'q'</a>");
    // Most answers are compared with those of the underlying service in the same container, so
    // these lines check that the call is passed on unchanged, not that the encoding itself is
    // right.
    EXPECT_EQ(api.HTMLEncode(text), utils.HTMLEncode(text));
    EXPECT_EQ(api.HTMLDecode(QStringLiteral("&lt;b&gt;")),
              utils.HTMLDecode(QStringLiteral("&lt;b&gt;")));
    EXPECT_EQ(api.HTMLEscape(text), utils.HTMLEscape(text));
    EXPECT_EQ(api.HTMLToText(text), utils.HTMLToText(text));
    EXPECT_EQ(api.JSEncode(text), utils.JSEncode(text));
    EXPECT_EQ(api.JSEscapeQuote(text), utils.JSEscapeQuote(text));
    EXPECT_EQ(api.UrlEncode(text), utils.UrlEncode(text));
    EXPECT_EQ(api.UrlDecode(QStringLiteral("a%20b")), QStringLiteral("a b"));
    EXPECT_EQ(api.IdnEncode(QStringLiteral("bücher.example")),
              utils.IdnEncode(QStringLiteral("bücher.example")));
    EXPECT_EQ(api.TColorToHex(TColor(0x0000FF)), utils.TColorToHex(TColor(0x0000FF)));
    EXPECT_EQ(api.HexToTColor(QStringLiteral("#00FF00")),
              utils.HexToTColor(QStringLiteral("#00FF00")));
    EXPECT_EQ(api.FilterAlphaNumericString(QStringLiteral("a b_c-d!"), true, false, true),
              c.resolve<IFxnCliServiceStrings>().FilterAlphaNumericString(
                  QStringLiteral("a b_c-d!"), true, false, true));
}

TEST(DebugService, WithoutAMainWindowOnlyTheHistoryChanges) {
    container::Container& c = container::ServiceLocator::global();
    IFxnCliServiceDebug& debug = c.resolve<IFxnCliServiceDebug>();
    // With no main window, these three calls have to return quietly. Only the lists of recent
    // projects and places are looked at afterwards.
    debug.SetMainFormSize(800, 600);
    debug.CleanMainFormCaption();
    debug.PrepareForScreencast();
    IFxnCliOptionsSettings& settings = c.resolve<IFxnCliOptionsSettings>();
    const QDir projects(settings.GetProjectsUserPath());
    QStringList recent;
    for (const auto& r : settings.GetRecentProjects()) recent << QFileInfo(r.path).fileName();
    // A size of two together with the two names fixes the content of the list without depending on
    // its order.
    EXPECT_EQ(recent.size(), 2);
    EXPECT_TRUE(recent.contains(QStringLiteral("Folionix Tutorial.fxn")));
    EXPECT_TRUE(recent.contains(QStringLiteral("Folionix User Manual.fxn")));
    // An ASSERT, because front() on an empty list in the next check would be undefined.
    ASSERT_EQ(settings.GetRecentPlaces().size(), 1u);
    EXPECT_EQ(QDir(settings.GetRecentPlaces().front().path).absolutePath(),
              projects.absolutePath());
}

class CoreServicesInTheWindow : public Library {};

TEST_F(CoreServicesInTheWindow, TheDebugServiceReachesTheMainWindow) {
    IFxnCliServiceDebug& debug = container::ServiceLocator::global().resolve<IFxnCliServiceDebug>();
    // A title other than the expected one, so that the check can't pass merely because the window
    // already had the right title.
    window->setWindowTitle(QStringLiteral("Something else"));
    debug.SetMainFormSize(1100, 700);
    debug.CleanMainFormCaption();
    EXPECT_EQ(window->size(), QSize(1100, 700));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Folionix"));
    debug.PrepareForScreencast();
    // Differs from the 1100 by 700 set before, so the new size must come from
    // PrepareForScreencast.
    EXPECT_EQ(window->size(), QSize(1280, 720));
}

TEST_F(CoreServicesInTheWindow, ThePreviewIsTheHintManagersWindowAndHidesAnEmptySubtitle) {
    IFxnCliServiceHintManager& hints =
        container::ServiceLocator::global().resolve<IFxnCliServiceHintManager>();
    TwinHint* hint = FxnLibraryPreview();
    ASSERT_NE(hint, nullptr);
    // The cast gives the address of the interface part of the preview, which is the pointer type
    // the manager holds.
    EXPECT_EQ(hints.HintWindow(), static_cast<IFxnHintWindow*>(hint));
    const QString id = item("Notes", kFxnLibKindVariable);
    const QRect bounds(window->mapToGlobal(QPoint(0, 0)), QSize(300, 600));
    hints.ShowLibrayItemPreview(id, kFxnLibKindVariable, 1, QStringLiteral("Notes"), QString(),
                                bounds, QRect(bounds.topLeft() + QPoint(10, 40), QSize(100, 18)));
    settle();
    // Checked before the subtitle, since a label in a hidden window counts as not visible too and
    // the next checks would then prove nothing.
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->lblTitle->text(), QStringLiteral("Notes"));
    EXPECT_FALSE(hint->lblSubtitle->isVisible());
    hints.Hide();
    EXPECT_FALSE(hint->isVisible());
}

}  // namespace
}  // namespace librarytest
