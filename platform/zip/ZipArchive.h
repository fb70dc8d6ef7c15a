// Reading zip packages that come from outside: entries listed and read with bounded sizes, and
// extraction into one folder that refuses anything reaching outside it.
#pragma once

#include <cstdint>
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <stdexcept>

struct zip;

namespace fxn::zip {

// Raised for a package that cannot be opened, read or extracted; the text names the entry.
class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The same for a package past one of the caps: the text says which cap and by how much.
class ZipLimitError : public ZipError {
public:
    using ZipError::ZipError;
};

// Caps for one package: entries in the central directory, bytes inflated by every read together,
// and bytes inflated by one read of one entry (negative: only the total caps it). Bytes are
// counted as they are inflated, never taken from the sizes the package declares, and a read stops
// as soon as it passes a cap.
struct Limits {
    std::int64_t MaxEntries = 10000;
    std::int64_t MaxTotalBytes = std::int64_t{256} * 1024 * 1024;
    std::int64_t MaxEntryBytes = -1;
};

struct Entry {
    QString Name;  // as stored, "/" separated
    bool IsDirectory = false;
    bool IsLink = false;     // a symbolic link
    bool IsSpecial = false;  // a device, pipe or socket
};

class Archive {
public:
    // Opens a package read-only; raises ZipError when it is missing, not a zip file, or holds
    // more entries than the limits allow.
    Archive(const QString& aFileName, Limits aLimits = {});
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    int Count() const { return FCount; }
    Entry At(int anIndex) const;
    // The bytes of an entry; raises ZipError when it cannot be read, the entry inflates past the
    // entry limit, or the bytes read by this archive pass the total limit.
    QByteArray Read(int anIndex);
    // The same, written to a device as it is inflated.
    void ReadTo(int anIndex, QIODevice& aDevice);

    // Why a stored name may not become a path below a folder (empty when it may): empty names,
    // absolute names, drive letters and ".." parts are refused.
    static QString CheckEntryName(const QString& aName);

    // Bytes inflated by this archive so far, refused reads included.
    std::int64_t BytesRead() const { return FBytesRead; }

private:
    ::zip* FZip = nullptr;
    int FCount = 0;
    Limits FLimits;
    std::int64_t FBytesRead = 0;
};

// libzip's text for one of its error codes.
QString ErrorText(int aCode);

// Extracts every entry of the package into an existing folder, keeping the stored paths. Refuses
// the whole package (ZipError) for a name CheckEntryName refuses, a link or special file, or a
// limit passed; files written before the refusal stay, always inside the folder.
void ExtractAll(const QString& aFileName, const QString& aFolder, Limits aLimits = {});

}  // namespace fxn::zip
