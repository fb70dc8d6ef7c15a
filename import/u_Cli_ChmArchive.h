// Reading a compiled help file in process: its directory listed from the listing chunks
// themselves, and its files unpacked through chmlib into a folder.
//
// chmlib's own enumeration starts at the chunk the directory header names as the first
// listing chunk; files written by chmcmd name the second one there, so a third of their
// entries (pictures among them) were never listed. The listing here reads every listing chunk
// of the directory in file order instead, and chmlib then finds and unpacks each entry.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace fxn {

struct TFxnChmEntry {
    QByteArray sName;  // as stored: UTF-8, "/" separated, from the root ("/page.htm", "::Data...")
    quint64 nSpace = 0;   // 0 stored as is, 1 compressed
    quint64 nStart = 0;   // offset in its space
    quint64 nLength = 0;  // bytes once unpacked
};

class TFxnChmArchive {
public:
    // Limits past which a file is refused: entries, their total size, the directory's size.
    static constexpr int kMaxEntries = 20000;
    static constexpr qint64 kMaxTotalBytes = qint64(1) << 30;
    static constexpr qint64 kMaxDirectoryBytes = qint64(64) << 20;

    // The entries of the directory held by aBytes (the file from its start through the end of
    // its directory), in chunk order; false with the reason when the header or a chunk is
    // malformed. Reads only inside aBytes.
    static bool ParseDirectory(const QByteArray& aBytes, QList<TFxnChmEntry>& anEntries,
                               QString& aReason);
    // The same for a file on disk.
    static bool ReadDirectory(const QString& aFileName, QList<TFxnChmEntry>& anEntries,
                              QString& aReason);
    // True for an entry unpacked as a file: a name from the root, not a folder, not empty.
    static bool IsFileEntry(const TFxnChmEntry& anEntry);
    // The relative path a file entry is written to (empty parts dropped); empty for a name
    // with a "." or ".." part, which is never written.
    static QString RelativePath(const QByteArray& aName);

    // Unpacks every file entry of aFileName below aFolder (made when missing). False with the
    // reason when the file cannot be read or an entry is refused (then nothing is written), or
    // when chmlib cannot unpack an entry (the files written so far stay).
    static bool ExtractAll(const QString& aFileName, const QString& aFolder, QString& aReason);
};

}  // namespace fxn
