// The projects family: the open project, its settings and date and time formats.
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.ProjectsMetaEx.h"
#include "data/client/Fxn.Data.Meta.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.Records.h"
#include "templates/u_Cli_ScriptBuildContent.h"

namespace fxn {

// Publishes the open project to scripts: its life cycle, its properties, its settings and its date
// and time formats. The two records are declared first because the later classes pass them as
// whole values. Plain getters and setters are bound straight to the C++ members, whereas the calls
// that close, replace, move, delete or save the project go through a lambda that first calls
// FxnApiRefuseDuringBuild. A new function that swaps the project should follow that pattern.
void TDwsReg_FxnProjects::Register() {
    script::Unit& u = Unit();
    DeclareRecord<TFxnProjectSettings>(u, false);
    DeclareRecord<TFxnProjectDateTimeFormat>(u, false);

    {
        TFxnApiClass<TFxnProjects> k(u, "TFxnProjects", "TFxnFuncBase");
        // The check returns nothing that is tested here, so it can stop the close only by
        // throwing. That is why it must stand before the call: once CloseProject has run, a
        // refusal would come too late.
        k("procedure CloseProject", [](TFxnProjects& o) {
            FxnApiRefuseDuringBuild();
            o.CloseProject();
        });
        k("function CopyProject(const aNewProjectName: string; const OpenNewOne: Boolean): Boolean",
          [](TFxnProjects& o, const QString& aNewProjectName, bool OpenNewOne) {
              // The check depends on the argument. With OpenNewOne True the copy would take the
              // place of the open project, so it is refused during a build; with False the open
              // project stays and the copy goes ahead.
              if (OpenNewOne) FxnApiRefuseDuringBuild();
              return o.CopyProject(aNewProjectName, OpenNewOne);
          });
        // Checked first like CloseProject, since deleting also takes away the project that a build
        // is working on.
        k("function DeleteProject: Boolean", [](TFxnProjects& o) {
            FxnApiRefuseDuringBuild();
            return o.DeleteProject();
        });
        k("function GetProjectAuthor: String", &TFxnProjects::GetProjectAuthor);
        k("function GetProjectBusy: Boolean", &TFxnProjects::GetProjectBusy);
        k("function GetProjectCharset: Integer", &TFxnProjects::GetProjectCharset);
        k("function GetProjectCharsetAsHtml: String", &TFxnProjects::GetProjectCharsetAsHtml);
        k("function GetProjectClosing: Boolean", &TFxnProjects::GetProjectClosing);
        k("function GetProjectComment: String", &TFxnProjects::GetProjectComment);
        k("function GetProjectCopyright: String", &TFxnProjects::GetProjectCopyright);
        k("function GetProjectCreating: Boolean", &TFxnProjects::GetProjectCreating);
        // The style sheet comes from a free function and not from the TFxnProjects object, which
        // is why the parameter has no name.
        k("function GetProjectCssContent: String",
          [](TFxnProjects&) { return FxnScriptProjectCssContent(); });
        k("function GetProjectDefaultTopic: String", &TFxnProjects::GetProjectDefaultTopic);
        k("function GetProjectId: String", &TFxnProjects::GetProjectId);
        k("function GetProjectIsOpen: Boolean", &TFxnProjects::GetProjectIsOpen);
        k("function GetProjectLanguage: Integer", &TFxnProjects::GetProjectLanguage);
        k("function GetProjectLanguageCode: String", &TFxnProjects::GetProjectLanguageCode);
        k("function GetProjectLanguageCodeAsHtml(const ShortFormat: Boolean): String",
          &TFxnProjects::GetProjectLanguageCodeAsHtml);
        k("function GetProjectModified: Boolean", &TFxnProjects::GetProjectModified);
        k("function GetProjectName: String", &TFxnProjects::GetProjectName);
        k("function GetProjectNeverSaved: Boolean", &TFxnProjects::GetProjectNeverSaved);
        k("function GetProjectOpenning: Boolean", &TFxnProjects::GetProjectOpenning);
        k("function GetProjectSummary: String", &TFxnProjects::GetProjectSummary);
        k("function GetProjectTitle: String", &TFxnProjects::GetProjectTitle);
        k("function GetProjectVersion: String", &TFxnProjects::GetProjectVersion);
        // A move gives the open project another name, so the check comes before it and a refused
        // call leaves the project where it was.
        k("function MoveProject(const aNewProjectName: String): Boolean",
          [](TFxnProjects& o, const QString& aNewProjectName) {
              FxnApiRefuseDuringBuild();
              return o.MoveProject(aNewProjectName);
          });
        k("function NewProject(const aProjectName: String): String",
          [](TFxnProjects& o, const QString& aProjectName) {
              FxnApiRefuseDuringBuild();
              return o.NewProject(aProjectName);
          });
        // The check runs before anything is opened, so a refusal also means that no migrations are
        // applied. The flag itself is passed on unchanged.
        k("function OpenProject(const aProjectName: String; const doApplyMigrations: Boolean): "
          "String",
          [](TFxnProjects& o, const QString& aProjectName, bool doApplyMigrations) {
              FxnApiRefuseDuringBuild();
              return o.OpenProject(aProjectName, doApplyMigrations);
          });
        // Saving keeps the same project open but is checked all the same, so a script running in a
        // build cannot count on storing its changes this way.
        k("procedure SaveProject", [](TFxnProjects& o) {
            FxnApiRefuseDuringBuild();
            o.SaveProject();
        });
        k("procedure SetProjectAuthor(anAuthor: String)", &TFxnProjects::SetProjectAuthor);
        k("procedure SetProjectCharset(aCharSet: Integer)", &TFxnProjects::SetProjectCharset);
        k("procedure SetProjectComment(aComment: String)", &TFxnProjects::SetProjectComment);
        k("procedure SetProjectCopyright(aCopyrightValue: String)",
          &TFxnProjects::SetProjectCopyright);
        k("procedure SetProjectDefaultTopic(aDefaultTopic: String)",
          &TFxnProjects::SetProjectDefaultTopic);
        k("procedure SetProjectLanguage(aLanguage: Integer)", &TFxnProjects::SetProjectLanguage);
        // The default True is part of the script declaration, so SetProjectModified without an
        // argument marks the project as modified. The member pointer could not supply it.
        k("procedure SetProjectModified(IsModified: Boolean = True)",
          &TFxnProjects::SetProjectModified);
        k("procedure SetProjectNeverSaved(IsProjectNeverSaved: Boolean = True)",
          &TFxnProjects::SetProjectNeverSaved);
        k("procedure SetProjectSummary(aSummary: String)", &TFxnProjects::SetProjectSummary);
        k("procedure SetProjectTitle(aProjectTitle: String)", &TFxnProjects::SetProjectTitle);
        k("procedure SetProjectVersion(aProjectVersion: String)", &TFxnProjects::SetProjectVersion);
        k("function VacuumProject: Boolean", &TFxnProjects::VacuumProject);
    }
    {
        TFxnApiClass<TFxnProjectsEx> k(u, "TFxnProjectsEx", "TFxnFuncBase");
        // A lambda without a stated return type returns by value, so the script gets its own
        // record. Changing a field of it has no effect on the project until the record is passed
        // to SetProjectSettings.
        k("function GetProjectSettings: TFxnProjectSettings",
          [](TFxnProjectsEx& o) { return o.GetProjectSettings(); });
        // Takes the whole record, so a script that wants to change one setting should start from
        // GetProjectSettings and not from a blank record, or the other fields are passed on blank
        // too.
        k("procedure SetProjectSettings(const aProjectSettings: TFxnProjectSettings)",
          &TFxnProjectsEx::SetProjectSettings);
    }
    { TFxnApiClass<TFxnProjectsMeta> k(u, "TFxnProjectsMeta", "TFxnFuncBaseMetaWithId"); }
    {
        // Names TFxnProjectsMeta as its parent, so it is registered after that class and adds the
        // date and time format to what it inherits.
        TFxnApiClass<TFxnProjectsMetaEx> k(u, "TFxnProjectsMetaEx", "TFxnProjectsMeta");
        k("function GetProjectDateTimeFormat: TFxnProjectDateTimeFormat",
          &TFxnProjectsMetaEx::GetProjectDateTimeFormat);
        k("procedure SetProjectDateTimeFormat(const aDateTimeFormat: TFxnProjectDateTimeFormat)",
          &TFxnProjectsMetaEx::SetProjectDateTimeFormat);
    }
}

}  // namespace fxn
