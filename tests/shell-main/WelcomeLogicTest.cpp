// The welcome frame's recent projects (TFxnWelcomeLogic): the folder and the time each entry
// shows, a missing project marked, the question that offers its removal.
#include <gtest/gtest.h>

#include "shell/main/u_Cli_WelcomeLogic.h"

namespace fxn {
namespace {

using L = TFxnWelcomeLogic;

// A locale whose short forms are known: 09:05, 02/11/2026.
const QLocale kC(QLocale::English, QLocale::UnitedKingdom);

TEST(WelcomeLogic, TheFolderIsShownFromHome) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/home/ann/Documents/harbour.fxn", "~/Documents"},
        {"/home/ann/harbour.fxn", "~"},
        {"/home/anna/harbour.fxn", "/home/anna"},  // another home beginning the same
        {"/srv/manuals/../docs/guide.fxn", "/srv/docs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(L::FolderText(QString::fromLatin1(c.path), QStringLiteral("/home/ann")),
                  QString::fromLatin1(c.folder));
    }
    EXPECT_EQ(L::FolderText(QStringLiteral("/srv/guide.fxn"), QStringLiteral("/")),
              QStringLiteral("/srv"));
}

TEST(WelcomeLogic, TheTimeSaysTodayYesterdayOrTheDate) {
    const QDateTime now(QDate(2026, 12, 18), QTime(15, 30), Qt::LocalTime);
    struct Case {
        QDateTime opened;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 18), QTime(9, 5), Qt::LocalTime), "opened today at 09:05"},
        {QDateTime(QDate(2026, 12, 17), QTime(23, 59), Qt::LocalTime), "opened yesterday at 23:59"},
        {QDateTime(QDate(2026, 11, 2), QTime(8, 0), Qt::LocalTime), "opened on 02/11/2026"},
        {QDateTime(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(L::OpenedText(c.opened, now, kC), QString::fromLatin1(c.text));
    }
    // A locale whose short form has the seconds shows the minute.
    EXPECT_EQ(L::OpenedText(cases[0].opened, now, QLocale::c()), "opened today at 09:05");
}

TEST(WelcomeLogic, EntriesShowTheFolderAndTimeAndMarkAMissingProject) {
    const QDateTime now(QDate(2026, 12, 18), QTime(15, 30), Qt::LocalTime);
    std::vector<TFxnCliOptionsSettingsRecentItem> recent = {
        {"harbour.fxn", "/home/ann/Documents/harbour.fxn", now.addSecs(-3600)},
        {"gone.fxn", "/home/ann/old/gone.fxn", now.addDays(-3)},
        {"", "/srv/guide.fxn", QDateTime()},
        {"", "  ", QDateTime()},
        {"fourth.fxn", "/home/ann/fourth.fxn", now},
    };
    const auto exists = [](const QString& path) { return !path.contains(u"gone"); };
    const QList<TFxnWelcomeEntry> entries =
        L::Entries(recent, 3, exists, now, QStringLiteral("/home/ann"), kC);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].Text(),
              QString::fromUtf8("harbour.fxn\n~/Documents — opened today at 14:30"));
    EXPECT_FALSE(entries[0].Missing);
    EXPECT_EQ(entries[1].Text(), QStringLiteral("gone.fxn\nnot found in ~/old"));
    EXPECT_TRUE(entries[1].Missing);
    // No name stored: the file's; no time: the folder alone. A blank path is no entry.
    EXPECT_EQ(entries[2].Text(), QStringLiteral("guide.fxn\n/srv"));
    EXPECT_EQ(L::RemovalQuestion(entries[1]),
              QStringLiteral("The project \"gone.fxn\" can't be found in /home/ann/old. Remove it "
                             "from the recent projects ?"));
}

}  // namespace
}  // namespace fxn
