// Feeds arbitrary bytes to the TCP channel's readers of outside input: the frame reader (whole,
// and cut at a point taken from the input), the payload decoder and the message decoder behind
// them. Each must answer or refuse, never crash or allocate past the maximum.
#include <cstddef>
#include <cstdint>

#include "platform/remoting/Message.h"
#include "platform/remoting/tcp/TcpFrame.h"

using namespace fxn::remoting;

namespace {
void readAll(const QByteArray& bytes, qsizetype cut) {
    TcpFrameReader reader(1 << 20);
    try {
        reader.Feed(bytes.constData(), cut);
        QByteArray m;
        while (reader.Next(m)) {
            try {
                DecodeMessage(m);
            } catch (const EROMessageFormatError&) {
            }
        }
        reader.Feed(bytes.constData() + cut, bytes.size() - cut);
        while (reader.Next(m)) {
            try {
                DecodeMessage(m);
            } catch (const EROMessageFormatError&) {
            }
        }
    } catch (const ETcpFrameError&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    readAll(bytes, 0);
    if (size > 1) readAll(bytes, static_cast<qsizetype>(data[0] % size));
    try {
        DecodeTcpPayload(bytes, 1 << 20);
    } catch (const ETcpFrameError&) {
    }
    return 0;
}
