// A small HTTP server on the loopback addresses that answers on a thread of its own.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <QByteArray>
#include <QIODevice>
#include <QString>

class QThread;

namespace fxn::http {

class HttpError : public std::runtime_error {
public:
    explicit HttpError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct Request {
    QByteArray method;  // "GET", "HEAD" or "POST"
    QString path;       // the decoded path of the request, beginning with "/"
};

struct Reply {
    int status = 200;
    QByteArray contentType;
    QByteArray server;        // the Server header, when not empty
    QByteArray cacheControl;  // the Cache-Control header, when not empty
    // Sent from its start when set (and then owned by the server until sent); else the body.
    std::unique_ptr<QIODevice> device;
    QByteArray body;
};

// Called on the server's thread, several requests one after the other.
using Handler = std::function<Reply(const Request&)>;

class LocalHttpServer {
public:
    explicit LocalHttpServer(Handler handler);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Listens at the port (0: any free port) on 127.0.0.1 and, where there is IPv6, on ::1;
    // nothing when listening already; raises when the port cannot be bound.
    void Start(quint16 port);
    void Stop();
    bool IsListening() const { return engine_ != nullptr; }
    // The port listened at; 0 when stopped.
    quint16 Port() const { return port_; }

private:
    class Engine;
    Handler handler_;
    std::unique_ptr<QThread> thread_;
    Engine* engine_ = nullptr;
    quint16 port_ = 0;
};

}  // namespace fxn::http
