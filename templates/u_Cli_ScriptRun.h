// Building and running a script on the open project, shared by the script command of the command
// line and the script editor window: the progress lines, the compile and run-time messages and
// the data-aware controls kept locked while the script works. Lines go to a sink: the command
// writes them to its log, the window to its list.
#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include <QString>

#include "core/Fxn.Cli.Services.h"

namespace fxn {

class IFxnCliServiceScripter;

// Levels of the progress lines; the window tags a line by its level.
enum TFxnScriptLineLevel : int {
    sllNone = 0,
    sllDebug = 1,
    sllInfo = 2,
    sllWarning = 3,
    sllError = 4,
};

class IFxnScriptRunSink {
public:
    virtual ~IFxnScriptRunSink() = default;
    // A progress line ("Building...", "Done.") at its level.
    virtual void Line(int aLevel, const QString& aText) = 0;
    // A compile or run-time message, its text already tagged by its kind.
    virtual void Message(TFxnCliServiceLoggingLevel aKind, const QString& aText) = 0;
    // The run returned: text printed since the last line break goes out.
    virtual void RunEnded() {}
};

// Locks the data-aware controls while a script works; the default locks those of the running
// data connection. Locks nest: every Begin has its End, whichever way the work ends.
struct TFxnScriptControlsLock {
    std::function<void()> Begin;
    std::function<void()> End;
    static TFxnScriptControlsLock DataConnection();
};

// The whole text of a script file: a byte-order mark selects the encoding, else UTF-8; none for
// a file that cannot be read.
std::optional<QString> FxnReadScriptFile(const QString& aFileName);

// "%s(%d, %d): %s" of a message, tagged "[Warning] " or "[Error] " by its kind.
QString FxnFormatScriptMessage(const TFxnScriptMessage& aMessage);

// Loads the text into the host (the host names it "script"), compiles it silently with the
// HTML filter as asked and writes the outcome and the messages, the controls locked meanwhile:
// "Building...", the count line, the messages, "Done.". True when it compiled.
bool FxnBuildScript(IFxnCliServiceScripter& aScripter, const QString& aScriptText,
                    bool doUseHtmlFilter, IFxnScriptRunSink& aSink,
                    const TFxnScriptControlsLock& aLock = TFxnScriptControlsLock::DataConnection());

// Builds the script and, when it compiled, runs it silently ("Running...", its run-time messages
// when it fails), then "Done."; the controls stay locked from before the build to after the run.
// True when it compiled and ran.
bool FxnBuildAndRunScript(
    IFxnCliServiceScripter& aScripter, const QString& aScriptText, IFxnScriptRunSink& aSink,
    const TFxnScriptControlsLock& aLock = TFxnScriptControlsLock::DataConnection());

// The cancel flag of the script running now: a termination signal sets it. The owner of a run
// puts the host's flag in while the script runs (TFxnScriptCancelOnSignal).
std::atomic<std::atomic<bool>*>& FxnRunningScriptCancel();
// Whether a signal only cancels the running script (the window's runs: the program and the
// project stay open) rather than ending the program too.
std::atomic<bool>& FxnSignalOnlyCancelsScript();

class TFxnScriptCancelOnSignal {
public:
    TFxnScriptCancelOnSignal(std::atomic<bool>& aFlag, bool doOnlyCancel);
    ~TFxnScriptCancelOnSignal();
    TFxnScriptCancelOnSignal(const TFxnScriptCancelOnSignal&) = delete;
    TFxnScriptCancelOnSignal& operator=(const TFxnScriptCancelOnSignal&) = delete;

private:
    std::atomic<bool>* FPrevious;
    bool FPreviousOnlyCancel;
};

}  // namespace fxn
