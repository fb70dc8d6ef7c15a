// The script host interface and its engine-neutral half: loading a script from a file or a
// string, its name, the message lists of the last compile and run, and the print event.
#pragma once

#include <atomic>

#include <QVariantList>

#include "core/Fxn.Cli.Services.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "platform/container/Events.h"

namespace fxn {

class TFxnGeneratorInfo;

using TFxnScriptPrintEvent = container::Event<const QString&>;

class IFxnCliServiceScripter : public virtual IFxnCliService {
public:
    // Compiles the loaded script; true when no error was reported. Silent: host errors give false.
    virtual bool CompileScript(bool isSilent) = 0;
    virtual TFxnScriptMessageList GetMessagesCompile() const = 0;
    virtual TFxnScriptMessageList GetMessagesRuntime() const = 0;
    // False (and an empty host) for a missing file.
    virtual bool LoadFromFile(const QString& aScriptFilePath, const QString& aScriptName) = 0;
    virtual bool LoadFromString(const QString& aScriptContent, const QString& aScriptName) = 0;
    // Registers the script API once; a second call raises.
    virtual void RegisterAll() = 0;
    // Calls one function of the compiled program; Null when it is not declared or fails.
    virtual QVariant RunFunction(const QString& aFunctionName, const QVariantList& aArgs,
                                 bool isSilent) = 0;
    // Runs the compiled program once and releases it.
    virtual bool RunScript(bool isSilent) = 0;
    virtual void SetUseHtmlFilter(bool doUseHtmlFilter) = 0;
    // The caller's variable that holds the generation context bound as FxnGeneratorInfo.
    virtual void SetVariableAddress_GeneratorInfo(TFxnGeneratorInfo** anAddress) = 0;
    virtual TFxnScriptPrintEvent& OnPrint() = 0;
    // The running script stops with a run-time error once this is set; a lock-free flag, so a
    // signal handler may set it.
    virtual std::atomic<bool>& CancelFlag() = 0;
};

class TFxnCliServiceScripter : public TFxnCliService, public virtual IFxnCliServiceScripter {
public:
    FXN_CLASS_NAME(TFxnCliServiceScripter)
    TFxnCliServiceScripter();

    bool LoadFromFile(const QString& aScriptFilePath, const QString& aScriptName) override;
    bool LoadFromString(const QString& aScriptContent, const QString& aScriptName) override;
    TFxnScriptMessageList GetMessagesCompile() const override { return FMessagesCompileTime; }
    TFxnScriptMessageList GetMessagesRuntime() const override { return FMessagesRunTime; }
    TFxnScriptPrintEvent& OnPrint() override;

    const QString& CurrentScriptName() const { return FCurrentScriptName; }
    const QString& ScriptContent() const { return FScriptContent; }

protected:
    // Hands a printed piece to the subscribers; empty pieces are dropped.
    void DoPrint(const QString& aText);
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    QString FCurrentScriptName;
    TFxnScriptMessageList FMessagesCompileTime;
    TFxnScriptMessageList FMessagesRunTime;
    std::unique_ptr<TFxnScriptPrintEvent> FOnPrint;
    QString FScriptContent;
};

}  // namespace fxn
