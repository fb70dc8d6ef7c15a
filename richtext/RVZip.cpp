#include "richtext/RVZip.h"

#include <zlib.h>

#include <QDateTime>
#include <atomic>
#include <system_error>
#include <thread>

namespace fxn {

namespace {

constexpr qint64 kMax32 = 0xFFFFFFFFLL;

void put16(QByteArray& b, quint32 v) {
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}
void put32(QByteArray& b, quint32 v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

quint32 dosDateTime(const QDateTime& t) {
    const QDate d = t.date();
    const QTime tm = t.time();
    const quint32 time = quint32(tm.hour() << 11 | tm.minute() << 5 | tm.second() / 2);
    const quint32 date = quint32(std::max(0, d.year() - 1980) << 9 | d.month() << 5 | d.day());
    return time | date << 16;
}

bool writeAll(QIODevice& s, const QByteArray& b) {
    return s.write(b) == b.size();
}

}  // namespace

quint32 RVZipCrc32(const char* data, qint64 size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt chunk = uInt(std::min<qint64>(size, 1 << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
        data += chunk;
        size -= chunk;
    }
    return quint32(crc);
}

TRVZipPacker::~TRVZipPacker() {
    Close();
    if (z_) {
        deflateEnd(static_cast<z_stream*>(z_));
        delete static_cast<z_stream*>(z_);
    }
}

namespace {

// Raw deflate data (no zlib header or trailer) at a fast level: the parts are repetitive XML,
// which it packs about a fifth larger than the default level in a third of the time. A large
// part is cut into pieces of kPiece bytes deflated on several threads, each primed with the
// window of input before it and ended by a sync flush (the last one finishes the stream): the
// pieces joined are one stream, the same bytes whatever the threads.
constexpr qint64 kPiece = 1 << 20;
constexpr qint64 kWindow = 1 << 15;

bool deflatePiece(z_stream* z, const char* data, qint64 size, const char* window, qint64 windowSize,
                  bool last, QByteArray& out) {
    if (window &&
        deflateSetDictionary(z, reinterpret_cast<const Bytef*>(window), uInt(windowSize)) != Z_OK)
        return false;
    // Room for what the repetitive parts pack into (about a fifth), more when needed: the
    // pieces of all threads are held at once.
    out.resize(qsizetype(std::min<uLong>(deflateBound(z, uLong(size)), uLong(size / 4))) + 64);
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z->avail_in = uInt(size);
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        z->next_out = reinterpret_cast<Bytef*>(out.data()) + z->total_out;
        z->avail_out = uInt(out.size() - qsizetype(z->total_out));
        const int r = deflate(z, flush);
        if (last ? r == Z_STREAM_END : r == Z_OK && z->avail_in == 0 && z->avail_out > 0) break;
        if (r != Z_OK && r != Z_BUF_ERROR) return false;
        out.resize(out.size() * 2);
    }
    out.truncate(qsizetype(z->total_out));
    return true;
}

bool initRaw(z_stream* z) {
    return deflateInit2(z, 3, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

unsigned pieceThreads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// Deflates [data, data + size) in pieces of kPiece bytes on several threads, each primed with
// the kWindow bytes before it (the before bytes ahead of data count too) and ended by a sync
// flush; with last, the last piece ends the stream. The pieces joined go to out.
bool deflatePieces(const char* data, qint64 size, qint64 before, bool last, QByteArray& out) {
    const qint64 count = (size + kPiece - 1) / kPiece;
    std::vector<QByteArray> pieces(static_cast<size_t>(count));
    std::vector<char> ok(static_cast<size_t>(count), 0);
    std::atomic<qint64> next{0};
    const auto work = [&] {
        for (qint64 k; (k = next++) < count;) {
            z_stream z{};
            if (!initRaw(&z)) continue;
            const qint64 from = k * kPiece, to = std::min(size, from + kPiece);
            const qint64 window = std::min(from + before, kWindow);
            try {
                ok[size_t(k)] = deflatePiece(&z, data + from, to - from,
                                             window ? data + from - window : nullptr, window,
                                             last && to == size, pieces[size_t(k)]);
            } catch (...) {  // out of memory: the entry fails
            }
            deflateEnd(&z);
        }
    };
    const unsigned helpers = unsigned(std::min<qint64>(count, pieceThreads()));
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    try {
        for (unsigned t = 1; t < helpers; ++t) threads.emplace_back(work);
    } catch (const std::system_error&) {  // no more threads: those made share the pieces
    }
    work();
    for (std::thread& t : threads) t.join();
    out.clear();
    for (qint64 k = 0; k < count; ++k) {
        if (!ok[size_t(k)]) return false;
        out += pieces[size_t(k)];
    }
    return true;
}

// Bytes 4 to 29 of a local header, which the central directory repeats.
QByteArray headerCommon(quint32 time, quint32 crc, qint64 packed, qint64 size, qint64 nameSize) {
    QByteArray common;
    put16(common, 20);
    put16(common, 0);
    put16(common, 8);
    put32(common, time);
    put32(common, crc);
    put32(common, quint32(packed));
    put32(common, quint32(size));
    put16(common, quint32(nameSize));
    put16(common, 0);
    return common;
}

// A central directory entry without its name: the local header's common bytes and where that
// header stands.
QByteArray centralEntry(const QByteArray& aCommon, qint64 aHeaderAt) {
    QByteArray entry;
    put32(entry, 0x02014B50);
    put16(entry, 20);
    entry += aCommon;
    put16(entry, 0);
    put16(entry, 0);
    put16(entry, 0);
    put32(entry, 0);
    put32(entry, quint32(aHeaderAt));
    return entry;
}

}  // namespace

bool TRVZipPacker::deflateRaw(const char* data, qint64 size, QByteArray& out) {
    if (size < 0 || size > kMax32) return false;
    if (size > kPiece) return deflatePieces(data, size, 0, true, out);
    auto* z = static_cast<z_stream*>(z_);
    if (!z) {
        z = new z_stream{};
        if (!initRaw(z)) {
            delete z;
            return false;
        }
        z_ = z;
    } else if (deflateReset(z) != Z_OK) {
        return false;
    }
    out.resize(qsizetype(deflateBound(z, uLong(size))));
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z->avail_in = uInt(size);
    z->next_out = reinterpret_cast<Bytef*>(out.data());
    z->avail_out = uInt(out.size());
    if (deflate(z, Z_FINISH) != Z_STREAM_END) return false;
    out.truncate(qsizetype(z->total_out));
    return true;
}

void TRVZipPacker::CreateZipInStream(QIODevice* stream) {
    stream_ = stream;
    central_.clear();
    names_.clear();
    Failed = false;
}

bool TRVZipPacker::fail() {
    Failed = true;
    open_.reset();
    return false;
}

bool TRVZipPacker::Add(const QByteArray& name, const char* data, qint64 size) {
    if (Failed || !stream_ || open_) return false;
    const qint64 pos = stream_->pos();
    QByteArray packed;
    if (central_.size() >= 0xFFFF || name.size() > 0xFFFF || pos < 0 || pos > kMax32 ||
        !deflateRaw(data, size, packed) || packed.size() > kMax32)
        return fail();
    const QByteArray common =
        headerCommon(dosDateTime(QDateTime::currentDateTime()), RVZipCrc32(data, size),
                     packed.size(), size, name.size());
    QByteArray local;
    put32(local, 0x04034B50);
    local += common + name;
    if (pos + local.size() + packed.size() > kMax32 || !writeAll(*stream_, local) ||
        !writeAll(*stream_, packed))
        return fail();
    central_.push_back(centralEntry(common, pos));
    names_.push_back(name);
    return true;
}

bool TRVZipPacker::StreamsEntries() const {
    return stream_ && !stream_->isSequential();
}

bool TRVZipPacker::Begin(const QByteArray& name) {
    if (Failed || !StreamsEntries() || open_) return false;
    const qint64 pos = stream_->pos();
    if (central_.size() >= 0xFFFF || name.size() > 0xFFFF || pos < 0 || pos > kMax32) return fail();
    auto e = std::make_unique<Open>();
    e->name = name;
    e->headerAt = pos;
    e->time = dosDateTime(QDateTime::currentDateTime());
    e->crc = quint32(crc32(0L, Z_NULL, 0));
    // The window and a batch of pieces for every thread, and a write beyond them: room made
    // once, not grown.
    e->pending.reserve(qsizetype(kWindow + kPiece * (qint64(pieceThreads()) + 1)));
    // The sizes and the CRC are written again at the end.
    QByteArray local;
    put32(local, 0x04034B50);
    local += headerCommon(e->time, 0, 0, 0, name.size()) + name;
    if (!writeAll(*stream_, local)) return fail();
    open_ = std::move(e);
    return true;
}

bool TRVZipPacker::Write(const char* data, qint64 size) {
    if (Failed || !open_) return false;
    if (size <= 0) return true;
    Open& e = *open_;
    if (e.size + size > kMax32) return fail();
    e.crc = quint32(crc32(e.crc, reinterpret_cast<const Bytef*>(data), uInt(size)));
    e.size += size;
    e.pending.append(data, qsizetype(size));
    // Whole pieces, a batch for every thread, once more than that waits: the last byte held
    // back until End tells whether it ends the stream.
    if (e.pending.size() - e.windowSize > kPiece * qint64(pieceThreads()))
        return flushPieces(false);
    return true;
}

bool TRVZipPacker::flushPieces(bool last) {
    Open& e = *open_;
    const qint64 avail = e.pending.size() - e.windowSize;
    const qint64 take = last ? avail : (avail - 1) / kPiece * kPiece;
    if (take <= 0 && !last) return true;
    QByteArray packed;
    if (!deflatePieces(e.pending.constData() + e.windowSize, take, e.windowSize, last, packed) ||
        e.packed + packed.size() > kMax32 || !writeAll(*stream_, packed))
        return fail();
    e.packed += packed.size();
    e.pieced = true;
    const qint64 end = e.windowSize + take;
    const qint64 window = std::min(end, kWindow);
    e.pending.remove(0, qsizetype(end - window));
    e.windowSize = window;
    return true;
}

bool TRVZipPacker::End() {
    if (Failed || !open_) return false;
    Open& e = *open_;
    if (e.pieced) {
        if (!flushPieces(true)) return false;
    } else {
        QByteArray packed;
        if (!deflateRaw(e.pending.constData(), e.size, packed) || packed.size() > kMax32 ||
            !writeAll(*stream_, packed))
            return fail();
        e.packed = packed.size();
    }
    e.pending = QByteArray();
    const qint64 end = stream_->pos();
    const QByteArray common = headerCommon(e.time, e.crc, e.packed, e.size, e.name.size());
    if (end < 0 || end > kMax32 || !stream_->seek(e.headerAt + 4) || !writeAll(*stream_, common) ||
        !stream_->seek(end))
        return fail();
    central_.push_back(centralEntry(common, e.headerAt));
    names_.push_back(e.name);
    open_.reset();
    return true;
}

bool TRVZipPacker::Close() {
    if (!stream_) return false;
    if (open_) fail();
    QIODevice* s = stream_;
    stream_ = nullptr;
    if (Failed) return false;
    const qint64 start = s->pos();
    qint64 size = 0;
    for (size_t i = 0; i < central_.size(); ++i) size += central_[i].size() + names_[i].size();
    if (start < 0 || start > kMax32 || size > kMax32 || start + size + 22 > kMax32) {
        Failed = true;
        return false;
    }
    for (size_t i = 0; i < central_.size(); ++i)
        if (!writeAll(*s, central_[i]) || !writeAll(*s, names_[i])) {
            Failed = true;
            return false;
        }
    QByteArray end;
    put32(end, 0x06054B50);
    put16(end, 0);
    put16(end, 0);
    put16(end, quint32(central_.size()));
    put16(end, quint32(central_.size()));
    put32(end, quint32(size));
    put32(end, quint32(start));
    put16(end, 0);
    if (!writeAll(*s, end)) {
        Failed = true;
        return false;
    }
    central_.clear();
    names_.clear();
    return true;
}

}  // namespace fxn
