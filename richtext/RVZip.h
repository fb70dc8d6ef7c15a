// Rich-text DOCX output: the zip writer of the package. Entries are deflated with zlib at a
// fast level, 3 (the raw deflate data, without zlib's header and Adler-32 trailer), with CRC-32,
// version 20, no extra fields and no data descriptors, in the order they are added; positions are
// those of the target stream. The records hold 16-bit counts and 32-bit sizes and offsets: an
// entry that would not fit (the 65,536th, or past 4 GiB) fails instead of writing a corrupt
// package. An entry past 1 MiB is deflated in pieces on several threads (the same bytes on any
// number of them). An entry can also be written as it is produced (Begin, Write, End) on a
// seekable stream: its pieces are deflated and written as they fill, and the local header is
// written again with the sizes at the end, the same bytes as one Add of the whole entry.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <memory>
#include <vector>

namespace fxn {

class TRVZipPacker {
public:
    TRVZipPacker() = default;
    ~TRVZipPacker();
    TRVZipPacker(const TRVZipPacker&) = delete;
    TRVZipPacker& operator=(const TRVZipPacker&) = delete;

    // Binds the writer to the caller's stream (never freed by the writer).
    void CreateZipInStream(QIODevice* stream);
    // Writes one entry; false when the writer had failed before or this entry failed (Failed is
    // then set).
    bool Add(const QByteArray& name, const char* data, qint64 size);
    bool Add(const QByteArray& name, const QByteArray& content) {
        return Add(name, content.constData(), content.size());
    }
    // An entry written in parts: Begin, any number of Write, then End (false as Add fails).
    // Only one entry is open at a time; Add is refused while one is. Needs a seekable stream
    // (StreamsEntries): memory holds a few pieces, not the entry.
    bool StreamsEntries() const;
    bool Begin(const QByteArray& name);
    bool Write(const char* data, qint64 size);
    bool Write(const QByteArray& data) { return Write(data.constData(), data.size()); }
    bool End();

    // Writes the central directory and the end record; false without a stream or after a failed
    // entry. The stream is forgotten afterwards.
    bool Close();

    bool Failed = false;

private:
    bool deflateRaw(const char* data, qint64 size, QByteArray& out);
    // Deflates and writes the whole pieces of the open entry's pending bytes; with last, the
    // rest as the stream's end.
    bool flushPieces(bool last);
    bool fail();

    // The entry being written in parts.
    struct Open {
        QByteArray name;
        qint64 headerAt = 0;  // where its local header is
        qint64 size = 0;      // bytes taken
        qint64 packed = 0;    // deflated bytes written
        quint32 crc = 0;
        quint32 time = 0;
        QByteArray pending;  // the window before the pieces (windowSize bytes), then the pieces
        qint64 windowSize = 0;
        bool pieced = false;  // at least one piece was written
    };
    std::unique_ptr<Open> open_;

    QIODevice* stream_ = nullptr;
    void* z_ = nullptr;                // the zlib stream, reset for every entry
    std::vector<QByteArray> central_;  // the 46-byte central directory entries
    std::vector<QByteArray> names_;
};

// CRC-32 of the zip format (reflected polynomial 0xEDB88320).
quint32 RVZipCrc32(const char* data, qint64 size);

}  // namespace fxn
