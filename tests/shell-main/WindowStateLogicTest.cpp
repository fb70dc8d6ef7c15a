// What the main window keeps between runs (TFxnWindowStateLogic): the very first placement, a
// stored placement brought onto today's screens, each project's view kept per user.
#include <gtest/gtest.h>

#include "platform/settings/RegistryStore.h"
#include "shell/main/u_Cli_WindowStateLogic.h"

namespace fxn {
namespace {

using L = TFxnWindowStateLogic;

TEST(WindowStateLogic, TheVeryFirstStartTakesMostOfTheScreen) {
    // Nine tenths of each side, centred: 1280 by 800 gives 1152 by 720, which leaves a margin of
    // 64 at the left and 40 at the top.
    EXPECT_EQ(L::FirstPlacement(QRect(0, 0, 1280, 800)), QRect(64, 40, 1152, 720));
    // Nine tenths of 972 is 874.8, and the fraction is dropped, not rounded up.
    EXPECT_EQ(L::FirstPlacement(QRect(0, 28, 1600, 972)).size(), QSize(1440, 874));
    EXPECT_EQ(L::FirstPlacement(QRect()), QRect(0, 0, 1024, 700));
    // A small screen gets the designed size as far as it has room.
    EXPECT_EQ(L::FirstPlacement(QRect(0, 0, 1100, 760)).size(), QSize(1024, 700));
    // Each side is decided by itself. Nine tenths of the width would be 720, less than the
    // designed 1024, so the window takes all 800 there is. The height of 720 is above the designed
    // 700 and stays, with a margin of 40.
    EXPECT_EQ(L::FirstPlacement(QRect(0, 0, 800, 800)), QRect(0, 40, 800, 720));
    EXPECT_EQ(L::FirstPlacement(QRect(0, 0, 640, 400)), QRect(0, 0, 640, 400));
}

TEST(WindowStateLogic, AStoredPlacementComesBackOnAScreen) {
    const QRect left(0, 0, 1920, 1080);
    // Begins where the left screen ends, so an x of 1920 or more lies on this one.
    const QRect right(1920, 0, 1280, 1024);
    struct Case {
        const char* what;
        QRect stored;
        QList<QRect> screens;
        QRect expected;
    } cases[] = {
        {"as left", QRect(100, 80, 1200, 800), {left, right}, QRect(100, 80, 1200, 800)},
        {"on the second screen",
         QRect(2000, 50, 1000, 700),
         {left, right},
         QRect(2000, 50, 1000, 700)},
        {"the second screen gone", QRect(2000, 50, 1000, 700), {left}, QRect(460, 190, 1000, 700)},
        {"far off every screen",
         QRect(-5000, -5000, 800, 600),
         {left, right},
         QRect(560, 240, 800, 600)},
        {"larger than its screen",
         QRect(1950, 0, 3000, 2000),
         {left, right},
         QRect(1950, 0, 3000, 2000)},
        {"larger than every screen, off them",
         QRect(9000, 9000, 5000, 5000),
         {left},
         QRect(0, 0, 1920, 1080)},
        {"the title bar above the screen",
         QRect(300, -400, 800, 900),
         {left},
         QRect(300, 0, 800, 900)},
        {"no size", QRect(10, 10, 0, 0), {left}, L::FirstPlacement(left)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument is the screen used when the stored place is on none. A window of 1000
        // by 700 is then centred at (1920 - 1000) / 2 = 460 and (1080 - 700) / 2 = 190, and is cut
        // down only if it is larger than that screen. A window still on a screen keeps its size,
        // even when it is too large; one whose top is above the screen is only moved down, from
        // -400 to 0.
        EXPECT_EQ(L::PlacementOnScreens(c.stored, c.screens, left), c.expected);
    }
}

TEST(WindowStateLogic, AProjectIsKnownByItsCleanPathOrItsServerName) {
    EXPECT_EQ(L::ProjectKey(QStringLiteral("/home/a/x/../guide.fxn"), false),
              QStringLiteral("/home/a/guide.fxn"));
    EXPECT_EQ(L::ProjectKey(QStringLiteral(" guide.fxn "), true),
              QStringLiteral("server:guide.fxn"));
    // A blank name gives an empty key, and Remember below keeps nothing for an empty project.
    EXPECT_EQ(L::ProjectKey(QStringLiteral("  "), false), QString());
}

TEST(WindowStateLogic, TheProjectLeftLastIsKeptFirst) {
    auto view = [](const char* project, const char* topic) {
        TFxnProjectView v;
        v.Project = QString::fromLatin1(project);
        v.Topic = QString::fromLatin1(topic);
        return v;
    };
    QList<TFxnProjectView> views;
    views = L::Remember(views, view("/a.fxn", "T1"));
    views = L::Remember(views, view("/b.fxn", "T2"));
    // The same project again replaces its entry and moves it to the front, so the list stays at
    // two and T1 is gone.
    views = L::Remember(views, view("/a.fxn", "T3"));
    ASSERT_EQ(views.size(), 2);
    EXPECT_EQ(views[0], view("/a.fxn", "T3"));
    EXPECT_EQ(views[1], view("/b.fxn", "T2"));
    EXPECT_EQ(L::ViewOf(views, QStringLiteral("/b.fxn")).Topic, QStringLiteral("T2"));
    // An unknown project still gets a view that carries its name, only without a topic, so the
    // caller needs no special case.
    EXPECT_EQ(L::ViewOf(views, QStringLiteral("/c.fxn")), view("/c.fxn", ""));
    // No project, nothing kept.
    EXPECT_EQ(L::Remember(views, view("", "T9")), views);
    // Forty more projects overfill the list. The newest goes in at the front and the oldest drop
    // off the end, which leaves 39 first and the size at the limit.
    for (int i = 0; i < 40; ++i) views = L::Remember(views, view(QByteArray::number(i), "T"));
    EXPECT_EQ(views.size(), L::kKeptProjects);
    EXPECT_EQ(views.first().Project, QStringLiteral("39"));
}

TEST(WindowStateLogic, OpeningSelectsTheKeptTopicAndExpandsOnlyTheFirstTime) {
    // T1 is deliberately not among the existing topics: it is the fallback and is returned without
    // being asked about.
    const auto exists = [](const QString& id) { return id == u"T2" || id == u"T3"; };
    struct Case {
        const char* kept;
        const char* expected;
    } cases[] = {{"T2", "T2"}, {"T9", "T1"}, {"", "T1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        EXPECT_EQ(L::TopicToSelect(QString::fromLatin1(c.kept), QStringLiteral("T1"), exists),
                  QString::fromLatin1(c.expected));
    }
    const QStringList some = {QStringLiteral("topnode=0")};
    EXPECT_TRUE(L::ExpandWholeTree({}, {}));
    EXPECT_FALSE(L::ExpandWholeTree(some, {}));
    // Kept lines for either tree are enough to stop the expansion; only a project with none at all
    // is opened out in full.
    EXPECT_FALSE(L::ExpandWholeTree({}, some));
}

TEST(WindowStateLogic, TheViewsGoThroughTheSettingsAndBadEntriesAreLeftOut) {
    TFxnProjectView a;
    a.Project = QStringLiteral("/home/a/guide.fxn");
    a.Topic = QStringLiteral("ABC");
    a.Toc = QStringList{QStringLiteral("topnode=2"), QStringLiteral("X1=0")};
    a.Library = QStringList{QStringLiteral("L1=0")};
    TFxnProjectView b;
    b.Project = QStringLiteral("server:manual.fxn");
    settings::RegistryKey key(QStringLiteral("Projects"));
    L::Write(key, {a, b});
    // The second view has only a project, so its empty topic and lists must come back empty, and
    // the order of the two must survive as well.
    EXPECT_EQ(L::Read(&key), (QList<TFxnProjectView>{a, b}));

    // A hand-edited file: an entry without a project, a project twice, a line with blanks.
    settings::RegistryKey edited(QStringLiteral("Projects"));
    // Has a topic but no project, so there is nothing to file it under and the reader skips it.
    edited.createSubKey(QStringLiteral("0"))
        .writeString(QStringLiteral("Topic"), QStringLiteral("T"));
    settings::RegistryKey& one = edited.createSubKey(QStringLiteral("1"));
    one.writeString(QStringLiteral("Project"), QStringLiteral("/p.fxn"));
    // Splitting at the semicolons gives four pieces; two are blank and dropped, and the others are
    // trimmed, which leaves X=0 and topnode=1.
    one.writeString(QStringLiteral("Toc"), QStringLiteral(" X=0 ;; ;topnode=1"));
    // Repeats the project of the entry before it. The first one wins, as its contents lines in the
    // result show.
    edited.createSubKey(QStringLiteral("2"))
        .writeString(QStringLiteral("Project"), QStringLiteral("/p.fxn"));
    const QList<TFxnProjectView> read = L::Read(&edited);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].Toc, (QStringList{QStringLiteral("X=0"), QStringLiteral("topnode=1")}));
    EXPECT_TRUE(L::Read(nullptr).isEmpty());
}

}  // namespace
}  // namespace fxn
