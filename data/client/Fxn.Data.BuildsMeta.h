// Per-build settings in the build meta table (TFxnBuildsMeta), and the settings the program reads
// itself (TFxnBuildsMetaEx): the window buttons and navigation pane of compiled HTML help, and the
// per-build overrides of the project's date and time formats and project settings.
//
// Choices made here:
// - TFxnBuildsMetaEx reads and writes through the TFxnBuildsMeta instance it is given.
// - An override text is "not empty" as stored: a value of blanks overrides.
#pragma once

#include <QString>

#include "data/client/Fxn.Data.FuncBase.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"

namespace fxn {

class TFxnProjectsMetaEx;

// Per-build meta values (table buildsmeta, item id column "idbuild").
class TFxnBuildsMeta : public TFxnFuncBaseMetaWithId {
public:
    using TFxnFuncBaseMetaWithId::TFxnFuncBaseMetaWithId;

protected:
    QString GetItemIdFieldName() const override;
};

class TFxnBuildsMetaEx : public TFxnBuildsMeta {
public:
    // aDataTable: the API table of "buildsmeta"; aBuildsMeta: the meta instance written through;
    // aProjectsMetaEx and aProjectsEx: the project's own formats and settings (none owned).
    TFxnBuildsMetaEx(dataset::TDAMemTable* aDataTable, TFxnBuildsMeta& aBuildsMeta,
                     TFxnProjectsMetaEx& aProjectsMetaEx, TFxnProjectsEx& aProjectsEx);

    // The window button flags of the keys that are true, as "0x%x" (0x304e by default).
    QString GetChmButtonVisibilityHex(const QString& aBuildId);
    // The navigation pane flags, as "0x%x" (0x61520 by default).
    QString GetChmNavigationPaneStyleHex(const QString& aBuildId);
    // The project's formats (with the flag) or empty texts, each replaced by a non-empty override.
    TFxnProjectDateTimeFormat GetProjectDateTimeFormatOverrides(const QString& aBuildId,
                                                                bool doIncludeDefaultProjectFormat);
    // The project's settings (with the flag) or empty texts and -1, each replaced by an override
    // (a non-empty text, an integer other than -1).
    TFxnProjectSettings GetProjectSettingsOverrides(const QString& aBuildId,
                                                    bool doIncludeDefaultProjectSettings);
    void ResetProjectDateTimeFormatOverrides(const QString& aBuildId);
    void ResetProjectSettingsOverrides(const QString& aBuildId);
    // Every field written, empty ones included.
    void SetProjectDateTimeOverrides(const QString& aBuildId,
                                     const TFxnProjectDateTimeFormat& aDateTimeFormat);
    void SetProjectSettingsOverrides(const QString& aBuildId,
                                     const TFxnProjectSettings& aProjectSettings);

private:
    // Runs aWork; an error is logged under the formatted text and raised again.
    template <class Work>
    auto Logged(const QString& aLogFmt, const QVariantList& aArgs, Work&& aWork)
        -> decltype(aWork());

    TFxnBuildsMeta& FBuildsMeta;
    TFxnProjectsMetaEx& FProjectsMetaEx;
    TFxnProjectsEx& FProjectsEx;
};

}  // namespace fxn
