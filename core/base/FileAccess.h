// Whole-file reads and writes for what scripts and templates ask of the file system, with every
// error reported, and the files no script may write.
//
// - Reading takes regular files only: a FIFO or a device would block or never end. The size is
//   checked before reading.
// - Writing checks every write and the close, so a full disk or a failing device is an error,
//   never a short file reported as written.
// - The open project's file, its lock file and the database's journal files are protected:
//   overwriting them destroys the author's work while it is open. They are matched by name
//   (after resolving the folder's links) and, for files that exist, by identity, so another
//   spelling or a hard link of the same file is refused too.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fxn {

// Largest file read whole: larger ones are refused with an error rather than exhaust memory.
inline constexpr qint64 kFxnMaxWholeFileSize = qint64(1) << 31;

// False with the reason in aError (the system's text) when the file cannot be read whole.
bool ReadWholeFile(const QString& aFileName, QByteArray& aBytes, QString& aError);
// Creates or truncates aFileName and writes aBytes. False with the reason in aError; a protected
// file is refused before it is opened.
bool WriteWholeFile(const QString& aFileName, const QByteArray& aBytes, QString& aError);

// The project file now open ("" when none): it, its lock file (".lck") and SQLite's "-journal",
// "-wal" and "-shm" files become the protected files.
void SetProtectedProjectFile(const QString& aProjectFile);
// Whether aFileName names one of the protected files.
bool IsProtectedFile(const QString& aFileName);

}  // namespace fxn
