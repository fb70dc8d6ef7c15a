// The project's style templates: load, save and reset of the set.
#include "data/client/Fxn.Data.Styles.h"

#include <QFile>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "platform/container/Container.h"
#include "richtext/RVStyle.h"
#include "richtext/RVStyleINI.h"

namespace fxn {

// Carries a style object's templates to and from the open project's meta list as INI lines, and
// fills in a default set when the project yields none. Load and save share one meta key and one
// section, so each reads what the other wrote. The templates stay in the caller's style object;
// this class holds only references to the project objects and services it works through.
TFxnStyles::TFxnStyles(TFxnProjects& aProjects, TFxnProjectsMeta& aProjectsMeta)
    : FProjects(aProjects), FProjectsMeta(aProjectsMeta) {
    container::Container& c = container::ServiceLocator::global();
    FOptionsSettings = &c.resolve<IFxnCliOptionsSettings>();
    FSvcEvents = &c.resolve<IFxnCliServiceEvents>();
}

QString TFxnStyles::DefaultStyleSetFileName(const QString& aFolder) {
    return QStringLiteral("%1%2.%3").arg(aFolder, QStringLiteral("default"), QStringLiteral("fxs"));
}

void TFxnStyles::_LoadFromProject(TRVStyle* aRVStyle) {
    if (!aRVStyle) return;
    const TFxnStringList lines =
        FProjectsMeta.GetItemMetaListValue(FProjects.GetProjectId(), QLatin1String(kMetaKey));
    TRVIniFile ini;
    ini.SetLines(lines.Items);

    TRVStyleTemplateCollection& templates = aRVStyle->StyleTemplates;
    LoadStyleTemplatesFromINI(templates, ini, QLatin1String(kSection));
    // Runs once the whole set is loaded, because templates can refer to one another.
    templates.UpdateReferences();
    // A stored set without templates counts the same as a missing one, so saving an empty set
    // brings the default set at the next load.
    if (templates.Count() == 0) _ResetStyleTemplates(aRVStyle, true);
    _NotifyStyleTemplatesChange();
}

void TFxnStyles::_SaveToProject(TRVStyle* aRVStyle) {
    if (!aRVStyle) return;
    TRVIniFile ini;
    SaveStyleTemplatesToINI(aRVStyle->StyleTemplates, ini, QLatin1String(kSection));
    TFxnStringList lines(ini.Lines());
    FProjectsMeta.SetItemMetaListValue(FProjects.GetProjectId(), QLatin1String(kMetaKey), &lines);
}

void TFxnStyles::_ResetStyleTemplates(TRVStyle* aRVStyle, bool doNotify) {
    if (!aRVStyle) return;
    const QString userFile = DefaultStyleSetFileName(FOptionsSettings->GetStylesUserPath());
    const QString systemFile = DefaultStyleSetFileName(FOptionsSettings->GetStylesSystemPath());

    TRVStyleTemplateCollection& templates = aRVStyle->StyleTemplates;
    // Shared by the normal and the failing path, so the name counter is reset and listeners are
    // told in both.
    auto finish = [&] {
        templates.ResetNameCounter();
        if (doNotify) _NotifyStyleTemplatesChange();
    };
    try {
        templates.Clear();
        QString file;
        // Existence alone decides: a user file that exists but cannot be read raises the error
        // below and does not fall back to the system file.
        if (QFile::exists(userFile))
            file = userFile;
        else if (QFile::exists(systemFile))
            file = systemFile;
        if (file.isEmpty()) {
            templates.AddStandardStyleTemplates();
        } else if (!LoadFromRVST(templates, file, rvstuPixels)) {
            // Drops whatever a failed read may already have added, so the set is empty rather than
            // partial.
            templates.Clear();
            throw EFxnStylesError(
                QStringLiteral("The style set file \"%1\" cannot be read").arg(file));
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TFxnStyles::_NotifyStyleTemplatesChange() {
    FSvcEvents->OnStyleTemplatesChanged().Invoke();
}

}  // namespace fxn
