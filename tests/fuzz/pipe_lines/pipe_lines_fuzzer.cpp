// Feeds arbitrary bytes, cut into chunks by the first byte, to the pipe channel's line reader:
// every piece is bounded, and the pieces (with CR LF after those marked) give back the bytes.
#include <cstdint>
#include <cstdlib>

#include "platform/ipc/Pipes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;
    fxn::ipc::LineReader reader;
    QByteArray back;
    const auto sink = [&](const QByteArray& piece, bool eol) {
        if (piece.size() > fxn::ipc::LineReader::kMaxPiece) std::abort();
        if (eol && piece.contains("\r\n")) std::abort();
        back += piece;
        if (eol) back += "\r\n";
    };
    for (std::size_t at = 0; at < n; at += chunk)
        reader.Feed(bytes + at, std::min(chunk, n - at), sink);
    reader.Flush(sink);
    if (back != QByteArray(bytes, qsizetype(n))) std::abort();
    return 0;
}
