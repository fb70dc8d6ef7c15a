// Reading a compiled help file in process.
#include "import/u_Cli_ChmArchive.h"

#include <chm_lib.h>

#include <algorithm>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace fxn {

namespace {

// Reads a compiled help file in two steps: the directory is parsed from raw bytes into a list of
// entries, then the file entries are unpacked through chmlib into a folder. ExtractAll drives
// both. It takes the list from ReadDirectory, which bounds the directory's size and leaves the
// parsing to ParseDirectory, and then tests names, sizes and compression settings before chmlib
// opens the file. Every offset and length comes from the file itself, so it is compared with the
// bytes at hand before it is used. Failures come back as false with a text in aReason.
constexpr qsizetype kFileHeaderBytes = 0x58;  // through the directory's offset and length
// The least length a directory header may have: its last field read here, the chunk count, is four
// bytes at 0x2c and so ends at 0x30.
constexpr qsizetype kDirectoryHeaderBytes = 0x30;
constexpr qsizetype kChunkHeaderBytes = 0x14;
// Unpacking goes through one buffer of at most 1 MiB.
constexpr quint64 kSliceBytes = quint64(1) << 20;

// Takes the bytes in file order on any host and needs no alignment. The caller must have made sure
// that four bytes are there.
quint32 u32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}
quint64 u64(const char* p) {
    return qFromLittleEndian<quint64>(p);
}

// A number of the listing: seven bits a byte, the first byte the most significant, the high
// bit set on every byte but the last.
bool readNumber(const char*& p, const char* end, quint64& aValue) {
    // The bytes 0x81 0x00 give 128: the first leaves 1 and asks for another byte, the second
    // shifts that to 128 and ends the number.
    aValue = 0;
    // Nine bytes carry 63 bits, so the shift never loses a bit of the 64-bit value.
    for (int n = 0; n < 9 && p < end; ++n) {
        const uchar b = uchar(*p++);
        aValue = (aValue << 7) | (b & 0x7f);
        if (!(b & 0x80)) return true;
    }
    // The bytes ran out, or the ninth still asked for another. The position has moved on all the
    // same, so callers give up the chunk.
    return false;
}

// Appends the entries of one listing chunk. They start after the 20-byte header and end where the
// free space at the chunk's tail begins: with 4096 bytes and 1000 of them free, they lie from 20
// up to 3096. The caller guarantees that the chunk is longer than its header.
bool readChunk(const char* chunk, qsizetype aSize, QList<TFxnChmEntry>& anEntries,
               QString& aReason) {
    const quint32 freeBytes = u32(chunk + 4);
    // Keeps the computed end from falling before the first entry.
    if (freeBytes > quint64(aSize - kChunkHeaderBytes)) {
        aReason = QStringLiteral("A directory chunk is malformed");
        return false;
    }
    const char* p = chunk + kChunkHeaderBytes;
    const char* end = chunk + aSize - freeBytes;
    while (p < end) {
        TFxnChmEntry e;
        quint64 nameLength = 0;
        // The length is compared with the bytes left before the pointer moves, so a huge value
        // cannot carry it past the end.
        if (!readNumber(p, end, nameLength) || nameLength > quint64(end - p)) {
            aReason = QStringLiteral("A directory entry is malformed");
            return false;
        }
        e.sName = QByteArray(p, qsizetype(nameLength));
        p += nameLength;
        if (!readNumber(p, end, e.nSpace) || !readNumber(p, end, e.nStart) ||
            !readNumber(p, end, e.nLength)) {
            aReason = QStringLiteral("A directory entry is malformed");
            return false;
        }
        // Counts across all chunks, since the list is handed on from one chunk to the next.
        if (anEntries.size() >= TFxnChmArchive::kMaxEntries) {
            aReason = QStringLiteral("The file holds too many or too large entries");
            return false;
        }
        anEntries << e;
    }
    return true;
}

// chmlib trusts the layout of the compressed section: a window it cannot set up leaves its
// decoder unmade (the first unpacking writes through a null pointer), a block length of zero
// divides by zero, and its own data files stored compressed are unpacked before the decoder's
// settings are known. True when the section's entries are stored as is and hold settings the
// decoder takes (a window of 2^15 to 2^21 bytes, a reset interval a multiple of half the window,
// a reset every so many blocks, a block length), or when nothing is compressed.
bool libraryCanOpen(const QString& aFileName, const QList<TFxnChmEntry>& anEntries) {
    const QByteArray prefix = "::DataSpace/Storage/MSCompressed/";
    const TFxnChmEntry *control = nullptr, *resets = nullptr, *content = nullptr;
    bool compressed = false;
    for (const TFxnChmEntry& e : anEntries) {
        // The section's own data must lie in space 0, because its settings are read below straight
        // from the file, without unpacking.
        if (e.sName.startsWith(prefix) && e.nSpace != 0) return false;
        if (e.sName == prefix + "ControlData") control = &e;
        if (e.sName == prefix + "Content") content = &e;
        if (e.sName == prefix +
                           "Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/"
                           "ResetTable")
            resets = &e;
        if (e.nSpace > 1) return false;
        if (e.nSpace == 1) compressed = true;
    }
    if (!compressed) return true;
    // The least lengths cover the fields read below: the control data up to byte 24, the reset
    // table up to byte 40. The content only has to be listed.
    if (!control || !resets || !content || control->nLength < 0x18 || control->nLength > 0x1000 ||
        resets->nLength < 0x28)
        return false;
    QFile f(aFileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray header = f.read(0x60);
    if (header.size() < kFileHeaderBytes) return false;
    // The data of the stored space: named in the header from version 3, else after the
    // directory.
    const quint32 version = u32(header.constData() + 4);
    // The directory's offset plus its length, the place just after it.
    quint64 data = u64(header.constData() + 0x48) + u64(header.constData() + 0x50);
    if (version >= 3) {
        if (header.size() < 0x60) return false;
        data = u64(header.constData() + 0x58);
    }
    const quint64 size = quint64(f.size());
    auto read = [&](const TFxnChmEntry& e, qint64 aBytes) {
        // Comparing with size - data avoids a sum that could wrap around. An entry outside the
        // file gives an empty array and one cut off gives a short one, so both callers test the
        // size.
        if (data > size || e.nStart > size - data) return QByteArray();
        f.seek(qint64(data + e.nStart));
        return f.read(aBytes);
    };
    const QByteArray c = read(*control, 0x18);
    if (c.size() < 0x18 || std::memcmp(c.constData() + 4, "LZXC", 4) != 0) return false;
    // In the library's own 32-bit arithmetic, wrapping included.
    quint32 reset = u32(c.constData() + 12), window = u32(c.constData() + 16);
    const quint32 windowsPerReset = u32(c.constData() + 20);
    // In this version both values count units of 0x8000 bytes: a stored window of 2 means 65536. A
    // stored 0x20000 wraps to 0 and is refused below as no power of two.
    if (u32(c.constData() + 8) == 2) {
        reset *= 0x8000u;
        window *= 0x8000u;
    }
    const bool power = window != 0 && (window & (window - 1)) == 0;
    // With window and reset interval both 65536, half the window is 32768, the remainder is 0 and
    // the quotient is 2. Times one window per reset this gives 2 blocks, which is accepted. A
    // product that wraps to 0 is not.
    if (!power || window < (1u << 15) || window > (1u << 21) || reset == 0 ||
        reset % (window / 2) != 0 || quint32(reset / (window / 2) * windowsPerReset) == 0)
        return false;
    const QByteArray r = read(*resets, 0x28);
    return r.size() == 0x28 && u32(r.constData()) == 2 && u64(r.constData() + 0x20) != 0;
}

}  // namespace

// On failure the list may still hold entries from earlier chunks, so it counts only when the
// result is true.
bool TFxnChmArchive::ParseDirectory(const QByteArray& aBytes, QList<TFxnChmEntry>& anEntries,
                                    QString& aReason) {
    anEntries.clear();
    const char* d = aBytes.constData();
    if (aBytes.size() < kFileHeaderBytes || std::memcmp(d, "ITSF", 4) != 0) {
        aReason = QStringLiteral("The file is no compiled help file");
        return false;
    }
    const quint64 offset = u64(d + 0x48), length = u64(d + 0x50);
    const quint64 size = quint64(aBytes.size());
    // The order matters: the offset is tested first so that size - offset cannot wrap, and the
    // length before the signature is read.
    if (offset > size || length > size - offset || length < quint64(kDirectoryHeaderBytes) ||
        std::memcmp(d + offset, "ITSP", 4) != 0) {
        aReason = QStringLiteral("The file's directory cannot be read");
        return false;
    }
    const char* dir = d + offset;
    const quint64 headerLength = u32(dir + 8), chunkSize = u32(dir + 0x10);
    const quint64 chunks = u32(dir + 0x2c);
    // The chunk count is compared by division, so no product can overflow. With a length of 8276,
    // a header of 84 and chunks of 4096 bytes, 8192 / 4096 allows two chunks and a count of three
    // is refused.
    if (headerLength < quint64(kDirectoryHeaderBytes) || headerLength > length ||
        chunkSize <= quint64(kChunkHeaderBytes) || chunkSize > (quint64(1) << 20) ||
        chunks > (length - headerLength) / chunkSize) {
        aReason = QStringLiteral("The file's directory cannot be read");
        return false;
    }
    // Every listing chunk in file order; the index chunks ("PMGI") only speed up look-ups.
    for (quint64 i = 0; i < chunks; ++i) {
        const char* chunk = dir + headerLength + i * chunkSize;
        if (std::memcmp(chunk, "PMGL", 4) != 0) continue;
        if (!readChunk(chunk, qsizetype(chunkSize), anEntries, aReason)) return false;
    }
    return true;
}

// Reads the header alone first to learn how far the directory reaches, then only the file's start
// up to that point, not the content after it.
bool TFxnChmArchive::ReadDirectory(const QString& aFileName, QList<TFxnChmEntry>& anEntries,
                                   QString& aReason) {
    anEntries.clear();
    QFile f(aFileName);
    if (!f.open(QIODevice::ReadOnly)) {
        aReason = QStringLiteral("The file cannot be read");
        return false;
    }
    const QByteArray header = f.read(kFileHeaderBytes);
    if (header.size() < kFileHeaderBytes || !header.startsWith("ITSF")) {
        aReason = QStringLiteral("The file is no compiled help file");
        return false;
    }
    const quint64 offset = u64(header.constData() + 0x48);
    const quint64 length = u64(header.constData() + 0x50);
    // Each value is limited on its own, so their sum stays within 128 MiB and fits the signed read
    // size.
    if (offset > quint64(kMaxDirectoryBytes) || length > quint64(kMaxDirectoryBytes)) {
        aReason = QStringLiteral("The file's directory cannot be read");
        return false;
    }
    f.seek(0);
    // A file shorter than its header claims gives fewer bytes here, and ParseDirectory then
    // refuses the range.
    return ParseDirectory(f.read(qint64(offset + length)), anEntries, aReason);
}

// Names such as "::DataSpace/..." do not begin with a slash and are left out as the format's own
// data.
bool TFxnChmArchive::IsFileEntry(const TFxnChmEntry& anEntry) {
    return anEntry.sName.startsWith('/') && !anEntry.sName.endsWith('/') && anEntry.nLength > 0;
}

// "/a//b.htm" becomes "a/b.htm". A name of slashes only also gives an empty result.
QString TFxnChmArchive::RelativePath(const QByteArray& aName) {
    QStringList parts;
    for (const QString& part : QString::fromUtf8(aName).split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) return {};
        parts << part;
    }
    return parts.join(u'/');
}

// Works in two phases: every entry is tested before the target folder is made, and only then are
// files written one by one.
bool TFxnChmArchive::ExtractAll(const QString& aFileName, const QString& aFolder,
                                QString& aReason) {
    QList<TFxnChmEntry> entries;
    if (!ReadDirectory(aFileName, entries, aReason)) return false;
    qint64 total = 0;
    // These point into entries, which must not change while they are in use.
    std::vector<const TFxnChmEntry*> files;
    for (const TFxnChmEntry& e : entries) {
        const QString name = QString::fromUtf8(e.sName);
        // Applies to every entry, also to folders and internal ones that would not be unpacked.
        if (name.split(u'/').contains(QLatin1String(".."))) {
            aReason = QStringLiteral("The entry \"%1\" climbs out of its folder").arg(name);
            return false;
        }
        if (!IsFileEntry(e)) continue;
        // The single length is tested first, so the cast and the running sum cannot overflow.
        if (e.nLength > quint64(kMaxTotalBytes) || (total += qint64(e.nLength)) > kMaxTotalBytes) {
            aReason = QStringLiteral("The file holds too many or too large entries");
            return false;
        }
        if (RelativePath(e.sName).isEmpty()) {
            aReason = QStringLiteral("The entry \"%1\" has no place in a folder").arg(name);
            return false;
        }
        files.push_back(&e);
    }
    // In the order of the bytes, so each compressed block is unpacked once.
    std::stable_sort(files.begin(), files.end(), [](const TFxnChmEntry* a, const TFxnChmEntry* b) {
        return a->nSpace != b->nSpace ? a->nSpace < b->nSpace : a->nStart < b->nStart;
    });
    // Must come before chm_open, which reads these settings itself.
    if (!libraryCanOpen(aFileName, entries)) {
        aReason = QStringLiteral("The file's compression settings are out of range");
        return false;
    }
    // From here on failures set ok and leave the loop instead of returning, so that chm_close is
    // reached.
    struct chmFile* h = chm_open(QFile::encodeName(aFileName).constData());
    if (!h) {
        aReason = QStringLiteral("The file is no compiled help file");
        return false;
    }
    const QDir folder(aFolder);
    bool ok = folder.mkpath(QStringLiteral("."));
    if (!ok) aReason = QStringLiteral("The folder cannot be made");
    QByteArray buffer;
    for (const TFxnChmEntry* e : files) {
        if (!ok) break;
        struct chmUnitInfo ui {};
        // The library's look-up where the name fits its limit, else the listing's own place.
        if (e->sName.size() > CHM_MAX_PATHLEN ||
            chm_resolve_object(h, e->sName.constData(), &ui) != CHM_RESOLVE_SUCCESS) {
            ui.start = e->nStart;
            ui.length = e->nLength;
            ui.space = int(e->nSpace);
        }
        const QString name = QString::fromUtf8(e->sName);
        const QString path = folder.filePath(RelativePath(e->sName));
        QFile out(path);
        // The parent folders are made for each file, as folder entries are not unpacked. Opening
        // empties an existing file, so of two entries with the same path the later one stays.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !out.open(QIODevice::WriteOnly)) {
            aReason = QStringLiteral("The entry \"%1\" cannot be written").arg(name);
            ok = false;
            break;
        }
        // In slices: a size the listing claims costs no memory before its bytes are there.
        for (quint64 at = 0; ok && at < ui.length;) {
            // An entry of 2.5 MiB takes three passes, of 1, 1 and 0.5 MiB.
            const quint64 slice = std::min<quint64>(ui.length - at, kSliceBytes);
            buffer.resize(qsizetype(slice));
            // The size limit was counted with the listing's lengths, so a differing length from
            // the look-up is not unpacked.
            if (ui.length != e->nLength ||
                chm_retrieve_object(h, &ui, reinterpret_cast<unsigned char*>(buffer.data()), at,
                                    LONGINT64(slice)) != LONGINT64(slice)) {
                aReason = QStringLiteral("The entry \"%1\" cannot be unpacked").arg(name);
                ok = false;
            } else if (out.write(buffer) != buffer.size()) {
                aReason = QStringLiteral("The entry \"%1\" cannot be written").arg(name);
                ok = false;
            }
            at += slice;
        }
        // Writes are buffered, so an error such as a full disk may show only here. Closing through
        // the destructor would not report it.
        if (ok && !out.flush()) {
            aReason = QStringLiteral("The entry \"%1\" cannot be written").arg(name);
            ok = false;
        }
    }
    chm_close(h);
    return ok;
}

}  // namespace fxn
