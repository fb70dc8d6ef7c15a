#include "richtext/RVZip.h"

#include <zlib.h>

#include <QDateTime>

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

// Raw deflate data (no zlib header or trailer) at a fast level: the parts are repetitive XML,
// which it packs about a fifth larger than the default level in a third of the time.
bool TRVZipPacker::deflateRaw(const char* data, qint64 size, QByteArray& out) {
    if (size < 0 || size > kMax32) return false;
    auto* z = static_cast<z_stream*>(z_);
    if (!z) {
        z = new z_stream{};
        if (deflateInit2(z, 3, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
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

bool TRVZipPacker::Add(const QByteArray& name, const char* data, qint64 size) {
    if (Failed || !stream_) return false;
    const qint64 pos = stream_->pos();
    QByteArray packed;
    if (central_.size() >= 0xFFFF || name.size() > 0xFFFF || pos < 0 || pos > kMax32 ||
        !deflateRaw(data, size, packed) || packed.size() > kMax32) {
        Failed = true;
        return false;
    }
    QByteArray common;  // local header bytes 4 to 29
    put16(common, 20);
    put16(common, 0);
    put16(common, 8);
    put32(common, dosDateTime(QDateTime::currentDateTime()));
    put32(common, RVZipCrc32(data, size));
    put32(common, quint32(packed.size()));
    put32(common, quint32(size));
    put16(common, quint32(name.size()));
    put16(common, 0);
    QByteArray local;
    put32(local, 0x04034B50);
    local += common + name;
    if (pos + local.size() + packed.size() > kMax32 || !writeAll(*stream_, local) ||
        !writeAll(*stream_, packed)) {
        Failed = true;
        return false;
    }
    QByteArray entry;
    put32(entry, 0x02014B50);
    put16(entry, 20);
    entry += common;
    put16(entry, 0);
    put16(entry, 0);
    put16(entry, 0);
    put32(entry, 0);
    put32(entry, quint32(pos));
    central_.push_back(entry);
    names_.push_back(name);
    return true;
}

bool TRVZipPacker::Close() {
    if (!stream_) return false;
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
