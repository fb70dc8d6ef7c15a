// Frames of the TCP channel.
#include "platform/remoting/tcp/TcpFrame.h"

#include <zlib.h>
#include <QtEndian>

namespace fxn::remoting {

namespace {
// Turns messages into length-prefixed frames and cuts a received stream back into messages.
// EncodeTcpFrame chooses between the plain and the compressed form, and DecodeTcpPayload tells
// them apart by the first four payload bytes. TcpFrameReader gathers bytes with Feed and gives out
// messages with Next, called until it returns false; offset_ marks where the unread part of
// buffer_ begins. Lengths are checked as soon as their four bytes are present, and the decoded
// message is checked again against the exact maximum.
constexpr char kZMagic[4] = {'F', 'X', 'N', 'Z'};
constexpr qsizetype kZHeader = 8;
// Compressed payloads may exceed their message by zlib's few bytes of overhead at most; the
// encoder never sends one that does not shrink.
constexpr std::uint32_t kFrameSlack = 64;

void putLength(QByteArray& out, std::uint32_t n) {
    char b[4];
    qToLittleEndian(n, b);
    out.append(b, 4);
}

// zlib's fastest level: on this channel compressing at the default level cost more than the
// bytes it saved (a topic's content read over loopback took a third longer); any level inflates
// the same way.
QByteArray compress(const QByteArray& message) {
    // On input the buffer's capacity, the worst case for this message size; compress2 replaces it
    // with the length actually written, to which the buffer is then cut.
    uLongf bound = compressBound(static_cast<uLong>(message.size()));
    QByteArray z(static_cast<qsizetype>(bound), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(z.data()), &bound,
                  reinterpret_cast<const Bytef*>(message.constData()),
                  static_cast<uLong>(message.size()), Z_BEST_SPEED) != Z_OK)
        return {};
    z.truncate(static_cast<qsizetype>(bound));
    return z;
}
}  // namespace

QByteArray EncodeTcpFrame(const QByteArray& message, int compressFrom) {
    // Keeps the length within the 32-bit field that precedes the payload.
    if (static_cast<quint64>(message.size()) > 0xFFFFFFF0u)
        throw ETcpFrameError(QStringLiteral("The message is too large to be sent"));
    QByteArray out;
    if (compressFrom > 0 && message.size() >= compressFrom) {
        QByteArray z = compress(message);
        // The 8 header bytes count against the gain. A 5000-byte message compressed to 1200 is
        // sent as 4 + 8 + 1200 = 1212 bytes with a length field of 1208; compressed to 4992 it
        // would gain nothing and goes out plain. An empty result, meaning that zlib failed, also
        // falls back to the plain form.
        if (!z.isEmpty() && z.size() + kZHeader < message.size()) {
            out.reserve(4 + kZHeader + z.size());
            putLength(out, static_cast<std::uint32_t>(z.size() + kZHeader));
            out.append(kZMagic, 4);
            putLength(out, static_cast<std::uint32_t>(message.size()));
            out.append(z);
            return out;
        }
    }
    out.reserve(4 + message.size());
    putLength(out, static_cast<std::uint32_t>(message.size()));
    out.append(message);
    return out;
}

QByteArray DecodeTcpPayload(const QByteArray& payload, std::uint32_t maxMessageBytes) {
    if (payload.size() < 4 || !payload.startsWith(QByteArray::fromRawData(kZMagic, 4)))
        return payload;
    if (payload.size() < kZHeader)
        throw ETcpFrameError(QStringLiteral("The compressed message is truncated"));
    // The declared size comes from the peer, so it is compared with the maximum before it decides
    // the allocation below.
    std::uint32_t size = qFromLittleEndian<std::uint32_t>(payload.constData() + 4);
    if (size > maxMessageBytes)
        throw ETcpFrameError(QStringLiteral("The compressed message declares %1 bytes, more than "
                                            "the %2 allowed")
                                 .arg(size)
                                 .arg(maxMessageBytes));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw ETcpFrameError(QStringLiteral("The message could not be decompressed"));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.constData() + kZHeader));
    zs.avail_in = static_cast<uInt>(payload.size() - kZHeader);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    // The output space is exactly the declared size, so inflating cannot write beyond it, whatever
    // the stream contains.
    zs.avail_out = static_cast<uInt>(size);
    int rc = inflate(&zs, Z_FINISH);
    // All three must hold: the stream reached its end, filled the declared size and left no input
    // over. A stream followed by extra bytes is refused too.
    const bool whole = rc == Z_STREAM_END && zs.avail_out == 0 && zs.avail_in == 0;
    // Released before the check, so the throw below does not leak zlib's state.
    inflateEnd(&zs);
    if (!whole)
        throw ETcpFrameError(
            rc == Z_BUF_ERROR || (rc == Z_STREAM_END && zs.avail_in != 0)
                ? QStringLiteral("The compressed message does not inflate to its declared size")
                : QStringLiteral("The compressed message is damaged"));
    return out;
}

TcpFrameReader::TcpFrameReader(std::uint32_t maxMessageBytes) : max_(maxMessageBytes) {}

void TcpFrameReader::Clear() {
    buffer_.clear();
    offset_ = 0;
}

// Looks only at the frame starting at offset_, and does nothing until its 4 length bytes have
// arrived. The sum is made in 64 bits so that a maximum near the 32-bit limit does not wrap.
void TcpFrameReader::checkHeader() {
    if (buffer_.size() - offset_ < 4) return;
    std::uint32_t n = qFromLittleEndian<std::uint32_t>(buffer_.constData() + offset_);
    if (static_cast<quint64>(n) > static_cast<quint64>(max_) + kFrameSlack)
        throw ETcpFrameError(
            QStringLiteral("A frame of %1 bytes exceeds the %2 allowed").arg(n).arg(max_));
}

void TcpFrameReader::Feed(const char* data, qsizetype size) {
    // Consumed bytes are dropped once they are the larger half, so feeding stays linear.
    if (offset_ > 0 && offset_ >= buffer_.size() / 2) {
        // With 100 bytes held, removal happens from an offset of 50 on; below that the consumed
        // bytes stay and only offset_ skips them.
        buffer_.remove(0, offset_);
        offset_ = 0;
    }
    buffer_.append(data, size);
    checkHeader();
}

bool TcpFrameReader::Next(QByteArray& message) {
    if (buffer_.size() - offset_ < 4) return false;
    checkHeader();
    std::uint32_t n = qFromLittleEndian<std::uint32_t>(buffer_.constData() + offset_);
    // An incomplete frame changes nothing, so the call can be repeated after the next Feed.
    if (static_cast<quint64>(buffer_.size() - offset_ - 4) < n) return false;
    QByteArray payload = buffer_.mid(offset_ + 4, static_cast<qsizetype>(n));
    // Moved on before decoding, so a payload that raises has already been consumed. A 10-byte
    // payload advances the offset by 14, and an empty one by 4, yielding an empty message.
    offset_ += 4 + static_cast<qsizetype>(n);
    if (offset_ == buffer_.size()) Clear();
    message = DecodeTcpPayload(payload, max_);
    // The header check allows 64 bytes more than the maximum, so a plain message 10 bytes over it
    // gets that far and is refused here.
    if (static_cast<quint64>(message.size()) > max_)
        throw ETcpFrameError(QStringLiteral("A message of %1 bytes exceeds the %2 allowed")
                                 .arg(message.size())
                                 .arg(max_));
    // The following frame's length may already be buffered; it is checked now instead of at the
    // next call.
    checkHeader();
    return true;
}

}  // namespace fxn::remoting
