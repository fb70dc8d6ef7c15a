// Build duplication, filtered lists, templates and output paths.
#include "data/client/Fxn.Data.BuildsEx.h"

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.BuildsStatus.h"
#include "data/client/Fxn.Data.BuildsTags.h"
#include "data/client/Fxn.Data.OutputNames.h"
#include "data/client/Fxn.Data.Projects.h"
#include "platform/container/Container.h"

namespace fxn {

using dataset::TDALocateOptions;

namespace {

// Answers questions about builds and copies them by combining calls to the build list, meta,
// status, tag, project and template objects it is given. Only BuildExists moves the cursor of this
// object's own table, and it restores the position; the rest goes through those objects by build
// id. GetValidBuildOutput depends on GetBuildTemplateOrDefault for the extension and on
// CleanPathComponent for the folder. The template catalogue may be null, so each use of it is
// tested first.
bool namedIn(const QString& aName, const QStringList& aNames) {
    for (const QString& n : aNames)
        if (FxnSameTextAscii(n, aName)) return true;
    return false;
}

}  // namespace

TFxnBuildsEx::TFxnBuildsEx(dataset::TDAMemTable* aDataTable, TFxnBuilds& aBuilds,
                           TFxnBuildsMeta& aBuildsMeta, TFxnBuildsStatus& aBuildsStatus,
                           TFxnBuildsTags& aBuildsTags, TFxnProjects& aProjects,
                           IFxnBuildTemplateCatalogue* aTemplates)
    : TFxnFuncBase(aDataTable),
      FBuilds(aBuilds),
      FBuildsMeta(aBuildsMeta),
      FBuildsStatus(aBuildsStatus),
      FBuildsTags(aBuildsTags),
      FProjects(aProjects),
      FTemplates(aTemplates) {
    // Both services are resolved once and kept as plain pointers, so they have to outlive this
    // object, as do the objects held by reference.
    container::Container& c = container::ServiceLocator::global();
    FOptionsSettings = &c.resolve<IFxnCliOptionsSettings>();
    FSvcStrings = &c.resolve<IFxnCliServiceStrings>();
}

QString TFxnBuildsEx::CleanPathComponent(const QString& aText) {
    QString out;
    for (QChar c : aText)
        if (c.unicode() >= 32 && c != QLatin1Char('/') && c != QLatin1Char('\\')) out += c;
    // Tested after the characters are dropped, because dropping can produce these names: "./."
    // loses its slash, becomes ".." and is emptied here.
    if (out == QLatin1String(".") || out == QLatin1String("..")) out.clear();
    return out;
}

// Locate moves the shared cursor, so the state is saved first and restored on the normal and the
// error path alike. An empty id or a closed table answers false before the cursor is touched.
bool TFxnBuildsEx::BuildExists(const QString& aBuildId) {
    if (aBuildId.isEmpty() || !FDataTable || !FDataTable->Active()) return false;
    TFxnFuncTableState state;
    if (!SaveState(state)) return false;
    bool found = false;
    try {
        found = FDataTable->Locate(QStringLiteral("idbuilds"), {aBuildId},
                                   TDALocateOptions{.CaseInsensitive = true});
    } catch (...) {
        RestoreState(state);
        throw;
    }
    RestoreState(state);
    return found;
}

QString TFxnBuildsEx::DuplicateBuild(const QString& aBuildId) {
    // Needed because the getters give neutral answers for a missing build (GetBuildEnabled even
    // says true), so an unknown id would otherwise yield a blank copy.
    if (!BuildExists(aBuildId)) return QString();
    const QString name = FBuilds.GetBuildName(aBuildId);
    const QString kind = FBuilds.GetBuildKind(aBuildId);
    const bool enabled = FBuilds.GetBuildEnabled(aBuildId);
    const QString output = FBuilds.GetBuildOutput(aBuildId);
    const QString templateName = FBuilds.GetBuildTemplate(aBuildId);

    const QString copy = FBuilds.CreateBuild();
    // CreateBuild answers an empty id when no project is open; the setters below need a real one.
    if (copy.isEmpty()) return QString();
    // The name was read with the default filled in, so the copy stores it as text and keeps it if
    // its kind changes later.
    FBuilds.SetBuildName(copy, name);
    FBuilds.SetBuildKind(copy, kind);
    FBuilds.SetBuildEnabled(copy, enabled);
    FBuilds.SetBuildOutput(copy, output);
    FBuilds.SetBuildTemplate(copy, templateName);

    // These values and links are stored by build id outside the build row, so each set has to be
    // copied separately.
    FBuildsMeta.DuplicateAllKeysToItemId(aBuildId, copy);
    for (const QString& status : FBuildsStatus.GetStatusAssociatedWithBuild(aBuildId))
        FBuildsStatus.AssociateBuildWithStatus(copy, status);
    for (const QString& tag : FBuildsTags.GetTagsAssociatedWithBuild(aBuildId))
        FBuildsTags.AssociateBuildWithTag(copy, tag);
    return copy;
}

TFxnBuildInfoArray TFxnBuildsEx::GetBuildListFilteredByName(const QStringList* aOnlyBuildsNamed,
                                                            const QStringList* aExceptBuildsNamed) {
    TFxnBuildInfoArray kept;
    for (const TFxnBuildInfo& info : FBuilds.GetBuildList()) {
        // A null list and an empty one both mean no limit, so an empty list keeps every build
        // instead of none. Exclusion is tested second and wins: only {A, B} with except {B} keeps
        // A.
        if (aOnlyBuildsNamed && !aOnlyBuildsNamed->isEmpty() &&
            !namedIn(info.Name, *aOnlyBuildsNamed))
            continue;
        if (aExceptBuildsNamed && !aExceptBuildsNamed->isEmpty() &&
            namedIn(info.Name, *aExceptBuildsNamed))
            continue;
        kept.push_back(info);
    }
    return kept;
}

QString TFxnBuildsEx::GetBuildTemplateOrDefault(const QString& aBuildId) {
    QString templateName = FBuilds.GetBuildTemplate(aBuildId);
    if (templateName.isEmpty() && FTemplates) {
        const QString kind = FBuilds.GetBuildKind(aBuildId);
        // Without a kind there is no default to ask for, so the result can still be empty.
        if (!kind.isEmpty()) templateName = FTemplates->GetDefaultTemplateFor(kind).name;
    }
    return templateName;
}

QString TFxnBuildsEx::GetValidBuildOutput(const QString& aBuildId, const QString& aBuildOutput) {
    // A given path wins and is only trimmed; its separators stay, since cleaning applies to the
    // parts of the default path.
    const QString given = meta_text::TrimBlanks(aBuildOutput);
    if (!given.isEmpty()) return given;

    const QString kind = FBuilds.GetBuildKind(aBuildId);
    QString folder = CleanPathComponent(meta_text::TrimBlanks(FBuilds.GetBuildName(aBuildId)));
    // Trimmed again because cleaning can leave blanks behind: "/ /" becomes a single blank, which
    // counts as empty and gives way to the kind.
    if (meta_text::TrimBlanks(folder).isEmpty()) folder = CleanPathComponent(kind);
    // Used twice below, for the project's folder and for the file name.
    const QString title = meta_text::TrimBlanks(FProjects.GetProjectTitle());
    QString extension;
    if (FTemplates)
        extension = CleanPathComponent(
            FTemplates->GetTemplateFromName(GetBuildTemplateOrDefault(aBuildId), kind).extension);
    // A Word build set to RTF is named so, and so written.
    if (kind.compare(QLatin1String("word"), Qt::CaseInsensitive) == 0 &&
        FBuildsMeta.GetItemMetaBoolValue(aBuildId, QStringLiteral("GenerateRTFFormat"), false))
        extension = QStringLiteral("rtf");
    // Each project writes into a folder of its own, so that two projects' sites never mix.
    const QString project = TFxnOutputNameLogic::ProjectFolder(
        FProjects.GetProjectName(), FProjects.GetProjectNeverSaved(), title);
    return TFxnOutputNameLogic::DefaultOutput(FOptionsSettings->GetOutputUserPath(), project,
                                              folder, TFxnOutputNameLogic::FileName(title),
                                              extension);
}

}  // namespace fxn
