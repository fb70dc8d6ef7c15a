// Where a request came from: the in-process entry of the server library, or one TCP connection
// of the server program. The dispatcher hands it to every call, and a session remembers the one
// it was made on, so a session is found only through its own connection.
#pragma once

#include <cstdint>
#include <QString>

namespace fxn::remoting {

enum class ChannelKind : std::uint8_t { InProcess, Tcp };

struct RequestChannel {
    ChannelKind kind = ChannelKind::InProcess;
    std::uint64_t connection = 0;  // TCP: the server's number of the connection
    QString peer;                  // TCP: "address:port" of the client, for the log

    bool IsTcp() const { return kind == ChannelKind::Tcp; }
    // Same channel: the same kind and, on TCP, the same connection.
    bool operator==(const RequestChannel& o) const {
        return kind == o.kind && connection == o.connection;
    }
};

}  // namespace fxn::remoting
