// Build queries above the build list (TFxnBuildsEx): duplication of a build with its settings and
// links, the build list filtered by name, the template a build uses, and its output path.
//
// Choices made here:
// - The template catalogue is reached through IFxnBuildTemplateCatalogue, given at creation (the
//   catalogue lives above the data access); without one, a build uses only the template it names
//   and the default output path has no extension.
// - The default output path is <user output folder><project>/<folder>/<file>.<extension>: each
//   project has a folder of its own there, the file is named after the project's title in any
//   script (both by TFxnOutputNameLogic). The folder comes from the build's name, so it is made a
//   single plain folder name: path separators and control characters are dropped, and a name that
//   is then empty, "." or
//   ".." gives way to the build's kind (and the kind, cleaned the same way, to no folder), so a
//   build name can never lead the output outside the user output folder. The template's extension
//   is cleaned the same way.
// - Name lists compare ignoring the case of ASCII letters only.
#pragma once

#include <QString>
#include <QStringList>

#include "core/Fxn.Cli.Types.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.FuncBase.h"

namespace fxn {

class IFxnCliOptionsSettings;
class IFxnCliServiceStrings;
class TFxnBuildsMeta;
class TFxnBuildsStatus;
class TFxnBuildsTags;
class TFxnProjects;

// What build queries need of the template catalogue.
class IFxnBuildTemplateCatalogue {
public:
    virtual ~IFxnBuildTemplateCatalogue() = default;
    // The template used for a build of the kind that names none; an empty record when none.
    virtual TFxnTemplateInfo GetDefaultTemplateFor(const QString& aTemplateKind) = 0;
    // The template of the name and kind (any case); an empty record when none.
    virtual TFxnTemplateInfo GetTemplateFromName(const QString& aTemplateName,
                                                 const QString& aTemplateKind) = 0;
};

class TFxnBuildsEx : public TFxnFuncBase {
public:
    // aDataTable: the API table of "builds"; the other classes and the catalogue are not owned
    // (aTemplates may be null). Settings and strings come from the service locator.
    TFxnBuildsEx(dataset::TDAMemTable* aDataTable, TFxnBuilds& aBuilds, TFxnBuildsMeta& aBuildsMeta,
                 TFxnBuildsStatus& aBuildsStatus, TFxnBuildsTags& aBuildsTags,
                 TFxnProjects& aProjects, IFxnBuildTemplateCatalogue* aTemplates = nullptr);

    // A copy placed last, with the same name (an unnamed build's default name becomes the
    // copy's own), kind, enabled flag, output, template, meta values, statuses and tags; its id,
    // or an empty text when the build does not exist.
    QString DuplicateBuild(const QString& aBuildId);
    // GetBuildList, kept to the names of aOnlyBuildsNamed when it is given and not empty, then
    // without the names of aExceptBuildsNamed when given and not empty; order kept.
    TFxnBuildInfoArray GetBuildListFilteredByName(const QStringList* aOnlyBuildsNamed,
                                                  const QStringList* aExceptBuildsNamed);
    // The build's template; when it names none and has a kind, the kind's default template.
    QString GetBuildTemplateOrDefault(const QString& aBuildId);
    // aBuildOutput trimmed when that is not empty; otherwise the default output path.
    QString GetValidBuildOutput(const QString& aBuildId, const QString& aBuildOutput);

    void SetTemplateCatalogue(IFxnBuildTemplateCatalogue* aTemplates) { FTemplates = aTemplates; }

    // A single plain folder or file name component: separators and control characters dropped,
    // "." and ".." made empty.
    static QString CleanPathComponent(const QString& aText);

private:
    bool BuildExists(const QString& aBuildId);

    TFxnBuilds& FBuilds;
    TFxnBuildsMeta& FBuildsMeta;
    TFxnBuildsStatus& FBuildsStatus;
    TFxnBuildsTags& FBuildsTags;
    TFxnProjects& FProjects;
    IFxnBuildTemplateCatalogue* FTemplates = nullptr;    // not owned
    IFxnCliOptionsSettings* FOptionsSettings = nullptr;  // not owned
    IFxnCliServiceStrings* FSvcStrings = nullptr;        // not owned
};

}  // namespace fxn
