// The client end of the private line channel between running instances.
#include "core/Fxn.Services.IPC.Pipes.Client.h"

#include <QSocketNotifier>

#include "platform/ipc/Pipes.h"

namespace fxn {

// Connects to a named pipe and turns what arrives there into events, while the send methods pass
// data the other way. Connect opens FClient and puts a socket notifier on its descriptor; the
// thread's event loop then triggers ReadAvailable, and the handlers set here raise OnDataIn or
// close the connection. Every way of ending a connection runs through closeConnection, which keeps
// notifier and client in step. The pipe name is read only in Connect, so a new name has no effect
// on an open connection.
TFxnServiceIpcPipesClient::TFxnServiceIpcPipesClient() {
    FClient = std::make_unique<ipc::PipeClient>(
        ipc::PipeClient::Handlers{[this](const QByteArray& piece, bool eol) {
                                      // The raw bytes go along because invalid UTF-8 is replaced
                                      // in the text and cannot be recovered from it.
                                      FOnDataIn.Invoke(QString::fromUtf8(piece), piece, eol);
                                  },
                                  [this] { closeConnection(true); }});
}

// Disconnects first, then frees the component.
TFxnServiceIpcPipesClient::~TFxnServiceIpcPipesClient() {
    closeConnection(false);
}

void TFxnServiceIpcPipesClient::inject(container::Container& c) {
    FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
}

// With tell set, OnDisconnected is raised last, when the notifier is already detached and the
// client closed, so a handler finds no remains of the old connection.
void TFxnServiceIpcPipesClient::closeConnection(bool tell) {
    if (FNotifier) {
        // The notifier may be the one delivering right now: let the event loop free it.
        FNotifier->setEnabled(false);
        if (tell)
            FNotifier.release()->deleteLater();
        else
            FNotifier.reset();
    }
    FClient->Close();
    if (tell) FOnDisconnected.Invoke();
}

void TFxnServiceIpcPipesClient::Connect() {
    try {
        // An earlier connection is dropped without OnDisconnected.
        closeConnection(false);
        FClient->Connect(FPipeName);
        // Events come on the thread that connected, through its event loop.
        FNotifier = std::make_unique<QSocketNotifier>(FClient->Descriptor(), QSocketNotifier::Read);
        // The notifier is also the context object, so the connection to the lambda ends when the
        // notifier is deleted.
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(),
                         [this] { FClient->ReadAvailable(); });
        // Errors in this block are logged and not passed on, so the caller learns of success only
        // through this event.
        FOnConnected.Invoke();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e,
                                           QStringLiteral("TFxnServiceIpcPipesClient.Connect()"));
    }
}

void TFxnServiceIpcPipesClient::Disconnect() {
    try {
        // The state is read before closing, so disconnecting an idle client raises no event.
        closeConnection(FClient->IsConnected());
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e, QStringLiteral("TFxnServiceIpcPipesClient.Disconnect()"));
    }
}

void TFxnServiceIpcPipesClient::WaitForData(int timeoutMs) {
    FClient->WaitForData(timeoutMs);
}

// Unlike Connect, the send methods log an error and then raise it again for the caller.
void TFxnServiceIpcPipesClient::Send(const QByteArray& bytes) {
    PipeLoggedSend(FSvcDebugLogging, QStringLiteral("TFxnServiceIpcPipesClient.Send(BYTES)"), {},
                   [&] { FClient->Send(bytes.constData(), std::size_t(bytes.size())); });
}

void TFxnServiceIpcPipesClient::Send(QIODevice* aStreamContent) {
    if (!aStreamContent) return;
    PipeLoggedSend(FSvcDebugLogging, QStringLiteral("TFxnServiceIpcPipesClient.Send(STREAM)"), {},
                   [&] { FClient->SendDevice(*aStreamContent); });
}

void TFxnServiceIpcPipesClient::SendFile(const QString& aFileName) {
    PipeLoggedSend(FSvcDebugLogging, QStringLiteral("TFxnServiceIpcPipesClient.SendFile(\"%s\")"),
                   {aFileName}, [&] { FClient->SendFile(aFileName); });
}

void TFxnServiceIpcPipesClient::SendLine(const QString& aText) {
    PipeLoggedSend(FSvcDebugLogging, QStringLiteral("TFxnServiceIpcPipesClient.SendLine(\"%s\")"),
                   {aText}, [&] {
                       // Text and line end go out in one call, encoded together.
                       const QByteArray line = aText.toUtf8() + "\r\n";
                       FClient->Send(line.constData(), std::size_t(line.size()));
                   });
}

namespace services_ipc_pipes_client {
void RegisterTypes(container::Container& c) {
    c.registerNewInstance<IFxnServiceIpcPipesClient, TFxnServiceIpcPipesClient>(
        "TFxnServiceIpcPipesClient");
}
}  // namespace services_ipc_pipes_client

}  // namespace fxn
