// The project's date and time formats, kept in the project meta table of the open project.
//
// Choices made here:
// - The defaults come from QLocale for the project language: the Windows language id is turned
//   into a locale name by the localization service (GetLanguageCode, "en-us" for an unknown id),
//   and Qt's date and time patterns are rewritten into the program's own pattern language (the
//   one the built-in date variables format with): month "m", minutes "n", hours "h", "AM/PM" or
//   "am/pm" for the day-half marker; the time zone is left out.
#pragma once

#include <cstdint>
#include <QString>

#include "core/Fxn.Cli.Services.Localization.h"
#include "data/client/Fxn.Data.Meta.h"

namespace fxn {

class TFxnProjects;

// A locale's four date and time patterns in the program's pattern language.
struct TFxnLocaleDateTimeFormats {
    QString ShortDate;
    QString LongDate;
    QString ShortTime;
    QString LongTime;
};

class TFxnProjectsMetaEx : public TFxnProjectsMeta {
public:
    // aDataTable: the API projectsmeta table (not owned); aProjects: the open project's id and
    // language.
    TFxnProjectsMetaEx(dataset::TDAMemTable* aDataTable, TFxnProjects& aProjects);

    // Every field from the meta table of the open project, with the defaults of the project
    // language's locale for the missing ones.
    TFxnProjectDateTimeFormat GetProjectDateTimeFormat();
    // Stores the eleven fields for the open project, in the order of the record.
    void SetProjectDateTimeFormat(const TFxnProjectDateTimeFormat& aDateTimeFormat);

    // The patterns of the locale of a Windows language id.
    TFxnLocaleDateTimeFormats LocaleFormats(std::uint32_t aLcid);
    // A Qt date or time pattern in the program's pattern language.
    static QString FromQtPattern(const QString& aPattern);

private:
    TFxnProjects& FProjects;
    IFxnCliServiceLocalization* FSvcLocalization = nullptr;
};

}  // namespace fxn
