// The application service: the whole run of the program. It initialises localisation, strings
// and settings, parses the command line, starts the command-line log, then prints the usage,
// runs a headless command, or runs the graphical program; the settings are written back on
// every way out once initialisation succeeded. Run answers 0 (success), 1 (error) or 2 (ended
// early).
#pragma once

#include <memory>
#include <QString>
#include <QStringList>

#include "core/Fxn.Cli.Services.h"
#include "data/client/Fxn.Data.Builds.h"
#include "generators/u_Fxn_GeneratorBase.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"
#include "platform/container/Exception.h"

class QApplication;
class QMainWindow;

namespace fxn {

class IFxnCliOptionsBuild;
class IFxnCliOptionsGlobal;
class IFxnCliOptionsScript;
class IFxnCliServiceCommandLine;
class IFxnCliServiceConsole;
class IFxnServiceDebugLogging;
class IFxnCliServiceLocalization;
class IFxnCliServiceLogging;
class IFxnServiceSettings;
class IFxnCliServiceStrings;
class IFxnCliServiceScripter;

FXN_DECLARE_EXCEPTION(EFxnCliApplication, Exception);

// The key of the settings store, loaded at start and saved at exit.
inline constexpr const char* kFxnSettingsStoreKey =
    "Software\\Korvex Software\\Folionix\\V7\\Settings";

class IFxnCliServiceApplication : public virtual IFxnCliService {
public:
    virtual int Run() = 0;
};

// Linux: the instance marker is a file ("FolionixInstance" in the user's runtime folder) held
// with a shared flock for the whole run; outside programs see a running instance when an
// exclusive lock on it fails. A second instance is never refused.
// Turns the pieces of text a script prints into whole lines of the command-line log; Flush writes
// what is left after the last line break. Each piece costs time in its own length only; a line
// longer than kPieceLength is written in parts as it grows, the line end coming with its end.
class TFxnPrintedLines {
public:
    static constexpr qsizetype kPieceLength = 4096;
    explicit TFxnPrintedLines(IFxnCliServiceLogging* aLog);
    void Add(const QString& aText);
    void Flush();

private:
    IFxnCliServiceLogging* FLog;
    QString FPending;
    qsizetype FScanned = 0;  // leading characters of FPending known to hold no line break
    bool FMidLine = false;   // part of the current line is written already
};

// The progress line of a build or an import on a terminal: what runs, the steps done of all
// (topics prepared, files imported), the time since the start and what the step does now, in the
// console's status line at most ten times a second.
class TFxnProgressLine {
public:
    TFxnProgressLine(IFxnCliServiceConsole* aConsole, const QString& aName, int aTotal,
                     const QString& aUnit);
    ~TFxnProgressLine();
    void Step();
    // What the current step does ("" for nothing).
    void SetDetail(const QString& aDetail);
    void Draw();
    // The line's text for a count and a time.
    static QString Text(const QString& aName, int aDone, int aTotal, const QString& aUnit,
                        qint64 aMilliseconds, const QString& aDetail = {});

private:
    void DrawSoon();

    IFxnCliServiceConsole* FConsole;
    QString FName, FUnit, FDetail;
    int FTotal;
    int FDone = 0;
    qint64 FStart;
    qint64 FLastDraw = -1000;
};

class TFxnCliServiceApplication : public TFxnCliService, public IFxnCliServiceApplication {
public:
    FXN_CLASS_NAME(TFxnCliServiceApplication)
    TFxnCliServiceApplication();
    ~TFxnCliServiceApplication() override;
    void inject(container::Container& c);

    int Run() override;

    // Prepares the process before anything else runs: closed descriptors 0 to 2 reopened on the
    // null device, Qt's messages routed to the program's logging, HOME checked (falling back to
    // the account's home), the process arguments kept for the parse and the Qt application
    // object, and the Qt platform chosen before that object exists: always "offscreen" for the
    // help option and the build, import and script commands, and when there is no display (unless
    // QT_QPA_PLATFORM is set).
    static void PrepareProcess(int argc, char** argv);
    // Whether the arguments ask for a run without windows.
    static bool IsHeadlessCommandLine(const QStringList& aArguments);
    // The instance marker's path.
    static QString InstanceMarkerPath();
    // Asks a starting run to end early (exit code 2), as a termination signal does.
    static void RequestTerminate();

private:
    void DoInitialize();
    void DoReportError(const QString& aMessage);
    int DoHandleBuild();
    // Generates one build; whether it succeeded. A kind without generator raises.
    bool DoGenerateBuild(const TFxnBuildInfo& aBuild);
    void DoOnGeneratorLog(const QString& aText, TFxnGeneratorLogType aKind);
    int DoHandleScript();
    int DoHandleImport();
    bool DoOpenProject(const QString& aProjectPath);
    // Whether builds and imports show their progress line: standard output is a terminal and
    // the run is not silent.
    bool DoShowProgress();
    bool TerminateRequested();
    void EnsureApplicationObject();

    IFxnCliOptionsBuild* FOptionsBuild = nullptr;
    IFxnCliOptionsGlobal* FOptionsGlobal = nullptr;
    IFxnCliOptionsScript* FOptionsScript = nullptr;
    IFxnCliServiceCommandLine* FSvcCommandLine = nullptr;
    IFxnCliServiceConsole* FSvcConsole = nullptr;
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    IFxnCliServiceLocalization* FSvcLocalization = nullptr;
    IFxnCliServiceLogging* FSvcLogging = nullptr;
    IFxnServiceSettings* FSvcSettings = nullptr;
    IFxnCliServiceStrings* FSvcStrings = nullptr;
    container::Container* FContainer = nullptr;
    int FMutexHandle = -1;
    TFxnProgressLine* FProgress = nullptr;  // the running build's, when shown
    std::unique_ptr<QApplication> FApplication;
    std::unique_ptr<QMainWindow> FMainWindow;
};

namespace services_application {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
