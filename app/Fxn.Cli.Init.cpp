// Start-up of the program: the ordered registration of every unit's services.
#include "app/Fxn.Cli.Init.h"

#include "core/Fxn.Cli.Options.Build.h"
#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Options.Script.h"
#include "app/Fxn.Cli.Services.Application.h"
#include "core/Fxn.Cli.Services.Api.Utils.h"
#include "core/Fxn.Cli.Services.CommandLine.h"
#include "core/Fxn.Cli.Services.Debug.h"
#include "core/Fxn.Cli.Services.HintManager.h"
#include "core/Fxn.Cli.Services.Components.SynEdit.h"
#include "core/Fxn.Cli.Services.Console.h"
#include "core/Fxn.Cli.Services.DevExpress.h"
#include "shell/options/Fxn.Cli.Forms.Options.ShortcutPopup.h"
#include "shell/main/Fxn.Cli.Forms.WaitStatus.h"
#include "shell/library/Fxn.Cli.Forms.LibItems.Select.h"
#include "shell/templates/Fxn.Cli.Forms.Components.SynEdit.FindReplace.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Clipboard.h"
#include "core/Fxn.Cli.Services.Graphics.h"
#include "core/Fxn.Cli.Services.HttpServer.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "core/Fxn.Cli.Services.SyntaxHighlighter.h"
#include "core/Fxn.Cli.Services.Templates.HTML.Tags.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "core/Fxn.Cli.Services.YouTube.h"
#include "richtext/view/actions/Fxn.Cli.Services.RichView.DevExpressPopupMenu.h"
#include "richtext/view/actions/Fxn.Cli.Services.RichView.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.FileLocking.h"
#include "core/base/Fxn.Services.Files.h"
#include "core/Fxn.Services.IPC.Pipes.Client.h"
#include "core/Fxn.Services.IPC.Pipes.Server.h"
#include "core/base/Fxn.Services.ResourceLocking.h"
#include "core/base/Fxn.Services.Settings.h"
#include "core/base/Fxn.Services.Xml.h"
#include "data/Fxn.Schemas.Fxn5.Base.h"
#include "data/client/Fxn.Cli.Schemas.Fxn5.Custom.h"
#include "data/client/Fxn.Data.ClientTables.h"
#include "generators/u_Fxn_GeneratorProject.h"
#include "templates/Fxn.Cli.Services.Scripter.DWS.Registration.h"
#include "templates/Fxn.Cli.Services.Scripter.DWS.h"
#include "templates/u_Cli_Templates.h"
#include "generators/u_Fxn_JsSearchEngine.h"
#include "analyzer/u_Cli_Func_Dictionaries.h"
#include "editor/u_Fxn_Editor.h"

namespace fxn {

namespace {

struct UnitRegistration {
    const char* unit;
    void (*registerTypes)(container::Container&);
};

// The script host and its API registration: a new object on every resolve.
void RegisterTypes_ScripterDws(container::Container& c) {
    c.registerNewInstance<IFxnCliServiceScripter, TFxnCliServiceScripter_DWS>(
        "TFxnCliServiceScripter_DWS");
}
void RegisterTypes_ScripterDwsRegistration(container::Container& c) {
    c.registerNewInstance<IFxnCliServiceScripter_Registration,
                          TFxnCliServiceScripter_DWS_Registration>(
        "TFxnCliServiceScripter_DWS_Registration");
}

// One row per unit, in the program's registration order: option models, base services, client
// services, then the forms and frames resolved as services. A unit joins when it is built.
const UnitRegistration kUnits[] = {
    {"Fxn.Cli.Options.Build", options_build::RegisterTypes},
    {"Fxn.Cli.Options.Global", options_global::RegisterTypes},
    {"Fxn.Cli.Options.Settings", options_settings::RegisterTypes},
    {"Fxn.Cli.Options.Script", options_script::RegisterTypes},
    {"Fxn.Services.DebugLogging", services_debuglogging::RegisterTypes},
    {"Fxn.Services.FileLocking", services_filelocking::RegisterTypes},
    {"Fxn.Services.Files", services_files::RegisterTypes},
    {"Fxn.Services.IPC.Pipes.Client", services_ipc_pipes_client::RegisterTypes},
    {"Fxn.Services.IPC.Pipes.Server", services_ipc_pipes_server::RegisterTypes},
    {"Fxn.Services.ResourceLocking", services_resourcelocking::RegisterTypes},
    {"Fxn.Services.Settings", services_settings::RegisterTypes},
    {"Fxn.Services.Xml", services_xml::RegisterTypes},
    {"Fxn.Cli.Services.Api.Utils", services_api_utils::RegisterTypes},
    {"Fxn.Cli.Services.Application", services_application::RegisterTypes},
    {"Fxn.Cli.Services.Clipboard", services_clipboard::RegisterTypes},
    {"Fxn.Cli.Services.CommandLine", services_commandline::RegisterTypes},
    {"Fxn.Cli.Services.Components.SynEdit", services_components_synedit::RegisterTypes},
    {"Fxn.Cli.Services.Console", services_console::RegisterTypes},
    {"Fxn.Cli.Services.Debug", services_debug::RegisterTypes},
    {"Fxn.Cli.Services.DevExpress", services_devexpress::RegisterTypes},
    {"Fxn.Cli.Services.Events", cli_services_events::RegisterTypes},
    {"Fxn.Cli.Services.Graphics", services_graphics::RegisterTypes},
    {"Fxn.Cli.Services.HintManager", services_hintmanager::RegisterTypes},
    {"Fxn.Cli.Services.HttpServer", services_httpserver::RegisterTypes},
    {"Fxn.Cli.Services.Localization", services_localization::RegisterTypes},
    {"Fxn.Cli.Services.Logging", services_logging::RegisterTypes},
    {"Fxn.Cli.Services.RichView", services_richview::RegisterTypes},
    {"Fxn.Cli.Services.RichView.DevExpressPopupMenu",
     services_richview_devexpresspopupmenu::RegisterTypes},
    {"Fxn.Cli.Services.Scripter.DWS", RegisterTypes_ScripterDws},
    {"Fxn.Cli.Services.Scripter.DWS.Registration", RegisterTypes_ScripterDwsRegistration},
    {"Fxn.Cli.Services.Strings", services_strings::RegisterTypes},
    {"Fxn.Cli.Services.SyntaxHighlighter", services_syntaxhighlighter::RegisterTypes},
    {"Fxn.Cli.Services.Templates.HTML.Tags", services_templates_html_tags::RegisterTypes},
    {"Fxn.Cli.Services.UserNotification", services_usernotification::RegisterTypes},
    {"Fxn.Cli.Services.Utils", services_utils::RegisterTypes},
    {"Fxn.Cli.Services.YouTube", services_youtube::RegisterTypes},
    {"Fxn.Cli.Forms.Components.SynEdit.FindReplace", forms_synedit_findreplace::RegisterTypes},
    {"Fxn.Cli.Forms.LibItems.Select", forms_libitems_select::RegisterTypes},
    {"Fxn.Cli.Forms.Options.ShortcutPopup", forms_options_shortcutpopup::RegisterTypes},
    {"Fxn.Cli.Forms.WaitStatus", forms_waitstatus::RegisterTypes},
};

}  // namespace

void TFxnCliInit::BuildDiContainer() {
    BuildDiContainer(container::ServiceLocator::global());
}

void TFxnCliInit::BuildDiContainer(container::Container& c) {
    for (const UnitRegistration& u : kUnits)
        if (u.registerTypes) u.registerTypes(c);
    // The dictionary manager registers no class: it installs the data connection's factory.
    analyzer_dictionaries::RegisterTypes(c);
    c.build();
    // The typed classes of the project tables, under their rules ids, before any table exists.
    data::RegisterDataTableRules();
    data::RegisterClientTableRules();
    // The program's own table and field rules, over the plain ones.
    data::RegisterClientRules();
    // The data connection holds the template catalogue of this layer.
    FxnRegisterTemplateCatalogue();
    // The program's own item kinds, before any document is read, and the editor's project.
    FxnEditorFinishLoading();
    // The build kinds, the generators' project access over the data connection and their folders.
    FxnRegisterGenerators();
    // The script API's search index is the generators' process-wide one.
    FxnRegisterJsSearchEngine();
}

std::vector<std::string> TFxnCliInit::RegisteredUnits() {
    std::vector<std::string> units;
    for (const UnitRegistration& u : kUnits)
        if (u.unit) units.push_back(u.unit);
    return units;
}

}  // namespace fxn
