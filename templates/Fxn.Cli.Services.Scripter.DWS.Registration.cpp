// The script API registration: global routines, the units "FxnSystem" and "FxnApi" and the
// per-compile binding of the API's global instances.
#include "templates/Fxn.Cli.Services.Scripter.DWS.Registration.h"

#include "core/Fxn.Cli.Services.Api.Utils.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "platform/container/Container.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.System.h"

namespace fxn {

using namespace fxn::script;

// Fills a script engine with the global output routines, the system unit and the API unit, and
// supplies native objects for the API's global instances whenever a program is compiled. Injection
// comes first, then one registration pass that adds the units in dependency order and chains this
// service into the engine's release and instance hooks. After that the engine calls back through
// those hooks, so the service must outlive its use by the engine. The generator info is reached
// through a stored address and read afresh at each binding, while finished bindings are cached in
// the service.
TFxnCliServiceScripter_DWS_Registration::TFxnCliServiceScripter_DWS_Registration() = default;
TFxnCliServiceScripter_DWS_Registration::~TFxnCliServiceScripter_DWS_Registration() = default;

// Each service is optional, and an unregistered one leaves its pointer null. Call this before
// RegisterAll: registration creates substitutes for null services and hands references to the
// registrars, which a later injection would not replace.
void TFxnCliServiceScripter_DWS_Registration::inject(container::Container& c) {
    if (c.isRegistered<IFxnServiceDebugLogging>())
        FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
    if (c.isRegistered<IFxnCliServiceUtils>()) FSvcUtils = &c.resolve<IFxnCliServiceUtils>();
    if (c.isRegistered<IFxnCliServiceStrings>()) FSvcStrings = &c.resolve<IFxnCliServiceStrings>();
    if (c.isRegistered<IFxnCliServiceApiUtils>())
        FSvcApiUtils = &c.resolve<IFxnCliServiceApiUtils>();
}

// The handler is a function-local static, so one handler is shared by all instances of this
// service in the process. It starts empty, and callers assign through the returned reference.
std::function<void(const QString&)>& TFxnCliServiceScripter_DWS_Registration::ShowMessageHandler() {
    static std::function<void(const QString&)> handler;
    return handler;
}

// The order matters: FxnApi names FxnSystem as a dependency, and the repeat check sits in the
// second step. An exception from that step or the third is logged there and again here before it
// reaches the caller.
void TFxnCliServiceScripter_DWS_Registration::RegisterAll(Engine& anEngine) {
    try {
        DoRegisterGlobal(anEngine);
        DoRegisterSystem(anEngine);
        DoRegisterFxnApi(anEngine);
    } catch (std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e, QStringLiteral("TFxnCliServiceScripter_DWS_Registration.RegisterAll(OBJECT)"));
        throw;
    }
}

// Printf, PrintfLn (fmt: Variant; args: array of const) and ShowMessage (msg: String).
void TFxnCliServiceScripter_DWS_Registration::DoRegisterGlobal(Engine& anEngine) {
    if (FRegistered) return;  // the second call fails in DoRegisterSystem
    Unit& u = anEngine.addUnit(QStringLiteral("System"));
    // Builds the callback for both routines; the flag is captured by value, so each registered
    // function keeps its own setting.
    auto printf = [](bool newline) {
        return [newline](CallContext& c) {
            // The open array is unpacked into a plain list for formatText. With no arguments the
            // list is empty and only the format text is passed on.
            std::vector<Value> items;
            Value a = c.arg(1);
            for (int k = 0; k < a.count(); ++k) items.push_back(a.item(k));
            QString text, error;
            // A formatting failure raises an exception carrying formatText's message, before
            // anything is printed.
            if (!formatText(c.argStr(0), items, text, error)) throw EFxnScripterRegistration(error);
            c.print(text);
            if (newline) c.print(QStringLiteral("\r\n"));
        };
    };
    std::vector<ParamDecl> ps{ParamDecl{"fmt", "Variant"},
                              ParamDecl{"args", "array of const", ParamMode::Const}};
    u.addFunction(QStringLiteral("Printf"), ps, QString(), printf(false));
    u.addFunction(QStringLiteral("PrintfLn"), ps, QString(), printf(true));
    u.addFunction(
        QStringLiteral("ShowMessage"), {ParamDecl{"msg", "String"}}, QString(), [](CallContext& c) {
            const QString message = c.argStr(0);
            // The handler is looked up at each call, so one set after registration still takes
            // effect. When set, it replaces the notification entirely.
            if (auto& h = ShowMessageHandler()) {
                h(message);
                return;
            }
            // The user's own channel: a message box in the window, a "-i- " line on
            // the console of a headless run, nothing when silent.
            if (auto* notify =
                    container::ServiceLocator::tryResolve<IFxnCliServiceUserNotification>())
                notify->NotifyUser(message, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, -1);
        });
}

void TFxnCliServiceScripter_DWS_Registration::DoRegisterSystem(Engine& anEngine) {
    try {
        // Two cases are refused: this service has registered before, or the engine already holds
        // the unit, for example from another service instance.
        if (FRegistered || anEngine.findUnit(QStringLiteral("FxnSystem")))
            throw EFxnScripterRegistration(
                QStringLiteral("FXN Api DWS registration must only be done once."));
        // Set before the unit is filled, so if a later step throws, another attempt with this
        // service is refused too.
        FRegistered = true;
        Unit& u = anEngine.addUnit(QStringLiteral("FxnSystem"));
        u.implicit = true;
        TDwsReg_System().RegisterInUnit(u);
        auto previous = anEngine.releaseHook;
        // The release functions are tried in turn and the first to return true ends the chain, so
        // a native object is not offered to the next one. The hook installed earlier sees only
        // what both libraries decline.
        anEngine.releaseHook = [previous](const QString& className, void* native) {
            if (!ReleaseSystemObject(className, native) &&
                !FxnApiReleaseObject(className, native) && previous)
                previous(className, native);
        };
    } catch (std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e, QStringLiteral("TFxnCliServiceScripter_DWS_Registration.DoRegisterSystem()"));
        throw;
    }
}

void TFxnCliServiceScripter_DWS_Registration::DoRegisterFxnApi(Engine& anEngine) {
    try {
        Unit& u = anEngine.addUnit(QStringLiteral("FxnApi"));
        u.implicit = true;
        u.dependencies << QStringLiteral("FxnSystem");
        // The generation context; its members come with its API family.
        if (!FSvcUtils) {
            // The shared pointer member owns the substitute and the raw pointer only refers to it,
            // so later code need not know where the service came from.
            FOwnUtils = std::make_shared<TFxnCliServiceUtils>();
            FSvcUtils = FOwnUtils.get();
        }
        if (!FSvcStrings) {
            FOwnStrings = std::make_shared<TFxnCliServiceStrings>();
            FSvcStrings = FOwnStrings.get();
        }
        // The registrar stores references to both services, so the fallbacks above must be in
        // place before this line dereferences the pointers.
        FRegistrars.push_back(std::make_unique<TDwsReg_Functions>(*FSvcUtils, *FSvcStrings));
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnBase>());
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnProjects>());
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnTemplates>());
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnBuilds>());
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnDebug>());
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnDictionaries>());
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnEditor>());
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnJsSearchEngine>());
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnGeneratorInfo>());
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnKeywords>());
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnLibraryItems>());
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnStatus>());
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnTags>());
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnTopics>());
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnUI>());
        // Built last because the substitute works over the two services settled above.
        if (!FSvcApiUtils) {
            FOwnApiUtils = std::make_shared<TFxnCliServiceApiUtils>(*FSvcUtils, *FSvcStrings);
            FSvcApiUtils = FOwnApiUtils.get();
        }
        FRegistrars.push_back(std::make_unique<TDwsReg_FxnUtils>(*FSvcApiUtils));
        // Registrars run in the order they were added and stay in the member list afterwards, so
        // they live as long as the service.
        for (auto& r : FRegistrars) r->RegisterInUnit(u);
        // The type name is the global's name with a T in front: a global Foo would be declared as
        // TFoo.
        for (const QString& name : FxnApiGlobalNames()) u.addInstance(name, u'T' + name);
        auto previous = anEngine.instanceHook;
        // An earlier hook runs first and for every unit; this service reacts only to its own. The
        // lambda captures this, so the hook must not run once the service is gone.
        anEngine.instanceHook = [this, previous](const QString& unit, InstanceBinder& b) {
            if (previous) previous(unit, b);
            if (unit == QLatin1String("FxnApi")) DoOnAfterInitUnitTable_FxnApi(b);
        };
    } catch (std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e, QStringLiteral("TFxnCliServiceScripter_DWS_Registration.DoRegisterFxnApi()"));
        throw;
    }
}

void TFxnCliServiceScripter_DWS_Registration::DoOnAfterInitUnitTable_FxnApi(
    InstanceBinder& aBinder) {
    try {
        // Two levels of pointer let the owner swap the object between compiles without registering
        // again. Without an address, or with a null object behind it, info is null.
        TFxnGeneratorInfo* info = FAddress_GeneratorInfo ? *FAddress_GeneratorInfo : nullptr;
        for (const QString& name : FxnApiGlobalNames())
            aBinder.bind(name, DoBind(name, FxnApiGlobalBinding(name, info)));
    } catch (std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e,
                                           QStringLiteral("TFxnCliServiceScripter_DWS_Registration."
                                                          "DoOnAfterInitUnitTable_FxnApi(OBJECT)"));
        throw;
    }
}

void* TFxnCliServiceScripter_DWS_Registration::DoBind(const QString& aGlobal,
                                                      const TFxnApiBinding& aBinding) {
    // Returning before the map lookup keeps null objects from leaving an empty entry in the cache.
    if (!aBinding.Exact) return nullptr;
    // The key pairs the global's name with the object's address. Binding one global to object A,
    // then B, then A again makes two entries, and the third call returns the first pointer.
    std::unique_ptr<TFxnApiBinding>& b = FBindings[{aGlobal, aBinding.Exact}];
    // An existing entry is kept as it is, even if aBinding differs in other fields. The binding
    // lives on the heap, so the returned address stays valid as the map grows.
    if (!b) b = std::make_unique<TFxnApiBinding>(aBinding);
    return b.get();
}

}  // namespace fxn
