// Per-build meta values and the build overrides over the API table of "buildsmeta".
#include "data/client/Fxn.Data.BuildsMeta.h"

#include <utility>

#include "data/client/Fxn.Data.ProjectsMetaEx.h"

namespace fxn {

namespace {

// Reads and writes per-build settings as key and value pairs, driven by the tables below, which
// tie each key to a flag bit or to a struct field. The override getters start from the project's
// values or from blanks and lay stored values over them; the setters and resets walk the same
// tables, so one new row covers reading, writing and resetting. An empty text or the integer -1
// means "no override" throughout. Access goes through FBuildsMeta, inside Logged, which logs an
// error and raises it again.
struct TFlagKey {
    const char* Key;
    bool Default;
    unsigned Flag;
};

// Default is the answer used when the build has no value for the key. The bits are distinct, so
// the order of the rows does not affect the result.
const TFlagKey kButtonKeys[] = {
    {"WinBtnShowHideVisible", true, 0x2},   {"WinBtnLocateVisible", false, 0x800},
    {"WinBtnPreviousVisible", true, 0x4},   {"WinBtnNextVisible", true, 0x8},
    {"WinBtnStopVisible", false, 0x10},     {"WinBtnRefreshVisible", false, 0x20},
    {"WinBtnHomeVisible", true, 0x40},      {"WinBtnPrintVisible", true, 0x2000},
    {"WinBtnOptionsVisible", true, 0x1000}, {"WinBtnJump1Visible", false, 0x40000},
    {"WinBtnJump2Visible", false, 0x80000},
};

// The date and time override keys, field by field.
using TDateTimeField = QString TFxnProjectDateTimeFormat::*;
// The keys are the names under which values are stored, so changing a spelling here would leave
// existing overrides unread.
const std::pair<TDateTimeField, const char*> kDateTimeKeys[] = {
    {&TFxnProjectDateTimeFormat::CurrentDateTime, "DateTimeOverride_CurrentDateTime"},
    {&TFxnProjectDateTimeFormat::Date, "DateTimeOverride_Date"},
    {&TFxnProjectDateTimeFormat::DateLong, "DateTimeOverride_DateLong"},
    {&TFxnProjectDateTimeFormat::Day, "DateTimeOverride_Day"},
    {&TFxnProjectDateTimeFormat::DayLong, "DateTimeOverride_DayLong"},
    {&TFxnProjectDateTimeFormat::Month, "DateTimeOverride_Month"},
    {&TFxnProjectDateTimeFormat::MonthLong, "DateTimeOverride_MonthLong"},
    {&TFxnProjectDateTimeFormat::Time, "DateTimeOverride_Time"},
    {&TFxnProjectDateTimeFormat::TimeLong, "DateTimeOverride_TimeLong"},
    {&TFxnProjectDateTimeFormat::Year, "DateTimeOverride_Year"},
    {&TFxnProjectDateTimeFormat::YearLong, "DateTimeOverride_YearLong"},
};

using TSettingsText = QString TFxnProjectSettings::*;
// Some keys differ from their field, such as "caption" for Title and "iddefaulttopic" for
// DefaultTopic, so a key cannot be derived from the field name.
const std::pair<TSettingsText, const char*> kSettingsTextKeys[] = {
    {&TFxnProjectSettings::Title, "ProjectSettingsOverride_caption"},
    {&TFxnProjectSettings::Author, "ProjectSettingsOverride_author"},
    {&TFxnProjectSettings::DefaultTopic, "ProjectSettingsOverride_iddefaulttopic"},
    {&TFxnProjectSettings::Version, "ProjectSettingsOverride_version"},
    {&TFxnProjectSettings::Copyright, "ProjectSettingsOverride_copyright"},
    {&TFxnProjectSettings::Summary, "ProjectSettingsOverride_summary"},
    {&TFxnProjectSettings::Comment, "ProjectSettingsOverride_comment"},
};

using TSettingsInt = int TFxnProjectSettings::*;
// Kept apart from the texts because integers use other accessors and mark "no override" with -1
// instead of an empty text.
const std::pair<TSettingsInt, const char*> kSettingsIntKeys[] = {
    {&TFxnProjectSettings::Language, "ProjectSettingsOverride_language"},
    {&TFxnProjectSettings::Charset, "ProjectSettingsOverride_charset"},
};

// Lower-case digits without padding: 0x304E gives "0x304e" and zero gives "0x0".
QString hex(unsigned aValue) {
    return QStringLiteral("0x") + QString::number(aValue, 16);
}

}  // namespace

// TFxnBuildsMetaEx inherits this, so both classes use the same id column.
QString TFxnBuildsMeta::GetItemIdFieldName() const {
    return QStringLiteral("idbuild");
}

// The table goes to the base class, but the methods below call aBuildsMeta and not the inherited
// accessors. The three references are kept, so their objects must outlive this one.
TFxnBuildsMetaEx::TFxnBuildsMetaEx(dataset::TDAMemTable* aDataTable, TFxnBuildsMeta& aBuildsMeta,
                                   TFxnProjectsMetaEx& aProjectsMetaEx, TFxnProjectsEx& aProjectsEx)
    : TFxnBuildsMeta(aDataTable),
      FBuildsMeta(aBuildsMeta),
      FProjectsMetaEx(aProjectsMetaEx),
      FProjectsEx(aProjectsEx) {}

// The return type follows aWork, so one wrapper serves the getters and the void setters. The bare
// throw raises the same exception again with its type intact, so callers can still catch it by
// type.
template <class Work>
auto TFxnBuildsMetaEx::Logged(const QString& aLogFmt, const QVariantList& aArgs, Work&& aWork)
    -> decltype(aWork()) {
    try {
        return aWork();
    } catch (...) {
        LogCurrentException(aLogFmt, aArgs);
        throw;
    }
}

QString TFxnBuildsMetaEx::GetChmButtonVisibilityHex(const QString& aBuildId) {
    return Logged(
        QStringLiteral("TFxnBuildsMetaEx.GetChmButtonVisibilityHex(\"%s\")"), {aBuildId}, [&] {
            unsigned flags = 0;
            // With nothing stored the sum is 0x304e; setting WinBtnStopVisible to true adds 0x10
            // and gives 0x305e.
            for (const TFlagKey& k : kButtonKeys)
                if (FBuildsMeta.GetItemMetaBoolValue(aBuildId, QLatin1String(k.Key), k.Default))
                    flags |= k.Flag;
            return hex(flags);
        });
}

QString TFxnBuildsMetaEx::GetChmNavigationPaneStyleHex(const QString& aBuildId) {
    return Logged(
        QStringLiteral("TFxnBuildsMetaEx.GetChmNavigationPaneStyleHex(\"%s\")"), {aBuildId}, [&] {
            // All four keys read through this helper count as true when nothing is stored.
            auto flag = [&](const char* aKey) {
                return FBuildsMeta.GetItemMetaBoolValue(aBuildId, QLatin1String(aKey), true);
            };
            // The two starting values differ only in bit 0x40000, which is present when WinPosSave
            // is true.
            unsigned value = flag("WinPosSave") ? 0x60120 : 0x20120;
            if (flag("WinTabSearchVisible")) value |= 0x400;
            if (flag("WinTabFavoriteVisible")) value |= 0x1000;
            // This test is reversed: the bit is set when the key is false. With WinPosSave and
            // WinBtnCaptionVisible both false and the rest at their defaults, the result is
            // 0x21560.
            if (!flag("WinBtnCaptionVisible")) value |= 0x40;
            return hex(value);
        });
}

TFxnProjectDateTimeFormat TFxnBuildsMetaEx::GetProjectDateTimeFormatOverrides(
    const QString& aBuildId, bool doIncludeDefaultProjectFormat) {
    return Logged(QStringLiteral("TFxnBuildsMetaEx.GetProjectDateTimeFormatOverrides(\"%s\")"),
                  {aBuildId}, [&] {
                      TFxnProjectDateTimeFormat format;
                      // Without the flag the texts stay empty, so the caller sees just what the
                      // build itself overrides.
                      if (doIncludeDefaultProjectFormat)
                          format = FProjectsMetaEx.GetProjectDateTimeFormat();
                      for (const auto& [field, key] : kDateTimeKeys) {
                          const QString value = FBuildsMeta.GetItemMetaStringValue(
                              aBuildId, QLatin1String(key), QString());
                          // A missing value and a stored empty text look alike here, so a build
                          // cannot override a project format with an empty one.
                          if (!value.isEmpty()) format.*field = value;
                      }
                      return format;
                  });
}

TFxnProjectSettings TFxnBuildsMetaEx::GetProjectSettingsOverrides(
    const QString& aBuildId, bool doIncludeDefaultProjectSettings) {
    return Logged(
        QStringLiteral("TFxnBuildsMetaEx.GetProjectSettingsOverrides(\"%s\")"), {aBuildId}, [&] {
            TFxnProjectSettings settings;
            if (doIncludeDefaultProjectSettings) {
                settings = FProjectsEx.GetProjectSettings();
            } else {
                // Set explicitly so that a missing integer override reads as -1 and cannot be
                // confused with a real 0. Passing such a result to SetProjectSettingsOverrides
                // writes "no override" back.
                settings.Language = -1;
                settings.Charset = -1;
            }
            for (const auto& [field, key] : kSettingsTextKeys) {
                const QString value =
                    FBuildsMeta.GetItemMetaStringValue(aBuildId, QLatin1String(key), QString());
                if (!value.isEmpty()) settings.*field = value;
            }
            for (const auto& [field, key] : kSettingsIntKeys) {
                const int value = FBuildsMeta.GetItemMetaIntValue(aBuildId, QLatin1String(key), -1);
                // Only -1 is skipped: a stored 0 replaces the project's language or charset.
                if (value != -1) settings.*field = value;
            }
            return settings;
        });
}

void TFxnBuildsMetaEx::ResetProjectDateTimeFormatOverrides(const QString& aBuildId) {
    Logged(QStringLiteral("TFxnBuildsMetaEx.ResetProjectDateTimeFormatOverrides(\"%s\")"),
           {aBuildId}, [&] {
               // Writes the empty text to each key, which GetProjectDateTimeFormatOverrides then
               // ignores, so the project's formats show through again.
               for (const auto& entry : kDateTimeKeys)
                   FBuildsMeta.SetItemMetaStringValue(aBuildId, QLatin1String(entry.second),
                                                      QString());
           });
}

void TFxnBuildsMetaEx::ResetProjectSettingsOverrides(const QString& aBuildId) {
    Logged(QStringLiteral("TFxnBuildsMetaEx.ResetProjectSettingsOverrides(\"%s\")"), {aBuildId},
           [&] {
               for (const auto& entry : kSettingsTextKeys)
                   FBuildsMeta.SetItemMetaStringValue(aBuildId, QLatin1String(entry.second),
                                                      QString());
               // Integers need -1 here, since a 0 would count as an override.
               for (const auto& entry : kSettingsIntKeys)
                   FBuildsMeta.SetItemMetaIntValue(aBuildId, QLatin1String(entry.second), -1);
           });
}

// An empty field clears that key's earlier override. A format read with the project's defaults
// included should not be passed in unchanged: it would store the project's texts as overrides, and
// later changes to the project would no longer reach this build.
void TFxnBuildsMetaEx::SetProjectDateTimeOverrides(
    const QString& aBuildId, const TFxnProjectDateTimeFormat& aDateTimeFormat) {
    Logged(QStringLiteral("TFxnBuildsMetaEx.SetProjectDateTimeOverrides(\"%s\", DATETIME_FORMAT)"),
           {aBuildId}, [&] {
               for (const auto& [field, key] : kDateTimeKeys)
                   FBuildsMeta.SetItemMetaStringValue(aBuildId, QLatin1String(key),
                                                      aDateTimeFormat.*field);
           });
}

void TFxnBuildsMetaEx::SetProjectSettingsOverrides(const QString& aBuildId,
                                                   const TFxnProjectSettings& aProjectSettings) {
    Logged(QStringLiteral("TFxnBuildsMetaEx.SetProjectSettingsOverrides(\"%s\", PROJECT_SETTINGS)"),
           {aBuildId}, [&] {
               for (const auto& [field, key] : kSettingsTextKeys)
                   FBuildsMeta.SetItemMetaStringValue(aBuildId, QLatin1String(key),
                                                      aProjectSettings.*field);
               // Fields meant to follow the project must hold -1 on entry, because any other
               // number, 0 included, becomes an override.
               for (const auto& [field, key] : kSettingsIntKeys)
                   FBuildsMeta.SetItemMetaIntValue(aBuildId, QLatin1String(key),
                                                   aProjectSettings.*field);
           });
}

}  // namespace fxn
