// The server library's application service: Run starts the server (binds the contract's three
// services to the message object), CleanUp stops it (frees the service objects and deletes the
// sessions). Called by the library's start and stop exports.
#pragma once

#include "core/base/Fxn.Services.h"
#include <memory>
#include "platform/container/Container.h"

namespace fxn::svr {

class IFxnSvrServiceApplication : public virtual IFxnService {
public:
    virtual void CleanUp() = 0;
    virtual void Run() = 0;
};

class TServerDataModule;

class TFxnSvrServiceApplicationDll : public TFxnSvrService, public IFxnSvrServiceApplication {
public:
    FXN_CLASS_NAME(TFxnSvrServiceApplicationDll)
    using TFxnSvrService::ServiceName;

    void inject(container::Container& c) { container_ = &c; }
    TFxnSvrServiceApplicationDll();
    ~TFxnSvrServiceApplicationDll() override;
    void CleanUp() override;
    void Run() override;
    // The program version text written into projects: "x.x.x.x" before Run, then the version
    // of this build as "%d.%d.%d.%d" (a shared library has no version resource here).
    static QString ProgramVersion();

private:
    container::Container* container_ = nullptr;
    std::unique_ptr<class TServerDataModule> dataModule_;
    bool running_ = false;
};

}  // namespace fxn::svr
