// Frames of the TCP channel: a 4-byte little-endian length, then the payload. The payload is a
// remoting message, or, for messages of at least the compression threshold that shrink, "FXNZ",
// the message's length (u32 little-endian) and its zlib stream. Compression is used on this
// channel only.
//
// Every length read from the peer is checked against the maximum before anything is allocated:
// a frame longer than the maximum, or a compressed payload that declares or inflates past it,
// is refused with ETcpFrameError, after which the connection cannot be trusted and is closed.
#pragma once

#include <cstdint>
#include <QByteArray>
#include "platform/remoting/Errors.h"

namespace fxn::remoting {

FXN_DECLARE_REMOTE_EXCEPTION(ETcpFrameError, EROMessageFormatError);

inline constexpr std::uint32_t kDefaultMaxMessageBytes = 128u * 1024 * 1024;
inline constexpr int kDefaultCompressFrom = 4096;

// The frame of `message`: compressed when it holds at least `compressFrom` bytes (0 = never)
// and compression makes it smaller.
QByteArray EncodeTcpFrame(const QByteArray& message, int compressFrom = kDefaultCompressFrom);

// The message a payload carries (inflated when compressed). Raises ETcpFrameError for a broken
// or oversized compressed payload.
QByteArray DecodeTcpPayload(const QByteArray& payload,
                            std::uint32_t maxMessageBytes = kDefaultMaxMessageBytes);

// Cuts a byte stream into messages. Bytes are kept only as they arrive, so a forged length costs
// nothing until its bytes are really sent.
class TcpFrameReader {
public:
    explicit TcpFrameReader(std::uint32_t maxMessageBytes = kDefaultMaxMessageBytes);

    // Appends received bytes; raises ETcpFrameError when a frame's length exceeds the maximum.
    void Feed(const char* data, qsizetype size);
    // Takes the next complete message (decoded payload); false when none is complete.
    bool Next(QByteArray& message);
    // True while a frame has begun and is not complete.
    bool Partial() const { return buffer_.size() > offset_; }
    // The bytes held for frames not yet complete.
    qsizetype Buffered() const { return buffer_.size() - offset_; }
    // The largest message from now on (a connection that logged in may send larger ones).
    void SetMaxMessageBytes(std::uint32_t maxMessageBytes) { max_ = maxMessageBytes; }
    void Clear();

private:
    void checkHeader();

    std::uint32_t max_;
    QByteArray buffer_;
    qsizetype offset_ = 0;
};

}  // namespace fxn::remoting
