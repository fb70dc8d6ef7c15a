// The desktop's list of recently used documents: the bookmark file "recently-used.xbel" under
// $XDG_DATA_HOME (else ~/.local/share), as the desktop bookmark specification writes it. The
// settings model adds every project it records as recently opened.
//
// Choices made here:
// - Only an existing local file is added; its bookmark is found by its file URI and updated (the
//   modified and visited stamps, our application's count), else appended; every other bookmark
//   and element of the file is written back unchanged.
// - A file that is not well-formed XBEL, or larger than 16 MiB, is left alone and nothing is
//   added, so another program's list is never lost. The file is replaced atomically.
#pragma once

#include <QDateTime>
#include <QString>

namespace fxn {

// The bookmark file's path.
QString RecentDocumentsFilePath();

// Adds or refreshes the file's bookmark, stamped with aNow (UTC) and the MIME type; answers
// whether the list was written.
bool AddToRecentDocuments(const QString& aPath, const QString& aMimeType,
                          const QDateTime& aNow = QDateTime::currentDateTimeUtc());

// The MIME type of project files.
inline constexpr char kFxnProjectMimeType[] = "application/x-folionix-project";

}  // namespace fxn
