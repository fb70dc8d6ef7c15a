// Building and running a script on the open project.
#include "templates/u_Cli_ScriptRun.h"

#include <QByteArray>
#include <QStringConverter>
#include <QStringDecoder>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "core/base/FileAccess.h"
#include "data/client/Fxn.Data.Connection.h"
#include "templates/Fxn.Cli.Services.Scripter.h"

namespace fxn {

namespace {

// Compiles a script and runs it on the scripter host, sending progress lines and compile or
// run-time messages to a sink while the data-aware controls are locked. Scope objects do the
// bracketing, so an early return still unlocks the controls and writes the closing line. The two
// process-wide atomics here hold the cancel flag of the current run and the signal mode;
// TFxnScriptCancelOnSignal puts them in place for a run and restores them afterwards.
std::atomic<std::atomic<bool>*> gRunningScriptCancel{nullptr};
std::atomic<bool> gSignalOnlyCancels{false};
// A signal handler may only touch lock-free atomics, so a platform where this pointer would need a
// lock must fail to build.
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);

// Holds the controls locked for a scope, whichever way it ends.
class TLocked {
public:
    explicit TLocked(const TFxnScriptControlsLock& aLock) : FLock(aLock) {
        if (FLock.Begin) FLock.Begin();
    }
    ~TLocked() {
        if (FLock.End) FLock.End();
    }
    TLocked(const TLocked&) = delete;
    TLocked& operator=(const TLocked&) = delete;

private:
    // Held by reference: the lock passed in must outlive this scope.
    const TFxnScriptControlsLock& FLock;
};

// Writes "Done." when the scope ends, after the controls came back.
struct TDoneLine {
    IFxnScriptRunSink& sink;
    ~TDoneLine() { sink.Line(sllInfo, FxnTr("Done") + QLatin1String(".")); }
};

void WriteMessages(IFxnScriptRunSink& aSink, const TFxnScriptMessageList& aMessages) {
    for (const TFxnScriptMessage& m : aMessages) aSink.Message(m.kind, FxnFormatScriptMessage(m));
}

}  // namespace

// Copies of the returned lock share one stack through the shared pointer, so a Begin on one copy
// can be ended through another.
TFxnScriptControlsLock TFxnScriptControlsLock::DataConnection() {
    // One lock object per Begin, released by the matching End (locks nest).
    auto held = std::make_shared<std::vector<std::unique_ptr<TFxnDataControlsLock>>>();
    return {[held] { held->push_back(std::make_unique<TFxnDataControlsLock>()); },
            [held] {
                if (!held->empty()) held->pop_back();
            }};
}

std::optional<QString> FxnReadScriptFile(const QString& aFileName) {
    QByteArray data;
    QString error;
    if (!ReadWholeFile(aFileName, data, error)) return std::nullopt;
    const auto encoding = QStringConverter::encodingForData(data);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return QString(decoder.decode(data));
}

QString FxnFormatScriptMessage(const TFxnScriptMessage& aMessage) {
    QString format;
    switch (aMessage.kind) {
        case TFxnCliServiceLoggingLevel::llWarning:
            format = FxnTr("[Warning] %s(%d, %d): %s");
            break;
        case TFxnCliServiceLoggingLevel::llError:
            format = FxnTr("[Error] %s(%d, %d): %s");
            break;
        default:
            format = FxnTr("%s(%d, %d): %s");
            break;
    }
    return FxnFormat(format, {aMessage.module, aMessage.line, aMessage.col, aMessage.msg});
}

bool FxnBuildScript(IFxnCliServiceScripter& aScripter, const QString& aScriptText,
                    bool doUseHtmlFilter, IFxnScriptRunSink& aSink,
                    const TFxnScriptControlsLock& aLock) {
    aSink.Line(sllInfo, FxnTr("Building") + QLatin1String("..."));
    // Declared before the lock because destructors run in reverse order: the controls are released
    // first, then the line is written.
    TDoneLine done{aSink};
    TLocked locked(aLock);
    aScripter.SetUseHtmlFilter(doUseHtmlFilter);
    aScripter.LoadFromString(aScriptText, QString());
    const bool built = aScripter.CompileScript(true);
    const TFxnScriptMessageList messages = aScripter.GetMessagesCompile();
    const int count = static_cast<int>(messages.size());
    if (built)
        aSink.Line(sllInfo, FxnFormat(FxnTr("Build successful with %d messages"), {count}));
    else
        aSink.Line(sllError, FxnFormat(FxnTr("%d errors occurred while building script"), {count}));
    WriteMessages(aSink, messages);
    return built;
}

bool FxnBuildAndRunScript(IFxnCliServiceScripter& aScripter, const QString& aScriptText,
                          IFxnScriptRunSink& aSink, const TFxnScriptControlsLock& aLock) {
    TDoneLine done{aSink};
    TLocked locked(aLock);
    // The build takes its own nested lock and writes its own "Done."; the outer lock keeps the
    // controls locked between build and run.
    if (!FxnBuildScript(aScripter, aScriptText, false, aSink, aLock)) return false;
    aSink.Line(sllInfo, FxnTr("Running") + QLatin1String("..."));
    const bool ran = aScripter.RunScript(true);
    // Comes before the run-time messages so that output still waiting for a line break is listed
    // ahead of them.
    aSink.RunEnded();
    if (!ran) WriteMessages(aSink, aScripter.GetMessagesRuntime());
    return ran;
}

std::atomic<std::atomic<bool>*>& FxnRunningScriptCancel() {
    return gRunningScriptCancel;
}

std::atomic<bool>& FxnSignalOnlyCancelsScript() {
    return gSignalOnlyCancels;
}

TFxnScriptCancelOnSignal::TFxnScriptCancelOnSignal(std::atomic<bool>& aFlag, bool doOnlyCancel)
    : FPrevious(gRunningScriptCancel.load()), FPreviousOnlyCancel(gSignalOnlyCancels.load()) {
    // The mode is stored before the flag is published, so a signal arriving in between never finds
    // the new flag with the old mode.
    gSignalOnlyCancels = doOnlyCancel;
    gRunningScriptCancel = &aFlag;
}

TFxnScriptCancelOnSignal::~TFxnScriptCancelOnSignal() {
    // Restoring the saved values rather than clearing them lets these objects nest, provided they
    // end in reverse order.
    gRunningScriptCancel = FPrevious;
    gSignalOnlyCancels = FPreviousOnlyCancel;
}

}  // namespace fxn
