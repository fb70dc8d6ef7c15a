// The script host on our script engine: one engine, its compiled program, the API registration
// and the HTML filter switch per host; each resolve gives a new host.
#pragma once

#include <memory>

#include "platform/script/Script.h"
#include "templates/Fxn.Cli.Services.Scripter.DWS.Registration.h"
#include "templates/Fxn.Cli.Services.Scripter.h"

namespace fxn {

FXN_DECLARE_EXCEPTION(EFxnScripter, Exception);

class TFxnCliServiceScripter_DWS : public TFxnCliServiceScripter {
public:
    FXN_CLASS_NAME(TFxnCliServiceScripter_DWS)
    TFxnCliServiceScripter_DWS();
    ~TFxnCliServiceScripter_DWS() override;
    // Takes the diagnostic log and a registration object of its own from the container.
    void inject(container::Container& c);
    // Without a container: the given registration (owned).
    void SetRegistration(std::shared_ptr<IFxnCliServiceScripter_Registration> aRegistration) {
        FSvcDwsRegistration = std::move(aRegistration);
    }

    bool CompileScript(bool isSilent) override;
    void RegisterAll() override;
    QVariant RunFunction(const QString& aFunctionName, const QVariantList& aArgs,
                         bool isSilent) override;
    bool RunScript(bool isSilent) override;
    void SetUseHtmlFilter(bool doUseHtmlFilter) override { FUseHtmlFilter = doUseHtmlFilter; }
    void SetVariableAddress_GeneratorInfo(TFxnGeneratorInfo** anAddress) override;
    std::atomic<bool>& CancelFlag() override { return FDwsCompiler->cancel; }

    script::Engine& Engine() { return *FDwsCompiler; }

private:
    void AddMessages(TFxnScriptMessageList& aList, const QList<script::Message>& aMessages);

    std::shared_ptr<IFxnCliServiceScripter_Registration> FSvcDwsRegistration;
    std::unique_ptr<script::Engine> FDwsCompiler;
    bool FUseHtmlFilter = false;
    std::unique_ptr<script::Program> FDwsProgram;
    TFxnGeneratorInfo** FGeneratorInfoAddress = nullptr;
};

}  // namespace fxn
