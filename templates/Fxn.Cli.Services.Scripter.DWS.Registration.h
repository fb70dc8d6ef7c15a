// The script API registration of one script host: the global routines Printf, PrintfLn and
// ShowMessage, the units "FxnSystem" and "FxnApi" and the binding of the API's global instances
// at every compile. API families register themselves into the units through registrars.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/Fxn.Cli.Services.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "platform/container/Container.h"
#include "platform/container/Exception.h"
#include "platform/script/Script.h"

namespace fxn {

class TFxnGeneratorInfo;
class IFxnCliServiceUtils;
class IFxnCliServiceApiUtils;
class IFxnCliServiceStrings;
struct TFxnApiBinding;

FXN_DECLARE_EXCEPTION(EFxnScripterRegistration, Exception);

// One family of the script API: declares its types, classes and functions in a unit.
class TDwsRegistrar {
public:
    virtual ~TDwsRegistrar() = default;
    virtual void RegisterInUnit(script::Unit& aUnit) = 0;
};

class IFxnCliServiceScripter_Registration : public virtual IFxnCliService {
public:
    virtual int GetTypeId_TFxnGeneratorInfo() = 0;
    // Registers everything into the engine; a second call raises
    // "FXN Api DWS registration must only be done once.".
    virtual void RegisterAll(script::Engine& anEngine) = 0;
    virtual void RegisterCompiler() = 0;
    virtual void RegisterRuntime() = 0;
    virtual void RegisterVariables() = 0;
    virtual void SetVariableAddress_GeneratorInfo(TFxnGeneratorInfo** anAddress) = 0;
};

class TFxnCliServiceScripter_DWS_Registration : public TFxnCliService,
                                                public virtual IFxnCliServiceScripter_Registration {
public:
    FXN_CLASS_NAME(TFxnCliServiceScripter_DWS_Registration)
    TFxnCliServiceScripter_DWS_Registration();
    ~TFxnCliServiceScripter_DWS_Registration() override;
    void inject(container::Container& c);

    int GetTypeId_TFxnGeneratorInfo() override { return 0; }
    void RegisterAll(script::Engine& anEngine) override;
    void RegisterCompiler() override {}
    void RegisterRuntime() override {}
    void RegisterVariables() override {}
    void SetVariableAddress_GeneratorInfo(TFxnGeneratorInfo** anAddress) override {
        FAddress_GeneratorInfo = anAddress;
    }

    // What ShowMessage does when set (tests set it); by default the message goes to the
    // user-notification service as information with an OK button.
    static std::function<void(const QString&)>& ShowMessageHandler();

private:
    void DoRegisterGlobal(script::Engine& anEngine);
    void DoRegisterSystem(script::Engine& anEngine);
    void DoRegisterFxnApi(script::Engine& anEngine);
    void DoOnAfterInitUnitTable_FxnApi(script::InstanceBinder& aBinder);
    // The binding of a global to its native object (nullptr when there is none); one binding per
    // global and object, kept while the service lives, so that programs compiled before keep
    // theirs.
    void* DoBind(const QString& aGlobal, const TFxnApiBinding& aBinding);

    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    // The services the global text functions forward to; own instances when none was injected.
    IFxnCliServiceUtils* FSvcUtils = nullptr;
    IFxnCliServiceStrings* FSvcStrings = nullptr;
    std::shared_ptr<IFxnCliServiceUtils> FOwnUtils;
    std::shared_ptr<IFxnCliServiceStrings> FOwnStrings;
    // The script API's utility service: the container's, else one over the two above.
    IFxnCliServiceApiUtils* FSvcApiUtils = nullptr;
    std::shared_ptr<IFxnCliServiceApiUtils> FOwnApiUtils;
    TFxnGeneratorInfo** FAddress_GeneratorInfo = nullptr;
    bool FRegistered = false;
    std::vector<std::unique_ptr<TDwsRegistrar>> FRegistrars;
    std::map<std::pair<QString, void*>, std::unique_ptr<TFxnApiBinding>> FBindings;
};

}  // namespace fxn
