// A small HTTP server on the loopback addresses that answers on a thread of its own.
#include "platform/http/LocalHttpServer.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QThread>
#include <vector>

namespace fxn::http {

// Lives on the server's thread: Start creates it and moves it there, Listen opens the sockets, and
// each request is turned into a Request, passed to the handler and written back as its Reply. It
// holds the handler by reference, so it must be deleted before the LocalHttpServer that owns the
// handler.
class LocalHttpServer::Engine : public QAbstractHttpServer {
public:
    explicit Engine(const Handler& handler) : handler_(handler) {}

    // Binds both loopback addresses; the error text when the first cannot be bound.
    QString Listen(quint16 port, quint16* bound) {
        // Created here and not in the constructor, because a child object must belong to its
        // parent's thread, and Listen runs on the engine's. If listening fails, the child is
        // deleted with the engine.
        auto* v4 = new QTcpServer(this);
        if (!v4->listen(QHostAddress::LocalHost, port)) return v4->errorString();
        *bound = v4->serverPort();
        bind(v4);
        // Asks for the port IPv4 obtained, not the one requested: with port 0 the system picks a
        // number, and both addresses should share it.
        auto* v6 = new QTcpServer(this);
        // A system without IPv6 keeps the IPv4 listener alone.
        if (v6->listen(QHostAddress::LocalHostIPv6, *bound))
            bind(v6);
        else
            delete v6;
        return {};
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        QHttpServerResponder responder = makeResponder(request, socket);
        Request r;
        switch (request.method()) {
            case QHttpServerRequest::Method::Get:
                r.method = "GET";
                break;
            case QHttpServerRequest::Method::Head:
                r.method = "HEAD";
                break;
            case QHttpServerRequest::Method::Post:
                r.method = "POST";
                break;
            // Other methods are answered here, without calling the handler.
            default:
                responder.write(QHttpServerResponder::StatusCode::MethodNotAllowed);
                return true;
        }
        // The query is not passed on. Escapes are decoded, so "/a%20b?x=1" arrives as "/a b", and
        // an escaped slash can no longer be told from a real one.
        r.path = request.url().path(QUrl::FullyDecoded);
        if (!r.path.startsWith(u'/')) r.path.prepend(u'/');
        // Runs on the engine's thread, so a slow handler holds up the other requests, and whatever
        // it shares with other threads needs its own locking.
        Reply reply = handler_(r);
        const auto status = QHttpServerResponder::StatusCode(reply.status);
        if (r.method == "HEAD") {
            // The headers of the answer alone, with the length the body would have.
            const qint64 length = reply.device ? reply.device->size() : reply.body.size();
            responder.writeStatusLine(status);
            responder.writeHeader("Content-Type", reply.contentType);
            if (!reply.server.isEmpty()) responder.writeHeader("Server", reply.server);
            if (!reply.cacheControl.isEmpty())
                responder.writeHeader("Cache-Control", reply.cacheControl);
            responder.writeHeader("Content-Length", QByteArray::number(length));
            responder.writeBody("\r\n", 2);
            return true;
        }
        // The responder takes its headers as a fixed list: empty ones are left out here.
        std::vector<std::pair<QByteArray, QByteArray>> extra;
        if (!reply.server.isEmpty()) extra.emplace_back("Server", reply.server);
        if (!reply.cacheControl.isEmpty()) extra.emplace_back("Cache-Control", reply.cacheControl);
        const std::pair<QByteArray, QByteArray> type{"Content-Type", reply.contentType};
        const auto send = [&](auto&& content, QHttpServerResponder::HeaderList headers) {
            responder.write(content, headers, status);
        };
        // Generic, because the content is either a device pointer or a byte array. `extra` holds
        // at most two entries; a third optional header would need a case of its own, or the
        // default branch would drop it.
        const auto dispatch = [&](auto&& content) {
            switch (extra.size()) {
                case 0:
                    send(content, {type});
                    break;
                case 1:
                    send(content, {type, extra[0]});
                    break;
                default:
                    send(content, {type, extra[0], extra[1]});
                    break;
            }
        };
        // The responder takes ownership of the device it is given, hence release().
        if (reply.device)
            dispatch(reply.device.release());
        else
            dispatch(reply.body);
        return true;
    }
    // Not reached by normal returns, since handleRequest answers true on each of its paths.
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    const Handler& handler_;
};

LocalHttpServer::LocalHttpServer(Handler handler) : handler_(std::move(handler)) {}

// Stops while handler_ still exists, as the engine refers to it.
LocalHttpServer::~LocalHttpServer() {
    Stop();
}

void LocalHttpServer::Start(quint16 port) {
    if (IsListening()) return;
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("HttpServer"));
    thread_->start();
    // Has no parent, since Qt does not move an object with a parent to another thread.
    auto* engine = new Engine(handler_);
    engine->moveToThread(thread_.get());
    QString error;
    quint16 bound = 0;
    // Blocks until Listen has run, so the captured locals stay alive and are filled in afterwards.
    // The thread must already be started, or the wait would not end.
    QMetaObject::invokeMethod(
        engine, [&] { error = engine->Listen(port, &bound); }, Qt::BlockingQueuedConnection);
    // Set before the error is checked, so that Stop also deletes an engine that could not listen.
    engine_ = engine;
    if (!error.isEmpty()) {
        Stop();
        throw HttpError(error);
    }
    port_ = bound;
}

// Must not be called from the handler: a blocking call to the thread it already runs on would
// deadlock. Calling it again once stopped does nothing.
void LocalHttpServer::Stop() {
    if (!thread_) return;
    if (engine_) {
        Engine* engine = engine_;
        // Deleted on its own thread, with its listeners and connections.
        QMetaObject::invokeMethod(
            engine, [engine] { delete engine; }, Qt::BlockingQueuedConnection);
        engine_ = nullptr;
    }
    // Comes after the engine's deletion, which needs the event loop running. The wait must precede
    // reset(), because destroying a running QThread aborts the program.
    thread_->quit();
    thread_->wait();
    thread_.reset();
    port_ = 0;
}

}  // namespace fxn::http
