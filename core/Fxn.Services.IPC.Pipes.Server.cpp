// The server end of the private line channel between running instances.
#include "core/Fxn.Services.IPC.Pipes.Server.h"

#include <QUuid>

#include "core/Fxn.Services.IPC.Pipes.Client.h"
#include "platform/ipc/Pipes.h"

namespace fxn {

// Publishes a named pipe, forwards its connections, data and errors as events, and sends to one
// client at a time by connection id. Name and listening state live in FServer alone and are asked
// for there. StartListening has to come before ProcessEvents, which the owner calls repeatedly to
// have waiting work delivered on its own thread. Failures to start or stop are only logged, while
// failed sends are logged and raised again.
QString TFxnServiceIpcPipesServer::NewPipeName() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// The handlers capture this and do nothing but forward to the event members. A generated name is
// set at once, so GetPipeName has an answer before SetPipeName is called.
TFxnServiceIpcPipesServer::TFxnServiceIpcPipesServer() {
    FServer = std::make_unique<ipc::PipeServer>(ipc::PipeServer::Handlers{
        [this](int id) { FOnConnected.Invoke(id); },
        [this](int id, const QByteArray& piece, bool eol) {
            FOnDataIn.Invoke(id, QString::fromUtf8(piece), piece, eol);
        },
        [this](int id) { FOnDisconnected.Invoke(id); },
        [this](int id, int code, const QString& text) { FOnError.Invoke(id, code, text); }});
    FServer->SetName(NewPipeName());
}

// Stops first (which removes the socket file), then frees the component.
TFxnServiceIpcPipesServer::~TFxnServiceIpcPipesServer() {
    // FServer still exists here, as members are destroyed after the destructor body.
    StopListening();
}

void TFxnServiceIpcPipesServer::inject(container::Container& c) {
    FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
}

// Nothing is caught here, so an error from FServer reaches the caller.
void TFxnServiceIpcPipesServer::Disconnect(int aConnectionId) {
    FServer->Disconnect(aConnectionId);
}

bool TFxnServiceIpcPipesServer::GetIsListening() {
    return FServer->IsListening();
}

QString TFxnServiceIpcPipesServer::GetPipeName() {
    return FServer->Name();
}

void TFxnServiceIpcPipesServer::ProcessEvents() {
    // When not listening this returns without waiting, so a loop around it gets no pause from the
    // 50 ms poll.
    if (FServer->IsListening()) FServer->Poll(kPollMs);
}

void TFxnServiceIpcPipesServer::Send(int aConnectionId, const QByteArray& bytes) {
    PipeLoggedSend(FSvcDebugLogging, QStringLiteral("TFxnServiceIpcPipesServer.Send(%d, BYTES)"),
                   {aConnectionId}, [&] {
                       FServer->Send(aConnectionId, bytes.constData(), std::size_t(bytes.size()));
                   });
}

void TFxnServiceIpcPipesServer::Send(int aConnectionId, QIODevice* aStreamContent) {
    // A null stream is ignored without a log entry.
    if (!aStreamContent) return;
    PipeLoggedSend(FSvcDebugLogging, QStringLiteral("TFxnServiceIpcPipesServer.Send(%d, STREAM)"),
                   {aConnectionId}, [&] { FServer->SendDevice(aConnectionId, *aStreamContent); });
}

void TFxnServiceIpcPipesServer::SendFile(int aConnectionId, const QString& aFileName) {
    PipeLoggedSend(
        FSvcDebugLogging, QStringLiteral("TFxnServiceIpcPipesServer.SendFile(%d, \"%s\")"),
        {aConnectionId, aFileName}, [&] { FServer->SendFile(aConnectionId, aFileName); });
}

void TFxnServiceIpcPipesServer::SendLine(int aConnectionId, const QString& aText) {
    PipeLoggedSend(FSvcDebugLogging,
                   QStringLiteral("TFxnServiceIpcPipesServer.SendLine(%d, \"%s\")"),
                   {aConnectionId, aText}, [&] {
                       // The line end is appended after encoding, so the client receives the UTF-8
                       // text followed by CR LF from a single send.
                       const QByteArray line = aText.toUtf8() + "\r\n";
                       FServer->Send(aConnectionId, line.constData(), std::size_t(line.size()));
                   });
}

void TFxnServiceIpcPipesServer::SetPipeName(const QString& aPipeName) {
    const QString name = aPipeName.trimmed();
    // For example " abc " becomes "abc", while three blanks give a new GUID name. GetPipeName
    // returns the name chosen here, which clients need in order to connect.
    FServer->SetName(name.isEmpty() ? NewPipeName() : name);
}

// The caller sees no exception when listening fails; GetIsListening tells whether it worked.
void TFxnServiceIpcPipesServer::StartListening() {
    try {
        FServer->Listen();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e, QStringLiteral("TFxnServiceIpcPipesServer.StartListening()"));
    }
}

// Catching here also matters to the destructor, where an exception that escaped would end the
// program.
void TFxnServiceIpcPipesServer::StopListening() {
    try {
        FServer->Stop();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e, QStringLiteral("TFxnServiceIpcPipesServer.StopListening()"));
    }
}

namespace services_ipc_pipes_server {
void RegisterTypes(container::Container& c) {
    c.registerNewInstance<IFxnServiceIpcPipesServer, TFxnServiceIpcPipesServer>(
        "TFxnServiceIpcPipesServer");
}
}  // namespace services_ipc_pipes_server

}  // namespace fxn
