// Rich-text DOCX output: the zip writer of the package. Entries are deflated with zlib at a
// fast level, 3 (the raw deflate data, without zlib's header and Adler-32 trailer), with CRC-32,
// version 20, no extra fields and no data descriptors, in the order they are added; positions are
// those of the target stream. The records hold 16-bit counts and 32-bit sizes and offsets: an
// entry that would not fit (the 65,536th, or past 4 GiB) fails instead of writing a corrupt
// package. An entry past 1 MiB is deflated in pieces on several threads (the same bytes on any
// number of them).
#pragma once

#include <QByteArray>
#include <QIODevice>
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
    // Writes the central directory and the end record; false without a stream or after a failed
    // entry. The stream is forgotten afterwards.
    bool Close();

    bool Failed = false;

private:
    bool deflateRaw(const char* data, qint64 size, QByteArray& out);

    QIODevice* stream_ = nullptr;
    void* z_ = nullptr;                // the zlib stream, reset for every entry
    std::vector<QByteArray> central_;  // the 46-byte central directory entries
    std::vector<QByteArray> names_;
};

// CRC-32 of the zip format (reflected polynomial 0xEDB88320).
quint32 RVZipCrc32(const char* data, qint64 size);

}  // namespace fxn
