// The rules of the date and time format dialog.
#include "shell/editor/u_Cli_DateTimeFormat.h"

#include "core/Fxn.Cli.Services.Localization.h"
#include "data/client/Fxn.Data.UI.h"

namespace fxn {

// Each entry ties an edit box and its label to the format member it edits. The position in this
// table is the field number that SetValue() and Preview() take and Reset() loops over, so
// reordering entries renumbers the fields for every caller.
const std::array<TFxnDateTimeFormatLogic::Field, TFxnDateTimeFormatLogic::kFieldCount>&
TFxnDateTimeFormatLogic::Fields() {
    using F = TFxnProjectDateTimeFormat;
    static const std::array<Field, kFieldCount> fields = {{
        {"edCurrentDateTime", "Current Date/Time", &F::CurrentDateTime},
        {"edDate", "Date", &F::Date},
        {"edDateLong", "Date - long", &F::DateLong},
        {"edDay", "Day", &F::Day},
        {"edDayLong", "Day - long", &F::DayLong},
        {"edMonth", "Month", &F::Month},
        {"edMonthLong", "Month - long", &F::MonthLong},
        {"edTime", "Time", &F::Time},
        {"edTimeLong", "Time - long", &F::TimeLong},
        {"edYear", "Year", &F::Year},
        {"edYearLong", "Year - long", &F::YearLong},
    }};
    return fields;
}

QStringList TFxnDateTimeFormatLogic::VariableIds() {
    QStringList ids;
    // Variables without a PatternKey are left out.
    for (const TFxnBuiltInVariable& v : FxnBuiltInVariables())
        if (v.PatternKey) ids << QLatin1String(v.Id);
    return ids;
}

TFxnDateTimeFormatLogic::TFxnDateTimeFormatLogic(const TFxnProjectDateTimeFormat& aFormat,
                                                 bool isOverridenEdit, const QLocale& aLocale,
                                                 const TFxnLocaleDateTimeFormats& aLocaleFormats,
                                                 std::function<QDateTime()> aClock)
    : FFormat(aFormat),
      FIsOverridenEdit(isOverridenEdit),
      FLocale(aLocale),
      FLocaleFormats(aLocaleFormats),
      FClock(std::move(aClock)) {}

QString TFxnDateTimeFormatLogic::Placeholder() const {
    return FIsOverridenEdit ? FxnTr("<use default value>") : QString();
}

// The field number must be from 0 to kFieldCount - 1, because it indexes the table directly.
// Storing an equal text does not mark the format as modified, but changing a text and then
// changing it back does.
void TFxnDateTimeFormatLogic::SetValue(int aField, const QString& aValue) {
    QString& value = FFormat.*Fields()[size_t(aField)].Member;
    if (value == aValue) return;
    value = aValue;
    FModified = true;
}

QString TFxnDateTimeFormatLogic::NoPreviewText() {
    return FxnTr("Click a value to preview");
}

QString TFxnDateTimeFormatLogic::Preview(int aField) const {
    // A number outside the table, such as -1 for no field, gives the prompt instead of a date.
    if (aField < 0 || aField >= kFieldCount) return NoPreviewText();
    // The clock is asked on each call, so a later preview shows a later time.
    return FxnFormatDateTime(Value(aField), FClock(), FLocale);
}

QString TFxnDateTimeFormatLogic::ResetQuestion() {
    return FxnTr(
        "This will discard all currently defined formats, and use the project's current "
        "language to define date / time formats. Do you want to continue?");
}

QString TFxnDateTimeFormatLogic::SaveQuestion() {
    return FxnTr("The content has been modified. Do you want to save it first ?");
}

void TFxnDateTimeFormatLogic::Reset() {
    TFxnProjectDateTimeFormat f;
    // When overrides are edited, f stays default-constructed and the locale's formats are not
    // copied in.
    if (!FIsOverridenEdit) {
        const TFxnLocaleDateTimeFormats& l = FLocaleFormats;
        // The values follow the member order of TFxnProjectDateTimeFormat. The first joins two
        // patterns: "dd.mm.yyyy" and "hh:nn" give "dd.mm.yyyy hh:nn".
        f = {l.ShortDate + QLatin1Char(' ') + l.ShortTime,
             l.ShortDate,
             l.LongDate,
             QStringLiteral("dd"),
             QStringLiteral("dddd"),
             QStringLiteral("mm"),
             QStringLiteral("mmmm"),
             l.ShortTime,
             l.LongTime,
             QStringLiteral("yy"),
             QStringLiteral("yyyy")};
    }
    // Copying through SetValue() marks the format as modified only if at least one field really
    // changes.
    for (int i = 0; i < kFieldCount; ++i) SetValue(i, f.*Fields()[size_t(i)].Member);
}

}  // namespace fxn
