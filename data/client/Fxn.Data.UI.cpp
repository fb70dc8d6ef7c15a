// The user-interface facade, the built-in variables and the date and time pattern language.
#include "data/client/Fxn.Data.UI.h"

#include <QApplication>
#include <QBuffer>
#include <QWidget>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/Fxn.Data.Domain.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.ProjectsMetaEx.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsEx.h"
#include "platform/dataset/MemTable.h"

namespace fxn {

// ---- built-in variables -------------------------------------------------------------------------

const std::vector<TFxnBuiltInVariable>& FxnBuiltInVariables() {
    // The order the program lists them in, with the date and time patterns they show.
    static const std::pair<const char*, const char*> order[] = {
        {kFxnProjectTitleVariableId, nullptr},
        {kFxnProjectCopyrightVariableId, nullptr},
        {kFxnProjectAuthorVariableId, nullptr},
        {kFxnProjectVersionVariableId, nullptr},
        {kFxnProjectSummaryVariableId, nullptr},
        {kFxnProjectCommentVariableId, nullptr},
        {kFxnDateVariableId, "Date"},
        {kFxnDateLongVariableId, "DateLong"},
        {kFxnDayVariableId, "Day"},
        {kFxnDayLongVariableId, "DayLong"},
        {kFxnMonthVariableId, "Month"},
        {kFxnMonthLongVariableId, "MonthLong"},
        {kFxnYearVariableId, "Year"},
        {kFxnYearLongVariableId, "YearLong"},
        {kFxnTimeVariableId, "Time"},
        {kFxnTimeLongVariableId, "TimeLong"},
        {kFxnCurrentDateTimeVariableId, "CurrentDateTime"},
        {kFxnCurrentPageNumberVariableId, nullptr},
        {kFxnTotalPagesVariableId, nullptr},
        {kFxnTopicTitleVariableId, nullptr},
    };
    // Built once, on the first call, by matching each id in the list above with the id table that
    // supplies its caption. The rows follow the order of the list above, and an id missing from
    // the id table gets no row. The vector is never changed afterwards, so pointers to its rows
    // stay valid.
    static const std::vector<TFxnBuiltInVariable> all = [] {
        std::vector<TFxnBuiltInVariable> rows;
        for (const auto& [id, key] : order)
            for (const TFxnBuiltInVariableId& v : kFxnBuiltInVariableIds)
                if (qstrcmp(v.Id, id) == 0) rows.push_back({v.Id, v.Caption, key});
        return rows;
    }();
    return all;
}

namespace {

// Gives null for an unknown id. The row found belongs to the static list, so the caller may keep
// the pointer but must not delete it.
const TFxnBuiltInVariable* findBuiltIn(const QString& anId) {
    for (const TFxnBuiltInVariable& v : FxnBuiltInVariables())
        if (FxnSameTextAscii(anId, QLatin1String(v.Id))) return &v;
    return nullptr;
}

// Compares the untranslated caption exactly, letter case included. The literals in
// GetBuiltInVariableValue must therefore match the captions of the id table; a reworded caption
// there would silently miss its branch.
bool is(const TFxnBuiltInVariable& v, const char* aCaption) {
    return qstrcmp(v.Caption, aCaption) == 0;
}

QString patternOf(const TFxnProjectDateTimeFormat& f, const QString& aKey) {
    // The keys must be spelled as in FxnBuiltInVariables, since the comparison is case-sensitive.
    // An unknown key gives a null pattern, which formats to empty text.
    const std::pair<const char*, const QString*> keys[] = {{"Date", &f.Date},
                                                           {"DateLong", &f.DateLong},
                                                           {"Day", &f.Day},
                                                           {"DayLong", &f.DayLong},
                                                           {"Month", &f.Month},
                                                           {"MonthLong", &f.MonthLong},
                                                           {"Year", &f.Year},
                                                           {"YearLong", &f.YearLong},
                                                           {"Time", &f.Time},
                                                           {"TimeLong", &f.TimeLong},
                                                           {"CurrentDateTime", &f.CurrentDateTime}};
    for (const auto& [key, value] : keys)
        if (aKey == QLatin1String(key)) return *value;
    return QString();
}

bool buildRunning() {
    const auto& hook = FxnRunningBuild().CurrentBuildId;
    // A hook that is not set counts as no build, and so does one that answers an empty id. The
    // first test also keeps an unset hook from being called.
    return hook && !hook().isEmpty();
}

}  // namespace

QString GetBuiltInVariableCaption(const QString& anId) {
    const TFxnBuiltInVariable* v = findBuiltIn(anId);
    return v ? FxnTr(v->Caption) : QString();
}

QString GetBuiltInVariableValue(const QString& anId) {
    // Failures do not leave this function: an exception from the project data, the locale lookup
    // or the formatting becomes the text "error", so one bad variable does not stop the caller.
    try {
        const TFxnBuiltInVariable* v = findBuiltIn(anId);
        TmodDataConnection* connection = TmodDataConnection::Instance();
        if (!v || !connection) return QString();
        TFxnProjects& projects = connection->Projects();
        if (is(*v, "Project Title")) return projects.GetProjectTitle();
        if (is(*v, "Project Copyright")) return projects.GetProjectCopyright();
        if (is(*v, "Project Author")) return projects.GetProjectAuthor();
        if (is(*v, "Project Version")) return projects.GetProjectVersion();
        if (is(*v, "Project Summary")) return projects.GetProjectSummary();
        if (is(*v, "Project Comment")) return projects.GetProjectComment();
        if (is(*v, "Topic Title")) {
            TFxnTopics& topics = connection->Topics();
            // During a build the current topic is the one the topics object reports, not the one
            // selected in the user interface, since the two can differ while a build runs.
            const QString topicId =
                buildRunning() ? topics.GetCurrentTopic() : connection->UI().GetCurrentTopic();
            return topics.GetTopicCaption(topicId);
        }
        // Rows without a pattern that no branch above has handled, such as the page counters, end
        // here with empty text.
        if (!v->PatternKey) return QString();
        const auto lcid = static_cast<std::uint32_t>(projects.GetProjectLanguage());
        // The locale comes from the project's language and not from the system, so day and month
        // names follow the language of the project.
        const QLocale locale(container::ServiceLocator::global()
                                 .resolve<IFxnCliServiceLocalization>()
                                 .GetLanguageCode(lcid, false));
        const QString pattern = patternOf(connection->ProjectsMetaEx().GetProjectDateTimeFormat(),
                                          QLatin1String(v->PatternKey));
        return FxnFormatDateTime(pattern, QDateTime::currentDateTime(), locale);
    } catch (...) {
        return QStringLiteral("error");
    }
}

// ---- the date and time pattern language ---------------------------------------------------------

namespace {

// The first character of a pattern that is no letter, quote or blank; aDefault when none.
QChar separatorOf(const QString& aPattern, QChar aDefault) {
    // For "d'.'M/yyyy" the quoted dot is skipped and the slash is the answer; for "dd.MM.yyyy" it
    // is the dot.
    bool quoted = false;
    for (QChar c : aPattern) {
        if (c == QLatin1Char('\'')) quoted = !quoted;
        // The closing quote has already switched quoted off, so the quote character needs its own
        // test here or it would be taken for the separator.
        if (quoted || c.isLetter() || c == QLatin1Char('\'') || c.isSpace()) continue;
        return c;
    }
    return aDefault;
}

// Turns a pattern into text in one pass from left to right. A run of the same letter, in either
// case, is one field whose length picks its form; quoted text and unknown characters are copied.
// The locale's own formats are prepared once in the constructor, because fields such as c, ddddd
// and t expand them by calling Format again.
class TDateTimeFormatter {
public:
    TDateTimeFormatter(const QDateTime& aDateTime, const QLocale& aLocale)
        : FDate(aDateTime.date()), FTime(aDateTime.time()), FLocale(aLocale) {
        // Qt patterns tell month from minute by letter case, M against m, while Format ignores
        // case. A Qt pattern must therefore pass through FromQtPattern before Format reads it; the
        // separators are taken from the unconverted text.
        const auto qtShortDate = aLocale.dateFormat(QLocale::ShortFormat);
        const auto qtShortTime = aLocale.timeFormat(QLocale::ShortFormat);
        FShortDate = TFxnProjectsMetaEx::FromQtPattern(qtShortDate);
        FLongDate = TFxnProjectsMetaEx::FromQtPattern(aLocale.dateFormat(QLocale::LongFormat));
        FShortTime = TFxnProjectsMetaEx::FromQtPattern(qtShortTime);
        FLongTime = TFxnProjectsMetaEx::FromQtPattern(aLocale.timeFormat(QLocale::LongFormat));
        FDateSeparator = separatorOf(qtShortDate, QLatin1Char('/'));
        FTimeSeparator = separatorOf(qtShortTime, QLatin1Char(':'));
    }

    // With a dot as date separator and a colon as time separator, "dd/mm/yyyy hh:mm" for 5 March
    // 2024, 14:07 gives "05.03.2024 14:07". The first mm is the month, and the second is the
    // minute because it follows the hour.
    QString Format(const QString& aPattern, int aDepth = 0) {
        // Depth 0 is the caller's pattern. Depths 1 and 2 are still expanded and depth 3 gives
        // empty text, so a format that leads back to itself comes to an end.
        QString out;
        // The locale's formats are applied inside a pattern; they never nest deeper than that.
        if (aDepth > 2) return out;
        const qsizetype n = aPattern.size();
        // Tells whether the last field was an hour, which makes a following m or mm the minute.
        // Separators, quoted text and day-half markers leave it unchanged, so it survives the
        // colon in "h:mm"; in "h:s m" the seconds reset it and m is the month.
        bool afterHour = false;
        for (qsizetype i = 0; i < n;) {
            const QChar c = aPattern[i];
            const QChar lc = c.toLower();
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                // Only the same kind of quote closes the text, so a double quote may stand inside
                // single quotes. An unclosed quote takes the rest of the pattern, and i then lands
                // past the end, which stops the loop.
                qsizetype end = aPattern.indexOf(c, i + 1);
                if (end < 0) end = n;
                out += aPattern.mid(i + 1, end - i - 1);
                i = end + 1;
                continue;
            }
            if (lc == QLatin1Char('a')) {
                const QString marker = amPm(aPattern, i);
                // amPm has already moved i past the marker, so nothing is advanced here. A null
                // text means that no marker begins at this place and the letter is copied as it
                // stands.
                if (!marker.isNull()) {
                    out += marker;
                    continue;
                }
                out += c;
                ++i;
                continue;
            }
            if (c == QLatin1Char('/')) {
                out += FDateSeparator;
                ++i;
                continue;
            }
            if (c == QLatin1Char(':')) {
                out += FTimeSeparator;
                ++i;
                continue;
            }
            // Blanks, digits, punctuation and letters without a meaning are copied unchanged. The
            // slash and the colon never get this far, because they were replaced by the locale's
            // separators above.
            if (!QStringLiteral("cdmyeghnszt").contains(lc)) {
                out += c;
                ++i;
                continue;
            }
            qsizetype run = 1;
            while (i + run < n && aPattern[i + run].toLower() == lc) ++run;
            const int count = static_cast<int>(run);
            // i moves past the run before the switch, so the search for a day-half marker in the
            // hour case begins after the hour field.
            i += run;
            switch (lc.unicode()) {
                // The short date, followed by the long time unless it is exactly midnight. The
                // length of the run does not matter here.
                case 'c':
                    out += Format(FShortDate, aDepth + 1);
                    if (FTime != QTime(0, 0))
                        out += QLatin1Char(' ') + Format(FLongTime, aDepth + 1);
                    break;
                // One or two letters give the day number, three the short weekday name, four the
                // long one, five the short date format and six or more the long date format.
                case 'd':
                    if (count <= 2)
                        out += number(FDate.day(), count);
                    else if (count == 3)
                        out += FLocale.dayName(FDate.dayOfWeek(), QLocale::ShortFormat);
                    else if (count == 4)
                        out += FLocale.dayName(FDate.dayOfWeek(), QLocale::LongFormat);
                    else
                        out += Format(count == 5 ? FShortDate : FLongDate, aDepth + 1);
                    break;
                // Only m and mm can mean minutes. Three letters give the short month name and four
                // or more the long one, even straight after an hour.
                case 'm':
                    if (afterHour && count <= 2)
                        out += number(FTime.minute(), count);
                    else if (count <= 2)
                        out += number(FDate.month(), count);
                    else
                        out += FLocale.monthName(
                            FDate.month(), count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                    break;
                case 'y':
                case 'e':
                    // For 2005, y and yy both give "05", while yyy, yyyy and any run of e give
                    // "2005".
                    out += count <= 2 && lc == QLatin1Char('y') ? number(FDate.year() % 100, 2)
                                                                : QString::number(FDate.year());
                    break;
                // Puts out nothing, yet it counts as a field: an m after it is no longer read as
                // minutes.
                case 'g':
                    break;
                case 'h': {
                    int hour = FTime.hour();
                    // On the 12-hour clock both 0 and 12 show as 12, and 13 shows as 1. Without a
                    // marker later in the pattern the hour stays on the 24-hour clock.
                    if (hasAmPm(aPattern, i)) hour = hour % 12 == 0 ? 12 : hour % 12;
                    out += number(hour, count);
                    break;
                }
                case 'n':
                    out += number(FTime.minute(), count);
                    break;
                case 's':
                    out += number(FTime.second(), count);
                    break;
                case 'z':
                    // For 7 milliseconds z and zz give "7", and zzz or more gives "007".
                    out += number(FTime.msec(), count >= 3 ? 3 : 1);
                    break;
                case 't':
                    out += Format(count == 1 ? FShortTime : FLongTime, aDepth + 1);
                    break;
                default:
                    break;
            }
            // Set after each field, so any field other than an hour ends the special reading of m.
            afterHour = lc == QLatin1Char('h');
        }
        return out;
    }

private:
    static QString number(int aValue, int aWidth) {
        // The width is a minimum filled with zeros: 5 with width 2 gives "05", with width 1 "5".
        // Longer values are never cut.
        return QStringLiteral("%1").arg(aValue, aWidth >= 2 ? aWidth : 1, 10, QLatin1Char('0'));
    }

    static bool startsAt(const QString& s, qsizetype i, const char* aWhat) {
        // Near the end of the text mid returns fewer characters, so the comparison fails and
        // nothing is read beyond the end.
        return s.mid(i, qstrlen(aWhat)).compare(QLatin1String(aWhat), Qt::CaseInsensitive) == 0;
    }

    // The day-half marker at i ("am/pm", "a/p" as written, "ampm" from the locale), moving i
    // past it; a null text when none begins there.
    QString amPm(const QString& p, qsizetype& i) const {
        // Noon counts as the second half of the day and midnight as the first.
        const bool pm = FTime.hour() >= 12;
        if (startsAt(p, i, "am/pm")) {
            // The text is cut out of the pattern, so its letter case is kept: at 14:00 "AM/PM"
            // gives "PM" and "am/pm" gives "pm".
            const QString m = pm ? p.mid(i + 3, 2) : p.mid(i, 2);
            i += 5;
            return m;
        }
        if (startsAt(p, i, "a/p")) {
            const QString m = pm ? p.mid(i + 2, 1) : p.mid(i, 1);
            i += 3;
            return m;
        }
        if (startsAt(p, i, "ampm")) {
            i += 4;
            return pm ? FLocale.pmText() : FLocale.amText();
        }
        return QString();
    }

    // Whether a day-half marker follows in the rest of the pattern.
    static bool hasAmPm(const QString& p, qsizetype from) {
        for (qsizetype i = from; i < p.size(); ++i)
            if (startsAt(p, i, "am/pm") || startsAt(p, i, "a/p") || startsAt(p, i, "ampm"))
                return true;
        return false;
    }

    QDate FDate;
    QTime FTime;
    // A reference to the caller's locale, so a formatter must not outlive it.
    const QLocale& FLocale;
    // The locale's formats after conversion to the letters Format understands.
    QString FShortDate, FLongDate, FShortTime, FLongTime;
    QChar FDateSeparator, FTimeSeparator;
};

}  // namespace

QString FxnFormatDateTime(const QString& aPattern, const QDateTime& aDateTime,
                          const QLocale& aLocale) {
    // The formatter lives for this one call only, which keeps its reference to aLocale valid.
    return TDateTimeFormatter(aDateTime, aLocale).Format(aPattern);
}

// ---- TFxnUI -------------------------------------------------------------------------------------

TFxnUI::TFxnUI() {
    container::Container& c = container::ServiceLocator::global();
    // Debug logging is optional: the service is taken only from a built container that has it
    // registered, and logged checks the pointer before use. The events service is required and is
    // resolved without such a test.
    if (c.isBuilt() && c.isRegistered<IFxnServiceDebugLogging>())
        FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
    FSvcEvents = &c.resolve<IFxnCliServiceEvents>();
    FEditorReadyProc = FSvcEvents->OnTopicEditorReady().Add(
        [this](QObject* anEditor) { ApplyPendingEditorPosition(anEditor); });
}

TFxnUI::~TFxnUI() {
    // The handler captures this, so it must not stay registered after the object is gone.
    FSvcEvents->OnTopicEditorReady().Remove(FEditorReadyProc);
}

// Runs f and returns its result. A std::exception is logged under aLogName, when logging is
// available, and rethrown, so callers still see the failure; other exception types pass without a
// log entry. Calls can nest, and a failure inside an inner logged method is then logged at each
// level.
template <class F>
auto TFxnUI::logged(const QString& aLogName, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging) FSvcDebugLogging->LogException(e, aLogName);
        throw;
    }
}

// The table is supplied by whoever handles the event, and it stays null when nobody answers. It
// travels as a void pointer, so the handler must store a TDAMemTable pointer there: the callers
// cast it back unchecked.
void* TFxnUI::uiTable(const char* aName) {
    void* table = nullptr;
    FSvcEvents->OnDataTableNeeded().Invoke(QLatin1String(aName), true, table);
    return table;
}

QString TFxnUI::currentId(const char* aTable, const char* aField, const QString& aLogName) {
    return logged(aLogName, [&] {
        auto* table = static_cast<dataset::TDAMemTable*>(uiTable(aTable));
        // A missing, closed or empty table gives an empty id, so callers cannot tell these cases
        // from one another.
        if (!table || !table->Active() || table->IsEmpty()) return QString();
        return table->Value(QLatin1String(aField)).toString();
    });
}

bool TFxnUI::setCurrent(const char* aTable, const char* aField, const QString& anId,
                        const QString& aLogName) {
    // aLogName is a template here, and its %1 is replaced by the id.
    return logged(aLogName.arg(anId), [&] {
        auto* table = static_cast<dataset::TDAMemTable*>(uiTable(aTable));
        // An empty id is refused before the search. False therefore means that there is no usable
        // table, no id or no matching row.
        if (!table || !table->Active() || anId.isEmpty()) return false;
        return table->Locate(QLatin1String(aField), {anId},
                             dataset::TDALocateOptions{.CaseInsensitive = true});
    });
}

QString TFxnUI::GetCurrentTopic() {
    return currentId("topics", "idtopics", QStringLiteral("TFxnUI.GetCurrentTopic"));
}

QString TFxnUI::GetCurrentKeyword() {
    return currentId("keywords", "idkeywords", QStringLiteral("TFxnUI.GetCurrentKeyword"));
}

QString TFxnUI::GetCurrentLibraryItemId() {
    return currentId("libraryitems", "idlibraryitems",
                     QStringLiteral("TFxnUI.GetCurrentLibraryItemId"));
}

bool TFxnUI::SetCurrentTopic(const QString& aTopicId) {
    return setCurrent("topics", "idtopics", aTopicId,
                      QStringLiteral("TFxnUI.SetCurrentTopic(\"%1\")"));
}

bool TFxnUI::SetCurrentKeyword(const QString& aKeywordId) {
    return setCurrent("keywords", "idkeywords", aKeywordId,
                      QStringLiteral("TFxnUI.SetCurrentKeyword(\"%1\")"));
}

bool TFxnUI::SetCurrentTopicByHelpId(const QString& aHelpId) {
    return logged(QStringLiteral("TFxnUI.SetCurrentTopicByHelpId(\"%1\")").arg(aHelpId), [&] {
        TmodDataConnection* connection = TmodDataConnection::Instance();
        if (!connection) return false;
        const QString id = connection->TopicsEx().FindTopicWithHelpId(aHelpId);
        // A help id that matches no topic leaves the current topic as it is and gives false.
        return !id.isEmpty() && SetCurrentTopic(id);
    });
}

bool TFxnUI::SetCurrentTopicByHelpContext(int aHelpContext) {
    return logged(QStringLiteral("TFxnUI.SetCurrentTopicByHelpContext(%1)").arg(aHelpContext), [&] {
        TmodDataConnection* connection = TmodDataConnection::Instance();
        if (!connection) return false;
        const QString id = connection->TopicsEx().FindTopicWithHelpContext(aHelpContext);
        return !id.isEmpty() && SetCurrentTopic(id);
    });
}

// Callers store the wanted position first. When another topic is current, this only moves the
// table to the new one, and the position waits until the editor-ready event applies it. When the
// topic is already current, it is applied to the present editor at once.
void TFxnUI::showPending(const QString& aTopicId) {
    if (aTopicId.compare(GetCurrentTopic(), Qt::CaseInsensitive) != 0) {
        SetCurrentTopic(aTopicId);
        return;
    }
    ApplyPendingEditorPosition(GetTopicEditorObject());
}

void TFxnUI::SetCurrentTopicAndPlaceCursor(const QString& aTopicId, int aLinearPos) {
    logged(QStringLiteral("TFxnUI.SetCurrentTopicAndPlaceCursor(\"%1\", %2)")
               .arg(aTopicId)
               .arg(aLinearPos),
           [&] {
               // Stored before the topic is switched, because the editor may report ready while
               // the switch is still running.
               FNextLinearPos = aLinearPos;
               showPending(aTopicId);
           });
}

void TFxnUI::SetCurrentTopicAndSelect(const QString& aTopicId, int aSelectionStart,
                                      int aSelectionLength) {
    logged(QStringLiteral("TFxnUI.SetCurrentTopicAndSelect(\"%1\", %2, %3)")
               .arg(aTopicId)
               .arg(aSelectionStart)
               .arg(aSelectionLength),
           [&] {
               // Both values must be zero or more to count as a request. A length of 0 is valid,
               // and -1 in either stands for none.
               FNextSelectionStart = aSelectionStart;
               FNextSelectionLength = aSelectionLength;
               showPending(aTopicId);
           });
}

void TFxnUI::SetCurrentTopicAndShowCheckpoint(const QString& aTopicId,
                                              const QString& aCheckpointName) {
    logged(QStringLiteral("TFxnUI.SetCurrentTopicAndShowCheckpoint(\"%1\", \"%2\")")
               .arg(aTopicId, aCheckpointName),
           [&] {
               FNextCheckpointToShow = aCheckpointName;
               showPending(aTopicId);
           });
}

// Carries out the waiting request and then forgets it, so it acts once. It is called by the
// editor-ready event and directly by showPending. An object that is null or no rich view returns
// early, and the request is kept for a later editor.
void TFxnUI::ApplyPendingEditorPosition(QObject* anEditor) {
    auto* view = dynamic_cast<IFxnUIRichView*>(anEditor);
    if (!view) return;
    auto focus = [view] {
        if (view->CanFocus()) view->FocusSilently();
    };
    try {
        // One request is carried out per call: a selection comes before a caret position, and that
        // before a checkpoint. With a selection at 10 of length 0 and a caret position of 50 both
        // waiting, the selection wins and the 50 is dropped below.
        if (FNextSelectionStart >= 0 && FNextSelectionLength >= 0) {
            view->SelectLinear(FNextSelectionStart, FNextSelectionLength);
            view->ScrollToSelection();
            focus();
        } else if (FNextLinearPos >= 0) {
            // In a view that is not editable the caret is left alone, but the view still gets the
            // focus.
            if (view->IsEditable()) {
                view->SetCaretLinear(FNextLinearPos);
                view->ScrollToSelection();
            }
            focus();
        } else if (!FNextCheckpointToShow.isEmpty()) {
            if (view->IsEditable()) view->GoToCheckpoint(FNextCheckpointToShow);
            focus();
        }
    } catch (...) {
        // The request is also dropped on failure, or the same failing position would be tried
        // again on the next editor that becomes ready.
        FNextCheckpointToShow.clear();
        FNextLinearPos = FNextSelectionStart = FNextSelectionLength = -1;
        throw;
    }
    FNextCheckpointToShow.clear();
    FNextLinearPos = FNextSelectionStart = FNextSelectionLength = -1;
}

QObject* TFxnUI::GetControl(TUIControlType aControlType) {
    return logged(QStringLiteral("TFxnUI.GetControl(%1)").arg(static_cast<int>(aControlType)), [&] {
        // Stays null when no handler supplies the control, so callers must test the result.
        QObject* control = nullptr;
        FSvcEvents->OnUIControlNeeded().Invoke(aControlType, control);
        return control;
    });
}

QObject* TFxnUI::GetCurrentControl() {
    // Focus widgets exist only under a QApplication. In a program that runs on a plain
    // QCoreApplication, or before any is created, the answer is null.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::focusWidget()
                                                                     : nullptr;
}

QObject* TFxnUI::GetCurrentFrame() {
    return logged(QStringLiteral("TFxnUI.GetCurrentFrame()"), [&] {
        QObject* frame = nullptr;
        FSvcEvents->OnCurrentFrameNeeded().Invoke(frame);
        return frame;
    });
}

QObject* TFxnUI::GetTopicEditorObject() {
    return logged(QStringLiteral("TFxnUI.GetTopicEditorObject()"), [&] {
        QObject* editor = nullptr;
        FSvcEvents->OnTopicEditorRvEditorNeeded().Invoke(editor);
        return editor;
    });
}

void TFxnUI::CancelEditTree(TUIControlType aTree) {
    logged(QStringLiteral("TFxnUI.CancelEditTree(%1)").arg(static_cast<int>(aTree)), [&] {
        // The cast also copes with a null control and with one that is no tree; in both cases
        // nothing happens.
        auto* tree = dynamic_cast<IFxnUITree*>(GetControl(aTree));
        if (tree && tree->IsInplaceEditing()) tree->CancelInplaceEdit();
    });
}

// Shared by the topic, keyword and library variants below. It works on a saved list of ids, so the
// callback may move or change the tree's selection without disturbing the loop.
void TFxnUI::forEachSelectedNodeDo(TUIControlType aTree, const TFxnSelectedExecMethod& aMethod) {
    if (!aMethod) return;
    QObject* control = GetControl(aTree);
    auto* tree = dynamic_cast<IFxnUITree*>(control);
    if (!tree) return;
    // An open in-place edit is cancelled first, so the callback does not run while a node's text
    // is still being edited.
    CancelEditTree(aTree);
    const QStringList selection = tree->SaveSelection();
    try {
        // The callback returns true to stop early; the remaining ids are then skipped and the
        // selection is still restored.
        for (const QString& id : selection)
            if (aMethod(id)) break;
    } catch (...) {
        // The user's selection comes back after a failure too, before the exception goes on to the
        // caller.
        tree->RestoreSelection(selection);
        throw;
    }
    tree->RestoreSelection(selection);
}

void TFxnUI::ForEachSelectedTopicDo(const TFxnSelectedExecMethod& aSelectedExecMethod) {
    logged(QStringLiteral("TFxnUI.ForEachSelectedTopicDo"),
           [&] { forEachSelectedNodeDo(TUIControlType::uiTreeToc, aSelectedExecMethod); });
}

void TFxnUI::ForEachSelectedKeywordDo(const TFxnSelectedExecMethod& aSelectedExecMethod) {
    logged(QStringLiteral("TFxnUI.ForEachSelectedKeywordDo"),
           [&] { forEachSelectedNodeDo(TUIControlType::uiTreeKeywords, aSelectedExecMethod); });
}

void TFxnUI::ForEachSelectedLibraryItemDo(const TFxnSelectedExecMethod& aSelectedExecMethod) {
    logged(QStringLiteral("TFxnUI.ForEachSelectedLibraryItemDo"),
           [&] { forEachSelectedNodeDo(TUIControlType::uiTreeLibrary, aSelectedExecMethod); });
}

// Loads the snippet's content, lets the hook edit it and stores the result. False covers both a
// cancelled edit and a snippet that could not be opened or saved, and nothing is written before
// the hook has agreed.
bool TFxnUI::EditSnippetContent(const QString& aSnippetId, int aSelStart, int aSelLength) {
    return logged(
        QStringLiteral("TFxnUI.EditSnippetContent(\"%1\", %2, %3)")
            .arg(aSnippetId)
            .arg(aSelStart)
            .arg(aSelLength),
        [&] {
            TmodDataConnection* connection = TmodDataConnection::Instance();
            // The editor itself is supplied from outside through the hook; without it there is
            // nothing to edit with.
            if (!connection || !EditSnippetHook) return false;
            // Only a snippet holds a document: another item's content would be replaced by one.
            if (connection->LibraryItems().GetItemKind(aSnippetId) != kFxnLibKindSnippet)
                return false;
            std::unique_ptr<QBuffer> stream = connection->LibraryItems().GetItemContent(aSnippetId);
            // A missing stream is treated like empty content, and either one ends the call before
            // the hook runs.
            QByteArray content = stream ? stream->data() : QByteArray();
            if (content.isEmpty()) return false;
            if (!EditSnippetHook(content, aSelStart, aSelLength)) return false;
            return connection->LibraryItems().SetItemContentFromBytes(aSnippetId, content);
        });
}

}  // namespace fxn
