// The project's date and time formats.
#include "data/client/Fxn.Data.ProjectsMetaEx.h"

#include <QLocale>

#include "data/client/Fxn.Data.Projects.h"
#include "platform/container/Container.h"

namespace fxn {

TFxnProjectsMetaEx::TFxnProjectsMetaEx(dataset::TDAMemTable* aDataTable, TFxnProjects& aProjects)
    : TFxnProjectsMeta(aDataTable), FProjects(aProjects) {
    FSvcLocalization = &container::ServiceLocator::global().resolve<IFxnCliServiceLocalization>();
}

// Walks the pattern left to right, one run of equal characters at a time, and rewrites each run
// into out. For example "h:mm AP" gives "h:nn AM/PM", and "dddd, MMMM d" gives "dddd, mmmm d".
QString TFxnProjectsMetaEx::FromQtPattern(const QString& p) {
    QString out;
    const qsizetype n = p.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = p[i];
        if (c == QLatin1Char('\'')) {
            // Quoted text is copied with its quotes.
            qsizetype end = p.indexOf(QLatin1Char('\''), i + 1);
            // A quote without its partner takes the rest of the pattern as text, which also ends
            // the loop.
            if (end < 0) end = n - 1;
            out += p.mid(i, end - i + 1);
            i = end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && p[i + run] == c) ++run;
        // The case of M matters: Qt writes months as M and minutes as m, while the target uses m
        // and n, so "MM" becomes "mm" and "mm" becomes "nn". H and h both come out as h.
        switch (c.unicode()) {
            case 'M':
                out += QString(run, QLatin1Char('m'));
                break;
            case 'm':
                out += QString(run, QLatin1Char('n'));
                break;
            case 'H':
                out += QString(run, QLatin1Char('h'));
                break;
            case 'A':
            case 'a': {
                out += c == QLatin1Char('A') ? QStringLiteral("AM/PM") : QStringLiteral("am/pm");
                // "AP" and "ap" are one marker.
                if (i + 1 < n && p[i + 1].toLower() == QLatin1Char('p')) ++i;
                // After "AP" i already stands on the P, so a single step leaves the marker.
                run = 1;
                break;
            }
            case 't':
                // The time zone has no place here, nor the blank before it.
                if (out.endsWith(QLatin1Char(' '))) out.chop(1);
                break;
            default:
                // Day, year and second letters, separators and blanks pass through with their
                // length kept.
                out += QString(run, c);
                break;
        }
        i += run;
    }
    // Trimming also removes a blank left at the front when the zone came first: "t HH:mm" ends as
    // "hh:nn".
    return out.trimmed();
}

TFxnLocaleDateTimeFormats TFxnProjectsMetaEx::LocaleFormats(std::uint32_t aLcid) {
    const QLocale locale(FSvcLocalization->GetLanguageCode(aLcid, false));
    return {FromQtPattern(locale.dateFormat(QLocale::ShortFormat)),
            FromQtPattern(locale.dateFormat(QLocale::LongFormat)),
            FromQtPattern(locale.timeFormat(QLocale::ShortFormat)),
            FromQtPattern(locale.timeFormat(QLocale::LongFormat))};
}

TFxnProjectDateTimeFormat TFxnProjectsMetaEx::GetProjectDateTimeFormat() {
    // The defaults are worked out anew on each call, so fields without a stored value follow a
    // change of the project language.
    const TFxnLocaleDateTimeFormats l =
        LocaleFormats(static_cast<std::uint32_t>(FProjects.GetProjectLanguage()));
    auto get = [this](const char* key, const QString& def) {
        return GetItemMetaStringValue(FProjects.GetProjectId(), QString::fromLatin1(key), def);
    };
    TFxnProjectDateTimeFormat f;
    f.CurrentDateTime = get("CurrentDateTime", l.ShortDate + QLatin1Char(' ') + l.ShortTime);
    f.Date = get("Date", l.ShortDate);
    f.DateLong = get("DateLong", l.LongDate);
    // The day, month and year parts have fixed defaults that do not depend on the locale.
    f.Day = get("Day", QStringLiteral("dd"));
    f.DayLong = get("DayLong", QStringLiteral("dddd"));
    f.Month = get("Month", QStringLiteral("mm"));
    f.MonthLong = get("MonthLong", QStringLiteral("mmmm"));
    f.Time = get("Time", l.ShortTime);
    f.TimeLong = get("TimeLong", l.LongTime);
    f.Year = get("Year", QStringLiteral("yy"));
    f.YearLong = get("YearLong", QStringLiteral("yyyy"));
    return f;
}

void TFxnProjectsMetaEx::SetProjectDateTimeFormat(const TFxnProjectDateTimeFormat& f) {
    // The keys must match those read in GetProjectDateTimeFormat. Every field is passed on,
    // including those the getter filled with defaults, so saving a record just read stores the
    // locale's patterns too.
    auto set = [this](const char* key, const QString& value) {
        SetItemMetaStringValue(FProjects.GetProjectId(), QString::fromLatin1(key), value);
    };
    set("CurrentDateTime", f.CurrentDateTime);
    set("Date", f.Date);
    set("DateLong", f.DateLong);
    set("Day", f.Day);
    set("DayLong", f.DayLong);
    set("Month", f.Month);
    set("MonthLong", f.MonthLong);
    set("Time", f.Time);
    set("TimeLong", f.TimeLong);
    set("Year", f.Year);
    set("YearLong", f.YearLong);
}

}  // namespace fxn
