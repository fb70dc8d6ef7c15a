// Routines only the server has: the kind of a project file from its first bytes, memory figures
// and the MD5 text of a content stream.
#pragma once

#include <QByteArray>
#include <QString>

#include "platform/container/Exception.h"

namespace fxn::svr {

// An existing file that cannot be opened or read.
FXN_DECLARE_EXCEPTION(EFxnFileError, Exception);

// 1 for "<?" (an XML project), 2 for "PK" (a zipped project), 3 for "SQ" (an SQLite database),
// -1 for anything else, a missing file or one shorter than two bytes. Raises EFxnFileError
// when an existing file cannot be opened or read.
qint32 DetectProjectFileKind(const QString& aFileName);

// Bytes currently allocated by the program's allocator (64-bit: the figure may pass 4 GiB).
quint64 GetMemoryManagerUsage();

// The process's private committed memory in bytes; 0 when it cannot be read.
quint64 GetPageFileUsage();

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
QString GetStreamChecksumText(const QByteArray& aStream);

}  // namespace fxn::svr
