// The server end of the private line channel between running instances: publishes a pipe by
// name, talks to the clients that connect and raises its events on the thread that pumps it.
#pragma once

#include <memory>
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

namespace ipc {
class PipeServer;
}
class IFxnServiceDebugLogging;

class IFxnServiceIpcPipesServer : public virtual IFxnService {
public:
    virtual void Disconnect(int aConnectionId) = 0;
    virtual bool GetIsListening() = 0;
    virtual QString GetPipeName() = 0;
    virtual TFxnEvent<int>& OnConnected() = 0;
    // Connection id, text, the same data as bytes, and whether a line end closed it.
    virtual TFxnEvent<int, QString, QByteArray, bool>& OnDataIn() = 0;
    virtual TFxnEvent<int>& OnDisconnected() = 0;
    // Connection id (0 for the listener), error code, description.
    virtual TFxnEvent<int, int, QString>& OnError() = 0;
    // Waits briefly for connections and data and delivers them on this thread; only while
    // listening.
    virtual void ProcessEvents() = 0;
    virtual void Send(int aConnectionId, const QByteArray& bytes) = 0;
    virtual void Send(int aConnectionId, QIODevice* aStreamContent) = 0;
    virtual void SendFile(int aConnectionId, const QString& aFileName) = 0;
    virtual void SendLine(int aConnectionId, const QString& aText) = 0;
    // The name with surrounding blanks removed, or a new GUID name when that leaves nothing.
    virtual void SetPipeName(const QString& aPipeName) = 0;
    virtual void StartListening() = 0;
    virtual void StopListening() = 0;
};

class TFxnServiceIpcPipesServer : public TFxnService, public IFxnServiceIpcPipesServer {
public:
    FXN_CLASS_NAME(TFxnServiceIpcPipesServer)
    // How long one ProcessEvents waits for something to happen.
    static constexpr int kPollMs = 50;

    TFxnServiceIpcPipesServer();
    ~TFxnServiceIpcPipesServer() override;
    void inject(container::Container& c);

    void Disconnect(int aConnectionId) override;
    bool GetIsListening() override;
    QString GetPipeName() override;
    TFxnEvent<int>& OnConnected() override { return FOnConnected; }
    TFxnEvent<int, QString, QByteArray, bool>& OnDataIn() override { return FOnDataIn; }
    TFxnEvent<int>& OnDisconnected() override { return FOnDisconnected; }
    TFxnEvent<int, int, QString>& OnError() override { return FOnError; }
    void ProcessEvents() override;
    void Send(int aConnectionId, const QByteArray& bytes) override;
    void Send(int aConnectionId, QIODevice* aStreamContent) override;
    void SendFile(int aConnectionId, const QString& aFileName) override;
    void SendLine(int aConnectionId, const QString& aText) override;
    void SetPipeName(const QString& aPipeName) override;
    void StartListening() override;
    void StopListening() override;

    // A new pipe name: a GUID in braces, upper-case hexadecimal with dashes.
    static QString NewPipeName();

private:
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    TFxnEvent<int> FOnConnected;
    TFxnEvent<int, QString, QByteArray, bool> FOnDataIn;
    TFxnEvent<int> FOnDisconnected;
    TFxnEvent<int, int, QString> FOnError;
    std::unique_ptr<ipc::PipeServer> FServer;
};

namespace services_ipc_pipes_server {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
