// The client end of the private line channel between running instances: connects to a pipe by
// name, sends lines, bytes, streams and files, and raises its events on the connecting thread.
#pragma once

#include <memory>
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

class QSocketNotifier;

namespace fxn {

namespace ipc {
class PipeClient;
}

// Runs a send of either pipe end: an error is written to the log under the title and raised again.
template <class F>
void PipeLoggedSend(IFxnServiceDebugLogging* log, const QString& titleFmt, const QVariantList& args,
                    F&& send);

class IFxnServiceIpcPipesClient : public virtual IFxnService {
public:
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual QString GetPipeName() = 0;
    virtual TFxnEvent<>& OnConnected() = 0;
    // The received text, the same data as bytes, and whether a line end closed it.
    virtual TFxnEvent<QString, QByteArray, bool>& OnDataIn() = 0;
    virtual TFxnEvent<>& OnDisconnected() = 0;
    virtual TFxnEvent<int, QString>& OnError() = 0;
    virtual void Send(const QByteArray& bytes) = 0;
    // The whole stream from its start; nothing for no stream.
    virtual void Send(QIODevice* aStreamContent) = 0;
    virtual void SendFile(const QString& aFileName) = 0;
    virtual void SendLine(const QString& aText) = 0;
    virtual void SetPipeName(const QString& aPipeName) = 0;
};

class TFxnServiceIpcPipesClient : public TFxnService, public IFxnServiceIpcPipesClient {
public:
    FXN_CLASS_NAME(TFxnServiceIpcPipesClient)
    TFxnServiceIpcPipesClient();
    ~TFxnServiceIpcPipesClient() override;
    void inject(container::Container& c);

    void Connect() override;
    void Disconnect() override;
    QString GetPipeName() override { return FPipeName; }
    TFxnEvent<>& OnConnected() override { return FOnConnected; }
    TFxnEvent<QString, QByteArray, bool>& OnDataIn() override { return FOnDataIn; }
    TFxnEvent<>& OnDisconnected() override { return FOnDisconnected; }
    TFxnEvent<int, QString>& OnError() override { return FOnError; }
    void Send(const QByteArray& bytes) override;
    void Send(QIODevice* aStreamContent) override;
    void SendFile(const QString& aFileName) override;
    void SendLine(const QString& aText) override;
    void SetPipeName(const QString& aPipeName) override { FPipeName = aPipeName; }

    // Waits up to the time for data and delivers it (for a thread without an event loop).
    void WaitForData(int timeoutMs);

private:
    void closeConnection(bool tell);

    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    TFxnEvent<> FOnConnected;
    TFxnEvent<QString, QByteArray, bool> FOnDataIn;
    TFxnEvent<> FOnDisconnected;
    TFxnEvent<int, QString> FOnError;
    QString FPipeName;
    std::unique_ptr<ipc::PipeClient> FClient;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

template <class F>
void PipeLoggedSend(IFxnServiceDebugLogging* log, const QString& titleFmt, const QVariantList& args,
                    F&& send) {
    try {
        send();
    } catch (const std::exception& e) {
        if (log) log->LogException(e, titleFmt, args);
        throw;
    }
}

namespace services_ipc_pipes_client {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
