// The command-line grammar of the program and its usage texts.
#include "core/Fxn.Cli.Services.CommandLine.h"

#include <QCoreApplication>
#include <stdexcept>

#include "core/Fxn.Cli.Options.Build.h"
#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Options.Script.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.Settings.h"

namespace fxn {

namespace {

// A function-local static is built on first use, so it does not depend on the order in which
// globals of other units are initialised.
QStringList& ProcessArguments() {
    static QStringList arguments;
    return arguments;
}

// A separate flag, because an empty list is a valid answer: a run without arguments must still be
// told from one where FxnSetProcessArguments was never called.
bool& ProcessArgumentsSet() {
    static bool set = false;
    return set;
}

// The grammar below passes allowMultiple where the action appends, such as AddExcept, and leaves
// it false where one field is overwritten, such as SetLogFilePath. The overrides wrapped in
// PerBuild leave it false too and rely on their repeat key.
cmdline::OptionDef Text(const char* longName, const char* shortName, const char* help,
                        std::function<void(const QString&)> action, bool allowMultiple = false) {
    cmdline::OptionDef o;
    o.longName = QLatin1String(longName);
    o.shortName = QLatin1String(shortName);
    o.helpText = QLatin1String(help);
    o.takesValue = true;
    o.allowMultiple = allowMultiple;
    o.textAction = std::move(action);
    return o;
}

// A "<build>:<value>" option: a repeat replaces the value only for the same build.
cmdline::OptionDef PerBuild(cmdline::OptionDef o) {
    // The key is the trimmed, lower-cased text before the first colon: "Web:Draft" and "
    // web:Final" both give "web" and count as the same build, while "pdf:Draft" gives "pdf". A
    // value without a colon is its own key as a whole.
    o.repeatKey = [](const QString& v) {
        return v.trimmed().section(QLatin1Char(':'), 0, 0).toLower();
    };
    return o;
}

// The action receives the switch's value, not a mere notice that it was given, so it must cope
// with false as well as true.
cmdline::OptionDef Switch(const char* longName, const char* shortName, const char* help,
                          std::function<void(bool)> action) {
    cmdline::OptionDef o;
    o.longName = QLatin1String(longName);
    o.shortName = QLatin1String(shortName);
    o.helpText = QLatin1String(help);
    o.takesValue = false;
    o.switchAction = std::move(action);
    return o;
}

// The exit codes every run answers, as the usage text lists them.
const char* const kExitCodeLines[] = {
    " 0  success",
    " 1  error: the command line, a project or file refused, a failed or stopped command",
    " 2  stopped by a signal before the command started",
};

QString Filled(const char* format) {
    return QString::fromLatin1(format).arg(QLatin1String(kFxnProgramName));
}

}  // namespace

// Has to run before Parse to have an effect, since Parse fetches the list through
// FxnProcessArguments. The list must come without the program name: nothing strips it on this
// path.
void FxnSetProcessArguments(const QStringList& aArguments) {
    ProcessArguments() = aArguments;
    ProcessArgumentsSet() = true;
}

QStringList FxnProcessArguments() {
    if (ProcessArgumentsSet()) return ProcessArguments();
    QStringList all = QCoreApplication::arguments();
    // Qt's list begins with the program name, which would otherwise be parsed as an argument. The
    // check is needed because removeFirst must not be called on an empty list.
    if (!all.isEmpty()) all.removeFirst();
    return all;
}

TFxnCliServiceCommandLine::TFxnCliServiceCommandLine() {
    // The grammar is set up before inject has filled the service pointers. That works because the
    // option actions capture this and read FOptionsGlobal and the others only when they run. So
    // inject has to come before Parse, and the object must stay at its address: the actions of a
    // copy would still write to the original.
    DoSetupCommands();
}

void TFxnCliServiceCommandLine::inject(container::Container& c) {
    FOptionsBuild = &c.resolve<IFxnCliOptionsBuild>();
    FOptionsGlobal = &c.resolve<IFxnCliOptionsGlobal>();
    FOptionsScript = &c.resolve<IFxnCliOptionsScript>();
    FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
    FSvcLogging = &c.resolve<IFxnCliServiceLogging>();
    FSvcSettings = &c.resolve<IFxnServiceSettings>();
}

void TFxnCliServiceCommandLine::DoSetupCommands() {
    // Gives the "-name=value" form. The closing hint of DisplayUsage spells out the same sign as
    // fixed text, so the two have to be changed together.
    FRegistry.SetSeparator(QStringLiteral("="));
    DoSetupCommandGlobal();
    DoSetupCommandBuild();
    DoSetupCommandScript();
    DoSetupCommandImport();
}

void TFxnCliServiceCommandLine::DoSetupCommandGlobal() {
    cmdline::CommandDef& g = FRegistry.Global();
    g.AddUnnamedOption(Text("", "", "Project path",
                            [this](const QString& v) { FOptionsGlobal->SetProjectPath(v); }));
    g.AddOption(Switch("help", "h", "Help on this software",
                       [this](bool v) { FOptionsGlobal->SetShowHelp(v); }));
    g.AddOption(Text("log", "l", "Log file path",
                     [this](const QString& v) { FOptionsGlobal->SetLogFilePath(v); }));
    g.AddOption(Text("openhelpid", "oi", "Open help ID",
                     [this](const QString& v) { FOptionsGlobal->SetOpenHelpId(v); }));
    g.AddOption(Text("openhelpctx", "oc", "Open help context",
                     [this](const QString& v) { FOptionsGlobal->SetOpenHelpCtx(v); }));
    // Only a true value resets: "-reset=false" leaves the stored settings alone.
    g.AddOption(Switch("reset", "r", "Reset Folionix settings", [this](bool v) {
        FOptionsGlobal->SetResetSettings(v);
        if (!v) return;
        FSvcSettings->BeginLockLoad();
        FSvcSettings->ClearAll();
    }));
    g.AddOption(
        Switch("silent", "s", "Silent mode", [this](bool v) { FOptionsGlobal->SetIsSilent(v); }));
    g.AddOption(Switch("verysilent", "ss", "Very silent mode", [this](bool v) {
        FOptionsGlobal->SetIsVerySilent(v);
        // Very silent implies silent, but only one way: "-verysilent=false" leaves the silent flag
        // as it was.
        if (v) FOptionsGlobal->SetIsSilent(true);
    }));
    g.AddOption(Switch("verbose", "v", "Verbose mode",
                       [this](bool v) { FOptionsGlobal->SetIsVerbose(v); }));
    // "-V" beside "-v": the short name is matched only as written.
    g.AddOption(Switch("version", "V", "Show the version and exit", [this](bool v) {
         FShowVersion = v;
     })).shortNameCaseSensitive = true;
}

void TFxnCliServiceCommandLine::DoSetupCommandBuild() {
    cmdline::CommandDef cmd;
    cmd.name = QStringLiteral("build");
    cmd.alias = QStringLiteral("b");
    cmd.description = QStringLiteral("Build a project");
    cmd.helpText = QStringLiteral("Build a specific Folionix project from the command line");
    cmd.usage = Filled("%1 [project] [global-options] build [command-options]");
    // cmd is moved from here, so the options must be added through the returned reference; added
    // to cmd they would not reach the registry.
    cmdline::CommandDef& b = FRegistry.AddCommand(std::move(cmd));
    b.AddOption(Switch("full", "f", "Write every file again",
                       [this](bool v) { FOptionsBuild->SetFull(v); }));
    b.AddOption(Switch("help", "h", "Help on this command",
                       [this](bool v) { FOptionsBuild->SetShowHelp(v); }));
    b.AddOption(Text(
        "except", "e", "Except specified build names",
        [this](const QString& v) { FOptionsBuild->AddExcept(v); }, true));
    b.AddOption(Text(
        "only", "x", "Only specified build names",
        [this](const QString& v) { FOptionsBuild->AddOnly(v); }, true));
    b.AddOption(
        Text("jobs", "j", "Jobs of each build (1: one at a time)", [this](const QString& v) {
            bool ok = false;
            const int jobs = v.trimmed().toInt(&ok);
            // Anything but a positive whole number becomes 0 rather than an error: " 4 " gives 4,
            // while "abc", "0" and "-2" give 0. The levels option of the import command is strict
            // instead and throws.
            FOptionsBuild->SetJobs(ok && jobs > 0 ? jobs : 0);
        }));
    b.AddOption(Text(
        "output", "o", "Override output path",
        [this](const QString& v) { FOptionsBuild->AddOutputOverride(v); }, true));
    b.AddOption(PerBuild(Text("statuses", "u", "Override statuses",
                              [this](const QString& v) { FOptionsBuild->AddStatusOverride(v); })));
    b.AddOption(PerBuild(Text("tags", "a", "Override tags",
                              [this](const QString& v) { FOptionsBuild->AddTagOverride(v); })));
    b.AddOption(Text(
        "template", "t", "Override template",
        [this](const QString& v) { FOptionsBuild->AddTemplateOverride(v); }, true));
    b.AddOption(Text(
        "variable", "v", "Override variable",
        [this](const QString& v) { FOptionsBuild->AddVariableOverride(v); }, true));
}

void TFxnCliServiceCommandLine::DoSetupCommandScript() {
    cmdline::CommandDef cmd;
    cmd.name = QStringLiteral("script");
    cmd.alias = QStringLiteral("s");
    cmd.description = QStringLiteral("Run a script");
    cmd.helpText = QStringLiteral(
        "Automate project creation or modification by targeting Folionix's API via a script");
    cmd.usage = Filled("%1 [project] [global-options] script [command-options]");
    cmdline::CommandDef& s = FRegistry.AddCommand(std::move(cmd));
    s.AddOption(Switch("help", "h", "Help on this command",
                       [this](bool v) { FOptionsScript->SetShowHelp(v); }));
    // Inline code and the file name go to separate fields, and nothing here rules out giving both;
    // the choice is left to whoever reads the script options.
    s.AddOption(Text("execute", "x", "Execute inline script code",
                     [this](const QString& v) { FOptionsScript->SetScriptContent(v); }));
    s.AddOption(Text("file", "f", "Load and run script from file",
                     [this](const QString& v) { FOptionsScript->SetScriptFileName(v); }));
}

void TFxnCliServiceCommandLine::DoSetupCommandImport() {
    cmdline::CommandDef cmd;
    cmd.name = QStringLiteral("import");
    cmd.description = QStringLiteral("Import documents into a project");
    cmd.helpText = QStringLiteral(
        "Import files and folders into a project, made when the project file does not exist");
    cmd.usage =
        Filled("%1 <project> [global-options] import <file or folder>... [command-options]");
    // Unlike build and script, this command writes to FImportOptions in this object instead of an
    // injected model, so Parse can reset it by plain assignment.
    cmdline::CommandDef& i = FRegistry.AddCommand(std::move(cmd));
    i.AddUnnamedOption(Text(
        "", "", "File or folder to import", [this](const QString& v) { FImportOptions.Paths << v; },
        true));
    i.AddOption(Switch("help", "h", "Help on this command",
                       [this](bool v) { FImportOptions.ShowHelp = v; }));
    i.AddOption(Text("split", "p", "Split documents at headings: outline or fontsize",
                     [this](const QString& v) {
                         const QString mode = v.trimmed().toLower();
                         // The text is checked before any field changes, so a refused mode leaves
                         // Split as it was. " Outline " passes as "outline" and sets
                         // SplitByFontSize to false, "FontSize" sets it to true, and "page"
                         // throws.
                         if (mode != QLatin1String("outline") && mode != QLatin1String("fontsize"))
                             throw std::invalid_argument("expected outline or fontsize");
                         FImportOptions.Split = true;
                         FImportOptions.SplitByFontSize = mode == QLatin1String("fontsize");
                     }));
    i.AddOption(
        Text("levels", "n", "Heading levels that split, 1 to 9 (9)", [this](const QString& v) {
            bool ok = false;
            const int n = v.trimmed().toInt(&ok);
            // " 3 " gives 3; "0", "10" and "three" throw, and SplitLevels keeps its value. Giving
            // levels alone does not turn splitting on, as only the split option sets Split.
            if (!ok || n < 1 || n > 9) throw std::invalid_argument("expected a number from 1 to 9");
            FImportOptions.SplitLevels = n;
        }));
    i.AddOption(Switch("subfolders", "sf", "Include the sub-folders of a folder",
                       [this](bool v) { FImportOptions.IncludeSubFolders = v; }));
    i.AddOption(Switch("systemchm", "sc", "Decompile CHM files with the system decompiler",
                       [this](bool v) { FImportOptions.ChmDecompilerUseSystem = v; }));
}

bool TFxnCliServiceCommandLine::Parse() {
    // Cleared before the registry runs, because an option that is not given runs no action and
    // would keep the value of an earlier parse. This covers only what the object itself holds; the
    // injected option models are not cleared here.
    FCommand.clear();
    FErrorText.clear();
    FWarnings.clear();
    FHasErrors = false;
    FShowVersion = false;
    FImportOptions = {};
    try {
        const cmdline::ParseResult result = FRegistry.Parse(FxnProcessArguments());
        FCommand = result.command;
        FErrorText = result.ErrorText();
        FHasErrors = result.HasErrors();
        FWarnings = result.warnings;
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TFxnCliServiceCommandLine.Parse"));
        // A refused command line is told through the return value and GetErrorText, whereas an
        // exception goes on to the caller. The cleared values then remain, so GetHasErrors answers
        // false and must not be taken for success.
        throw;
    }
    return !FHasErrors;
}

void TFxnCliServiceCommandLine::DisplayHeader() {
    // Once per run: an error after the command began must not repeat it.
    if (FHeaderShown) return;
    FHeaderShown = true;
    FSvcLogging->LogRaw(
        QStringLiteral("%1 v%2").arg(QStringLiteral("Folionix"), ProgramVersionText));
    FSvcLogging->LogRaw(QString());
}

void TFxnCliServiceCommandLine::DisplayVersion() {
    // Goes out without the header and without marking it as shown, so the answer stays a single
    // line.
    FSvcLogging->LogRaw(
        QStringLiteral("%1 %2").arg(QStringLiteral("Folionix"), ProgramVersionText));
}

void TFxnCliServiceCommandLine::DisplayUsage(const QString& aCommandText, bool doDisplayHeader) {
    // The pointer steers both halves below: null gives the general usage with the list of
    // commands, otherwise the command's own usage comes first and its options follow the global
    // ones.
    const cmdline::CommandDef* command = FRegistry.FindCommand(aCommandText);
    if (doDisplayHeader) DisplayHeader();
    if (!command) {
        FSvcLogging->LogRaw(
            QStringLiteral("usage : %1 [project] [global-options] [command] [command-options]")
                .arg(QLatin1String(kFxnProgramName)));
        FSvcLogging->LogRaw(QString());
        FSvcLogging->LogRaw(QStringLiteral("commands :"));
        for (const QString& line : FRegistry.CommandLines()) FSvcLogging->LogRaw(line);
        FSvcLogging->LogRaw(QString());
    } else {
        FSvcLogging->LogRaw(QStringLiteral("usage : %1").arg(command->usage));
        FSvcLogging->LogRaw(QString());
        FSvcLogging->LogRaw(QStringLiteral("  %1").arg(command->description));
        if (!command->helpText.isEmpty())
            FSvcLogging->LogRaw(QStringLiteral("    %1").arg(command->helpText));
        FSvcLogging->LogRaw(QString());
    }
    FSvcLogging->LogRaw(QStringLiteral("global options :"));
    // The option lists come from the same registry that parses, so a new option appears here
    // without further work. The exit codes further down are fixed text and have to be edited by
    // hand.
    for (const QString& line : cmdline::Registry::OptionLines(FRegistry.Global()))
        FSvcLogging->LogRaw(line);
    if (command) {
        FSvcLogging->LogRaw(QString());
        FSvcLogging->LogRaw(QStringLiteral("command options :"));
        for (const QString& line : cmdline::Registry::OptionLines(*command))
            FSvcLogging->LogRaw(line);
    }
    FSvcLogging->LogRaw(QString());
    FSvcLogging->LogRaw(
        QStringLiteral("Options may also be written --name or --name=value; \"--\" ends them."));
    FSvcLogging->LogRaw(QString());
    FSvcLogging->LogRaw(QStringLiteral("exit codes :"));
    for (const char* line : kExitCodeLines) FSvcLogging->LogRaw(QLatin1String(line));
    FSvcLogging->WaitForUserInput();
}

namespace services_commandline {
// One shared instance, so the code that calls Parse and the code that later reads GetCommand or
// GetImportOptions see the same results.
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceCommandLine, TFxnCliServiceCommandLine>(
        "TFxnCliServiceCommandLine");
}
}  // namespace services_commandline

}  // namespace fxn
