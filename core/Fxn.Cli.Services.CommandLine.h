// The command-line grammar of the program (global options, the build, import and script commands
// and their options), the parse of the process arguments into the option models, and the header and
// usage texts.
#pragma once

#include <QString>
#include <QStringList>

#include "core/base/Fxn.Services.h"
#include "platform/cmdline/CommandLine.h"
#include "platform/container/Container.h"

namespace fxn {

class IFxnCliOptionsBuild;
class IFxnCliOptionsGlobal;
class IFxnCliOptionsScript;
class IFxnServiceDebugLogging;
class IFxnCliServiceLogging;
class IFxnServiceSettings;

// The process arguments after the program name, as main received them.
void FxnSetProcessArguments(const QStringList& aArguments);
QStringList FxnProcessArguments();

// The name the usage text gives the program.
inline constexpr const char* kFxnProgramName = "fxn7";

// The import command's options: the files and folders in order, and the import dialog's choices.
struct TFxnCliImportOptions {
    QStringList Paths;
    bool ShowHelp = false;
    // Split documents at headings: by outline level (SplitByFontSize false) or font size.
    bool Split = false;
    bool SplitByFontSize = false;
    int SplitLevels = 9;  // the first rows of the dialog's level list, 1 to 9
    bool IncludeSubFolders = false;
    bool ChmDecompilerUseSystem = false;
};

class IFxnCliServiceCommandLine {
public:
    virtual ~IFxnCliServiceCommandLine() = default;
    virtual void DisplayHeader() = 0;
    // The usage of the named command (general usage for an empty or unknown name), then a wait
    // for a key unless the run is silent.
    virtual void DisplayUsage(const QString& aCommandText, bool doDisplayHeader) = 0;
    // "Folionix <version>", the answer to the version option.
    virtual void DisplayVersion() = 0;
    virtual QString GetCommand() = 0;
    virtual QString GetErrorText() = 0;
    virtual bool GetHasErrors() = 0;
    // Warnings of the last parse (options repeated where only the last value counts).
    virtual QStringList GetWarnings() = 0;
    // Parses the process arguments; true when there was no error.
    virtual bool Parse() = 0;
    // The version option ("-version", "--version", "-V") was given.
    virtual bool GetShowVersion() = 0;
    virtual const TFxnCliImportOptions& GetImportOptions() = 0;
};

class TFxnCliServiceCommandLine : public TFxnCliService, public IFxnCliServiceCommandLine {
public:
    FXN_CLASS_NAME(TFxnCliServiceCommandLine)
    TFxnCliServiceCommandLine();
    void inject(container::Container& c);

    void DisplayHeader() override;
    void DisplayUsage(const QString& aCommandText, bool doDisplayHeader) override;
    void DisplayVersion() override;
    QString GetCommand() override { return FCommand; }
    QString GetErrorText() override { return FErrorText; }
    bool GetHasErrors() override { return FHasErrors; }
    QStringList GetWarnings() override { return FWarnings; }
    bool Parse() override;
    bool GetShowVersion() override { return FShowVersion; }
    const TFxnCliImportOptions& GetImportOptions() override { return FImportOptions; }

private:
    bool FHeaderShown = false;
    void DoSetupCommands();
    void DoSetupCommandGlobal();
    void DoSetupCommandBuild();
    void DoSetupCommandScript();
    void DoSetupCommandImport();

    IFxnCliOptionsBuild* FOptionsBuild = nullptr;
    IFxnCliOptionsGlobal* FOptionsGlobal = nullptr;
    IFxnCliOptionsScript* FOptionsScript = nullptr;
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    IFxnCliServiceLogging* FSvcLogging = nullptr;
    IFxnServiceSettings* FSvcSettings = nullptr;
    cmdline::Registry FRegistry;
    TFxnCliImportOptions FImportOptions;
    QString FCommand;
    QString FErrorText;
    QStringList FWarnings;
    bool FHasErrors = false;
    bool FShowVersion = false;
};

namespace services_commandline {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
