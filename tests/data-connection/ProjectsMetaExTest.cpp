// The project's date and time formats: stored per project, with the locale of the project
// language as the default.
#include "Fixture.h"

#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.ProjectsMetaEx.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Checks where a project's date and time formats come from: the conversion of Qt patterns, then
// the values a project hands out. The conversion is static and needs no connection, while the
// fixture test takes one project through creation, a language change, a save and a reopen. The
// language is set before the format is read and edited, so the stored record mixes that language's
// defaults with two edited fields.
TEST(ProjectsMetaEx, QtPatternsBecomeTheProgramsPatterns) {
    struct Case {
        const char* qt;
        const char* ours;
    };
    // Minutes turn from mm into nn because mm means the month here: "h:mm:ss ap t" gives "h:nn:ss
    // am/pm", with the zone mark and its space dropped. Quoted text passes unchanged.
    for (const Case& c :
         {Case{"M/d/yy", "m/d/yy"}, Case{"dddd, MMMM d, yyyy", "dddd, mmmm d, yyyy"},
          Case{"h:mm AP", "h:nn AM/PM"}, Case{"h:mm:ss ap t", "h:nn:ss am/pm"},
          Case{"HH:mm:ss t", "hh:nn:ss"}, Case{"dd 'de' MMMM", "dd 'de' mmmm"},
          Case{"H:mm:ss.zzz", "h:nn:ss.zzz"}})
        EXPECT_EQ(TFxnProjectsMetaEx::FromQtPattern(QLatin1String(c.qt)), QLatin1String(c.ours))
            << c.qt;
}

class ProjectsMetaExFixture : public ConnectionFixture {
protected:
    // The project is closed while the connection still exists; the base tear-down destroys it.
    void TearDown() override {
        connection->Projects().CloseProject();
        ConnectionFixture::TearDown();
    }
};

TEST_F(ProjectsMetaExFixture, DefaultsFollowTheProjectLanguageAndStoredValuesWin) {
    TFxnProjects& projects = connection->Projects();
    TFxnProjectsMetaEx& meta = connection->ProjectsMetaEx();
    // Without a project: the defaults of the default language.
    TFxnProjectDateTimeFormat f = meta.GetProjectDateTimeFormat();
    EXPECT_EQ(f.Date, QStringLiteral("m/d/yy"));

    const QString file = path("formats.fxn");
    projects.NewProject(file);
    f = meta.GetProjectDateTimeFormat();
    EXPECT_EQ(f.Date, QStringLiteral("m/d/yy"));
    EXPECT_EQ(f.DateLong, QStringLiteral("dddd, mmmm d, yyyy"));
    EXPECT_EQ(f.Time, QStringLiteral("h:nn AM/PM"));
    EXPECT_EQ(f.TimeLong, QStringLiteral("h:nn:ss AM/PM"));
    EXPECT_EQ(f.CurrentDateTime, QStringLiteral("m/d/yy h:nn AM/PM"));
    EXPECT_EQ(QStringList({f.Day, f.DayLong, f.Month, f.MonthLong, f.Year, f.YearLong}),
              QStringList({"dd", "dddd", "mm", "mmmm", "yy", "yyyy"}));

    projects.SetProjectLanguage(1031);
    f = meta.GetProjectDateTimeFormat();
    EXPECT_EQ(f.Date, QStringLiteral("dd.mm.yy"));
    EXPECT_EQ(f.Time, QStringLiteral("hh:nn"));

    // Two fields change, but the whole record is handed back, so TimeLong must still read as the
    // German default after the reopen.
    f.Date = QStringLiteral("yyyy-mm-dd");
    f.Year = QStringLiteral("yyyy");
    meta.SetProjectDateTimeFormat(f);
    projects.SaveProject();
    projects.CloseProject();
    projects.OpenProject(file, false);
    const TFxnProjectDateTimeFormat r = meta.GetProjectDateTimeFormat();
    EXPECT_EQ(r.Date, QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(r.Year, QStringLiteral("yyyy"));
    EXPECT_EQ(r.TimeLong, QStringLiteral("hh:nn:ss"));
    // Stored for this project's id.
    EXPECT_EQ(connection->ProjectsMeta().GetItemMetaStringValue(projects.GetProjectId(),
                                                                QStringLiteral("date"), {}),
              QStringLiteral("yyyy-mm-dd"));
}

}  // namespace
