// The private line channel between running instances: Unix domain sockets in a per-user folder,
// peers checked to be of the same user, incoming bytes cut at CR LF.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace fxn::ipc {

// An error of the channel: a message and the system's error number (0 when none applies).
class PipeError : public std::runtime_error {
public:
    PipeError(const QString& message, int code)
        : std::runtime_error(message.toStdString()), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// The folder that holds the socket files: "folionix" under $XDG_RUNTIME_DIR (when that is an
// existing folder), else "folionix-<uid>" under /tmp. Made with mode 0700 when missing; raises when
// the path is not a directory (a link counts as not), belongs to another user or is open to others.
QString SocketFolder();
// Raises unless the path is a real directory owned by the effective user with mode 0700.
void CheckSocketFolder(const QString& path);
// True for one file name fit for a socket path: not empty, no "/" and no NUL, not "." or "..",
// and short enough for the socket address together with the folder.
bool IsValidPipeName(const QString& name);
// The socket path of a pipe name; raises for an invalid name or folder.
QString SocketPath(const QString& name);

// Cuts a byte stream into pieces: each complete line without its CR LF (line end true), or, when
// no CR LF comes within kMaxPiece bytes, that many bytes (line end false). Concatenating every
// piece, with CR LF after those marked, gives back the stream.
class LineReader {
public:
    static constexpr int kMaxPiece = 64 * 1024;
    using Sink = std::function<void(const QByteArray& piece, bool lineEnd)>;

    void Feed(const char* data, std::size_t size, const Sink& sink);
    // Hands out what is left without a line end (at the end of a connection).
    void Flush(const Sink& sink);

private:
    QByteArray pending_;
};

// Writes every byte to the socket, waiting while it is full; raises on an error or when the peer
// reads nothing for 30 seconds.
void SendAll(int fd, const char* data, std::size_t size);
// Sends a device's whole content from its start, in pieces (never read whole into memory).
void SendDevice(int fd, QIODevice& device);
// Sends a file's content; raises when it cannot be opened.
void SendFile(int fd, const QString& fileName);

// The server end: publishes one socket by name and talks to the clients that connect. Not locked:
// one thread at a time pumps it with Poll and sends, and the handlers run on that thread.
class PipeServer {
public:
    struct Handlers {
        std::function<void(int id)> connected;
        std::function<void(int id, const QByteArray& piece, bool lineEnd)> dataIn;
        std::function<void(int id)> disconnected;
        std::function<void(int id, int code, const QString& description)> error;
    };

    explicit PipeServer(Handlers handlers);
    ~PipeServer();
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    const QString& Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    bool IsListening() const { return listenFd_ >= 0; }
    // Binds and listens on the socket of the name (replacing a stale socket file); raises.
    void Listen();
    // Closes the listening socket and every connection, and removes the socket file.
    void Stop();
    // Waits up to timeoutMs for connections and data and delivers them; nothing when not listening.
    void Poll(int timeoutMs);
    void Send(int id, const char* data, std::size_t size);
    void SendDevice(int id, QIODevice& device) { ipc::SendDevice(fdOf(id), device); }
    void SendFile(int id, const QString& fileName) { ipc::SendFile(fdOf(id), fileName); }
    void Disconnect(int id);
    std::size_t ConnectionCount() const { return connections_.size(); }

private:
    struct Connection {
        int fd = -1;
        LineReader reader;
    };
    int fdOf(int id) const;
    void accept();
    // Reads what is there; false when the peer closed or failed.
    bool readFrom(int id, Connection& c);
    void drop(int id, bool tellHandlers);

    Handlers handlers_;
    QString name_;
    QString path_;
    int listenFd_ = -1;
    int nextId_ = 1;
    std::map<int, Connection> connections_;
};

// The client end: connects to a pipe by name. The owner watches Descriptor() and calls
// ReadAvailable when it is readable.
class PipeClient {
public:
    struct Handlers {
        std::function<void(const QByteArray& piece, bool lineEnd)> dataIn;
        std::function<void()> disconnected;
    };

    explicit PipeClient(Handlers handlers) : handlers_(std::move(handlers)) {}
    ~PipeClient() { Close(); }
    PipeClient(const PipeClient&) = delete;
    PipeClient& operator=(const PipeClient&) = delete;

    // Raises when the name is invalid or nobody listens.
    void Connect(const QString& name);
    bool IsConnected() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // Reads what is there without waiting; on end of stream hands out the rest and closes.
    void ReadAvailable();
    // Waits up to timeoutMs for data and reads it; false when not connected.
    bool WaitForData(int timeoutMs);
    void Send(const char* data, std::size_t size);
    void SendDevice(QIODevice& device) { ipc::SendDevice(connectedFd(), device); }
    void SendFile(const QString& fileName) { ipc::SendFile(connectedFd(), fileName); }
    void Close();

private:
    int connectedFd() const;

    Handlers handlers_;
    int fd_ = -1;
    LineReader reader_;
};

}  // namespace fxn::ipc
